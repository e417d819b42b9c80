/*
 * Scan-converts closed rings into column spans per lattice row. Build walks each ring edge by
 * edge, Nudged keeps the vertices off the rows, and RecordEdge notes every row crossing as a span
 * start or a span end. Once the counts agree row by row, Distribute groups both lists by row and
 * sorts them, so that the k-th start and the k-th end of a row form one span. NodeInMask relies on
 * that shared index and on the sorted order.
 */
#include "interpolation_mask.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace blend::nn {

namespace {

constexpr double kNudge = 1e-9;
constexpr double kNudgeHigh = 0.999999999; // absolute, not a share of the cell
constexpr double kFlat = 1e-10;
constexpr double kFlatSlope = 1e10;
constexpr double kRowBelow = 1e-10;
constexpr double kRowAbove = 1.0000000001;
constexpr double kLowMargin = 5e-11;
constexpr double kHighMargin = 1e-10;

// The crossings as they are recorded, rows and columns in parallel.
struct Crossings {
    std::vector<uint16_t> startRows, startColumns, endRows, endColumns;
};

// Keeps an edge's second vertex off the node rows, so that a row through a vertex is met by
// one of its two edges only.
double Nudged(double y, const MaskLattice &l) {
    const double d = l.ytop - y;
    // f is how far y lies below the nearest row above it. A vertex exactly on a row has f = 0 and
    // moves down by 1e-9, so the edge above it meets the row and the edge below it does not.
    const double f = d - std::floor(d / l.cs) * l.cs;
    if (f < kNudge)
        return y - kNudge;
    if (f > kNudgeHigh)
        return y + kNudge;
    return y;
}

void RecordEdge(double x1, double y1, double x2, double y2, bool starts, const MaskLattice &l,
                Crossings *out) {
    const double dy = y2 - y1;
    // A nearly level edge gets a fixed large slope, which avoids dividing by a difference close to
    // zero.
    const double inverseSlope = std::fabs(dy) <= kFlat ? kFlatSlope : (x2 - x1) / dy;
    const double ylow = std::max(l.ybottom, std::min(y1, y2));
    const double yhigh = std::min(l.ytop, std::max(y1, y2));
    if (yhigh < l.ybottom || ylow > l.ytop)
        return;
    // The candidate rows are deliberately too many, and the test on y inside the loop picks the
    // real ones. With ytop 10, cs 1 and an edge from y 7.5 to 9.2, first is 0 and last is 4, but
    // just rows 1 (y = 9) and 2 (y = 8) pass.
    const double top = std::max(0.0, std::floor((l.ytop - yhigh) / l.cs - kRowBelow));
    const double bottom = std::ceil((l.ytop - ylow) / l.cs + kRowAbove);
    const auto first = static_cast<int64_t>(top), last = static_cast<int64_t>(bottom);
    // From the edge's first vertex towards its second: up the lattice when the edge rises.
    const int64_t step = dy > 0 ? -1 : 1;
    for (int64_t r = dy > 0 ? last : first; dy > 0 ? r >= first : r <= last; r += step) {
        const double y = l.ytop - static_cast<double>(r) * l.cs;
        if (!(ylow + kLowMargin < y && y < yhigh + kHighMargin) || r >= l.rows)
            continue;
        // A crossing left or right of the lattice is moved to its border instead of being dropped.
        // Its partner would otherwise stand alone and the row would fail the pairing check, and a
        // negative column would not fit the unsigned type.
        const double x = std::clamp(x1 + (y - y1) * inverseSlope, l.x0, l.xright);
        // With x0 = 0 and cs = 1, a start crossing at 2.3 is stored as 3 and an end crossing at
        // 7.6 as 7. NodeInMask excludes both stored values, so this span holds columns 4 to 6.
        const auto c = static_cast<uint16_t>(std::floor((x - l.x0) / l.cs));
        const auto row = static_cast<uint16_t>(r);
        if (starts) {
            out->startRows.push_back(row);
            out->startColumns.push_back(static_cast<uint16_t>(c + 1));
        } else {
            out->endRows.push_back(row);
            out->endColumns.push_back(c);
        }
    }
}

// Distributes one list into its rows in recording order and sorts each row (stably).
void Distribute(const std::vector<uint16_t> &rows, const std::vector<uint16_t> &columns,
                const std::vector<uint32_t> &rowFirst, std::vector<uint16_t> *out) {
    out->assign(columns.size(), 0);
    // fill holds the next free slot of each row. After the first loop it stands at the row's end,
    // which gives the row's length below.
    std::vector<uint32_t> fill(rowFirst.begin(), rowFirst.end());
    for (size_t k = 0; k < columns.size(); ++k)
        (*out)[fill[rows[k]]++] = columns[k];
    for (size_t r = 0; r < rowFirst.size(); ++r) {
        uint16_t *row = out->data() + rowFirst[r];
        const uint32_t n = fill[r] - rowFirst[r];
        for (uint32_t i = 1; i < n; ++i) {
            const uint16_t v = row[i];
            uint32_t j = i;
            for (; j > 0 && row[j - 1] > v; --j)
                row[j] = row[j - 1];
            row[j] = v;
        }
    }
}

uint32_t Build(const AreaPolygons &rings, const MaskLattice &l, InterpolationMask *mask) {
    // An estimate for the reservations: the rows each edge can span plus one entry per vertex. It
    // does not limit the lists, which can still grow.
    size_t total = 0;
    for (const AreaRing &ring : rings.rings) {
        total += static_cast<size_t>(std::max(ring.count, 0));
        for (int32_t j = 1; j < ring.count; ++j) {
            const double y1 = rings.xy[2 * static_cast<size_t>(ring.first + j - 1) + 1];
            const double y2 = rings.xy[2 * static_cast<size_t>(ring.first + j) + 1];
            total += static_cast<size_t>(std::ceil(std::fabs(y2 - y1) / l.cs));
        }
    }
    Crossings crossings;
    crossings.startRows.reserve(total);
    crossings.startColumns.reserve(total);
    crossings.endRows.reserve(total);
    crossings.endColumns.reserve(total);

    for (const AreaRing &ring : rings.rings) {
        if (ring.count < 2)
            continue;
        const double *v = rings.xy.data() + 2 * static_cast<size_t>(ring.first);
        // The first vertex is nudged as well: the ring's closing edge ends at its nudged copy,
        // and a first edge that started from the vertex itself would meet a row at a vertex
        // on it that the closing edge does not, leaving one crossing without its partner.
        double x1 = v[0], y1 = Nudged(v[1], l);
        for (int32_t j = 1; j < ring.count; ++j) {
            const double x2 = v[2 * j];
            const double y2 = Nudged(v[2 * j + 1], l);
            const bool rising = y2 - y1 > 0;
            // The equality covers both ring kinds: a rising edge of an outer ring and a falling
            // edge of a hole both start a span, and the other two cases end one.
            RecordEdge(x1, y1, x2, y2, rising == (ring.outer == 1), l, &crossings);
            x1 = x2;
            y1 = y2;
        }
    }
    if (crossings.startRows.size() != crossings.endRows.size())
        return kMaskUnpaired;

    const size_t rows = static_cast<size_t>(std::max(l.rows, 0));
    std::vector<uint32_t> startCount(rows, 0), endCount(rows, 0);
    for (uint16_t r : crossings.startRows)
        ++startCount[r];
    for (uint16_t r : crossings.endRows)
        ++endCount[r];
    // Row 0 needs no test of its own: the totals already agree, so once all other rows pair up,
    // row 0 must as well.
    for (size_t r = 1; r < rows; ++r)
        if (startCount[r] != endCount[r])
            return kMaskUnpaired;

    InterpolationMask built;
    built.rowFirst.resize(rows);
    built.rowSpans.resize(rows);
    uint32_t sum = 0;
    for (size_t r = 0; r < rows; ++r) {
        built.rowFirst[r] = sum;
        sum += startCount[r];
    }
    // Both lists can share rowFirst because each row has as many starts as ends.
    Distribute(crossings.startRows, crossings.startColumns, built.rowFirst, &built.starts);
    Distribute(crossings.endRows, crossings.endColumns, built.rowFirst, &built.ends);
    for (size_t r = 0; r < rows; ++r)
        built.rowSpans[r] = static_cast<uint16_t>(startCount[r]);
    *mask = std::move(built);
    return 0;
}

} // namespace

MaskLattice LatticeOfRun(const NaturalNeighbourRun &run) {
    MaskLattice l;
    l.cs = run.cellSize;
    l.ytop = run.gridY1;
    l.ybottom = run.gridY0;
    l.x0 = run.gridX0;
    l.xright = run.gridX1;
    l.rows = run.gridRows;
    return l;
}

uint32_t BuildInterpolationMask(const AreaPolygons &rings, const MaskLattice &lattice,
                                InterpolationMask *mask) {
    *mask = InterpolationMask{};
    try {
        // Build fills a local mask and moves it out as its last step, so an error code never comes
        // with a half-filled result.
        return Build(rings, lattice, mask);
    } catch (const std::bad_alloc &) {
        *mask = InterpolationMask{};
        return kMaskMemory;
    }
}

bool NodeInMask(const InterpolationMask &mask, int32_t row, int32_t column) {
    if (row < 0 || static_cast<size_t>(row) >= mask.rowSpans.size())
        return false;
    const uint32_t first = mask.rowFirst[static_cast<size_t>(row)];
    // Looks for the last start left of the column. The starts are sorted, so the scan can stop at
    // the first one that is not.
    int64_t found = -1;
    for (uint32_t k = 0; k < mask.rowSpans[static_cast<size_t>(row)]; ++k) {
        if (mask.starts[first + k] < column)
            found = first + k;
        else
            break;
    }
    // A column left of every start leaves found at -1 and is outside.
    return found >= 0 && column < mask.ends[static_cast<size_t>(found)];
}

} // namespace blend::nn
