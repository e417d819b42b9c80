/*
 * Correlates the grids ticked in the base form: RunAnalysis checks the output name and the
 * selection, calls the engine, and has the host open the result.
 */
#include "correlation_form.h"

#include "desk_state.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

Tcorrelation::Tcorrelation(QWidget *owner)
    : TGridStackForm(owner, "correlation", "Correlation Matrix", 270, true,
                     "correlationResults.tab") {}

void Tcorrelation::RunAnalysis() {
    std::string output;
    if (!CheckedOutput(&output))
        return;
    std::vector<GridHeader *> grids = TickedGrids();
    const ExtentRect rect = UnionRect(grids);
    // The union is taken before this test, so UnionRect is also called with an empty list or a
    // single grid.
    if (grids.size() < 2) {
        ShowInfo(Tr("You must selected more than 1 grid"));
        return;
    }
    EngineLibrary engine("ovfactor.DLL");
    auto correlate = engine.Bind<ovCorrelationGRDFn>("ovCorrelationGRD");
    // Without the entry the dialog closes as cancelled, whereas a failed calculation below leaves
    // it open.
    if (!correlate) {
        SetModalResult(forms::mrCancel);
        return;
    }
    const int32_t count = static_cast<int32_t>(grids.size());
    if (RunFactorCall([&] {
            return correlate(count, grids.data(), &rect, output.c_str(), 0, 0, 100,
                             &ovUpdateProgress);
        }) != 0) {
        ShowApiError();
        return;
    }
    // The table is already written at this point, so a host error is shown and the dialog still
    // closes with mrOk.
    try {
        OpenTable(output);
        HostDo("Browse * from Tableinfo(0,1)");
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

} // namespace ovdesk

OVDESK_API void callCorrelation(void) {
    using namespace ovdesk;
    RunGridStackExport("Correlation Tool", [] { return std::make_unique<Tcorrelation>(nullptr); });
}
