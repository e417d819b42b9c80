// The "Data Sets" page: each series's plotting style, line style, point style and colour.
#include <vector>

#include "bv_graph.h"
#include "graph_pages.h"

namespace ovdesk {
namespace {

// Ties an English caption to the plotting method it stands for.
struct StyleName {
    const char *name;
    forms::TPlottingMethod method;
};
// The row number is the item index in ComboBox1: FillStyleLists adds the captions in this order,
// and the handlers look up the method by that index. Rows can be moved or added without changing
// either.
const StyleName kStyles[] = {{"Line", forms::pmLine},
                             {"Point", forms::pmPoint},
                             {"Stick", forms::pmStick},
                             {"Points + Best Fit Line", forms::pmPointsPlusBestFitLine},
                             {"Points + Best Fit Curve", forms::pmPointsPlusBestFitCurve},
                             {"Points + Spline", forms::pmPointsPlusSpline},
                             {"Spline", forms::pmSpline},
                             {"Points + Line", forms::pmPointsPlusLine},
                             {"Area", forms::pmArea},
                             {"Bar", forms::pmBar}};

} // namespace

void TfrmDlgPages::BuildSetsPage() {
    QWidget *page = SetsSheet;
    ListBox2 = new forms::TListBox(page, "ListBox2");
    ListBox2->setGeometry(8, 24, 150, 200);
    Label7 = new forms::TLabel(page, "Label7", "&Data set names:");
    Label7->setGeometry(8, 6, 150, 16);
    Label7->SetFocusControl(ListBox2);
    Label8 = new forms::TLabel(page, "Label8", "In Graph:");
    Label8->setGeometry(170, 6, 200, 16);
    ComboBox1 = new forms::TComboBox(page, "ComboBox1");
    ComboBox1->setGeometry(170, 42, 200, 22);
    Label11 = new forms::TLabel(page, "Label11", "&Graph type:");
    Label11->setGeometry(170, 26, 200, 16);
    Label11->SetFocusControl(ComboBox1);
    ComboBox2 = new forms::TComboBox(page, "ComboBox2");
    ComboBox2->setGeometry(170, 88, 200, 22);
    Label12 = new forms::TLabel(page, "Label12", "&Line style:");
    Label12->setGeometry(170, 72, 200, 16);
    Label12->SetFocusControl(ComboBox2);
    ComboBox3 = new forms::TComboBox(page, "ComboBox3");
    ComboBox3->setGeometry(170, 134, 200, 22);
    // Fills all three lists, so it can't run before ComboBox3 is created.
    FillStyleLists();
    Label13 = new forms::TLabel(page, "Label13", "&Point style:");
    Label13->setGeometry(170, 118, 200, 16);
    Label13->SetFocusControl(ComboBox3);
    Panel1 = new TColourPanel(page, "Panel1");
    Panel1->setGeometry(170, 170, 200, 40);
    ListBox2->OnClick = Bind(&TfrmDlgPages::ListBox2Click);
    ComboBox1->OnChange = Bind(&TfrmDlgPages::ComboBox1Change);
    ComboBox2->OnChange = Bind(&TfrmDlgPages::ComboBox2Change);
    ComboBox3->OnChange = Bind(&TfrmDlgPages::ComboBox3Change);
    Panel1->OnClick = Bind(&TfrmDlgPages::Panel1Click);
}

// Fills the three lists in the current language. As in FillUnitList, the earlier filling_ value is
// restored, because this also runs from Retranslate.
void TfrmDlgPages::FillStyleLists() {
    // In the kit's order: the item index is the line or point type.
    static const std::vector<const char *> lines = {"Thin Solid",   "Dashed",      "Dot",
                                                    "Dash Dot",     "Dash Dot Dot",
                                                    "Medium Solid", "Thick Solid"};
    static const std::vector<const char *> points = {
        "Plus",         "Cross",         "Circle",           "Solid Circle",
        "Square",       "Solid Square",  "Diamond",          "Solid Diamond",
        "Up Triangle",  "Solid Up Triangle", "Down Triangle", "Solid Down Triangle"};
    const bool wasFilling = filling_;
    filling_ = true;
    // Clearing a list drops its selection, so the index is kept and set again. The order doesn't
    // depend on the language, and -1 remains no selection.
    auto fill = [this](forms::TComboBox *list, const std::vector<const char *> &names) {
        const int chosen = list->ItemIndex();
        list->Clear();
        for (const char *name : names)
            list->AddItem(Tr(QString::fromLatin1(name)));
        list->SetItemIndex(chosen);
    };
    std::vector<const char *> styles;
    for (const StyleName &style : kStyles)
        styles.push_back(style.name);
    fill(ComboBox1, styles);
    fill(ComboBox2, lines);
    fill(ComboBox3, points);
    filling_ = wasFilling;
}

// Shows the settings of the chosen series and enables only the lists that its plotting method
// uses. ComboBox1Change calls it again after a change of method, since that can change which lists
// apply.
void TfrmDlgPages::ListBox2Click(forms::TObject *) {
    const int subset = ListBox2->ItemIndex();
    if (subset < 0 || subset >= graph_->Subsets())
        return;
    filling_ = true;
    // A series with no entry in SubsetAxis counts as being on axis 0.
    const int axis = subset < int(graph_->SubsetAxis.size()) ? graph_->SubsetAxis[size_t(subset)] : 0;
    graph_->SetWorkingAxis(axis);
    // Shown, not kept as the caption: the number is no text of the dictionary.
    Label8->setText(Tr("In Graph: ") + QString::number(axis + 1));
    ComboBox2->SetItemIndex(graph_->SubsetLineType(subset));
    ComboBox3->SetItemIndex(graph_->SubsetPointType(subset));
    const forms::TPlottingMethod method = graph_->SubsetMethod(subset);
    // A method missing from kStyles is shown as item 0, "Line".
    int item = 0;
    for (int i = 0; i < int(std::size(kStyles)); ++i)
        if (kStyles[i].method == method)
            item = i;
    ComboBox1->SetItemIndex(item);
    // The point style matters only for methods that draw points, and the line style below for all
    // but point, area and bar. "Points + Line" therefore enables both lists, "Stick" only the line
    // style, and "Bar" neither.
    const bool points = method == forms::pmPoint || method == forms::pmPointsPlusLine ||
                        method == forms::pmPointsPlusSpline ||
                        method == forms::pmPointsPlusBestFitLine ||
                        method == forms::pmPointsPlusBestFitCurve;
    const bool lines = method != forms::pmPoint && method != forms::pmArea &&
                       method != forms::pmBar;
    ComboBox2->setEnabled(lines);
    Label12->setEnabled(lines);
    ComboBox3->setEnabled(points);
    Label13->setEnabled(points);
    Panel1->SetColor(graph_->SubsetColor(subset));
    filling_ = false;
}

// Applies the method to the whole axis. If series 0 and 2 share an axis, choosing "Bar" for series
// 0 also changes series 2, while a series on another axis keeps its method.
void TfrmDlgPages::ComboBox1Change(forms::TObject *) {
    const int subset = ListBox2->ItemIndex();
    const int item = ComboBox1->ItemIndex();
    if (filling_ || subset < 0 || item < 0 || item >= int(std::size(kStyles)))
        return;
    // The style belongs to the axis: every series on it takes it.
    const int axis = subset < int(graph_->SubsetAxis.size()) ? graph_->SubsetAxis[size_t(subset)] : 0;
    graph_->SetWorkingAxis(axis);
    for (int s = 0; s < graph_->Subsets(); ++s)
        if ((s < int(graph_->SubsetAxis.size()) ? graph_->SubsetAxis[size_t(s)] : 0) == axis)
            graph_->SetSubsetMethod(s, kStyles[item].method);
    // Loads the page again from the graph, so the line and point lists are enabled or disabled to
    // suit the new method.
    ListBox2Click(ListBox2);
    graph_->Refresh();
}

void TfrmDlgPages::ComboBox2Change(forms::TObject *) {
    if (filling_ || ListBox2->ItemIndex() < 0)
        return;
    // The item index is passed on as the line type itself, so the list order must not change.
    graph_->SetSubsetLineType(ListBox2->ItemIndex(), ComboBox2->ItemIndex());
    graph_->Refresh();
}

void TfrmDlgPages::ComboBox3Change(forms::TObject *) {
    if (filling_ || ListBox2->ItemIndex() < 0)
        return;
    // As with line types, the position in the list is the point type.
    graph_->SetSubsetPointType(ListBox2->ItemIndex(), ComboBox3->ItemIndex());
    graph_->Refresh();
}

void TfrmDlgPages::redopointcolor(int subset, const QColor &colour) {
    graph_->RedoPointColor(subset, colour);
}

// Works on a local copy of the colour, so a cancelled dialog changes neither the panel nor the
// graph.
void TfrmDlgPages::Panel1Click(forms::TObject *) {
    const int subset = ListBox2->ItemIndex();
    if (subset < 0)
        return;
    QColor colour = graph_->SubsetColor(subset);
    if (!ChooseColour(&colour))
        return;
    Panel1->SetColor(colour);
    // The colour is set for the series and then for its points by a separate call, before the one
    // refresh that shows both.
    graph_->SetSubsetColor(subset, colour);
    redopointcolor(subset, colour);
    graph_->Refresh();
}

} // namespace ovdesk
