// The region hull expansion: the passes over the rings inside the boundary, the crossings of
// their Voronoi vertices with the grown hull, the merge of close vertices, the far ring and the
// insertion of the hull range into the point store.
#include "region_expansion.h"

#include "network_state.h"
#include "ring_lists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace blend::nn {

namespace {

// Runs at or below this length on an axis give no usable direction: Along refuses to divide by
// them, and AddRegionCrossing skips a polygon edge that is shorter in both x and y.
constexpr double kShortEdge = 1e-9;
constexpr double kSameFoot = 1e-10;
// Floor of the merge distance. The merge compares with a strict "less than", so a distance of 0
// would keep even identical vertices.
constexpr double kLeastMerge = 1e-10;

struct Box {
    double x0, x1, y0, y1;
};

Box BoxOf(Point2 p, Point2 q) {
    return {std::min(p.x, q.x), std::max(p.x, q.x), std::min(p.y, q.y), std::max(p.y, q.y)};
}

// Boxes that only touch count as overlapping, so a segment ending exactly on an edge still reaches
// the full crossing test.
bool Overlap(const Box &a, const Box &b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// The position of x along p -> q, on the axis where the run from p to q is longer; false when
// the run is no longer than 1e-9 on that axis.
bool Along(Point2 p, Point2 q, Point2 x, double *u) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    // Dividing by the longer run keeps the quotient well conditioned. For p = (0, 0), q = (10, 2)
    // and x = (5, 1) the x axis is used and u = 0.5. Values below 0 or above 1 mean x lies outside
    // the piece from p to q.
    if (std::fabs(dx) > std::fabs(dy) && std::fabs(dx) > kShortEdge) {
        *u = (x.x - p.x) / dx;
        return true;
    }
    if (std::fabs(dy) > kShortEdge) {
        *u = (x.y - p.y) / dy;
        return true;
    }
    return false;
}

Point2 At(const NaturalNeighbourRun &run, int32_t p) {
    return {run.store.X(p), run.store.Y(p)};
}

// The fans of the current ring's points that follow a flagged point of the ring before;
// true when any of them added a vertex.
bool RunPass(NaturalNeighbourRun *run, RegionPolygon *region, ExtendedPolygon *out) {
    // Growth spreads inwards through the flags: a point is examined only if its fan holds a
    // flagged point of the previous ring, and is flagged itself only if it added a vertex. The
    // flags set here therefore decide which points the next pass looks at.
    NetworkGeometry &g = Geometry(run);
    RingLists &l = g.current;
    const RingLists &before = g.previous;
    bool grew = false;
    for (int32_t i = 0; i <= l.Last(); ++i) {
        const auto at = static_cast<size_t>(i);
        l.flag[at] = 0;
        const int32_t first = l.start[at], count = l.count[at];
        int32_t from = -1;
        for (int32_t j = 0; j + 1 < count; ++j) {
            const auto e = static_cast<size_t>(first + j);
            const auto index = static_cast<size_t>(l.index[e]);
            // The index refers to a place in the previous ring, not to a store position. The size
            // test keeps an index beyond the flags from being read.
            if (l.kind[e] == kPreviousRing && index < before.flag.size() && before.flag[index]) {
                from = j;
                break;
            }
        }
        if (from < 0)
            continue;
        const int32_t a = l.ring[at];
        const Point2 pa = At(*run, a);
        const size_t vertices = out->v.size();
        // Each pair of neighbouring entries after the flagged one forms a triangle with a, and its
        // circle centre is a vertex of a's Voronoi cell. With from = 1 and count = 5 the pairs are
        // (2, 3) and (3, 4); with from = 3 there are none.
        for (int32_t j = from + 1; j + 1 < count; ++j) {
            const Point2 b = At(*run, l.EntryOf(i, j)), c = At(*run, l.EntryOf(i, j + 1));
            const CircleRecord circle = CircleThroughScratch(pa, b, c, g.rules.flatRadius);
            AddRegionCrossing(region, out, pa, a, {circle.cx, circle.cy});
        }
        // Compares sizes, so a crossing whose foot is already known, or that finds the polygon
        // full, does not count as growth.
        if (out->v.size() > vertices) {
            l.flag[at] = 1;
            grew = true;
        }
    }
    return grew;
}

// Renumbers a list of store positions after the points of the set moved up by h.
void Shift(std::vector<int32_t> *positions, int32_t h) {
    // Positions below kFramePoints stay as they are, which covers the frame points and negative
    // markers alike.
    for (int32_t &p : *positions)
        if (p >= kFramePoints)
            p += h;
}

// The positions kFramePoints .. fill - 1 set in `bits`, each plus h, in position order; the
// words are read whole, as few bits are set.
void SetPositions(const std::vector<uint16_t> &bits, int32_t fill, int32_t h,
                  std::vector<int32_t> *to) {
    // The bit set may be shorter than the fill mark, so the end is the smaller of the two.
    const int64_t end = std::min<int64_t>(fill, static_cast<int64_t>(bits.size()) * 16);
    for (int64_t w = kFramePoints / 16; w * 16 < end; ++w) {
        // Each round takes the lowest set bit and then clears it; a zero word skips the loop,
        // which matters because __builtin_ctz is undefined for 0. Bit 5 of word 2 is position 37,
        // stored as 57 when h = 20.
        for (unsigned word = bits[static_cast<size_t>(w)]; word != 0; word &= word - 1) {
            const int64_t p = 16 * w + __builtin_ctz(word);
            // The first word also covers the frame points and the last may reach past the end, so
            // each position is checked.
            if (p >= kFramePoints && p < end)
                to->push_back(static_cast<int32_t>(p) + h);
        }
    }
}

// Only these three lists hold store positions. The starts, counts and ring indices refer to places
// inside the lists and must not be shifted.
void ShiftLists(RingLists *l, int32_t h) {
    Shift(&l->ring, h);
    Shift(&l->entry, h);
    Shift(&l->next, h);
}

} // namespace

namespace {

// Values beyond either end go to the first or last slab. The result never decreases as x grows, so
// an edge and a segment whose x ranges meet share at least one slab.
int32_t SlabOf(const RegionSlabs &s, double x) {
    const double k = std::floor((x - s.x0) * s.scale);
    return k < 0 ? 0 : k >= s.count ? s.count - 1 : static_cast<int32_t>(k);
}

} // namespace

void IndexRegionEdges(RegionPolygon *region) {
    RegionSlabs &s = region->slabs;
    // Cleared first, so that every early return leaves count at 0 and AddRegionCrossing takes the
    // walk.
    s = RegionSlabs{};
    const size_t n = region->v.size();
    if (n < 2 || n > static_cast<size_t>(INT32_MAX))
        return;
    double lo = region->v[0].x, hi = lo;
    for (const Point2 &p : region->v) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    RegionSlabs made;
    // About the square root of the edge count, for example 20 slabs for 400 edges.
    made.count = static_cast<int32_t>(std::clamp(std::sqrt(double(n)), 1.0, 1024.0));
    made.x0 = lo;
    // When all vertices share one x the scale is 0 and every edge falls into slab 0.
    made.scale = hi > lo ? made.count / (hi - lo) : 0;
    // An extremely narrow x range can make the quotient infinite; a single slab then holds all
    // edges.
    if (!std::isfinite(made.scale)) {
        made.count = 1;
        made.scale = 0;
    }
    const auto range = [&](size_t h, int32_t *first, int32_t *last) {
        const Point2 p = region->v[h == 0 ? n - 1 : h - 1], q = region->v[h];
        *first = SlabOf(made, std::min(p.x, q.x));
        *last = SlabOf(made, std::max(p.x, q.x));
    };
    try {
        // Two passes build one flat array. The first counts the edges of slab k in start[k + 1],
        // and the running sum turns counts into offsets: counts 3, 0, 2 give 0, 3, 3, 5. Slab k
        // then owns the entries from start[k] up to start[k + 1].
        made.start.assign(static_cast<size_t>(made.count) + 1, 0);
        for (size_t h = 0; h < n; ++h) {
            int32_t first = 0, last = 0;
            range(h, &first, &last);
            for (int32_t k = first; k <= last; ++k)
                ++made.start[static_cast<size_t>(k) + 1];
        }
        for (size_t k = 1; k < made.start.size(); ++k)
            made.start[k] += made.start[k - 1];
        // Edges across many slabs (a zigzag polygon) would list too much: then the walk.
        if (made.start.back() > 8 * n + 4 * static_cast<size_t>(made.count))
            return;
        made.edges.resize(made.start.back());
        // A separate write position for each slab, as start itself must keep the offsets.
        std::vector<size_t> at(made.start.begin(), made.start.end() - 1);
        for (size_t h = 0; h < n; ++h) {
            int32_t first = 0, last = 0;
            range(h, &first, &last);
            for (int32_t k = first; k <= last; ++k)
                made.edges[at[static_cast<size_t>(k)]++] = static_cast<int32_t>(h);
        }
    } catch (const std::bad_alloc &) {
        return;
    }
    // Recorded so that a later change in the number of vertices makes AddRegionCrossing ignore the
    // slabs. Moving a vertex without changing the number is not noticed.
    made.vertices = n;
    s = std::move(made);
}

bool AddRegionCrossing(RegionPolygon *region, ExtendedPolygon *out, Point2 a, int32_t owner,
                       Point2 z) {
    const auto n = static_cast<int32_t>(region->v.size());
    if (n < 2)
        return false;
    // Ordered by x so that the slab loop can run upwards from s0 to s1.
    const Point2 s0 = a.x <= z.x ? a : z, s1 = a.x <= z.x ? z : a;
    const Box segment = BoxOf(s0, s1);
    const Point2 *v = region->v.data();
    // Whether the segment crosses the edge ending at vertex h.
    const auto crosses = [&](int32_t h) {
        // Edge 0 is the closing edge, from the last vertex to the first.
        const Point2 p = v[h == 0 ? n - 1 : h - 1], q = v[h];
        if (!Overlap(BoxOf(p, q), segment))
            return false;
        if (std::fabs(q.x - p.x) < kShortEdge && std::fabs(q.y - p.y) < kShortEdge)
            return false;
        // The crossing is that of the two unbounded lines, so its position must lie within 0 to 1
        // on both the edge and the segment.
        const Point2 x = CrossTwoLines(s0, s1, p, q);
        double u = 0, w = 0;
        return Along(p, q, x, &u) && Along(s0, s1, x, &w) && !(u < 0 || u > 1 || w < 0 || w > 1);
    };
    // Backwards from the cursor: h = (cursor - step) mod n, the first edge crossed. With the
    // slabs, of the edges crossed the one the fewest steps back.
    const int32_t cursor = (region->cursor % n + n) % n;
    int32_t found = -1;
    const RegionSlabs &slabs = region->slabs;
    // Non-finite ends go to the walk, because SlabOf cannot convert a NaN to a slab number.
    if (slabs.count > 0 && slabs.vertices == region->v.size() && std::isfinite(s0.x) &&
        std::isfinite(s0.y) && std::isfinite(s1.x) && std::isfinite(s1.y)) {
        int32_t best = n;
        const auto last = static_cast<size_t>(SlabOf(slabs, s1.x));
        for (auto k = static_cast<size_t>(SlabOf(slabs, s0.x)); k <= last; ++k)
            for (size_t e = slabs.start[k]; e < slabs.start[k + 1]; ++e) {
                const int32_t h = slabs.edges[e];
                // Steps back from the cursor, wrapping round: with n = 10, cursor 2 and h = 9 it
                // is 3.
                const int32_t steps = cursor >= h ? cursor - h : cursor - h + n;
                // An edge listed in several slabs comes up again with the same step count, and the
                // strict comparison drops it before the costlier crossing test.
                if (steps < best && crosses(h)) {
                    best = steps;
                    found = h;
                }
            }
    } else {
        for (int32_t step = 0, h = cursor; step < n; ++step, h = h == 0 ? n - 1 : h - 1)
            if (crosses(h)) {
                found = h;
                break;
            }
    }
    if (found < 0)
        return false;
    // The cursor moves even if no vertex is appended below, so the next search starts at this edge
    // either way.
    region->cursor = found;
    const Point2 f = FootOnLine(v[found == 0 ? n - 1 : found - 1], v[found], a);
    const bool known = std::any_of(out->v.begin(), out->v.end(), [f](Point2 k) {
        return std::fabs(k.x - f.x) < kSameFoot && std::fabs(k.y - f.y) < kSameFoot;
    });
    if (known || out->v.size() >= out->capacity)
        return false;
    out->v.push_back(f);
    out->owner.push_back(owner);
    return true;
}

uint32_t ExpandHullToRegion(NaturalNeighbourRun *run, const HullBuffer &frame) {
    NetworkGeometry &g = Geometry(run);
    // The second-pass buffer without its closing copy.
    const int32_t n = std::max(frame.Count() - 1, 0);
    // The region polygon stays unchanged through all passes; new vertices go to out only. That
    // keeps the slabs valid and means crossings are sought on the hull as it was handed in.
    RegionPolygon region;
    ExtendedPolygon out;
    try {
        // The reservation matches the limit AddRegionCrossing checks, so appending during the
        // passes does not reallocate. A full polygon stops growth, which also ends the passes.
        out.capacity =
            static_cast<size_t>(n) + 10 * static_cast<size_t>(std::max(g.current.Last(), 0) +
                                                              std::max(g.current.NextLast(), 0));
        region.v.reserve(static_cast<size_t>(n));
        out.v.reserve(out.capacity);
        out.owner.reserve(out.capacity);
        for (int32_t k = 0; k < n; ++k) {
            region.v.push_back(
                {frame.xy[2 * static_cast<size_t>(k)], frame.xy[2 * static_cast<size_t>(k) + 1]});
            out.owner.push_back(
                static_cast<size_t>(k) < frame.ids.size() ? frame.ids[static_cast<size_t>(k)] : -1);
        }
        out.v = region.v;
    } catch (const std::bad_alloc &) {
        return run->result = kRegionWorkMemory;
    }
    IndexRegionEdges(&region);

    // Step 1 and the passes.
    g.hullMode = false;
    if (uint32_t code = AdvanceRing(run))
        return code;
    if (uint32_t code = BuildNextRingLists(run))
        return code;
    // With the whole previous ring flagged, the first pass examines each current point that has a
    // usable neighbour there.
    std::fill(g.previous.flag.begin(), g.previous.flag.end(), uint16_t{1});
    // Each pass assumes it is the last by setting hullMode, and growth clears it again. The loop
    // ends after a pass that added nothing, or when the next ring has fewer than two points.
    while (!g.hullMode && g.current.next.size() > 1) {
        g.hullMode = true;
        if (RunPass(run, &region, &out))
            g.hullMode = false;
        if (!g.hullMode) {
            if (uint32_t code = AdvanceRing(run))
                return code;
            if (uint32_t code = BuildNextRingLists(run))
                return code;
        }
    }

    // Twice as far from the owner, the merge, the far ring.
    std::vector<Point2> kept;
    try {
        kept.reserve(out.v.size() + kFarRingPoints);
    } catch (const std::bad_alloc &) {
        return run->result = kRegionWorkMemory;
    }
    for (size_t k = 0; k < out.v.size(); ++k) {
        Point2 v = out.v[k];
        const int32_t p = out.owner[k];
        // Doubling the distance puts the foot halfway between the owner and the new vertex, so
        // their Voronoi border falls on the polygon edge. Owner (10, 5) and foot (12, 5) give (14,
        // 5). Vertices without a valid owner stay where they are.
        if (run->hullMargin > 0 && p >= 0 && p < run->store.capacity) {
            v.x = 2 * v.x - run->store.X(p);
            v.y = 2 * v.y - run->store.Y(p);
        }
        kept.push_back(v);
    }
    const double t =
        std::max(0.1 * std::max(run->aggregationDistance, run->coincidentDistance), kLeastMerge);
    // The earliest vertex of a close group survives and later ones within t in both x and y are
    // removed. Distances of 0.5 and 0.2 give t = 0.05.
    for (size_t k = 0; k < kept.size(); ++k) {
        const Point2 v = kept[k];
        kept.erase(std::remove_if(kept.begin() + static_cast<ptrdiff_t>(k) + 1, kept.end(),
                                  [v, t](Point2 w) {
                                      return std::fabs(w.x - v.x) < t && std::fabs(w.y - v.y) < t;
                                  }),
                   kept.end());
    }
    // The radius is measured from the coordinate origin, and the far points lie on a circle about
    // that origin at twice the largest distance.
    double r = 0;
    for (const Point2 &v : kept)
        r = std::max(r, std::hypot(v.x, v.y));
    const double pi = 4 * std::atan(1.0);
    for (int k = 0; k < kFarRingPoints; ++k) {
        const double angle = k * pi / 8;
        kept.push_back({2 * r * std::cos(angle), 2 * r * std::sin(angle)});
    }
    return InsertHullRange(run, kept);
}

uint32_t InsertHullRange(NaturalNeighbourRun *run, const std::vector<Point2> &vertices) {
    NetworkGeometry &g = Geometry(run);
    const auto h = static_cast<int32_t>(vertices.size());
    const int32_t fill = std::max(g.fill, kFramePoints);
    // Computed in 64 bits, as store positions are int32_t and the sum could overflow before the
    // check.
    const int64_t need = int64_t{kFramePoints} + fill + h + 3;
    if (need > INT32_MAX)
        return run->result = kStoreGrowMemory;
    if (run->store.capacity < need && GrowPointStore(run, static_cast<int32_t>(need)) != 0)
        return run->result = kStoreGrowMemory;

    // The points of the set move up, the frame points stay.
    PointStore &s = run->store;
    // Source and target overlap and the target lies higher, so the copy runs from the back. With
    // fill = 108 and h = 20, positions 8 to 107 move to 28 to 127.
    std::copy_backward(s.xy.begin() + 2 * kFramePoints,
                       s.xy.begin() + 2 * static_cast<ptrdiff_t>(fill),
                       s.xy.begin() + 2 * static_cast<ptrdiff_t>(fill + h));
    std::copy_backward(s.values.begin() + kFramePoints, s.values.begin() + fill,
                       s.values.begin() + fill + h);
    for (int32_t &mark : run->bucketMarks)
        if (mark > 0)
            mark += h;
    for (int32_t k = 0; k < h; ++k) {
        const auto at = static_cast<size_t>(kFramePoints + k);
        s.xy[2 * at] = vertices[static_cast<size_t>(k)].x;
        s.xy[2 * at + 1] = vertices[static_cast<size_t>(k)].y;
        s.values[at] = -1;
    }

    // The bits and the ring state follow the points.
    std::vector<int32_t> taken, queued;
    // Both sets must be collected, already shifted, before the bits are cleared below; they are
    // marked again at the new positions afterwards.
    SetPositions(run->pointBits[kRingTakenBits], fill, h, &taken);
    SetPositions(run->pointBits[kNextRingTakenBits], fill, h, &queued);
    const size_t words = static_cast<size_t>(fill + h) / 16 + 1;
    try {
        for (auto &bits : run->pointBits)
            bits.assign(std::max(bits.size(), words), 0);
    } catch (const std::bad_alloc &) {
        return run->result = kStoreMemory;
    }
    for (int32_t p : taken)
        MarkRingTaken(run, p);
    for (int32_t p : queued)
        MarkNextRingTaken(run, p);
    std::vector<uint16_t> &invalid = run->pointBits[kPositionInvalidBits];
    // After the clearing, only positions from the new fill mark to the end of the bit set are
    // marked invalid, so the hull range and the moved points count as valid.
    for (size_t p = static_cast<size_t>(fill + h); p < 16 * invalid.size(); ++p)
        invalid[p / 16] |= static_cast<uint16_t>(1u << (p % 16));

    // Everything that stores positions must be raised by the same h, or the traced boundary and
    // rings would point at hull vertices.
    Shift(&g.boundary, h);
    Shift(&g.reversed, h);
    Shift(&g.fan, h);
    ShiftLists(&g.current, h);
    ShiftLists(&g.previous, h);
    if (g.startA >= kFramePoints)
        g.startA += h;
    if (g.startB >= kFramePoints)
        g.startB += h;

    g.fill = fill + h;
    g.hullFirst = kFramePoints;
    g.hullCount = h;
    run->hullFramePoints = h;
    // The set's points moved up unchanged and in their order: their triangulation, the same
    // when made again, moves with them.
    if (g.triangulation.Covers(g.first, g.count) && g.first >= kFramePoints &&
        int64_t{g.first} + g.count <= fill) {
        g.triangulation.Shift(h);
        g.first += h;
        return 0;
    }
    return TriangulatePointSet(run, g.first + h, g.count);
}

} // namespace blend::nn
