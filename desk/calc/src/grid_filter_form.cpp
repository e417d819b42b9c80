/*
 * Asks for a classified grid, a number of stranded cells, a neighbour rule and an output table,
 * then has the ClassSieve library write the filtered grid and opens the result. The grid pointer
 * is kept from the moment a grid is chosen until OK uses it, and choosing a grid also proposes the
 * output name. OK checks the grid and the name, loads two libraries in a fixed order, runs the
 * filter and unloads them before it looks at the outcome. The modal result then decides whether
 * the dialog closes.
 */
#include "grid_filter_form.h"

#include "classsieve/classsieve.h"
#include "desk_state.h"
#include "dialog_openers.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

#include <exception>

namespace ovdesk {

namespace {

constexpr int kNameCapacity = 260;

// Translates the text before showing it, so callers pass the plain English message.
void Inform(const std::string &text) {
    ShowInfo(Tr(text));
}

} // namespace

TGridFilter::TGridFilter(QWidget *owner) : TForm(owner, "GridFilter") {
    SetCaption("Classified Grid Filter");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(341, 207);
    SetHelpContext(2925);

    Label1 = new forms::TLabel(this, "Label1", "&Grid:");
    Label1->setGeometry(8, 12, 150, 16);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(160, 8, 173, 22);
    Label1->SetFocusControl(ComboBox1);
    ComboBox1->OnChange = Bind(&TGridFilter::ComboBox1Change);

    Label2 = new forms::TLabel(this, "Label2", "&Number of stranded cells:");
    Label2->setGeometry(8, 42, 150, 16);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(160, 38, 80, 22);
    DoubleEdit1->SetIntegerMode(true);
    DoubleEdit1->AllowNegative = false;
    DoubleEdit1->SetMinValue(0);
    // The comparison includes the limit, so 0 itself is refused and 1 is the smallest count
    // accepted.
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->SetMaxLength(14);
    DoubleEdit1->SetValue(10);
    DoubleEdit1->OnMinVoid = [](forms::TObject *) {
        Inform("Number of stranded cells must be greater than 0");
    };
    Label2->SetFocusControl(DoubleEdit1);

    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "Use &largest neighbour");
    CheckBox1->setGeometry(8, 70, 200, 18);
    CheckBox1->SetChecked(true);
    CheckBox1->OnClick = Bind(&TGridFilter::CheckBox1Click);

    Label3 = new forms::TLabel(this, "Label3", "Neighbour &uniformity threshold:");
    Label3->setGeometry(8, 100, 150, 16);
    DoubleEdit2 = new forms::TDoubleEdit(this, "DoubleEdit2");
    DoubleEdit2->setGeometry(160, 96, 80, 22);
    DoubleEdit2->SetIntegerMode(true);
    DoubleEdit2->SetMinValue(0);
    // Unlike the cell count, both limits are themselves allowed here: 0 and 100 pass, -1 and 101
    // do not.
    DoubleEdit2->SetMinCompare(forms::dMinLessThan);
    DoubleEdit2->SetMaxValue(100);
    DoubleEdit2->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit2->SetValue(0);
    DoubleEdit2->OnMinVoid = [](forms::TObject *) {
        Inform("Threshold must be greater than or equal to 0");
    };
    DoubleEdit2->OnMaxVoid = [](forms::TObject *) {
        Inform("Threshold must be less than or equal to 100");
    };
    Label3->SetFocusControl(DoubleEdit2);
    Label4 = new forms::TLabel(this, "Label4", "%");
    Label4->setGeometry(246, 100, 20, 16);

    Label7 = new forms::TLabel(this, "Label7", "&File name:");
    Label7->setGeometry(8, 136, 60, 16);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(70, 132, 180, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label7->SetFocusControl(Edit1);
    Button8 = new forms::TButton(this, "Button8", "&Browse...");
    Button8->setGeometry(256, 131, 77, 25);
    Button8->OnClick = Bind(&TGridFilter::Button8Click);
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->Title = "Save Grid As";
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";

    Button5 = new forms::TButton(this, "Button5", "OK");
    Button5->setGeometry(176, 174, 75, 25);
    Button5->SetDefault(true);
    Button5->OnClick = Bind(&TGridFilter::Button5Click);
    Button6 = new forms::TButton(this, "Button6", "Cancel");
    Button6->setGeometry(258, 174, 75, 25);
    Button6->ModalResult = forms::mrCancel;
    Button6->SetCancel(true);

    // The box was ticked before its handler was bound, so the handler is run once here. It must
    // come after Label3, Label4 and DoubleEdit2 are made, since it sets their enabled state.
    CheckBox1Click(CheckBox1);
}

TGridFilter::~TGridFilter() = default;

// Fills the list on showing, then takes the grid that SelectCurrentGrid returns as the chosen one.
void TGridFilter::FormShow() {
    FillGridCombo(*ComboBox1, 2);
    ChooseGrid(SelectCurrentGrid(*ComboBox1));
    Edit1->SetMaxLength(kNameCapacity);
}

// Remembers the grid for Button5Click and proposes an output name. A null grid is stored too, but
// leaves the file name as it was.
void TGridFilter::ChooseGrid(GridHeader *grid) {
    grid_ = grid;
    if (!grid_ || !grid_->path)
        return;
    std::string path = grid_->path;
    // Cuts the last four characters, the length of ".tab": "soils.tab" becomes "soils" and then
    // "soils_filter.tab". A shorter path gives just "_filter.tab".
    path = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    Edit1->SetText(QString::fromStdString(path + "_filter.tab"));
}

void TGridFilter::ComboBox1Change(forms::TObject *) {
    const int i = ComboBox1->ItemIndex();
    ChooseGrid(i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i)));
}

// The threshold applies only when the largest neighbour is not used, so its controls are enabled
// while the box is clear.
void TGridFilter::CheckBox1Click(forms::TObject *) {
    const bool threshold = !CheckBox1->Checked();
    Label3->setEnabled(threshold);
    Label4->setEnabled(threshold);
    DoubleEdit2->setEnabled(threshold);
}

void TGridFilter::Button8Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

void TGridFilter::Button5Click(forms::TObject *) {
    // Cleared first so that the early returns for a missing grid or a refused name leave the
    // dialog open for correction.
    SetModalResult(forms::mrNone);
    // Without a classified grid there is nothing to filter.
    if (!grid_) {
        Inform("No classified grid is open");
        return;
    }
    std::string output = Edit1->Text().toStdString();
    const int32_t checked = CheckOutputFileName(output, "tab");
    Edit1->SetText(QString::fromStdString(output));
    if (checked != 0)
        return;
    // Vectorize is loaded first and stays loaded during the call; nothing is bound from it.
    // The libraries go in the reverse order: ClassSieve, then Vectorize.
    auto vectorize = std::make_unique<EngineLibrary>("vectorize.DLL");
    // From here on a library that cannot be used closes the dialog as cancelled, since changing
    // the entries would not help.
    if (!vectorize->Loaded()) {
        SetModalResult(forms::mrCancel);
        return;
    }
    auto sieve = std::make_unique<EngineLibrary>("ClassSieve.DLL");
    // The pointer is null when the library did not load or lacks the function. It points into the
    // library, so sieve must stay loaded until the call is over.
    auto filter = sieve->Loaded() ? sieve->Bind<ovClassSieveFn>("ovClassSieve") : nullptr;
    if (!filter) {
        sieve.reset();
        vectorize.reset();
        SetModalResult(forms::mrCancel);
        return;
    }
    const auto areaCells = static_cast<int32_t>(DoubleEdit1->Value());
    // With the largest neighbour ticked, 0.0 is passed whatever the disabled box holds: a 60 left
    // there counts only once the tick is removed.
    const double uniformity = CheckBox1->Checked() ? 0.0 : DoubleEdit2->Value();
    ShowProgress("Processing Grid");
    GridHeader *grid = grid_;
    RunLibraryCall([&] {
        return filter(grid, output.c_str(), areaCells, uniformity, &ovUpdateProgress,
                      &ovUpdateProgressText);
    });
    // The filter has returned by now and its pointer is not used again, so the libraries can go.
    sieve.reset();
    vectorize.reset();
    HideProgress();
    switch (FinishLibraryCall({})) {
    case RunResult::Succeeded:
        // The filter has already succeeded, so an exception while opening the result is shown but
        // the dialog still closes with mrOk.
        try {
            OpenGridResult(output);
        } catch (const std::exception &error) {
            ShowError(error.what());
        }
        SetModalResult(forms::mrOk);
        break;
    // The modal result is still mrNone, so after a cancelled run the user can change the settings
    // and start again.
    case RunResult::Cancelled:
        break;
    case RunResult::Failed:
        SetModalResult(forms::mrCancel);
        break;
    }
}

// Opens even when no classified grid is available; Button5Click then reports it.
void OpenGridFilter() {
    TGridFilter dialog(nullptr);
    dialog.ShowModal();
}

namespace {
// Registers the opener under the form's class name during static initialisation; the value true is
// only there to initialise the constant.
const bool registered = (RegisterDialogOpener("TGridFilter", &OpenGridFilter), true);
} // namespace

} // namespace ovdesk
