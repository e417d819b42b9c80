/*
 * Shows the dialog that joins open grids into one new table, by stamping or by a merge statistic,
 * and hands the result back to the desk to open. The list and combo entries carry the grid records
 * as item data, so a choice leads straight back to its GridHeader. Choosing a start grid rebuilds
 * both lists: the grids the library can join with it, and a process list whose entry 0 is the
 * start grid itself. OK turns the process list, in its order, and the method code into one
 * ovSpliceGrids call. Library calls leave their outcome in Desk().LastResultCode, which is read
 * straight after each call.
 */
#include "splicer_form.h"

#include "desk_state.h"
#include "dialog_openers.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kNameCapacity = 260;

// The merge statistics in list order with their codes; "MEDIAN " ends with a blank.
struct Statistic {
    const char *name;
    int32_t code;
};
// List order and code order differ, so the code travels as the item's data and never follows from
// its position: MAXIMUM is entry 2 but has code 3.
constexpr Statistic kStatistics[] = {
    {"AVERAGE", 1}, {"AVERAGE of MIN & MAX", 4}, {"MAXIMUM", 3}, {"MEDIAN ", 5}, {"MINIMUM", 2},
};
// No statistic uses 0, so this code alone tells the library to stamp.
constexpr int32_t kStampCode = 0;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

forms::TLabel *NewLabel(QWidget *owner, const char *name, const char *text, int x, int y,
                        int width) {
    auto *label = new forms::TLabel(owner, name, text);
    label->setGeometry(x, y, width, 16);
    return label;
}

forms::TButton *NewButton(QWidget *owner, const char *name, const char *text, int y) {
    auto *button = new forms::TButton(owner, name, text);
    button->setGeometry(196, y, 84, 25);
    return button;
}

} // namespace

TGridSplicerForm::TGridSplicerForm(QWidget *owner) : TForm(owner, "GridSplicerForm") {
    SetCaption("Grid Splicer");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(480, 420);

    Label1 = NewLabel(this, "Label1", "Begin splicing &with:", 8, 8, 180);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(8, 26, 464, 22);
    Label1->SetFocusControl(ComboBox1);
    ComboBox1->OnChange = Bind(&TGridSplicerForm::ComboBox1Change);
    Label2 = NewLabel(this, "Label2", "Projection:", 8, 56, 80);
    Panel1 = new forms::TPanel(this, "Panel1");
    Panel1->setGeometry(90, 54, 382, 22);

    Label3 = NewLabel(this, "Label3", "Spliceable &grids:", 8, 84, 180);
    ListBox1 = new forms::TListBox(this, "ListBox1");
    ListBox1->setGeometry(8, 102, 180, 160);
    ListBox1->SetMultiSelect(true);
    Label3->SetFocusControl(ListBox1);
    ListBox1->OnDblClick = Bind(&TGridSplicerForm::AddClick);
    Button3 = NewButton(this, "Button3", "&Add", 110);
    Button3->OnClick = Bind(&TGridSplicerForm::AddClick);
    Button4 = NewButton(this, "Button4", "A&dd All", 140);
    Button4->OnClick = Bind(&TGridSplicerForm::AddAllClick);
    Button5 = NewButton(this, "Button5", "&Remove", 180);
    Button5->OnClick = Bind(&TGridSplicerForm::RemoveClick);
    Button6 = NewButton(this, "Button6", "R&emove All", 210);
    Button6->OnClick = Bind(&TGridSplicerForm::RemoveAllClick);
    Label4 = NewLabel(this, "Label4", "Merging &Process:", 288, 84, 184);
    ListBox2 = new forms::TListBox(this, "ListBox2");
    ListBox2->setGeometry(288, 102, 184, 160);
    Label4->SetFocusControl(ListBox2);
    ListBox2->OnDblClick = Bind(&TGridSplicerForm::RemoveClick);
    ListBox2->OnDragDrop = [this](int source, int target) { ProcessDrop(source, target); };
    // Entry 0 is the start grid and stays put. ProcessDrop checks this again, as it is public and
    // can be called without a drag.
    ListBox2->CanDrag = [](int index) { return index > 0; };

    BRVBitBtn1 = new forms::TBRVBitBtn(this, "BRVBitBtn1", "&Stamp");
    BRVBitBtn1->setGeometry(8, 272, 84, 25);
    BRVBitBtn1->OnClick = Bind(&TGridSplicerForm::BRVBitBtn1Click);
    BRVBitBtn2 = new forms::TBRVBitBtn(this, "BRVBitBtn2", "&Merge");
    BRVBitBtn2->setGeometry(96, 272, 84, 25);
    BRVBitBtn2->OnClick = Bind(&TGridSplicerForm::BRVBitBtn2Click);
    ComboBox2 = new forms::TComboBox(this, "ComboBox2");
    ComboBox2->setGeometry(196, 273, 180, 22);
    // Names and codes are added together so that MethodCode can read the code back from the chosen
    // entry.
    for (const Statistic &statistic : kStatistics)
        ComboBox2->AddItem(statistic.name, statistic.code);
    ComboBox2->OnChange = Bind(&TGridSplicerForm::ComboBox2Change);
    Label5 = NewLabel(this, "Label5", "", 8, 304, 464);

    Label6 = NewLabel(this, "Label6", "&File name:", 8, 335, 80);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(90, 332, 290, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label6->SetFocusControl(Edit1);
    Button7 = new forms::TButton(this, "Button7", "&Browse...");
    Button7->setGeometry(388, 331, 84, 25);
    Button7->OnClick = Bind(&TGridSplicerForm::Button7Click);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(316, 386, 75, 25);
    Button1->SetDefault(true);
    Button1->OnClick = Bind(&TGridSplicerForm::Button1Click);
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(397, 386, 75, 25);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Table As";
}

TGridSplicerForm::~TGridSplicerForm() = default;

// Returns null when nothing is chosen. The record is borrowed: the form only keeps its address as
// item data and never frees it.
GridHeader *TGridSplicerForm::StartGrid() const {
    const int i = ComboBox1->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
}

// The start grid comes first, then the others as arranged by the user. The order matters most when
// stamping, where the top grid goes onto the second and that result onto the third.
std::vector<GridHeader *> TGridSplicerForm::ProcessGrids() {
    std::vector<GridHeader *> grids;
    for (int i = 0; i < ListBox2->Count(); ++i)
        grids.push_back(reinterpret_cast<GridHeader *>(ListBox2->ItemData(i)));
    return grids;
}

// The stamp mode wins over whatever statistic is still selected in the disabled combo. For
// example, MINIMUM gives 2 while merging and 0 while stamping.
int32_t TGridSplicerForm::MethodCode() const {
    const int i = ComboBox2->ItemIndex();
    if (stamp_ || i < 0)
        return kStampCode;
    return static_cast<int32_t>(ComboBox2->ItemData(i));
}

void TGridSplicerForm::FormShow() {
    FillGridCombo(*ComboBox1, 3);
    if (ComboBox1->Count() > 0)
        ComboBox1->SetItemIndex(0);
    // The statistic must be selected before ShowMergeNote runs, because the note quotes the
    // combo's text. The opening choice is AVERAGE, code 1.
    ComboBox2->SetItemIndex(0);
    stamp_ = false;
    BRVBitBtn2->SetDown(true);
    BRVBitBtn1->SetDown(false);
    // Called by hand so that the lists are filled for the preselected grid. It comes after the
    // merge defaults because a classified start grid switches the form to stamping, which those
    // defaults would undo.
    ComboBox1Change(nullptr);
    SetCaption(Q(Tr("Grid Splicer")));
    SaveDialog1->Title = Q(Tr("Save Table As"));
    Edit1->SetText(Q(Desk().LastDirectory + "SplicedGrid.tab"));
    // Stamping can already be on here if the first grid is classified. Its caption and note are
    // then left alone.
    if (!stamp_) {
        Label4->SetCaption("Merging &Process:");
        ShowMergeNote();
    }
    ComboBox1->setFocus();
}

void TGridSplicerForm::ComboBox1Change(forms::TObject *) {
    GridHeader *start = StartGrid();
    ListBox1->Clear();
    if (!start)
        return;
    for (int i = 0; i < ComboBox1->Count(); ++i) {
        auto *grid = reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
        // Each grid in the combo is tested against the start grid, the start grid itself included.
        // Whether it can join is told by LastResultCode, so the code must be read before another
        // library call replaces it.
        RunLibraryCall([&] { return lib::ovAreGridsJoinable(start, grid); });
        if (Desk().LastResultCode == 0)
            ListBox1->AddItem(ComboBox1->Item(i), reinterpret_cast<intptr_t>(grid));
    }
    if (ListBox1->Count() > 0) {
        ListBox1->SetItemIndex(0);
        ListBox1->SetSelected(0, true);
    }
    // A classified start grid can only be stamped, so Merge is switched off. Going back to another
    // kind enables Merge again but keeps the stamp mode until Merge is pressed, which is why the
    // statistic combo follows stamp_.
    if (start->gridType == OV_GRID_CLASSIFIED) {
        BRVBitBtn1Click(nullptr);
        BRVBitBtn2->setEnabled(false);
    } else {
        BRVBitBtn2->setEnabled(true);
        ComboBox2->setEnabled(!stamp_);
    }
    // The old process list was chosen for another start grid, so it is cut back to the new one
    // alone.
    ResetProcessList();
    Panel1->SetCaption(Q(start->coordSysName ? start->coordSysName : ""));
}

// Restores the rule that entry 0 is the start grid. Without a start grid the list is left empty,
// and OK then does nothing.
void TGridSplicerForm::ResetProcessList() {
    ListBox2->Clear();
    if (GridHeader *start = StartGrid())
        ListBox2->AddItem(ComboBox1->Item(ComboBox1->ItemIndex()),
                          reinterpret_cast<intptr_t>(start));
}

void TGridSplicerForm::ShowMergeNote() {
    Label5->setText(
        Q(Tr("Overlapping areas are calculated by ") + ComboBox2->Text().toStdString()));
}

void TGridSplicerForm::BRVBitBtn1Click(forms::TObject *) {
    stamp_ = true;
    BRVBitBtn1->SetDown(true);
    BRVBitBtn2->SetDown(false);
    ComboBox2->setEnabled(false);
    Label4->SetCaption("Stamping &Process:");
    Label5->setText(
        Q(Tr("Top Grid is stamped onto the second, the result is stamped onto the third, etc..")));
}

void TGridSplicerForm::BRVBitBtn2Click(forms::TObject *) {
    stamp_ = false;
    BRVBitBtn1->SetDown(false);
    BRVBitBtn2->SetDown(true);
    ComboBox2->setEnabled(true);
    Label4->SetCaption("Merging &Process:");
    ShowMergeNote();
}

// Needs no check of the mode, as the combo is enabled only while merging.
void TGridSplicerForm::ComboBox2Change(forms::TObject *) {
    ShowMergeNote();
}

// Adds a grid at most once, comparing records and not names, so two files of the same name in
// different directories can both be listed. This also keeps the start grid from being added again
// below itself.
void TGridSplicerForm::AppendToProcess(int spliceableIndex) {
    const intptr_t grid = ListBox1->ItemData(spliceableIndex);
    for (int i = 0; i < ListBox2->Count(); ++i)
        if (ListBox2->ItemData(i) == grid)
            return;
    const auto *header = reinterpret_cast<const GridHeader *>(grid);
    ListBox2->AddItem(Q(FilePart(header->path ? header->path : "")), grid);
}

void TGridSplicerForm::AddClick(forms::TObject *) {
    for (int i = 0; i < ListBox1->Count(); ++i)
        if (ListBox1->Selected(i))
            AppendToProcess(i);
}

void TGridSplicerForm::AddAllClick(forms::TObject *) {
    for (int i = 0; i < ListBox1->Count(); ++i)
        AppendToProcess(i);
}

void TGridSplicerForm::RemoveClick(forms::TObject *) {
    const int i = ListBox2->ItemIndex();
    // Covers both no selection (-1) and the start grid (0), neither of which may be deleted.
    if (i > 0)
        ListBox2->Delete(i);
}

void TGridSplicerForm::RemoveAllClick(forms::TObject *) {
    ResetProcessList();
}

// Moves an entry by deleting and inserting it again, so target is its index in the finished list.
// With S, A, B, C, moving 1 to 3 gives S, B, C, A, and moving 3 to 0 gives S, C, A, B.
void TGridSplicerForm::ProcessDrop(int source, int target) {
    const int count = ListBox2->Count();
    if (source <= 0 || source >= count || target < 0)
        return;
    // A drop on the start grid lands just below it.
    if (target == 0)
        target = 1;
    // Text and data are read before the delete, which would take them away.
    const QString text = ListBox2->Item(source);
    const intptr_t data = ListBox2->ItemData(source);
    ListBox2->Delete(source);
    // The list is one shorter by now, so a target past the end is brought back to the end: of four
    // entries, target 4 becomes 3.
    const int at = target > ListBox2->Count() ? ListBox2->Count() : target;
    ListBox2->Insert(at, text);
    ListBox2->SetItemData(at, data);
}

void TGridSplicerForm::Button7Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

void TGridSplicerForm::Button1Click(forms::TObject *) {
    std::string output = Edit1->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, "tab");
    // The name is written back before the refusal is looked at, so the field shows the name as it
    // stands after the check in both cases.
    Edit1->SetText(Q(output));
    if (refused != 0)
        return;
    std::vector<GridHeader *> grids = ProcessGrids();
    if (grids.empty())
        return;
    const int32_t method = MethodCode();
    const int32_t count = static_cast<int32_t>(grids.size());
    ShowProgress("Splicing Grids");
    RunLibraryCall([&] {
        return lib::ovSpliceGrids(grids.data(), count, method, output.c_str(), &ovUpdateProgress);
    });
    // The progress window is taken down before the result is looked at, so it is gone on failure
    // too and does not stay up beside the error message.
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // ShowApiError decides whether the dialog ends. When it returns false the form stays open
        // with its lists, and the user can try again.
        if (ShowApiError())
            SetModalResult(forms::mrCancel);
        return;
    }
    // The splice has succeeded by this point, so a failure to open the result is only reported and
    // the dialog still ends with OK.
    try {
        OpenGridResult(output);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

// Without open grids there is nothing to splice and no window appears. Otherwise the call returns
// once the modal dialog is closed.
void OpenGridSplicer() {
    if (Desk().OpenGridList.empty())
        return;
    TGridSplicerForm dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The comma expression runs the registration during static initialisation and gives the constant
// its value, so the opener can be found by name without a call from elsewhere.
const bool registered = (RegisterDialogOpener("TGridSplicerForm", &OpenGridSplicer), true);
} // namespace

} // namespace ovdesk
