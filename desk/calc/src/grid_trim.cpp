// The grid trim map tool: the Grid Manager's current grid cut to the region clicked in a map
// window through the spatial library's ovTrimGrid, saved under a name the user chooses and
// opened and mapped in the host.
#include <QString>

#include "grid_trim.h"

#include "clicked_object.h"
#include "desk_state.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dialogs.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

void GridTrim() {
    GridHeader *grid = Desk().CurrentGrid;
    if (!grid) {
        ShowInfo(Tr("Please choose the grid to trim in the Grid Manager."));
        return;
    }
    ClickedObject object;
    if (!FindClickedObject(false, &object))
        return;
    const std::string tab = grid->tabPath ? grid->tabPath : "";
    forms::TSaveDialog dialog(nullptr);
    dialog.DefaultExt = "tab";
    dialog.Filter = "MapInfo Tables (*.tab)|*.tab";
    dialog.Title = "Save Trimmed Grid As";
    dialog.InitialDir = QString::fromStdString(DirectoryPart(tab));
    dialog.FileName = QString::fromStdString(FilePart(ChangeFileExt(tab, "_Trim.tab")));
    if (!dialog.Execute())
        return;
    std::string output = dialog.FileName.toStdString();
    if (CheckOutputFileName(output, "tab") != 0)
        return;
    TrimGridToRegion(object, "  ", grid, output, {output});
}

} // namespace

void TrimGridToRegion(ClickedObject &object, const std::string &selectTail, GridHeader *grid,
                      const std::string &output, std::initializer_list<std::string> leftovers) {
    const ClickedCopy copy(object);
    if (!PrepareClickedTable(object, selectTail))
        return;
    ShowProgress("Trimming Grid");
    RunLibraryCall([&] {
        return lib::ovTrimGrid(object.path.c_str(), object.row, grid, output.c_str(),
                               &ovUpdateProgress);
    });
    HideProgress();
    DeleteCopy(object);
    if (Desk().LastResultCode != 0) {
        FinishLibraryCall(leftovers);
        return;
    }
    OpenGridResult(output);
}
} // namespace ovdesk

OVDESK_API void callGridTrim(void) {
    ovdesk::RunToolExport("Trim Grid", &ovdesk::GridTrim);
}
