#include "viewing_page.h"

namespace kestrane {

CKsViewingPage::CKsViewingPage(CKsPropertySheetBase &sheet) : CKsPropertyPageBase(sheet, IDD, "Viewing") {}

} // namespace kestrane
