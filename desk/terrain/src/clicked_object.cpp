/*
 * Finds the object under a map click and turns its table into a file and row that can be opened.
 * FindClickedObject fills table and rowText, and PrepareClickedTable derives path and row from
 * them, so the search has to succeed first. For a cosmetic or query table the row goes through a
 * temporary table, whose reserved name marks the object for DeleteCopy.
 */
#include "clicked_object.h"

#include "host_bridge.h"
#include "messages.h"
#include "ovwin/files.h"

namespace ovdesk {

bool FindClickedObject(bool lines, ClickedObject *found) {
    if (HostEvalInt("WindowInfo(FrontWindow(), 3)") != 1)
        return false;
    const int32_t hits = HostEvalInt("SearchPoint (frontwindow(), commandInfo(1), commandInfo(2))");
    if (hits == 0)
        return false;
    for (int32_t i = 1; i <= hits; ++i) {
        const std::string name = BareName(HostEvalText("SearchInfo (" + std::to_string(i) + ",1)"));
        const std::string rowText =
            std::to_string(HostEvalInt("SearchInfo (" + std::to_string(i) + ",2)"));
        // Fetch makes the hit the table's current row, so the .obj expression below reads this
        // object and not another row's.
        HostDo("Fetch Rec " + rowText + " from " + name);
        const std::string type = HostEvalText("str$(" + name + ".obj)");
        if (lines ? (type == "Line" || type == "Polyline") : type == "Region") {
            found->table = name;
            found->rowText = rowText;
            return true;
        }
    }
    ShowInfo(
        Tr(lines ? "Please select a Line or Polyline object." : "Please select a Region object."));
    return false;
}

bool PrepareClickedTable(ClickedObject &object, const std::string &selectTail) {
    const std::string &table = object.table;
    if (table.compare(0, 8, "Cosmetic") == 0 || table.compare(0, 5, "Query") == 0) {
        const std::string tmp = HostEvalText("TempFileName$(\"\")");
        try {
            HostDo("select * from " + table + " where RowID = " + object.rowText + " into " +
                   Quote("ovCos") + selectTail);
        } catch (const HostError &) {
            // An earlier copy of the same name stands in; the commit below reports a real fault.
        }
        object.temporary = tmp;
        HostDo("set progressbars off Commit Table " + Quote("ovCos") + " as " + Quote(tmp) +
               " set progressbars on");
        // The select asks for a single RowID, so the object is row 1 of the copy whatever its row
        // in the source.
        object.row = 1;
        // The last two characters give way to "ab", so a name ending in x1.tmp becomes x1.tab.
        object.path = tmp.size() >= 2 ? tmp.substr(0, tmp.size() - 2) + "ab" : tmp;
        return true;
    }
    object.path = HostEvalText("TableInfo(" + table + ",19)");
    object.row = int32_t(std::stol(object.rowText));
    if (HostEvalText("TableInfo (" + table + ",9)") == "T") {
        if (!AskOkCancel(
                Tr("Table has unsaved Edits.  Select OK to save and continue, Cancel to abort")))
            return false;
        HostDo("Set ProgressBars off Commit Table " + table + " Set ProgressBars on");
    }
    return true;
}

void DeleteCopy(const ClickedObject &object) {
    // The base-table branch leaves temporary empty, so a base table's own files are not touched
    // here.
    if (object.temporary.empty() || object.path.size() < 4)
        return;
    // Dropping four characters turns x1.tab into x1, to which each extension is then added.
    const std::string base = object.path.substr(0, object.path.size() - 4);
    for (const char *extension : {".tab", ".dat", ".id", ".ind", ".map"})
        if (win::FileExists(base + extension))
            win::DeleteFile(base + extension);
}

} // namespace ovdesk
