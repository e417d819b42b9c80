// TVariogramDisplay: the modal dialog in which the user builds the experimental
// semi-variogram of a point file per direction, tunes a model of up to six nested structures
// and accepts the model kriging uses. ovlag computes (ovVariogram, ovVariogramModel); the
// dialog fills the flat records, shows the scientific graph of the values and model curves,
// the polar graph of the anisotropy ellipses and the direction rose.
//
// A caller sets PointFileName and PointHeader, puts the proposed lag into DoubleEdit46
// (SetLagDistance), runs ComputeVariogram unless VariogramComputed is set, shows the dialog
// only when it is, and reads AcceptedModel (and ModelFitFailed) afterwards.
#pragma once
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/graph.h"
#include "ovlag/ovlag.h"
#include "point_wizard.h"

namespace ovdesk {

// The most lag classes a computation asks for: more would ask ovlag for arrays beyond
// memory.
inline constexpr double kMaxLagClasses = 1e6;

// The colour of direction n in the rose, the series and the ellipses (0x00BBGGRR).
forms::TColor DirectionColour(int n);

// A line from (x1, y1) to (x2, y2) with a filled triangular head whose base lies at
// 1 - headFraction of the line and whose half-width is half headWidth (at least 1) pixels.
void DrawArrow(QPainter &painter, double x1, double y1, double x2, double y2, forms::TColor colour,
               double headFraction, int headWidth);

class TVariogramDisplay;

// The paint box of the direction rose.
class TDirectionRose : public QWidget {
public:
    TDirectionRose(QWidget *parent, TVariogramDisplay &display);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TVariogramDisplay &display_;
};

class TVariogramDisplay : public forms::TForm {
public:
    explicit TVariogramDisplay(QWidget *owner);

    // Set by the caller before a computation.
    std::string PointFileName;
    PointFileHead PointHeader;

    std::array<int32_t, 6> Tolerances{};
    std::array<int32_t, 6> Azimuths{};
    int32_t LagCount = 0;
    bool Updating = false;
    bool VariogramComputed = false;
    bool ModelFitFailed = false;
    alignas(8) VCD_Trans Control{};
    alignas(8) OVD_Trans WorkingModel{};
    alignas(8) OVD_Trans SuggestedModel{};
    alignas(8) OVD_Trans AcceptedModel{};

    // The proposed lag, made the edit's minimum when asMinimum is set (below it the user is
    // warned, not refused).
    void SetLagDistance(double lag, bool asMinimum);

    void ComputeVariogram();
    void EvaluateModel(forms::TObject *Sender);
    void PlotModelCurves(const std::vector<float> (&m)[6]);
    void PlotAnisotropy();
    void PlotAnisotropyEllipse(int series, forms::TColor colour, double ratio, double angle);

    // The directions the rose shows: the spin's count and the active one (1-based).
    int DirectionCount() const { return SpinEdit1->Value(); }
    int ActiveDirection() const { return SpinEdit2->Value(); }

    // Experimental panel.
    forms::TGroupBox *Panel1;
    forms::TSpinEdit *SpinEdit1;      // "&Directions:"
    forms::TSpinEdit *SpinEdit2;      // "A&ctive:"
    forms::TSpinEdit *SpinEdit3;      // "&Angle:"
    forms::TSpinEdit *SpinEdit4;      // "&Tolerance:"
    forms::TDoubleEdit *DoubleEdit46; // "&Lag distance:"
    TDirectionRose *PaintBox1;
    forms::TButton *Button1; // "A&pply"
    // Charts.
    forms::TPESGraph *PESGraph1;
    forms::TPEPGraph *PEPGraph1;
    // Model rows: type, range, sill, angle, anisotropy.
    forms::TComboBox *TypeLists[6];
    forms::TDoubleEdit *RangeEdits[6];
    forms::TDoubleEdit *SillEdits[6];
    forms::TComboBox *AngleLists[6];
    forms::TDoubleEdit *AnisotropyEdits[6];
    forms::TDoubleEdit *NuggetEdit;
    // Buttons.
    forms::TButton *Button2;     // "&Suggested Model"
    forms::TCheckBox *CheckBox1; // "Anisotropic &modeling"
    forms::TButton *Button3;     // "OK"
    forms::TButton *Button4;     // "Cancel"
    forms::TButton *Button5;     // "&Close", shown by the variogram analysis instead of the two

protected:
    void FormShow() override;

private:
    void DirectionsChange(forms::TObject *Sender);
    void ActiveChange(forms::TObject *Sender);
    void AngleChange(forms::TObject *Sender);
    void ToleranceChange(forms::TObject *Sender);
    void LagChange(forms::TObject *Sender);
    void ApplyClick(forms::TObject *Sender);
    void TypeChange(forms::TObject *Sender);
    void ModelValueChange(forms::TObject *Sender);
    void SuggestedClick(forms::TObject *Sender);
    void AnisotropicClick(forms::TObject *Sender);
    void OkClick(forms::TObject *Sender);
    // The shown direction controls for n directions with the defaults of that count.
    void SetUpDirections(int n);
    void FillRowOne(const OVD_Trans &model);
    void EnableRow(int row, bool withStructure);
    void LoadExperimental(const std::vector<float> (&e)[6]);
    // The graph's menu: "Maximize", "MonoChrome Display" / "Colour Display", "Undo Zoom".
    void BuildChartMenu();
    forms::TNotifyEvent Guarded(void (TVariogramDisplay::*handler)(forms::TObject *));

    bool settingDirections_ = false;
    bool lagMinimum_ = false;
    int plottedDirections_ = 2; // the directions of the computed variogram
    float plottedLag_ = 0;
    double experimentalTop_ = 0; // the largest experimental value shown
};

} // namespace ovdesk
