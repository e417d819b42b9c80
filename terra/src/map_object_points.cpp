// Points from map objects: every vertex of the lines, polylines and region rings of a table
// (and the table's own points) becomes a point row carrying its source row's values, with
// further points along each segment on request.
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "open_table.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Stands for both an output table that cannot be created and a row that cannot be appended.
constexpr ApiErrorCode kTableWriteFailure = 0x20000191u;
constexpr ApiErrorCode kCancelled = OV_API_ERROR_K2(0x100);
constexpr ApiErrorCode kBadArgument = OV_API_ERROR(OV_ERR_INVALID);

// Source objects taken, by kind, and in rows the output rows appended. An object is counted before
// its points are written, so one whose append fails is still included.
struct Counts {
    uint32_t points = 0;
    uint32_t regions = 0;
    uint32_t polylines = 0;
    uint32_t lines = 0;
    uint32_t rows = 0;
};

// One run: the output table, the source row's values and the spacing of added points.
class PointWriter {
public:
    PointWriter(TableHandle output, const char *attributes, double spacing, bool densify,
                uint32_t *rows)
        : output_(output), attributes_(attributes), spacing_(spacing),
          tolerance_(spacing * 0.01), densify_(densify), rows_(rows) {}

    bool Append(const TableObject &object) {
        if (!TableAppendRow(output_, attributes_, &object, nullptr))
            return false;
        // Goes up only after a successful append, directly in the caller's Counts, so the total
        // holds when the run stops early.
        ++*rows_;
        return true;
    }

    // Makes a point with a fixed shape, colour and size. Its values come through attributes_,
    // which points at the buffer the read loop refills, so it carries those of the row read last.
    bool AppendPoint(double x, double y) {
        TableObject point{};
        point.point.kind = kObjectPoint;
        point.point.x = x;
        point.point.y = y;
        point.point.shape = 49;
        point.point.colour = 0;
        point.point.size = 6;
        return Append(point);
    }

    // The points between p and q (both already written), placed at the spacing back from q
    // towards p; none closer to p than the tolerance.
    bool AppendSegment(double px, double py, double qx, double qy) {
        if (!densify_)
            return true;
        double length = std::hypot(qx - px, qy - py);
        // Written as a negated comparison so that a NaN length is turned away together with zero,
        // before the divisions below.
        if (!(length > 0.0))
            return true;
        double ux = (qx - px) / length;
        double uy = (qy - py) / length;
        // With a length of 10 and a spacing of 3, rest is 7, 4 and 1, which gives points 3, 6 and
        // 9 away from q; the next rest, -2, ends the loop. With a length of 9 the last rest is
        // about 0, under the tolerance of 0.03, so rounding cannot put a second point on p.
        for (double rest = length - spacing_; rest > tolerance_; rest -= spacing_) {
            qx -= spacing_ * ux;
            qy -= spacing_ * uy;
            if (!AppendPoint(qx, qy))
                return false;
        }
        return true;
    }

    // A run of vertices with the segments between them. A closed run (a ring) gets the
    // segment from its last vertex back to its first; a ring that repeats its first point at
    // the end does not write that point twice.
    bool AppendRun(const double *xy, int32_t count, bool closed) {
        // A run without points counts as success, so an empty part does not end the whole table.
        if (!xy || count <= 0)
            return true;
        // The comparison is exact, so a last point that differs by the smallest amount stays a
        // vertex of its own. For the ring A, B, C, A the count drops to 3 and the closing segment
        // below runs from C to A.
        if (closed && count > 1 && xy[0] == xy[2 * (count - 1)] &&
            xy[1] == xy[2 * (count - 1) + 1])
            --count;
        for (int32_t i = 0; i < count; ++i) {
            if (!AppendPoint(xy[2 * i], xy[2 * i + 1]))
                return false;
            // The segment follows the vertex it leads to: two vertices come first, then the added
            // points between them, from the later vertex back.
            if (i > 0 && !AppendSegment(xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1]))
                return false;
        }
        if (closed && count > 1)
            return AppendSegment(xy[2 * (count - 1)], xy[2 * (count - 1) + 1], xy[0], xy[1]);
        return true;
    }

private:
    TableHandle output_;
    const char *attributes_;
    double spacing_;
    double tolerance_;
    bool densify_;
    uint32_t *rows_;
};

// The output table, closed on every way out of the run.
class CreatedTable {
public:
    // Takes over the handle. A zero handle is accepted and not closed, so the caller can test
    // Get() after construction.
    explicit CreatedTable(TableHandle handle) : handle_(handle) {}
    ~CreatedTable() {
        if (handle_)
            TableClose(handle_);
    }
    // A copy would close the same handle a second time.
    CreatedTable(const CreatedTable &) = delete;
    CreatedTable &operator=(const CreatedTable &) = delete;
    TableHandle Get() const { return handle_; }

private:
    TableHandle handle_;
};

// ovPoly2PntVarA fills this by position, so a change in the order of the fields must be made there
// too.
struct Flags {
    bool polylines;
    bool regions;
    bool points;
    bool lines;
};

// Writes the points of one source object; false when a row could not be appended.
bool AppendObject(const TableObject &object, const Flags &flags, PointWriter *writer,
                  Counts *counts) {
    switch (object.kind) {
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint:
        // A kind that is switched off gives true, uncounted, because false means a failed append
        // and ends the run.
        if (!flags.points)
            return true;
        ++counts->points;
        // The source object goes out unchanged and keeps its own symbol, unlike the points made
        // from vertices.
        return writer->Append(object);
    case kObjectLine: {
        if (!flags.lines)
            return true;
        ++counts->lines;
        const TableLineObject &line = object.line;
        // Both ends are written before the segment, as AppendSegment expects; the chain stops at
        // the first failed append.
        return writer->AppendPoint(line.x1, line.y1) && writer->AppendPoint(line.x2, line.y2) &&
               writer->AppendSegment(line.x1, line.y1, line.x2, line.y2);
    }
    case kObjectPolyline:
        if (!flags.polylines)
            return true;
        ++counts->polylines;
        return writer->AppendRun(object.polyline.points, object.polyline.count, false);
    case kObjectMultiPolyline:
        if (!flags.polylines)
            return true;
        // Counted once, however many sections the object has.
        ++counts->polylines;
        // Each section is a run of its own, so no points are added across the gap to the next. A
        // null array is taken as no sections.
        for (uint16_t s = 0; object.multiPolyline.sections && s < object.multiPolyline.sectionCount;
             ++s) {
            const TablePart &section = object.multiPolyline.sections[s];
            if (!writer->AppendRun(section.points, section.count, false))
                return false;
        }
        return true;
    case kObjectRegion:
        if (!flags.regions)
            return true;
        ++counts->regions;
        // Each ring is closed on itself, so added points do not link one ring to another.
        for (int16_t r = 0; object.region.rings && r < object.region.ringCount; ++r) {
            const TablePart &ring = object.region.rings[r];
            if (!writer->AppendRun(ring.points, ring.count, true))
                return false;
        }
        return true;
    default:
        return true;
    }
}

// Creates the output with the source's columns and coordinate system, then turns row after row
// into points. *setLastError tells the caller whether it has to record the result itself; it is
// false for the returns that go through TableFailure.
ApiErrorCode MapObjectPoints(const char *sourcePath, const char *outputPath, double spacing,
                             int32_t densify, const Flags &flags, Counts *counts,
                             ProgressCallback progress, bool *setLastError) {
    *setLastError = true;
    // Without a positive spacing the added points would never reach the segment's start.
    if (!sourcePath || !outputPath || (densify && !(spacing > 0.0 && std::isfinite(spacing))))
        return kBadArgument;
    *setLastError = false;
    terra::OpenTable source(sourcePath, kTableModeRead);
    if (!source)
        return terra::TableFailure();
    CoordStruct cs{};
    if (!TableCoordSys(source.Get(), &cs))
        return terra::TableFailure();
    *setLastError = true;
    int32_t columnCount = 0;
    TableColumnCount(source.Get(), &columnCount);
    // A negative count is taken as zero before the cast, which would turn it into a huge size.
    std::vector<ColumnDescriptor> columns(static_cast<size_t>(columnCount > 0 ? columnCount : 0));
    if (columnCount > 0)
        TableColumnInfo(source.Get(), columns.data());
    int32_t rowCount = 0;
    TableRowCount(source.Get(), &rowCount);

    // Declared after source, so it is destroyed first: on each return from here on the output
    // closes before the source.
    CreatedTable output(
        TableCreate(outputPath, columns.data(), columnCount, &cs, kTableCreateOption));
    if (!output.Get())
        return kTableWriteFailure;

    static thread_local char attributes[kMIAttrStrSize];
    PointWriter writer(output.Get(), attributes, spacing, densify != 0, &counts->rows);
    int32_t lastPercent = 0;
    for (int32_t row = 1; row <= rowCount; ++row) {
        // Widened to 64 bits because row * 100 no longer fits in 32 bits beyond row 21,474,836.
        // The division is reached only with at least one row.
        int32_t percent = static_cast<int32_t>(static_cast<int64_t>(row) * 100 / rowCount);
        // Percentages rise and none is reported twice: 1000 rows give the first call at row 10,
        // and 3 rows give 33, 66 and 100. When the callback returns 0 the run stops, and rows
        // already appended are not taken back.
        if (percent > lastPercent && progress) {
            lastPercent = percent;
            if (progress(percent) == 0)
                return kCancelled;
        }
        TableObject object;
        // An unreadable row is passed over instead of ending the run, so success does not mean
        // that each source row was used.
        if (!TableReadRow(source.Get(), row, attributes, &object))
            continue;
        if (!AppendObject(object, flags, &writer, counts))
            return kTableWriteFailure;
    }
    return 0;
}

// Each pointer may be null. Called with zeros before the run and with the totals after it, so the
// caller's variables are defined after a failure too and then tell how far the run came.
void Publish(const Counts &counts, uint32_t *points, uint32_t *regions, uint32_t *polylines,
             uint32_t *lines, uint32_t *rows) {
    if (points)
        *points = counts.points;
    if (regions)
        *regions = counts.regions;
    if (polylines)
        *polylines = counts.polylines;
    if (lines)
        *lines = counts.lines;
    if (rows)
        *rows = counts.rows;
}

} // namespace

extern "C" BVTERRA_API ApiErrorCode ovPoly2PntVarA(const char *sourcePath, const char *outputPath,
                                                   double spacing, int32_t densify,
                                                   int32_t polylines, int32_t regions,
                                                   int32_t points, int32_t lines,
                                                   uint32_t *pointCount, uint32_t *regionCount,
                                                   uint32_t *polylineCount, uint32_t *lineCount,
                                                   uint32_t *rowsWritten,
                                                   ProgressCallback progress) {
    Counts counts;
    Publish(counts, pointCount, regionCount, polylineCount, lineCount, rowsWritten);
    ApiErrorCode result = 0;
    bool setLastError = true;
    try {
        result = MapObjectPoints(sourcePath, outputPath, spacing, densify,
                                 {polylines != 0, regions != 0, points != 0, lines != 0}, &counts,
                                 progress, &setLastError);
    } catch (const std::bad_alloc &) {
        // The counts reached before memory ran out are still published below.
        result = OV_API_ERROR(OV_ERR_MEMORY);
    }
    // Set once both tables are closed, so that closing them cannot overwrite it.
    if (result && setLastError)
        terra::Fail(result);
    Publish(counts, pointCount, regionCount, polylineCount, lineCount, rowsWritten);
    return result;
}
BVTERRA_TWIN(ovPoly2PntVarAStdCall, ovPoly2PntVarA)

extern "C" BVTERRA_API ApiErrorCode ovPoly2Pnt(const char *sourcePath, const char *outputPath,
                                               double spacing, int32_t densify, int32_t polylines,
                                               int32_t regions, int32_t points,
                                               uint32_t *pointCount, uint32_t *regionCount,
                                               uint32_t *polylineCount, uint32_t *rowsWritten,
                                               ProgressCallback progress) {
    return ovPoly2PntVarA(sourcePath, outputPath, spacing, densify, polylines, regions, points, 0,
                          pointCount, regionCount, polylineCount, nullptr, rowsWritten, progress);
}
BVTERRA_TWIN(ovPoly2PntStdCall, ovPoly2Pnt)
