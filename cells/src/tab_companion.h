// The host table file (.tab) that registers a grid file as a raster.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>
#include <string>

namespace cells {

// Writes the .tab of a finished grid at its tabPath: 0, 0x20000102 when it cannot be
// written, 0x2000016E when a text of the record would break a line of it.
uint32_t WriteTabCompanion(const GridHeader &grid);
// The grid file that a .tab names on its first "File" line; false when there is none.
bool ResolveTabGridFile(const std::string &tabPath, std::string *gridPath);
// True for a text that can stand between double quotes on one line.
bool QuotableText(const std::string &text);

} // namespace cells
