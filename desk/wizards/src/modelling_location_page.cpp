// The location page: the location profiler's parameters, their checks against the points'
// diagonal and the grid they give, and the run.
#include <algorithm>
#include <cmath>

#include "interpolate_page_parts.h"
#include "messages.h"
#include "modelling_wizard_form.h"
#include "ovdesk/ovdesk.h"
#include "ovfield/ovfield.h"
#include "progress_form.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

namespace {

// The order is part of the contract: the combos are filled from this list and kMetresUnit is used
// as an item index into them, so moving "Meters" would select another unit.
const char *const kUnitNames[] = {"Kilometers", "Miles", "Meters", "Feet"};

} // namespace

// Shared by the location and Huff pages. The prefix keeps the object names of the two pages apart,
// and the panels are handed back through the pointers so that each page can show its own estimate.
void EstimatePanels(forms::TTabSheet *p, const QString &prefix, forms::TPanel **dimensions,
                    forms::TPanel **fileSize) {
    auto *dl = new forms::TLabel(p, prefix + "DimensionsLabel", "Grid dimensions:");
    dl->setGeometry(305, 150, 110, 16);
    *dimensions = new forms::TPanel(p, prefix + "Dimensions");
    (*dimensions)->setGeometry(305, 168, 110, 22);
    auto *fl = new forms::TLabel(p, prefix + "FileSizeLabel", "Grid file size:");
    fl->setGeometry(305, 196, 110, 16);
    *fileSize = new forms::TPanel(p, prefix + "FileSize");
    (*fileSize)->setGeometry(305, 214, 110, 22);
}

// The combo and the panel lie on the same spot, the combo for a unit that can be chosen and the
// panel for a fixed one. The caller must hide one of them, as EnterLocation and EnterHuff do
// according to LatLong.
void BuildUnitsRow(forms::TTabSheet *p, const QString &prefix, int top, forms::TLabel **label,
                   forms::TComboBox **combo, forms::TPanel **panel) {
    *label = new forms::TLabel(p, prefix + "UnitsLabel", "&Units:");
    (*label)->setGeometry(8, top + 3, 120, 16);
    *combo = new forms::TComboBox(p, prefix + "UnitCombo");
    (*combo)->setGeometry(130, top, 110, 22);
    for (const char *name : kUnitNames)
        (*combo)->AddItem(Q(Tr(name)));
    *panel = new forms::TPanel(p, prefix + "UnitsPanel");
    (*panel)->setGeometry(130, top, 110, 22);
}

// Builds the controls only. Values that depend on the points, such as the default radii, the cell
// size bounds and the largest number of points, are set by EnterLocation each time the page is
// entered from there.
void TModellingWizard::BuildLocationPage() {
    forms::TTabSheet *p = Pages[LocationPage];
    auto *label = new forms::TLabel(p, "LocationFileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    LocationFileEdit = new forms::TEdit(p, "LocationFileEdit");
    LocationFileEdit->setGeometry(80, 8, 250, 22);
    LocationFileEdit->SetMaxLength(260);
    label->SetFocusControl(LocationFileEdit);
    LocationBrowse = new forms::TButton(p, "LocationBrowse", "Bro&wse...");
    LocationBrowse->setGeometry(336, 8, 80, 22);
    LocationBrowse->OnClick = Guarded(&TModellingWizard::BrowseClick);
    DoubleEdit1 = NumberField(p, "DoubleEdit1", "Cell &size:", 36);
    DoubleEdit1->OnVerifyValue = GuardedVerify(&TModellingWizard::LocationCellCheck);
    LocationCellUnits = new forms::TPanel(p, "LocationCellUnits");
    LocationCellUnits->setGeometry(244, 36, 56, 22);
    DoubleEdit2 = NumberField(p, "DoubleEdit2", "Search &radius:", 62);
    DoubleEdit2->OnVerifyValue = GuardedVerify(&TModellingWizard::SearchCheck);
    DoubleEdit3 = NumberField(p, "DoubleEdit3", "Dis&play radius: ", 88);
    DoubleEdit3->OnVerifyValue = GuardedVerify(&TModellingWizard::DisplayCheck);
    BuildUnitsRow(p, "Location", 114, &LocationUnitsLabel, &LocationUnitCombo, &LocationUnitsPanel);
    LocationUnitCombo->OnChange = [this](forms::TObject *) { UnitComboChange(LocationUnitCombo); };
    DoubleEdit8 = NumberField(p, "DoubleEdit8", "E&xclusion radius:", 140);
    DoubleEdit8->OnVerifyValue = GuardedVerify(&TModellingWizard::ExclusionCheck);
    auto spin = [&](const char *name, const char *caption, int top, int lo, int hi, int value) {
        auto *l = new forms::TLabel(p, QString(name) + "Label", caption);
        l->setGeometry(8, top + 3, 120, 16);
        auto *s = new forms::TSpinEdit(p, name, lo, hi);
        s->setGeometry(130, top, 70, 22);
        s->SetValue(value);
        l->SetFocusControl(s);
        return s;
    };
    // The change handler is attached after spin has set the first value, because MinPointsChange
    // uses MaxPoints, which is not created until the next step.
    MinPoints = spin("MinPoints", "&Minimum # of points:", 166, 1, 24, 1);
    MinPoints->OnChange = Guarded(&TModellingWizard::MinPointsChange);
    MaxPoints = spin("MaxPoints", "M&aximum # of points:", 192, 1, 9999, 25);
    MaxPoints->OnChange = Guarded(&TModellingWizard::MaxPointsChange);
    DecayCheck = new forms::TCheckBox(p, "DecayCheck", "&Decay curves");
    DecayCheck->setGeometry(8, 220, 110, 20);
    DecayCheck->SetChecked(true);
    DecayCheck->OnClick = Guarded(&TModellingWizard::DecayCheckClick);
    SettingsButton = new forms::TButton(p, "SettingsButton", "Setti&ngs...");
    SettingsButton->setGeometry(130, 218, 80, 24);
    SettingsButton->OnClick = Guarded(&TModellingWizard::SettingsClick);
    auto *group = new forms::TGroupBox(p, "LocationDistanceGroup", "Distance setting");
    group->setGeometry(305, 40, 112, 90);
    LocationCrowFly = DistanceButton(group, "LocationCrowFly", "&Crow fly (straight line)", 20);
    LocationManhattan = DistanceButton(group, "LocationManhattan", "Manha&ttan (orthogonal)", 54);
    EstimatePanels(p, "Location", &LocationDimensions, &LocationFileSize);
    LocationExtents = PageButton(p, "LocationExtents", "&Extents...", 8);
    LocationExtents->OnClick = Guarded(&TModellingWizard::ExtentsClick);
    LocationBack = PageButton(p, "LocationBack", "<< &Back", 180);
    LocationBack->OnClick = Guarded(&TModellingWizard::BackToTableClick);
    LocationFinish = PageButton(p, "LocationFinish", "&Finish", 260);
    LocationFinish->OnClick = Guarded(&TModellingWizard::LocationFinishClick);
    LocationCancel = PageButton(p, "LocationCancel", "Cancel", 340);
    LocationCancel->OnClick = Guarded(&TModellingWizard::CancelClick);
}

// Overwrites whatever was typed before with defaults taken from the points. With LatLong false and
// D at 1000, the cell size is 7.071, the display radius 599.9 and the search radius 599.9 + 1000 =
// 1599.9. All three lie within the limits that the checks of this page apply.
void TModellingWizard::EnterLocation() {
    const PointFileHead &h = PointHeader;
    LocationFileEdit->SetText(Q(ProposedOutput()));
    double cell = D / 200 * 1.4142;
    double display = (LatLong ? Dm : D) / 1.667;
    DoubleEdit1->ForceValue(cell);
    DoubleEdit3->ForceValue(display);
    DoubleEdit2->ForceValue(display + (LatLong ? Dm : D));
    DoubleEdit8->ForceValue(0);
    // The cell size must lie strictly between 0 and D / 2, half the upper limit that the Huff page
    // allows.
    Bounds(DoubleEdit1, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, D / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", D / 2));
    // Only the lower ends are fixed here. The upper limits of the search and exclusion radii
    // depend on the unit chosen, so SearchCheck and ExclusionCheck work them out at the time of
    // the check.
    Bounds(DoubleEdit2, forms::dMinLessThanEqualTo, 0, forms::dMaxNoCompare, 0,
           "Search Radius must be greater than 0", "");
    // Unlike the other fields this one accepts 0, its default; only values below 0 are out of
    // bounds.
    Bounds(DoubleEdit8, forms::dMinLessThan, 0, forms::dMaxNoCompare, 0, "", "");
    int32_t most = MaxPointsLimit(h.count);
    // The maximum is set before the value, so that the new value is within the range when it is
    // assigned.
    MaxPoints->SetMaxValue(most);
    MaxPoints->SetValue(most);
    LocationUnitCombo->setVisible(LatLong);
    LocationUnitsPanel->setVisible(!LatLong);
    if (LatLong) {
        LocationUnitCombo->SetItemIndex(kMetresUnit);
        LocationUnitsLabel->SetCaption("&Units:");
        LocationUnitsLabel->SetFocusControl(LocationUnitCombo);
    } else {
        LocationUnitsPanel->SetCaption(Q(h.units));
        LocationUnitsLabel->SetCaption("Units:");
        LocationUnitsLabel->SetFocusControl(nullptr);
    }
    LocationCellUnits->SetCaption(Q(h.units));
    ShowEstimate(cell, display, true, LocationDimensions, LocationFileSize, LatLong);
    GoTo(LocationPage);
    DoubleEdit1->setFocus();
}

// The new cell size is tried with the display radius now in DoubleEdit3, as the two together
// decide the grid's dimensions.
bool TModellingWizard::LocationCellCheck(forms::TObject *, double newValue) {
    return CellEstimateAccepted(newValue, DoubleEdit3->Value(), LocationDimensions,
                                LocationFileSize);
}

// Refuses a search radius of ten times D or more, or of ten times Dm once converted to metres.
// With LatLong true, Dm at 50000 and kilometres chosen, 500 becomes 500000 and is refused, while
// 499 passes. The message divides the limit by the same factor, so it names 500 in the user's
// unit.
bool TModellingWizard::SearchCheck(forms::TObject *, double newValue) {
    double factor = MetresPerUnit(UnitIndex);
    if (LatLong ? newValue * factor >= 10 * Dm : newValue >= 10 * D) {
        ShowInfo(
            WithNumber("Search Radius must be less than ", LatLong ? 10 * Dm / factor : 10 * D));
        return false;
    }
    return true;
}

// Serves both pages, and Sender tells which cell size goes with the radius. The radius must be
// above 0 and below D / 1.6 (625 for a D of 1000), or the same share of Dm in metres. Then the
// grid it would give is estimated, since a radius within range can still need too many cells.
bool TModellingWizard::DisplayCheck(forms::TObject *Sender, double newValue) {
    double cell = Sender == DoubleEdit5 ? DoubleEdit4->Value() : DoubleEdit1->Value();
    double factor = MetresPerUnit(UnitIndex);
    double v = LatLong ? newValue * factor : newValue;
    double limit = LatLong ? Dm / 1.6 : D / 1.6;
    if (v <= 0) {
        ShowInfo(Tr("Display Radius must be greater than 0"));
        return false;
    }
    if (v >= limit) {
        ShowInfo(
            WithNumber("Display Radius must be less than ", LatLong ? Dm / factor / 1.6 : D / 1.6));
        return false;
    }
    double c = 0, r = 0;
    GridEstimate(cell, newValue, &c, &r);
    // The tests are written as "not within the limit" so that an estimate that is not a number is
    // refused too; a plain "greater than" would let it through. Fractions are dropped first, so a
    // side that exceeds the limit by less than one cell is accepted.
    if (!(std::trunc(c) <= kMaxGridSide) || !(std::trunc(r) <= kMaxGridSide)) {
        ShowInfo(Tr("Cell Size too small"));
        return false;
    }
    return true;
}

// The radius must stay below D, or below Dm after conversion to metres. Values under 0 are left to
// the bounds set in EnterLocation.
bool TModellingWizard::ExclusionCheck(forms::TObject *, double newValue) {
    double factor = MetresPerUnit(UnitIndex);
    if (LatLong ? newValue * factor >= Dm : newValue >= D) {
        ShowInfo(WithNumber("Exclusion Radius must be less than ", LatLong ? Dm / factor : D));
        return false;
    }
    return true;
}

// This handler and MaxPointsChange keep the minimum from passing the maximum: each moves the other
// spin's limit. A minimum of 5 stops the maximum from going below 5, and a maximum of 10 stops the
// minimum from going above 10.
void TModellingWizard::MinPointsChange(forms::TObject *) {
    MaxPoints->SetMinValue(MinPoints->Value());
}

void TModellingWizard::MaxPointsChange(forms::TObject *) {
    MinPoints->SetMaxValue(MaxPoints->Value());
}

// Only the button follows the box here; the curves chosen are kept, and LocationFinishClick
// ignores them while the box is clear.
void TModellingWizard::DecayCheckClick(forms::TObject *) {
    SettingsButton->setEnabled(DecayCheck->Checked());
}

// False means that the user has already been told which curve has no values, so the caller only
// has to stop.
bool TModellingWizard::ChosenCurve(const forms::TComboBox &list, const CurveList &curves,
                                   CurveValues *values) {
    if (curves.Values(list.ItemIndex(), values))
        return true;
    ShowInfo(Tr("The curve chosen has no values: ") + Str(list.Text()));
    return false;
}

// Every check that can send the user back to the page comes before the progress window is shown,
// so those returns have nothing to undo. The three radii are passed through ToMetres, but the cell
// size is used as typed, in the units shown beside its field.
void TModellingWizard::LocationFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(LocationFileEdit, &output))
        return;
    double cell = DoubleEdit1->Value();
    double search = ToMetres(DoubleEdit2->Value());
    double display = ToMetres(DoubleEdit3->Value());
    double exclusion = ToMetres(DoubleEdit8->Value());
    int32_t minPoints = MinPoints->Value(), maxPoints = MaxPoints->Value();
    // These defaults go to the profiler when the decay box is clear. When it is checked both
    // curves must have values; the exclusion curve is looked up only if the decay curve was found,
    // so at most one message appears.
    CurveValues decay = kNoDecay, exclude = kNoExclusion;
    if (DecayCheck->Checked() && (!ChosenCurve(*DecayList, DecayCurves, &decay) ||
                                  !ChosenCurve(*ExclusionList, ExclusionCurves, &exclude)))
        return;
    ShowProgress("Creating Location Profile Grid");
    EngineLibrary engine("ovfield.dll");
    auto run = engine.Bind<ovLocationProfilerFn>("ovLocationProfiler");
    // Without the function no run is possible, so the wizard closes as if cancelled instead of
    // returning to the page.
    if (!run) {
        HideProgress();
        SetModalResult(forms::mrCancel);
        return;
    }
    RunLibraryCall([&] {
        return run(PointFileName.c_str(), output.c_str(), cell, search, display, minPoints,
                   maxPoints, exclusion, DistanceMode, decay.x, decay.y, decay.slope, exclude.x,
                   exclude.y, exclude.slope, &ovUpdateProgress);
    });
    FinishRun(output);
}

} // namespace ovdesk
