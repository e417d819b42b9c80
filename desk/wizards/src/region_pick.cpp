/*
 * Finds the region under the user's click through host expressions, then settles which table file
 * and row a library can read it from. FindPickedRegion comes first and fills a PickedRegion.
 * BoundingRegion::Prepare takes that and either has the host export the single row, through the
 * selection ovCos, or points at the region's own table once pending edits are saved. The copied
 * flag set there tells DeleteCopy whether there are files to remove.
 */
#include "region_pick.h"

#include "host_bridge.h"
#include "messages.h"
#include "point_tool_parts.h"

namespace ovdesk {

namespace {

bool StartsWith(const std::string &text, const char *prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool FindPickedRegion(PickedRegion *region) {
    // The click is read back as coordinates in the session's coordinate system, so this must be
    // set before the search.
    HostDo("Set CoordSys window frontwindow()");
    int32_t hits = HostEvalInt("SearchPoint (frontwindow() , CommandInfo(1) , CommandInfo(2) )");
    if (hits == 0)
        return false;
    for (int32_t i = 1; i <= hits; ++i) {
        std::string table = BareName(HostEvalText("SearchInfo(" + std::to_string(i) + ", 1)"));
        int32_t row = HostEvalInt("SearchInfo (" + std::to_string(i) + ",2)");
        HostDo("Fetch rec " + std::to_string(row) + " from " + table);
        // The Fetch makes the row current, and table.obj reads the current row. A region of two
        // polygons fails the second test and the loop goes on to the next hit.
        if (HostEvalText("str$(" + table + ".obj)") == "Region" &&
            HostEvalInt("ObjectInfo(" + table + ".obj, 21)") == 1) {
            region->table = table;
            region->row = row;
            return true;
        }
    }
    ShowInfo(Tr("Please select a simple Region object"));
    return false;
}

bool AgreeToSaveEdits() {
    return AskOkCancel(
        Tr("Table has unsaved Edits.  Select OK to save and continue, Cancel to abort"));
}

bool BoundingRegion::Prepare(const PickedRegion &region, const std::string &pointSystem,
                             const std::string &copyClause) {
    const std::string &t = region.table;
    // Tables with these name prefixes are copied even without a clause.
    bool copy = StartsWith(t, "Cosmetic") || StartsWith(t, "Query");
    if (!copy && !copyClause.empty())
        copy = HostEvalText("tableinfo(" + t + ",29)") != pointSystem;
    if (copy) {
        std::string temporary = HostEvalText("TempFileName$(\"\")");
        try {
            HostDo("select * from " + t + " where RowID = " + std::to_string(region.row) +
                   " into \"ovCos\" noselect ");
        } catch (const HostError &) {
            // The commit below, or ovfacet, reports the missing region.
        }
        // Turns a name ending in .TMP into one ending in .Tab: A1.TMP loses two characters and
        // A1.T gains "ab".
        table = temporary.substr(0, temporary.size() >= 2 ? temporary.size() - 2 : 0) + "ab";
        // Set ahead of the commit, so that files left by a commit that throws are still removed by
        // the destructor.
        copied = true;
        row = 1;
        std::string clause = copyClause.empty() ? "" : copyClause + " ";
        HostDo("set progressbars off Commit Table \"ovCos\" as " + Quote(temporary) + " " +
               clause + "set progressbars on");
        return true;
    }
    table = HostEvalText("TableInfo(" + t + ",19)");
    row = region.row;
    if (HostEvalText("TableInfo (" + t + ",9)") == "T") {
        if (!AgreeToSaveEdits())
            return false;
        // Saved as it stands: a clause here would have the host rewrite the user's table in
        // another system.
        HostDo("Set ProgressBars off Commit Table " + t + " Set ProgressBars on");
    }
    return true;
}

void BoundingRegion::DeleteCopy() {
    if (copied)
        DeleteTableFiles(table);
    copied = false;
}

} // namespace ovdesk
