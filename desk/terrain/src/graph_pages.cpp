/*
 * Builds the customization dialog and the graph's popup menu, and moves settings between the
 * controls and the graph. The constructor loads Dictionary2 first, then creates the sheets, the
 * pages on them and the menu, all of which take their texts from it. FormShow copies the graph's
 * state into the controls while filling_ keeps the handlers still, then selects the first axis and
 * series through the same click handlers a user sets off. After that, each edit is written
 * straight to graph_ and followed by a refresh.
 */
#include "graph_pages.h"

#include <QMouseEvent>

#include "bv_graph.h"
#include "graph_dictionary.h"

namespace ovdesk {
namespace {

// With a target, the label's & key moves the focus to that control.
forms::TLabel *PageLabel(QWidget *page, const char *name, const char *text, int x, int y,
                         QWidget *target = nullptr) {
    auto *label = new forms::TLabel(page, name, text);
    label->setGeometry(x, y, 108, 16);
    if (target)
        label->SetFocusControl(target);
    return label;
}

} // namespace

// A click counts when the left button is released on an enabled panel. The handler may run a whole
// colour dialog before the base class sees the event.
void TColourPanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isEnabled() && OnClick)
        OnClick(this);
    TPanel::mouseReleaseEvent(event);
}

TfrmDlgPages::TfrmDlgPages(TBvGraph *graph) : TForm(graph, "frmDlgPages"), graph_(graph) {
    // Comes before anything with a caption: the scope below points to this dictionary, and the
    // page and menu builders call Tr.
    LoadGraphDictionary(Dictionary2);
    // The captions come from the graph's own dictionary, not the Grid Manager's.
    forms::ActiveDictionaryScope scope(Dictionary2);
    SetCaption("Graph Customization");
    SetBorderStyle(forms::bsDialog);
    SetClientSize(400, 330);
    PageControl1 = new forms::TPageControl(this, "PageControl1");
    PageControl1->setGeometry(8, 8, 384, 280);
    GeneralSheet = new forms::TTabSheet(PageControl1, "GeneralSheet", "General");
    AxesSheet = new forms::TTabSheet(PageControl1, "AxesSheet", "Y-axes");
    SetsSheet = new forms::TTabSheet(PageControl1, "SetsSheet", "Data Sets");
    ColoursSheet = new forms::TTabSheet(PageControl1, "ColoursSheet", "Colours");
    // Each builder puts its controls on a sheet made above, so the sheets have to exist first.
    BuildGeneralPage();
    BuildAxesPage();
    BuildSetsPage();
    BuildColoursPage();
    btnOK = new forms::TButton(this, "btnOK", "&Close");
    btnOK->setGeometry(317, 296, 75, 25);
    // Enter and Escape both press this button. They can share it because edits are already in the
    // graph and there is nothing to discard.
    btnOK->SetDefault(true);
    btnOK->SetCancel(true);
    btnOK->ModalResult = forms::mrOk;
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    ColorDialog1 = std::make_unique<forms::TColorDialog>(this);
    BuildMenu();
}

TfrmDlgPages::~TfrmDlgPages() = default;

// The language is checked on each call, so a text is right even when the desk language changed
// after the dialog was built.
QString TfrmDlgPages::Tr(const QString &english) {
    FollowDeskLanguage(Dictionary2);
    return Dictionary2.Translate(english);
}

// The inner block keeps Dictionary2 active only while the base class redoes the captions. The
// lists are refilled through Tr, which names the dictionary itself and needs no scope.
void TfrmDlgPages::Retranslate() {
    {
        FollowDeskLanguage(Dictionary2);
        forms::ActiveDictionaryScope scope(Dictionary2);
        TForm::Retranslate();
    }
    FillUnitList();
    FillStyleLists();
    graph_->RetranslateMenu();
}

void TfrmDlgPages::BuildMenu() {
    PopupMenu1 = new QMenu(this);
    // Each entry carries its English caption and a tag as properties, so it can be recognised and
    // translated again whatever language it shows.
    auto add = [this](QMenu *menu, const char *caption, int tag) {
        QAction *action = menu->addAction(Tr(QString::fromUtf8(caption)));
        // The entry's English caption: the original one names it, the current one is shown.
        action->setData(QString::fromUtf8(caption));
        action->setProperty("caption", QString::fromUtf8(caption));
        action->setProperty("tag", tag);
        // Entry 2 only opens the export submenu, so it has no action of its own.
        if (tag != 2)
            connect(action, &QAction::triggered, this, [this, action] { CustomizeGraph1Click(action); });
        return action;
    };
    add(PopupMenu1, "Customize Graph...", 0);
    add(PopupMenu1, "Print", 1);
    QAction *exportEntry = add(PopupMenu1, "Export", 2);
    auto *exports = new QMenu(PopupMenu1);
    add(exports, "Text File", 9);
    // The doubled & shows as a single one; alone it would mark a shortcut key.
    add(exports, "Bitmap && Tab", 7);
    add(exports, "Windows MetaFile", 8);
    exportEntry->setMenu(exports);
    add(PopupMenu1, "Undo Zoom", 3);
    add(PopupMenu1, "Maximize", 4);
    add(PopupMenu1, "Hide Legend", 5);
    add(PopupMenu1, "Hide Graph Data", 6);
}

void TfrmDlgPages::CustomizeGraph1Click(QAction *entry) {
    graph_->MenuClick(entry);
}

void TfrmDlgPages::FormShow() {
    // The language may have changed since the dialog was made or last shown.
    Retranslate();
    filling_ = true;
    eMainTitle->SetText(graph_->MainTitle);
    eSubTitle->SetText(graph_->SubTitle);
    Edit2->SetText(graph_->XAxisLabel);
    // Turns the graph's grid setting into a radio item, the reverse of controls[] in
    // rgGridLinesClick. Setting 1, Y only, gives item 3, and controls[3] is glYAxis again. A
    // change to either table needs the matching change in the other.
    static const int gridItems[] = {0, 3, 2, 1}; // both, Y only, X only, none
    rgGridLines->SetItemIndex(gridItems[graph_->GridLineControl()]);
    rgViewStyle->SetItemIndex(int(graph_->ViewingStyle()));
    rgFontSize->SetItemIndex(int(graph_->FontSize));
    // The colour item from the last showing stays chosen; the foreground is taken only when there
    // is none.
    if (rgGraphColors->ItemIndex() < 0)
        rgGraphColors->SetItemIndex(3);
    pnlColor->SetColor(GraphColour(rgGraphColors->ItemIndex()));
    ListBox1->Clear();
    // LastAxis is the index of the last axis, not a count, hence the <=. Axis 0 is shown as "Graph
    // 1".
    for (int a = 0; a <= graph_->LastAxis; ++a)
        ListBox1->AddItem(Tr("Graph ") + QString::number(a + 1));
    ListBox2->Clear();
    int widest = 0;
    const QFontMetrics metrics(ListBox2->font());
    for (int s = 0; s < graph_->Subsets(); ++s) {
        ListBox2->AddItem(graph_->SubsetLabel(s));
        widest = std::max(widest, metrics.horizontalAdvance(graph_->SubsetLabel(s)));
    }
    // The 20 pixels leave room beside the text: a longest name of 140 in a view of 150 gives 160,
    // so the scroll bar is allowed.
    ListBox2->setHorizontalScrollBarPolicy(widest + 20 > ListBox2->viewport()->width()
                                               ? Qt::ScrollBarAsNeeded
                                               : Qt::ScrollBarAlwaysOff);
    // The click handlers set and clear filling_ themselves and would end the guard early, so they
    // run only after all the lists are filled.
    filling_ = false;
    if (ListBox1->Count() > 0) {
        ListBox1->SetItemIndex(0);
        ListBox1Click(ListBox1);
    }
    if (ListBox2->Count() > 0) {
        ListBox2->SetItemIndex(0);
        ListBox2Click(ListBox2);
    }
    // ListBox2Click leaves the axis of the first series as the working one; this puts axis 0 back.
    graph_->SetWorkingAxis(0);
}

// --- General page ---

void TfrmDlgPages::BuildGeneralPage() {
    QWidget *page = GeneralSheet;
    eMainTitle = new forms::TEdit(page, "eMainTitle");
    eMainTitle->setGeometry(120, 10, 250, 22);
    eMainTitle->SetMaxLength(100);
    Label1 = PageLabel(page, "Label1", "&Main title:", 8, 13, eMainTitle);
    eSubTitle = new forms::TEdit(page, "eSubTitle");
    eSubTitle->setGeometry(120, 40, 250, 22);
    eSubTitle->SetMaxLength(100);
    Label2 = PageLabel(page, "Label2", "&Sub title:", 8, 43, eSubTitle);
    Edit2 = new forms::TEdit(page, "Edit2");
    Edit2->setGeometry(120, 70, 250, 22);
    Edit2->SetMaxLength(100);
    Label3 = PageLabel(page, "Label3", "X axis &title:", 8, 73, Edit2);
    rgFontSize = new forms::TRadioGroup(page, "rgFontSize", "Font size");
    rgFontSize->setGeometry(8, 104, 120, 100);
    // The item index is cast straight to TFontSize and back, so these captions must keep the order
    // of that enumeration.
    rgFontSize->SetItems({"&Large", "M&edium", "Sm&all"});
    rgGridLines = new forms::TRadioGroup(page, "rgGridLines", "Grid lines");
    rgGridLines->setGeometry(140, 104, 230, 80);
    rgGridLines->SetColumns(2);
    // Same order as controls[] in rgGridLinesClick.
    rgGridLines->SetItems({"&Both", "&None", "&X only", "&Y only"});
    eMainTitle->OnChange = Bind(&TfrmDlgPages::eMainTitleChange);
    eSubTitle->OnChange = Bind(&TfrmDlgPages::eSubTitleChange);
    Edit2->OnChange = Bind(&TfrmDlgPages::Edit2Change);
    rgFontSize->OnClick = Bind(&TfrmDlgPages::rgFontSizeClick);
    rgGridLines->OnClick = Bind(&TfrmDlgPages::rgGridLinesClick);
}

void TfrmDlgPages::eMainTitleChange(forms::TObject *) {
    if (filling_)
        return;
    // Only the graph's copy is trimmed. The field keeps its text, so a space typed between two
    // words isn't taken away while typing.
    graph_->MainTitle = eMainTitle->Text().trimmed();
    graph_->Refresh();
}

void TfrmDlgPages::eSubTitleChange(forms::TObject *) {
    if (filling_)
        return;
    graph_->SubTitle = eSubTitle->Text().trimmed();
    graph_->Refresh();
}

void TfrmDlgPages::Edit2Change(forms::TObject *) {
    if (filling_)
        return;
    graph_->XAxisLabel = Edit2->Text();
    graph_->Refresh();
}

void TfrmDlgPages::rgFontSizeClick(forms::TObject *) {
    // With nothing chosen the index is -1, which must not be cast to a font size.
    if (filling_ || rgFontSize->ItemIndex() < 0)
        return;
    graph_->FontSize = forms::TFontSize(rgFontSize->ItemIndex());
    graph_->Refresh();
}

void TfrmDlgPages::rgGridLinesClick(forms::TObject *) {
    if (filling_ || rgGridLines->ItemIndex() < 0)
        return;
    // In the order of the radio items, which differs from the order of the enumeration that
    // FormShow maps back.
    static const forms::TGridLineControl controls[] = {forms::glBoth, forms::glNone, forms::glXAxis,
                                                       forms::glYAxis};
    graph_->SetGridLineControl(controls[rgGridLines->ItemIndex()]);
    graph_->Refresh();
}

} // namespace ovdesk
