/*
 * Runs a library analysis over the grids ticked in a stack list and names those found significant.
 * TSignificance adds a weight to the inherited grid list; its RunAnalysis loads the routine,
 * passes it the ticked grids with an array for the results, and turns that array into text with
 * SignificanceLines. The text is then shown in the read-only TSignificanceInfo window. Names,
 * grids and results are matched by position alone, so their order must agree.
 */
#include "significance_form.h"

#include <cstdio>

#include <QStringList>

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kInfoMinimum = 220;

} // namespace

TSignificance::TSignificance(QWidget *owner)
    : TGridStackForm(owner, "Significance", "Significance Analysis", 260, false, {}) {
    // The base form says where its own controls end, and the weight row is placed from there.
    const int y = ParametersTop();
    Label2 = new forms::TLabel(this, "Label2", "Significance &Weight:");
    Label2->setGeometry(8, y + 3, 130, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(140, y, 80, 22);
    DoubleEdit1->SetMinValue(0);
    // Both comparisons include the bound, so 0 and 1 are themselves accepted.
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->SetMaxValue(1);
    DoubleEdit1->SetMaxCompare(forms::dMaxMoreThanEqualTo);
    DoubleEdit1->SetValue(0.8);
    Label2->SetFocusControl(DoubleEdit1);
}

TSignificanceInfo::TSignificanceInfo(QWidget *owner) : TForm(owner, "SignificanceInfo") {
    SetCaption("Significance Info");
    SetBorderStyle(forms::bsSizeToolWin);
    SetPosition(forms::poScreenCenter);
    setMinimumSize(kInfoMinimum, kInfoMinimum);
    SetClientSize(300, 300);
    Memo1 = new forms::TMemo(this, "Memo1");
    Memo1->setGeometry(8, 8, 284, 246);
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping each grid name keeps to one line, and long ones are reached with the
    // horizontal scroll bar.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Button1 = new forms::TButton(this, "Button1", "&Close");
    Button1->setGeometry(217, 266, 75, 25);
    Button1->SetDefault(true);
    Button1->ModalResult = forms::mrOk;
}

// Lists the grids whose value is above -1; the values are not compared with the level here. Names
// A, B, C with values 0.9, -1, 0.85 list A and C, and a level of 0.8 with 2 decimals is shown as
// 0.80. The loop ends at the shorter vector, as values may have more entries than there are names.
// With no match the headings remain alone.
std::vector<std::string> SignificanceLines(double level, int decimals,
                                           const std::vector<std::string> &gridNames,
                                           const std::vector<double> &values) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.*f", decimals, level);
    std::vector<std::string> lines = {"", Tr("Significance Level >= ") + shown, "",
                                      Tr("Significant Grids:"), ""};
    for (size_t k = 0; k < gridNames.size() && k < values.size(); ++k) {
        if (values[k] > -1)
            lines.push_back(gridNames[k]);
    }
    return lines;
}

void TSignificance::RunAnalysis() {
    std::vector<GridHeader *> grids = TickedGrids();
    std::vector<std::string> names;
    // The names are later paired with the results by index, so this loop has to visit the rows in
    // the order in which TickedGrids returns the grids.
    for (int i = 0; i < CheckNListBox1->Count(); ++i) {
        if (CheckNListBox1->Checked(i, 1))
            names.push_back(CheckNListBox1->Item(i).toStdString());
    }
    // engine stays in scope until the method ends, because the bound function belongs to that
    // library.
    EngineLibrary engine("ovfactor.DLL");
    auto significance = engine.Bind<ovGridSignificanceFn>("ovGridSignificance",
                                                          "Error finding ovGridSignificance:");
    if (!significance) {
        SetModalResult(forms::mrCancel);
        return;
    }
    const double level = DoubleEdit1->Value();
    // There is a slot for each listed grid, ticked or not. Each starts at -1, the value
    // SignificanceLines leaves out, so a slot the routine does not fill names no grid.
    std::vector<double> values(static_cast<size_t>(ListedCount()), -1.0);
    const int32_t count = static_cast<int32_t>(grids.size());
    if (RunFactorCall([&] {
            return significance(count, grids.data(), level, values.data(), &ovUpdateProgress);
        }) != 0) {
        // After an error no modal result is set here, so the settings are not dismissed by this
        // method.
        ShowApiError();
        return;
    }
    // The analysis is complete by now, so a failure while showing its results is reported and the
    // form still finishes with OK.
    try {
        TSignificanceInfo info(nullptr);
        QStringList lines;
        for (const std::string &line :
             SignificanceLines(level, Desk().DecimalPlaces, names, values))
            lines << QString::fromStdString(line);
        info.Memo1->SetLines(lines);
        info.ShowModal();
    } catch (const std::exception &error) {
        ShowInfo(Tr("Error displaying Significance results: ") + error.what());
    }
    SetModalResult(forms::mrOk);
}

} // namespace ovdesk

// The entry point lies outside the namespace, hence the using directive. It passes a factory
// instead of a finished form, which leaves the moment of creation to RunGridStackExport.
OVDESK_API void callSignificance(void) {
    using namespace ovdesk;
    RunGridStackExport("significance Tool",
                       [] { return std::make_unique<TSignificance>(nullptr); });
}
