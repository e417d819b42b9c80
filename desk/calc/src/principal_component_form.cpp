/*
 * Runs a principal component analysis over the grids ticked in the stack the base form provides.
 * The constructor adds the parameter controls, FormShow fits the component limit to the number of
 * grids listed, and RunAnalysis turns the controls into one engine call that writes four tables.
 * Those tables are then opened in the host, and each is either browsed or dropped again. callPC,
 * the exported entry, hands a factory for the form to RunGridStackExport.
 */
#include "principal_component_form.h"

#include <algorithm>

#include "desk_state.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kMostComponentsOffered = 5;

forms::TDoubleEdit *NumberEdit(QWidget *parent, const char *name, int x, int y) {
    auto *edit = new forms::TDoubleEdit(parent, name);
    edit->setGeometry(x, y, 70, 22);
    return edit;
}

// A result table opened, then browsed or dropped.
void OpenAndShow(const std::string &tab, bool browse) {
    // In the host's language tableinfo(0,1) names the table opened most recently, so the second
    // command must directly follow the open. Another open between them would make it browse or
    // drop the wrong table.
    HostDo("Open Table " + Quote(tab));
    HostDo(browse ? "Browse * from tableinfo(0,1)" : "Drop table tableinfo(0,1)");
}

} // namespace

TPrincipalComponent::TPrincipalComponent(QWidget *owner)
    : TGridStackForm(owner, "PrincipalComponent", "Principal Components", 420, true,
                     "correlationResults.tab") {
    const int y = ParametersTop();
    GroupBox1 = new forms::TGroupBox(this, "GroupBox1", "Number of components");
    GroupBox1->setGeometry(8, y, 404, 78);
    Label2 = new forms::TLabel(GroupBox1, "Label2", "&Cumulative variance:");
    Label2->setGeometry(10, 23, 140, 16);
    DoubleEdit1 = NumberEdit(GroupBox1, "DoubleEdit1", 160, 20);
    DoubleEdit1->SetMinValue(0);
    DoubleEdit1->SetMinCompare(forms::dMinLessThan);
    DoubleEdit1->SetMaxValue(100);
    DoubleEdit1->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit1->SetValue(80);
    Label2->SetFocusControl(DoubleEdit1);
    Label3 = new forms::TLabel(GroupBox1, "Label3", "&Maximum number:");
    Label3->setGeometry(10, 51, 140, 16);
    DoubleEdit2 = NumberEdit(GroupBox1, "DoubleEdit2", 160, 48);
    DoubleEdit2->SetIntegerMode(true);
    DoubleEdit2->SetMinValue(0);
    DoubleEdit2->SetMinCompare(forms::dMinLessThanEqualTo);
    Label3->SetFocusControl(DoubleEdit2);

    Label4 = new forms::TLabel(this, "Label4", "&Use grids with weights:");
    Label4->setGeometry(8, y + 91, 150, 16);
    DoubleEdit3 = NumberEdit(this, "DoubleEdit3", 168, y + 88);
    DoubleEdit3->SetMinValue(0);
    DoubleEdit3->SetMinCompare(forms::dMinLessThan);
    DoubleEdit3->SetMaxValue(1);
    DoubleEdit3->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit3->SetValue(0.8);
    Label4->SetFocusControl(DoubleEdit3);
    Label5 = new forms::TLabel(this, "Label5", "or greater");
    Label5->setGeometry(244, y + 91, 100, 16);

    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "Show c&orrelation matrix");
    CheckBox1->setGeometry(8, y + 118, 200, 20);
    CheckBox2 = new forms::TCheckBox(this, "CheckBox2", "Show &eigen vectors");
    CheckBox2->setGeometry(212, y + 118, 200, 20);
}

void TPrincipalComponent::FormShow() {
    const int listed = ListedCount();
    // The limit is the number of grids listed, since nothing is known yet of the ticks. With 8
    // grids listed the limit is 8 and 5 is proposed; with 3 listed both are 3.
    DoubleEdit2->SetMaxValue(listed);
    DoubleEdit2->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit2->SetValue(std::min(listed, kMostComponentsOffered));
}

void TPrincipalComponent::RunAnalysis() {
    std::string output;
    if (!CheckedOutput(&output))
        return;
    std::vector<GridHeader *> grids = TickedGrids();
    const ExtentRect rect = UnionRect(grids);
    const int32_t components = static_cast<int32_t>(DoubleEdit2->Value());
    // The edit's limit counts listed grids, so this check against the ticked ones is still needed:
    // with 8 listed and 3 ticked, a value of 5 passes the edit and is stopped here.
    if (components > static_cast<int32_t>(grids.size())) {
        ShowInfo(Tr("You cannot have more components than selected grids"));
        return;
    }
    EngineLibrary engine("ovfactor.DLL");
    auto analyse = engine.Bind<ovPrincipalComponentsFn>("ovPrincipalComponents");
    if (!analyse) {
        SetModalResult(forms::mrCancel);
        return;
    }
    // The position in this array is what the engine call and the opening code below rely on: 0
    // eigen, 1 weights, 2 the output itself, 3 correlation. An output "ore.tab" gives
    // "ore_Eigen.tab", "ore_Weight.tab", "ore.tab" and "ore_Cor.tab".
    std::string names[4] = {ChangeFileExt(output, "_Eigen.tab"),
                            ChangeFileExt(output, "_Weight.tab"), output,
                            ChangeFileExt(output, "_Cor.tab")};
    // These pointers lead into the strings of names, which must not be changed or go out of scope
    // before the call returns.
    char *tables[4] = {names[0].data(), names[1].data(), names[2].data(), names[3].data()};
    const double variance = DoubleEdit1->Value();
    const double cutOff = DoubleEdit3->Value();
    const int32_t count = static_cast<int32_t>(grids.size());
    if (RunFactorCall([&] {
            return analyse(count, grids.data(), &rect, tables, 0, variance, components, cutOff, 0,
                           100, &ovUpdateProgress);
        }) != 0) {
        ShowApiError();
        return;
    }
    // The analysis has already succeeded here, so a failure to open a table is reported, the
    // remaining tables are skipped, and the form still closes with OK.
    try {
        OpenAndShow(names[3], CheckBox1->Checked());
        OpenAndShow(names[0], CheckBox2->Checked());
        OpenAndShow(names[1], true);
        OpenAndShow(names[2], true);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

} // namespace ovdesk

OVDESK_API void callPC(void) {
    using namespace ovdesk;
    RunGridStackExport("Principal Component Tool",
                       [] { return std::make_unique<TPrincipalComponent>(nullptr); });
}
