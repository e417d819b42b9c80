// The host's raster table of a displayed grid: the open table of type 4 whose file is the
// grid's .tab (compared trimmed and in upper case).
#pragma once
#include <cstdint>
#include <string>

#include "bvcells/grid_records.h"

namespace ovdesk {

// The grid's table name as the host's table files are compared with it: its .tab name with
// the last three characters replaced by "tab", trimmed and in upper case.
std::string GridTableKey(const GridHeader &grid);
// The number of the grid's raster table, 0 when none is open. Host failures throw HostError.
int32_t FindGridTable(const GridHeader &grid);
// The table's file as the host names it ("Tableinfo(t,19)").
std::string GridTableFile(int32_t table);

} // namespace ovdesk
