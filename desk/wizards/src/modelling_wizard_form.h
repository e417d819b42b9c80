// The modelling wizard: the location profiler and the Huff model ("Trade Area Analysis") on
// the table page of the point-wizard frame. The location page weighs the points found around
// each node by the decay curves of its "Curves" page; the Huff page runs for every site of a
// table or, after a site is picked on the map, for that one (PickStep), the wizard waiting
// hidden until the click.
#pragma once
#include <QLabel>

#include <cstdint>
#include <string>

#include "decay_curves.h"
#include "host_bridge.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"

namespace ovdesk {

class TProjection;

// The distance units the radii are shown in: 0 kilometres, 1 miles, 2 metres, 3 feet.
inline constexpr int kMetresUnit = 2;
// Metres per unit of the list.
double MetresPerUnit(int unit);
// The factor a radius shown in unit `from` is multiplied by to show it in unit `to`: through
// metres, so that going there and back gives the radius again.
double UnitConversion(int from, int to);

// The distance-unit combo of a parameter page, with the label and the panel that stand for it
// when the points are projected; and the panels of the grid estimate.
void BuildUnitsRow(forms::TTabSheet *page, const QString &prefix, int top, forms::TLabel **label,
                   forms::TComboBox **combo, forms::TPanel **panel);
void EstimatePanels(forms::TTabSheet *page, const QString &prefix, forms::TPanel **dimensions,
                    forms::TPanel **fileSize);

// What the Huff model runs with, kept by Finish for the pick step of a single site.
struct HuffRun {
    std::string pointFile, output;
    double cellSize = 0, searchRadius = 0, decay = 0, displayRadius = 0, attractiveness = 0;
    int32_t distanceMode = 1;
};

class TModellingWizard : public forms::TForm, public PickTarget {
public:
    enum Page { StartPage, TablePage, ExtentsPage, HuffPage, LocationPage, CurvesPage, PageCount };
    enum Method { LocationProfiler = 0, MultipleSites = 1, SingleSite = 2 };

    explicit TModellingWizard(QWidget *owner);
    ~TModellingWizard() override;

    int ActivePageIndex() const;
    TProjection *ProjectionDialog() const { return projection_; }

    int ModellingMethod = LocationProfiler;
    // 1 crow fly, 0 Manhattan; shared by both parameter pages.
    int32_t DistanceMode = 1;
    bool TempTableUsed = false;
    std::string PointFileName;
    PointFileHead PointHeader;
    bool LatLong = false;
    // The points' diagonal in table units, in metres (longitude/latitude), metres per unit.
    double D = 0, Dm = 0, Scale = 1;
    // The unit the shown radii are in.
    int UnitIndex = kMetresUnit;
    // The value column and ignore flag of the last reading of a mappable table.
    int32_t PickColumn = 0, PickIgnore = 0;
    HuffRun Run;
    CurveList DecayCurves, ExclusionCurves;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];
    // TabSheet1
    forms::TRadioButton *LocationButton, *TradeButton, *SingleButton, *MultipleButton;
    QLabel *MethodPicture;
    forms::TMemo *DescriptionMemo;
    forms::TButton *StartNext, *StartCancel;
    // TabSheet2
    forms::TLabel *TableLabel, *ColumnLabel, *XLabel, *YLabel, *ZeroLabel;
    forms::TListBox *TableList, *ColumnList;
    forms::TComboBox *XCombo, *YCombo;
    forms::TButton *ProjectionButton;
    forms::TEdit *DescriptionEdit;
    forms::TCheckBox *IgnoreZeroCheck;
    forms::TButton *TableBack, *TableNext, *TableCancel;
    // TabSheet3
    forms::TPanel *XMinPanel, *XMaxPanel, *YMinPanel, *YMaxPanel, *ZMinPanel, *ZMaxPanel,
        *DensityPanel;
    forms::TLabel *ExtentsUnits[5];
    forms::TButton *ExtentsClose;
    // TabSheet4
    forms::TEdit *HuffFileEdit;
    forms::TDoubleEdit *DoubleEdit4, *DoubleEdit5, *DoubleEdit6, *DoubleEdit7;
    forms::TPanel *HuffCellUnits, *HuffUnitsPanel, *HuffDimensions, *HuffFileSize;
    forms::TLabel *HuffUnitsLabel;
    forms::TComboBox *HuffUnitCombo;
    forms::TBRVBitBtn *HuffCrowFly, *HuffManhattan;
    forms::TButton *HuffBrowse, *HuffExtents, *HuffBack, *HuffFinish, *HuffCancel;
    // TabSheet5
    forms::TEdit *LocationFileEdit;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2, *DoubleEdit3, *DoubleEdit8;
    forms::TPanel *LocationCellUnits, *LocationUnitsPanel, *LocationDimensions, *LocationFileSize;
    forms::TLabel *LocationUnitsLabel;
    forms::TComboBox *LocationUnitCombo;
    forms::TSpinEdit *MinPoints, *MaxPoints;
    forms::TCheckBox *DecayCheck;
    forms::TButton *SettingsButton;
    forms::TBRVBitBtn *LocationCrowFly, *LocationManhattan;
    forms::TButton *LocationBrowse, *LocationExtents, *LocationBack, *LocationFinish,
        *LocationCancel;
    // TabSheet6
    forms::TComboBox *DecayList, *ExclusionList;
    QLabel *DecayChart, *ExclusionChart;
    forms::TButton *CurvesClose;

    forms::TSaveDialog *SaveDialog1;

    // The click of the pick tool while a single-site run waits for its site.
    void PickStep() override;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormCloseQuery(bool &canClose) override;

private:
    void BuildStartPage();
    void BuildTablePage();
    void BuildExtentsPage();
    void BuildHuffPage();
    void BuildLocationPage();
    void BuildCurvesPage();
    forms::TDoubleEdit *NumberField(forms::TTabSheet *page, const char *name, const char *caption,
                                    int top);
    forms::TBRVBitBtn *DistanceButton(QWidget *group, const char *name, const char *caption,
                                      int top);
    void Bounds(forms::TDoubleEdit *edit, forms::tMinCompare minCompare, double minValue,
                forms::tMaxCompare maxCompare, double maxValue, std::string minMessage,
                std::string maxMessage);
    forms::TNotifyEvent Guarded(void (TModellingWizard::*handler)(forms::TObject *));
    forms::TVerifyEvent GuardedVerify(bool (TModellingWizard::*check)(forms::TObject *,
                                                                      double newValue));
    void GoTo(int page);
    void ShowPages();

    void MethodClick(forms::TObject *Sender);
    void StartNextClick(forms::TObject *Sender);
    void CancelClick(forms::TObject *Sender);
    void ListTables();
    void ListColumns();
    void ProjectionButtonClick(forms::TObject *Sender);
    void TableBackClick(forms::TObject *Sender);
    void TableNextClick(forms::TObject *Sender);
    bool MakePointFile(const std::string &table, bool unmappable, int32_t x, int32_t y, int32_t z,
                       int32_t ignore);
    void FillExtents();
    std::string ProposedOutput() const;
    // The parameters proposed from the points each time the table page is left.
    void Propose();
    void ExtentsClick(forms::TObject *Sender);
    void ExtentsCloseClick(forms::TObject *Sender);
    void BackToTableClick(forms::TObject *Sender);
    void BrowseClick(forms::TObject *Sender);
    void DistanceClick(forms::TObject *Sender);
    void UnitComboChange(forms::TObject *Sender);
    // The columns and rows of the grid for a cell size and a display radius as shown.
    void GridEstimate(double cell, double display, double *cols, double *rows) const;
    void EstimateCounts(double cell, double display, bool proposal, int64_t *cols,
                        int64_t *rows) const;
    void ShowEstimate(double cell, double display, bool proposal, forms::TPanel *dimensions,
                      forms::TPanel *fileSize, bool spacedK);
    // A new cell size's estimate: more than 32000 columns or rows refused ("Cell Size too
    // small"), else shown.
    bool CellEstimateAccepted(double cell, double display, forms::TPanel *dimensions,
                              forms::TPanel *fileSize);
    double ToMetres(double shown) const;

    void EnterLocation();
    bool LocationCellCheck(forms::TObject *, double newValue);
    bool SearchCheck(forms::TObject *, double newValue);
    bool DisplayCheck(forms::TObject *, double newValue);
    bool ExclusionCheck(forms::TObject *, double newValue);
    void MinPointsChange(forms::TObject *Sender);
    void MaxPointsChange(forms::TObject *Sender);
    void DecayCheckClick(forms::TObject *Sender);
    void SettingsClick(forms::TObject *Sender);
    void LocationFinishClick(forms::TObject *Sender);
    // The curve chosen in a list, or the message why there is none.
    bool ChosenCurve(const forms::TComboBox &list, const CurveList &curves, CurveValues *values);

    void EnterHuff();
    bool HuffCellCheck(forms::TObject *, double newValue);
    bool HuffDisplayCheck(forms::TObject *, double newValue);
    bool DecayCoefficientCheck(forms::TObject *, double newValue);
    bool AttractivenessCheck(forms::TObject *, double newValue);
    void HuffFinishClick(forms::TObject *Sender);

    void CurvesCloseClick(forms::TObject *Sender);
    void ShowChart(bool decay);

    // The output name of a parameter page checked; false keeps the wizard open.
    bool CheckOutput(forms::TEdit *edit, std::string *output);
    void FinishRun(const std::string &output);

    TProjection *projection_ = nullptr;
    std::string lastTable_;
    int32_t lastX_ = 0, lastY_ = 0, lastZ_ = -1, lastIgnore_ = 0;
    std::string lastCoordSys_;
    std::string column_;
};

} // namespace ovdesk
