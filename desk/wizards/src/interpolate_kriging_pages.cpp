/*
 * Carries a kriging run from the wizard's point file to two grids in two engine steps, with a
 * variogram model made in between. Kriging1NextClick merges the points and derives the next page's
 * defaults from the merged header; HandOff passes that file to the variogram display, whose
 * AcceptedModel FinishClick sends to the engine. AggregationStale, aggregatedFrom_ and the last
 * distance and statistic decide whether the merge is repeated, and each repeat clears
 * VariogramComputed so that no model outlives its points. The method page holds its settings in
 * its controls, with a snapshot for undoing them.
 */
#include "interpolate_kriging_pages.h"

#include <algorithm>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "interpolate_wizard_form.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovestimate/ovestimate.h"
#include "ovfacet/ovfacet.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"
#include "variogram_display.h"

namespace ovdesk {

using namespace interpolate;

namespace {

// The order is part of the engine call: Kriging1NextClick passes the chosen index unchanged as the
// statistic number, so items must not be reordered. A doubled ampersand shows as a single one.
const char *const kStatisticItems[] = {"M&inimum value",
                                       "&Average value",
                                       "Ma&ximum value",
                                       "M&edian value",
                                       "A&verage of min && max values",
                                       "&Sum of values"};
// Runs parallel to kMethodNames in the order of the radio group. The engine numbers the methods
// differently, and EngineMethod translates.
const char *const kMethodItems[] = {"&Ordinary kriging", "&Simple kriging", "&Universal kriging"};
const char *const kMethodNames[] = {"Ordinary", "Simple", "Universal"};
// The term order a10, a01, a11, a20, a02 is shared with kTrendTerms, the drift flags and the saved
// trend settings; a change here has to be made in all of them.
const char *const kTrendBoxes[] = {"&A10", "A&01", "&A11", "A&20", "A02(&  )"};
const char *const kTrendTerms[] = {"a10 * X +", "a01 * Y +", "a11 * XY +", "a20 * (X * X) + ",
                                   "a02 * (Y * Y)"};

// A button away from the bottom row.
forms::TButton *Button(forms::TTabSheet *page, const char *name, const char *caption, int left,
                       int top, int width) {
    auto *button = new forms::TButton(page, name, caption);
    button->setGeometry(left, top, width, 25);
    return button;
}

forms::TLabel *Label(forms::TTabSheet *page, const char *name, const char *caption, int left,
                     int top, int width) {
    auto *label = new forms::TLabel(page, name, caption);
    label->setGeometry(left, top, width, 16);
    return label;
}

forms::TSpinEdit *Spin(forms::TTabSheet *page, const char *name, const char *caption, int top,
                       int min, int max) {
    auto *label = Label(page, (std::string(name) + "Label").c_str(), caption, 8, top + 3, 200);
    auto *spin = new forms::TSpinEdit(page, name, min, max);
    spin->setGeometry(210, top, 70, 22);
    label->SetFocusControl(spin);
    return spin;
}

} // namespace

// The wizard must already have its page sheets and its VariogramDisplay, since both are used at
// once. Build3 has to come after Build2: it ends by calling MethodClick, which writes the caption
// of Kriging2Method.
TKrigingPages::TKrigingPages(TInterpolateWizard &wizard)
    : wizard_(wizard), display_(*wizard.VariogramDisplay) {
    Build1();
    Build2();
    Build3();
}

// Wraps a handler so that a standard exception ends in a message instead of escaping into the
// event loop. The progress window is hidden first, as the exception may come from the middle of a
// run. The closure keeps this, so the object must outlive the controls' events.
forms::TNotifyEvent TKrigingPages::Guarded(void (TKrigingPages::*handler)(forms::TObject *)) {
    return [this, handler](forms::TObject *sender) {
        try {
            (this->*handler)(sender);
        } catch (const std::exception &failure) {
            HideProgress();
            ShowToolFailure("Interpolate", failure.what());
        }
    };
}

// An index that is neither 1 nor 2, including -1 for no selection, counts as ordinary. MethodClick
// clamps the same way, so the caption shown and the method run agree.
int32_t TKrigingPages::EngineMethod(int groupIndex) {
    switch (groupIndex) {
    case 1:
        return 0; // simple
    case 2:
        return 2; // universal
    default:
        return 1; // ordinary
    }
}

// The boxes keep their ticks while disabled, so the method has to be checked as well. With the
// default ticks universal kriging gives 1, 1, 0, 0, 0 and the other methods give five zeros. The
// caller supplies room for five values.
void TKrigingPages::DriftFlags(int32_t flags[5]) const {
    bool universal = Kriging3Method->ItemIndex() == 2;
    for (int i = 0; i < 5; ++i)
        flags[i] = universal && Kriging3Trend[i]->Checked() ? 1 : 0;
}

// ---- Kriging_1 -------------------------------------------------------------------------

void TKrigingPages::Build1() {
    forms::TTabSheet *p = wizard_.Pages[TInterpolateWizard::Kriging1Page];
    Kriging1Distance = wizard_.NumberField(p, "Kriging1Distance", "Coincident point &distance:", 8);
    Kriging1Statistic =
        new forms::TRadioGroup(p, "Kriging1Statistic", "Coincident point aggregation");
    Kriging1Statistic->setGeometry(8, 40, 260, 170);
    QStringList items;
    for (const char *item : kStatisticItems)
        items << item;
    Kriging1Statistic->SetItems(items);
    Kriging1Statistic->SetItemIndex(1);
    Kriging1Back = PageButton(p, "Kriging1Back", "<< &Back", 180);
    Kriging1Back->OnClick = wizard_.Guarded(&TInterpolateWizard::BackToTableClick);
    Kriging1Next = PageButton(p, "Kriging1Next", "&Next >>", 260);
    Kriging1Next->OnClick = Guarded(&TKrigingPages::Kriging1NextClick);
    Kriging1Cancel = PageButton(p, "Kriging1Cancel", "Cancel", 340);
    Kriging1Cancel->OnClick = wizard_.Guarded(&TInterpolateWizard::CancelClick);
}

// The mark is assigned, not just raised, so leaving the table page with the same point file clears
// it. A new file also voids the variogram, which was computed from the old points.
void TKrigingPages::TablePageLeft(bool newPointFile) {
    AggregationStale = newPointFile;
    if (newPointFile)
        display_.VariogramComputed = false;
}

// Restarts the first page from the current point file. The default distance is a millionth of the
// diagonal, 0.005 for a diagonal of 5000, so that only practically identical positions merge. The
// mean for simple kriging is preset here too, from the points before merging.
void TKrigingPages::Enter() {
    double d = wizard_.PointHeader.Diagonal();
    Kriging1Distance->ForceValue(d * 0.000001);
    wizard_.Bounds(Kriging1Distance, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, d,
                   "Coincident Point Distance must be greater than 0",
                   WithNumber("Coincident Point Distance cannot be greater than ", d));
    Kriging1Statistic->SetItemIndex(1);
    Kriging3Mean->ForceValue(wizard_.PointHeader.meanZ);
    wizard_.GoTo(TInterpolateWizard::Kriging1Page);
    Kriging1Distance->setFocus();
}

// Merges coincident points if needed, then fills in the second page. Each failure on the way
// returns early and leaves the first page showing.
void TKrigingPages::Kriging1NextClick(forms::TObject *) {
    double distance = Kriging1Distance->Value();
    int statistic = Kriging1Statistic->ItemIndex();
    // Exact comparison of doubles works because both values come from the same edit. The
    // remembered values start at -1, which the distance field's bounds rule out, so the first
    // click counts as a change.
    if (distance != lastDistance_ || statistic != lastStatistic_) {
        AggregationStale = true;
        lastDistance_ = distance, lastStatistic_ = statistic;
    }
    // An aggregation of an earlier point file is never reused.
    if (AggregationStale || aggregatedFrom_ != wizard_.PointFilesMade) {
        // Cleared before the merge starts, so even a failed merge leaves no model that belongs to
        // the previous points.
        display_.VariogramComputed = false;
        EngineLibrary engine("ovfacet.dll");
        auto run = engine.Bind<decltype(&::ovSimpleAggregation)>("ovSimpleAggregation");
        if (!run)
            return;
        // The old file goes only once the engine function is bound; a library that cannot be used
        // leaves the earlier aggregation in place.
        DeleteIfExists(AggregatedPointFileName);
        AggregatedPointFileName.clear();
        ShowProgress("Aggregating Points");
        // The engine writes the name of the file it made into this buffer, 260 characters and a
        // terminator. It starts zeroed, and the last byte is zeroed again after the call, so the
        // text read from it always ends within the buffer.
        char name[261] = {};
        RunLibraryCall([&] {
            return run(wizard_.PointFileName.c_str(), name, distance, int16_t(statistic), 1,
                       &ovUpdateProgress);
        });
        HideProgress();
        name[260] = 0;
        std::string made = QString::fromUtf8(name).trimmed().toStdString();
        if (FinishLibraryCall({made}) != RunResult::Succeeded)
            return;
        // Name and origin are recorded only after success; after a failed or cancelled merge the
        // name stays empty.
        AggregatedPointFileName = made;
        aggregatedFrom_ = wizard_.PointFilesMade;
        std::string error;
        if (!ReadPointFileHead(AggregatedPointFileName, &AggregatedPointHeader, &error)) {
            ShowInfo(Tr("Error reading Point file: ") + error);
            return;
        }
    }
    // From here on the merged points count, not the original ones. This part runs on each Next,
    // even when the merge was skipped, so earlier entries on the second page are replaced. A
    // diagonal of 5000 gives a search radius of 5000, a cell size of 20 and a cell size limit of
    // 2500.
    const PointFileHead &h = AggregatedPointHeader;
    double d2 = h.Diagonal();
    Kriging2SearchRadius->ForceValue(d2);
    wizard_.Bounds(Kriging2SearchRadius, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, d2,
                   "Search radius must be greater than 0",
                   WithNumber("Search Radius must be less than ", d2));
    double cell = d2 / 250;
    Kriging2CellSize->ForceValue(cell);
    wizard_.Bounds(Kriging2CellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo,
                   d2 / 2, "Cell Size must be greater than 0",
                   WithNumber("Cell Size must be less than ", d2 / 2));
    wizard_.ShowSize(GridSizeCheck(h.Width(), h.Height(), cell), Kriging2Dimensions,
                     Kriging2FileSize);
    Kriging2MinPoints->SetValue(3);
    // The field's lower limit is 3, so the ceiling is kept from falling below it for very small
    // files. The default is 10 or the ceiling if that is less: a ceiling of 6 gives 6.
    Kriging2MaxPoints->SetMaxValue(std::max(MaxPointsLimit(h.count), 3));
    Kriging2MaxPoints->SetValue(std::min(10, Kriging2MaxPoints->maximum()));
    // The cell size doubles as the variogram's lag distance, so both are set together here and in
    // Kriging2CellVerify.
    display_.SetLagDistance(cell, true);
    Kriging2FileEdit->SetText(QString::fromStdString(wizard_.ProposedOutput(".tab")));
    wizard_.GoTo(TInterpolateWizard::Kriging2Page);
    Kriging2CellSize->setFocus();
    wizard_.ReturnPage = 8;
}

// ---- Kriging_2 -------------------------------------------------------------------------

void TKrigingPages::Build2() {
    forms::TTabSheet *p = wizard_.Pages[TInterpolateWizard::Kriging2Page];
    // The edit is created inside the argument, which sets the member and ties the label to it in
    // one statement; the lines below rely on that assignment.
    Label(p, "Kriging2FileLabel", "File &name:", 8, 11, 70)
        ->SetFocusControl(Kriging2FileEdit = new forms::TEdit(p, "Kriging2FileEdit"));
    Kriging2FileEdit->setGeometry(80, 8, 250, 22);
    Kriging2FileEdit->SetMaxLength(260);
    Kriging2Browse = Button(p, "Kriging2Browse", "Bro&wse...", 336, 8, 80);
    Kriging2Browse->OnClick = [this](forms::TObject *) {
        BrowseOutputTable(*wizard_.SaveDialog1, *Kriging2FileEdit);
    };
    Kriging2CellSize = wizard_.NumberField(p, "Kriging2CellSize", "Cell &size:", 38);
    Kriging2CellSize->OnVerifyValue = [this](forms::TObject *, double, double value, bool &accept) {
        Kriging2CellVerify(value, accept);
    };
    Label(p, "Kriging2LagNote", "(lag distance)", 336, 41, 85);
    Kriging2SearchRadius = wizard_.NumberField(p, "Kriging2SearchRadius", "Search &radius:", 66);
    Kriging2MinPoints = Spin(p, "Kriging2MinPoints", "&Minimum # of points:", 94, 3, 10);
    Kriging2MinPoints->SetValue(3);
    // MinPointsChange uses Kriging2MaxPoints, which is created on the next line. Setting the
    // minimum's value between the two would run the handler on a control that does not exist yet.
    Kriging2MinPoints->OnChange = Guarded(&TKrigingPages::MinPointsChange);
    Kriging2MaxPoints = Spin(p, "Kriging2MaxPoints", "Ma&ximum # of points:", 122, 3, 9999);
    Kriging2MaxPoints->SetValue(10);
    Kriging2MaxPoints->OnChange = Guarded(&TKrigingPages::MaxPointsChange);
    Label(p, "Kriging2MethodLabel", "Kriging method:", 8, 153, 120);
    Kriging2Method = new forms::TPanel(p, "Kriging2Method");
    Kriging2Method->setGeometry(130, 150, 100, 22);
    Kriging2Method->SetCaption(QString::fromStdString(Tr("Ordinary")));
    Kriging2Set = Button(p, "Kriging2Set", "Se&t...", 236, 150, 60);
    Kriging2Set->setFixedHeight(22);
    Kriging2Set->OnClick = Guarded(&TKrigingPages::SetClick);
    Kriging2Builder = Button(p, "Kriging2Builder", "&Variogram builder...", 8, 180, 150);
    Kriging2Builder->OnClick = Guarded(&TKrigingPages::BuilderClick);
    Label(p, "Kriging2DimensionsLabel", "Dimensions:", 8, 221, 80);
    Kriging2Dimensions = new forms::TPanel(p, "Kriging2Dimensions");
    Kriging2Dimensions->setGeometry(90, 218, 110, 22);
    Label(p, "Kriging2FileSizeLabel", "File size:", 214, 221, 70);
    Kriging2FileSize = new forms::TPanel(p, "Kriging2FileSize");
    Kriging2FileSize->setGeometry(286, 218, 110, 22);
    Kriging2Back = PageButton(p, "Kriging2Back", "<< &Back", 8);
    // Goes back without calling Enter, so the distance and statistic stay as entered and an
    // unchanged pair is recognised by Kriging1NextClick.
    Kriging2Back->OnClick = [this](forms::TObject *) {
        wizard_.GoTo(TInterpolateWizard::Kriging1Page);
        Kriging1Distance->setFocus();
    };
    Kriging2Extents = PageButton(p, "Kriging2Extents", "&Extents...", 90);
    Kriging2Extents->OnClick = Guarded(&TKrigingPages::ExtentsClick);
    Kriging2Finish = PageButton(p, "Kriging2Finish", "&Finish", 260);
    Kriging2Finish->OnClick = Guarded(&TKrigingPages::FinishClick);
    Kriging2Cancel = PageButton(p, "Kriging2Cancel", "Cancel", 340);
    Kriging2Cancel->OnClick = wizard_.Guarded(&TInterpolateWizard::CancelClick);
}

// Measures the grid on the merged points' header, so it depends on a finished merge. A refused
// size returns before the lag distance is touched.
void TKrigingPages::Kriging2CellVerify(double value, bool &accept) {
    const PointFileHead &h = AggregatedPointHeader;
    GridSize size = GridSizeCheck(h.Width(), h.Height(), value);
    if (!wizard_.VerifiedSize(size, Kriging2Dimensions, Kriging2FileSize, accept))
        return;
    display_.SetLagDistance(value, true);
}

void TKrigingPages::MinPointsChange(forms::TObject *) {
    Kriging2MaxPoints->SetMinValue(Kriging2MinPoints->Value());
}

// The minimum may not exceed the maximum nor 10: a maximum of 50 leaves its limit at 10, a maximum
// of 6 lowers it to 6.
void TKrigingPages::MaxPointsChange(forms::TObject *) {
    Kriging2MinPoints->SetMaxValue(std::min(10, Kriging2MaxPoints->Value()));
}

// ReturnPage belongs to the wizard and other pages set it as well, so it is set again right before
// the extents page opens.
void TKrigingPages::ExtentsClick(forms::TObject *sender) {
    wizard_.ReturnPage = 8;
    wizard_.ExtentsClick(sender);
}

// The snapshot has to be taken before the page can be edited, because Cancel restores exactly this
// state.
void TKrigingPages::SetClick(forms::TObject *) {
    SavedKrigingSettings = Current();
    wizard_.GoTo(TInterpolateWizard::Kriging3Page);
    Kriging3Method->setFocus();
}

// Must run before ComputeVariogram, which works on the display's own file name and header.
void TKrigingPages::HandOff() {
    display_.PointFileName = AggregatedPointFileName;
    display_.PointHeader = AggregatedPointHeader;
}

// An existing variogram is shown again without recomputing, which keeps the model accepted
// earlier. The flag is tested a second time because the computation can fail, and then there is
// nothing to show.
void TKrigingPages::BuilderClick(forms::TObject *) {
    HandOff();
    if (!display_.VariogramComputed)
        display_.ComputeVariogram();
    if (display_.VariogramComputed)
        display_.ShowModal();
}

// Makes sure a model exists, then runs the engine and opens the grids. A rejected output name or a
// variogram that could not be computed keeps the wizard open; a missing library, a cancelled model
// dialog or a failed run closes it as cancelled.
void TKrigingPages::FinishClick(forms::TObject *) {
    std::string output;
    if (!wizard_.CheckOutput(Kriging2FileEdit, &output))
        return;
    // Reached with no variogram when the builder was never used or the points were merged anew. A
    // variogram already computed implies that the hand-off took place, so it is not repeated.
    if (!display_.VariogramComputed) {
        HandOff();
        display_.ComputeVariogram();
        // No model could be fitted: the user sets one; Cancel ends the wizard.
        if (display_.VariogramComputed && display_.ModelFitFailed &&
            display_.ShowModal() != forms::mrOk) {
            wizard_.SetModalResult(forms::mrCancel);
            return;
        }
    }
    if (!display_.VariogramComputed)
        return;
    // No function is bound from this library; it only has to load, and lag stays in scope until
    // the run is over.
    EngineLibrary lag("ovlag.dll");
    if (!lag.Loaded()) {
        wizard_.SetModalResult(forms::mrCancel);
        return;
    }
    EngineLibrary estimate("ovestimate.dll");
    auto run = estimate.Bind<ovKrigingFn>("ovKriging");
    if (!run) {
        wizard_.SetModalResult(forms::mrCancel);
        return;
    }
    // An output of north.tab gives north_var.tab, and each table has a .grd beside it, which makes
    // the four files listed for the clean-up below.
    std::string variance = ChangeFileExt(output, "_var.tab");
    int32_t drift[5];
    DriftFlags(drift);
    // The mean and the block sizes are sent whatever the method; the method number and the block
    // flag say whether they apply. BlockClick holds both sizes at 1 while block kriging is off.
    int32_t method = EngineMethod(Kriging3Method->ItemIndex());
    int32_t block = Kriging3Block->Checked() ? 1 : 0;
    int32_t xBlock = Kriging3XBlock->Value(), yBlock = Kriging3YBlock->Value();
    double radius = Kriging2SearchRadius->Value();
    double mean = Kriging3Mean->Value();
    int32_t minPoints = Kriging2MinPoints->Value(), maxPoints = Kriging2MaxPoints->Value();
    double cell = Kriging2CellSize->Value();
    ShowProgress("Performing Kriging");
    RunLibraryCall([&] {
        return run(AggregatedPointFileName.c_str(), output.c_str(), variance.c_str(), method, block,
                   xBlock, yBlock, radius, mean, minPoints, maxPoints, drift, cell,
                   &display_.AcceptedModel, &ovUpdateProgress);
    });
    HideProgress();
    // A failed or cancelled run leaves neither grid behind; the wizard closes after it.
    if (FinishLibraryCall({output, ChangeFileExt(output, ".grd"), variance,
                           ChangeFileExt(variance, ".grd")}) != RunResult::Succeeded) {
        wizard_.SetModalResult(forms::mrCancel);
        return;
    }
    wizard_.SetModalResult(forms::mrOk);
    // The variance grid is opened first, so the estimate is the last one opened.
    OpenGridResult(variance);
    OpenGridResult(output);
}

// ---- Kriging_3 -------------------------------------------------------------------------

void TKrigingPages::Build3() {
    forms::TTabSheet *p = wizard_.Pages[TInterpolateWizard::Kriging3Page];
    Kriging3Method = new forms::TRadioGroup(p, "Kriging3Method", "Method");
    Kriging3Method->setGeometry(8, 8, 200, 96);
    QStringList items;
    for (const char *item : kMethodItems)
        items << item;
    Kriging3Method->SetItems(items);
    Kriging3Method->SetItemIndex(0);
    Kriging3MeanLabel = Label(p, "Kriging3MeanLabel", "&Mean value:", 216, 15, 80);
    Kriging3Mean = new forms::TDoubleEdit(p, "Kriging3Mean");
    Kriging3Mean->setGeometry(300, 12, 116, 22);
    // The mean stands for the points' z values, which can lie below zero.
    Kriging3Mean->AllowNegative = true;
    Kriging3MeanLabel->SetFocusControl(Kriging3Mean);
    Kriging3Block = new forms::TCheckBox(p, "Kriging3Block", "Use &block kriging");
    Kriging3Block->setGeometry(216, 42, 190, 20);
    auto spin = [&](const char *name, const char *caption, int top) {
        auto *label = Label(p, (std::string(name) + "Label").c_str(), caption, 216, top + 3, 70);
        auto *edit = new forms::TSpinEdit(p, name, 1, 10);
        edit->setGeometry(290, top, 60, 22);
        edit->SetValue(1);
        label->SetFocusControl(edit);
        return edit;
    };
    Kriging3XBlock = spin("Kriging3XBlock", "&X block:", 66);
    Kriging3YBlock = spin("Kriging3YBlock", "&Y block:", 92);
    Kriging3TrendText = Label(p, "Kriging3TrendText",
                              "Trend coefficients for polynomial trend in a form:", 8, 122, 400);
    for (int i = 0; i < 5; ++i) {
        Kriging3Trend[i] =
            new forms::TCheckBox(p, QString("Kriging3Trend%1").arg(i + 1), kTrendBoxes[i]);
        // a10, a01 and a11 on the left, a20 and a02 on the right.
        int left = i < 3 ? 8 : 216, top = 142 + 26 * (i < 3 ? i : i - 3);
        // For i = 2 this gives left 8 and top 194, for i = 4 left 216 and top 168. The object
        // names count from 1, the arrays from 0.
        Kriging3Trend[i]->setGeometry(left, top, 70, 20);
        Kriging3TermLabels[i] = Label(p, ("Kriging3Term" + std::to_string(i + 1)).c_str(),
                                      kTrendTerms[i], left + 72, top + 2, 120);
        // Ticks a10 and a01, the same defaults as in KrigingSettings.
        Kriging3Trend[i]->SetChecked(i < 2);
        Kriging3Trend[i]->OnClick = Guarded(&TKrigingPages::TrendClick);
    }
    Kriging3Ok = PageButton(p, "Kriging3Ok", "OK", 260);
    Kriging3Ok->OnClick = Guarded(&TKrigingPages::Kriging3OkClick);
    Kriging3Cancel = PageButton(p, "Kriging3Cancel", "Cancel", 340);
    Kriging3Cancel->OnClick = Guarded(&TKrigingPages::Kriging3CancelClick);
    Kriging3Method->OnClick = Guarded(&TKrigingPages::MethodClick);
    Kriging3Block->OnClick = Guarded(&TKrigingPages::BlockClick);
    // Called directly to bring the enabled states in line with the initial values. All controls of
    // this page must exist by now. The null sender is fine because neither handler looks at it.
    MethodClick(nullptr);
    BlockClick(nullptr);
}

// Enables the mean for simple kriging only and the trend boxes for universal kriging only, and
// repeats the method's name on the second page. It ends with TrendClick because the term labels
// depend on the method as well as on their ticks.
void TKrigingPages::MethodClick(forms::TObject *) {
    int method = std::clamp(Kriging3Method->ItemIndex(), 0, 2);
    Kriging2Method->SetCaption(QString::fromStdString(Tr(kMethodNames[method])));
    bool simple = method == 1, universal = method == 2;
    Kriging3Mean->setEnabled(simple);
    Kriging3Mean->SetColor(simple ? WindowColour() : ButtonFaceColour());
    Kriging3MeanLabel->setEnabled(simple);
    Kriging3TrendText->setEnabled(universal);
    for (forms::TCheckBox *box : Kriging3Trend)
        box->setEnabled(universal);
    TrendClick(nullptr);
}

// A term is shown as active only if its box is ticked and the method is universal, the same
// condition DriftFlags applies. Ticks are left alone, so returning to universal kriging brings the
// former terms back.
void TKrigingPages::TrendClick(forms::TObject *) {
    bool universal = Kriging3Method->ItemIndex() == 2;
    for (int i = 0; i < 5; ++i)
        Kriging3TermLabels[i]->setEnabled(universal && Kriging3Trend[i]->Checked());
}

// Switching block kriging off puts both sizes back to 1, so switching it on again starts from 1 by
// 1 and not from the earlier sizes.
void TKrigingPages::BlockClick(forms::TObject *) {
    bool on = Kriging3Block->Checked();
    for (forms::TSpinEdit *spin : {Kriging3XBlock, Kriging3YBlock}) {
        spin->setEnabled(on);
        if (!on)
            spin->SetValue(1);
    }
}

// Stores the method as the group index, not the engine's number, since Apply feeds it back to the
// group. A setting added here needs its counterpart in Apply.
KrigingSettings TKrigingPages::Current() const {
    KrigingSettings s;
    s.method = Kriging3Method->ItemIndex();
    s.mean = Kriging3Mean->Value();
    s.block = Kriging3Block->Checked();
    s.xBlock = Kriging3XBlock->Value();
    s.yBlock = Kriging3YBlock->Value();
    for (int i = 0; i < 5; ++i)
        s.trend[i] = Kriging3Trend[i]->Checked();
    return s;
}

// The handlers run last, once all values are in place, to refresh the caption and the enabled
// states that depend on them.
void TKrigingPages::Apply(const KrigingSettings &s) {
    Kriging3Method->SetItemIndex(s.method);
    Kriging3Mean->ForceValue(s.mean);
    Kriging3Block->SetChecked(s.block);
    Kriging3XBlock->SetValue(s.xBlock);
    Kriging3YBlock->SetValue(s.yBlock);
    for (int i = 0; i < 5; ++i)
        Kriging3Trend[i]->SetChecked(s.trend[i]);
    MethodClick(nullptr);
    BlockClick(nullptr);
}

// Nothing is copied on OK: FinishClick reads the controls of this page directly, so the new
// settings already count.
void TKrigingPages::Kriging3OkClick(forms::TObject *) {
    wizard_.GoTo(TInterpolateWizard::Kriging2Page);
    Kriging2CellSize->setFocus();
}

void TKrigingPages::Kriging3CancelClick(forms::TObject *) {
    RestoreAndReturn();
}

void TKrigingPages::RestoreAndReturn() {
    Apply(SavedKrigingSettings);
    wizard_.GoTo(TInterpolateWizard::Kriging2Page);
    Kriging2CellSize->setFocus();
}

// Lists the real-valued edits of the three pages by hand; a new one has to be added here to follow
// the preference.
void TKrigingPages::SetDigits(int digits) {
    for (forms::TDoubleEdit *edit :
         {Kriging1Distance, Kriging2CellSize, Kriging2SearchRadius, Kriging3Mean})
        edit->SetDigits(digits);
}

// Besides removing the file, this puts the remembered values back to -1, so the next Next on the
// first page finds a difference and merges again instead of relying on a deleted file.
void TKrigingPages::DeleteFiles() {
    DeleteIfExists(AggregatedPointFileName);
    AggregatedPointFileName.clear();
    aggregatedFrom_ = -1;
    lastDistance_ = -1;
    lastStatistic_ = -1;
}

} // namespace ovdesk
