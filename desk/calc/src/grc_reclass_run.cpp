// The run of TGRCReclass: the new classified grid made through the grid library with one class
// per new class, every cell's old class mapped row by row, the grid finished and mapped.
#include "grc_reclass_form.h"

#include <exception>
#include <vector>

#include "desk_state.h"
#include "legend_tree.h"
#include "library_binding.h"
#include "messages.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

constexpr int kSmallCellClasses = 254;

// The new grid while it is written: abandoned unless finished.
class NewGrid {
public:
    ~NewGrid() {
        if (grid_)
            lib::ovCancelGridCreate(grid_);
    }
    GridHeader **Slot() { return &grid_; }
    GridHeader *Get() const { return grid_; }
    ApiErrorCode Finish() {
        const ApiErrorCode code = lib::ovFinishGridCreate(grid_);
        // A failed finish leaves the record to be cancelled (the grid library ignores a cancel
        // of a record it has already discarded).
        if (code == 0)
            grid_ = nullptr;
        return code;
    }

private:
    GridHeader *grid_ = nullptr;
};

// The progress window of the run: its Cancel button hidden while it is shown.
class RunProgress {
public:
    RunProgress() {
        ShowProgress("Grid Reclass");
        if (TProgress *window = ProgressWindow()) {
            window->CancelButton->hide();
            window->Gauge1->SetProgress(0);
        }
    }
    ~RunProgress() {
        HideProgress();
        if (TProgress *window = ProgressWindow())
            window->CancelButton->show();
    }
    void At(int percent) {
        if (TProgress *window = ProgressWindow())
            window->Gauge1->SetProgress(percent);
    }
};

// A failure the grid library reported: its text through ShowApiError.
bool Failed(uint32_t code) {
    Desk().LastResultCode = code;
    ShowApiError();
    return false;
}

} // namespace

bool TGRCReclass::WriteNewGrid(const std::string &output) {
    GridHeader *grid = Desk().CurrentGrid;
    int classes = 0;
    for (forms::TTreeNode *n = TreeView2->GetFirst(); n; n = n->GetNext())
        if (IsClass(n) && !IsNullClass(n))
            ++classes;
    const uint8_t dataKind = classes <= kSmallCellClasses ? 2 : 0;
    const std::string description = std::string(grid->description ? grid->description : "") +
                                     "Reclassed";
    NewGrid out;
    if (lib::ovCreateGrid(out.Slot(), output.c_str(), grid->coordSys ? grid->coordSys : "",
                          grid->xmin, grid->xmax, grid->ymin, grid->ymax, grid->ncols, grid->nrows,
                          OV_GRID_CLASSIFIED, dataKind, description.c_str()) != 0 ||
        !out.Get()) {
        ShowInfo("Error in create grid");
        return false;
    }
    // New indices in tree order; "NULL Class" stands for no class.
    std::vector<std::pair<const QStringList *, uint16_t>> targets;
    for (forms::TTreeNode *n = TreeView2->GetFirst(); n; n = n->GetNext()) {
        if (!IsClass(n))
            continue;
        uint16_t index = 0;
        if (!IsNullClass(n)) {
            const std::string label = ClassPath(n).toStdString();
            if (lib::ovAddGRCDictItem(out.Get(), &index, label.c_str(), 0.0, ClassColour(n)) != 0) {
                ShowInfo("Error adding class");
                return false;
            }
        }
        targets.push_back({AssignedTo(n), index});
    }
    // The map from every old index to its new one; an old class found in no list maps to 0.
    const ClassDictionary *dict = grid->classDictionary;
    const int highest = dict ? dict->highestIndex : 0;
    std::vector<uint16_t> map(static_cast<size_t>(highest) + 1, 0);
    for (int q = 1; q <= highest; ++q) {
        const ClassEntry *entry = dict->entries ? dict->entries[q] : nullptr;
        if (!entry)
            continue;
        const QString label = ClassLabel(*entry);
        for (const auto &[list, index] : targets)
            if (list && list->contains(label, Qt::CaseInsensitive)) {
                map[static_cast<size_t>(q)] = index;
                break;
            }
    }
    {
        RunProgress progress;
        std::vector<uint16_t> row(grid->ncols);
        for (int r = 0; r < grid->nrows; ++r) {
            progress.At(grid->nrows > 1 ? r * 100 / (grid->nrows - 1) : 100);
            if (uint32_t code = lib::ovReadGRCRow(grid, uint16_t(r), 0, grid->ncols, row.data()))
                return Failed(code);
            for (uint16_t &cell : row)
                cell = cell < map.size() ? map[cell] : 0;
            if (uint32_t code = lib::ovWriteGRCRow(out.Get(), uint16_t(r), 0, grid->ncols, row.data()))
                return Failed(code);
        }
    }
    if (uint32_t code = out.Finish())
        return Failed(code);
    return true;
}

void TGRCReclass::Button11Click(forms::TObject *) {
    SetModalResult(forms::mrNone);
    if (!Desk().CurrentGrid || !VerifyAssignment(true))
        return;
    std::string output = Edit7->Text().toStdString();
    const int32_t checked = CheckOutputFileName(output, "tab");
    Edit7->SetText(QString::fromStdString(output));
    if (checked != 0)
        return;
    if (!WriteNewGrid(output)) {
        SetModalResult(forms::mrCancel);
        return;
    }
    try {
        OpenGridResult(output);
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
    SetModalResult(forms::mrOk);
}

} // namespace ovdesk
