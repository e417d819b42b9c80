// callPointDensity2 and its wizard: after the frame's table page, the method page proposes a
// search area of a circle four mean point spacings wide, and "&Finish" has ovsmooth count or
// take the median of the points within the area's radius at every node.
#include "point_density2.h"

#include <cmath>
#include <numbers>

#include "desk_state.h"
#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovsmooth/ovsmooth.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using interpolate::HourGlass;
using interpolate::Q;
using interpolate::Str;

namespace {
const char *const kTool = "Point Density";
// Statistic codes for ovCustomEstimator; Finish chooses between them by CountOnly().
constexpr int32_t kSum = 0, kMedian = 5;
} // namespace

const char *const TPointDensity2::kUnits[20] = {
    "Centimeters", "Chains", "dB",     "dBm",          "dBuV/m",         "dBW",     "Degrees",
    "Feet",        "Inches", "Kilometers", "Links",    "Meters",         "Miles",   "Millimeters",
    "Nautical Miles", "Radians", "Rods", "US Survey Feet", "User Defined", "Yards"};

TPointDensity2::TPointDensity2(QWidget *owner)
    : TSmoothingWizard(owner, "pointDensity2",
                       {kTool, "Select event sum &column", "Point Density", "Extents", true}) {
    Pages[TablePage]->HelpContext = 2985;
    Pages[MethodPage]->HelpContext = 2973;
    for (const char *unit : kUnits)
        UnitCombo->AddItem(Q(Tr(unit)));
    forms::TTabSheet *p = Pages[MethodPage];
    auto *areaLabel = new forms::TLabel(p, "SearchAreaLabel", "&Search area:");
    areaLabel->setGeometry(8, 67, 100, 16);
    SearchArea = new forms::TDoubleEdit(p, "SearchArea");
    SearchArea->setGeometry(130, 64, 120, 22);
    areaLabel->SetFocusControl(SearchArea);
    SearchAreaUnitsLabel = new forms::TLabel(p, "SearchAreaUnitsLabel");
    SearchAreaUnitsLabel->setGeometry(256, 67, 150, 16);
    // Zero is refused as well as negative areas, since the comparison includes the limit. The
    // upper limit is unknown until points are read, so ProposeMethod sets it together with its
    // message.
    SearchArea->SetMinValue(0);
    SearchArea->SetMinCompare(forms::dMinLessThanEqualTo);
    SearchArea->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Search radius must be greater than 0"));
    };
    SearchArea->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    CellSize->OnVerifyValue = [this](forms::TObject *, double, double newValue, bool &accept) {
        CellVerify(newValue, accept, true);
    };
    // The entry is looked up by the same translated text it was added with, so the start choice
    // does not depend on its position in kUnits. The change handler is then called directly to
    // bring the page in line with it.
    int user = UnitCombo->IndexOf(Q(Tr("User Defined")));
    UnitCombo->SetItemIndex(user);
    UnitComboChange(nullptr);
}

void TPointDensity2::FormShow() {
    GoTo(TablePage, "Select Table and Column");
    TableList->setFocus();
}

// Fills the method page from the points just read. The proposed area is a circle whose radius is
// four mean spacings: a spacing of 10 gives a radius of 40 and an area of about 5026.5. The
// largest area is a circle with the extents' diagonal as radius, so a diagonal of 100 allows about
// 31416. Both figures are squares of the point units, which is why the area's label reads "Square"
// and the cell's does not.
void TPointDensity2::ProposeMethod() {
    double d = ExtentsDiagonal;
    double spacing = PointHeader.MeanSpacing();
    SearchArea->ForceValue(std::numbers::pi * (4 * spacing) * (4 * spacing));
    double most = std::numbers::pi * d * d;
    SearchArea->SetMaxValue(most);
    std::string maxMessage = Tr("Search radius must be less than ") + NumberText(most);
    SearchArea->OnMaxVoid = [maxMessage](forms::TObject *) { ShowInfo(maxMessage); };
    SearchAreaUnitsLabel->SetCaption(Q(Tr("Square ") + PointHeader.units));
    CellUnitsLabel->SetCaption(Q(PointHeader.units));
}

void TPointDensity2::Finish() {
    std::string output = Str(FileEdit->Text());
    // The check may rewrite the name, so the edit is updated before the result is tested and the
    // user sees the name that was judged. A refusal leaves the wizard open.
    int32_t check = CheckOutputFileName(output, "tab");
    FileEdit->SetText(Q(output));
    if (check != 0)
        return;
    const double cell = CellSize->Value();
    // The page holds an area but the library wants a radius, so this undoes the formula in
    // ProposeMethod: an area of 5026.5 gives a radius of 40.
    const double radius = std::sqrt(SearchArea->Value() / std::numbers::pi);
    const int32_t statistic = CountOnly() ? kSum : kMedian;
    HourGlass hourGlass;
    {
        // The library object lives only within this block, so it is gone before the grid is opened
        // or deleted below.
        EngineLibrary engine("ovsmooth.dll");
        auto run = engine.Bind<ovCustomEstimatorFn>("ovCustomEstimator");
        if (!run) {
            SetModalResult(forms::mrCancel);
            return;
        }
        ShowProgress("Creating Point Density Grid");
        RunLibraryCall([&] {
            return run(PointFileName.c_str(), output.c_str(), cell, radius, 1, 1, 0, statistic,
                       &ovUpdateProgress);
        });
    }
    HideProgress();
    // The wizard closes after the run, also after a cancel.
    SetModalResult(forms::mrCancel);
    // Whatever the stopped run left under the output name is deleted before the message. The modal
    // result stays mrCancel on this path; only a finished grid sets mrOk.
    if (Desk().LastResultCode != 0) {
        DeleteGridFiles(output);
        ShowApiError();
        return;
    }
    SetModalResult(forms::mrOk);
    OpenGridResult(output);
}

} // namespace ovdesk

extern "C" OVDESK_API void callPointDensity2(void) {
    using namespace ovdesk;
    RunToolExport(kTool, [] {
        TPointDensity2 wizard(nullptr);
        for (forms::TDoubleEdit *edit : {wizard.CellSize, wizard.SearchArea})
            edit->SetDigits(Desk().DecimalPlaces);
        // The list must be filled before the dialog is shown, and with no usable table the dialog
        // is not shown at all.
        if (wizard.ListTables(true) == 0) {
            ShowInfo(Tr("No valid tables open"));
            return;
        }
        wizard.SetCaption("Select Table and Column");
        wizard.ShowModal();
    });
}
