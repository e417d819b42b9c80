// The natural-neighbour interpolation bounded by a region picked from the map: the waiting
// wizard's PickStep finds the first simple region under the click, gives ovblend a table it
// can read (a one-row copy when the region lies in a cosmetic layer, a query or another
// coordinate system), runs the interpolation with the settings of NN_2 and NN_3 and frees
// the wizard.
#include "interpolate_wizard_form.h"

#include "desk_state.h"
#include "host_bridge.h"
#include "interpolate_page_parts.h"
#include "map_capture.h"
#include "messages.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

using namespace interpolate;

namespace {

bool StartsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The end of a pick run, whichever way it goes: the copied region's files are deleted and
// the wizard is freed (unless the user kept it), last of all, since the wizard runs this.
class PickRunEnd {
public:
    ~PickRunEnd() {
        DeleteCopy();
        if (!keepWizard)
            Desk().PickWizards[int(PickWizard::Interpolation)].Free();
    }
    void DeleteCopy() {
        if (copy.empty())
            return;
        std::string base = copy.substr(0, copy.size() >= 4 ? copy.size() - 4 : 0);
        for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"})
            DeleteIfExists(base + ext);
        copy.clear();
    }
    std::string copy; // the copy's .tab, while it may exist
    bool keepWizard = false;
};

} // namespace

void TInterpolateWizard::PickStep() {
    HostDo("Set CoordSys window frontwindow()");
    int32_t hits = HostEvalInt("SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )");
    if (hits == 0)
        return;
    std::string table;
    int32_t row = 0;
    bool found = false;
    for (int32_t i = 1; i <= hits && !found; ++i) {
        table = BareName(HostEvalText("SearchInfo(" + std::to_string(i) + ", 1)"));
        row = HostEvalInt("SearchInfo (" + std::to_string(i) + ",2)");
        HostDo("Fetch rec " + std::to_string(row) + " from " + table);
        found = HostEvalText("str$(" + table + ".obj)") == "Region" &&
                HostEvalInt("ObjectInfo(" + table + ".obj, 21)") == 1;
    }
    if (!found) {
        ShowInfo(Tr("Please select a simple Region object"));
        return;
    }

    PickRunEnd end; // frees this wizard: nothing of it may be used after it goes
    EndMapPick(PickWizard::Interpolation);
    std::string clause = HostEvalText("tableinfo(" + table + ",29)");
    // The points' system enters the statements below only as bvterra writes it.
    std::string pointSystem = RewrittenCoordClause(PointCoordSys);
    if (pointSystem.empty()) {
        ShowInfo(Tr("The coordinate system of the points cannot be given to the host: ") +
                 PointCoordSys);
        return;
    }
    std::string regionTable;
    int32_t regionRow = row;
    if (StartsWith(table, "Cosmetic") || StartsWith(table, "Query") || clause != PointCoordSys) {
        std::string temporary = HostEvalText("TempFileName$(\"\")");
        try {
            HostDo("select * from " + table + " where RowID = " + std::to_string(row) +
                   " into \"ovCos\" noselect ");
        } catch (const HostError &) {
            // The run below reports the missing region.
        }
        regionTable = temporary.substr(0, temporary.size() >= 2 ? temporary.size() - 2 : 0) + "ab";
        end.copy = regionTable;
        HostDo("set progressbars off Commit Table \"ovCos\" as " + Quote(temporary) + " " +
               pointSystem + " set progressbars on");
        regionRow = 1;
    } else {
        regionTable = HostEvalText("TableInfo(" + table + ",19)");
        if (HostEvalText("TableInfo (" + table + ",9)") == "T") {
            if (!AskOkCancel(Tr("Table has unsaved Edits.  Select OK to save and continue, "
                                "Cancel to abort"))) {
                end.keepWizard = true;
                return;
            }
            HostDo("Set ProgressBars off Commit Table " + table + " " + pointSystem +
                   " Set ProgressBars on");
        }
    }
    std::string output = Str(Nn2FileEdit->Text());
    int16_t boundary = int16_t(Nn2Boundary->ItemIndex());
    if (!RunNaturalNeighbour(boundary, regionTable, regionRow))
        return;
    HideProgress();
    end.DeleteCopy();
    if (FinishLibraryCall({output, ChangeFileExt(output, ".grd")}) == RunResult::Succeeded)
        OpenGridResult(output);
}

} // namespace ovdesk
