// The start edge, the boundary trace with its reversed ring and convexity flags, and the
// linear searches over a range of store positions.
#include "boundary_trace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace blend::nn {
namespace {

constexpr int kStartTurns = 100;
constexpr size_t kFanCapacity = 500;
constexpr double kRightOfRange = 1e-10;
constexpr double kCollinear = 1e-9;
constexpr double kConvex = -1e-10;

Point2 At(const NaturalNeighbourRun &run, int32_t p) {
    return {run.store.X(p), run.store.Y(p)};
}

double Squared(Point2 a, Point2 b) {
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// Clears the start-edge flag however FindStartEdge ends.
struct StartEdgeFlag {
    NetworkGeometry *g;
    explicit StartEdgeFlag(NetworkGeometry *geometry) : g(geometry) { g->startEdgeSearch = true; }
    ~StartEdgeFlag() { g->startEdgeSearch = false; }
    StartEdgeFlag(const StartEdgeFlag &) = delete;
    StartEdgeFlag &operator=(const StartEdgeFlag &) = delete;
};

// The points of the set by bucket row from the top, as the rows are loaded. The loaded ones
// are kept apart in position order, so that the searches over them do not pass every point
// of the set each time. The start edge is as a rule found in the top rows: at first only
// those are made, the points far below them passed over without working out their row, and
// the rest once a row past them is loaded.
class LoadedRows {
public:
    LoadedRows(const NaturalNeighbourRun &run, const NetworkGeometry &g) : run_(run), g_(g) {
        const double c = run.bucketCell;
        if (run.rows > kTopRows + 1 && std::isfinite(run.frameY1) && std::isfinite(c) &&
            c >= std::numeric_limits<double>::min())
            MakeTopRows();
        else
            MakeRows(true);
    }
    bool More() const { return loaded_ < run_.rows; }
    void Load() {
        if (!More())
            return;
        if (loaded_ >= made_)
            MakeRows(false);
        const auto first = byRow_.begin() + rowStart_[static_cast<size_t>(loaded_)];
        const auto last = byRow_.begin() + rowStart_[static_cast<size_t>(loaded_) + 1];
        std::vector<int32_t> merged(loadedPoints_.size() + static_cast<size_t>(last - first));
        std::merge(loadedPoints_.begin(), loadedPoints_.end(), first, last, merged.begin());
        loadedPoints_.swap(merged);
        ++loaded_;
    }
    // The loaded points in position order.
    template <typename F> void ForEach(F f) const {
        for (int32_t p : loadedPoints_)
            f(p);
    }
    int32_t Count() const { return static_cast<int32_t>(loadedPoints_.size()); }
    // True while the loaded points give no triangle: fewer than three, or all on the line
    // through the first two.
    bool OnOneLine() const {
        int32_t seen = 0;
        Point2 p0, p1;
        bool line = true;
        ForEach([&](int32_t p) {
            const Point2 q = At(run_, p);
            if (seen == 0)
                p0 = q;
            else if (seen == 1)
                p1 = q;
            else if (line) {
                const Point2 f = FootOnLine(p0, p1, q);
                if (std::fabs(f.x - q.x) > kCollinear || std::fabs(f.y - q.y) > kCollinear)
                    line = false;
            }
            ++seen;
        });
        return seen < 3 || line;
    }

private:
    static constexpr int32_t kTopRows = 16;

    // The row of p as the rows count it: NaN for a point without one.
    double RowOf(int32_t p) const {
        const double row =
            std::floor((run_.frameY1 - run_.store.Y(p)) / run_.bucketCell + 1e-13);
        return std::clamp(row, 0.0, std::max(0.0, double(run_.rows) - 1));
    }

    // Every row's points, in position order. At first, the points without a row are loaded
    // (they counted as loaded from the start); later, they are already.
    void MakeRows(bool atFirst) {
        // Each point's row, -1 for a duplicate or one loaded from the start; counted by row.
        const size_t rows = static_cast<size_t>(std::max(run_.rows, 1));
        rowStart_.assign(rows + 1, 0);
        std::vector<int32_t> rowOf(static_cast<size_t>(std::max(g_.count, 0)), -1);
        for (int32_t p = g_.first; p < g_.first + g_.count; ++p) {
            if (g_.triangulation.Duplicate(p))
                continue;
            const double row = RowOf(p);
            if (std::isnan(row)) {
                // No row: it counted as loaded from the start.
                if (atFirst)
                    loadedPoints_.push_back(p);
                continue;
            }
            const auto r = static_cast<int32_t>(row);
            rowOf[static_cast<size_t>(p - g_.first)] = r;
            ++rowStart_[static_cast<size_t>(r) + 1];
        }
        // Each row's points, in position order.
        for (size_t r = 1; r <= rows; ++r)
            rowStart_[r] += rowStart_[r - 1];
        byRow_.resize(rowStart_[rows]);
        std::vector<uint32_t> at(rowStart_.begin(), rowStart_.end() - 1);
        for (size_t i = 0; i < rowOf.size(); ++i)
            if (rowOf[i] >= 0)
                byRow_[at[static_cast<size_t>(rowOf[i])]++] = g_.first + static_cast<int32_t>(i);
        made_ = run_.rows;
    }

    // The top kTopRows rows' points, in position order, and the points without a row loaded.
    // A point more than kTopRows + 2 cells below the frame's top lies in a lower row, however
    // its row rounds.
    void MakeTopRows() {
        const double below = (kTopRows + 2) * run_.bucketCell;
        std::vector<std::pair<int32_t, int32_t>> top; // row, point
        rowStart_.assign(static_cast<size_t>(kTopRows) + 1, 0);
        for (int32_t p = g_.first; p < g_.first + g_.count; ++p) {
            if (run_.frameY1 - run_.store.Y(p) > below || g_.triangulation.Duplicate(p))
                continue;
            const double row = RowOf(p);
            if (std::isnan(row)) {
                loadedPoints_.push_back(p);
                continue;
            }
            const auto r = static_cast<int32_t>(row);
            if (r >= kTopRows)
                continue;
            top.push_back({r, p});
            ++rowStart_[static_cast<size_t>(r) + 1];
        }
        for (size_t r = 1; r < rowStart_.size(); ++r)
            rowStart_[r] += rowStart_[r - 1];
        byRow_.resize(top.size());
        std::vector<uint32_t> at(rowStart_.begin(), rowStart_.end() - 1);
        for (const auto &[r, p] : top)
            byRow_[at[static_cast<size_t>(r)]++] = p;
        made_ = kTopRows;
    }

    const NaturalNeighbourRun &run_;
    const NetworkGeometry &g_;
    std::vector<uint32_t> rowStart_;
    std::vector<int32_t> byRow_, loadedPoints_;
    int32_t loaded_ = 0, made_ = 0;
};

// Outside length-limited mode the search for the start edge reaches no further than the search
// radius from A before its first candidate: without a point strictly right of a -> b in a
// bucket cell nearer to a than the radius (and with a circle through a and b not above
// FlatRadius) it finds nothing, however near the apex lies to the other points.
bool CandidateWithinReach(const NaturalNeighbourRun &run, const NetworkGeometry &g, int32_t a,
                          int32_t b) {
    const Point2 pa = At(run, a), pb = At(run, b);
    const double c = run.bucketCell, s2 = g.rules.searchRadius * g.rules.searchRadius;
    const double rowA = std::floor((run.frameY1 - pa.y) / c + 1e-13);
    const double columnA = std::floor((pa.x - run.frameX0) / c + 1e-13);
    for (int32_t p = g.first; p < g.first + g.count; ++p) {
        if (p == a || p == b || g.triangulation.Duplicate(p))
            continue;
        const Point2 pp = At(run, p);
        if (!(SignedArea(pa, pb, pp) > 1e-18))
            continue;
        // The distance from a to the nearest border of p's cell, or 0 in a's own cell.
        const double row = std::floor((run.frameY1 - pp.y) / c + 1e-13);
        const double column = std::floor((pp.x - run.frameX0) / c + 1e-13);
        const double left = run.frameX0 + column * c, top = run.frameY1 - row * c;
        const double dx = column == columnA ? 0 : std::max(left - pa.x, pa.x - (left + c));
        const double dy = row == rowA ? 0 : std::max((top - c) - pa.y, pa.y - top);
        if (std::max(dx, 0.0) * std::max(dx, 0.0) + std::max(dy, 0.0) * std::max(dy, 0.0) >= s2)
            continue;
        if (CircleThroughScratch(pa, pb, pp, g.rules.flatRadius).r <= g.rules.flatRadius)
            return true;
    }
    return false;
}

} // namespace

uint32_t FindStartEdge(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    StartEdgeFlag flag(&g);
    LoadedRows rows(*run, g);

    // Rows from the top until the points loaded make a triangle, and at least three rows and
    // three points.
    for (int32_t looked = 0; rows.More();) {
        rows.Load();
        ++looked;
        if (!rows.OnOneLine())
            break;
        if (rows.Count() >= 3 && looked >= 3)
            break;
    }

    const auto search = [&](int32_t a, int32_t b, int32_t *c, CircleRecord *circle) -> uint32_t {
        if (!g.rules.lengthLimited && !CandidateWithinReach(*run, g, a, b))
            return 0;
        return SearchThirdPoint(run, a, b, c, circle);
    };
    const double radius = g.rules.searchRadius;
    double cap = 2;
    for (;;) {
        // e: the highest loaded point below the cap; the rows below are loaded when none is.
        int32_t e = -1;
        rows.ForEach([&](int32_t p) {
            const double y = run->store.Y(p);
            if (y < cap && (e < 0 || y > run->store.Y(e)))
                e = p;
        });
        if (e < 0) {
            if (!rows.More())
                return run->result = kNoStartEdge;
            rows.Load();
            continue;
        }
        const Point2 pe = At(*run, e);
        // d: the loaded point not above e nearest to it, within the search radius.
        int32_t d = -1;
        double best = radius;
        rows.ForEach([&](int32_t p) {
            if (p == e || run->store.Y(p) > pe.y)
                return;
            const double dist = std::sqrt(Squared(pe, At(*run, p)));
            if (dist < best) {
                best = dist;
                d = p;
            }
        });
        if (d >= 0) {
            int32_t c = -1;
            CircleRecord circle;
            if (search(e, d, &c, &circle) == 1) {
                // Turn round e from d until no point is left on the right of A -> e.
                int32_t a = d;
                for (int turns = 0; search(a, e, &c, &circle) == 1;) {
                    if (++turns > kStartTurns)
                        return run->result = kNoStartEdge;
                    a = c;
                }
                g.startA = a;
                g.startB = e;
                return 0;
            }
            if (g.hullMode && FindInHullRange(run, g.hullFirst, g.hullCount, e, d, &c, &circle)) {
                g.startA = e;
                g.startB = d;
                return 0;
            }
            if (search(d, e, &c, &circle) == 1 ||
                (g.hullMode && FindInHullRange(run, g.hullFirst, g.hullCount, d, e, &c, &circle))) {
                g.startA = d;
                g.startB = e;
                return 0;
            }
        }
        if (rows.OnOneLine())
            rows.Load();
        cap = pe.y;
    }
}

int32_t BoundaryRingCapacity(const NaturalNeighbourRun &run, int32_t n) {
    const double w = run.frameX1 - run.frameX0, h = run.frameY1 - run.frameY0;
    const double spacing =
        std::max(run.aggregationDistance, 0.2 * std::sqrt(w * h / std::max(n, 1)));
    const double v = std::floor((w + h) / spacing);
    if (!(v < std::numeric_limits<int32_t>::max() / 4))
        return std::numeric_limits<int32_t>::max() / 2;
    return 2 * static_cast<int32_t>(std::max(v, 0.0));
}

uint32_t TraceBoundary(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    g.boundaryClosed = false;
    if (uint32_t code = FindStartEdge(run))
        return code;
    if (g.boundaryCapacity == 0)
        g.boundaryCapacity = BoundaryRingCapacity(*run, g.count);
    try {
        g.boundary.clear();
        g.boundary.reserve(static_cast<size_t>(std::min(g.boundaryCapacity, g.count + 2)));
        g.fan.reserve(kFanCapacity);
    } catch (const std::bad_alloc &) {
        return run->result = kBoundaryRingMemory;
    }

    const double pi = 3.14159265358979323846;
    const double s2 = g.rules.searchRadius * g.rules.searchRadius;
    const int32_t p0 = g.startB;
    int32_t r = g.startA, q = p0;
    g.boundary.push_back(p0);
    for (;;) {
        // The fan round q, clockwise from r; its last edge searched leads to the next point.
        const Point2 pq = At(*run, q);
        g.fan.clear();
        g.fan.push_back(q == p0 ? p0 : r);
        int32_t b = r;
        double turned = 0;
        for (;;) {
            int32_t c = -1;
            CircleRecord circle;
            const uint32_t found = SearchThirdPoint(run, q, b, &c, &circle);
            if (found != 1)
                break;
            const Point2 pb = At(*run, b), pc = At(*run, c);
            const double towardsB = std::atan2(pb.y - pq.y, pb.x - pq.x);
            const double towardsC = std::atan2(pc.y - pq.y, pc.x - pq.x);
            double turn = towardsB - towardsC;
            if (towardsB < 0 && towardsC > 0)
                turn += 2 * pi;
            if (g.rules.lengthLimited) {
                if (c == g.fan[0] || turned + turn >= 1.5 * pi)
                    break;
            } else {
                if (turn > 2 * pi / 3 && turned > pi)
                    break;
                if (turned + turn >= 1.5 * pi)
                    break;
                if (c == g.fan[0] || (g.fan.size() >= 2 && c == g.fan[1]))
                    break;
                if (Squared(pq, pc) > s2 || Squared(pb, pc) > s2)
                    break;
                if (g.fan.size() > 10 && c == g.fan[5])
                    return run->result = kFanRunaway;
            }
            if (g.fan.size() >= kFanCapacity)
                return run->result = kFanRunaway;
            g.fan.push_back(c);
            turned += turn;
            b = c;
        }
        if (b == p0)
            break;
        if (static_cast<int64_t>(g.boundary.size()) + 1 > int64_t{g.boundaryCapacity} - 2)
            return run->result = kBoundaryRingFull;
        try {
            g.boundary.push_back(b);
        } catch (const std::bad_alloc &) {
            return run->result = kBoundaryRingMemory;
        }
        r = q;
        q = b;
    }

    // The closed boundary reversed, each vertex flagged 1 where the ring turns right (convex).
    const size_t last = g.boundary.size() - 1;
    try {
        g.reversed.assign(last + 2, 0);
        g.convex.assign(last + 2, 0);
    } catch (const std::bad_alloc &) {
        return run->result = kReversedRingMemory;
    }
    g.reversed[0] = g.boundary[0];
    for (size_t j = 1; j <= last + 1; ++j)
        g.reversed[j] = g.boundary[last + 1 - j];
    for (size_t j = 0; j <= last; ++j) {
        const int32_t before = j == 0 ? g.reversed[last] : g.reversed[j - 1];
        const double area =
            SignedArea(At(*run, before), At(*run, g.reversed[j]), At(*run, g.reversed[j + 1]));
        g.convex[j] = area > kConvex ? 1 : 0;
    }
    g.convex[last + 1] = g.convex[0];
    g.boundaryClosed = true;
    return 0;
}

bool BreakTieByAngle(Point2 a, Point2 b, Point2 c, Point2 p) {
    const double pi = 3.14159265358979323846;
    const double alpha = std::atan2(b.y - a.y, b.x - a.x);
    const double beta = std::atan2(p.y - a.y, p.x - a.x);
    const double gamma = std::atan2(c.y - a.y, c.x - a.x);
    double dp = alpha - beta, dc = alpha - gamma;
    if (alpha < 0) {
        if (gamma > 0)
            dc += 2 * pi;
        if (beta > 0)
            dp += 2 * pi;
    }
    return dp < dc;
}

namespace {

// The scan both range searches share: from `from`, a point on the right strictly inside the
// circle takes C's place and the scan starts again at `restart`; a point on the circle may
// take it by the angle rule.
void ScanRange(NaturalNeighbourRun *run, int32_t first, int32_t count, int32_t a, int32_t b,
               int32_t restart, int32_t *c, CircleRecord *circle) {
    const NetworkGeometry &g = Geometry(run);
    const Point2 pa = At(*run, a), pb = At(*run, b);
    const int32_t end = first + count;
    // Each restart moves to a strictly smaller circle; the bound only guards against rounding.
    int64_t restarts = 0;
    for (int32_t p = restart; p < end; ++p) {
        if (p == a || p == b || p == *c)
            continue;
        const Point2 pp = At(*run, p);
        if (!(SignedArea(pa, pb, pp) > kRightOfRange))
            continue;
        const CirclePlace place = PlaceAgainstCircle(*circle, pp);
        if (place == CirclePlace::kStrictlyInside) {
            *c = p;
            *circle = CircleThroughScratch(pa, pb, pp, g.rules.flatRadius);
            if (++restarts <= count)
                p = restart - 1;
        } else if (place == CirclePlace::kOnCircle && !g.startEdgeSearch &&
                   BreakTieByAngle(pa, pb, At(*run, *c), pp)) {
            *c = p;
            *circle = CircleThroughScratch(pa, pb, pp, g.rules.flatRadius);
        }
    }
}

} // namespace

uint32_t FindInHullRange(NaturalNeighbourRun *run, int32_t first, int32_t count, int32_t a,
                         int32_t b, int32_t *c, CircleRecord *circle) {
    const Point2 pa = At(*run, a), pb = At(*run, b);
    int32_t candidate = -1;
    for (int32_t p = first; p < first + count && candidate < 0; ++p)
        if (p != a && p != b && SignedArea(pa, pb, At(*run, p)) > kRightOfRange)
            candidate = p;
    if (candidate < 0)
        return 0;
    int32_t best = candidate;
    CircleRecord k = CircleThroughScratch(pa, pb, At(*run, best), Geometry(run).rules.flatRadius);
    ScanRange(run, first, count, a, b, candidate + 1, &best, &k);
    *c = best;
    *circle = k;
    return 1;
}

uint32_t RescanHullRange(NaturalNeighbourRun *run, int32_t first, int32_t count, int32_t a,
                         int32_t b, int32_t *c, CircleRecord *circle) {
    ScanRange(run, first, count, a, b, first, c, circle);
    return 1;
}

} // namespace blend::nn
