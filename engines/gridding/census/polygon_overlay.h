// The polygon overlay: the data table's values spread over a value grid, summed over a class
// grid of the update table's regions, and written back into the update table's column.
#pragma once
#include "region_value_grid.h"

#include "bvcells/api_error.h"

#include <cstdint>
#include <string>

namespace census {

struct OverlayRequest {
    const char *updateTable = nullptr;
    const char *dataTable = nullptr;
    int32_t dataColumn = 0;
    int32_t updateColumn = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double cellSize = 0;
    ProgressCallback progress = nullptr;
};

// The whole run; 0 or an ApiErrorCode. The temporary grids and table, with the placeholder
// files their names came from, are deleted on every return.
ApiErrorCode RunPolygonOverlay(const OverlayRequest &request);

// The leading decimal integer of a text (blanks skipped), 0 when there is none.
int32_t LeadingInteger(const char *text);

} // namespace census
