// The scene sheet's "Viewing" page: the camera: viewing mode, angles, distance and the look-from and look-to points.
#pragma once
#include "scene_page_base.h"

namespace kestrane {

class CKsViewingPage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 159 };
    explicit CKsViewingPage(CKsPropertySheetBase &sheet);
};

} // namespace kestrane
