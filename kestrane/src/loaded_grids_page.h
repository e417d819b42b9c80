// The scene sheet's "Loaded Grids" page: the display settings of the grid selected in the
// sheet's list (transparency, underside, preview resolution, base, exaggeration, clipping)
// and of its drape.
#pragma once
#include "scene_page_base.h"

namespace kestrane {

class CKsLoadedGridsPage : public CKsPropertyPageBase {
public:
    enum : int { IDD = 162 };
    explicit CKsLoadedGridsPage(CKsPropertySheetBase &sheet);

    void UpdateControls() override;
    void ApplyToScene() override;
    void ReadValues() override;
    bool HasChanges() override;
    std::vector<NumberField> NumberFields() const override;
    QWidget *FirstControl() const override { return Transparency; }
    QWidget *LastControl() const override;
    QWidget *LastEnabledControl() const override;

    // Asks before a preview resolution that draws more than 1,000,000 polygons; Cancel puts
    // the slider back to the resolution applied last.
    void PolygonCountCheck();
    void OnReset(bool x);

    // Half a unit of the last decimal shown with the precision.
    static double HalfUnit(int precision);

    forms::TGroupBox *GridGroup, *BaseGroup, *ZGroup, *ClipGroup, *DrapeGroup;
    CKsSliderCtrl *Transparency, *Resolution, *DrapeTransparency; // 1159 1160 1200
    forms::TCheckBox *DrawUnderside, *ShowBase, *HideNull;        // 1206 1205 1204
    forms::TLabel *ThicknessLabel;                                // 1199
    CKsNumEditCtrl *Thickness, *Exaggeration;                     // 1120 1117
    forms::TUpDown *ExaggerationSpin;                             // 1008
    forms::TRadioButton *Normalized, *TrueScale;                  // 1187 1188
    CKsNumEditCtrl *XMin = nullptr, *XMax = nullptr, *YMin = nullptr, *YMax = nullptr; // 1122-1125
    forms::TButton *XReset, *YReset;                              // 1135 1136

protected:
    void OnActivated() override;

private:
    // The selected grid (null without one) and the selected drape row's drape (-1 for a
    // grid row).
    GridLayer *SelectedGrid(int *drape) const;
    void SetRanges(const GridLayer &grid);
    static void Show(CKsNumEditCtrl *field, double value);
    void EnableGrid(bool on);
    void EnableDrape(bool on);

    int readTransparency_ = 100, readResolution_ = 0, readDrapeTransparency_ = 100;
    int appliedResolution_ = -1;
    bool buttonsChanged_ = false;
    bool reading_ = false;
};

} // namespace kestrane
