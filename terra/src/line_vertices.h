// The vertices of the line object of one table row, for the line statistics.
#pragma once
#include "bvcells/api_error.h"
#include "coord_struct.h"

#include <cstdint>
#include <vector>

namespace terra {

struct LineVertex {
    double x;
    double y;
};

// Opens the table, reads row (from 1) and gives its line as one run of vertices in the
// table's own system, which goes into *cs: a straight line as its two ends, a polyline of
// one section as its vertices, one of several sections as all of them in section order.
// Results: 0; (TableLastError() << 12) | 0x20000191 when the table cannot be opened or the
// row is outside the table or cannot be read; 0x2000011d when the row holds no line;
// 0x20000105 when the vertices do not fit in memory.
ApiErrorCode ReadLineVertices(const char *tablePath, int32_t row, std::vector<LineVertex> *vertices,
                              CoordStruct *cs);

} // namespace terra
