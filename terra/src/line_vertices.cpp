/*
 * Gathers the vertices of one row's line object into a flat vector and hands back the table's
 * coordinate system with them. ReadLineVertices holds the table open for the length of the call,
 * checks the row against the row count and branches on the object kind; AppendPoints unpacks the
 * interleaved x, y arrays of polylines. The vector is emptied before the table is opened, so a
 * failure from there on leaves it empty.
 */
#include "line_vertices.h"

#include "bvtables32.h"
#include "call_outs.h"
#include "open_table.h"

#include <new>

namespace terra {

namespace {

constexpr ApiErrorCode kNotALine = OV_API_ERROR(0x11d);

void AppendPoints(const double *xy, int32_t count, std::vector<LineVertex> *out) {
    for (int32_t i = 0; i < count; ++i)
        out->push_back({xy[2 * i], xy[2 * i + 1]});
}

} // namespace

ApiErrorCode ReadLineVertices(const char *tablePath, int32_t row, std::vector<LineVertex> *vertices,
                              CoordStruct *cs) {
    if (!vertices || !cs)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    vertices->clear();
    OpenTable table(tablePath, kTableModeRead);
    if (!table)
        return TableFailure();
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    if (row < 1 || row > rows)
        return TableFailure();
    TableCoordSys(table.Get(), cs);
    static thread_local char attributes[kMIAttrStrSize];
    TableObject object;
    if (!TableReadRow(table.Get(), row, attributes, &object))
        return TableFailure();
    try {
        switch (object.kind) {
        case kObjectLine:
            vertices->push_back({object.line.x1, object.line.y1});
            vertices->push_back({object.line.x2, object.line.y2});
            break;
        case kObjectPolyline:
            if (object.polyline.count > 0 && object.polyline.points)
                AppendPoints(object.polyline.points, object.polyline.count, vertices);
            break;
        case kObjectMultiPolyline:
            // Sections are joined without a marker: sections of 3 and 2 vertices come out as 5 in
            // a row.
            for (uint16_t s = 0;
                 object.multiPolyline.sections && s < object.multiPolyline.sectionCount; ++s) {
                const TablePart &part = object.multiPolyline.sections[s];
                if (part.count > 0 && part.points)
                    AppendPoints(part.points, part.count, vertices);
            }
            break;
        default:
            return Fail(kNotALine);
        }
    } catch (const std::bad_alloc &) {
        // The append may have thrown partway through, so a shortened line is dropped rather than
        // returned.
        vertices->clear();
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }
    return 0;
}

} // namespace terra
