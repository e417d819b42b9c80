/*
 * Lets the user tick open numeric grids, weight them and classify them against a teaching table,
 * then opens the resulting table in the host. callPA lists the grids first and shows the dialog if
 * there are some. Grid pointers travel as decimal text in a hidden sheet column and are turned
 * back when OK is pressed. OK sets the modal result first; RunClassification sets it back to
 * mrNone where the user can correct something, which keeps the dialog open. The checks and host
 * queries come before the engine call, and the output is opened once that succeeds.
 */
#include "predictive_analysis_form.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "desk_state.h"
#include "host_bridge.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/float_format.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kWidth = 440;
constexpr int kHeight = 400;
constexpr int kNameCapacity = 260;
constexpr int kNumericGrid = 1;
constexpr char kIntegerColumns[] = "34";
// Hermite orders per feature and the cell-size rule (the smallest) the dialog passes.
constexpr int32_t kDegree = 2;
constexpr int32_t kSmallestCell = 0;

} // namespace

TPredictiveAnalysis::TPredictiveAnalysis(QWidget *owner) : TForm(owner, "PredictiveAnalysis") {
    SetCaption("Predictive Analysis");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetClientSize(kWidth, kHeight);

    vaSpread1 = new forms::TvaSpread(this, "vaSpread1");
    vaSpread1->setGeometry(8, 8, kWidth - 16, 150);
    QFont font("Tahoma");
    font.setPointSize(this->font().pointSize());
    vaSpread1->setFont(font);
    // Three columns are for the user; the fourth, kGrid, carries the grid's address and is hidden
    // in ListGrids.
    vaSpread1->SetMaxCols(4);
    vaSpread1->SetColHeader(kUse, "Use");
    vaSpread1->SetColHeader(kName, "Grid");
    vaSpread1->SetColHeader(kWeight, "Weight");
    vaSpread1->SetColWidth(kUse, 40);
    vaSpread1->SetColWidth(kName, kWidth - 16 - 40 - weightWidth_ - 24);
    vaSpread1->SetColWidth(kWeight, weightWidth_);
    vaSpread1->SetColLocked(kName, true);

    int y = 168;
    Label1 = new forms::TLabel(this, "Label1", "&Teaching table:");
    Label1->setGeometry(8, y + 3, 110, 16);
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(120, y, 200, 22);
    ComboBox1->OnChange = Bind(&TPredictiveAnalysis::ComboBox1Change);
    Label1->SetFocusControl(ComboBox1);
    y += 30;
    Label2 = new forms::TLabel(this, "Label2", "&Class column:");
    Label2->setGeometry(8, y + 3, 110, 16);
    ComboBox2 = new forms::TComboBox(this, "ComboBox2");
    ComboBox2->setGeometry(120, y, 200, 22);
    Label2->SetFocusControl(ComboBox2);
    y += 30;
    RadioGroup1 = new forms::TRadioGroup(this, "RadioGroup1", "Weighting");
    // The order is part of the engine call: the item index is passed as the mode, and index 1 is
    // what ReadWeights and RadioGroup1Click take as user weights.
    RadioGroup1->SetItems({"&Statistical", "&User ", "N&one"});
    RadioGroup1->SetColumns(3);
    RadioGroup1->setGeometry(8, y, kWidth - 16, 48);
    // Set before OnClick is bound, so building the form does not run the handler.
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->OnClick = Bind(&TPredictiveAnalysis::RadioGroup1Click);
    y += 60;
    Label3 = new forms::TLabel(this, "Label3", "File &name:");
    Label3->setGeometry(8, y + 3, 70, 16);
    Edit2 = new forms::TEdit(this, "Edit2");
    Edit2->setGeometry(80, y, kWidth - 80 - 96, 22);
    Edit2->SetMaxLength(kNameCapacity);
    Label3->SetFocusControl(Edit2);
    BrowseOutputTable = new forms::TButton(this, "BrowseOutputTable", "Bro&wse...");
    BrowseOutputTable->setGeometry(kWidth - 88, y - 1, 80, 25);
    BrowseOutputTable->OnClick = Bind(&TPredictiveAnalysis::BrowseClick);
    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables|*.tab";
    SaveDialog1->Title = "Save table as..";

    OkButton = new forms::TButton(this, "OkButton", "OK");
    OkButton->setGeometry(kWidth - 170, kHeight - 31, 75, 25);
    OkButton->SetDefault(true);
    // Unlike Cancel, this button gets no ModalResult: the handler decides whether the dialog may
    // close.
    OkButton->OnClick = Bind(&TPredictiveAnalysis::OkButtonClick);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->setGeometry(kWidth - 85, kHeight - 31, 75, 25);
    CancelButton->ModalResult = forms::mrCancel;
    CancelButton->SetCancel(true);
}

TPredictiveAnalysis::~TPredictiveAnalysis() = default;

// Fills the sheet with one row per numeric grid, ticked and with weight 1, and returns false if
// there are none. The weights start hidden because the form opens on the first weighting choice,
// not on user weights.
bool TPredictiveAnalysis::ListGrids() {
    ShowWeights(false);
    vaSpread1->SetColHidden(kGrid, true);
    TPreferences *preferences = Desk().Preferences.Get();
    const bool fileNamesOnly = preferences && !preferences->ShowGridPathNames();
    int row = 0;
    vaSpread1->SetMaxRows(0);
    for (GridHeader *grid : Desk().OpenGridList) {
        if (!grid || grid->gridType != kNumericGrid)
            continue;
        vaSpread1->SetMaxRows(++row);
        const std::string path = grid->path ? grid->path : "";
        vaSpread1->SetText(kUse, row, "1");
        vaSpread1->SetText(kWeight, row, "1");
        // The whole address, whatever the width of a pointer.
        vaSpread1->SetText(kGrid, row,
                           QString::number(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(grid))));
        vaSpread1->SetText(kName, row, QString::fromStdString(fileNamesOnly ? FilePart(path) : path));
    }
    return row > 0;
}

// Undoes the conversion made in ListGrids; text that is not a number gives null. The address is
// not compared with OpenGridList, so the grid has to stay open while its row is in use.
GridHeader *TPredictiveAnalysis::RowGrid(int row) const {
    bool ok = false;
    const qulonglong address = vaSpread1->GetText(kGrid, row).toULongLong(&ok);
    return ok ? reinterpret_cast<GridHeader *>(static_cast<uintptr_t>(address)) : nullptr;
}

void TPredictiveAnalysis::ShowWeights(bool shown) {
    // Without this test a repeated call would shift the name column's width again. Hiding a weight
    // column 60 wide takes the name column from 300 to 360, and showing it brings back 300.
    if (vaSpread1->ColHidden(kWeight) == !shown)
        return;
    // A hidden column reads as 0 wide: the width it gives to the name column is kept here.
    if (!shown)
        weightWidth_ = vaSpread1->ColWidth(kWeight);
    vaSpread1->SetColHidden(kWeight, !shown);
    vaSpread1->SetColWidth(kName, vaSpread1->ColWidth(kName) + (shown ? -weightWidth_ : weightWidth_));
    if (shown)
        vaSpread1->SetColWidth(kWeight, weightWidth_);
}

void TPredictiveAnalysis::FillTables() {
    FillTableList(*ComboBox1, *ComboBox2, kIntegerColumns);
    ComboBox2->setEnabled(ComboBox2->Count() > 0);
}

void TPredictiveAnalysis::FormShow() {
    // The suggested output goes beside the first listed grid: a folder "/maps" gives
    // "/maps/ClassificationResults.tab". If the folder comes out empty, just the file name is
    // left.
    GridHeader *first = vaSpread1->MaxRows() > 0 ? RowGrid(1) : nullptr;
    std::string folder = DirectoryPart(first && first->path ? first->path : "");
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    Edit2->SetText(QString::fromStdString(folder + "ClassificationResults.tab"));
    SaveDialog1->Title = QString::fromStdString(Tr("Save table as.."));
    vaSpread1->setFocus();
    try {
        FillTables();
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
}

void TPredictiveAnalysis::ComboBox1Change(forms::TObject *) {
    try {
        FillColumnList(*ComboBox1, *ComboBox2, kIntegerColumns);
    } catch (const std::exception &error) {
        // A half-filled list must not be offered: it is emptied, and the count below then disables
        // the box.
        ComboBox2->Clear();
        ShowError(error.what());
    }
    ComboBox2->setEnabled(ComboBox2->Count() > 0);
}

void TPredictiveAnalysis::RadioGroup1Click(forms::TObject *) {
    ShowWeights(RadioGroup1->ItemIndex() == 1);
}

void TPredictiveAnalysis::BrowseClick(forms::TObject *) {
    ovdesk::BrowseOutputTable(*SaveDialog1, *Edit2);
}

// Returns false just when the user cancels. The engine is given the table as a file path, so edits
// still pending in the host are committed first.
bool TPredictiveAnalysis::CommitTeachingTable(const std::string &table) {
    const std::string name = BareName(table);
    if (HostEvalText("TableInfo (" + name + ",9)") != "T")
        return true;
    if (!AskOkCancel(Tr("Table has unsaved Edits.  Select OK to save and continue, Cancel to abort")))
        return false;
    HostDo("Set progressbars off Commit Table " + name + " " + "Set progressbars on");
    return true;
}

// Appends one weight per ticked row in row order; RunClassification collects the grids by the same
// tick and order, so that weights[i] belongs to grids[i]. Outside user weighting the cell text is
// ignored and each weight is 1. On false the vector may already hold some entries.
bool TPredictiveAnalysis::ReadWeights(std::vector<double> *weights) {
    const bool user = RadioGroup1->ItemIndex() == 1;
    for (int row = 1; row <= vaSpread1->MaxRows(); ++row) {
        if (vaSpread1->GetText(kUse, row) != "1")
            continue;
        double weight = 1.0;
        const QString text = vaSpread1->GetText(kWeight, row).trimmed();
        if (user && !forms::TextToFloat(text, &weight)) {
            ShowInfo("'" + text.toStdString() + "' " + Tr("is not a valid floating point value"));
            return false;
        }
        weights->push_back(weight);
    }
    return true;
}

void TPredictiveAnalysis::OkButtonClick(forms::TObject *) {
    // A host evaluation that fails is shown as the error it is; OK has set the result by
    // then, so the dialog closes.
    SetModalResult(forms::mrOk);
    try {
        RunClassification();
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
}

void TPredictiveAnalysis::RunClassification() {
    std::string output = Edit2->Text().toStdString();
    const int32_t refused = CheckOutputFileName(output, "tab");
    Edit2->SetText(QString::fromStdString(output));
    if (refused != 0) {
        SetModalResult(forms::mrNone);
        return;
    }
    const std::string table = ComboBox1->Text().toStdString();
    if (!CommitTeachingTable(table)) {
        SetModalResult(forms::mrNone);
        return;
    }

    std::vector<GridHeader *> grids;
    ExtentRect rect{};
    for (int row = 1; row <= vaSpread1->MaxRows(); ++row) {
        GridHeader *grid = vaSpread1->GetText(kUse, row) == "1" ? RowGrid(row) : nullptr;
        if (!grid)
            continue;
        const double xmin = grid->xmin, ymin = grid->ymin, xmax = grid->xmax, ymax = grid->ymax;
        // The first grid sets the rectangle outright, since starting from zeros would pull in the
        // origin: x ranges 100 to 200 and 150 to 300 must give 100 to 300, not 0 to 300.
        const bool first = grids.empty();
        rect.xmin = first ? xmin : std::min(rect.xmin, xmin);
        rect.ymin = first ? ymin : std::min(rect.ymin, ymin);
        rect.xmax = first ? xmax : std::max(rect.xmax, xmax);
        rect.ymax = first ? ymax : std::max(rect.ymax, ymax);
        grids.push_back(grid);
    }

    const std::string quoted = Quote(table);
    const std::string tablePath = HostEvalText("tableinfo(" + quoted + ",19)");
    const int32_t classColumn =
        HostEvalInt("columnInfo(" + quoted + "," + Quote(ComboBox2->Text().toStdString()) + ",2)");
    const int32_t rows = HostEvalInt("tableinfo(" + quoted + ",8)");
    // A negative row count is taken as 0, which leaves two entries. The engine gets this buffer,
    // and it is not read here after the call.
    std::vector<double> stats(static_cast<size_t>(std::max(rows, 0)) + 2, 0.0);
    std::vector<double> weights;
    // Read before the library is loaded, so a mistyped weight is reported early and the dialog
    // stays open for correction.
    if (!ReadWeights(&weights)) {
        SetModalResult(forms::mrNone);
        return;
    }
    const int32_t mode = RadioGroup1->ItemIndex();

    EngineLibrary engine("ovaffinity.DLL");
    auto classify = engine.Bind<ovPotentialFunctionsGRDFn>("ovPotentialFunctionsGRD");
    if (!classify)
        return; // the message was shown; the dialog closes
    ShowProgress("Analysing Grids");
    // Grids and weights go in as bare arrays with a single count, so the two must be equally long.
    const uint32_t result = RunLibraryCall([&] {
        return classify(static_cast<int32_t>(grids.size()), grids.data(), tablePath.c_str(),
                        classColumn, weights.data(), kDegree, &rect, kSmallestCell, mode,
                        output.c_str(), stats.data(), &ovUpdateProgress);
    });
    HideProgress();
    // Nonzero means failure: the dialog stays open so that the input can be changed and tried
    // again.
    if (result != 0) {
        ShowApiError();
        SetModalResult(forms::mrNone);
        return;
    }
    // The table must be open in the host before it can be mapped, so these two statements keep
    // this order.
    HostDo("Open Table " + Quote(output));
    HostDo("Map from tableinfo(0,1)");
}

} // namespace ovdesk

OVDESK_API void callPA(void) {
    using namespace ovdesk;
    RunToolExport("Predictive Analysis", [] {
        TPredictiveAnalysis dialog(nullptr);
        if (!dialog.ListGrids()) {
            ShowInfo(Tr("No Open Numeric Grids."));
            return;
        }
        dialog.FillTables();
        // The result of ShowModal is ignored because the work is done in OkButtonClick, while the
        // dialog is still open.
        dialog.ShowModal();
    });
}
