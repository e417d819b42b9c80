// Editing a grid's colours from the Grid Manager and the Grid Legends window.
#pragma once
#include <cstdint>

#include "bvcells/grid_records.h"

class QWidget;

namespace ovdesk {

// The colour-ramp and relief-shading editor on a numeric grid, applied to the display and
// saved; relief shading is offered only when the grid file may be written. False after a
// failure (shown) or a cancel.
bool EditNumericColours(GridHeader *grid);

// The Dictionary Editor on a classified grid, owned by owner. After OK (1) the grid file is
// rewritten and the host redrawn; with packing allowed and "&Pack on Exit" ticked the
// dictionary is packed first, and grid then names the reopened grid. 2 after a cancel.
int32_t EditClassColours(GridHeader *&grid, QWidget *owner, bool packAllowed);

} // namespace ovdesk
