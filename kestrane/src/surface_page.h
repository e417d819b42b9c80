// The scene sheet's "Surface and Lighting" page: the light, the material, the modelling and
// shading modes, the size of the rendered picture and the backdrop.
#pragma once
#include <cstdint>

#include "scene_page_base.h"

namespace kestrane {

// The scene's light, material, modes, picture size and backdrop are edited through the same
// overrides as on the Viewing page. The control pointers below have no initialisers, so none may
// be read before it has been set.
class CKsSurfacePage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 160 };
    explicit CKsSurfacePage(CKsPropertySheetBase &sheet);

    void UpdateControls() override;
    void ApplyToScene() override;
    void ReadValues() override;
    bool HasChanges() override;
    std::vector<NumberField> NumberFields() const override;
    // The first control is fixed here, unlike on the Viewing page, where it follows the chosen
    // mode.
    QWidget *FirstControl() const override { return Specular; }
    QWidget *LastControl() const override { return BackdropImageButton; }

    void OnColourButton(bool backdrop);
    void OnBackdropImage();
    // The kept colours, 0x00BBGGRR.
    uint32_t BackgroundColour() const { return background_; }
    // Red sits in the low byte: 0x000000FF is pure red and 0x00FF0000 pure blue.
    uint32_t NullColour() const { return nullColour_; }

    forms::TGroupBox *LightingGroup, *ModelingGroup, *ShadingGroup, *BitmapGroup, *SceneGroup;
    // The trailing numbers are control ids in the order of the names. They do not rise steadily:
    // Diffuse is 1170 and Ambient 1169.
    CKsNumEditCtrl *Specular, *Diffuse, *Ambient, *Azimuth, *Inclination; // 1168 1170 1169 1171 1173
    forms::TUpDown *SpecularSpin, *DiffuseSpin, *AmbientSpin, *AzimuthSpin, *InclinationSpin;
    forms::TRadioButton *Solid, *Wireframe, *Smooth, *Flat; // 1174 1175 1176 1177
    CKsNumEditCtrl *BitmapHeight, *BitmapWidth;            // 1166 1167
    CKsNumEditCtrl *Shininess, *Specularity;               // 1178 1179
    forms::TUpDown *ShininessSpin, *SpecularitySpin;       // 1186 1187
    forms::TButton *NullColourButton, *BackdropColourButton, *BackdropImageButton; // 1185 1188 1189
    forms::TCheckBox *ViewBackdrop;                                                 // 1236

protected:
    void OnInitDialog() override;
    void OnActivated() override;

private:
    static void Show(CKsNumEditCtrl *field, double value);
    void OnSizeChanged(bool heightChanged);

    // Zero is black, so the two colours are black until something sets them.
    uint32_t background_ = 0, nullColour_ = 0;
    bool modesChanged_ = false, backdropChanged_ = false;
    bool proposing_ = false;
    bool reading_ = false;
};

} // namespace kestrane
