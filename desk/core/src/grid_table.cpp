/*
 * Finds the host table that shows a grid by asking the host for the type and file of its open
 * tables and comparing each file name with a key built from the grid's own path.
 */
#include "grid_table.h"

#include <QString>

#include "host_bridge.h"

namespace ovdesk {

namespace {

std::string Key(const std::string &file) {
    return QString::fromStdString(file).trimmed().toUpper().toStdString();
}

} // namespace

std::string GridTableKey(const GridHeader &grid) {
    std::string name = grid.tabPath ? grid.tabPath : "";
    // Shorter names stay as they are, because size() - 3 would wrap round.
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, "tab");
    return Key(name);
}

int32_t FindGridTable(const GridHeader &grid) {
    const std::string wanted = GridTableKey(grid);
    const int32_t count = HostEvalInt("NumTables()");
    for (int32_t t = 1; t <= count; ++t) {
        const std::string n = std::to_string(t);
        if (HostEvalText("TableInfo(" + n + ", 3)") != "4")
            continue;
        if (Key(GridTableFile(t)) == wanted)
            return t;
    }
    return 0;
}

std::string GridTableFile(int32_t table) {
    return HostEvalText("Tableinfo(" + std::to_string(table) + ",19)");
}

} // namespace ovdesk
