// callComplexPointAgg and its dialog: the table page makes the point file, the coincident
// page proposes a tenth of the mean point spacing S for merging coincident points, the
// technique page proposes the square root of S as the aggregation radius, and "&Finish" has
// ovblend aggregate the points and write the tables asked for.
#include "complex_point_agg.h"

#include <algorithm>
#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "point_tool_parts.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {

struct PageInfo {
    const char *caption;
    int help;
};
// Indexed by the Page enum in GoTo, so the rows must keep the order TablePage, CoincidentPage,
// TechniquePage.
const PageInfo kPages[] = {{"Select Table and Column", 150133},
                           {"Select Coincident Point Technique", 1010},
                           {"Select Aggregation Technique and Statistics", 1015}};

// A caption's index is also the index of its check box and decides the bit Params sets for it.
// Reordering the captions alone would request different statistics from the ones ticked.
const char *const kStatistics[TComplexPointAgg::kStatisticCount] = {
    "M&inimum original  value",       "&Average of original values",
    "Ma&ximum original Value",        "M&edian of original value",
    "A&verage of min && max values",  "S&um of original values",
    "Ex&pected IDW value",            "Nu&mber of points aggregated",
    "S&tandard deviation",            "&% Normalize coeff. of variation"};

// The average is every aggregated point's value, and always a column.
constexpr int kAverage = 1;
// Both the position of "&Cluster density" in TechniqueGroup and the technique number passed to
// ovblend, so the radio items cannot be reordered freely.
constexpr int16_t kClusterDensity = 1;

} // namespace

TComplexPointAgg::TComplexPointAgg(QWidget *owner)
    : TAggregationForm(owner, "ComplexPointAgg", "Complex Point Aggregation", 3) {
    // The columns are listed first, since the proposed file name is built from the column that
    // ListColumns selects.
    TableList->OnClick = Guarded([this] {
        ListColumns();
        ProposeOutput(true);
    });
    ColumnList->OnClick = Guarded([this] { ProposeOutput(false); });
    TableNext->OnClick = Guarded([this] { TableNextClick(); });

    forms::TTabSheet *c = Sheet(CoincidentPage);
    NoCoincidentCheck =
        new forms::TCheckBox(c, "NoCoincidentCheck", "No &coincident point handling");
    NoCoincidentCheck->setGeometry(8, 8, 210, 20);
    NoCoincidentCheck->SetChecked(true);
    NoCoincidentCheck->OnClick = Guarded([this] { NoCoincidentClick(); });
    AveragingGroup = new forms::TRadioGroup(c, "AveragingGroup", "Averaging technique");
    AveragingGroup->setGeometry(8, 34, 210, 160);
    // The item index goes to ovblend as the coincident statistic, 0 for the minimum up to 5 for
    // the sum. Index 1, the average, is preset here and is also what Params falls back on for
    // cluster density.
    AveragingGroup->SetItems({"M&inimum value", "&Average value", "Ma&ximum value",
                              "M&edian value", "A&verage of min && max values",
                              "&Sum of values"});
    AveragingGroup->SetItemIndex(1);
    CoincidentDistanceLabel =
        new forms::TLabel(c, "CoincidentDistanceLabel", "Coincident &point distance:");
    CoincidentDistanceLabel->setGeometry(8, 222, 150, 16);
    CoincidentDistanceEdit = new forms::TDoubleEdit(c, "CoincidentDistanceEdit");
    CoincidentDistanceEdit->setGeometry(8, 240, 150, 22);
    CoincidentDistanceLabel->SetFocusControl(CoincidentDistanceEdit);
    CoincidentDistanceEdit->SetMinValue(0);
    CoincidentDistanceEdit->SetMinCompare(forms::dMinLessThanEqualTo);
    CoincidentDistanceEdit->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Coincident point distance must be greater than 0"));
    };
    BuildExtents(c, 8);
    CoincidentBack = PageButton(c, "CoincidentBack", "<< &Back", 190);
    CoincidentBack->OnClick = Guarded([this] {
        GoTo(TablePage);
        TableList->setFocus();
    });
    CoincidentNext = PageButton(c, "CoincidentNext", "&Next >>", 272);
    CoincidentNext->SetDefault(true);
    CoincidentNext->OnClick = Guarded([this] {
        GoTo(TechniquePage);
        TechniqueGroup->setFocus();
    });
    CoincidentCancel = PageButton(c, "CoincidentCancel", "Cancel", 354);
    CoincidentCancel->SetCancel(true);
    CoincidentCancel->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };

    forms::TTabSheet *t = Sheet(TechniquePage);
    TechniqueGroup = new forms::TRadioGroup(t, "TechniqueGroup", "Aggregation technique");
    TechniqueGroup->setGeometry(8, 4, 424, 44);
    TechniqueGroup->SetItems({"F&orward stepping", "&Cluster density", "&Square cell"});
    TechniqueGroup->SetColumns(3);
    TechniqueGroup->SetItemIndex(0);
    TechniqueGroup->OnClick = Guarded([this] { TechniqueClick(); });
    auto *distanceLabel =
        new forms::TLabel(t, "AggregationDistanceLabel", "A&ggregation Distance:");
    distanceLabel->setGeometry(8, 58, 130, 16);
    AggregationDistanceEdit = new forms::TDoubleEdit(t, "AggregationDistanceEdit");
    AggregationDistanceEdit->setGeometry(140, 56, 110, 22);
    distanceLabel->SetFocusControl(AggregationDistanceEdit);
    AggregationDistanceEdit->OnValueChanged = [this](forms::TObject *) {
        WarnOfLongDistance(AggregationDistanceEdit->Value());
    };
    auto *note = new forms::TLabel(t, "DistanceNote",
                                   "Aggregation distance is based on radius not diameter.");
    note->setGeometry(258, 54, 176, 30);
    auto *statistics = new forms::TGroupBox(t, "StatisticsGroup", "Aggregate point attributes");
    statistics->setGeometry(8, 86, 424, 126);
    for (int i = 0; i < kStatisticCount; ++i) {
        StatisticChecks[i] =
            new forms::TCheckBox(statistics, QString("StatisticCheck%1").arg(i), kStatistics[i]);
        // Two columns of five, filled downwards: check box 7 has 7 / 5 = 1 and 7 % 5 = 2, so it
        // stands at x = 216 and y = 60.
        StatisticChecks[i]->setGeometry(8 + 208 * (i / 5), 18 + 21 * (i % 5), 204, 20);
    }
    StatisticChecks[kAverage]->SetChecked(true);
    StatisticChecks[kAverage]->setEnabled(false);
    RegionsCheck = new forms::TCheckBox(t, "RegionsCheck", "Create &Regions Table");
    RegionsCheck->setGeometry(8, 218, 180, 20);
    EllipseCheck = new forms::TCheckBox(t, "EllipseCheck", "ST&D Ellipse Table");
    EllipseCheck->setGeometry(216, 218, 180, 20);
    auto *fileLabel = new forms::TLabel(t, "FileLabel", "File &name:");
    fileLabel->setGeometry(8, 268, 60, 16);
    FileEdit = new forms::TEdit(t, "FileEdit");
    FileEdit->setGeometry(70, 266, 280, 22);
    FileEdit->SetMaxLength(260);
    fileLabel->SetFocusControl(FileEdit);
    BrowseButton = new forms::TButton(t, "BrowseButton", "Bro&wse...");
    BrowseButton->setGeometry(356, 264, 75, 25);
    BrowseButton->OnClick = Guarded([this] { BrowseOutputTable(*SaveDialog1, *FileEdit); });
    TechniqueBack = PageButton(t, "TechniqueBack", "<< &Back", 190);
    TechniqueBack->OnClick = Guarded([this] {
        GoTo(CoincidentPage);
        NoCoincidentCheck->setFocus();
    });
    FinishButton = PageButton(t, "FinishButton", "&Finish", 272);
    FinishButton->SetDefault(true);
    FinishButton->OnClick = Guarded([this] { FinishClick(); });
    TechniqueCancel = PageButton(t, "TechniqueCancel", "Cancel", 354);
    TechniqueCancel->SetCancel(true);
    TechniqueCancel->OnClick = [this](forms::TObject *) { SetModalResult(forms::mrCancel); };
    SaveDialog1->Title = "Save Aggregation As";
    // The box was ticked before its handler was attached, so the handler is run once by hand to
    // disable the averaging and distance controls to match.
    NoCoincidentClick();
}

// Page, caption and help context change together, so page changes should go through here and not
// through PageControl1 directly.
void TComplexPointAgg::GoTo(int page) {
    PageControl1->SetActivePageIndex(page);
    SetCaption(kPages[page].caption);
    SetHelpContext(kPages[page].help);
}

// Replaces whatever is in the file name box, typed text included. Column "Grade" of a table in
// "/data/" gives "/data/Grade_Agg.tab". Without a column the name becomes "/data/Agg.tab", unless
// keepWithoutColumn is set, as it is after a click on a table, and then the old text stays.
void TComplexPointAgg::ProposeOutput(bool keepWithoutColumn) {
    if (TableList->ItemIndex() < 0)
        return;
    bool column = ColumnList->ItemIndex() >= 0;
    if (!column && keepWithoutColumn)
        return;
    std::string dir = TableDirectory(Str(TableList->Item(TableList->ItemIndex())));
    FileEdit->SetText(Q(column ? dir + Str(ColumnList->Item(ColumnList->ItemIndex())) + "_Agg.tab"
                               : dir + "Agg.tab"));
}

// This override is not wrapped by Guarded, so it catches failures itself. It relies on ListTables
// having filled the lists before the form is shown, because the output name comes from the
// selected table and column.
void TComplexPointAgg::FormShow() {
    try {
        ForgetPointSource();
        CoincidentDistanceEdit->SetDigits(Desk().DecimalPlaces);
        AggregationDistanceEdit->SetDigits(Desk().DecimalPlaces);
        ProposeOutput(false);
        GoTo(TablePage);
        TableList->setFocus();
    } catch (const std::exception &failure) {
        ShowToolFailure(toolName_, failure.what());
    }
}

void TComplexPointAgg::TableNextClick() {
    // The output name as it stands on leaving the first page becomes the description of the point
    // file; a later change of the name does not alter a file already made.
    PointsRead read = ReadTablePoints(Str(FileEdit->Text()), true);
    if (read == PointsRead::Refused)
        return;
    // Distances are proposed only for a new point file, so values the user edited survive going
    // back and forward with the same choice. A mean spacing of 400 proposes 400 / 10 = 40 for
    // coincident points and a radius of 20.
    if (read == PointsRead::Made) {
        double s = PointHeader.MeanSpacing();
        CoincidentDistanceEdit->ForceValue(s / 10);
        AggregationDistanceEdit->SetValue(std::sqrt(s));
    }
    GoTo(CoincidentPage);
    NoCoincidentCheck->setFocus();
}

void TComplexPointAgg::NoCoincidentClick() {
    bool handling = !NoCoincidentCheck->Checked();
    AveragingGroup->setEnabled(handling);
    CoincidentDistanceLabel->setEnabled(handling);
    CoincidentDistanceEdit->setEnabled(handling);
}

// Only announces the change: the check box stays ticked, and Params turns merging on when the run
// starts.
void TComplexPointAgg::TechniqueClick() {
    if (TechniqueGroup->ItemIndex() == kClusterDensity && NoCoincidentCheck->Checked())
        ShowInfo(Tr("Coincident Point Handling will be enabled!"));
}

// The comparison is strict. With extents of 1000 by 400 the limit is 100, so a distance of 101
// brings the message and 100 does not. The distance is accepted either way.
void TComplexPointAgg::WarnOfLongDistance(double distance) const {
    double major = std::max(PointHeader.Width(), PointHeader.Height());
    if (distance > 0.1 * major)
        ShowInfo(Tr("The aggregation distance is greater than 10% of the major axis!"));
}

// The record points into PointFileName and aggregationFile, so both strings must stay alive and
// unchanged for as long as it is used. A temporary passed as aggregationFile would leave
// outputPath dangling.
ComplexAggregationParams TComplexPointAgg::Params(const std::string &aggregationFile) const {
    ComplexAggregationParams p{};
    p.pointFile = PointFileName.c_str();
    p.outputPath = aggregationFile.c_str();
    p.technique = int16_t(TechniqueGroup->ItemIndex());
    p.clusterExponent = 1.5;
    p.coincidentDistance = CoincidentDistanceEdit->Value();
    // -1 stands for no merging; any other value is the index chosen in AveragingGroup.
    p.coincidentStatistic =
        NoCoincidentCheck->Checked() ? int16_t(-1) : int16_t(AveragingGroup->ItemIndex());
    // Cluster density cannot go without merging coincident points.
    if (p.technique == kClusterDensity && p.coincidentStatistic == -1) {
        // Replaces the distance from the page with a tenth of the mean spacing, 5 for a spacing of
        // 50, and merges by average. Doing it here keeps the record consistent even when the edit
        // was not updated beforehand.
        p.coincidentDistance = PointHeader.MeanSpacing() / 10;
        p.coincidentStatistic = 1;
    }
    p.aggregationDistance = AggregationDistanceEdit->Value();
    // Starts at 1, the average's index, and adds 8 shifted by the index of each ticked box. The
    // average alone gives 1 + 16 = 17; with the minimum (8) and the number of points (1024) it is
    // 1049. All ten give 8185, which still fits int16_t.
    int statistics = kAverage;
    for (int i = 0; i < kStatisticCount; ++i)
        if (StatisticChecks[i]->Checked())
            statistics += 8 << i;
    p.statistics = int16_t(statistics);
    p.expectedExponent = 1.5;
    p.pointTable = 1;
    // One bit for each optional table: 0 for neither, 1 for regions, 2 for ellipses, 3 for both.
    // FinishClick reads the same two boxes to decide which tables to open.
    p.tableFlags = int16_t((RegionsCheck->Checked() ? 1 : 0) + (EllipseCheck->Checked() ? 2 : 0));
    p.progress = &ovUpdateProgress;
    return p;
}

// For base "pts_Agg" the tables are "pts_Agg.tab", "pts_AggAggRegion.tab" and
// "pts_AggEllipse.tab". All are tried whichever were requested, so a run that stopped partway is
// cleared as well.
void TComplexPointAgg::DeleteResults(const std::string &base) {
    for (const char *table : {".tab", "AggRegion.tab", "Ellipse.tab"})
        DeleteTableFiles(base + table);
    DeleteFileIfExists(base + ".BSO");
    DeleteFileIfExists(base + ".BAG");
}

// Checks the output name, runs the engine with the record from Params, then either clears up after
// a failure or opens the results. The dialog stays open after a refused name or a cancelled run,
// so the user can try again.
void TComplexPointAgg::FinishClick() {
    std::string output = Str(FileEdit->Text());
    int32_t check = CheckOutputFileName(output, "tab");
    // Written back before the check is tested, so the box shows the name as the check left it,
    // even when it was refused.
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    const std::string aggregationFile = ChangeFileExt(output, ".BSO");
    // Cuts the four characters of ".tab", so output must end in that extension by now:
    // "/data/pts_Agg.tab" leaves "/data/pts_Agg".
    const std::string base = output.substr(0, output.size() - 4);
    {
        // The inner scope ends the hour glass and the engine library before any message is shown
        // or result table opened. params must not be used beyond it.
        HourGlass hourGlass;
        ShowProgress("Aggregating Points");
        EngineLibrary engine("ovblend.dll");
        auto aggregate = engine.Bind<ovComplexAggregationFn>("ovComplexAggregation");
        if (!aggregate) {
            HideProgress();
            SetModalResult(forms::mrCancel);
            return;
        }
        // Puts the distance Params will use into the edit, so that the page agrees with the run if
        // the user comes back to it.
        if (TechniqueGroup->ItemIndex() == kClusterDensity && NoCoincidentCheck->Checked())
            CoincidentDistanceEdit->ForceValue(PointHeader.MeanSpacing() / 10);
        const ComplexAggregationParams params = Params(aggregationFile);
        // The outcome is not returned here; it is read from Desk().LastResultCode below.
        RunLibraryCall([&] { return aggregate(params); });
    }
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // The engine keeps its aggregation as base + ".BAG" once the ".BSO" stage is done.
        DeleteResults(base);
        // A true result means a real failure: the point file is dropped, its source forgotten and
        // the dialog ended. The name is cleared so that the destructor does not take it for an
        // existing file.
        if (ShowApiError()) {
            DeleteFileIfExists(PointFileName);
            PointFileName.clear();
            ForgetPointSource();
            SetModalResult(forms::mrCancel);
        }
        // A cancelled run keeps the points for another try.
        return;
    }
    // Set before the tables are opened, so if opening one throws, Guarded reports it and the
    // dialog still ends with mrOk: the aggregation itself has been written.
    SetModalResult(forms::mrOk);
    OpenGridResult(output);
    // Table 0 is the one opened last, so the row count has to be taken before the regions and
    // ellipses tables are opened.
    std::string rows = HostEvalText("TableInfo(0,8)");
    if (RegionsCheck->Checked()) {
        HostDo("Open Table " + Quote(base + "AggRegion.tab"));
        // TableInfo(0,1) names the table opened on the line before, which spares working out the
        // name the host gave it.
        HostDo("Map From TableInfo(0,1)");
    }
    if (EllipseCheck->Checked()) {
        HostDo("Open Table " + Quote(base + "Ellipse.tab"));
        HostDo("Map From TableInfo(0,1)");
    }
    ShowInfo(Tr("Aggregation from ") + std::to_string(PointHeader.count) + Tr(" points to ") +
             rows + Tr(" points."));
}

} // namespace ovdesk

extern "C" OVDESK_API void callComplexPointAgg(void) {
    using namespace ovdesk;
    RunToolExport("Complex Point Aggregation", [] {
        // The dialog lives on the stack, so its destructor removes the point file on every way
        // out, including the early return. ListTables comes before ShowModal because FormShow
        // works from the filled lists.
        TComplexPointAgg dialog(nullptr);
        if (dialog.ListTables(false) == 0) {
            ShowInfo(Tr("There are no valid open tables."));
            return;
        }
        dialog.ShowModal();
    });
}
