// The interpolation wizard: the method page, the table page of the point-wizard frame, the
// data extents, and the pages of each method. One modal window whose pages have no visible
// tabs; while a natural-neighbour run waits for a boundary region picked from the map it
// stays alive, hidden, and the pick tool's click runs the interpolation (PickStep).
#pragma once
#include <QLabel>

#include <cstdint>
#include <string>

#include "host_bridge.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "point_wizard.h"
#include "tool_run.h"

namespace ovdesk {

class TProjection;
class TKrigingPages;
class TVariogramDisplay;

// The head of an aggregation file as the wizard reads it back: the first 37 bytes, "DOZE7"
// and the extents of the aggregated points.
struct AggregationFileHead {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double Width() const { return xmax - xmin; }
    double Height() const { return ymax - ymin; }
    double Diagonal() const;
};
inline constexpr size_t kAggregationHeadSize = 37;
bool ReadAggregationFileHead(const std::string &path, AggregationFileHead *head);

// The statistics word of "Aggregated value" item i: the item's statistic stored as each
// aggregated point's value, and that statistic written as a column.
constexpr int16_t StatisticsWord(int item) {
    return int16_t(item + (8 << item));
}

class TInterpolateWizard : public forms::TForm, public PickTarget {
public:
    // Page indices, in page order.
    enum Page {
        StartPage,
        TablePage,
        ExtentsPage,
        RectPage,
        IdwPage,
        Tin1Page,
        Tin2Page,
        NnSimplePage,
        Nn1Page,
        Nn3Page,
        Nn2Page,
        Kriging1Page,
        Kriging2Page,
        Kriging3Page,
        CustomPage,
        PageCount
    };
    // InterpolationMethod values.
    enum Method {
        Rectangular = 0,
        InverseDistance = 1,
        Triangulation = 2,
        NaturalNeighbourSimple = 3,
        NaturalNeighbourAdvanced = 4,
        Kriging = 5,
        CustomEstimation = 6,
        OpenedTriangles = 10
    };

    explicit TInterpolateWizard(QWidget *owner);
    ~TInterpolateWizard() override;

    int InterpolationMethod = Triangulation;
    // The method page "Data Extents" returns to: 1 Rect, 2 IDW, 3 Tin_2, 7 Tin_1 (the
    // natural-neighbour and kriging numbers are theirs).
    int ReturnPage = 0;
    bool TempTableUsed = false;
    std::string PointFileName;
    PointFileHead PointHeader;
    std::string PointCoordSys;
    std::string TriangleFileName;
    bool TriangulationStale = true;
    // The natural-neighbour aggregation: a host temporary name with ".BAG", made anew for
    // each aggregation.
    std::string AggregationFileName;
    AggregationFileHead AggregationHead;
    // How many point files and triangle files this wizard made (what a retry reuses).
    int PointFilesMade = 0;
    int TriangulationsRun = 0;

    int ActivePageIndex() const;
    TProjection *ProjectionDialog() const { return projection_; }

    forms::TPageControl *PageControl1;
    forms::TTabSheet *Pages[PageCount];

    // Start
    forms::TRadioGroup *MethodGroup;
    forms::TRadioButton *SimpleButton, *AdvancedButton;
    QLabel *MethodPicture;
    forms::TMemo *DescriptionMemo;
    forms::TButton *StartNext, *StartCancel;
    // Table
    forms::TLabel *TableLabel, *ColumnLabel, *XLabel, *YLabel;
    forms::TListBox *TableList, *ColumnList;
    forms::TComboBox *XCombo, *YCombo;
    forms::TButton *ProjectionButton, *OpenTableButton, *OpenTriButton;
    forms::TEdit *DescriptionEdit;
    forms::TComboBox *UnitCombo;
    forms::TEdit *UserUnitEdit;
    forms::TCheckBox *IgnoreZeroCheck;
    forms::TButton *TableBack, *TableNext, *TableCancel;
    // Extents
    forms::TPanel *XMinPanel, *XMaxPanel, *YMinPanel, *YMaxPanel, *ZMinPanel, *ZMaxPanel,
        *DensityPanel;
    forms::TLabel *XMinUnits, *XMaxUnits, *YMinUnits, *YMaxUnits, *DensityUnits, *ZUnitsLabel;
    forms::TButton *ExtentsClose;
    // Rect
    forms::TEdit *RectFileEdit;
    forms::TDoubleEdit *RectCellSize, *RectSearchRadius;
    forms::TPanel *RectDimensions, *RectFileSize;
    forms::TButton *RectBrowse, *RectBack, *RectExtents, *RectFinish, *RectCancel;
    // IDW
    forms::TEdit *IdwFileEdit;
    forms::TDoubleEdit *IdwCellSize, *IdwSearchRadius, *IdwDisplayRadius, *IdwExponent,
        *IdwOrientation, *IdwMultiplier;
    forms::TSpinEdit *IdwMinPoints, *IdwMaxPoints, *IdwZones;
    forms::TCheckBox *IdwFurthestCheck;
    forms::TPanel *IdwDimensions, *IdwFileSize;
    forms::TButton *IdwBrowse, *IdwBack, *IdwExtents, *IdwFinish, *IdwCancel;
    // Tin_1
    forms::TCheckBox *TriSaveCheck;
    forms::TLabel *TriFileLabel;
    forms::TEdit *TriFileEdit;
    forms::TButton *TriBrowse;
    forms::TDoubleEdit *TriMaxSide, *TriCoincident;
    forms::TRadioGroup *TriStatistic;
    forms::TButton *Tin1Next, *Tin1Back, *Tin1Extents, *Tin1Cancel;
    // Tin_2
    forms::TEdit *Tin2FileEdit;
    forms::TDoubleEdit *Tin2CellSize, *Tin2Weight, *Tin2Exponent;
    forms::TLabel *Tin2WeightLabel, *Tin2ExponentLabel;
    forms::TRadioButton *FifthOrderButton, *LinearButton;
    forms::TCheckBox *MifCheck;
    forms::TPanel *Tin2Dimensions, *Tin2FileSize;
    forms::TButton *Tin2Browse, *Tin2Back, *Tin2Extents, *Tin2Finish, *Tin2Cancel;
    // NN_S
    forms::TEdit *NnsFileEdit;
    forms::TDoubleEdit *NnsAggregationDistance, *NnsCellSize;
    forms::TRadioGroup *NnsSurface;
    forms::TCheckBox *NnsPickCheck;
    forms::TPanel *NnsDimensions, *NnsFileSize;
    forms::TButton *NnsBrowse, *NnsBack, *NnsExtents, *NnsFinish, *NnsCancel;
    // NN_1
    forms::TDoubleEdit *Nn1AggregationDistance;
    forms::TRadioGroup *Nn1Value, *Nn1Type;
    forms::TButton *Nn1Back, *Nn1Extents, *Nn1Next, *Nn1Cancel;
    // NN_3
    forms::TRadioGroup *Nn3Method;
    forms::TDoubleEdit *Nn3Skewness, *Nn3Weight, *Nn3Exponent;
    forms::TLabel *Nn3SkewnessLabel, *Nn3WeightLabel, *Nn3ExponentLabel;
    forms::TCheckBox *Nn3Hermitian, *Nn3Overshoot;
    forms::TButton *Nn3Back, *Nn3Next, *Nn3Cancel;
    // NN_2
    forms::TRadioGroup *Nn2Boundary;
    forms::TDoubleEdit *Nn2TriangleLimit, *Nn2Corner, *Nn2HullWidth, *Nn2CellSize;
    forms::TLabel *Nn2CornerLabel, *Nn2HullWidthLabel;
    forms::TEdit *Nn2FileEdit;
    forms::TPanel *Nn2Dimensions, *Nn2FileSize;
    forms::TButton *Nn2Browse, *Nn2Back, *Nn2Extents, *Nn2Finish, *Nn2Cancel;
    // TabSheet15
    forms::TEdit *CustomFileEdit;
    forms::TDoubleEdit *CustomCellSize, *CustomSearchRadius, *CustomMinPoints, *CustomClosest;
    forms::TLabel *CustomUnitsLabel, *CustomSearchRadiusLabel, *CustomMinPointsLabel,
        *CustomClosestLabel;
    forms::TRadioGroup *CustomSolution, *CustomCalculation;
    forms::TPanel *CustomDimensions, *CustomFileSize;
    forms::TButton *CustomBrowse, *CustomBack, *CustomExtents, *CustomFinish, *CustomCancel;

    forms::TOpenDialog *OpenDialog1;
    forms::TSaveDialog *SaveDialog1;
    // The variogram display, made and freed with the wizard, and the kriging pages.
    TVariogramDisplay *VariogramDisplay = nullptr;
    TKrigingPages *KrigingPages = nullptr;

    // The pick tool's click while a natural-neighbour run waits for its boundary region.
    void PickStep() override;

protected:
    void FormShow() override;
    void FormHide() override;
    void FormCloseQuery(bool &canClose) override;

private:
    friend class TKrigingPages;
    void BuildStartPage();
    void BuildTablePage();
    void BuildExtentsPage();
    void BuildRectPage();
    void BuildIdwPage();
    void BuildTin1Page();
    void BuildTin2Page();
    void BuildNnSimplePage();
    void BuildNn1Page();
    void BuildNn3Page();
    void BuildNn2Page();
    void BuildCustomPage();
    forms::TDoubleEdit *NumberField(forms::TTabSheet *page, const char *name, const char *caption,
                                    int top);
    void Bounds(forms::TDoubleEdit *edit, forms::tMinCompare minCompare, double minValue,
                forms::tMaxCompare maxCompare, double maxValue, std::string minMessage,
                std::string maxMessage);
    void GoTo(int page);
    void ShowPages();
    // A handler whose failures (of the host, mostly) are reported instead of leaving it.
    forms::TNotifyEvent Guarded(void (TInterpolateWizard::*handler)(forms::TObject *));
    void ShowSize(const GridSize &size, forms::TPanel *dimensions, forms::TPanel *fileSize);
    // A cell-size edit's check: a refused size shows its message (the number after the
    // translated text) and clears accept; an accepted one is shown in the page's panels.
    bool VerifiedSize(const GridSize &size, forms::TPanel *dimensions, forms::TPanel *fileSize,
                      bool &accept);

    void MethodGroupClick(forms::TObject *Sender);
    void StartNextClick(forms::TObject *Sender);
    void CancelClick(forms::TObject *Sender);
    void ListTables();
    void ListColumns();
    void TableListClick(forms::TObject *Sender);
    void UnitComboChange(forms::TObject *Sender);
    void ProjectionButtonClick(forms::TObject *Sender);
    void OpenTableButtonClick(forms::TObject *Sender);
    void OpenTriButtonClick(forms::TObject *Sender);
    void TableBackClick(forms::TObject *Sender);
    void TableNextClick(forms::TObject *Sender);
    // With the description and z unit of lastDescription_, lastUnitName_ and lastUnitCode_.
    bool MakePointFile(const std::string &table, bool unmappable, int32_t x, int32_t y, int32_t z,
                       int32_t ignore);
    void FillExtents(const PointFileHead &head, bool withUnits);
    void ExtentsClick(forms::TObject *Sender);
    void ExtentsCloseClick(forms::TObject *Sender);
    void BackToTableClick(forms::TObject *Sender);
    std::string ProposedOutput(const std::string &extension) const;

    void EnterRect();
    void EnterIdw();
    void EnterTin1();
    void EnterTin2();
    void RectCellVerify(forms::TObject *, double, double newValue, bool &accept);
    void IdwCellVerify(forms::TObject *, double, double newValue, bool &accept);
    void IdwDisplayVerify(forms::TObject *, double, double newValue, bool &accept);
    void Tin2CellVerify(forms::TObject *, double, double newValue, bool &accept);
    void IdwMinPointsChange(forms::TObject *Sender);
    void IdwMaxPointsChange(forms::TObject *Sender);
    void TriSaveCheckClick(forms::TObject *Sender);
    void TriBrowseClick(forms::TObject *Sender);
    void Tin1NextClick(forms::TObject *Sender);
    void Tin2BackClick(forms::TObject *Sender);
    void SolutionClick(forms::TObject *Sender);
    void BrowseClick(forms::TObject *Sender);
    void RectFinishClick(forms::TObject *Sender);
    void IdwFinishClick(forms::TObject *Sender);
    void Tin2FinishClick(forms::TObject *Sender);
    void EnterNnSimple();
    void EnterNn1();
    void NnsCellVerify(forms::TObject *, double, double newValue, bool &accept);
    void Nn2CellVerify(forms::TObject *, double, double newValue, bool &accept);
    void Nn2TriangleLimitChanged(forms::TObject *Sender);
    void Nn1NextClick(forms::TObject *Sender);
    void Nn3MethodClick(forms::TObject *Sender);
    void Nn3BackClick(forms::TObject *Sender);
    void Nn3NextClick(forms::TObject *Sender);
    void Nn2BoundaryClick(forms::TObject *Sender);
    void Nn2BackClick(forms::TObject *Sender);
    void Nn2FinishClick(forms::TObject *Sender);
    void NnsFinishClick(forms::TObject *Sender);
    // A new aggregation file of the point file with its head read back. Cancelled and Failed
    // come after the failure was shown and the file deleted.
    RunResult Aggregate(int16_t technique, double densityExponent, double distance,
                        int16_t statistics);
    // ovblend over the aggregation file into NN_2's output with the settings of NN_2 and
    // NN_3; false when the engine could not be loaded (the message was shown). The result
    // is in LastResultCode; the progress window is still shown.
    bool RunNaturalNeighbour(int16_t boundary, const std::string &regionTable, int32_t regionRow);
    void EnterCustom();
    void CustomCellVerify(forms::TObject *, double, double newValue, bool &accept);
    void CustomSolutionClick(forms::TObject *Sender);
    void CustomCalculationClick(forms::TObject *Sender);
    void CustomFinishClick(forms::TObject *Sender);
    // The output name of a method page checked; false keeps the wizard open.
    bool CheckOutput(forms::TEdit *edit, std::string *output);
    // The end of a gridding run: the result opened, or the wizard kept open after a cancel.
    void FinishRun(const std::string &output, bool withMif);

    TProjection *projection_ = nullptr;
    // What the current point file was made from.
    std::string lastTable_;
    int32_t lastX_ = 0, lastY_ = 0, lastZ_ = -1, lastIgnore_ = 0;
    std::string lastCoordSys_;
    // The head's labels go into every grid made from the file: a changed description or z
    // unit needs a new file as much as a changed column.
    std::string lastDescription_, lastUnitName_;
    uint8_t lastUnitCode_ = 0;
    // The Tin_1 options of the last triangulation.
    double lastMaxSide_ = -1, lastCoincident_ = -1;
    int lastStatistic_ = -1;
    bool lastSave_ = false;
    std::string column_; // the value column of the current point file
};

} // namespace ovdesk
