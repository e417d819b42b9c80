// The rectangular (bilinear) method's page: cell size, search radius and the run.
#include "interpolate_wizard_form.h"

#include "interpolate_page_parts.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovfield/ovfield.h"
#include "progress_form.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

// Builds the method's single page. Every input is here, so Finish starts the run directly. The
// controls hold no useful values until EnterRect fills them from the point file's head.
void TInterpolateWizard::BuildRectPage() {
    forms::TTabSheet *p = Pages[RectPage];
    auto *label = new forms::TLabel(p, "RectFileLabel", "File &name:");
    label->setGeometry(8, 11, 70, 16);
    RectFileEdit = new forms::TEdit(p, "RectFileEdit");
    RectFileEdit->setGeometry(80, 8, 250, 22);
    RectFileEdit->SetMaxLength(260);
    RectBrowse = new forms::TButton(p, "RectBrowse", "Bro&wse...");
    RectBrowse->setGeometry(336, 8, 80, 22);
    RectBrowse->OnClick = Guarded(&TInterpolateWizard::BrowseClick);
    RectCellSize = NumberField(p, "RectCellSize", "Cell &size:", 44);
    RectCellSize->OnVerifyValue = [this](forms::TObject *s, double o, double n, bool &a) {
        RectCellVerify(s, o, n, a);
    };
    RectSearchRadius = NumberField(p, "RectSearchRadius", "Search &radius:", 74);
    RectDimensions = SizePanel(p, "RectDimensions", "Dimensions:", 200);
    RectFileSize = SizePanel(p, "RectFileSize", "File size:", 228);
    RectBack = PageButton(p, "RectBack", "<< &Back", 8);
    RectBack->OnClick = Guarded(&TInterpolateWizard::BackToTableClick);
    RectExtents = PageButton(p, "RectExtents", "&Extents...", 100);
    RectExtents->OnClick = Guarded(&TInterpolateWizard::ExtentsClick);
    RectFinish = PageButton(p, "RectFinish", "&Finish", 260);
    RectFinish->OnClick = Guarded(&TInterpolateWizard::RectFinishClick);
    RectCancel = PageButton(p, "RectCancel", "Cancel", 340);
    RectCancel->OnClick = Guarded(&TInterpolateWizard::CancelClick);
}

// Proposes the settings from the extent of the points. For 300 by 400 the diagonal is 500, giving
// a cell of 2.5 with an upper bound of 250, and a search radius of 125 with an upper bound of
// 2000.
void TInterpolateWizard::EnterRect() {
    const PointFileHead &h = PointHeader;
    double d = h.Diagonal();
    RectFileEdit->SetText(Q(ProposedOutput(".tab")));
    double cell = d / 200;
    // A long, thin extent can be narrower than a two-hundredth of its diagonal. The cell then
    // becomes half the short side: 1000 by 2 would give about 5, so it is cut to 1 and two cells
    // fit across.
    if (h.Width() < cell)
        cell = h.Width() / 2;
    if (h.Height() < cell)
        cell = h.Height() / 2;
    RectCellSize->ForceValue(cell);
    Bounds(RectCellSize, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThanEqualTo, d / 2,
           "Cell Size must be greater than 0", WithNumber("Cell Size must be less than ", d / 2));
    RectSearchRadius->ForceValue(d / 4);
    Bounds(RectSearchRadius, forms::dMinLessThanEqualTo, 0, forms::dMaxMoreThan, 4 * d,
           "Search Radius must be greater than 0",
           WithNumber("Search Radius must be less than ", 4 * d));
    ShowSize(GridSizeCheck(h.Width(), h.Height(), cell), RectDimensions, RectFileSize);
    GoTo(RectPage);
    RectCellSize->setFocus();
    ReturnPage = 1;
}

// Checks the new cell size against the extent of the points, which is what this method grids, as
// it has no aggregation step.
void TInterpolateWizard::RectCellVerify(forms::TObject *, double, double newValue, bool &accept) {
    GridSize size = GridSizeCheck(PointHeader.Width(), PointHeader.Height(), newValue);
    VerifiedSize(size, RectDimensions, RectFileSize, accept);
}

// Runs the engine straight on the point file. If the function cannot be bound the wizard ends as
// cancelled, before any progress is shown. Otherwise FinishRun deals with the outcome.
void TInterpolateWizard::RectFinishClick(forms::TObject *) {
    std::string output;
    if (!CheckOutput(RectFileEdit, &output))
        return;
    double cell = RectCellSize->Value();
    double radius = RectSearchRadius->Value();
    // Declared as a local so that its destructor restores the cursor on each way out, the early
    // return below included.
    HourGlass hourGlass;
    EngineLibrary engine("ovfield.dll");
    auto run = engine.Bind<ovRectangularInterpolationFn>("ovRectangularInterpolation");
    if (!run) {
        SetModalResult(forms::mrCancel);
        return;
    }
    ShowProgress("Creating Rectangular Interpolation");
    RunLibraryCall([&] {
        return run(PointFileName.c_str(), output.c_str(), cell, radius, &ovUpdateProgress);
    });
    // The false says that no .mif file accompanies the table. Tin2FinishClick passes its check box
    // state in the same place.
    FinishRun(output, false);
}

} // namespace ovdesk
