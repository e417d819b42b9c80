/*
 * Lists the region parts that are too thin or too small for a given cell size in a new table, each
 * with its outline. RunPolygonsException reads the region table row by row and asks
 * ExceptionRowText about each part; an empty text means that the part is in order and gets no row.
 * For the others, PartObject builds the region object that is appended with the text. A failed
 * read or a cancelled run drops the new table.
 */
#include "exception_table.h"

#include "engine_frame.h"
#include "table_access.h"

#include "bvterra/bvterra.h"

#include <vector>

namespace census {

namespace {

ColumnDescriptor Column(const char *name, uint8_t type, uint8_t width) {
    ColumnDescriptor d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.type = type;
    d.width = width;
    return d;
}

// The part's rings as a region object, written without repeating their first vertex.
class PartObject {
public:
    // object_ points into rings_, and rings_ into points_, so the object is usable only while this
    // PartObject lives, and a copy would still point into the source.
    explicit PartObject(const RegionPart &part) {
        // The region record holds its ring count in 16 bits, so further rings are left out.
        const int32_t count = std::min<int32_t>(part.rings.Count(), INT16_MAX);
        points_.resize(static_cast<size_t>(count));
        rings_.resize(static_cast<size_t>(count));
        double sx = 0, sy = 0;
        size_t n = 0;
        for (int32_t r = 0; r < count; ++r) {
            const std::vector<Point> &p = part.rings[r]->points;
            std::vector<double> &xy = points_[static_cast<size_t>(r)];
            // Written as i + 1 < size so that an empty ring does not wrap around below zero.
            for (size_t i = 0; i + 1 < p.size(); ++i) {
                xy.push_back(p[i].x);
                xy.push_back(p[i].y);
                sx += p[i].x;
                sy += p[i].y;
                ++n;
            }
            // The address is taken after the last push_back, since growth could move the
            // coordinates.
            rings_[static_cast<size_t>(r)] = {static_cast<int32_t>(xy.size() / 2), 0, xy.data()};
        }
        object_.kind = kObjectRegion;
        object_.region.ringCount = static_cast<int16_t>(count);
        object_.region.pen = {1, 0, 2, 0, 0};
        object_.region.brush = {1, 0, 0};
        // The label point is the mean of all ring vertices, or the origin when there are none.
        object_.region.labelX = n ? sx / n : 0;
        object_.region.labelY = n ? sy / n : 0;
        object_.region.rings = rings_.data();
    }
    const TableObject *get() const { return &object_; }

private:
    std::vector<std::vector<double>> points_;
    std::vector<TablePart> rings_;
    TableObject object_{};
};

} // namespace

std::string ExceptionRowText(const RegionPart &part, double cellSize, double sliverTolerance) {
    const bool sliver = part.circularity < sliverTolerance;
    // With cell size 10 the limit is 100: an area of 80 is small, one of exactly 100 is not.
    const bool small = cellSize * cellSize > part.area;
    if (!sliver && !small)
        return std::string();
    char area[32];
    FormatNumber(static_cast<float>(part.area), area);
    // The fields follow the order of the columns made in RunPolygonsException: ID, Area, Sliver,
    // Small. A flag that does not apply stays empty.
    std::string text = part.name.c_str();
    text += '\t';
    text += area;
    text += '\t';
    text += sliver ? "1" : "";
    text += '\t';
    text += small ? "1" : "";
    text += '\t';
    return text;
}

ApiErrorCode RunPolygonsException(const ExceptionRequest &request) {
    if (!request.regionTable || !request.exceptionTable || !request.coordSys)
        return OV_API_ERROR(kCensusInvalid);
    ProgressCallback progress = request.progress ? request.progress : DefaultProgress;
    CoordStruct cs{};
    ovCoordString2CoordStruct(request.coordSys, &cs);
    OpenTable regions = OpenTable::Open(request.regionTable, kTableModeRead);
    int32_t rows = 0;
    // The checks run left to right, so a table that did not open is never asked for its rows.
    if (!regions || !TableSetReadCoordSys(regions.get(), &cs) ||
        TableRowCount(regions.get(), &rows) < 0)
        return TableFailure();
    const ColumnDescriptor columns[4] = {
        Column("ID", kColumnChar, 32), Column("Area", kColumnFloat, 0),
        Column("Sliver", kColumnChar, 1), Column("Small", kColumnChar, 1)};
    OpenTable out(TableCreate(request.exceptionTable, columns, 4, &cs, kTableCreateOption));
    if (!out)
        return TableFailure();
    // Name columns from 3 up are shifted down by one, and lower numbers fall back to field 1: 4
    // gives 3, while 2 and 0 give 1.
    const int32_t nameField = request.nameColumn >= 3 ? request.nameColumn - 1 : 1;
    RowRegion region;
    RowValues values;
    ApiErrorCode rc = 0;
    for (int32_t r = 1; r <= rows && !rc; ++r) {
        if (!ReadRegionRow(regions.get(), r, nameField, request.valueColumn, &values, &region)) {
            rc = TableFailure();
            break;
        }
        for (int32_t p = 0; p < region.parts.Count(); ++p) {
            const RegionPart &part = region.parts[p];
            const std::string text =
                ExceptionRowText(part, request.cellSize, request.sliverTolerance);
            if (text.empty())
                continue;
            // Must outlive the append call, which reads the rings through its pointers.
            PartObject object(part);
            if (!TableAppendRow(out.get(), text.c_str(), object.get(), nullptr))
                ShowMessageBox(kInsertRowError);
        }
        // The same record takes every row, so it is emptied before the next read.
        region.parts.Clear();
        region.rings.Clear();
        // Counts the rows before this one: row 51 of 200 reports 25. The product is formed in 64
        // bits so that large tables do not overflow.
        if (!progress(static_cast<int32_t>(100LL * (r - 1) / rows)))
            rc = OV_API_ERROR(kCensusCancelled);
    }
    if (rc) {
        TableDrop(out.Release());
        return rc;
    }
    return out.Close() ? 0 : TableFailure();
}

} // namespace census
