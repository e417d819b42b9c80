// Editing a grid's colours from the Grid Manager and the Grid Legends window.
#pragma once
#include "bvcells/grid_records.h"

namespace ovdesk {

// The colour-ramp and relief-shading editor on a numeric grid, applied to the display and
// saved; relief shading is offered only when the grid file may be written. False after a
// failure (shown) or a cancel.
bool EditNumericColours(GridHeader *grid);

} // namespace ovdesk
