// Grid Info's capture: the table of the positions queried, one column per active grid.
#include <QString>

#include <set>

#include "desk_state.h"
#include "grid_info_form.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "legend_form.h"
#include "messages.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// The grid's column: its file name without extension as a host name (a leading digit gets
// "_", below 32 host bytes, only letters, digits and "_", letters of any script under a
// Chinese, Japanese or Korean language), made unique among the columns before it.
std::string CaptureColumnName(const GridHeader &grid, std::set<std::string> *taken) {
    // The taken set holds upper-case names, so names differing only in case collide. With "dem"
    // used, a second "DEM" fails to insert and becomes "DEM_2", then "DEM_3". A grid named "x"
    // becomes "x_2", because the caller reserves X and Y. An empty base falls back to "Grid".
    const std::string base = LegendTableName(grid.path ? grid.path : "");
    std::string name = base.empty() ? std::string("Grid") : base;
    for (int n = 2; !taken->insert(QString::fromStdString(name).toUpper().toStdString()).second;
         ++n) {
        const std::string suffix = "_" + std::to_string(n);
        std::string stem = base.empty() ? std::string("Grid") : base;
        // The stem is shortened from its end until stem and suffix fit 31 host bytes: a 31-letter
        // name with "_2" keeps 29 letters. It is cut as Unicode text, not byte by byte, because a
        // character may take several bytes.
        while (!stem.empty() && AnsiNameLength(stem + suffix) > 31)
            stem = QString::fromStdString(stem).chopped(1).toStdString();
        name = stem + suffix;
    }
    return BareName(name);
}

} // namespace

// Looks through the names of the host's open tables, numbered from 1. The host is asked each time
// because the user can close the table there without this window knowing.
bool TGridInfo::CaptureTableOpen() const {
    const int32_t count = HostEvalInt("numTables()");
    for (int32_t t = 1; t <= count; ++t)
        if (HostEvalText("tableInfo (" + std::to_string(t) + ", 1)") == captureTable_)
            return true;
    return false;
}

// The table's columns are fixed when capture starts, one for each grid active then. This ends the
// capture when the Grid Manager's hook reports a change, since later rows might not match those
// columns.
void TGridInfo::EndCapture() {
    if (CheckBoxCapture->Checked() && CaptureTableOpen())
        CheckBoxCapture->SetChecked(false);
}

void TGridInfo::CheckBoxCaptureClick(forms::TObject *) {
    // This comes before the look at the box, so a table left from an earlier capture is saved or
    // dropped whether the box was ticked or cleared. The Create Table below then finds the name
    // free.
    if (CaptureTableOpen())
        SaveCaptureTable();
    if (!CheckBoxCapture->Checked())
        return;
    // Tracking is switched off so that rows come from single queries and not from every cursor
    // movement.
    CheckBox1->SetChecked(false);
    CancelStatusCallBack();

    std::string columns;
    std::set<std::string> taken{"X", "Y"};
    TGridManager *manager = Desk().GridManager.Get();
    const std::vector<GridHeader *> &grids = Desk().OpenGridList;
    for (size_t entry = 0; manager && entry < grids.size(); ++entry) {
        // Grids and list boxes share their index, but the list may hold fewer entries, so the
        // count is tested before the box is read. GridInfoAt walks the same order when it writes a
        // row.
        if (int(entry) >= manager->CheckNListBox1->Count() ||
            !manager->CheckNListBox1->Checked(int(entry), kActiveColumn))
            continue;
        const GridHeader &grid = *grids[entry];
        columns += CaptureColumnName(grid, &taken) +
                   (grid.gridType == OV_GRID_CLASSIFIED ? " char(50), " : " Float, ");
    }
    if (columns.empty()) {
        ShowInfo("No active grids to capture");
        CheckBoxCapture->SetChecked(false);
        return;
    }
    // Each column ends in a comma, as in "dem Float, soil char(50), ", and the last one would
    // break the statement. The empty case has returned above, so rfind finds a comma.
    columns.erase(columns.rfind(','), 1);
    // The front window is noted before Browse opens a new one, so that the user's window can be
    // brought forward again.
    const std::string window = std::to_string(HostEvalInt("FrontWindow()"));
    HostDo("Create Table " + Quote(captureTable_) + " ( X Float, Y Float, " + columns +
           ") File TempFileName$(\"\")");
    HostDo(" Browse * From " + Quote(captureTable_) + " set window " + window +
           " Front run menu command ID 1111");
}

// Ends a capture in one of three ways. Declining the question and cancelling the dialog both drop
// the table and its rows; otherwise the rows are committed to the chosen file and that file is
// opened in its place.
void TGridInfo::SaveCaptureTable() {
    const std::string table = Quote(captureTable_);
    if (!AskYesNo(Tr("Do you want to save the " + captureTable_ + " table?"))) {
        HostDo("Drop Table " + table);
        return;
    }
    SaveDialog1->InitialDir = QString::fromStdString(Desk().LastDirectory);
    SaveDialog1->FileName = "*.tab";
    if (!SaveDialog1->Execute()) {
        HostDo("Drop Table " + table);
        return;
    }
    const std::string output = ChangeFileExt(SaveDialog1->FileName.toStdString(), ".tab");
    Desk().LastDirectory = DirectoryPart(output);
    // The order matters: the commit must write the rows before the temporary table is dropped.
    // Tableinfo (0,1) names the table opened last, which is the saved one, so its browser opens
    // whatever name the user gave.
    HostDo("Set ProgressBars off Commit table " + table + " as " + Quote(output) +
           " Type Native Set ProgressBars on Drop Table " + table + " Open Table " +
           Quote(output) + " Browse * from Tableinfo (0,1)");
}

} // namespace ovdesk
