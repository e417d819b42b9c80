/*
 * Shows a modal dialog that writes a copy of one open grid at another cell size and then opens the
 * copy. Choosing a grid reloads the cell size, units, lattice preview and proposed file name. A
 * newly entered cell size goes through DoubleEdit1VerifyValue, which either refuses it or
 * refreshes the preview through ShowLattice. OK checks the name, runs the library call under a
 * progress window and closes the dialog according to the result code kept in Desk().
 */
#include "resize_form.h"

#include <algorithm>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_tool_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 30000;
constexpr int kNameCapacity = 260;
// The most columns or rows a new cell size may produce; it is also the divisor that gives the
// smallest cell size named in the refusal message.
constexpr int64_t kMostNodes = 32000;

forms::TPanel *ValuePanel(QWidget *owner, const char *name, int x, int y, int width) {
    auto *panel = new forms::TPanel(owner, name);
    panel->setGeometry(x, y, width, 22);
    return panel;
}

// The text sits 3 units below y, so a caller passes the same y for a label and for the
// 22-unit-high control beside it.
forms::TLabel *NewLabel(QWidget *owner, const char *name, const char *text, int x, int y,
                        int width) {
    auto *label = new forms::TLabel(owner, name, text);
    label->setGeometry(x, y + 3, width, 16);
    return label;
}

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

TResizerForm::TResizerForm(QWidget *owner) : TForm(owner, "ResizerForm") {
    SetCaption("Resizer");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(kHelpContext);
    SetClientSize(420, 236);

    Label1 = NewLabel(this, "Label1", "&Grid:", 8, 8, 90);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(100, 8, 312, 22);
    Label1->SetFocusControl(ComboBox1);
    ComboBox1->OnChange = Bind(&TResizerForm::ComboBox1Change);

    Label2 = NewLabel(this, "Label2", "Old cell size:", 8, 40, 90);
    Panel6 = ValuePanel(this, "Panel6", 100, 40, 120);
    Label6 = NewLabel(this, "Label6", "", 226, 40, 180);
    Label3 = NewLabel(this, "Label3", "New &cell size:", 8, 70, 90);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(100, 70, 120, 22);
    DoubleEdit1->AllowNegative = false;
    DoubleEdit1->SetMinValue(0);
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    // The control has no fixed upper bound because the limit depends on the extent of the selected
    // grid; DoubleEdit1VerifyValue applies it.
    DoubleEdit1->SetMaxCompare(forms::dMaxNoCompare);
    DoubleEdit1->SetValue(1.0);
    // accept is passed on by reference, so a refusal in the handler reaches the edit.
    DoubleEdit1->OnVerifyValue = [this](forms::TObject *sender, double oldValue, double newValue,
                                        bool &accept) {
        DoubleEdit1VerifyValue(sender, oldValue, newValue, accept);
    };
    Label3->SetFocusControl(DoubleEdit1);
    Label7 = NewLabel(this, "Label7", "", 226, 70, 180);
    Label4 = NewLabel(this, "Label4", "File size:", 8, 100, 90);
    Panel3 = ValuePanel(this, "Panel3", 100, 100, 120);
    Label5 = NewLabel(this, "Label5", "Dimensions:", 8, 130, 90);
    Panel2 = ValuePanel(this, "Panel2", 100, 130, 120);
    Label8 = NewLabel(this, "Label8", "File &name:", 8, 164, 90);
    Edit3 = new forms::TEdit(this, "Edit3");
    Edit3->setGeometry(100, 164, 228, 22);
    Edit3->SetMaxLength(kNameCapacity);
    Label8->SetFocusControl(Edit3);
    Button4 = new forms::TButton(this, "Button4", "&Browse...");
    Button4->setGeometry(336, 163, 76, 25);
    Button4->OnClick = Bind(&TResizerForm::Button4Click);

    Button6 = new forms::TButton(this, "Button6", "OK");
    Button6->setGeometry(256, 202, 75, 25);
    Button6->SetDefault(true);
    // OK has no ModalResult of its own: Button6Click decides when the dialog closes, so a refused
    // file name leaves it open.
    Button6->OnClick = Bind(&TResizerForm::Button6Click);
    Button7 = new forms::TButton(this, "Button7", "Cancel");
    Button7->setGeometry(337, 202, 75, 25);
    Button7->ModalResult = forms::mrCancel;
    Button7->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Table As";

    // The list must be filled before a grid can be selected in it. The fields that depend on the
    // selection are loaded later, by FormShow.
    FillGridCombo(*ComboBox1, 3);
    SelectCurrentGrid(*ComboBox1);
}

TResizerForm::~TResizerForm() = default;

// Each item carries the address of its GridHeader as an integer. The dialog does not own these
// grids, and with no item selected the result is null.
GridHeader *TResizerForm::SelectedGrid() const {
    const int i = ComboBox1->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
}

void TResizerForm::FormShow() {
    SetCaption(Q(Tr("Resizer")));
    SaveDialog1->Title = Q(Tr("Save Table As"));
    ComboBox1->setFocus();
    // The digits are set before ComboBox1Change runs, because that handler copies the edit's text
    // into the old cell size panel.
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
    ComboBox1Change(nullptr);
}

// Shows the dimensions and the estimated size for a lattice, which may be the grid's own or one
// worked out from a new cell size. The bytes per value come from the source grid, with 0 passed
// when no grid is selected.
void TResizerForm::ShowLattice(int64_t columns, int64_t rows) {
    const GridHeader *grid = SelectedGrid();
    Panel2->SetCaption(Q(DimensionsText(columns, rows)));
    Panel3->SetCaption(
        Q(NumberText(double(GridFileKilobytes(columns, rows, grid ? grid->bytesPerValue : 0)), 0) +
          " k"));
}

void TResizerForm::ComboBox1Change(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    DoubleEdit1->ForceValue(grid->cellSize);
    // Copying the edit's text gives the old size the same number format as the new one.
    Panel6->SetCaption(DoubleEdit1->Text());
    // The header's strings may be null, and a std::string must not be built from a null pointer,
    // hence the empty fallback here and for tabPath.
    const QString units = Q(grid->unitsName ? grid->unitsName : "");
    Label6->setText(units);
    Label7->setText(units);
    ShowLattice(grid->ncols, grid->nrows);
    // Choosing another grid replaces the proposed name, including one the user has typed.
    Edit3->SetText(Q(SuffixedTab(grid->tabPath ? grid->tabPath : "", "_Resized.tab")));
}

// Checks a new cell size against the grid's extent before it is taken. On success accept keeps the
// value the caller gave it.
void TResizerForm::DoubleEdit1VerifyValue(forms::TObject *, double, double newValue, bool &accept) {
    const GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    const double width = grid->xmax - grid->xmin, height = grid->ymax - grid->ymin;
    const int64_t columns = NodeCount(width, newValue), rows = NodeCount(height, newValue);
    const int decimals = Desk().DecimalPlaces;
    if (columns > kMostNodes || rows > kMostNodes) {
        accept = false;
        // Both sides must fit, so the larger of the two limits is named: an extent of 64000 by
        // 48000 gives 2 and 1.5, and the message says 2.
        ShowInfo(Tr("Cell Size must be greater than ") +
                 NumberText(std::max(width / kMostNodes, height / kMostNodes), decimals));
    } else if (columns == 1 || rows == 1) {
        accept = false;
        // A single column or row is refused. The shorter side sets the limit, so an extent of 400
        // by 250 names 250.
        ShowInfo(Tr("Cell Size must be less than ") +
                 NumberText(std::min(width, height), decimals));
    } else {
        ShowLattice(columns, rows);
    }
}

void TResizerForm::Button4Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit3);
}

void TResizerForm::Button6Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    std::string output = Edit3->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, "tab");
    // The name goes back into the box before the refusal is tested, so the user sees the text as
    // the check left it in either case.
    Edit3->SetText(Q(output));
    if (refused != 0)
        return;
    const double cellSize = DoubleEdit1->Value();
    ShowProgress("Resizing Grids");
    // The lambda refers to locals of this method, among them the buffer behind output.c_str(), so
    // the call has to finish before the method returns.
    RunLibraryCall(
        [&] { return lib::ovResizeGrid(grid, cellSize, output.c_str(), &ovUpdateProgress); });
    HideProgress();
    // The outcome is read from the shared state. A Failed answer closes the dialog as cancelled;
    // any other answer leaves it open with its settings.
    if (Desk().LastResultCode != 0) {
        // A failed resize keeps whatever it wrote.
        if (FinishLibraryCall({}) == RunResult::Failed)
            SetModalResult(forms::mrCancel);
        return;
    }
    // The resized table has already been written here, so an error while opening it is reported
    // and the dialog still closes with OK.
    try {
        OpenGridResult(output);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

void OpenResizer() {
    if (Desk().OpenGridList.empty())
        return;
    TResizerForm dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// The comma expression lets the registration run while this constant is initialised, before any
// code looks the dialog up by its name.
const bool registered = (RegisterDialogOpener("TResizerForm", &OpenResizer), true);
} // namespace

} // namespace ovdesk
