/*
 * Runs a Voronoi job from argument checks to closed tables. Voronoi validates its arguments and
 * fills the request inside a VoronoiRun, which the later steps share as their only state.
 * RunVoronoi then calls RunStages, where the TIN is read first because the scale, frame, heights
 * and triangles it supplies are used afterwards, and the points are put in value order before the
 * cells are built. The first nonzero code stops the stages. Tables are closed and the run is
 * emptied whether the stages succeed or return an error.
 */
#include "voronoi_run.h"

#include "tin_file.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace facet {

ApiErrorCode ReadTinForVoronoi(VoronoiRun *run) {
    TinReader reader;
    switch (reader.Open(run->request.tinPath)) {
    case TinReader::Status::Ok:
        break;
    case TinReader::Status::OpenFailed:
        return kVoronoiTinOpenFailed;
    default:
        return kVoronoiTinDamaged;
    }
    const TinFileHead &h = reader.Head();
    run->scale = h.scale;
    run->centreX = h.centreX;
    run->centreY = h.centreY;
    run->frameXmin = h.frameXmin;
    run->frameYmin = h.frameYmin;
    run->maxSide = h.maxSide;
    run->coordSys = reader.CoordSys();
    // Negated so that NaN is refused as well as zero and negatives; RunStages divides by this
    // scale.
    if (!(run->scale > 0))
        return kVoronoiTinDamaged;

    std::vector<float> stored;
    switch (reader.ReadPoints(&run->xy, &stored)) {
    case TinReader::Status::Ok:
        break;
    case TinReader::Status::NoMemory:
        return kVoronoiNoMemoryPoints;
    default:
        return kVoronoiTinDamaged;
    }
    const double zmin = h.zmin, range = h.zRange;
    run->z.resize(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // Stored heights are relative to the file's range: with zmin 100 and zRange 50, a stored
        // 0.5 becomes 125.
        run->z[i] = static_cast<float>(range * stored[i] + zmin);
        // A NaN would also break the strict ordering that the sort in OrderPointsByValue needs.
        if (!std::isfinite(run->z[i]))
            return kVoronoiTinDamaged; // a value that names no row
    }

    switch (reader.ReadTriangles(&run->triangles, true)) {
    case TinReader::Status::Ok:
        break;
    case TinReader::Status::NoMemory:
        return kVoronoiNoMemoryTriangles;
    default:
        return kVoronoiTinDamaged;
    }
    // Caught here so that a shortage is reported with the triangle code rather than the general
    // cell code of RunVoronoi.
    try {
        run->centres.resize(run->triangles.size());
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryTriangles;
    }
    return 0;
}

namespace {

// Neighbour-swap passes until nothing moves: a stable sort of the range.
void SortByNeighbourSwaps(const std::vector<float> &values, int32_t *lo, int32_t *hi) {
    std::stable_sort(lo, hi + 1, [&](int32_t a, int32_t b) { return values[a] < values[b]; });
}

} // namespace

// Sorts the indices in order by ascending value, splitting each range at the middle of its values
// and using an explicit stack instead of recursion. Ranges of up to 10 entries, or with a spread
// below 1e-5, are finished by a stable sort. Equal values need not keep their original order,
// because a split reverses its upper part.
void OrderPointsByValue(const std::vector<float> &values, std::vector<int32_t> *order) {
    if (order->size() < 2)
        return;
    std::vector<int32_t> work(order->size() + 1);
    std::vector<std::pair<int32_t, int32_t>> ranges{{0, static_cast<int32_t>(order->size()) - 1}};
    int32_t *o = order->data();
    while (!ranges.empty()) {
        const auto [lo, hi] = ranges.back();
        ranges.pop_back();
        if (hi - lo < 10) {
            if (hi > lo)
                SortByNeighbourSwaps(values, o + lo, o + hi);
            continue;
        }
        float vmin = values[o[lo]], vmax = vmin;
        for (int32_t i = lo; i <= hi; ++i) {
            work[i] = o[i];
            vmin = std::min(vmin, values[o[i]]);
            vmax = std::max(vmax, values[o[i]]);
        }
        if (vmin == vmax)
            continue;
        if (vmax - vmin < 1e-5f) {
            SortByNeighbourSwaps(values, o + lo, o + hi);
            continue;
        }
        // In double the midpoint lies strictly between two different floats, even adjacent ones,
        // so the smallest value goes low and the largest goes high.
        const double mid = vmin + (static_cast<double>(vmax) - vmin) * 0.5;
        int32_t low = lo, high = hi;
        // The upper part fills from the back: values 5, 1, 9, 3 split at 5 would become 1, 3, 9,
        // 5.
        for (int32_t i = lo; i <= hi; ++i) {
            if (values[work[i]] < mid)
                o[low++] = work[i];
            else
                o[high--] = work[i];
        }
        // Without this an empty part would push the same range again and the loop would not end.
        if (low == lo || low > hi) { // no split (values that do not compare)
            SortByNeighbourSwaps(values, o + lo, o + hi);
            continue;
        }
        ranges.push_back({low, hi});
        ranges.push_back({lo, low - 1});
    }
}

// Needs order already sorted by value, so that equal values are adjacent. Each group starts with
// the member nearest to corner, then repeatedly takes the member nearest to any already placed
// one, not just to the last. With the corner at 0, members at 5, 1, 2 along a line come out as 1,
// 2, 5. Time grows with the square of the group size.
void ChainEqualValuePoints(const std::vector<XY> &xy, const std::vector<float> &values,
                           const XY &corner, std::vector<int32_t> *order) {
    std::vector<int32_t> &o = *order;
    const size_t n = o.size();
    std::vector<double> nearest;
    auto distance = [&](int32_t a, const XY &b) {
        const double dx = xy[a].x - b.x, dy = xy[a].y - b.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    for (size_t first = 0; first < n;) {
        size_t end = first + 1;
        while (end < n && values[o[end]] == values[o[first]])
            ++end;
        if (end - first > 1) {
            size_t best = first;
            // Only members closer than 20 compete; if there are none, the present first member
            // stays. The search for later places works the same way.
            double bound = 20.0;
            for (size_t i = first; i < end; ++i) {
                const double d = distance(o[i], corner);
                if (d < bound) {
                    bound = d;
                    best = i;
                }
            }
            std::swap(o[first], o[best]);
            // Each member keeps its distance to the nearest member placed so far, so that
            // the choice of every place is the one of a full search over the placed members.
            nearest.assign(end - first, 1e300);
            auto placeNear = [&](size_t placed) {
                for (size_t i = placed + 1; i < end; ++i)
                    nearest[i - first] =
                        std::min(nearest[i - first], distance(o[i], xy[o[placed]]));
            };
            placeNear(first);
            for (size_t place = first + 1; place + 1 < end; ++place) {
                size_t chosen = place;
                double closest = 20.0;
                bool any = false;
                for (size_t i = place; i < end; ++i)
                    if (nearest[i - first] < closest) {
                        closest = nearest[i - first];
                        chosen = i;
                        any = true;
                    }
                if (any) {
                    std::swap(o[place], o[chosen]);
                    // Distances are indexed by place, so they must move together with the points.
                    std::swap(nearest[place - first], nearest[chosen - first]);
                }
                placeNear(place);
            }
        }
        first = end;
    }
}

// A handle above 0 means an open table. Handles are zeroed after closing, so a second call closes
// nothing. Close results are dropped here, which is why RunVoronoi closes the tables itself where
// failure matters.
void FreeVoronoiRun(VoronoiRun *run) {
    run->columns.clear();
    if (run->output > 0)
        TableClose(run->output);
    if (run->source > 0)
        TableClose(run->source);
    run->output = run->source = 0;
    run->xy = {};
    run->z = {};
    run->triangles = {};
    run->centres = {};
    run->incidenceStart = {};
    run->incidence = {};
    run->order = {};
    run->hull = {};
    run->boundary = Boundary{};
    run->region = {};
    run->regionOutside = {};
}

namespace {

ApiErrorCode RunStages(VoronoiRun *run) {
    VoronoiRequest &q = run->request;
    if (ApiErrorCode code = ReadTinForVoronoi(run))
        return code;
    ComputeCircumcentres(run);
    if (q.hasBoundingRegion == 1)
        if (ApiErrorCode code = ReadBoundingRegion(run))
            return code;
    // Mode 0 converts the width to normalised units: 50 at scale 1000 becomes 0.05, with a floor
    // of 1e-6. The other modes use the width unscaled, and mode 2 also caps it by the longest
    // side.
    if (q.hullWidthMode == 0) {
        run->bandWidth = std::max(q.hullWidth / run->scale, 1e-6);
    } else {
        run->bandWidth = q.hullWidth;
        if (q.hullWidthMode == 2)
            run->widthCap = run->maxSide / run->scale;
    }
    if (ApiErrorCode code = BuildPointTriangleLists(run))
        return code;
    try {
        run->order.resize(run->xy.size());
    } catch (const std::bad_alloc &) {
        return kVoronoiNoMemoryOrder;
    }
    for (size_t i = 0; i < run->order.size(); ++i)
        run->order[i] = static_cast<int32_t>(i);
    OrderPointsByValue(run->z, &run->order);
    // Must follow the sort, since it only rearranges points within runs of equal values.
    if (q.orderEqualValues == 1)
        ChainEqualValuePoints(run->xy, run->z, {run->frameXmin, run->frameYmin}, &run->order);
    return BuildVoronoiCells(run);
}

} // namespace

ApiErrorCode Voronoi(const char *tinFile, const char *outputTable, const char *sourceTable,
                     int16_t hullWidthMode, double hullWidth, int16_t areaMode,
                     int32_t orderEqualValues, double smoothness, const RegionStyle *style,
                     const char *boundingTable, int32_t boundingRow, ProgressCallback progress) {
    if (!tinFile || !outputTable || !sourceTable || !style || !boundingTable)
        return kVoronoiBadArgument;
    // Written as a negation so that NaN is refused too.
    if (!(hullWidth > 0))
        return kVoronoiBadArgument;
    if (smoothness != 2.0 && smoothness != 8.0 && smoothness != 15.0)
        return kVoronoiBadArgument;
    if (boundingRow < 0)
        return kVoronoiBadArgument;
    if (hullWidthMode < 0 || hullWidthMode > 2)
        return kVoronoiBadArgument;
    VoronoiRun run(progress);
    VoronoiRequest &q = run.request;
    q.hullWidth = hullWidth;
    q.smoothness = smoothness;
    q.hullWidthMode = hullWidthMode;
    q.orderEqualValues = orderEqualValues == 1 ? 1 : 0;
    q.areaMode = areaMode;
    q.hasBoundingRegion = boundingRow > 0 && boundingTable[0] != '\0' ? 1 : 0;
    q.tinPath = tinFile;
    q.outputTablePath = outputTable;
    q.sourceTablePath = sourceTable;
    if (q.hasBoundingRegion) {
        q.boundingTablePath = boundingTable;
        q.boundingRowId = boundingRow;
    }
    run.style = *style;
    return RunVoronoi(&run);
}

ApiErrorCode RunVoronoi(VoronoiRun *run) {
    ApiErrorCode code;
    try {
        code = RunStages(run);
    } catch (const std::bad_alloc &) {
        code = kVoronoiNoMemoryCells;
    }
    if (code == 0 && run->output > 0) {
        // The rows are on disk only once the table is closed.
        const TableHandle output = run->output;
        // Cleared before the close so that FreeVoronoiRun does not close the same handle again,
        // even when this close fails.
        run->output = 0;
        if (!TableClose(output))
            code = kVoronoiTableFailed | (static_cast<ApiErrorCode>(TableLastError()) << 12);
    }
    // Outside area mode 1, or after an earlier error, the source table is left to FreeVoronoiRun
    // and its close result does not affect the code.
    if (code == 0 && run->source > 0 && run->request.areaMode == 1) {
        const TableHandle source = run->source;
        run->source = 0;
        if (!TableClose(source))
            code = kVoronoiTableFailed | (static_cast<ApiErrorCode>(TableLastError()) << 12);
    }
    FreeVoronoiRun(run);
    return code;
}

} // namespace facet
