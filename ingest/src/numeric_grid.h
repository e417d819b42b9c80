// The numeric grid a reader makes from its identification record: <base>.tab beside
// <base>.grd with the record's clause, extents and description, and a z-units field.
#pragma once
#include "grid_writer.h"
#include "ovingest/ovingest.h"

#include <array>
#include <cstdint>
#include <string>

namespace ingest {

// The grid's z-units field: the code, then the name (the terminator included).
using ZUnitsField = std::array<uint8_t, 1 + sizeof(IMPORTINFO::unitsName)>;

// The record's own code and name.
ZUnitsField ZUnitsOf(const IMPORTINFO &info);
// A code with a name of the reader's own ("metres"); an empty name leaves the field's text
// empty.
ZUnitsField ZUnitsNamed(uint16_t code, const char *name);

// Null (with the grid library's last error set) when the grid cannot be made.
GridHandle CreateNumericGrid(const std::string &base, const IMPORTINFO &info, uint32_t ncols,
                             uint32_t nrows, const ZUnitsField &units);

} // namespace ingest
