/*
 * Reads one region object from a table, brings it into the run's coordinate system and normalised
 * frame, and sorts its rings into outer boundaries and holes. PrepareRegionRings runs the two
 * stages in their required order: ReadBoundingRegion fills run->area with closed rings, then
 * OrderRegionRings turns, sorts and flags them in place. RegionHullMargin later measures how far
 * the region's vertices reach beyond a point hull, so it needs run->area filled and the hull in
 * the same normalised units. Both the nesting of rings and the hull test rest on the parity of
 * UpwardRayCrossings.
 */
#include "bounding_region.h"

#include "run_support.h"

#include "bvtables32.h"
#include "bvterra/bvterra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace blend::nn {

namespace {

constexpr double kRayTolerance = 1e-10;
// Start value for a minimum search; it survives as the distance only if the hull is empty.
constexpr double kFarDistance = 1e30;

// The table handle, closed when the read is over whatever way it ends.
class OpenTable {
public:
    explicit OpenTable(TableHandle handle) : handle_(handle) {}
    ~OpenTable() { TableClose(handle_); }
    OpenTable(const OpenTable &) = delete;
    OpenTable &operator=(const OpenTable &) = delete;
    TableHandle Handle() const { return handle_; }

private:
    TableHandle handle_;
};

uint32_t RowMissing(int32_t row) {
    // The low 14 bits of the row go into bits 12 to 25 of the code: row 5 adds 0x5000, while row
    // 16384 wraps to 0.
    return kRegionRowMissing | ((static_cast<uint32_t>(row) & 0x3FFF) << 12);
}

// The region's rings, each closed with a copy of its first vertex, in world units.
AreaPolygons CopyRings(const TableRegionObject &region) {
    AreaPolygons area;
    size_t total = 0;
    // Room for each ring's vertices plus its closing copy; rings without points are counted here
    // too, so this may reserve slightly too much.
    for (int16_t r = 0; r < region.ringCount; ++r)
        total += static_cast<size_t>(std::max(region.rings[r].count, 0)) + 1;
    area.xy.reserve(2 * total);
    area.rings.reserve(static_cast<size_t>(std::max<int16_t>(region.ringCount, 0)));
    for (int16_t r = 0; r < region.ringCount; ++r) {
        const TablePart &part = region.rings[r];
        if (part.count < 1)
            continue;
        AreaRing ring;
        // Counted in vertices, not doubles: after a triangle stored as 4 closed vertices (8
        // doubles), the next ring starts at 4.
        ring.first = static_cast<int32_t>(area.xy.size() / 2);
        ring.count = part.count + 1;
        area.xy.insert(area.xy.end(), part.points, part.points + 2 * part.count);
        area.xy.push_back(part.points[0]);
        area.xy.push_back(part.points[1]);
        area.rings.push_back(ring);
    }
    return area;
}

uint32_t ReadRegion(NaturalNeighbourRun *run, const OpenTable &table) {
    CoordStruct system;
    // A table without map objects has no system to bring its region from.
    if (!TableCoordSys(table.Handle(), &system))
        return TableFailure();
    // Stays 0 if the count cannot be read, so the range check below then rejects any row. Rows are
    // numbered from 1.
    int32_t rows = 0;
    TableRowCount(table.Handle(), &rows);
    const int32_t row = run->regionRowId;
    TableObject object;
    std::memset(&object, 0, sizeof object);
    if (row < 1 || row > rows || !TableReadRow(table.Handle(), row, nullptr, &object))
        return RowMissing(row);
    if (object.kind != kObjectRegion)
        return kRegionNotRegion;

    AreaPolygons area;
    try {
        area = CopyRings(object.region);
    } catch (const std::bad_alloc &) {
        return kRegionMemory;
    }
    // One byte longer than the source and zero-filled, so the copy ends in a zero even when the
    // field is full.
    char coordSys[sizeof run->head.coordSys + 1] = {};
    std::memcpy(coordSys, run->head.coordSys, sizeof run->head.coordSys);
    auto count = static_cast<int32_t>(area.xy.size() / 2);
    // A region left in its own system would bound the grid somewhere else entirely.
    if (uint32_t code =
            ovReProjectPoints(&count, area.xy.data(), nullptr, coordSys, &system, nullptr))
        return code;

    // Inverted limits, so the first vertex sets all four. A region with no usable ring leaves them
    // inverted, with xmin above xmax.
    double xmin = 1e37, xmax = -1e37, ymin = 1e37, ymax = -1e37;
    for (size_t k = 0; k < area.xy.size(); k += 2) {
        xmin = std::min(xmin, area.xy[k]);
        xmax = std::max(xmax, area.xy[k]);
        ymin = std::min(ymin, area.xy[k + 1]);
        ymax = std::max(ymax, area.xy[k + 1]);
    }
    run->regionXmin = xmin;
    run->regionXmax = xmax;
    run->regionYmin = ymin;
    run->regionYmax = ymax;
    // The extents above stay in world units; only the vertices are normalised. With cx 500 and
    // scale 100, x 650 becomes 1.5.
    for (size_t k = 0; k < area.xy.size(); k += 2) {
        area.xy[k] = (area.xy[k] - run->cx) / run->scale;
        area.xy[k + 1] = (area.xy[k + 1] - run->cy) / run->scale;
    }
    // Handed over only after the last step that can fail, so an error return leaves the run's
    // previous rings and extents in place.
    run->area = std::move(area);
    return 0;
}

struct RingFacts {
    double doubledArea = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Turns the closed ring to start and end at its first vertex of greatest y, clockwise.
RingFacts Normalise(double *v, int32_t count, std::vector<double> *scratch) {
    RingFacts f;
    f.xmin = f.xmax = v[0];
    f.ymin = f.ymax = v[1];
    int32_t top = 0;
    for (int32_t j = 1; j < count; ++j) {
        const double x1 = v[2 * j - 2], y1 = v[2 * j - 1], x2 = v[2 * j], y2 = v[2 * j + 1];
        // Twice the trapezoid under the edge, signed by direction: the sum is positive for a
        // clockwise ring. The unit square (0,0), (0,1), (1,1), (1,0) gives 2.
        f.doubledArea += (x2 - x1) * (y1 + y2);
        f.xmin = std::min(f.xmin, x2);
        f.xmax = std::max(f.xmax, x2);
        f.ymin = std::min(f.ymin, y2);
        f.ymax = std::max(f.ymax, y2);
        // The strict comparison keeps the first of several equally high vertices.
        if (y2 > v[2 * top + 1] && j < count - 1)
            top = j;
    }
    const int32_t distinct = count - 1;
    if (distinct > 0 && top > 0) {
        // The rotation reads from a copy because writing in place would overwrite vertices still
        // to be moved. With 4 distinct vertices and top 2 the order becomes 2, 3, 0, 1, then 2
        // again to close.
        scratch->assign(v, v + 2 * distinct);
        for (int32_t j = 0; j < distinct; ++j) {
            const int32_t k = (top + j) % distinct;
            v[2 * j] = (*scratch)[2 * static_cast<size_t>(k)];
            v[2 * j + 1] = (*scratch)[2 * static_cast<size_t>(k) + 1];
        }
        v[2 * distinct] = v[0];
        v[2 * distinct + 1] = v[1];
    }
    // Counter-clockwise: reversing keeps the highest vertex first, since both ends hold it. The
    // area turns positive, so the sort compares sizes whatever the original direction.
    if (f.doubledArea < 0) {
        f.doubledArea = -f.doubledArea;
        for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
            std::swap(v[2 * i], v[2 * j]);
            std::swap(v[2 * i + 1], v[2 * j + 1]);
        }
    }
    return f;
}

bool BoxesOverlap(const RingFacts &a, const RingFacts &b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

uint32_t Order(AreaPolygons *area) {
    const size_t n = area->rings.size();
    std::vector<RingFacts> facts(n);
    std::vector<size_t> order(n);
    std::vector<double> scratch;
    for (size_t r = 0; r < n; ++r) {
        const AreaRing &ring = area->rings[r];
        facts[r] =
            Normalise(area->xy.data() + 2 * static_cast<size_t>(ring.first), ring.count, &scratch);
        order[r] = r;
    }
    // Largest first; rings of equal area keep their order.
    for (size_t pass = 1; pass < n; ++pass)
        for (size_t k = 0; k + pass < n; ++k)
            if (facts[order[k]].doubledArea < facts[order[k + 1]].doubledArea)
                std::swap(order[k], order[k + 1]);

    std::vector<AreaRing> rings(n);
    for (size_t k = 0; k < n; ++k) {
        rings[k] = area->rings[order[k]];
        // Summed over all larger rings, so the parity gives the nesting depth: a boundary meets 0
        // and is outer, a hole in it 1 and is not, an island in that hole 1 + 1 = 2 and is outer
        // again.
        int32_t crossings = 0;
        // Normalise has put the ring's highest vertex first, and that one vertex stands for the
        // whole ring.
        const double *first = area->xy.data() + 2 * static_cast<size_t>(rings[k].first);
        for (size_t larger = 0; larger < k; ++larger) {
            if (!BoxesOverlap(facts[order[k]], facts[order[larger]]))
                continue;
            const AreaRing &around = rings[larger];
            crossings += UpwardRayCrossings(area->xy.data() + 2 * static_cast<size_t>(around.first),
                                            around.count, first[0], first[1]);
        }
        rings[k].outer = crossings % 2 == 0 ? 1 : 0;
    }
    area->rings = std::move(rings);
    return 0;
}

} // namespace

// Counts the edges met by a ray going up from (x, y); an odd result means the point is inside. The
// ring must be closed, because only consecutive vertices are joined.
int32_t UpwardRayCrossings(const double *ring, int32_t count, double x, double y) {
    // An end within the tolerance of the ray counts as lying right of it, so that a ray through
    // a vertex meets exactly one of the vertex's two edges when the ring passes it, and a
    // vertical edge on the ray none.
    const auto left = [x](double ex) { return ex < x - kRayTolerance; };
    int32_t crossings = 0;
    for (int32_t j = 1; j < count; ++j) {
        const double x1 = ring[2 * j - 2], y1 = ring[2 * j - 1], x2 = ring[2 * j],
                     y2 = ring[2 * j + 1];
        // Edges wholly on one side are skipped, which also keeps the division below from a zero x2
        // - x1.
        if (left(x1) == left(x2))
            continue;
        // Height of the edge at x: from (0,2) to (4,4) at x 1 it is 2 + 1 * 2 / 4 = 2.5. An edge
        // passing through the point itself is not counted.
        const double height = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
        if (height > y + kRayTolerance)
            ++crossings;
    }
    return crossings;
}

uint32_t ReadBoundingRegion(NaturalNeighbourRun *run) {
    const TableHandle handle = TableOpen(run->regionTable.c_str(), kTableModeRead);
    if (!handle)
        return TableFailure();
    // Built only once the handle is known to be non-null, so the destructor never closes a null
    // one.
    const OpenTable table(handle);
    return ReadRegion(run, table);
}

uint32_t OrderRegionRings(AreaPolygons *area) {
    try {
        // The ring list is replaced last, so running out of memory leaves it as it was, though
        // some rings may already have been turned in place.
        return Order(area);
    } catch (const std::bad_alloc &) {
        return kRegionRingMemory;
    }
}

uint32_t PrepareRegionRings(NaturalNeighbourRun *run) {
    if (uint32_t code = ReadBoundingRegion(run))
        return code;
    return OrderRegionRings(&run->area);
}

// The hull must repeat its first vertex at the end, as the closing edge is otherwise neither
// crossed nor measured. Vertices of holes count like those of outer rings, and the outer flags are
// not used.
uint32_t RegionHullMargin(NaturalNeighbourRun *run, std::span<const Point2> hull) {
    std::vector<double> ring;
    ring.reserve(2 * hull.size());
    for (const Point2 &p : hull) {
        ring.push_back(p.x);
        ring.push_back(p.y);
    }
    const auto hullCount = static_cast<int32_t>(hull.size());
    bool outside = false;
    double margin = 0;
    for (const AreaRing &r : run->area.rings) {
        const double *v = run->area.xy.data() + 2 * static_cast<size_t>(r.first);
        // Starts at 1 because the last vertex repeats the first.
        for (int32_t j = 1; j < r.count; ++j) {
            const Point2 q{v[2 * j], v[2 * j + 1]};
            if (UpwardRayCrossings(ring.data(), hullCount, q.x, q.y) % 2 != 0)
                continue;
            outside = true;
            double d = kFarDistance;
            // Hull vertices are measured first, since the nearest place may be a corner where no
            // edge has a foot within its ends.
            for (const Point2 &h : hull)
                d = std::min(d, PointDistance(q.x, q.y, h.x, h.y));
            for (int32_t k = 1; k < hullCount; ++k) {
                const Point2 e0 = hull[static_cast<size_t>(k - 1)],
                             e1 = hull[static_cast<size_t>(k)];
                const Point2 f = FootOnLine(e0, e1, q);
                // The foot is compared along the edge's longer axis, where the range between its
                // ends is widest. A zero-length edge has lo equal to hi and is passed over; its
                // ends were measured above.
                const bool alongX = std::fabs(e1.x - e0.x) >= std::fabs(e1.y - e0.y);
                const double lo = alongX ? std::min(e0.x, e1.x) : std::min(e0.y, e1.y);
                const double hi = alongX ? std::max(e0.x, e1.x) : std::max(e0.y, e1.y);
                const double at = alongX ? f.x : f.y;
                if (lo < at && at < hi)
                    d = std::min(d, PointDistance(q.x, q.y, f.x, f.y));
            }
            // The largest of the nearest distances: vertices 0.3 and 0.5 outside give 0.5.
            margin = std::max(margin, d);
        }
    }
    // The flag, not a zero margin, decides the case, so a vertex lying on the hull but counted as
    // outside still yields its measured distance.
    run->hullMargin = outside ? margin : kInsideRegionMargin;
    // Back in world units: 0.5 at scale 100 is 50.
    run->hullMarginReal = run->hullMargin * run->scale;
    return 0;
}

} // namespace blend::nn
