// The scene sheet's "Loaded Grids" page: the display settings of the grid selected in the sheet's list and of its drape.
#pragma once
#include "scene_page_base.h"

namespace kestrane {

class CKsLoadedGridsPage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 162 };
    explicit CKsLoadedGridsPage(CKsPropertySheetBase &sheet);
};

} // namespace kestrane
