// The "Y-axes" page: each axis's title, unit (distance axes only) and scale.
#include "bv_graph.h"
#include "graph_pages.h"

namespace ovdesk {
namespace {

// The handler finds the chosen unit by comparing the shown text with UnitName, not by position.
// The rows may be reordered, but each translated entry has to equal what UnitName returns for one
// of the codes searched in cmbYAxesChange.
const char *const kDistanceUnits[] = {"Miles", "Kilometers", "Inches", "Feet", "Yards",
                                      "Millimeters", "Centimeters", "Meters", "US Survey Feet",
                                      "Nautical Miles", "Links", "Chains", "Rods"};

// A field that can't be edited takes the button colour, so it blends with the page instead of
// looking like an empty field.
QColor Shade(bool enabled, const QWidget &widget) {
    return widget.palette().color(enabled ? QPalette::Base : QPalette::Button);
}

} // namespace

void TfrmDlgPages::BuildAxesPage() {
    QWidget *page = AxesSheet;
    ListBox1 = new forms::TListBox(page, "ListBox1");
    ListBox1->setGeometry(8, 24, 110, 200);
    Label4 = new forms::TLabel(page, "Label4", "&Y axis names:");
    Label4->setGeometry(8, 6, 110, 16);
    Label4->SetFocusControl(ListBox1);
    Edit1 = new forms::TEdit(page, "Edit1");
    Edit1->setGeometry(210, 24, 160, 22);
    Edit1->SetMaxLength(100);
    Label5 = new forms::TLabel(page, "Label5", "&Title:");
    Label5->setGeometry(130, 27, 78, 16);
    Label5->SetFocusControl(Edit1);
    cmbYAxes = new forms::TComboBox(page, "cmbYAxes");
    cmbYAxes->setGeometry(210, 54, 160, 22);
    // Needs cmbYAxes to exist already, since it clears and fills that list.
    FillUnitList();
    Label6 = new forms::TLabel(page, "Label6", "&Z-units:");
    Label6->setGeometry(130, 57, 78, 16);
    Label6->SetFocusControl(cmbYAxes);
    CheckBox1 = new forms::TCheckBox(page, "CheckBox1", "Auto &scale Y-axis");
    CheckBox1->setGeometry(130, 90, 200, 20);
    CheckBox1->SetChecked(true);
    DoubleEdit1 = new forms::TDoubleEdit(page, "DoubleEdit1");
    DoubleEdit1->setGeometry(210, 120, 120, 22);
    DoubleEdit2 = new forms::TDoubleEdit(page, "DoubleEdit2");
    DoubleEdit2->setGeometry(210, 150, 120, 22);
    // Both limits start disabled to agree with the check box, which starts checked. Negative
    // values are allowed because an axis may run below zero.
    for (forms::TDoubleEdit *edit : {DoubleEdit1, DoubleEdit2}) {
        edit->AllowNegative = true;
        edit->SetDigits(4);
        edit->setEnabled(false);
    }
    Label9 = new forms::TLabel(page, "Label9", "&Min Y:");
    Label9->setGeometry(130, 123, 78, 16);
    Label9->SetFocusControl(DoubleEdit1);
    Label10 = new forms::TLabel(page, "Label10", "M&ax Y:");
    Label10->setGeometry(130, 153, 78, 16);
    Label10->SetFocusControl(DoubleEdit2);
    // The handlers are bound last, so nothing set while building, such as the checked state above,
    // can reach them and touch the graph.
    ListBox1->OnClick = Bind(&TfrmDlgPages::ListBox1Click);
    Edit1->OnChange = Bind(&TfrmDlgPages::Edit1Change);
    cmbYAxes->OnChange = Bind(&TfrmDlgPages::cmbYAxesChange);
    CheckBox1->OnClick = Bind(&TfrmDlgPages::CheckBox1Click);
    DoubleEdit1->OnValueChanged = Bind(&TfrmDlgPages::DoubleEdit1ValueChanged);
    DoubleEdit2->OnValueChanged = Bind(&TfrmDlgPages::DoubleEdit2ValueChanged);
}

// Refilling removes the selection, so the index is saved and put back; this works because the
// order of the units is the same in every language. An index of -1 stays "nothing chosen". The
// previous value of filling_ is restored rather than cleared, so a caller that is itself filling
// controls keeps its guard.
void TfrmDlgPages::FillUnitList() {
    const bool wasFilling = filling_;
    filling_ = true;
    const int chosen = cmbYAxes->ItemIndex();
    cmbYAxes->Clear();
    for (const char *unit : kDistanceUnits)
        cmbYAxes->AddItem(Tr(QString::fromLatin1(unit)));
    cmbYAxes->SetItemIndex(chosen);
    filling_ = wasFilling;
}

// Loads the chosen axis from its record in graph_->Axes into the controls, then lets
// CheckBox1Click apply the scale mode. The setters run under filling_, otherwise their change
// handlers would write half-loaded values back to the graph.
void TfrmDlgPages::ListBox1Click(forms::TObject *) {
    const int axis = ListBox1->ItemIndex();
    if (axis < 0 || axis >= kMostAxes)
        return;
    filling_ = true;
    // ManualScaleControlY below takes no axis argument and answers for the working axis, so the
    // axis is selected first.
    graph_->SetWorkingAxis(axis);
    const GraphAxis &record = graph_->Axes[size_t(axis)];
    Edit1->SetText(record.title);
    const bool distance = IsDistanceUnit(record.unitCode);
    Label6->setEnabled(distance);
    cmbYAxes->setEnabled(distance);
    cmbYAxes->SetColor(Shade(distance, *cmbYAxes));
    // An axis whose unit is not a distance shows no choice at all, and its disabled list can't
    // start a conversion.
    cmbYAxes->SetItemIndex(distance ? cmbYAxes->IndexOf(graph_->UnitName(record.unitCode)) : -1);
    CheckBox1->SetChecked(graph_->ManualScaleControlY() == forms::scAuto);
    DoubleEdit1->SetValue(record.minY);
    DoubleEdit2->SetValue(record.maxY);
    // Must be cleared before the next call, because CheckBox1Click returns at once while filling_
    // is set and the limit fields would keep the state of the previous axis.
    filling_ = false;
    CheckBox1Click(CheckBox1);
    graph_->SetWorkingAxis(0);
    graph_->Refresh();
}

// The labels are switched with their fields, so the two always look alike.
void TfrmDlgPages::EnableScaleEdits(bool on) {
    for (QWidget *w : std::initializer_list<QWidget *>{DoubleEdit1, DoubleEdit2, Label9, Label10})
        w->setEnabled(on);
    DoubleEdit1->SetColor(Shade(on, *DoubleEdit1));
    DoubleEdit2->SetColor(Shade(on, *DoubleEdit2));
}

// Passes the scale mode of the chosen axis to the graph; with no axis chosen it falls back to axis
// 0. It leaves that axis as the working one, and ListBox1Click sets axis 0 again after calling it.
void TfrmDlgPages::CheckBox1Click(forms::TObject *) {
    if (filling_)
        return;
    const int axis = std::max(0, ListBox1->ItemIndex());
    graph_->SetWorkingAxis(axis);
    if (CheckBox1->Checked()) {
        graph_->ManualScaleControlX = forms::scAuto;
        graph_->SetManualScaleControlY(forms::scAuto);
        EnableScaleEdits(false);
    } else {
        // X stays automatic in both modes. The manual Y limits come from the axis record, not from
        // the fields, so limits kept there return when automatic scaling is switched off again.
        graph_->ManualScaleControlX = forms::scAuto;
        graph_->SetManualScaleControlY(forms::scManualMinMax);
        graph_->SetManualMinY(graph_->Axes[size_t(axis)].minY);
        graph_->SetManualMaxY(graph_->Axes[size_t(axis)].maxY);
        EnableScaleEdits(true);
    }
    graph_->Refresh();
}

// The value goes to two places: the working axis of the graph, which draws with it, and the axis
// record, from which ListBox1Click and CheckBox1Click later restore it. Writing only one would
// lose the limit on the next click.
void TfrmDlgPages::DoubleEdit1ValueChanged(forms::TObject *) {
    if (filling_ || ListBox1->ItemIndex() < 0)
        return;
    const int axis = ListBox1->ItemIndex();
    graph_->SetWorkingAxis(axis);
    graph_->SetManualMinY(DoubleEdit1->Value());
    graph_->Axes[size_t(axis)].minY = DoubleEdit1->Value();
    graph_->SetWorkingAxis(0);
    graph_->Refresh();
}

// Works as DoubleEdit1ValueChanged does, for the upper limit. The two limits are not compared with
// each other here.
void TfrmDlgPages::DoubleEdit2ValueChanged(forms::TObject *) {
    if (filling_ || ListBox1->ItemIndex() < 0)
        return;
    const int axis = ListBox1->ItemIndex();
    graph_->SetWorkingAxis(axis);
    graph_->SetManualMaxY(DoubleEdit2->Value());
    graph_->Axes[size_t(axis)].maxY = DoubleEdit2->Value();
    graph_->SetWorkingAxis(0);
    graph_->Refresh();
}

// The title is kept in the record as well as in the graph's label, so that choosing the axis again
// shows it.
void TfrmDlgPages::Edit1Change(forms::TObject *) {
    if (filling_ || ListBox1->ItemIndex() < 0)
        return;
    const int axis = ListBox1->ItemIndex();
    graph_->Axes[size_t(axis)].title = Edit1->Text();
    graph_->SetWorkingAxis(axis);
    graph_->SetYAxisLabel(Edit1->Text());
    graph_->Refresh();
}

// Changes the unit of an axis and converts its data with it: the points of its series, then both
// limits, and last the unit code and title. Text that matches no known unit leaves everything as
// it was.
void TfrmDlgPages::cmbYAxesChange(forms::TObject *) {
    const int axis = ListBox1->ItemIndex();
    if (filling_ || axis < 0 || cmbYAxes->ItemIndex() < 0)
        return;
    int unit = -1;
    // The distance codes are not contiguous, so they are listed one by one and the item index
    // can't serve as a code.
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 31, 32})
        if (graph_->UnitName(code) == cmbYAxes->Text())
            unit = code;
    if (unit < 0)
        return;
    GraphAxis &record = graph_->Axes[size_t(axis)];
    for (int s = 0; s < graph_->Subsets(); ++s) {
        if (s >= int(graph_->SubsetAxis.size()) || graph_->SubsetAxis[size_t(s)] != axis)
            continue;
        for (int p = 0; p < graph_->Points(); ++p) {
            const double y = graph_->YData(s, p);
            // Missing points are left alone, since a converted marker would pass for a real value.
            // The comparison is made in float precision, so a marker that was rounded to float on
            // its way still matches.
            if (float(y) == float(graph_->NullDataValue))
                continue;
            // Converts through metres: 2 kilometres become 2000 metres and then 200000
            // centimetres. The old record.unitCode is needed for every point and both limits, so
            // it is replaced only after them.
            graph_->SetYData(s, p, UnitFromMeters(unit, MetersFromUnit(record.unitCode, y)));
        }
    }
    record.minY = UnitFromMeters(unit, MetersFromUnit(record.unitCode, record.minY));
    record.maxY = UnitFromMeters(unit, MetersFromUnit(record.unitCode, record.maxY));
    record.unitCode = uint8_t(unit);
    // The name of the new unit replaces the title, including one typed by the user.
    record.title = graph_->UnitName(unit);
    graph_->SetWorkingAxis(axis);
    graph_->SetYAxisLabel(record.title);
    filling_ = true;
    Edit1->SetText(record.title);
    // The converted axis goes back to automatic scaling. The box is set under filling_ and the
    // handler called once afterwards, which applies the mode and refreshes the graph.
    CheckBox1->SetChecked(true);
    filling_ = false;
    CheckBox1Click(CheckBox1);
}

} // namespace ovdesk
