// ReliefShadingDialog, "Relief Shading Properties": the light and the contrast of the grid's
// relief shading.
#pragma once

#include "ovforms/controls.h"
#include "hue_form.h"

#include <cstdint>

namespace hue {

class ReliefShadingDialog : public HueForm {
public:
    ReliefShadingDialog(QWidget* owner, double azimuth, double inclination, uint8_t brightness,
                        uint8_t contrast);

    double azimuth, inclination;
    uint8_t brightness, contrast;

    forms::TEdit *Ctl1006, *Ctl1007, *Ctl1008, *Ctl1010;
    forms::TSpinEdit *Ctl1011, *Ctl1012, *Ctl1013, *Ctl1014;
    forms::TButton *Ctl1, *Ctl2;

private:
    void OkClick(forms::TObject*);
};

}  // namespace hue
