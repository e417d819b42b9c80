// Colour ramps of numeric grids.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>

namespace cells {

// Gives a numeric grid without stops the user's default colour profile from the registry,
// or the built-in five-colour ramp by percentages; 0 or a code.
uint32_t MakeDefaultRamp(GridHeader &grid);

} // namespace cells
