// The kriging pages of the interpolation wizard: Kriging_1 merges coincident points into a
// second point file, Kriging_2 sets the grid and the search, Kriging_3 the kriging method;
// the variogram display builds or accepts the model and ovestimate krigs into an estimate
// grid and a variance grid.
#pragma once
#include <cstdint>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "point_wizard.h"

namespace ovdesk {

class TInterpolateWizard;
class TVariogramDisplay;

// What Kriging_3 shows, saved each time it is shown. method is the group's index
// (0 ordinary, 1 simple, 2 universal).
struct KrigingSettings {
    int method = 0;
    double mean = 0;
    bool block = false;
    int xBlock = 1, yBlock = 1;
    bool trend[5] = {true, true, false, false, false};
};

class TKrigingPages {
public:
    // Builds the three pages of the wizard.
    explicit TKrigingPages(TInterpolateWizard &wizard);

    std::string AggregatedPointFileName;
    PointFileHead AggregatedPointHeader;
    bool AggregationStale = true;
    KrigingSettings SavedKrigingSettings;

    // The engine's method number of a Method group index: ordinary 1, simple 0, universal 2.
    static int32_t EngineMethod(int groupIndex);
    // The five drift flags (a10, a01, a11, a20, a02): the ticked terms with universal
    // kriging, all 0 otherwise.
    void DriftFlags(int32_t flags[5]) const;

    // From the table page's Next.
    void Enter();
    // A new point file, or the table page left again.
    void TablePageLeft(bool newPointFile);
    // Closing the window on Kriging_3: the saved settings back, Kriging_2 shown.
    void RestoreAndReturn();
    // Each real-valued edit shows the preference's decimals.
    void SetDigits(int digits);
    // The aggregated point file deleted (the wizard is hidden).
    void DeleteFiles();

    // Kriging_1
    forms::TDoubleEdit *Kriging1Distance;
    forms::TRadioGroup *Kriging1Statistic;
    forms::TButton *Kriging1Back, *Kriging1Next, *Kriging1Cancel;
    // Kriging_2
    forms::TEdit *Kriging2FileEdit;
    forms::TButton *Kriging2Browse;
    forms::TDoubleEdit *Kriging2CellSize, *Kriging2SearchRadius;
    forms::TSpinEdit *Kriging2MinPoints, *Kriging2MaxPoints;
    forms::TPanel *Kriging2Method, *Kriging2Dimensions, *Kriging2FileSize;
    forms::TButton *Kriging2Set, *Kriging2Builder, *Kriging2Back, *Kriging2Extents, *Kriging2Finish,
        *Kriging2Cancel;
    // Kriging_3
    forms::TRadioGroup *Kriging3Method;
    forms::TLabel *Kriging3MeanLabel;
    forms::TDoubleEdit *Kriging3Mean;
    forms::TCheckBox *Kriging3Block;
    forms::TSpinEdit *Kriging3XBlock, *Kriging3YBlock;
    forms::TLabel *Kriging3TrendText;
    forms::TCheckBox *Kriging3Trend[5];
    forms::TLabel *Kriging3TermLabels[5];
    forms::TButton *Kriging3Ok, *Kriging3Cancel;

private:
    void Build1();
    void Build2();
    void Build3();
    forms::TNotifyEvent Guarded(void (TKrigingPages::*handler)(forms::TObject *));
    void Kriging1NextClick(forms::TObject *);
    void Kriging2CellVerify(double newValue, bool &accept);
    void MinPointsChange(forms::TObject *);
    void MaxPointsChange(forms::TObject *);
    void SetClick(forms::TObject *);
    void MethodClick(forms::TObject *);
    void TrendClick(forms::TObject *);
    void BlockClick(forms::TObject *);
    void Kriging3OkClick(forms::TObject *);
    void Kriging3CancelClick(forms::TObject *);
    void BuilderClick(forms::TObject *);
    void FinishClick(forms::TObject *);
    void ExtentsClick(forms::TObject *);
    // The aggregated file and head given to the display.
    void HandOff();
    void Apply(const KrigingSettings &settings);
    KrigingSettings Current() const;

    TInterpolateWizard &wizard_;
    TVariogramDisplay &display_;
    double lastDistance_ = -1;
    int lastStatistic_ = -1;
    int aggregatedFrom_ = -1; // the wizard's point file the aggregation was made from
};

} // namespace ovdesk
