/*
 * Shows a dialog that groups two or more ticked grids by how well they correlate. RunAnalysis has
 * the library write a correlation matrix file first, then has the groups computed from that file,
 * so the second call depends on what the first left on disk. Nothing is opened in the host until
 * both calls have returned 0. The exported entry point hands a factory for the form to the shared
 * runner.
 */
#include "grouper_form.h"

#include "desk_state.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

Tgrouper::Tgrouper(QWidget *owner)
    : TGridStackForm(owner, "grouper", "Group Analysis", 310, true, "GroupResults.tab") {
    const int y = ParametersTop();
    Label2 = new forms::TLabel(this, "Label2", "&Group similarity:");
    Label2->setGeometry(8, y + 3, 110, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(120, y, 80, 22);
    DoubleEdit1->SetMinValue(0);
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->SetMaxValue(1);
    DoubleEdit1->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    DoubleEdit1->SetValue(0.8);
    Label2->SetFocusControl(DoubleEdit1);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "&Create correlation matrix");
    CheckBox1->setGeometry(8, y + 30, 240, 20);
}

void Tgrouper::RunAnalysis() {
    std::string output;
    if (!CheckedOutput(&output))
        return;
    std::vector<GridHeader *> grids = TickedGrids();
    const ExtentRect rect = UnionRect(grids);
    if (grids.size() < 2) {
        ShowInfo(Tr("A minimum of 2 selected grids is required."));
        return;
    }
    EngineLibrary engine("ovfactor.DLL");
    auto correlate = engine.Bind<ovCorrelationGRDFn>("ovCorrelationGRD");
    // The second function is looked up only when the first was found, so one test covers both.
    auto group = correlate ? engine.Bind<ovGroupGRDFn>("ovGroupGRD") : nullptr;
    if (!correlate || !group) {
        SetModalResult(forms::mrCancel);
        return;
    }
    // An output of "Rock.tab" gives the matrix name "Rock_Matrix.tab".
    const std::string matrix = ChangeFileExt(output, "_Matrix.tab");
    const double similarity = DoubleEdit1->Value();
    const int32_t count = static_cast<int32_t>(grids.size());
    if (RunFactorCall([&] {
            return correlate(count, grids.data(), &rect, matrix.c_str(), 0, 0, 100,
                             &ovUpdateProgress);
        }) != 0) {
        ShowApiError();
        return;
    }
    // The matrix stays on disk, unopened, when the grouping fails.
    if (RunLibraryCall([&] { return group(matrix.c_str(), similarity, output.c_str()); }) != 0) {
        ShowApiError();
        return;
    }
    try {
        OpenTable(matrix);
        // Both tables are addressed by the same expression, tableinfo(0,1), so each statement has
        // to run straight after its own OpenTable.
        HostDo(CheckBox1->Checked() ? "Browse * from tableinfo(0,1)"
                                    : "Drop Table tableinfo(0,1)");
        OpenTable(output);
        HostDo("Browse * from tableinfo(0,1)");
    } catch (const std::exception &error) {
        // A host error is only shown; the form still ends with mrOk.
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

} // namespace ovdesk

OVDESK_API void callGrouper(void) {
    using namespace ovdesk;
    RunGridStackExport("grouper Tool", [] { return std::make_unique<Tgrouper>(nullptr); });
}
