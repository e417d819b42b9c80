/*
 * Helpers that list the host's mappable tables and hand a table over to the spatial library as a
 * file. A caller picks a name from the list and passes it to MakeObjectTableReadable, which
 * commits edits and then either returns the table's own path or makes a copy. When the result is
 * marked temporary, the caller must remove it with DeleteTableFiles after use.
 */
#include "object_tables.h"

#include "host_bridge.h"
#include "library_binding.h"
#include "ovforms/controls.h"
#include "ovwin/files.h"
#include "result_display.h"
#include "tool_helpers.h"

namespace ovdesk {

void ListObjectTables(forms::TListBox &tables, const std::string &typeDigits) {
    tables.Clear();
    int32_t n = HostEvalInt("NumTables()");
    for (int32_t i = 1; i <= n; ++i) {
        std::string number = std::to_string(i);
        std::string name = HostEvalText("TableInfo (" + number + ",1)");
        std::string type = HostEvalText("TableInfo (" + number + ",3)");
        // The type is searched as a substring of typeDigits. An empty type would be found in any
        // string, so it is ruled out first.
        if (type.empty() || typeDigits.find(type) == std::string::npos)
            continue;
        if (HostEvalText("TableInfo (" + number + ",5)") == "T")
            tables.AddItem(QString::fromStdString(name));
    }
}

std::string UnitsOfCoordSys(const std::string &coordSys) {
    char units[256] = {};
    if (!lib::ovGetUnitsFromCoordSys || lib::ovGetUnitsFromCoordSys(coordSys.c_str(), units) != 0)
        return {};
    units[255] = 0;
    return units;
}

void DeleteTableFiles(const std::string &tab) {
    if (tab.empty())
        return;
    for (const char *ext : {".tab", ".dat", ".id", ".ind", ".map"}) {
        std::string file = ChangeFileExt(tab, ext);
        if (win::FileExists(file))
            win::DeleteFile(file);
    }
}

namespace {

// On failure the path stays empty while temporary is true. DeleteTableFiles returns at once on an
// empty path, so the caller's clean-up needs no special case.
ObjectSource Copy(const std::string &name) {
    ObjectSource source;
    source.temporary = true;
    try {
        source.path = CopyTableColumns(name, "*");
    } catch (const HostError &) {
        // A copy that failed leaves no table to read, which the extraction then reports.
    }
    return source;
}

} // namespace

Readable MakeObjectTableReadable(const std::string &name, const std::string &type,
                                 bool commitAnyType, const std::string &copyTypes,
                                 ObjectSource *source) {
    // Edits are committed before any copy is made or file is opened.
    if ((commitAnyType || type == "1" || type == "5") && !CommitUnsavedEdits(name))
        return Readable::Cancelled;
    if (!type.empty() && copyTypes.find(type) != std::string::npos) {
        *source = Copy(name);
        return Readable::Ready;
    }
    std::string path;
    switch (OpenableTableFile(name, &path)) {
    case TableFile::Readable:
        *source = ObjectSource{path, false};
        return Readable::Ready;
    case TableFile::NeedsCopy:
        *source = Copy(name);
        return Readable::Ready;
    case TableFile::Refused:
        break;
    }
    return Readable::Refused;
}

} // namespace ovdesk
