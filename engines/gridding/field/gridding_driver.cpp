#include "gridding_driver.h"

#include "bvcells/bvcells.h"
#include "disk_room.h"
#include "estimators.h"
#include "field_units.h"
#include "row_file.h"
#include "search_index.h"
#include "sector_search.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace field {

namespace {

const double kPi = 4.0 * std::atan(1.0);
const double kDegree = kPi / 180.0;
const double kTwoPi = 2.0 * kPi;
constexpr int32_t kMaxSide = 32767;
constexpr double kEarthA = 6378137.0;
constexpr double kEarthB = 6356752.3141;
// A grid file: its header, then two bytes per node.
constexpr uint64_t kGridHeaderBytes = 1024;

// Everything the row loop and the writer need besides the job.
struct Layout {
    EstimatorKind kind = EstimatorKind::InverseDistance;
    bool earth = false;
    // The extent in real units (radians for earth jobs) and its normalisation.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double cx = 0, cy = 0, scale = 1;
    // The points' value range after widening; real z = normalised z x zRange + zMin.
    double zMin = 0, zRange = 1;
    GridLayout grid; // normalised
    uint32_t doublings = 0;
    double earthRadius = 0;
    double radius = 0, displayRadius = 0, exclusionRadius = 0, span = 0; // normalised
    double orientation = 0, sectorAngle = 0;
    LocationCurves curves;
};

// The float range the grid library accepts for [zMin, zMax].
void FloatRange(double zMin, double zMax, float *lo, float *hi) {
    *lo = static_cast<float>(zMin);
    if (static_cast<double>(*lo) < zMin)
        *lo = std::nextafter(*lo, std::numeric_limits<float>::infinity());
    *hi = static_cast<float>(zMax);
    if (static_cast<double>(*hi) > zMax)
        *hi = std::nextafter(*hi, -std::numeric_limits<float>::infinity());
}

bool NeedsNonNegative(EstimatorKind kind) {
    return kind == EstimatorKind::LocationMeanDistance || kind == EstimatorKind::LocationSum ||
           kind == EstimatorKind::HuffModel;
}

bool MapsBack(EstimatorKind kind) {
    return kind == EstimatorKind::InverseDistance || kind == EstimatorKind::Rectangular;
}

// Steps up to the grid size: extent, normalisation, value range.
ApiErrorCode LayOut(GriddingJob &job, Layout *out) {
    Layout &L = *out;
    L.kind = KindOf(job);
    L.earth = job.earth != 0;
    const uint16_t sectors = std::max<uint16_t>(job.sectors, 1);
    L.sectorAngle = kTwoPi / sectors;
    double orientation = job.orientation * kTwoPi / 360.0;
    while (orientation < 0)
        orientation += kTwoPi;
    while (orientation > L.sectorAngle)
        orientation -= L.sectorAngle;
    L.orientation = orientation;
    if (L.kind == EstimatorKind::LocationMeanDistance || L.kind == EstimatorKind::LocationSum)
        L.curves = PrepareCurves(job.decayA, job.decayB, job.decayS, job.exclusionC, job.exclusionD,
                                 job.exclusionG, job.exclusionRadius);

    const uint32_t n = job.pointCount;
    double *xy = job.xy.data();
    double cell = job.cellSize;
    if (L.earth) {
        cell *= kDegree;
        for (size_t i = 0; i < size_t{n} * 2; ++i)
            xy[i] *= kDegree;
    }

    double px0 = xy[0], px1 = xy[0], py0 = xy[1], py1 = xy[1];
    double zMin = job.z[0], zMax = job.z[0];
    for (uint32_t p = 1; p < n; ++p) {
        px0 = std::min(px0, xy[2 * p]);
        px1 = std::max(px1, xy[2 * p]);
        py0 = std::min(py0, xy[2 * p + 1]);
        py1 = std::max(py1, xy[2 * p + 1]);
        zMin = std::min(zMin, static_cast<double>(job.z[p]));
        zMax = std::max(zMax, static_cast<double>(job.z[p]));
    }

    const double display = job.displayRadius;
    if (L.earth) {
        const double mid = (py0 + py1) / 2;
        const double a = kEarthA, b = kEarthB;
        L.earthRadius = a * b /
                        std::sqrt(b * b * std::cos(mid) * std::cos(mid) +
                                  a * a * std::sin(mid) * std::sin(mid));
        const double R = L.earthRadius;
        const double c = std::cos(std::max(std::fabs(py0), std::fabs(py1)));
        const double centre = (px0 + px1) / 2;
        if (kPi * c * R <= display) {
            L.x0 = centre - kPi;
            L.x1 = centre + kPi;
        } else {
            L.x0 = px0 - (2 * cell + display / (R * c));
            L.x1 = px1 + (2 * cell + display / (R * c));
            if (L.x1 - L.x0 > kTwoPi) {
                L.x0 = centre - kPi;
                L.x1 = centre + kPi;
            }
        }
        L.y0 = py0 - (2 * cell + display / R);
        L.y1 = py1 + (2 * cell + display / R);
    } else {
        L.x0 = px0 - (2 * cell + display);
        L.x1 = px1 + (2 * cell + display);
        L.y0 = py0 - (2 * cell + display);
        L.y1 = py1 + (2 * cell + display);
    }
    // A whole number of double cells.
    L.x0 = std::floor(L.x0 / cell / 2) * 2 * cell;
    L.y0 = std::floor(L.y0 / cell / 2) * 2 * cell;
    L.x1 = std::ceil(L.x1 / cell / 2) * 2 * cell;
    L.y1 = std::ceil(L.y1 / cell / 2) * 2 * cell;

    const double width = L.x1 - L.x0, height = L.y1 - L.y0;
    L.scale = std::max(width, height) / 2;
    L.cx = (L.x0 + L.x1) / 2;
    L.cy = (L.y0 + L.y1) / 2;
    if (!(L.scale > 0) || !std::isfinite(L.scale))
        return kBadCellSize;
    for (uint32_t p = 0; p < n; ++p) {
        xy[2 * p] = (xy[2 * p] - L.cx) / L.scale;
        xy[2 * p + 1] = (xy[2 * p + 1] - L.cy) / L.scale;
    }
    if (zMax == zMin)
        WidenEqualRange(&zMin, &zMax);
    L.zMin = zMin;
    L.zRange = zMax - zMin;
    for (uint32_t p = 0; p < n; ++p)
        job.z[p] = static_cast<float>((job.z[p] - zMin) / L.zRange);

    GridLayout &g = L.grid;
    g.x0 = (L.x0 - L.cx) / L.scale;
    g.y0 = (L.y0 - L.cy) / L.scale;
    g.width = (L.x1 - L.cx) / L.scale - g.x0;
    g.height = (L.y1 - L.cy) / L.scale - g.y0;
    g.cell = cell / L.scale;
    L.radius = job.searchRadius / L.scale;
    L.displayRadius = display / L.scale;
    L.exclusionRadius = job.exclusionRadius / L.scale;
    L.span = L.radius - L.exclusionRadius;

    if (NeedsNonNegative(L.kind) && zMin < 0)
        return kNegativeValues;

    // Grids have 16-bit sides: the cell grows until the lattice fits.
    if (!(g.cell > 0) || !std::isfinite(g.cell))
        return kBadCellSize;
    for (;;) {
        double cols = std::trunc(g.width / g.cell + 1.1);
        double rows = std::trunc(g.height / g.cell + 1.1);
        if (cols <= kMaxSide && rows <= kMaxSide) {
            g.cols = static_cast<int32_t>(cols);
            g.rows = static_cast<int32_t>(rows);
            break;
        }
        g.cell *= 2;
        ++L.doublings;
    }
    return 0;
}

// One row of nodes as a worker leaves it for the calling thread.
struct NodeRow {
    std::vector<float> values;
    double lo = 1e37, hi = -1e37;
    ApiErrorCode code = 0;
};

// The node values row by row into the row file, and their range; 0 or a code. Rows are worked
// out on several threads, each with a search of its own, and taken in row order, so the file,
// the range and the progress are those of one thread.
ApiErrorCode ComputeRows(GriddingJob &job, const Layout &L, RowFile *rows, double *nodeMin,
                         double *nodeMax) {
    const GridLayout &g = L.grid;
    const uint32_t n = job.pointCount;
    const unsigned threads = win::RowThreads();
    std::vector<NodeRow> slots;
    std::vector<SectorSearch> searches;
    try {
        slots.resize(win::RowSlots(threads));
        for (NodeRow &slot : slots)
            slot.values.assign(g.cols, kNullNode);
        searches.resize(threads);
    } catch (const std::bad_alloc &) {
        return kRowMemory;
    }

    SearchIndex index;
    if (!L.earth)
        if (ApiErrorCode rc = index.Build(job.xy.data(), n, g, L.radius))
            return rc;

    SearchSettings settings;
    settings.sectors = std::max<uint16_t>(job.sectors, 1);
    settings.minPoints = job.minPoints;
    settings.orientation = L.orientation;
    settings.sectorAngle = L.sectorAngle;
    settings.straight = job.metric == 1;
    settings.capacity = job.maxPoints > 0
                            ? job.maxPoints
                            : DerivedCapacity(n, index.LargestCount(), settings.sectors);

    EstimatorContext cx;
    cx.kind = L.kind;
    cx.earth = L.earth;
    cx.zMin = L.zMin;
    cx.zRange = L.zRange;
    cx.exponent = job.exponent;
    cx.factor = job.factor;
    cx.radiusMode = job.radiusMode;
    cx.xy = job.xy.data();
    cx.attraction = job.huffAttraction;
    cx.site = job.huffSite;
    cx.curves = L.curves;
    cx.divisor = job.factor;
    cx.quartic = job.densityKernel == 0;

    // Earth jobs search in radians and metres: the points, radii, extent and cell go back.
    std::vector<double> cosLat;
    double top = 0, west = 0, cell = g.cell;
    if (L.earth) {
        try {
            cosLat.resize(n);
        } catch (const std::bad_alloc &) {
            return kCosineMemory;
        }
        double *xy = job.xy.data();
        for (uint32_t p = 0; p < n; ++p) {
            xy[2 * p] = xy[2 * p] * L.scale + L.cx;
            xy[2 * p + 1] = xy[2 * p + 1] * L.scale + L.cy;
            cosLat[p] = std::cos(xy[2 * p + 1]);
        }
        settings.radius = L.radius * L.scale;
        settings.displayRadius = L.displayRadius * L.scale;
        cx.exclusionRadius = L.exclusionRadius * L.scale;
        cx.span = L.span * L.scale;
        cx.scale = 1;
        top = (g.y0 + g.height) * L.scale + L.cy;
        west = g.x0 * L.scale + L.cx;
        cell = g.cell * L.scale;
    } else {
        settings.radius = L.radius;
        settings.displayRadius = L.displayRadius;
        cx.exclusionRadius = L.exclusionRadius;
        cx.span = L.span;
        cx.scale = L.scale;
    }
    cx.radius = settings.radius;

    for (SectorSearch &search : searches)
        if (ApiErrorCode rc = search.Init(settings, n, L.earth))
            return rc;
    if (ApiErrorCode rc =
            rows->Create(static_cast<uint32_t>(g.cols), static_cast<uint32_t>(g.rows)))
        return rc;

    auto computeRow = [&](uint32_t row, unsigned slotIndex, unsigned worker) {
        const int32_t r = static_cast<int32_t>(row);
        NodeRow &slot = slots[slotIndex];
        SectorSearch &search = searches[worker];
        // The range is kept in locals and handed over with the row: the slots lie side by
        // side, and workers writing them node by node would share their cache lines. A row
        // that ends in a code has no range to give.
        double lo = 1e37, hi = -1e37;
        slot.code = 0;
        for (int32_t c = 0; c < g.cols; ++c) {
            float value = kNullNode;
            if (L.earth) {
                const double lat = top - r * cell, lon = west + c * cell;
                if (ApiErrorCode rc = search.VisitEarth(job.xy.data(), cosLat.data(), job.z.data(),
                                                        n, lon, lat, L.earthRadius)) {
                    slot.code = rc;
                    return;
                }
                if (search.Qualifies())
                    value = Estimate(cx, search, lon, lat);
            } else {
                const double x = g.x0 + c * g.cell, y = g.y0 + r * g.cell;
                if (c == 0)
                    if (ApiErrorCode rc = search.BeginRow(index, job.z.data(), y, r)) {
                        slot.code = rc;
                        return;
                    }
                search.VisitPlain(index, job.z.data(), x, y, c, r);
                if (search.Qualifies())
                    value = Estimate(cx, search, x, y);
            }
            // A curve or exponent at the edge of its range can give no number; the node then
            // has no value rather than a code the grid cannot hold.
            if (!std::isfinite(value))
                value = kNullNode;
            slot.values[c] = value;
            if (value != kNullNode) {
                lo = std::min(lo, static_cast<double>(value));
                hi = std::max(hi, static_cast<double>(value));
            }
        }
        slot.lo = lo;
        slot.hi = hi;
    };

    double lo = 1e37, hi = -1e37;
    int32_t lastPercent = -1;
    ApiErrorCode code = 0;
    auto commitRow = [&](uint32_t row, unsigned slotIndex) {
        const int32_t r = static_cast<int32_t>(row);
        // The row's share of the progress goes before its outcome, as when rows were worked
        // out one by one after it.
        int32_t percent = static_cast<int32_t>(std::trunc((r + 1.0) / g.rows * 100.0));
        if (percent != lastPercent) {
            lastPercent = percent;
            if (job.progress && job.progress(percent) == 0) {
                code = kCancelled;
                return false;
            }
        }
        const NodeRow &slot = slots[slotIndex];
        if (slot.code) {
            code = slot.code;
            return false;
        }
        lo = std::min(lo, slot.lo);
        hi = std::max(hi, slot.hi);
        const uint32_t position = static_cast<uint32_t>(L.earth ? r : g.rows - r - 1);
        if (!rows->Write(position, slot.values.data())) {
            code = OV_API_ERROR(OV_ERR_WRITE);
            return false;
        }
        return true;
    };
    if (!win::RunRows(static_cast<uint32_t>(g.rows), threads, computeRow, commitRow))
        return code;
    *nodeMin = lo;
    *nodeMax = hi;
    return 0;
}

// Creates the grid, writes the rows back from the row file and finishes it.
ApiErrorCode WriteGrid(const GriddingJob &job, const Layout &L, RowFile *rows, double nodeMin,
                       double nodeMax) {
    const GridLayout &g = L.grid;
    double x0 = L.x0, x1 = L.x1, y0 = L.y0, y1 = L.y1;
    double cell = job.cellSize * std::ldexp(1.0, static_cast<int>(L.doublings));
    if (L.earth) {
        x0 /= kDegree, x1 /= kDegree, y0 /= kDegree, y1 /= kDegree;
    }
    // A grown cell need not divide the extent: the grid ends at the last node computed.
    if (L.doublings > 0) {
        x1 = x0 + (g.cols - 1) * cell;
        if (L.earth)
            y0 = y1 - (g.rows - 1) * cell;
        else
            y1 = y0 + (g.rows - 1) * cell;
    }

    const std::string coordSys = RewriteNonEarthBounds(job.coordSys);
    GridHeader *grid = nullptr;
    if (ApiErrorCode rc =
            ovCreateGrid(&grid, job.outputPath.c_str(), coordSys.c_str(), x0, x1, y0, y1,
                         static_cast<uint16_t>(g.cols), static_cast<uint16_t>(g.rows),
                         OV_GRID_NUMERIC, 0, job.description.c_str()))
        return rc;

    WidenNodeRange(&nodeMin, &nodeMax);
    NumericGridInfo *info = grid->numericInfo;
    if (L.kind == EstimatorKind::HuffModel) {
        info->zMin = 0;
        info->zMax = 1;
    } else if (MapsBack(L.kind)) {
        info->zMin = nodeMin * L.zRange + L.zMin;
        info->zMax = nodeMax * L.zRange + L.zMin;
    } else {
        info->zMin = nodeMin;
        info->zMax = nodeMax;
    }
    info->zUnitsCode = job.zUnitCode;
    if (info->zUnitsText) {
        std::strncpy(info->zUnitsText, job.zUnitName.c_str(), OV_Z_UNITS_CAPACITY);
        info->zUnitsText[OV_Z_UNITS_CAPACITY] = '\0';
    }
    const double zMin = info->zMin, zMax = info->zMax;
    float lo, hi;
    FloatRange(zMin, zMax, &lo, &hi);

    std::vector<float> row;
    try {
        row.resize(g.cols);
    } catch (const std::bad_alloc &) {
        ovCancelGridCreate(grid);
        return kRowMemory;
    }
    const bool mapBack = MapsBack(L.kind);
    for (int32_t r = 0; r < g.rows; ++r) {
        if (!rows->Read(static_cast<uint32_t>(r), row.data())) {
            ovCancelGridCreate(grid);
            return OV_API_ERROR(OV_ERR_READ);
        }
        for (float &v : row) {
            if (v == kNullNode)
                continue;
            if (mapBack)
                v = static_cast<float>(v * L.zRange + L.zMin);
            // Narrowing to f32 can step just past an end of the range.
            v = std::clamp(v, lo, hi);
        }
        if (ApiErrorCode rc = ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0,
                                            static_cast<uint16_t>(g.cols), row.data())) {
            ovCancelGridCreate(grid);
            return rc;
        }
    }
    if (ApiErrorCode rc = rows->CloseAndDelete()) {
        ovCancelGridCreate(grid);
        return rc;
    }
    if (ApiErrorCode rc = ovFinishGridCreate(grid)) {
        ovCancelGridCreate(grid);
        return rc;
    }
    return 0;
}

} // namespace

void WidenEqualRange(double *zMin, double *zMax) {
    // Each end moves away from the other by a tenth of its magnitude, so that a negative value
    // widens the range as a positive one does.
    if (std::fabs(*zMin) >= 1e-6 || std::fabs(*zMax) >= 1e-6) {
        *zMax += 0.1 * std::fabs(*zMax);
        *zMin -= 0.1 * std::fabs(*zMin);
    } else {
        *zMax = 1e-6;
        *zMin = -1e-6;
    }
}

void WidenNodeRange(double *zMin, double *zMax) {
    const double span = *zMax - *zMin;
    const double margin = span >= 0.1 ? span * 0.00001 : 1e-6;
    *zMin -= margin;
    *zMax += margin;
}

EstimatorKind KindOf(const GriddingJob &job) {
    if (job.inverseDistanceOrDensity == 1)
        return EstimatorKind::InverseDistance;
    if (job.inverseDistanceOrDensity == 2)
        return EstimatorKind::PointDensity;
    if (job.rectangular == 1)
        return EstimatorKind::Rectangular;
    if (job.locationProfile == 1)
        return EstimatorKind::LocationMeanDistance;
    if (job.locationProfile == 2)
        return EstimatorKind::LocationSum;
    return EstimatorKind::HuffModel;
}

ApiErrorCode RunGriddingJob(GriddingJob &job) {
    struct Release {
        GriddingJob &job;
        ~Release() {
            std::vector<double>().swap(job.xy);
            std::vector<float>().swap(job.z);
        }
    } release{job};

    if (job.pointCount == 0 || job.xy.size() < size_t{job.pointCount} * 2 ||
        job.z.size() < job.pointCount)
        return kNoValues;
    Layout layout;
    if (ApiErrorCode rc = LayOut(job, &layout))
        return rc;
    // No point lies strictly nearer than a radius that is not above 0.
    if (!(layout.radius > 0))
        return kNoValues;
    // A grid that cannot be written is refused before its rows are computed: the grid
    // library asks again when it creates the file, after the work.
    const uint64_t gridBytes = kGridHeaderBytes + uint64_t(layout.grid.cols) *
                                                      uint64_t(layout.grid.rows) * sizeof(int16_t);
    if (!HasRoom(job.outputPath, gridBytes))
        return kOutputSpace;
    RowFile rows;
    double nodeMin = 0, nodeMax = 0;
    if (ApiErrorCode rc = ComputeRows(job, layout, &rows, &nodeMin, &nodeMax))
        return rc;
    if (nodeMax == -1e37)
        return kNoValues;
    return WriteGrid(job, layout, &rows, nodeMin, nodeMax);
}

} // namespace field
