// The Grid Manager's commands on the current grid that do their work here: closing, copying
// and deleting its table, editing its colours, contouring a classified grid, trimming it to a
// selected region, and handing it to the 3-D viewer.
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <string>

#include "clicked_object.h"
#include "colour_edit.h"
#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "grid_table.h"
#include "grid_trim.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dialogs.h"
#include "ovisoline/ovisoline.h"
#include "ovwin/files.h"
#include "ovwin/process.h"
#include "progress_form.h"
#include "quick_legend_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

// The filter is shared by the dialogs for copying, contouring and trimming, so all three offer
// only tables by default.
constexpr const char *kTableFilter = "MapInfo Tables (*.tab)|*.tab";

// The grid of the selected entry, or null without a selection.
GridHeader *SelectedGrid(const TGridManager &manager) {
    if (manager.CheckNListBox1->ItemIndex() < 0)
        return nullptr;
    // The list decides only whether there is a selection. The grid itself comes from
    // Desk().CurrentGrid, so whatever moves the selection must also update CurrentGrid, and
    // callers still test for null because it may be unset.
    return Desk().CurrentGrid;
}

// The number is resolved to a table name by the host when the statement runs: 3 gives "Close Table
// TableInfo(3, 1)". Host table numbers shift as tables open and close, so build and run the
// statement straight after FindGridTable.
std::string CloseStatement(int32_t table) {
    return "Close Table TableInfo(" + std::to_string(table) + ", 1)";
}

// The files of a host table that a failed write may have left.
void DeleteTableFiles(const std::string &tab) {
    // For "out.tab" this tries out.tab, out.map, out.dat, out.id and out.ind in turn. A write that
    // failed early may have left only some of them, hence the test for each.
    for (const char *extension : {".tab", ".map", ".dat", ".id", ".ind"}) {
        const std::string file = ChangeFileExt(tab, extension);
        if (win::FileExists(file))
            win::DeleteFile(file);
    }
}

} // namespace

void TGridManager::CloseGridClick(forms::TObject *) {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    // A result of 0 means the host has no table for this grid, and then nothing is closed. The
    // grid list is not touched here.
    if (int32_t t = FindGridTable(*grid))
        HostDo(CloseStatement(t));
}

// Copies the files behind the grid's host table to a name the user picks. Exceptions, for example
// from a host query, end in the catch below. A failing library call is instead seen through
// LastResultCode.
void TGridManager::CopyGridClick(forms::TObject *) {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    try {
        const int32_t t = FindGridTable(*grid);
        if (!t)
            return;
        const std::string file = GridTableFile(t);
        forms::TSaveDialog dialog(nullptr);
        dialog.Title = "Copy Grid As";
        dialog.DefaultExt = "tab";
        dialog.Filter = kTableFilter;
        dialog.InitialDir = QString::fromStdString(DirectoryPart(file));
        dialog.Options |= forms::ofOverwritePrompt;
        // The suffix replaces the extension, so "dem.tab" is proposed as "dem_copy.tab" in the
        // source's own folder, and accepting the proposal does not target the source.
        dialog.FileName = QString::fromStdString(ChangeFileExt(file, "_copy.tab"));
        if (!dialog.Execute())
            return;
        const std::string target = dialog.FileName.toStdString();
        const QString folder = QFileInfo(dialog.FileName).absolutePath();
        if (!QDir(folder).exists())
            QDir().mkdir(folder);
        RunLibraryCall([&] { return lib::ovCopyGrid(file.c_str(), target.c_str()); });
        if (Desk().LastResultCode != 0)
            ShowApiError();
    } catch (const std::exception &e) {
        ShowInfo(Tr("Error copying grid: ") + e.what());
    }
}

// Asks first, then closes the host table and has the library delete the files. Everything needed
// after the close is copied into strings beforehand.
void TGridManager::DeleteGridClick(forms::TObject *) {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    std::string table = grid->tabPath ? grid->tabPath : "";
    // Only the last three characters are swapped, so "dem.grd" is shown as "dem.tab". The length
    // test keeps size() - 3 from wrapping round on a null or very short path. This text serves the
    // question only; the deletion uses the name the host gives.
    if (table.size() >= 3)
        table.replace(table.size() - 3, 3, "tab");
    const std::string path = grid->path ? grid->path : "";
    const std::string question = "Are you sure you want to delete this grid?\n\n\"" + table +
                                 "\" and \n\"" + path + "\"\n\nwill be permanently deleted.";
    if (!AskYesNo(question))
        return;
    const int32_t t = FindGridTable(*grid);
    if (!t)
        return;
    // The file name has to be read while the table is open, because the number t stops identifying
    // it after the close. From there on the code uses this string and no longer touches the grid
    // pointer.
    const std::string file = GridTableFile(t);
    // The host closes the raster first: the grid leaves the list before its files go.
    HostDo(CloseStatement(t));
    RunLibraryCall([&] { return lib::ovDeleteGrid(file.c_str()); });
    if (Desk().LastResultCode != 0)
        ShowApiError();
}

// Both kinds of grid have their own editor, and cancelling either changes nothing here. After a
// class edit only an open quick legend is redrawn; a numeric edit goes through
// RefreshAfterColourEdit.
void TGridManager::ColourClick(forms::TObject *) {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    if (grid->gridType == OV_GRID_CLASSIFIED) {
        if (EditClassColours(grid, this, true) != forms::mrOk)
            return;
        if (TquickLegend *legends = Desk().QuickLegend.Get())
            legends->ShowLegend(legends->GridList->ItemIndex());
        return;
    }
    if (EditNumericColours(grid))
        RefreshAfterColourEdit(CheckNListBox1->ItemIndex());
}

// Brings the views up to date after a numeric colour edit: the quick legend if it is open, then
// the list entry, then the legend tree and shading. The entry is a position in OpenGridList and in
// the list box alike.
void TGridManager::RefreshAfterColourEdit(int entry) {
    DeskState &d = Desk();
    if (TquickLegend *legends = d.QuickLegend.Get())
        legends->ShowLegend(legends->GridList->ItemIndex());
    CheckNListBox1Click(false);
    // The entry can be -1 when nothing is selected, and it must lie inside the list as it stands
    // after the click handler has run.
    if (entry < 0 || entry >= int(d.OpenGridList.size()))
        return;
    GridHeader *grid = d.OpenGridList[size_t(entry)];
    UpdateEntryChecks(entry, grid);
    // The tree and the shading belong to the current grid, so an edit of another entry stops here,
    // as does a grid without numeric details to fill them from.
    if (grid != d.CurrentGrid || !grid->numericInfo)
        return;
    FillNumericLegend(*TreeView1, *grid, TreePictures);
    TreeView1->expandAll();
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    RefreshShading(*grid);
}

// A numeric grid is contoured through its own dialog, while a classified grid goes straight to
// ContourClasses. A numeric grid with zMin equal to zMax is refused, since a flat surface has no
// level to draw a line at.
void TGridManager::ContourClick(forms::TObject *) {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    if (grid->gridType != OV_GRID_CLASSIFIED) {
        if (!grid->numericInfo)
            return;
        if (grid->numericInfo->zMin == grid->numericInfo->zMax) {
            ShowInfo(Tr("Cannot contour Grid. All values identical"));
            return;
        }
        OpenDialog("TContour2");
        return;
    }
    ContourClasses(grid);
}

void TGridManager::ContourClasses(GridHeader *grid) {
    // A grid "soil.grc" gives "soil_contour.tab". With a null path the proposal is just
    // "_contour.tab" and its folder is empty, so the dialog starts in LastDirectory instead.
    const std::string proposed = ChangeFileExt(grid->path ? grid->path : "", "_contour.tab");
    const std::string folder = DirectoryPart(proposed);
    SaveDialog1->Title = "Save Contours As";
    SaveDialog1->Filter = kTableFilter;
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->FileName = QString::fromStdString(proposed);
    SaveDialog1->InitialDir = QString::fromStdString(
        !folder.empty() && win::DirectoryExists(folder) ? folder : Desk().LastDirectory);
    if (!SaveDialog1->Execute())
        return;
    std::string output = ChangeFileExt(SaveDialog1->FileName.toStdString(), ".tab");
    // The folder is remembered before the name is checked, so the next dialog opens there even if
    // this name is then refused.
    Desk().LastDirectory = DirectoryPart(output);
    // A name the host has open, or one the user would not overwrite, is not written.
    if (CheckOutputFileName(output, "tab") != 0)
        return;
    {
        // The engine is bound only for this block. The function pointer and the library object
        // both end at the closing brace, before the result is opened in the host.
        EngineLibrary engine("ovisoline.dll");
        auto contour = engine.Bind<ovGRCContourFn>("ovGRCContour");
        if (!contour)
            return;
        ShowProgress("Contouring...");
        RunLibraryCall([&] { return contour(grid, output.c_str(), &ovUpdateProgress); });
        HideProgress();
    }
    if (Desk().LastResultCode != 0) {
        DeleteTableFiles(output);
        ShowApiError();
        return;
    }
    try {
        OpenGridResult(output);
    } catch (const HostError &) {
        // The table stays written; the host said why it could not show it.
    }
}

// Trims the current grid to the first region in the host's selection and writes the result under a
// name the user chooses. The selection is examined before the dialog, so the user is not asked for
// a name in vain.
void TGridManager::TrimClick() {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    ClickedObject object;
    const int32_t count = HostEvalInt("SelectionInfo (3)");
    if (count > 0)
        object.table = BareName(HostEvalText("SelectionInfo (2)"));
    // Host rows count from 1. Each is fetched so that ".obj" refers to it, and the search stops at
    // the first region: for a line, a region and another region, rowText becomes "2". It stays
    // empty if no row matches or nothing is selected.
    for (int32_t i = 1; i <= count; ++i) {
        HostDo("Fetch Rec " + std::to_string(i) + " from " + object.table);
        if (HostEvalText("str$(" + object.table + ".obj)") == "Region") {
            object.rowText = std::to_string(i);
            break;
        }
    }
    if (object.rowText.empty()) {
        ShowInfo(Tr("No polygon object selected"));
        return;
    }
    const std::string tab = grid->tabPath ? grid->tabPath : "";
    forms::TSaveDialog dialog(nullptr);
    dialog.DefaultExt = "tab";
    dialog.Filter = kTableFilter;
    dialog.Title = "Save Trimmed Grid As";
    dialog.InitialDir = QString::fromStdString(Desk().LastDirectory);
    // Only the file part is proposed, as the folder comes from InitialDir: "dem.tab" appears as
    // "dem_trim.tab".
    dialog.FileName = QString::fromStdString(FilePart(ChangeFileExt(tab, "_trim.tab")));
    if (!dialog.Execute())
        return;
    std::string output = ChangeFileExt(dialog.FileName.toStdString(), ".tab");
    Desk().LastDirectory = DirectoryPart(output);
    if (CheckOutputFileName(output, "tab") != 0)
        return;
    TrimGridToRegion(object, "  noselect ", grid, output,
                     {output, ChangeFileExt(output, ".grd"), ChangeFileExt(output, ".grc")});
}

void TGridManager::Run3DViewerClick() {
    GridHeader *grid = SelectedGrid(*this);
    if (!grid)
        return;
    if (grid->gridType == OV_GRID_CLASSIFIED) {
        ShowInfo(Tr("Cannot view a Classified Grid in 3D"));
        return;
    }
    // The whole path as the one argument, never through a shell.
    const std::string viewer = Desk().ProgramDirectory + "Kestrane";
    win::ProcessOptions options;
    options.workingDirectory = Desk().ProgramDirectory;
    win::Process process;
    // The existence test comes first, so no start is attempted for a missing program; both
    // failures end in the same message.
    if (!win::FileExists(viewer) ||
        !process.Start(viewer, {grid->path ? grid->path : ""}, options)) {
        ShowInfo(Tr("The 3D viewer could not be started: ") + viewer);
        return;
    }
    // The process object is local to this method, so the viewer is released from it before it goes
    // out of scope.
    process.Detach();
    // No library call has set a result here, so a failure left by an earlier command is cleared by
    // hand.
    Desk().LastResultCode = 0;
}

// Needs no selected grid. The message comes first because the menu command hands over to the
// user's click in the map.
void TGridManager::MakeDrapeClick() {
    ShowInfo(Tr("Click in map window to create a Drape File"));
    HostDo("Run Menu Command ID 1119");
}

} // namespace ovdesk
