/*
 * Spreads the values of a region table over a numeric grid so that each part's value is shared
 * among the cells whose centres it covers. MakeRegionValueGrid reads the table twice through one
 * handle: first for the extent of the regions, from which LayOut fixes the lattice and the window
 * to keep, then row by row, with PartRasteriser adding each part to the window's cells. Ordinates
 * are snapped before rasterising so that scan lines pass between vertices. WriteRegionValueGrid
 * comes last and turns the cell rows over in place, so the cells are not to be used as a lattice
 * afterwards.
 */
#include "region_value_grid.h"

#include "engine_frame.h"
#include "table_access.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace census {

namespace {

constexpr double kSnapStep = 1e-5;
constexpr double kHalfSnap = kSnapStep / 2;
constexpr double kMostCells = 1e9;
constexpr int32_t kMostGridSide = 65535;

// The six colour stops of the grid, from its lowest value up to five sixths of its range.
struct Stop {
    uint8_t red, green, blue;
};
constexpr Stop kStops[6] = {{0, 146, 0},    {0, 209, 0},    {108, 240, 0},
                            {223, 240, 10}, {223, 197, 56}, {203, 159, 94}};

// Truncation toward zero, held to the range of i32 (a lattice index far beyond any grid).
int32_t Trunc(double v) {
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The value column's name (reading the column list of the table).
ApiErrorCode ColumnName(const OpenTable &table, int32_t column, std::string *name) {
    int32_t count = 0;
    TableColumnCount(table.get(), &count);
    if (column < 1 || column > count)
        return OV_API_ERROR(kCensusInvalid);
    std::vector<ColumnDescriptor> columns(static_cast<size_t>(count));
    if (!TableColumnInfo(table.get(), columns.data()))
        return TableFailure();
    const ColumnDescriptor &d = columns[static_cast<size_t>(column - 1)];
    *name = std::string(d.name, strnlen(d.name, sizeof d.name));
    return 0;
}

// A table opened for reading with its objects read in the run's system.
ApiErrorCode OpenForObjects(const char *path, CoordStruct *cs, OpenTable *table, int32_t *rows) {
    *table = OpenTable::Open(path, kTableModeRead);
    if (!*table || !TableSetReadCoordSys(table->get(), cs))
        return TableFailure();
    if (TableRowCount(table->get(), rows) < 0)
        return TableFailure();
    return 0;
}

struct Extent {
    double xmin = 9e9, ymin = 9e9, xmax = -9e9, ymax = -9e9;
};

// The box of every vertex of every region object of the table.
ApiErrorCode RegionsExtent(const OpenTable &table, int32_t rows, Extent *box) {
    for (int32_t r = 1; r <= rows; ++r) {
        TableObject object{};
        object.kind = kObjectNone;
        if (!TableReadRow(table.get(), r, nullptr, &object))
            return TableFailure();
        if (object.kind != kObjectRegion)
            continue;
        for (int32_t k = 0; k < object.region.ringCount; ++k) {
            const TablePart &ring = object.region.rings[k];
            for (int32_t i = 0; i < ring.count; ++i) {
                const double x = ring.points[2 * i], y = ring.points[2 * i + 1];
                box->xmin = std::min(box->xmin, x);
                box->xmax = std::max(box->xmax, x);
                box->ymin = std::min(box->ymin, y);
                box->ymax = std::max(box->ymax, y);
            }
        }
    }
    return 0;
}

// The lattice over the regions and the window of it inside the working extent; false when
// the two do not overlap.
bool LayOut(const PolygonsGridRequest &request, const Extent &regions, RegionValueGrid *grid) {
    const double x0 = std::max(request.xmin, regions.xmin);
    const double y0 = std::max(request.ymin, regions.ymin);
    const double x1 = std::min(request.xmax, regions.xmax);
    const double y1 = std::min(request.ymax, regions.ymax);
    if (!(x0 < x1) || !(y0 < y1))
        return false;
    const double cell = request.cellSize;
    grid->originX = regions.xmin;
    grid->originY = regions.ymin;
    grid->cellSize = cell;
    grid->totalColumns = Trunc((regions.xmax - grid->originX) / cell + 1);
    grid->totalRows = Trunc((regions.ymax - grid->originY) / cell + 1);
    grid->firstColumn = Trunc((x0 - grid->originX) / cell);
    grid->lastColumn = Trunc((x1 - grid->originX) / cell);
    grid->firstRow = Trunc((y0 - grid->originY) / cell);
    grid->lastRow = Trunc((y1 - grid->originY) / cell);
    grid->windowColumns = grid->lastColumn - grid->firstColumn + 1;
    grid->windowRows = grid->lastRow - grid->firstRow + 1;
    return true;
}

} // namespace

void SnapOrdinates(RowRegion *region) {
    for (int32_t r = 0; r < region->rings.Count(); ++r)
        for (Point &p : region->rings[r].points)
            p.y = SnapDown(p.y, kSnapStep);
}

PartRasteriser::PartRasteriser(RegionValueGrid *grid) : grid_(grid) {}

double PartRasteriser::ScanLine(int32_t row) const {
    return SnapDown((row + 0.5) * grid_->cellSize + grid_->originY, kSnapStep) + kHalfSnap;
}

PartRasteriser::RingLines PartRasteriser::LinesOf(const Ring &ring) const {
    const RegionValueGrid &g = *grid_;
    RingLines lines;
    lines.k0 = Trunc((ring.ymin + kHalfSnap - g.originY) / g.cellSize);
    lines.k1 = Trunc((ring.ymax + kHalfSnap - g.originY) / g.cellSize);
    const auto within = [&ring](double y) { return ring.ymin < y && y < ring.ymax; };
    lines.first = ScanLine(lines.k0);
    // A ring thinner than a row still gets one line through it.
    if (!within(lines.first) && !within(ScanLine(lines.k1)))
        lines.first = ring.ymin + kHalfSnap;
    return lines;
}

void PartRasteriser::PairRows(const RegionPart &part, const std::vector<RingLines> &lines,
                              int32_t base, int32_t end) {
    const RegionValueGrid &g = *grid_;
    const size_t rows = static_cast<size_t>(end - base);
    if (crossings_.size() < rows)
        crossings_.resize(rows);
    for (int32_t r = 0; r < part.rings.Count(); ++r) {
        const RingLines &l = lines[static_cast<size_t>(r)];
        for (int32_t k = std::max(l.k0, base); k <= l.k1 && k < end; ++k)
            AppendCrossings(*part.rings[r], k == l.k0 ? l.first : ScanLine(k),
                            &crossings_[static_cast<size_t>(k - base)]);
    }
    for (int32_t j = base; j < end; ++j) {
        ovblocks::BlkArr<double> &list = crossings_[static_cast<size_t>(j - base)];
        ovblocks::SortAscending(list, 0, list.Count() - 1);
        const bool rowInWindow = j >= g.firstRow && j <= g.lastRow;
        for (int32_t p = 0; p + 1 < list.Count(); p += 2) {
            const double xa = list[p], xb = list[p + 1];
            // The first cell whose centre is at or right of xa, the last at or left of xb.
            int32_t c = Trunc((xa - g.originX) / g.cellSize);
            if (xa > g.originX + (c + 0.5) * g.cellSize)
                ++c;
            int32_t last = Trunc((xb - g.originX) / g.cellSize);
            if (xb < g.originX + (last + 0.5) * g.cellSize)
                --last;
            if (last < c)
                continue;
            total_ += static_cast<int64_t>(last) - c + 1;
            if (!rowInWindow)
                continue;
            for (int32_t i = std::max(c, g.firstColumn); i <= std::min(last, g.lastColumn); ++i)
                kept_.Append({i - g.firstColumn, j - g.firstRow});
        }
        list.Reset();
    }
}

void PartRasteriser::Spread(const RegionPart &part) {
    const RegionValueGrid &g = *grid_;
    constexpr int32_t kBatchRows = 4096;
    std::vector<RingLines> lines;
    int32_t lowRow = INT32_MAX, highRow = -1;
    for (int32_t r = 0; r < part.rings.Count(); ++r) {
        lines.push_back(LinesOf(*part.rings[r]));
        lowRow = std::min(lowRow, std::max(lines.back().k0, 0));
        // Crossings beyond the last lattice row are never paired into cells.
        highRow = std::max(highRow, std::min(lines.back().k1, g.totalRows - 1));
    }
    kept_.Reset();
    total_ = 0;
    for (int64_t base = lowRow; base <= highRow; base += kBatchRows)
        PairRows(part, lines, static_cast<int32_t>(base),
                 static_cast<int32_t>(std::min<int64_t>(base + kBatchRows, int64_t{highRow} + 1)));
    if (total_ == 0 && part.rings.Count() > 0) {
        // A part holding no cell centre goes whole to the cell of its vertex mean.
        const std::vector<Point> &p = part.rings[0]->points;
        const size_t n = p.size() > 1 ? p.size() - 1 : p.size();
        double sx = 0, sy = 0;
        for (size_t i = 0; i < n; ++i) {
            sx += p[i].x;
            sy += p[i].y;
        }
        if (n == 0)
            return;
        const int32_t column = Trunc((sx / n - g.originX) / g.cellSize);
        const int32_t row = Trunc((sy / n - g.originY) / g.cellSize);
        total_ = 1;
        if (column >= g.firstColumn && column <= g.lastColumn && row >= g.firstRow &&
            row <= g.lastRow)
            kept_.Append({column - g.firstColumn, row - g.firstRow});
    }
    const int32_t kept = kept_.Count();
    if (kept == 0)
        return;
    double pool = static_cast<double>(kept) * part.value / static_cast<double>(total_);
    for (int32_t i = 0; i < kept; ++i) {
        const float v = grid_->At(kept_[i].column, kept_[i].row);
        if (v > kNoValueLimit)
            pool += v;
    }
    const float share = static_cast<float>(pool / kept);
    for (int32_t i = 0; i < kept; ++i)
        grid_->At(kept_[i].column, kept_[i].row) = share;
}

void ReverseRows(std::vector<float> *cells, size_t columns) {
    if (columns == 0)
        return;
    const size_t rows = cells->size() / columns;
    for (size_t r = 0; r < rows / 2; ++r)
        std::swap_ranges(cells->begin() + static_cast<ptrdiff_t>(r * columns),
                         cells->begin() + static_cast<ptrdiff_t>((r + 1) * columns),
                         cells->begin() + static_cast<ptrdiff_t>((rows - 1 - r) * columns));
}

ApiErrorCode WriteRegionValueGrid(RegionValueGrid *grid, const char *outputPath) {
    const double cell = grid->cellSize;
    const double xmin = grid->originX + (grid->firstColumn + 0.5) * cell;
    const double xmax = grid->originX + (grid->lastColumn + 0.5) * cell;
    const double ymin = grid->originY + (grid->firstRow + 0.5) * cell;
    const double ymax = grid->originY + (grid->lastRow + 0.5) * cell;
    GridHeader *out = nullptr;
    if (ApiErrorCode rc = ovCreateGrid(&out, outputPath, grid->coordSys.c_str(), xmin, xmax, ymin,
                                       ymax, static_cast<uint16_t>(grid->windowColumns),
                                       static_cast<uint16_t>(grid->windowRows), OV_GRID_NUMERIC,
                                       OV_KIND_CODES32, "Regions Grid"))
        return rc;
    double zmin = 9e9, zmax = -9e9;
    for (float v : grid->cells)
        if (v > kNoValueLimit) {
            zmin = std::min(zmin, static_cast<double>(v));
            zmax = std::max(zmax, static_cast<double>(v));
        }
    if (zmin > zmax) // no cell holds a value: a range the grid file can keep
        zmin = zmax = 0;
    NumericGridInfo *info = out->numericInfo;
    info->zMin = zmin;
    info->zMax = zmax;
    info->zUnitsCode = 7;
    if (info->zUnitsText) {
        std::strncpy(info->zUnitsText, grid->name.c_str(), OV_Z_UNITS_CAPACITY);
        info->zUnitsText[OV_Z_UNITS_CAPACITY] = '\0';
    }
    info->inflectionCount = 6;
    for (int k = 0; k < 6; ++k) {
        info->inflections[k].value = static_cast<float>(zmin + k * (zmax - zmin) / 6);
        info->inflections[k].red = kStops[k].red;
        info->inflections[k].green = kStops[k].green;
        info->inflections[k].blue = kStops[k].blue;
    }
    ReverseRows(&grid->cells, static_cast<size_t>(grid->windowColumns));
    ApiErrorCode rc =
        ovWriteGRDBlock(out, 0, 0, static_cast<uint16_t>(grid->windowRows),
                        static_cast<uint16_t>(grid->windowColumns), grid->cells.data());
    if (!rc)
        rc = ovFinishGridCreate(out);
    if (rc)
        ovCancelGridCreate(out);
    return rc;
}

ApiErrorCode MakeRegionValueGrid(const PolygonsGridRequest &request) {
    if (!request.tablePath || !request.outputPath || !request.coordSys || !(request.cellSize > 0))
        return OV_API_ERROR(kCensusInvalid);
    const double cell = request.cellSize;
    if ((request.xmax - request.xmin) * (request.ymax - request.ymin) / (cell * cell) > kMostCells)
        return OV_API_ERROR(kCensusCancelled);
    ProgressCallback progress = request.progress ? request.progress : DefaultProgress;
    CoordStruct cs{};
    ovCoordString2CoordStruct(request.coordSys, &cs);

    // One handle for the column list, the extent pass and the main pass: opening reads the
    // whole table.
    OpenTable table;
    int32_t rows = 0;
    if (ApiErrorCode rc = OpenForObjects(request.tablePath, &cs, &table, &rows))
        return rc;
    RegionValueGrid grid;
    grid.coordSys = request.coordSys;
    if (ApiErrorCode rc = ColumnName(table, request.valueColumn, &grid.name))
        return rc;
    Extent regions;
    if (ApiErrorCode rc = RegionsExtent(table, rows, &regions))
        return rc;
    if (!LayOut(request, regions, &grid))
        return OV_API_ERROR(kCensusNoRegion);
    // The grid file keeps at least 2 and at most 65535 columns and rows.
    if (grid.windowColumns < 2 || grid.windowRows < 2 || grid.windowColumns > kMostGridSide ||
        grid.windowRows > kMostGridSide)
        return OV_API_ERROR(kCensusInvalid);
    grid.cells.assign(static_cast<size_t>(grid.windowColumns) * grid.windowRows, kNoValue);

    PartRasteriser rasteriser(&grid);
    RowRegion region;
    RowValues values;
    for (int32_t r = 1; r <= rows; ++r) {
        if (!ReadRegionRow(table.get(), r, 1, request.valueColumn, &values, &region))
            return TableFailure();
        SnapOrdinates(&region);
        for (int32_t p = 0; p < region.parts.Count(); ++p)
            if (region.parts[p].circularity > request.sliverTolerance)
                rasteriser.Spread(region.parts[p]);
        region.parts.Clear();
        region.rings.Clear();
        if (!progress(static_cast<int32_t>(100LL * (r - 1) / rows)))
            return OV_API_ERROR(kCensusCancelled);
    }
    table.Close();
    return WriteRegionValueGrid(&grid, request.outputPath);
}

} // namespace census
