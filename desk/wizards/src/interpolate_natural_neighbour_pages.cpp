// The natural-neighbour pages: NN_S does the aggregation and the interpolation from one page
// with fixed solution settings; NN_1 (aggregation), NN_3 (solution method) and NN_2
// (boundary, cell size, output) are the advanced way. The advanced pages' controls hold the
// settings of every run: NN_S writes its own into them, and the boundary pick reads them.
#include "interpolate_wizard_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovblend/ovblend.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

// Length of the diagonal of the aggregated extent, from which Nn1NextClick derives its proposals.
// An extent of 300 by 400 gives 500, so a cell of 500 / 500 = 1.
double AggregationFileHead::Diagonal() const {
    return std::hypot(Width(), Height());
}

// Fills the head from the start of an aggregation file. A file that cannot be opened, is shorter
// than the head or does not begin with the five-byte mark gives false, and the caller's head is
// then left as it was.
bool ReadAggregationFileHead(const std::string &path, AggregationFileHead *head) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char bytes[kAggregationHeadSize];
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (got != sizeof bytes || std::memcmp(bytes, "DOZE7", 5) != 0)
        return false;
    double extents[4];
    // The four doubles start at byte 5, straight after the mark, so they are not aligned. They are
    // copied out rather than read through a cast pointer, and are taken in the machine's own byte
    // order as xmin, xmax, ymin, ymax.
    std::memcpy(extents, bytes + 5, sizeof extents);
    head->xmin = extents[0];
    head->xmax = extents[1];
    head->ymin = extents[2];
    head->ymax = extents[3];
    return true;
}

namespace {

const char *const kAggregationNote = "Aggregation distance is based on radius not diameter.";

forms::TLabel *Note(forms::TTabSheet *page, const char *name, int top) {
    auto *note = new forms::TLabel(page, name, kAggregationNote);
    note->setGeometry(8, top, 405, 16);
    return note;
}

// Builds the file name row shared by NN_S and NN_2. The prefix makes the control names, so "Nns"
// gives NnsFileLabel, NnsFileEdit and NnsBrowse. The edit is returned and the button comes back
// through browse, still without a click handler, which the caller must attach.
forms::TEdit *OutputField(forms::TTabSheet *page, const char *prefix, forms::TButton **browse) {
    auto *label = new forms::TLabel(page, QString(prefix) + "FileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    auto *edit = new forms::TEdit(page, QString(prefix) + "FileEdit");
    edit->setGeometry(80, 8, 250, 22);
    edit->SetMaxLength(260);
    label->SetFocusControl(edit);
    *browse = new forms::TButton(page, QString(prefix) + "Browse", "Bro&wse...");
    (*browse)->setGeometry(336, 8, 80, 22);
    return edit;
}

} // namespace

// ---- Building ----------------------------------------------------------------------------

void TInterpolateWizard::BuildNnSimplePage() {
    forms::TTabSheet *p = Pages[NnSimplePage];
    NnsFileEdit = OutputField(p, "Nns", &NnsBrowse);
    NnsBrowse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    NnsAggregationDistance = NumberField(p, "NnsAggregationDistance", "Aggregation &distance:", 36);
    Note(p, "NnsNote", 60);
    NnsCellSize = NumberField(p, "NnsCellSize", "Cell &size:", 80);
    // The verify event carries the old value, the new value and an accept flag, so a lambda
    // forwards all four arguments to the member function.
    NnsCellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        NnsCellVerify(s, o, n, a);
    };
    NnsSurface = new forms::TRadioGroup(p, "NnsSurface", "Surface solution type");
    NnsSurface->setGeometry(8, 106, 405, 84);
    // The order of these items matters: NnsFinishClick turns index 0 into the linear method and
    // the other two into the slope method, and index 1 alone forbids overshoot.
    NnsSurface->SetItems(
        {"&Linear", "S&moothed, without overshoot", "Sm&oother, allowing overshoot"});
    NnsSurface->SetItemIndex(1);
    NnsPickCheck = new forms::TCheckBox(p, "NnsPickCheck", "Pick boundary &region from map window");
    NnsPickCheck->setGeometry(8, 196, 300, 20);
    NnsDimensions = SizePanel(p, "NnsDimensions", "Dimensions:", 222);
    NnsFileSize = SizePanel(p, "NnsFileSize", "File size:", 248);
    NnsBack = PageButton(p, "NnsBack", "<< &Back", 8);
    NnsBack->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    NnsExtents = PageButton(p, "NnsExtents", "&Extents...", 100);
    NnsExtents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    NnsFinish = PageButton(p, "NnsFinish", "&Finish", 260);
    NnsFinish->OnClick = Guarded(&TInterpolateWizard::NnsFinishClick);
    NnsCancel = PageButton(p, "NnsCancel", "Cancel", 340);
    NnsCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

void TInterpolateWizard::BuildNn1Page() {
    forms::TTabSheet *p = Pages[Nn1Page];
    Nn1AggregationDistance = NumberField(p, "Nn1AggregationDistance", "Aggregation &distance:", 8);
    Note(p, "Nn1Note", 34);
    Nn1Value = new forms::TRadioGroup(p, "Nn1Value", "Aggregated &value:");
    Nn1Value->setGeometry(8, 54, 405, 116);
    // The index of the chosen item is what Nn1NextClick hands to StatisticsWord, so items cannot
    // be reordered or inserted without changing that mapping too.
    Nn1Value->SetItems({"M&inimum value", "&Average value", "Ma&ximum value", "&Median value",
                        "Ave&rage of min && max values", "S&um of values", "Ex&pected value"});
    Nn1Value->SetColumns(2);
    Nn1Value->SetItemIndex(1);
    Nn1Type = new forms::TRadioGroup(p, "Nn1Type", "Aggregation type");
    Nn1Type->setGeometry(8, 176, 405, 96);
    // The index goes to the engine unchanged as the aggregation technique: 0 forward stepping, 1
    // cluster regions, 2 square cell. NN_S passes 0 directly.
    Nn1Type->SetItems({"&Forward stepping", "&Cluster regions", "&Square cell"});
    Nn1Type->SetItemIndex(0);
    Nn1Back = PageButton(p, "Nn1Back", "<< &Back", 8);
    Nn1Back->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    Nn1Extents = PageButton(p, "Nn1Extents", "&Extents...", 100);
    Nn1Extents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    Nn1Next = PageButton(p, "Nn1Next", "&Next >>", 260);
    Nn1Next->OnClick = Guarded(&TInterpolateWizard::Nn1NextClick);
    Nn1Cancel = PageButton(p, "Nn1Cancel", "Cancel", 340);
    Nn1Cancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

void TInterpolateWizard::BuildNn3Page() {
    forms::TTabSheet *p = Pages[Nn3Page];
    Nn3Method = new forms::TRadioGroup(p, "Nn3Method", "Solution method");
    Nn3Method->setGeometry(8, 8, 405, 50);
    // The index is passed to the engine unchanged as the solution method, and Nn3MethodClick tests
    // the same numbers: 0 constant, 1 linear, 2 slope.
    Nn3Method->SetItems({"&Constant", "&Linear", "&Slope"});
    Nn3Method->SetColumns(3);
    Nn3Method->SetItemIndex(2);
    Nn3Method->OnClick = Guarded(&TInterpolateWizard::Nn3MethodClick);
    Nn3Skewness = NumberField(p, "Nn3Skewness", "S&kewness factor:", 68);
    // NumberField returns only the edit, so its label is looked up by name, the field's name with
    // "Label" added. Nn3MethodClick needs the pointer to grey the label along with the field.
    Nn3SkewnessLabel = p->findChild<forms::TLabel *>("Nn3SkewnessLabel");
    Nn3Skewness->ForceValue(1);
    Bounds(Nn3Skewness, forms::dMinLessThan, 0.001, forms::dMaxMoreThanEqualTo, 1000,
           "Skewness value must be greater than 0.001", "Skewness value must be less than 1000");
    Nn3Hermitian = new forms::TCheckBox(p, "Nn3Hermitian", "Her&mitian Smoothing");
    Nn3Hermitian->setGeometry(8, 96, 200, 20);
    Nn3Weight = NumberField(p, "Nn3Weight", "&Weight factor:", 124);
    Nn3WeightLabel = p->findChild<forms::TLabel *>("Nn3WeightLabel");
    Nn3Weight->ForceValue(2);
    Bounds(Nn3Weight, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, 10,
           "Weighting factor must be greater than 0.1", "Weighting factor must be less than 10");
    Nn3Exponent = NumberField(p, "Nn3Exponent", "&Exponent:", 152);
    Nn3ExponentLabel = p->findChild<forms::TLabel *>("Nn3ExponentLabel");
    Nn3Exponent->ForceValue(2);
    Bounds(Nn3Exponent, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, 10,
           "Exponent must be greater than 0.1", "Exponent must be less than 10");
    Nn3Overshoot = new forms::TCheckBox(p, "Nn3Overshoot", "&Allow overshoot / undershoot");
    Nn3Overshoot->setGeometry(8, 182, 250, 20);
    Nn3Back = PageButton(p, "Nn3Back", "<< &Back", 180);
    Nn3Back->OnClick = Guarded(&TInterpolateWizard::Nn3BackClick);
    Nn3Next = PageButton(p, "Nn3Next", "&Next >>", 260);
    Nn3Next->OnClick = Guarded(&TInterpolateWizard::Nn3NextClick);
    Nn3Cancel = PageButton(p, "Nn3Cancel", "Cancel", 340);
    Nn3Cancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
    // Brings the enabled states into line with the method chosen above. It has to come last,
    // because the handler uses the fields, labels and check boxes made in this function.
    Nn3MethodClick(nullptr);
}

void TInterpolateWizard::BuildNn2Page() {
    forms::TTabSheet *p = Pages[Nn2Page];
    Nn2FileEdit = OutputField(p, "Nn2", &Nn2Browse);
    Nn2Browse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    Nn2Boundary = new forms::TRadioGroup(p, "Nn2Boundary", "Boundary type");
    Nn2Boundary->setGeometry(8, 36, 452, 64);
    // Index 1 is the map pick. Nn2BoundaryClick and Nn2FinishClick both test for that number.
    Nn2Boundary->SetItems(
        {"&Convex hull", "Pick &region from MapInfo table (Tool enabled after clicking FINISH.)"});
    Nn2Boundary->SetItemIndex(0);
    Nn2Boundary->OnClick = Guarded(&TInterpolateWizard::Nn2BoundaryClick);
    Nn2TriangleLimit = NumberField(p, "Nn2TriangleLimit", "&Triangle size limit:", 106);
    Nn2TriangleLimit->OnValueChanged = Guarded(&TInterpolateWizard::Nn2TriangleLimitChanged);
    Nn2Corner = NumberField(p, "Nn2Corner", "Corner &increment:", 132);
    Nn2CornerLabel = p->findChild<forms::TLabel *>("Nn2CornerLabel");
    Nn2Corner->SetDigits(0);
    Nn2Corner->ForceValue(15);
    Bounds(Nn2Corner, forms::dMinLessThanEqualTo, 1, forms::dMaxMoreThan, 90,
           "Corner increment cannot be less than 1 degree",
           "Corner increment cannot be greater than 90 degrees");
    Nn2HullWidth = NumberField(p, "Nn2HullWidth", "H&ull boundary width:", 158);
    Nn2HullWidthLabel = p->findChild<forms::TLabel *>("Nn2HullWidthLabel");
    Nn2CellSize = NumberField(p, "Nn2CellSize", "Cell &size:", 184);
    Nn2CellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        Nn2CellVerify(s, o, n, a);
    };
    Nn2Dimensions = SizePanel(p, "Nn2Dimensions", "Dimensions:", 212);
    Nn2FileSize = SizePanel(p, "Nn2FileSize", "File size:", 240);
    Nn2Back = PageButton(p, "Nn2Back", "<< &Back", 8);
    Nn2Back->OnClick = Guarded(&TInterpolateWizard::Nn2BackClick);
    Nn2Extents = PageButton(p, "Nn2Extents", "&Extents...", 100);
    Nn2Extents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    Nn2Finish = PageButton(p, "Nn2Finish", "&Finish", 260);
    Nn2Finish->OnClick = Guarded(&TInterpolateWizard::Nn2FinishClick);
    Nn2Cancel = PageButton(p, "Nn2Cancel", "Cancel", 340);
    Nn2Cancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// ---- Entering from the table page ------------------------------------------------------

void TInterpolateWizard::EnterNnSimple() {
    const PointFileHead &h = PointHeader;
    double d = h.Diagonal();
    NnsFileEdit->SetText(Q(ProposedOutput(".tab")));
    NnsCellSize->ForceValue(d / 500);
    Bounds(NnsCellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d / 2));
    // Three quarters of the proposed cell size. It is worked out once here and does not follow
    // later edits of the cell size.
    NnsAggregationDistance->ForceValue(0.75 * (d / 500));
    NnsSurface->SetItemIndex(1);
    NnsPickCheck->SetChecked(false);
    ShowSize(GridSizeCheck(h.Width(), h.Height(), d / 500), NnsDimensions, NnsFileSize);
    GoTo(NnSimplePage);
    NnsCellSize->setFocus();
    ReturnPage = 4;
}

// Judges the typed cell size against the extent of the points, since aggregation waits until
// Finish. NnsFinishClick therefore checks the cell again, against the aggregated extent.
void TInterpolateWizard::NnsCellVerify(forms::TObject *, double, double newValue, bool &accept) {
    GridSize size = GridSizeCheck(PointHeader.Width(), PointHeader.Height(), newValue);
    VerifiedSize(size, NnsDimensions, NnsFileSize, accept);
}

// Starts the advanced way with an aggregation distance of a tenth of the mean point spacing, so a
// spacing of 20 proposes 2. Cell size, triangle limit and hull width are not set here, because
// they depend on the aggregated extent and are filled in by Nn1NextClick.
void TInterpolateWizard::EnterNn1() {
    Nn1AggregationDistance->ForceValue(0.1 * PointHeader.MeanSpacing());
    Nn1Value->SetItemIndex(1);
    Nn1Type->SetItemIndex(0);
    Nn2FileEdit->SetText(Q(ProposedOutput(".tab")));
    // The solution settings are proposed again as well: NN_S may have written its own.
    Nn3Method->SetItemIndex(2);
    Nn3Skewness->ForceValue(1);
    Nn3Weight->ForceValue(2);
    Nn3Exponent->ForceValue(2);
    Nn3Hermitian->SetChecked(false);
    Nn3Overshoot->SetChecked(false);
    // Called directly so that the enabled fields match the method just set, whether or not setting
    // the index raises a click. The handler ignores its sender, so null will do.
    Nn3MethodClick(nullptr);
    Nn2Boundary->SetItemIndex(0);
    Nn2BoundaryClick(nullptr);
    Nn2Corner->ForceValue(15);
    GoTo(Nn1Page);
    if (QRadioButton *first = Nn1Type->Button(0))
        first->setFocus();
    ReturnPage = 6;
}

// ---- The advanced pages ----------------------------------------------------------------

RunResult TInterpolateWizard::Aggregate(int16_t technique, double densityExponent, double distance,
                                        int16_t statistics) {
    // The file of the previous run goes first, while its name is still known, since the next line
    // replaces the name. Before the first run the name is empty and nothing is deleted.
    DeleteIfExists(AggregationFileName);
    AggregationFileName = ChangeFileExt(HostEvalText("TempFileName$(\"\")"), ".BAG");
    HourGlass hourGlass;
    EngineLibrary engine("ovblend.dll");
    auto run = engine.Bind<ovComplexAggregationFn>("ovComplexAggregation");
    if (!run)
        return RunResult::Failed;
    // The braces set every field to zero before the assignments. The two path fields only point
    // into the member strings, so those strings must not change until the library call has
    // returned.
    ComplexAggregationParams params{};
    params.pointFile = PointFileName.c_str();
    params.outputPath = AggregationFileName.c_str();
    params.technique = technique;
    // Nn1NextClick passes 1.5 here for whichever technique is chosen, while NN_S passes 0.0 with
    // technique 0.
    params.clusterExponent = densityExponent;
    params.coincidentDistance = 0.0;
    params.coincidentStatistic = -1;
    params.aggregationDistance = distance;
    params.statistics = statistics;
    params.expectedExponent = 1.5;
    params.pointTable = 0;
    params.tableFlags = 0;
    params.progress = &ovUpdateProgress;
    ShowProgress("Aggregating Points");
    RunLibraryCall([&] { return run(params); });
    HideProgress();
    RunResult result = FinishLibraryCall({AggregationFileName});
    if (result != RunResult::Succeeded)
        return result;
    // The extent is read back from the file because aggregation can change it from that of the
    // points. Later cell size checks rest on it, so an unreadable head counts as a failed run and
    // the file is removed.
    if (!ReadAggregationFileHead(AggregationFileName, &AggregationHead)) {
        ShowInfo(Tr("Unable to read BSO File"));
        DeleteIfExists(AggregationFileName);
        return RunResult::Failed;
    }
    return RunResult::Succeeded;
}

// Aggregates with the chosen settings, then proposes the values of NN_2 from the aggregated extent
// before showing NN_3. With a diagonal of 1000 it proposes a cell of 2, a triangle limit of 1000
// and a hull width of 50. Aggregation is repeated on each click, even when nothing was changed.
void TInterpolateWizard::Nn1NextClick(forms::TObject *) {
    // A group with nothing selected can report a negative index, and max turns that into the first
    // item.
    int item = std::max(Nn1Value->ItemIndex(), 0);
    // After a cancel or a failure the wizard stays on this page, so the settings can be changed
    // and tried again.
    if (Aggregate(int16_t(std::max(Nn1Type->ItemIndex(), 0)), 1.5, Nn1AggregationDistance->Value(),
                  StatisticsWord(item)) != RunResult::Succeeded)
        return;
    const AggregationFileHead &a = AggregationHead;
    double d2 = a.Diagonal();
    Nn2CellSize->ForceValue(d2 / 500);
    Bounds(Nn2CellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d2 / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d2 / 2));
    Nn2TriangleLimit->ForceValue(d2);
    Bounds(Nn2TriangleLimit, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, d2,
           "Triangle size limit must be greater than 0", "");
    // Cleared after the Bounds call rather than before it, so that no handler for passing the
    // maximum remains on the field, whatever that call sets.
    Nn2TriangleLimit->OnMaxVoid = nullptr;
    Nn2HullWidth->ForceValue(0.05 * d2);
    // The maximum of half the diagonal follows the rule kept by Nn2TriangleLimitChanged, that the
    // hull width is at most half the triangle limit, which starts at d2.
    Bounds(Nn2HullWidth, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, 0.5 * d2,
           "Hull boundary width must be greater than 0", "");
    Nn2HullWidth->OnMaxVoid = nullptr;
    ShowSize(GridSizeCheck(a.Width(), a.Height(), d2 / 500), Nn2Dimensions, Nn2FileSize);
    GoTo(Nn3Page);
    if (QRadioButton *first = Nn3Method->Button(0))
        first->setFocus();
}

// Enables only the fields the method uses: none for constant, skewness and smoothing for linear,
// and all of them for slope. Greyed fields keep their values, and RunNaturalNeighbour still passes
// those to the engine.
void TInterpolateWizard::Nn3MethodClick(forms::TObject *) {
    int method = Nn3Method->ItemIndex();
    bool smooth = method != 0, slope = method == 2;
    for (QWidget *w : std::initializer_list<QWidget *>{Nn3Skewness, Nn3SkewnessLabel, Nn3Hermitian})
        w->setEnabled(smooth);
    for (QWidget *w : std::initializer_list<QWidget *>{Nn3Weight, Nn3WeightLabel, Nn3Exponent,
                                                       Nn3ExponentLabel, Nn3Overshoot})
        w->setEnabled(slope);
}

void TInterpolateWizard::Nn3BackClick(forms::TObject *) {
    GoTo(Nn1Page);
    ReturnPage = 6;
}

// Sets no values on NN_2. Those were proposed by Nn1NextClick, so edits made on NN_2 survive a
// step back to NN_3 and forward again.
void TInterpolateWizard::Nn3NextClick(forms::TObject *) {
    GoTo(Nn2Page);
    if (QRadioButton *first = Nn2Boundary->Button(0))
        first->setFocus();
    ReturnPage = 5;
}

// Hull width and corner increment apply to the convex hull only. Anything but index 1 counts as
// hull, including no selection.
void TInterpolateWizard::Nn2BoundaryClick(forms::TObject *) {
    bool hull = Nn2Boundary->ItemIndex() != 1;
    for (QWidget *w : std::initializer_list<QWidget *>{Nn2HullWidth, Nn2HullWidthLabel, Nn2Corner,
                                                       Nn2CornerLabel})
        w->setEnabled(hull);
}

// Keeps the hull width at no more than half the triangle limit. The value is lowered before the
// maximum, so it does not stand above its own bound. With a width of 50, a limit of 80 makes both
// 40. Raising the limit to 200 then lifts the maximum to 100 but leaves the width at 40.
void TInterpolateWizard::Nn2TriangleLimitChanged(forms::TObject *) {
    double half = Nn2TriangleLimit->Value() / 2;
    if (Nn2HullWidth->Value() > half)
        Nn2HullWidth->ForceValue(half);
    Nn2HullWidth->SetMaxValue(half);
}

// Uses the aggregated extent, so it depends on a successful Aggregate having filled
// AggregationHead.
void TInterpolateWizard::Nn2CellVerify(forms::TObject *, double, double newValue, bool &accept) {
    GridSize size = GridSizeCheck(AggregationHead.Width(), AggregationHead.Height(), newValue);
    VerifiedSize(size, Nn2Dimensions, Nn2FileSize, accept);
}

void TInterpolateWizard::Nn2BackClick(forms::TObject *) {
    GoTo(Nn3Page);
}

// Runs the engine on the current aggregation file with the settings held by NN_2 and NN_3,
// whichever way they got there. The boundary kind is an argument and is not read from Nn2Boundary.
// True means only that the engine was called. Its outcome is left to FinishRun, and false means
// the function could not be bound.
bool TInterpolateWizard::RunNaturalNeighbour(int16_t boundary, const std::string &regionTable,
                                             int32_t regionRow) {
    std::string output = Str(Nn2FileEdit->Text());
    double triangleLimit = Nn2TriangleLimit->Value();
    double hullWidth = Nn2HullWidth->Value();
    double corner = Nn2Corner->Value();
    double cell = Nn2CellSize->Value();
    int16_t method = int16_t(std::max(Nn3Method->ItemIndex(), 0));
    double skewness = Nn3Skewness->Value();
    int16_t hermitian = Nn3Hermitian->Checked() ? 1 : 0;
    double weight = Nn3Weight->Value();
    double exponent = Nn3Exponent->Value();
    // The sense is turned round: the check box allows overshoot, while the engine's argument
    // forbids it, so a ticked box passes 0.
    int16_t noOvershoot = Nn3Overshoot->Checked() ? 0 : 1;
    HourGlass hourGlass;
    EngineLibrary engine("ovblend.dll");
    auto run = engine.Bind<ovblendFn>("ovblend");
    if (!run)
        return false;
    ShowProgress("Creating Natural Neighbour Interpolation");
    RunLibraryCall([&] {
        // The arguments are positional and neighbouring ones share types, so a swapped pair would
        // still compile. Keep this order in step with ovblendFn.
        return run(AggregationFileName.c_str(), output.c_str(), boundary, triangleLimit, hullWidth,
                   corner, 0, 0, regionTable.c_str(), regionRow, cell, method, skewness, hermitian,
                   weight, exponent, noOvershoot, &ovUpdateProgress);
    });
    return true;
}

void TInterpolateWizard::Nn2FinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(Nn2FileEdit, &output))
        return;
    // For a region boundary nothing is run here. The pick is armed and the handler returns,
    // leaving the aggregation file and the page settings in place for it.
    if (Nn2Boundary->ItemIndex() == 1) {
        ArmMapPick(PickWizard::Interpolation, "Use the Pick Tool to pick the Hull Boundary");
        return;
    }
    if (!RunNaturalNeighbour(0, "", 0)) {
        SetModalResult(forms::mrCancel);
        return;
    }
    FinishRun(output, false);
}

// ---- NN_S --------------------------------------------------------------------------------

void TInterpolateWizard::NnsFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(NnsFileEdit, &output))
        return;
    switch (Aggregate(0, 0.0, NnsAggregationDistance->Value(), StatisticsWord(1))) {
    case RunResult::Succeeded:
        break;
    // A cancelled aggregation leaves the page open for another try, whereas a failed one ends the
    // wizard.
    case RunResult::Cancelled:
        return;
    case RunResult::Failed:
        SetModalResult(forms::mrCancel);
        return;
    }
    // The run's settings go into the advanced pages, which the run and the pick read.
    const PointFileHead &h = PointHeader;
    int surface = NnsSurface->ItemIndex();
    Nn2Boundary->SetItemIndex(1);
    // Surface 0 becomes method 1 with overshoot allowed, surface 1 becomes method 2 without
    // overshoot, and surface 2 becomes method 2 with overshoot.
    Nn3Method->SetItemIndex(surface == 0 ? 1 : 2);
    Nn3Skewness->ForceValue(1);
    Nn3Weight->ForceValue(2);
    Nn3Exponent->ForceValue(2);
    Nn3Hermitian->SetChecked(true);
    Nn3Overshoot->SetChecked(surface != 1);
    Nn2FileEdit->SetText(Q(output));
    // Triangle limit and hull width come from the original points here, not from the aggregated
    // extent that Nn1NextClick uses. A mean spacing of 20 gives a hull width of 10.
    Nn2TriangleLimit->ForceValue(h.Diagonal());
    Nn2HullWidth->ForceValue(h.MeanSpacing() / 2);
    Nn2Corner->ForceValue(15);

    double cell = NnsCellSize->Value();
    double w2 = AggregationHead.Width(), h2 = AggregationHead.Height();
    // Whole cells along an extent. A zero cell makes the quotient infinite or not a number, and
    // 33000 then stands in for it, which is above the limit of 32000 and so leads to a refusal.
    auto cells = [cell](double extent) {
        double n = std::trunc(extent / cell);
        return std::isfinite(n) ? n : 33000.0;
    };
    const char *refusal = nullptr;
    // Written as a negated comparison so that a cell that is not a number is refused as well,
    // along with one equal to the extent. Past both tests, an extent of 50 with a cell of 0.001
    // makes 50000 cells and is refused as too small.
    if (!(cell < w2))
        refusal = "Cellsize cannot be larger than the X dimension of the aggregated data";
    else if (!(cell < h2))
        refusal = "Cellsize cannot be larger than the Y dimension of the aggregated data";
    else if (cells(w2) > 32000 || cells(h2) > 32000)
        refusal = "CellSize is too small";
    if (refusal) {
        ShowInfo(Tr(refusal));
        SetModalResult(forms::mrCancel);
        return;
    }
    // The cell size reaches NN_2 only after the checks above, so a refused size is never copied
    // there.
    Nn2CellSize->ForceValue(cell);
    Nn2Corner->ForceValue(15);
    if (NnsPickCheck->Checked()) {
        ArmMapPick(PickWizard::Interpolation, "Use the Pick Tool to pick the Hull Boundary");
        return;
    }
    if (!RunNaturalNeighbour(0, "", 0)) {
        SetModalResult(forms::mrCancel);
        return;
    }
    FinishRun(output, false);
}

} // namespace ovdesk
