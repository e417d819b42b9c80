// The inverse-distance page: its fields, their bounds against each other and the run.
#include "interpolate_wizard_form.h"

#include <algorithm>
#include <cmath>

#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovfield/ovfield.h"
#include "progress_form.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

// Builds the controls and wires their handlers once. The spin edits get fixed ranges here;
// whatever depends on the point file is filled in by EnterIdw each time the page is entered.
void TInterpolateWizard::BuildIdwPage() {
    forms::TTabSheet *p = Pages[IdwPage];
    auto *label = new forms::TLabel(p, "IdwFileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    IdwFileEdit = new forms::TEdit(p, "IdwFileEdit");
    IdwFileEdit->setGeometry(80, 8, 250, 22);
    IdwFileEdit->SetMaxLength(260);
    IdwBrowse = new forms::TButton(p, "IdwBrowse", "Bro&wse...");
    IdwBrowse->setGeometry(336, 8, 80, 22);
    IdwBrowse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    IdwCellSize = NumberField(p, "IdwCellSize", "Cell &size:", 34);
    IdwCellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        IdwCellVerify(s, o, n, a);
    };
    IdwSearchRadius = NumberField(p, "IdwSearchRadius", "Search &radius:", 58);
    IdwDisplayRadius = NumberField(p, "IdwDisplayRadius", "&Display radius: ", 82);
    IdwDisplayRadius->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        IdwDisplayVerify(s, o, n, a);
    };
    IdwExponent = NumberField(p, "IdwExponent", "Exp&onent: ", 106);
    IdwOrientation = NumberField(p, "IdwOrientation", "Zone orien&tation:", 130);
    IdwMultiplier = NumberField(p, "IdwMultiplier", "R&adius multiplier:", 154);
    auto spin = [&](const char *name, const char *caption, int top, int lo, int hi) {
        auto *l = new forms::TLabel(p, QString(name) + "Label", caption);
        l->setGeometry(8, top + 3, 200, 16);
        auto *s = new forms::TSpinEdit(p, name, lo, hi);
        s->setGeometry(210, top, 70, 22);
        l->SetFocusControl(s);
        return s;
    };
    IdwMinPoints = spin("IdwMinPoints", "&Minimum # of points:", 178, 1, 25);
    IdwMinPoints->OnChange = Guarded(&TInterpolateWizard::IdwMinPointsChange);
    IdwMaxPoints = spin("IdwMaxPoints", "Ma&ximum # of points:", 202, 1, 9999);
    IdwMaxPoints->OnChange = Guarded(&TInterpolateWizard::IdwMaxPointsChange);
    IdwZones = spin("IdwZones", "Number of &zones:", 226, 1, 100);
    // The tick has no engine argument of its own; IdwFinishClick folds it into the radius
    // multiplier.
    IdwFurthestCheck =
        new forms::TCheckBox(p, "IdwFurthestCheck", "Weight to furthest &point only");
    IdwFurthestCheck->setGeometry(8, 252, 200, 20);
    // The fields fill the left column down to the buttons; the size panels stand beside the
    // narrower spin edits, each under its caption.
    IdwDimensions = SizePanel(p, "IdwDimensions", "Dimensions:", 34);
    IdwFileSize = SizePanel(p, "IdwFileSize", "File size:", 58);
    // The caption labels are fetched by object name, which is the panel's name plus "Label".
    // findChild returns null for a name it does not find, so renaming a panel breaks these lines.
    p->findChild<forms::TLabel *>("IdwDimensionsLabel")->setGeometry(290, 180, 125, 16);
    IdwDimensions->setGeometry(290, 198, 125, 22);
    p->findChild<forms::TLabel *>("IdwFileSizeLabel")->setGeometry(290, 224, 125, 16);
    IdwFileSize->setGeometry(290, 242, 125, 22);
    IdwBack = PageButton(p, "IdwBack", "<< &Back", 8);
    IdwBack->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    IdwExtents = PageButton(p, "IdwExtents", "&Extents...", 100);
    IdwExtents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    IdwFinish = PageButton(p, "IdwFinish", "&Finish", 260);
    IdwFinish->OnClick = Guarded(&TInterpolateWizard::IdwFinishClick);
    IdwCancel = PageButton(p, "IdwCancel", "Cancel", 340);
    IdwCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// Resets every field to defaults derived from the point file's extent diagonal d and mean spacing
// s. With d = 3000 and s = 20 the cell size becomes 10, both radii 80, the search radius must stay
// under 30000 and the display radius between 10 and 1500.
void TInterpolateWizard::EnterIdw() {
    const PointFileHead &h = PointHeader;
    double d = h.Diagonal();
    double s = h.MeanSpacing();
    IdwFileEdit->SetText(Q(ProposedOutput(".tab")));
    IdwCellSize->ForceValue(d / 300);
    // The comparison names the case that is refused, not the one allowed: 0 and d / 2 themselves
    // are rejected here, while dMinLessThan and dMaxMoreThan below let the limit itself through.
    Bounds(IdwCellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d / 2));
    IdwSearchRadius->ForceValue(4 * s);
    Bounds(IdwSearchRadius, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, 10 * d,
           "Search Radius must be greater than 0",
           WithNumber("Search Radius must be less than ", 10 * d));
    IdwDisplayRadius->ForceValue(4 * s);
    // The lower limit equals the default cell size. IdwCellVerify moves it whenever another cell
    // size is entered.
    Bounds(IdwDisplayRadius, forms::dMinLessThan, d / 300, forms::dMaxMoreThanEqualTo, d / 2,
           WithNumber("Display Radius cannot be smaller than ", d / 300),
           WithNumber("Display Radius must be less than ", d / 2));
    IdwExponent->ForceValue(2);
    Bounds(IdwExponent, forms::dMinLessThan, 1, forms::dMaxMoreThanEqualTo, 10,
           "Exponent must be 1 or greater", "Exponent must be less than 10");
    IdwOrientation->ForceValue(0);
    Bounds(IdwOrientation, forms::dMinLessThan, 0, forms::dMaxMoreThanEqualTo, 360, "0", "360");
    IdwOrientation->OnMinVoid = [](forms::TObject *) {
        ShowInfo(Tr("Zone orientation must be 0 or greater"));
    };
    IdwOrientation->OnMaxVoid = [](forms::TObject *) {
        ShowInfo(Tr("Zone orientation must be less than 360"));
    };
    IdwMultiplier->ForceValue(1);
    // The upper limit of 100 matters beyond this field: IdwFinishClick adds 100 for the
    // furthest-point option, so plain multipliers end at 100 and flagged ones start at 101. A
    // higher limit would make the two overlap.
    Bounds(IdwMultiplier, forms::dMinLessThan, 1, forms::dMaxMoreThan, 100,
           "Radius Multiplier must be 1 or greater", "Radius Multiplier must be 100 or less");
    // The limits are opened up before the values are set, because the change handlers may have
    // narrowed them on an earlier visit.
    IdwMinPoints->SetMaxValue(25);
    IdwMinPoints->SetValue(1);
    IdwMaxPoints->SetMinValue(1);
    IdwMaxPoints->SetMaxValue(MaxPointsLimit(h.count));
    IdwMaxPoints->SetValue(25);
    // The value is read back instead of assuming 25, so the minimum's ceiling follows what the
    // other field really holds after its own limit was set.
    IdwMinPoints->SetMaxValue(IdwMaxPoints->Value());
    IdwZones->SetValue(1);
    IdwFurthestCheck->SetChecked(false);
    // Uses the same cell size and display radius as the defaults set above; change them together
    // or the panels will describe another grid.
    ShowSize(IdwGridSizeCheck(h.Width(), h.Height(), d / 300, 4 * s), IdwDimensions, IdwFileSize);
    GoTo(IdwPage);
    IdwCellSize->setFocus();
    ReturnPage = 2;
}

// Judges the proposed cell size c before it is taken. A size that fails VerifiedSize returns early
// and leaves the display radius and its limit as they were.
void TInterpolateWizard::IdwCellVerify(forms::TObject *, double, double c, bool &accept) {
    double r = IdwDisplayRadius->Value();
    GridSize size = IdwGridSizeCheck(PointHeader.Width(), PointHeader.Height(), c, r);
    if (!VerifiedSize(size, IdwDimensions, IdwFileSize, accept))
        return;
    // The display radius may not be smaller than a cell, so it is pushed up when needed: with a
    // radius of 80, a new cell size of 100 raises it to 100, while a cell size of 50 only moves
    // the minimum.
    if (c > r)
        IdwDisplayRadius->ForceValue(c);
    IdwDisplayRadius->SetMinValue(c);
    double minimum = c;
    // The limit is captured by value because the handler runs long after this call; it replaces
    // the message that quoted the default cell size.
    IdwDisplayRadius->OnMinVoid = [minimum](forms::TObject *) {
        ShowInfo(WithNumber("Display Radius cannot be smaller than ", minimum));
    };
}

// The grid reaches one display radius beyond the points on both sides, hence 2 * r + extent. An
// extent of 1000 with r = 80 and c = 10 gives 116 cells; more than 32000 along either axis refuses
// the radius.
void TInterpolateWizard::IdwDisplayVerify(forms::TObject *, double, double r, bool &accept) {
    double c = IdwCellSize->Value();
    double w = PointHeader.Width(), h = PointHeader.Height();
    auto cells = [&](double extent) -> double {
        double v = std::trunc((2 * r + extent) / c);
        // A division that yields infinity or NaN counts as 33000, just over the limit. Without
        // this a NaN would compare false against 32000 and be accepted.
        return std::isfinite(v) ? v : 33000.0;
    };
    if (cells(w) > 32000 || cells(h) > 32000) {
        accept = false;
        ShowInfo(WithNumber("Display radius must be greater than ",
                            std::max(w, h) / (32000 - 2 * r / c)));
    }
}

// Together with IdwMaxPointsChange this keeps minimum <= maximum by moving the other field's
// limit: a minimum of 5 stops the maximum from going below 5.
void TInterpolateWizard::IdwMinPointsChange(forms::TObject *) {
    IdwMaxPoints->SetMinValue(IdwMinPoints->Value());
}

void TInterpolateWizard::IdwMaxPointsChange(forms::TObject *) {
    IdwMinPoints->SetMaxValue(IdwMaxPoints->Value());
}

// An output name that fails CheckOutput leaves the page open for correction; an engine function
// that cannot be bound closes the wizard as cancelled.
void TInterpolateWizard::IdwFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(IdwFileEdit, &output))
        return;
    double cell = IdwCellSize->Value();
    double radius = IdwSearchRadius->Value();
    double exponent = IdwExponent->Value();
    double display = IdwDisplayRadius->Value();
    double orientation = IdwOrientation->Value();
    // Two settings travel in one number: a multiplier of 2.5 is sent as 102.5 when only the
    // furthest point is weighted, and as 2.5 otherwise.
    double multiplier = IdwMultiplier->Value() + (IdwFurthestCheck->Checked() ? 100 : 0);
    int32_t minPoints = IdwMinPoints->Value();
    int32_t maxPoints = IdwMaxPoints->Value();
    int32_t zones = IdwZones->Value();
    HourGlass hourGlass;
    EngineLibrary engine("ovfield.dll");
    auto run = engine.Bind<ovInvDistWeightingFn>("ovInvDistWeighting");
    if (!run) {
        SetModalResult(forms::mrCancel);
        return;
    }
    ShowProgress("Creating IDW Interpolation");
    RunLibraryCall([&] {
        return run(PointFileName.c_str(), output.c_str(), cell, radius, exponent, display,
                   orientation, multiplier, minPoints, maxPoints, zones, &ovUpdateProgress);
    });
    FinishRun(output, false);
}

} // namespace ovdesk
