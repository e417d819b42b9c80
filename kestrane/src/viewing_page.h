// The scene sheet's "Viewing" page: the viewing mode, the camera angle, azimuth,
// inclination and distance, and the look-from and look-to points with their sliders.
#pragma once
#include "scene_page_base.h"

namespace kestrane {

class CKsViewingPage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 159 };
    explicit CKsViewingPage(CKsPropertySheetBase &sheet);

    void UpdateControls() override;
    void ApplyToScene() override;
    void ReadValues() override;
    bool HasChanges() override;
    std::vector<NumberField> NumberFields() const override;
    QWidget *FirstControl() const override;
    QWidget *LastControl() const override;

    // The mode buttons and "&Center" as clicked.
    void OnModeButton(int mode);
    void OnCenter();
    int Mode() const { return mode_; }

    forms::TRadioButton *FromAndTo, *FromLocation, *ToLocation; // 1202, 1203, 1204
    forms::TGroupBox *AngleGroup, *FromGroup, *ToGroup;         // 1224, 1225, 1226
    forms::TLabel *CameraLabel, *AzimuthLabel, *InclinationLabel, *DistanceLabel;
    forms::TLabel *FromLabels[3], *ToLabels[3];
    CKsNumEditCtrl *CameraAngle, *Azimuth, *Inclination, *Distance; // 1126, 1124, 1125, 1127
    CKsNumEditCtrl *From[3], *To[3]; // 1118, 1122, 1119; 1120, 1123, 1121
    forms::TUpDown *CameraSpin, *AzimuthSpin, *InclinationSpin; // 1007, 1005, 1006
    CKsSliderCtrl *DistanceSlider;                             // 1165
    CKsSliderCtrl *FromSliders[3], *ToSliders[3]; // 1159, 1160, 1161; 1162, 1163, 1164
    forms::TButton *CenterButton;                 // 1135

protected:
    void OnInitDialog() override;
    void OnActivated() override;

private:
    // The slider of a field: position from a value and back.
    int SliderPosition(int id, double value) const;
    double SliderValue(int id, int position) const;
    void SetSliders();
    void SetSpins();
    void OnSlider(CKsSliderCtrl *slider, CKsNumEditCtrl *field);
    void OnSpin(CKsNumEditCtrl *field, int position, int delta, double low, double high,
                bool wrap);
    // The field takes the value, valid, and shows it with its precision.
    static void Show(CKsNumEditCtrl *field, double value);

    int mode_ = 0;
    double zSpan_ = 1.0; // dz x zSliderFactor
    bool reading_ = false;
};

} // namespace kestrane
