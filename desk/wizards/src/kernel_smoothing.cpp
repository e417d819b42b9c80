// callKernelSmoothing and its wizard: after the frame's table page, the method page proposes
// a cell of a 300th and a search radius of a quarter of the points' diagonal, and "&Finish"
// has ovsmooth smooth the points and opens the grids it wrote, the output last.
#include "kernel_smoothing.h"

#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovsmooth/ovsmooth.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {

const char *const kTool = "Kernel Smoothing";
// The combo's item index goes to ovsmooth as the kernel number, so a name can't be moved or
// inserted here without the engine's numbering agreeing.
const char *const kKernels[] = {"Unit",         "Gaussian",  "Triangular",
                                "Epanechnikov", "Bi-Weight", "Tri-Weight"};
constexpr int kEpanechnikov = 3;

// Puts the caption at x 8 and its edit at x 130 of the same row, and ties the caption's "&" letter
// to the edit. The label comes back through label, which must not be null, because SolutionClick
// greys captions together with their edits.
forms::TDoubleEdit *Field(forms::TTabSheet *page, const char *name, const char *caption, int top,
                          forms::TLabel **label) {
    *label = new forms::TLabel(page, QString(name) + "Label", caption);
    (*label)->setGeometry(8, top + 3, 120, 16);
    auto *edit = new forms::TDoubleEdit(page, name);
    edit->setGeometry(130, top, 120, 22);
    (*label)->SetFocusControl(edit);
    return edit;
}

// A whole number of at least 1; smaller ones are refused without a message.
void CountField(forms::TDoubleEdit *edit, double initial) {
    edit->SetIntegerMode(true);
    edit->SetDigits(0);
    edit->SetMinValue(1);
    edit->SetMinCompare(forms::dMinLessThan);
    edit->ForceValue(initial);
}

} // namespace

// The pages, the output name and the cell size come from the base wizard; only the smoothing
// controls of the method page are made here.
TKernelSmoothing::TKernelSmoothing(QWidget *owner)
    : TSmoothingWizard(owner, "KernelSmoothing",
                       {kTool, "Select event sum &column:", "Kernel Smoothing", "Data Extents",
                        false}) {
    Pages[TablePage]->HelpContext = 2970;
    Pages[MethodPage]->HelpContext = 2975;
    Pages[ExtentsPage]->HelpContext = 2980;
    forms::TTabSheet *p = Pages[MethodPage];
    auto *kernelLabel = new forms::TLabel(p, "KernelLabel", "&Kernel:");
    kernelLabel->setGeometry(8, 67, 100, 16);
    KernelCombo = new forms::TComboBox(p, "KernelCombo");
    KernelCombo->setGeometry(130, 64, 120, 22);
    for (const char *kernel : kKernels)
        KernelCombo->AddItem(Q(kernel));
    KernelCombo->SetItemIndex(kEpanechnikov);
    kernelLabel->SetFocusControl(KernelCombo);
    SolutionGroup = new forms::TRadioGroup(p, "SolutionGroup", "Solution method");
    SolutionGroup->setGeometry(8, 92, 405, 42);
    SolutionGroup->SetItems({"In-&radius search", "Closest &points"});
    SolutionGroup->SetColumns(2);
    SolutionGroup->SetItemIndex(0);
    SolutionGroup->OnClick = [this](forms::TObject *sender) { SolutionClick(sender); };
    SearchRadius = Field(p, "SearchRadius", "&Search radius:", 140, &SearchRadiusLabel);
    // The compare names what is refused, so a radius equal to the maximum is refused too. The
    // maximum itself is set in ProposeMethod, once the diagonal is known.
    SearchRadius->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    MinPoints = Field(p, "MinPoints", "&Minimum points:", 166, &MinPointsLabel);
    CountField(MinPoints, 1);
    Closest = Field(p, "Closest", "&Use the closest:", 192, &ClosestLabel);
    CountField(Closest, 10);
    forms::TLabel *exponentLabel = nullptr;
    AdaptiveExponent = Field(p, "AdaptiveExponent", "&Adaptive exponent:", 218, &exponentLabel);
    AdaptiveExponent->SetDigits(0);
    AdaptiveExponent->SetMinValue(0);
    AdaptiveExponent->SetMinCompare(forms::dMinLessThan);
    AdaptiveExponent->SetMaxValue(1);
    // Only values above 1 are refused: 1 itself passes, as 0 does at the lower end.
    AdaptiveExponent->SetMaxCompare(forms::dMaxMoreThan);
    AdaptiveExponent->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Exponent must be 0 or greater"));
    };
    AdaptiveExponent->OnMaxVoid = [](forms::TObject *) {
        ShowInfo(Tr("Exponent must be 1.0 or less"));
    };
    AdaptiveExponent->ForceValue(0);
    VarianceCheck = new forms::TCheckBox(p, "VarianceCheck", "Calculate &variance grid");
    VarianceCheck->setGeometry(260, 142, 160, 20);
    BiasCheck = new forms::TCheckBox(p, "BiasCheck", "Calculate b&ias grid");
    BiasCheck->setGeometry(260, 168, 160, 20);
    CellSize->OnVerifyValue = [this](forms::TObject *, double, double newValue, bool &accept) {
        CellVerify(newValue, accept, false);
    };
    // The first item was chosen before OnClick was assigned, so the fields are enabled here by a
    // direct call. It has to come after all of them are made, since SolutionClick uses both groups
    // of edits and labels.
    SolutionClick(nullptr);
}

// The suffix takes the place of the extension: "density.tab" gives "density_Variance.tab". Finish
// opens and deletes the grid by this name, so it must stay the one ovsmooth writes.
std::string TKernelSmoothing::VarianceName(const std::string &output) {
    return ChangeFileExt(output, "_Variance.tab");
}

std::string TKernelSmoothing::BiasName(const std::string &output) {
    return ChangeFileExt(output, "_Bias.tab");
}

// Each show starts again at the table page, with the units and tables listed afresh. A failure on
// the way is shown to the user here and doesn't leave the handler.
void TKernelSmoothing::FormShow() {
    try {
        // An interpolation wizard that waits for a hull pick is not served any more: it goes
        // with the pick rather than staying hidden until the next interpolation.
        const int interpolation = int(PickWizard::Interpolation);
        if (Desk().PickFlags[interpolation]) {
            EndMapPick(PickWizard::Interpolation);
            Desk().PickWizards[interpolation].Free();
        }
        Desk().PickFlags[interpolation] = false;
        GoTo(TablePage, "Select Table and Column");
        SetHelpContext(16000);
        TableList->setFocus();
        SaveDialog1->Title = "Save Table As";
        // Only the two distances follow the desk's decimal places; the counts and the exponent
        // keep the digits set in the constructor.
        for (forms::TDoubleEdit *edit : {CellSize, SearchRadius})
            edit->SetDigits(Desk().DecimalPlaces);
        UnitCombo->Clear();
        FillUnitsCombo(*UnitCombo, false);
        ListTables(false);
    } catch (const std::exception &failure) {
        ShowToolFailure(kTool, failure.what());
    }
}

// Everything here scales with the points' extents: a diagonal of 1000 proposes a radius of 250 and
// sets the limit to 10000, which is itself refused. The kernel goes back to Epanechnikov, so an
// earlier choice is lost when the method is proposed again.
void TKernelSmoothing::ProposeMethod() {
    double d = ExtentsDiagonal;
    SearchRadius->ForceValue(d / 4);
    SearchRadius->SetMaxValue(10 * d);
    KernelCombo->SetItemIndex(kEpanechnikov);
    SetHelpContext(16065);
}

void TKernelSmoothing::BackHelp() {
    SetHelpContext(16010);
}

void TKernelSmoothing::ExtentsClosedHelp() {
    SetHelpContext(16070);
}

// Any index but 1 counts as the radius search, also -1 for no choice. Finish derives the engine's
// mode by the same test, so the two must change together or the run would use greyed fields.
void TKernelSmoothing::SolutionClick(forms::TObject *) {
    bool inRadius = SolutionGroup->ItemIndex() != 1;
    for (QWidget *w : std::initializer_list<QWidget *>{SearchRadius, SearchRadiusLabel, MinPoints,
                                                       MinPointsLabel})
        w->setEnabled(inRadius);
    Closest->setEnabled(!inRadius);
    ClosestLabel->setEnabled(!inRadius);
}

// The modal result decides whether the wizard closes: a return without setting it, as for a
// refused file name, leaves the page open for another try.
void TKernelSmoothing::Finish() {
    std::string output = Str(FileEdit->Text());
    int32_t check = CheckOutputFileName(output, "tab");
    // Written back before the result is looked at, so the edit shows the name as the check left
    // it, also when it was refused.
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    const double cell = CellSize->Value();
    const double radius = SearchRadius->Value();
    const double exponent = AdaptiveExponent->Value() / 10;
    // 1 stands for the radius search and 0 for the closest points. The radius and both counts are
    // passed either way, those of the greyed fields included.
    const int32_t mode = SolutionGroup->ItemIndex() == 1 ? 0 : 1;
    const int32_t minimum = int32_t(std::trunc(MinPoints->Value()));
    const int32_t closest = int32_t(std::trunc(Closest->Value()));
    // With nothing selected the index is -1, which is raised to 0, the "Unit" kernel.
    const int32_t kernel = std::max(KernelCombo->ItemIndex(), 0);
    const int32_t useValues = CountOnly() ? 0 : 1;
    const bool variance = VarianceCheck->Checked(), bias = BiasCheck->Checked();
    HourGlass hourGlass;
    {
        // The library object ends with this block, before the progress window is hidden and the
        // grids are deleted or opened.
        EngineLibrary engine("ovsmooth.dll");
        auto run = engine.Bind<ovKernelSmoothFn>("ovKernelSmooth");
        // The progress window isn't up yet, so this way out has nothing to hide.
        if (!run) {
            SetModalResult(forms::mrCancel);
            return;
        }
        ShowProgress("Performing Kernel Smoothing Interpolation");
        RunLibraryCall([&] {
            return run(PointFileName.c_str(), output.c_str(), cell, radius, exponent, mode,
                       minimum, closest, kernel, useValues, variance ? 1 : 0, bias ? 1 : 0,
                       &ovUpdateProgress);
        });
    }
    HideProgress();
    // The wizard closes after the run, also after a cancel.
    SetModalResult(forms::mrCancel);
    if (Desk().LastResultCode != 0) {
        // Whatever the run wrote goes, the extra grids with the output.
        DeleteGridFiles(output);
        if (variance)
            DeleteGridFiles(VarianceName(output));
        if (bias)
            DeleteGridFiles(BiasName(output));
        ShowApiError();
        return;
    }
    // Reached only with a result code of 0; it replaces the cancel set above.
    SetModalResult(forms::mrOk);
    if (variance)
        OpenGridResult(VarianceName(output));
    if (bias)
        OpenGridResult(BiasName(output));
    OpenGridResult(output);
}

} // namespace ovdesk

extern "C" OVDESK_API void callKernelSmoothing(void) {
    using namespace ovdesk;
    RunToolExport(kTool, [] {
        // The wizard lives just as long as this call, so closing the window also ends it.
        TKernelSmoothing wizard(nullptr);
        wizard.UnitCombo->Clear();
        FillUnitsCombo(*wizard.UnitCombo, false);
        // Counting the tables first spares the user a wizard with nothing to choose from. FormShow
        // fills the units and lists the tables again, so the combo is cleared before each filling
        // to avoid double entries.
        if (wizard.ListTables(false) == 0) {
            ShowInfo(Tr("No valid tables open"));
            return;
        }
        wizard.ShowModal();
    });
}
