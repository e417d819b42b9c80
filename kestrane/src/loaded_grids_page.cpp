#include "loaded_grids_page.h"

namespace kestrane {

CKsLoadedGridsPage::CKsLoadedGridsPage(CKsPropertySheetBase &sheet) : CKsPropertyPageBase(sheet, IDD, "Loaded Grids") {}

} // namespace kestrane
