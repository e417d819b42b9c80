// The Huff page: the retail-gravity model's parameters and checks, its run over every site,
// and the single-site run that waits for the site picked on the map (PickStep).
#include <cmath>
#include <optional>
#include <utility>

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "modelling_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "ovfield/ovfield.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

// BuildUnitsRow puts the units combo and the units panel in the same rectangle and hides neither;
// EnterHuff picks the one to show. The starting cell size and display radius and the bounds of the
// cell size also come from EnterHuff, so it has to run before the page is used.
void TModellingWizard::BuildHuffPage() {
    forms::TTabSheet *p = Pages[HuffPage];
    auto *label = new forms::TLabel(p, "HuffFileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    HuffFileEdit = new forms::TEdit(p, "HuffFileEdit");
    HuffFileEdit->setGeometry(80, 8, 250, 22);
    HuffFileEdit->SetMaxLength(260);
    label->SetFocusControl(HuffFileEdit);
    HuffBrowse = new forms::TButton(p, "HuffBrowse", "Bro&wse...");
    HuffBrowse->setGeometry(336, 8, 80, 22);
    HuffBrowse->OnClick = Guarded(&TModellingWizard::BrowseClick);
    DoubleEdit4 = NumberField(p, "DoubleEdit4", "Cell &size:", 36);
    DoubleEdit4->OnVerifyValue = GuardedVerify(&TModellingWizard::HuffCellCheck);
    HuffCellUnits = new forms::TPanel(p, "HuffCellUnits", "units:");
    HuffCellUnits->setGeometry(244, 36, 56, 22);
    DoubleEdit5 = NumberField(p, "DoubleEdit5", "Display &radius: ", 62);
    DoubleEdit5->OnVerifyValue = GuardedVerify(&TModellingWizard::HuffDisplayCheck);
    BuildUnitsRow(p, "Huff", 88, &HuffUnitsLabel, &HuffUnitCombo, &HuffUnitsPanel);
    HuffUnitCombo->OnChange = [this](forms::TObject *) { UnitComboChange(HuffUnitCombo); };
    DoubleEdit6 = NumberField(p, "DoubleEdit6", "&Decay coefficient:", 114);
    DoubleEdit6->OnVerifyValue = GuardedVerify(&TModellingWizard::DecayCoefficientCheck);
    DoubleEdit7 = NumberField(p, "DoubleEdit7", "&Attractiveness coefficent:", 140);
    // Negative numbers are let into this field, which leaves refusing them to AttractivenessCheck
    // and its own message.
    DoubleEdit7->AllowNegative = true;
    DoubleEdit7->OnVerifyValue = GuardedVerify(&TModellingWizard::AttractivenessCheck);
    auto *group = new forms::TGroupBox(p, "HuffDistanceGroup", "Distance setting");
    group->setGeometry(305, 40, 112, 90);
    HuffCrowFly = DistanceButton(group, "HuffCrowFly", "&Crow fly (straight line)", 20);
    HuffManhattan = DistanceButton(group, "HuffManhattan", "&Manhattan (orthogonal)", 54);
    EstimatePanels(p, "Huff", &HuffDimensions, &HuffFileSize);
    HuffExtents = PageButton(p, "HuffExtents", "&Extents...", 8);
    HuffExtents->OnClick = Guarded(&TModellingWizard::ExtentsClick);
    HuffBack = PageButton(p, "HuffBack", "<< &Back", 180);
    HuffBack->OnClick = Guarded(&TModellingWizard::BackToTableClick);
    HuffFinish = PageButton(p, "HuffFinish", "&Finish", 260);
    HuffFinish->OnClick = Guarded(&TModellingWizard::HuffFinishClick);
    HuffCancel = PageButton(p, "HuffCancel", "Cancel", 340);
    HuffCancel->OnClick = Guarded(&TModellingWizard::CancelClick);
}

// Starts the page over: file name, cell size and display radius are overwritten, while the two
// coefficients keep what they hold. With LatLong false and D at 1000, the cell size is 1000 / 200
// * 1.4142 = 7.071 and the display radius 1000 / 1.667 = 599.9, which stays under the 1000 / 1.6 =
// 625 where DisplayCheck refuses.
void TModellingWizard::EnterHuff() {
    const PointFileHead &h = PointHeader;
    HuffFileEdit->SetText(Q(ProposedOutput()));
    double cell = D / 200 * 1.4142;
    double display = (LatLong ? Dm : D) / 1.667;
    DoubleEdit4->ForceValue(cell);
    DoubleEdit5->ForceValue(display);
    // Both ends are shut out: 0 and D itself are refused. The bound and its message take D as it
    // is now, so they must be set again when D changes.
    Bounds(DoubleEdit4, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, D,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", D));
    HuffUnitCombo->setVisible(LatLong);
    HuffUnitsPanel->setVisible(!LatLong);
    if (LatLong) {
        // The combo starts at metres to match the display radius filled in above.
        HuffUnitCombo->SetItemIndex(kMetresUnit);
        HuffUnitsLabel->SetCaption("&Units:");
        HuffUnitsLabel->SetFocusControl(HuffUnitCombo);
    } else {
        HuffUnitsPanel->SetCaption(Q(h.units));
        HuffUnitsLabel->SetCaption("Units:");
        HuffUnitsLabel->SetFocusControl(nullptr);
    }
    HuffCellUnits->SetCaption(Q(h.units));
    ShowEstimate(cell, display, true, HuffDimensions, HuffFileSize, false);
    GoTo(HuffPage);
    DoubleEdit4->setFocus();
}

// A cell size is judged together with the display radius now in DoubleEdit5, since the size of the
// grid depends on both.
bool TModellingWizard::HuffCellCheck(forms::TObject *, double newValue) {
    return CellEstimateAccepted(newValue, DoubleEdit5->Value(), HuffDimensions, HuffFileSize);
}

// Sender has to be passed on: DisplayCheck compares it with DoubleEdit5 to take the cell size from
// this page and not from the location page.
bool TModellingWizard::HuffDisplayCheck(forms::TObject *Sender, double newValue) {
    return DisplayCheck(Sender, newValue);
}

// The accepted range is 1 up to but not including 10: 1 and 9.99 pass, 10 is refused.
bool TModellingWizard::DecayCoefficientCheck(forms::TObject *, double newValue) {
    if (newValue < 1) {
        ShowInfo(Tr("Decay Coefficient must be 1 or greater"));
        return false;
    }
    if (newValue >= 10) {
        ShowInfo(Tr("Decay Coefficient must be less than 10"));
        return false;
    }
    return true;
}

bool TModellingWizard::AttractivenessCheck(forms::TObject *, double newValue) {
    if (newValue < 0) {
        ShowInfo(Tr("Attractiveness Coefficient must be 0 or greater"));
        return false;
    }
    return true;
}

// Puts all parameters into Run before the method is looked at, because a single-site run starts
// only later, in PickStep, and reads them from there. The other method runs at once.
void TModellingWizard::HuffFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(HuffFileEdit, &output))
        return;
    Run.cellSize = DoubleEdit4->Value();
    // The search radius is not asked for on this page. It is worked out as the location page works
    // out its default: D at 1000 gives 1000 + 599.9 = 1599.9.
    Run.searchRadius = LatLong ? Dm + Dm / 1.667 : D + D / 1.667;
    Run.displayRadius = ToMetres(DoubleEdit5->Value());
    Run.decay = DoubleEdit6->Value();
    Run.attractiveness = DoubleEdit7->Value();
    Run.distanceMode = DistanceMode;
    Run.pointFile = PointFileName;
    Run.output = output;
    if (ModellingMethod == SingleSite) {
        // The file lives on with the run, past the hiding of this window.
        PointFileName.clear();
        ArmMapPick(PickWizard::Modelling, "Use the Pick Tool to Select One Site");
        return;
    }
    ShowProgress("Creating Huff Model");
    EngineLibrary engine("ovfield.dll");
    auto run = engine.Bind<ovHuffModelFn>("ovHuffModel");
    if (!run) {
        HideProgress();
        SetModalResult(forms::mrCancel);
        return;
    }
    // The 0 stands where PickStep passes the chosen site; with it the model covers every site.
    RunLibraryCall([&] {
        return run(Run.pointFile.c_str(), output.c_str(), Run.cellSize, Run.searchRadius, Run.decay,
                   Run.displayRadius, Run.distanceMode, Run.attractiveness, 0, &ovUpdateProgress);
    });
    FinishRun(output);
}

namespace {

// The end of a single-site run, whichever way it goes: the run's point file is deleted and
// the wizard freed, last of all, since the wizard runs this.
class SiteRunEnd {
public:
    explicit SiteRunEnd(std::string pointFile) : pointFile_(std::move(pointFile)) {}
    // The order matters: the wizard is freed last, and the path is a copy held here, so deleting
    // the file needs nothing from the wizard.
    ~SiteRunEnd() {
        HideProgress();
        DeleteIfExists(pointFile_);
        Desk().PickWizards[int(PickWizard::Modelling)].Free();
    }
    // A copy would delete the file and free the wizard a second time.
    SiteRunEnd(const SiteRunEnd &) = delete;
    SiteRunEnd &operator=(const SiteRunEnd &) = delete;

private:
    std::string pointFile_;
};

} // namespace

// Looks for a point of the wizard's table under the click and, if there is one, runs the model for
// it. The guard is declared outside the try so that it outlives the catch block, which therefore
// still runs before the wizard is freed. It stays empty until a site is accepted, so a click that
// misses, or a failure during the search, leaves the wizard waiting.
void TModellingWizard::PickStep() {
    std::optional<SiteRunEnd> end;
    try {
        std::string table = BareName(lastTable_);
        HostDo("Set CoordSys Table " + table);
        int32_t hits =
            HostEvalInt("SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )");
        int32_t row = 0;
        // Takes the first hit that belongs to the table and whose object is a point; hits in other
        // tables or on other kinds of object are passed over. With no hits the loop does not run
        // and row stays 0, which means nothing was found.
        for (int32_t i = 1; i <= hits && row == 0; ++i) {
            if (HostEvalText("SearchInfo(" + std::to_string(i) + ", 1)") != lastTable_)
                continue;
            int32_t id = HostEvalInt("SearchInfo(" + std::to_string(i) + ", 2)");
            HostDo("Fetch rec " + std::to_string(id) + " from " + table);
            if (HostEvalText("str$(" + table + ".obj)") == "Point")
                row = id;
        }
        if (row == 0)
            return; // the pick stays armed
        EndMapPick(PickWizard::Modelling);
        end.emplace(Run.pointFile); // frees this wizard: nothing of it may be used after it goes
        ShowProgress("Creating Huff Model");
        EngineLibrary engine("ovfield.dll");
        auto run = engine.Bind<ovHuffModelFn>("ovHuffModel");
        if (!run)
            return;
        std::string path = HostEvalText("TableInfo (" + table + ", 19)");
        int32_t site = 0;
        // Turns the table's row into the site number that the model is given. A function that is
        // not bound yields a failure code instead of a call through null, so both kinds of failure
        // reach the one test of LastResultCode below.
        RunLibraryCall([&]() -> uint32_t {
            if (!lib::ovGetRowID3DPointFile)
                return kFailureInsideDesk;
            return lib::ovGetRowID3DPointFile(path.c_str(), PickColumn, row, PickIgnore, &site);
        });
        if (Desk().LastResultCode != 0) {
            HideProgress();
            ShowApiError();
            return;
        }
        const HuffRun r = Run;
        RunLibraryCall([&] {
            return run(r.pointFile.c_str(), r.output.c_str(), r.cellSize, r.searchRadius, r.decay,
                       r.displayRadius, r.distanceMode, r.attractiveness, site, &ovUpdateProgress);
        });
        HideProgress();
        // The grid is opened only after a successful run; any other result just ends here, and the
        // guard still cleans up.
        if (FinishLibraryCall({r.output, ChangeFileExt(r.output, ".grd")}) == RunResult::Succeeded)
            OpenGridResult(r.output);
    } catch (const std::exception &failure) {
        HideProgress();
        ShowInfo(std::string("Error in Huff Model: ") + failure.what());
    }
}

} // namespace ovdesk
