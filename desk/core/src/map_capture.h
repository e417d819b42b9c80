// Input from the map for the terrain and inspection tools: a line's two ends or one point,
// in the coordinate system of the current grid and on that grid. mode 0: the gesture the
// host's map tool just reported; mode 1: the first selected object. Each refusal has told
// the user before its code is returned.
#pragma once
#include <cstdint>
#include <string>

struct GridHeader;

namespace ovdesk {

// 0, or 1 (click on empty map), 2 (mode 0: not a line), 3 (mode 1: not a line), 4 (the
// grid's coordinate system could not be applied), 5 (an end off the grid).
int32_t GetLineFromMap(int32_t mode, double *x1, double *y1, double *x2, double *y2);
// 0, or 3 (mode 1: not a point), 4, 5 (off the grid widened by half a cell).
int32_t GetPointFromMap(int32_t mode, double *x, double *y);
// The grid's coordinate clause as bvterra parses it and writes it back (one line, its own
// words); empty when the grid has none or bvterra does not take it.
std::string GridCoordClause(const GridHeader &grid);
// Any coordinate clause as bvterra parses it and writes it back, the only form in which a
// clause read from a file enters a host statement; empty when bvterra does not take it.
std::string RewrittenCoordClause(const std::string &clause);
// The host's longitude-latitude system (projection type 1).
bool IsLatLongCoordSys(const std::string &clause);

} // namespace ovdesk
