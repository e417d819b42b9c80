// The region exception table: the parts of a region table that are smaller than one cell
// ("Small") or sliver-shaped ("Sliver"), with their outlines.
#pragma once
#include "region_value_grid.h"

#include "bvcells/api_error.h"

#include <cstdint>
#include <string>

namespace census {

struct ExceptionRequest {
    const char *regionTable = nullptr;
    const char *exceptionTable = nullptr;
    const char *coordSys = nullptr;
    int32_t valueColumn = 0;
    int32_t nameColumn = 0;
    double cellSize = 0;
    double sliverTolerance = 0;
    ProgressCallback progress = nullptr;
};

// The whole run; 0 or an ApiErrorCode (0x20000191 | table error << 12 when the region table
// cannot be opened or read or the exception table not made, 0x20000100 cancelled; the
// exception table is dropped then).
ApiErrorCode RunPolygonsException(const ExceptionRequest &request);

// A row's text: name, area, sliver mark, small mark, each followed by a TAB; empty when
// neither mark is set.
std::string ExceptionRowText(const RegionPart &part, double cellSize, double sliverTolerance);

} // namespace census
