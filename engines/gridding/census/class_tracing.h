// Class region tracing: every connected area of a class in the touched range of the window
// becomes a row with its outline as a region object, the outlines of the areas nested in it
// as its holes, and the sum (or density) of the values on its cells. Nested areas are
// written before the area that holds them.
#pragma once
#include "class_window.h"

#include "bvtables32.h"

namespace census {

// Edge codes and walking directions along the cell edges of the window.
enum Direction : int32_t { kSouth = 1, kEast = 2, kNorth = 4, kWest = 8 };

// Lattice vertex (column, row): the lower-left corner of window cell (column, row).
struct Vertex {
    int32_t column = 0, row = 0;
    bool operator==(const Vertex &) const = default;
};

// Traces, fills and writes every area; 0, or 0x20000100 when the progress callback answers
// 0 (called with 100 row / window rows after each row of the touched range). A row that
// cannot be appended shows "MIInsertRow ERROR" and the run goes on.
ApiErrorCode TraceClassAreas(ClassWindow *window, TableHandle table, bool densities,
                             ProgressCallback progress);

} // namespace census
