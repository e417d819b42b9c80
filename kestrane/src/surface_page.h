// The scene sheet's "Surface and Lighting" page: the light, the material, the modelling and shading modes, the picture size and the backdrop.
#pragma once
#include "scene_page_base.h"

namespace kestrane {

class CKsSurfacePage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 160 };
    explicit CKsSurfacePage(CKsPropertySheetBase &sheet);
};

} // namespace kestrane
