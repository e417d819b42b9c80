#include "region_spans.h"

#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "open_table.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace terra {

namespace {

struct BuildCodes {
    ApiErrorCode points, rings, crossings, spans, rowCounts, rowMismatch, totalMismatch;
};

constexpr BuildCodes kExistingCodes = {0x20709105u, 0x20713105u, 0x20716105u, 0x20717105u,
                                       0x20718105u, 0x2071c1dfu, 0x2071d1dfu};
constexpr BuildCodes kNewCodes = {0x21073105u, 0x21073105u, 0x21076105u, 0x21077105u,
                                  0x21078105u, 0x2107c1dfu, 0x2107d1dfu};

const BuildCodes &Codes(RegionBuild build) {
    return build == RegionBuild::kExistingGrid ? kExistingCodes : kNewCodes;
}

constexpr ApiErrorCode kNotARegion = OV_API_ERROR(0x11d);

struct Crossing {
    uint16_t row;
    uint16_t col;
    bool leftOfGrid; // existing-grid build: the crossing lay left of the first column
};

// How far beside a row line a vertex may lie and still count as on it: the noise of the
// frame's arithmetic, which puts a vertex given on a line a few units of the last place off
// it (the frame's coordinates are of the order of 1).
constexpr double kOnLine = 1e-12;

// Vertex nudging: a vertex on a row line, or just below one, goes below the line; a vertex just
// above one goes further up. An edge thus meets a line through its lower end only, and a
// vertex that lies outside a row stays outside it. A vertex on a line within the noise goes to
// the same place below it whichever side the arithmetic left it, so that sides on node lines
// split the same for any cell size.
double NudgeOffLine(const NodeFrame &frame, double y, double distance) {
    const double line =
        frame.ymax - std::round((frame.ymax - y) / frame.spacing) * frame.spacing;
    const double above = y - line;
    if (std::fabs(above) <= kOnLine)
        return line - distance;
    if (above < 0 && -above < distance)
        return y - distance;
    if (above > 0 && above < distance)
        return y + distance;
    return y;
}

double NudgeExisting(const NodeFrame &frame, double y) { return NudgeOffLine(frame, y, 1e-9); }
double NudgeNew(const NodeFrame &frame, double y) { return NudgeOffLine(frame, y, 2e-10); }

// The node column at or left of a crossing; a crossing within a hair of a node counts as on it.
int32_t ColumnOf(const NodeFrame &frame, double x) {
    return static_cast<int32_t>(std::floor((x - frame.xmin) / frame.spacing + 1e-9));
}

} // namespace

NodeFrame NodeFrame::ForBox(double xmin, double xmax, double ymin, double ymax, double cellSize,
                            int32_t rows, int32_t cols) {
    NodeFrame f;
    f.cx = (xmin + xmax) / 2;
    f.cy = (ymin + ymax) / 2;
    f.s = std::max(xmax - xmin, ymax - ymin) / 2;
    // A grid of one node has no extent to scale by.
    if (!(f.s > 0))
        f.s = cellSize > 0 ? cellSize : 1.0;
    f.xmin = f.X(xmin);
    f.xmax = f.X(xmax);
    f.ymin = f.Y(ymin);
    f.ymax = f.Y(ymax);
    f.spacing = cellSize / f.s;
    f.rows = rows;
    f.cols = cols;
    return f;
}

ApiErrorCode CopyRegionRings(const TableRegionObject &region, RegionBuild build,
                             RegionRings *rings) {
    try {
        int32_t ringCount = region.rings && region.ringCount > 0 ? region.ringCount : 0;
        size_t total = 0;
        for (int32_t r = 0; r < ringCount; ++r)
            if (region.rings[r].count > 0 && region.rings[r].points)
                total += static_cast<size_t>(region.rings[r].count) + 1;
        rings->points.clear();
        rings->first.clear();
        rings->count.clear();
        rings->points.reserve(2 * total);
        for (int32_t r = 0; r < ringCount; ++r) {
            const TablePart &part = region.rings[r];
            if (part.count <= 0 || !part.points)
                continue;
            rings->first.push_back(static_cast<int32_t>(rings->points.size() / 2));
            rings->points.insert(rings->points.end(), part.points, part.points + 2 * part.count);
            int32_t n = part.count;
            const double *last = part.points + 2 * (n - 1);
            if (n == 1 || last[0] != part.points[0] || last[1] != part.points[1]) {
                rings->points.push_back(part.points[0]);
                rings->points.push_back(part.points[1]);
                ++n;
            }
            rings->count.push_back(n);
        }
    } catch (const std::bad_alloc &) {
        return Codes(build).points;
    }
    return 0;
}

ApiErrorCode LoadRegionRow(const char *tablePath, int32_t row, const GridHeader *grid,
                           RegionRings *rings) {
    if (!grid || !grid->coordSys)
        return OV_API_ERROR(OV_ERR_INVALID);
    OpenTable table(tablePath, kTableModeRead);
    if (!table)
        return TableFailure();
    int32_t rows = 0;
    TableRowCount(table.Get(), &rows);
    if (row < 1 || row > rows)
        return TableFailure();
    CoordStruct cs{};
    TableCoordSys(table.Get(), &cs);
    static thread_local char attributes[kMIAttrStrSize];
    TableObject object;
    if (!TableReadRow(table.Get(), row, attributes, &object))
        return TableFailure();
    if (object.kind != kObjectRegion)
        return kNotARegion;
    if (ApiErrorCode r = CopyRegionRings(object.region, RegionBuild::kExistingGrid, rings))
        return r;
    int32_t count = static_cast<int32_t>(rings->points.size() / 2);
    if (count > 0) {
        if (ApiErrorCode r = ovReProjectPoints(&count, rings->points.data(), nullptr,
                                               grid->coordSys, &cs, nullptr))
            return r;
    }
    return 0;
}

ApiErrorCode PrepareRings(RegionRings *rings, RegionBuild build) {
    int32_t ringCount = rings->RingCount();
    try {
        int32_t largest = 0;
        for (int32_t n : rings->count)
            largest = std::max(largest, n);
        rings->info.assign(static_cast<size_t>(ringCount), RingInfo{});
        rings->scratch.resize(2 * static_cast<size_t>(largest));
    } catch (const std::bad_alloc &) {
        return Codes(build).rings;
    }
    for (int32_t r = 0; r < ringCount; ++r) {
        double *p = rings->Ring(r);
        int32_t n = rings->count[static_cast<size_t>(r)];
        RingInfo &info = rings->info[static_cast<size_t>(r)];
        info.xmin = info.xmax = p[0];
        info.ymin = info.ymax = p[1];
        double sum = 0;
        int32_t top = 0;
        for (int32_t j = 0; j < n; ++j) {
            double x = p[2 * j], y = p[2 * j + 1];
            info.xmin = std::min(info.xmin, x);
            info.xmax = std::max(info.xmax, x);
            info.ymin = std::min(info.ymin, y);
            info.ymax = std::max(info.ymax, y);
            if (j > 0)
                sum += (x - p[2 * j - 2]) * (y + p[2 * j - 1]);
            if (y > p[2 * top + 1])
                top = j;
        }
        if (top > 0) {
            double *s = rings->scratch.data();
            size_t tail = 2 * static_cast<size_t>(n - top);
            std::copy(p + 2 * top, p + 2 * n, s);
            std::copy(p + 2, p + 2 * top + 2, s + tail);
            std::copy(s, s + 2 * static_cast<size_t>(n), p);
        }
        if (sum < 0) {
            for (int32_t a = 0, b = n - 1; a < b; ++a, --b) {
                std::swap(p[2 * a], p[2 * b]);
                std::swap(p[2 * a + 1], p[2 * b + 1]);
            }
            sum = -sum;
        }
        info.area = sum / 2;
        info.fill = 1;
    }
    return 0;
}

void OrderRingsByArea(RegionRings *rings) {
    rings->order.resize(static_cast<size_t>(rings->RingCount()));
    for (int32_t r = 0; r < rings->RingCount(); ++r)
        rings->order[static_cast<size_t>(r)] = r;
    std::stable_sort(rings->order.begin(), rings->order.end(), [&](int32_t a, int32_t b) {
        return rings->info[static_cast<size_t>(a)].area > rings->info[static_cast<size_t>(b)].area;
    });
}

void ClassifyRings(RegionRings *rings) {
    const size_t n = rings->order.size();
    for (size_t i = 0; i < n; ++i) {
        int32_t p = rings->order[i];
        RingInfo &pi = rings->info[static_cast<size_t>(p)];
        if (i == 0) {
            pi.fill = 1;
            continue;
        }
        const double x0 = rings->Ring(p)[0];
        const double y0 = rings->Ring(p)[1];
        int64_t crossings = 0;
        for (size_t k = 0; k < i; ++k) {
            int32_t q = rings->order[k];
            const RingInfo &qi = rings->info[static_cast<size_t>(q)];
            if (!(pi.xmin < qi.xmax && qi.xmin < pi.xmax && pi.ymin < qi.ymax &&
                  qi.ymin < pi.ymax))
                continue;
            const double *e = rings->Ring(q);
            int32_t count = rings->count[static_cast<size_t>(q)];
            for (int32_t j = 0; j + 1 < count; ++j) {
                // An end straight above or below the test point is moved aside for this edge.
                double xa = e[2 * j], ya = e[2 * j + 1];
                double xb = e[2 * j + 2], yb = e[2 * j + 3];
                if (std::fabs(xa - x0) < 1e-10)
                    xa -= 2e-10;
                if (std::fabs(xb - x0) < 1e-10)
                    xb -= 2e-10;
                bool opposite = (xb - x0 > 5e-11 && x0 - xa > 5e-11) ||
                                (xb - x0 < 5e-11 && x0 - xa < 5e-11);
                if (opposite && ya + (yb - ya) * (x0 - xa) / (xb - xa) - y0 > 5e-11)
                    ++crossings;
            }
        }
        pi.fill = crossings % 2 == 0 ? 1 : 0;
    }
}

RegionExtent ExtentOf(const RegionRings &rings) {
    RegionExtent e{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (const RingInfo &info : rings.info) {
        e.xmin = std::min(e.xmin, info.xmin);
        e.xmax = std::max(e.xmax, info.xmax);
        e.ymin = std::min(e.ymin, info.ymin);
        e.ymax = std::max(e.ymax, info.ymax);
    }
    return e;
}

void NormaliseRings(const NodeFrame &frame, RegionBuild build, RegionRings *rings) {
    for (size_t i = 0; i + 1 < rings->points.size(); i += 2) {
        rings->points[i] = frame.X(rings->points[i]);
        double y = frame.Y(rings->points[i + 1]);
        rings->points[i + 1] = build == RegionBuild::kNewGrid ? NudgeNew(frame, y) : y;
    }
}

ApiErrorCode BuildSpanTable(const RegionRings &rings, const NodeFrame &frame, RegionBuild build,
                            SpanTable *spans, bool *anyCrossing) {
    const BuildCodes &codes = Codes(build);
    const bool existing = build == RegionBuild::kExistingGrid;
    const double c = frame.spacing;
    const double lowerTolerance = existing ? 5e-11 : 1e-10;
    if (anyCrossing)
        *anyCrossing = false;

    size_t capacity = 0;
    for (int32_t r = 0; r < rings.RingCount(); ++r) {
        const double *p = rings.Ring(r);
        int32_t n = rings.count[static_cast<size_t>(r)];
        capacity += static_cast<size_t>(n);
        for (int32_t j = 0; j + 1 < n; ++j)
            capacity += static_cast<size_t>(std::ceil(std::fabs(p[2 * j + 3] - p[2 * j + 1]) / c));
    }
    std::vector<Crossing> startList, endList;
    try {
        startList.reserve(capacity);
        endList.reserve(capacity);
    } catch (const std::bad_alloc &) {
        return codes.crossings;
    }

    const int32_t lastCol = frame.cols - 1;
    for (int32_t r = 0; r < rings.RingCount(); ++r) {
        const double *p = rings.Ring(r);
        int32_t n = rings.count[static_cast<size_t>(r)];
        const bool filled = rings.info[static_cast<size_t>(r)].fill == 1;
        for (int32_t j = 0; j + 1 < n; ++j) {
            double x0 = p[2 * j], y0 = p[2 * j + 1];
            double x1 = p[2 * j + 2], y1 = p[2 * j + 3];
            if (existing) {
                y0 = NudgeExisting(frame, y0);
                y1 = NudgeExisting(frame, y1);
            }
            double dy = y1 - y0;
            double slope = std::fabs(dy) > 1e-10 ? (x1 - x0) / dy : 1e10;
            bool isStart = (dy > 0) == filled;
            double yTop = std::max(y0, y1), yBot = std::min(y0, y1);
            if (existing) {
                yTop = std::min(yTop, frame.ymax);
                yBot = std::max(yBot, frame.ymin);
                if (yTop < frame.ymin || yBot > frame.ymax)
                    continue;
            }
            double firstRow = std::max(0.0, std::floor((frame.ymax - yTop) / c - 1e-5));
            double lastRow = std::min(static_cast<double>(frame.rows) - 1,
                                      std::ceil((frame.ymax - yBot) / c + 1.00001));
            for (double rr = firstRow; rr <= lastRow; rr += 1) {
                double yr = frame.ymax - rr * c;
                if (!(yBot - lowerTolerance < yr && yr < yTop + 1e-10))
                    continue;
                double x = (yr - y0) * slope + x0;
                bool beyondRight = x > frame.xmax;
                // Left of the grid with the tolerance of ColumnOf, so that a crossing on the
                // first column's line stays on it.
                bool beyondLeft = existing && (x - frame.xmin) / frame.spacing + 1e-9 < 0;
                x = std::clamp(x, frame.xmin, frame.xmax);
                int32_t col = ColumnOf(frame, x);
                Crossing crossing{static_cast<uint16_t>(rr), 0, beyondLeft};
                if (isStart) {
                    crossing.col = static_cast<uint16_t>(col + 1);
                    startList.push_back(crossing);
                } else {
                    if (beyondRight)
                        col = lastCol;
                    crossing.col = static_cast<uint16_t>(existing ? col : col + 1);
                    endList.push_back(crossing);
                }
            }
        }
    }
    if (anyCrossing)
        *anyCrossing = !startList.empty() || !endList.empty();

    // Only the rows that the crossings fall on are counted: a region of a large grid meets
    // few of its rows, and region to grid builds spans for region after region.
    const size_t rows = static_cast<size_t>(std::max(frame.rows, 0));
    size_t lo = rows, hi = 0;
    for (const std::vector<Crossing> *list : {&startList, &endList}) {
        for (const Crossing &x : *list) {
            lo = std::min<size_t>(lo, x.row);
            hi = std::max<size_t>(hi, x.row);
        }
    }
    const size_t window = lo <= hi ? hi - lo + 1 : 0;
    std::vector<int32_t> startCount, endCount, openAtLeftEdge;
    try {
        spans->rowSpanCount.assign(rows, 0);
        spans->rowFirstSpan.assign(rows, 0);
        startCount.assign(window, 0);
        endCount.assign(window, 0);
        openAtLeftEdge.assign(window, 0);
    } catch (const std::bad_alloc &) {
        return codes.rowCounts;
    }
    for (const Crossing &x : startList)
        ++startCount[x.row - lo];
    for (const Crossing &x : endList)
        ++endCount[x.row - lo];
    for (size_t w = 0; w < window; ++w)
        if (lo + w >= 1 && startCount[w] != endCount[w])
            return codes.rowMismatch;
    if (startList.size() != endList.size())
        return codes.totalMismatch;
    try {
        spans->starts.assign(startList.size(), 0);
        spans->ends.assign(endList.size(), 0);
    } catch (const std::bad_alloc &) {
        return codes.spans;
    }
    int32_t next = 0;
    for (size_t r = 0; r < rows; ++r) {
        spans->rowFirstSpan[r] = next;
        if (r >= lo && r <= hi) {
            spans->rowSpanCount[r] = static_cast<uint16_t>(startCount[r - lo]);
            next += startCount[r - lo];
        }
    }
    // A row on which the region reaches past the grid's left edge has more start crossings
    // left of the grid than end crossings there. So many of those starts take column 0, so
    // that the first column belongs to the region on that row; the starts whose ends lie left
    // of the grid as well keep column 1 against their end's column 0 and cover no node.
    for (const Crossing &x : startList)
        openAtLeftEdge[x.row - lo] += x.leftOfGrid ? 1 : 0;
    for (const Crossing &x : endList)
        openAtLeftEdge[x.row - lo] -= x.leftOfGrid ? 1 : 0;
    // The counts become each row's next free slot.
    for (size_t w = 0; w < window; ++w)
        startCount[w] = endCount[w] = spans->rowFirstSpan[lo + w];
    for (const Crossing &x : startList) {
        uint16_t col = x.col;
        if (x.leftOfGrid && openAtLeftEdge[x.row - lo] > 0) {
            col = 0;
            --openAtLeftEdge[x.row - lo];
        }
        spans->starts[static_cast<size_t>(startCount[x.row - lo]++)] = col;
    }
    for (const Crossing &x : endList)
        spans->ends[static_cast<size_t>(endCount[x.row - lo]++)] =
            static_cast<uint16_t>(std::min<int32_t>(x.col, lastCol));
    for (size_t r = lo; r <= hi && r < rows; ++r) {
        auto first = static_cast<size_t>(spans->rowFirstSpan[r]);
        auto count = static_cast<size_t>(spans->rowSpanCount[r]);
        std::sort(spans->starts.begin() + first, spans->starts.begin() + first + count);
        std::sort(spans->ends.begin() + first, spans->ends.begin() + first + count);
    }
    return 0;
}

void FillZeroWords(uint16_t *buffer, int32_t n) {
    if (buffer && n > 0)
        std::fill(buffer, buffer + n, uint16_t{0});
}

void FillNullFloats(float *buffer, int32_t n) {
    if (buffer && n > 0)
        std::fill(buffer, buffer + n, -1e37f);
}

uint32_t SignedByteSum(const uint8_t *bytes, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
    return sum;
}

} // namespace terra
