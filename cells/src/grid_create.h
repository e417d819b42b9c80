// The header rewrite that finishing and closing share.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace cells {

// Writes the record's header (and a classified grid's dictionary with a trailer) into its
// existing grid file and clears dirty; 0 or a code (not set as the last error).
uint32_t RewriteHeader(GridHeader &grid);

} // namespace cells
