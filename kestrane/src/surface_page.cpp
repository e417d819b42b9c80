#include "surface_page.h"

namespace kestrane {

CKsSurfacePage::CKsSurfacePage(CKsPropertySheetBase &sheet) : CKsPropertyPageBase(sheet, IDD, "Surface and Lighting") {}

} // namespace kestrane
