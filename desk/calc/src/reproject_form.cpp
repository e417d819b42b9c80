/*
 * Reprojects a grid into a coordinate system chosen in a separate projection form that the dialog
 * owns. Choosing a projection asks the engine for an estimate of the new extent and a suitable
 * cell size range; that estimate then drives the cell size limits and the previews of dimensions
 * and file size. The clause_ text ties the steps together: it is empty until a projection is
 * chosen and is cleared when the grid changes. OK checks it, runs the reprojection and opens the
 * result, and engine failures go through ShowReprojectionResult.
 */
#include "reproject_form.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_tool_parts.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "projection_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kNameCapacity = 260;
constexpr int kUnitsBuffer = 255;
constexpr const char *kNoProjection = "Choose a Projection!";
// The reprojection's own plain numbers, which carry no code bits.
constexpr uint32_t kFirstReprojectionNumber = 4300;
constexpr uint32_t kLastReprojectionNumber = 4327;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

forms::TLabel *NewLabel(QWidget *owner, const char *name, const char *text, int x, int y,
                        int width) {
    auto *label = new forms::TLabel(owner, name, text);
    label->setGeometry(x, y + 3, width, 16);
    return label;
}

forms::TPanel *NewPanel(QWidget *owner, const char *name, int x, int y, int width) {
    auto *panel = new forms::TPanel(owner, name);
    panel->setGeometry(x, y, width, 22);
    return panel;
}

} // namespace

// The match is exact and case-sensitive, so "m" gives "Meters" while "M" falls through to
// "Unavailable", as does an empty abbreviation.
std::string UnitsDisplayName(const std::string &abbreviation) {
    static const std::pair<const char *, const char *> kNames[] = {
        {"degree", "Degrees"},
        {"ch", "Chains"},
        {"cm", "Centimeters"},
        {"ft", "Feet"},
        {"in", "Inches"},
        {"km", "Kilometers"},
        {"li", "Links"},
        {"m", "Meters"},
        {"mi", "Miles"},
        {"mm", "Millimeters"},
        {"nmi", "Nautical Miles"},
        {"rd", "Rods"},
        {"survey ft", "U.S. Survey Feet"},
        {"yd", "Yards"},
    };
    for (const auto &[shortName, name] : kNames)
        if (abbreviation == shortName)
            return Tr(name);
    return Tr("Unavailable");
}

// Codes from 4300 to 4327 are shown here and others go to ShowApiError. The return value tells the
// OK handler whether to close the dialog.
bool ShowReprojectionResult() {
    const uint32_t code = Desk().LastResultCode;
    if (code < kFirstReprojectionNumber || code > kLastReprojectionNumber)
        return ShowApiError();
    // Read as a code, such a number would name another message (4301 is number 205 with an
    // extended value); the message file keeps these numbers whole.
    Desk().LastResultCode = 0;
    // The buffer starts zeroed and its last byte is set again after the call, so it ends properly
    // even if the text fills it. If the function is not bound, the reason stays empty and the
    // message carries the number alone.
    char text[OV_ERROR_TEXT_SIZE] = {};
    if (lib::ovGetErrorText)
        lib::ovGetErrorText(static_cast<int32_t>(code), text);
    text[sizeof text - 1] = '\0';
    std::string reason = text;
    // Line ends at the tail of the text would show as blank lines in the message box.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    std::string message = Tr("The grid reprojection failed with error ") + std::to_string(code);
    if (!reason.empty())
        message += ":\n" + reason;
    ShowError(message);
    return true;
}

TReproject::TReproject(QWidget *owner, std::unique_ptr<TProjection> projection)
    : TForm(owner, "Reproject"), projection_(std::move(projection)) {
    SetCaption("Reproject Grid");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(460, 330);

    Label1 = NewLabel(this, "Label1", "&Grid:", 8, 8, 110);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(120, 8, 332, 22);
    Label1->SetFocusControl(ComboBox1);
    ComboBox1->OnChange = Bind(&TReproject::ComboBox1Change);
    Label2 = NewLabel(this, "Label2", "Old projection:", 8, 38, 110);
    Panel1 = NewPanel(this, "Panel1", 120, 38, 332);
    Label3 = NewLabel(this, "Label3", "Old cell size:", 8, 66, 110);
    Panel2 = NewPanel(this, "Panel2", 120, 66, 120);
    Label9 = NewLabel(this, "Label9", "", 246, 66, 200);
    Label4 = NewLabel(this, "Label4", "New projection:", 8, 94, 110);
    Panel3 = NewPanel(this, "Panel3", 120, 94, 244);
    Button5 = new forms::TButton(this, "Button5", "&Projection...");
    Button5->setGeometry(370, 93, 82, 25);
    Button5->OnClick = Bind(&TReproject::Button5Click);
    Label5 = NewLabel(this, "Label5", "New &cell size:", 8, 124, 110);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(120, 124, 120, 22);
    DoubleEdit1->SetMinCompare(forms::dMinLessThan);
    DoubleEdit1->SetMaxCompare(forms::dMaxMoreThan);
    // Both typing and code that sets the value can refresh the dimension and size previews through
    // this handler.
    DoubleEdit1->OnValueChanged = Bind(&TReproject::DoubleEdit1ValueChanged);
    DoubleEdit1->OnMinVoid = [this](forms::TObject *) {
        ShowInfo(Tr("Cell Size must be greater than ") +
                 NumberText(DoubleEdit1->MinValue(), Desk().DecimalPlaces));
    };
    DoubleEdit1->OnMaxVoid = [this](forms::TObject *) {
        ShowInfo(Tr("Cell Size must be less than ") +
                 NumberText(DoubleEdit1->MaxValue(), Desk().DecimalPlaces));
    };
    Label5->SetFocusControl(DoubleEdit1);
    Label10 = NewLabel(this, "Label10", "", 246, 124, 200);
    Label6 = NewLabel(this, "Label6", "Suggested range:", 8, 154, 110);
    Panel4 = NewPanel(this, "Panel4", 120, 154, 244);
    Label7 = NewLabel(this, "Label7", "File size:", 8, 182, 110);
    Panel5 = NewPanel(this, "Panel5", 120, 182, 120);
    Label8 = NewLabel(this, "Label8", "Dimensions:", 8, 210, 110);
    Panel6 = NewPanel(this, "Panel6", 120, 210, 120);
    Label11 = NewLabel(this, "Label11", "File &name:", 8, 250, 110);
    Edit1 = new forms::TEdit(this, "Edit1");
    Edit1->setGeometry(120, 250, 244, 22);
    Edit1->SetMaxLength(kNameCapacity);
    Label11->SetFocusControl(Edit1);
    Button1 = new forms::TButton(this, "Button1", "&Browse...");
    Button1->setGeometry(370, 249, 82, 25);
    Button1->OnClick = Bind(&TReproject::Button1Click);
    Button2 = new forms::TButton(this, "Button2", "OK");
    Button2->setGeometry(296, 296, 75, 25);
    Button2->SetDefault(true);
    Button2->OnClick = Bind(&TReproject::Button2Click);
    Button3 = new forms::TButton(this, "Button3", "Cancel");
    Button3->setGeometry(377, 296, 75, 25);
    Button3->ModalResult = forms::mrCancel;
    Button3->SetCancel(true);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    SaveDialog1->Title = "Save Table As";

    FillGridCombo(*ComboBox1, 3);
    SelectCurrentGrid(*ComboBox1);
}

TReproject::~TReproject() = default;

// The combo's item data holds the grid header pointer itself; no selection gives null, which
// callers have to test.
GridHeader *TReproject::SelectedGrid() const {
    const int i = ComboBox1->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox1->ItemData(i));
}

void TReproject::FormShow() {
    SetCaption(Q(Tr("Reproject Grid")));
    SaveDialog1->Title = Q(Tr("Save Table As"));
    DoubleEdit1->SetDigits(Desk().DecimalPlaces);
    ComboBox1->setFocus();
    // Called directly so that the grid selected in the constructor fills the panels without the
    // user having to change the selection.
    ComboBox1Change(nullptr);
}

// A new grid makes the chosen projection and its estimate meaningless, so the clause is emptied,
// the previews are blanked and the cell size is locked until Button5Click obtains a new estimate.
void TReproject::ComboBox1Change(forms::TObject *) {
    Panel3->SetCaption(Q(Tr(kNoProjection)));
    clause_.clear();
    Panel5->SetCaption({});
    Panel6->SetCaption({});
    DoubleEdit1->setEnabled(false);
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    Panel1->SetCaption(Q(grid->coordSysName ? grid->coordSysName : ""));
    Panel2->SetCaption(Q(NumberText(grid->cellSize, Desk().DecimalPlaces)));
    Label9->setText(Q(grid->unitsName ? grid->unitsName : ""));
    Edit1->SetText(Q(SuffixedTab(grid->tabPath ? grid->tabPath : "", "_Reproject.tab")));
}

void TReproject::Button5Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid || projection_->ShowModal() == forms::mrCancel)
        return;
    Panel3->SetCaption(Q(projection_->ProjectionName));
    clause_ = projection_->CoordSysClause;
    ShowProgress("Solving Projection Parameters");
    // The estimate goes into a local first, so a failed check does not overwrite estimate_ with
    // partial results.
    ReprojectEstimate estimate{};
    RunLibraryCall(
        [&] { return lib::ovCheckReprojectParameters(grid, clause_.c_str(), &estimate); });
    HideProgress();
    if (Desk().LastResultCode != 0) {
        ShowReprojectionResult();
        return;
    }
    estimate_ = estimate;
    const int decimals = Desk().DecimalPlaces;
    const std::string smallest = NumberText(estimate.cellSizeMin, decimals);
    const std::string largest = NumberText(estimate.cellSizeMax, decimals);
    ShowInfo(Tr("For optimal precision your cell size should ") + "\n" +
             Tr("range between a minium of: ") + smallest + "\n" + Tr("and a maximum of: ") +
             largest);
    // The edit takes a bound only below (or above) the other one: the old lower bound goes
    // first, so that any new range can be set.
    DoubleEdit1->SetMinValue(std::numeric_limits<double>::lowest());
    DoubleEdit1->SetMaxValue(estimate.cellSizeMax * 2);
    // The accepted range is wider than the suggested one: a suggestion of 10 to 40 admits 5 to 80,
    // and the edit starts at 40, the coarsest suggested size.
    DoubleEdit1->SetMinValue(estimate.cellSizeMin * 0.5);
    DoubleEdit1->ForceValue(estimate.cellSizeMax);
    DoubleEdit1->setEnabled(true);
    char units[kUnitsBuffer] = {};
    // This function is optional; when it is not bound the buffer stays empty and the label reads
    // "Unavailable".
    if (lib::ovGetUnitsFromCoordSys)
        lib::ovGetUnitsFromCoordSys(clause_.c_str(), units);
    units[sizeof units - 1] = '\0';
    Label10->setText(Q(UnitsDisplayName(units)));
    Panel4->SetCaption(Q(smallest + Tr(" to ") + largest));
    // Called explicitly so that the previews reflect the new extent even if the cell size happens
    // to be the same as before.
    DoubleEdit1ValueChanged(nullptr);
}

// Without a clause there is no estimate for this grid, so nothing is computed. The extent is the
// estimated one in the new projection, not that of the source grid, while the bytes per value come
// from the source.
void TReproject::DoubleEdit1ValueChanged(forms::TObject *) {
    const GridHeader *grid = SelectedGrid();
    if (!grid || clause_.empty())
        return;
    const double cellSize = DoubleEdit1->Value();
    const int64_t columns = NodeCount(estimate_.maxX - estimate_.minX, cellSize);
    const int64_t rows = NodeCount(estimate_.maxY - estimate_.minY, cellSize);
    Panel6->SetCaption(Q(DimensionsText(columns, rows)));
    Panel5->SetCaption(
        Q(NumberText(double(GridFileKilobytes(columns, rows, grid->bytesPerValue)), 0) + "k"));
}

void TReproject::Button1Click(forms::TObject *) {
    BrowseOutputTable(*SaveDialog1, *Edit1);
}

// OK has no modal result of its own, so a plain return keeps the dialog open for another try; the
// dialog closes only where a result is set below.
void TReproject::Button2Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid)
        return;
    if (clause_.empty()) {
        ShowInfo(Tr("Please choose a new projection!"));
        return;
    }
    // This compares text, so the same coordinate system written differently counts as a different
    // one.
    if (clause_ == (grid->coordSys ? grid->coordSys : "")) {
        ShowInfo(Tr("Please select a different projection!"));
        return;
    }
    std::string output = Edit1->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, "tab");
    // Put back before the refusal is tested, so the edit shows the name as the check left it.
    Edit1->SetText(Q(output));
    if (refused != 0)
        return;
    const double cellSize = DoubleEdit1->Value();
    ShowProgress("Reprojecting Grid");
    RunLibraryCall([&] {
        return lib::ovReprojectGrid(grid, output.c_str(), clause_.c_str(), cellSize,
                                    &ovUpdateProgress);
    });
    HideProgress();
    if (Desk().LastResultCode != 0) {
        // A failed run may leave a partly written table, which is removed before the error is
        // reported.
        if (win::FileExists(output))
            win::DeleteFile(output);
        // The dialog is cancelled when the function returns true; otherwise it stays open with its
        // settings.
        if (ShowReprojectionResult())
            SetModalResult(forms::mrCancel);
        return;
    }
    // The new grid is already on disk, so trouble opening it is reported but the dialog still ends
    // with OK.
    try {
        OpenGridResult(output);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

// With no open grids there is nothing to choose from, and no dialog appears.
void OpenReproject() {
    if (Desk().OpenGridList.empty())
        return;
    // The projection form is built first because its construction may throw; the error is then
    // shown and the main dialog is never created. Ownership passes to TReproject, which keeps the
    // form for repeated use.
    std::unique_ptr<TProjection> projection;
    try {
        projection = std::make_unique<TProjection>(nullptr);
    } catch (const std::exception &error) {
        ShowError(error.what());
        return;
    }
    TReproject dialog(nullptr, std::move(projection));
    dialog.ShowModal();
}

namespace {
// Registers the opener under its name while static objects are initialised; the stored true is
// just there to give the call a place at namespace scope.
const bool registered = (RegisterDialogOpener("TReproject", &OpenReproject), true);
} // namespace

} // namespace ovdesk
