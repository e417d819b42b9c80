// The custom point estimation page (TabSheet15): each cell gets the sum, minimum, average,
// maximum, count or median of the points within a search radius or of its closest points,
// computed by ovsmooth's ovCustomEstimator.
#include "interpolate_wizard_form.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovsmooth/ovsmooth.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

namespace {


// The order is shared by three places: these suffixes, the items of CustomCalculation and the
// statistic number passed to the estimator. Average, for instance, is item 2, "_avg.tab" and
// statistic 2, so a change to one needs the same change in the others.
const char *const kStatisticSuffix[] = {"_sum.tab", "_min.tab",   "_avg.tab",
                                        "_max.tab", "_count.tab", "_median.tab"};

// The output edit's Tag: 0 as proposed, 1 entered, 2 typed into. A name typed into is the
// user's; below that the statistic's suffix follows the choice.
enum OutputTag { kProposed = 0, kEntered = 1, kTyped = 2 };

} // namespace

// Creates the controls and the limits that do not depend on data. Cell size, search radius and
// their upper limits wait for EnterCustom, which needs the extent of the point file.
void TInterpolateWizard::BuildCustomPage() {
    forms::TTabSheet *p = Pages[CustomPage];
    auto *label = new forms::TLabel(p, "CustomFileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    CustomFileEdit = new forms::TEdit(p, "CustomFileEdit");
    CustomFileEdit->setGeometry(80, 8, 250, 22);
    CustomFileEdit->SetMaxLength(260);
    label->SetFocusControl(CustomFileEdit);
    CustomFileEdit->OnEnter = [this](forms::TObject *) {
        if (CustomFileEdit->Tag == kProposed)
            CustomFileEdit->Tag = kEntered;
    };
    // A key press counts only after the field was entered, taking the tag from 1 to 2. Just
    // visiting the field leaves it at 1, and the proposed name still follows the statistic.
    CustomFileEdit->OnKeyPress = [this](forms::TObject *, QChar &) {
        if (CustomFileEdit->Tag == kEntered)
            CustomFileEdit->Tag = kTyped;
    };
    CustomBrowse = new forms::TButton(p, "CustomBrowse", "Bro&wse...");
    CustomBrowse->setGeometry(336, 8, 80, 22);
    CustomBrowse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    CustomCellSize = NumberField(p, "CustomCellSize", "&Cell size:", 34);
    CustomCellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        CustomCellVerify(s, o, n, a);
    };
    CustomUnitsLabel = new forms::TLabel(p, "CustomUnitsLabel");
    CustomUnitsLabel->setGeometry(336, 37, 80, 16);
    CustomSolution = new forms::TRadioGroup(p, "CustomSolution", "Solution method");
    CustomSolution->setGeometry(8, 60, 405, 46);
    CustomSolution->SetItems({"In-&radius search", "Closest &points"});
    CustomSolution->SetColumns(2);
    CustomSolution->SetItemIndex(0);
    CustomSolution->OnClick = Guarded(&TInterpolateWizard::CustomSolutionClick);
    CustomSearchRadius = NumberField(p, "CustomSearchRadius", "&Search radius:", 112);
    // NumberField hands back only the edit, so its label is found by object name, the field's name
    // with "Label" added. Renaming the field without this string would leave a null pointer for
    // CustomSolutionClick to use.
    CustomSearchRadiusLabel = p->findChild<forms::TLabel *>("CustomSearchRadiusLabel");
    CustomMinPoints = NumberField(p, "CustomMinPoints", "&Minimum points:", 138);
    CustomMinPointsLabel = p->findChild<forms::TLabel *>("CustomMinPointsLabel");
    CustomClosest = NumberField(p, "CustomClosest", "&Use the closest:", 164);
    CustomClosestLabel = p->findChild<forms::TLabel *>("CustomClosestLabel");
    for (forms::TDoubleEdit *count : {CustomMinPoints, CustomClosest}) {
        count->SetIntegerMode(true);
        count->SetDigits(0);
        // Values below 1 are refused and 1 itself passes, which for whole numbers is what the
        // message says. There is no upper limit, hence the empty second text.
        Bounds(count, forms::dMinLessThan, 1, forms::dMaxNoCompare, 0,
               "Minimum number of points must be greater than 0", "");
    }
    CustomCalculation = new forms::TRadioGroup(p, "CustomCalculation", "Calculation:");
    CustomCalculation->setGeometry(8, 190, 280, 84);
    CustomCalculation->SetItems({"Sum &of values", "M&inimum value", "&Average value",
                                 "Ma&ximum value", "Coun&t", "Me&dian value"});
    CustomCalculation->SetColumns(2);
    CustomCalculation->SetItemIndex(0);
    CustomCalculation->OnClick = Guarded(&TInterpolateWizard::CustomCalculationClick);
    CustomDimensions = SizePanel(p, "CustomDimensions", "Dimensions:", 0);
    CustomFileSize = SizePanel(p, "CustomFileSize", "File size:", 0);
    // Moves both size displays into the column beside the calculation group, which ends at 288,
    // while these begin at 296.
    p->findChild<forms::TLabel *>("CustomDimensionsLabel")->setGeometry(296, 192, 117, 16);
    CustomDimensions->setGeometry(296, 208, 117, 22);
    p->findChild<forms::TLabel *>("CustomFileSizeLabel")->setGeometry(296, 234, 117, 16);
    CustomFileSize->setGeometry(296, 250, 117, 22);
    CustomBack = PageButton(p, "CustomBack", "<< &Back", 8);
    CustomBack->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    CustomExtents = PageButton(p, "CustomExtents", "&Extents...", 100);
    CustomExtents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    CustomFinish = PageButton(p, "CustomFinish", "&Finish", 260);
    CustomFinish->OnClick = Guarded(&TInterpolateWizard::CustomFinishClick);
    CustomCancel = PageButton(p, "CustomCancel", "Cancel", 340);
    CustomCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
    // Called last because it enables or disables edits and labels that must all exist by now. With
    // item 0 chosen, the radius fields start enabled and the closest-points field disabled.
    CustomSolutionClick(nullptr);
}

// Resets the page for the current points on each entry, dropping a name typed before. Proposals
// scale with the diagonal: at 3000 the cell size is 10 and must stay below 1500, and the search
// radius must stay below 30000.
void TInterpolateWizard::EnterCustom() {
    const PointFileHead &h = PointHeader;
    double d = h.Diagonal();
    CustomCalculation->SetItemIndex(0);
    CustomFileEdit->SetText(Q(ProposedOutput(kStatisticSuffix[0])));
    CustomFileEdit->Tag = kProposed;
    CustomCellSize->ForceValue(d / 300);
    Bounds(CustomCellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell size must be greater than 0", WithNumber("Cell size must be less than ", d / 2));
    // Four mean spacings are proposed so that the radius follows the density of the points and not
    // just their extent.
    CustomSearchRadius->ForceValue(4 * h.MeanSpacing());
    Bounds(CustomSearchRadius, forms::dMinNoCompare, 0, forms::dMaxMoreThanEqualTo, 10 * d, "",
           WithNumber("Search Radius must be less than ", 10 * d));
    CustomMinPoints->ForceValue(1);
    CustomClosest->ForceValue(10);
    CustomSolution->SetItemIndex(0);
    CustomSolutionClick(nullptr);
    CustomUnitsLabel->SetCaption(Q(h.units));
    // Fills the size displays for the proposed cell size; CustomCellVerify passes the same two
    // displays on for sizes entered later.
    ShowSize(GridSizeCheck(h.Width(), h.Height(), d / 300), CustomDimensions, CustomFileSize);
    GoTo(CustomPage);
    CustomCellSize->setFocus();
    ReturnPage = 9;
}

// Works from the new value because the field has not taken it yet: accept decides whether it does.
void TInterpolateWizard::CustomCellVerify(forms::TObject *, double, double newValue, bool &accept) {
    GridSize size = GridSizeCheck(PointHeader.Width(), PointHeader.Height(), newValue);
    VerifiedSize(size, CustomDimensions, CustomFileSize, accept);
}

void TInterpolateWizard::CustomSolutionClick(forms::TObject *) {
    // Compared with 1 and not with 0, so that no selection (-1) counts as the radius search, just
    // as in CustomFinishClick.
    bool inRadius = CustomSolution->ItemIndex() != 1;
    for (QWidget *w : std::initializer_list<QWidget *>{CustomMinPoints, CustomMinPointsLabel,
                                                       CustomSearchRadius, CustomSearchRadiusLabel})
        w->setEnabled(inRadius);
    CustomClosest->setEnabled(!inRadius);
    CustomClosestLabel->setEnabled(!inRadius);
}

void TInterpolateWizard::CustomCalculationClick(forms::TObject *) {
    int statistic = CustomCalculation->ItemIndex();
    // The index check keeps a missing selection (-1) out of the suffix array. The name is proposed
    // afresh each time, so going from Average to Count replaces "_avg.tab" with "_count.tab" and
    // does not append to it.
    if (CustomFileEdit->Tag < kTyped && statistic >= 0 && statistic < 6)
        CustomFileEdit->SetText(Q(ProposedOutput(kStatisticSuffix[statistic])));
}

void TInterpolateWizard::CustomFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(CustomFileEdit, &output))
        return;
    double cell = CustomCellSize->Value();
    double radius = CustomSearchRadius->Value();
    // The engine's flag runs opposite to the radio group: item 0, the radius search, is passed as
    // 1, and item 1, the closest points, as 0. The settings of the method not chosen are passed
    // along too.
    int32_t mode = CustomSolution->ItemIndex() == 1 ? 0 : 1;
    int32_t minimum = int32_t(std::trunc(CustomMinPoints->Value()));
    int32_t closest = int32_t(std::trunc(CustomClosest->Value()));
    // With nothing selected the index is -1; raising it to 0 computes the sum.
    int32_t statistic = std::max(CustomCalculation->ItemIndex(), 0);
    HourGlass hourGlass;
    EngineLibrary engine("ovsmooth.dll");
    auto run = engine.Bind<ovCustomEstimatorFn>("ovCustomEstimator");
    // Tested before the progress window is shown, so this return has no window to take down.
    if (!run) {
        SetModalResult(forms::mrCancel);
        return;
    }
    ShowProgress("Creating Custom Estimator");
    RunLibraryCall([&] {
        return run(PointFileName.c_str(), output.c_str(), cell, radius, mode, minimum, closest,
                   statistic, &ovUpdateProgress);
    });
    HideProgress();
    // The wizard closes after the run, also after a cancel.
    if (FinishLibraryCall({output, ChangeFileExt(output, ".grd")}) == RunResult::Succeeded) {
        SetModalResult(forms::mrOk);
        OpenGridResult(output);
    } else {
        SetModalResult(forms::mrCancel);
    }
}

} // namespace ovdesk
