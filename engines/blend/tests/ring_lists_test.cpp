// The boundary trace and the ring neighbour lists on point stores made by the run's own
// stages: the start edge, both trace modes, the reversed ring, the first ring closed over the
// frame points, the later rings built from the ring before, and their failures.
#include "natural_neighbour_support.h"

#include "boundary_trace.h"
#include "ring_lists.h"

#include <algorithm>
#include <set>

namespace blend_test {
namespace {

using namespace blend::nn;

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlat = 141.42135623730951; // 50 x sqrt(8)

// A small generator, so that the jittered lattices are the same on every run.
class Jitter {
public:
    double Next(double amplitude) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return amplitude * (double(state_ >> 11) / double(1ull << 53) * 2 - 1);
    }

private:
    uint64_t state_ = 12345;
};

class RingListsTest : public RunTest {
protected:
    // The points (normalised units) over the normalised frame with buckets of side `cell`,
    // through the stages' own point store and frame ring.
    void Place(const std::vector<Point2> &points, double cell = 0.1) {
        run_->frameX0 = run_->frameY0 = -1;
        run_->frameX1 = run_->frameY1 = 1;
        run_->bucketCell = cell;
        run_->columns = run_->rows = static_cast<int32_t>(std::ceil(2 / cell - 1e-9));
        run_->cells = int64_t{run_->columns} * run_->rows;
        run_->pointCount = static_cast<uint32_t>(points.size());
        ASSERT_EQ(AllocatePointStore(run_, run_->pointCount), 0u);
        ASSERT_EQ(PlaceFrameRing(run_), 0u);
        std::vector<double> xy;
        std::vector<float> values;
        for (const Point2 &p : points) {
            xy.insert(xy.end(), {p.x, p.y});
            values.push_back(0.5f);
        }
        ASSERT_EQ(PlacePointSet(run_, xy, values), 0u);
    }
    // The network build's rules: twice the distance to the frame's corner, length-limited.
    void NetworkRules() {
        NetworkGeometry &g = Geometry(run_);
        g.rules = {2 * std::hypot(run_->frameX1, run_->frameY1), kFlat, true};
    }
    void MarkBoundary() {
        for (int32_t p : Geometry(run_).boundary)
            MarkRingTaken(run_, p);
    }
    Point2 At(int32_t p) const { return {run_->store.X(p), run_->store.Y(p)}; }

    // The clockwise turn from the direction a -> b to a -> c, in (0, 2 pi].
    double Turn(int32_t a, int32_t b, int32_t c) const {
        double t = std::atan2(At(b).y - At(a).y, At(b).x - At(a).x) -
                   std::atan2(At(c).y - At(a).y, At(c).x - At(a).x);
        while (t <= 0)
            t += 2 * kPi;
        while (t > 2 * kPi)
            t -= 2 * kPi;
        return t;
    }

    // Every list of `l`: closed, once round its point clockwise, and (away from the frame
    // points) made of the triangles of the triangulation.
    void ExpectListsFollowTheTriangulation(const RingLists &l) {
        const NetworkGeometry &g = Geometry(run_);
        for (int32_t i = 0; i <= l.Last(); ++i) {
            const int32_t a = l.ring[i], n = l.count[i];
            ASSERT_GE(n, 3) << "ring point " << i;
            EXPECT_EQ(l.EntryOf(i, 0), l.EntryOf(i, n - 1)) << i;
            double turned = 0;
            for (int32_t j = 0; j + 1 < n; ++j) {
                const int32_t b = l.EntryOf(i, j), c = l.EntryOf(i, j + 1);
                turned += Turn(a, b, c);
                if (b >= kFramePoints && c >= kFramePoints) {
                    EXPECT_EQ(g.triangulation.ApexRightOf(a, b), c) << a << ": " << b << " " << c;
                }
            }
            EXPECT_NEAR(turned, 2 * kPi, 1e-9) << "ring point " << i;
        }
    }

    // Builds every ring from the boundary inwards and holds each ring's lists against the
    // triangulation and against the ring before; returns the number of rings.
    int WalkRings(int32_t points) {
        NetworkRules();
        NetworkGeometry &g = Geometry(run_);
        EXPECT_EQ(TraceBoundary(run_), 0u);
        MarkBoundary();
        EXPECT_EQ(BuildFirstRingLists(run_), 0u);
        ExpectListsFollowTheTriangulation(g.current);
        std::multiset<int32_t> seen(g.current.ring.begin(), g.current.ring.end());
        int rings = 1;
        int shared = 0;
        while (g.current.NextLast() >= 0 && !::testing::Test::HasFailure()) {
            EXPECT_EQ(AdvanceRing(run_), 0u);
            for (int32_t p : g.current.ring)
                EXPECT_TRUE(IsRingTaken(*run_, p));
            EXPECT_EQ(BuildNextRingLists(run_), 0u) << "ring " << rings + 1;
            ++rings;
            seen.insert(g.current.ring.begin(), g.current.ring.end());
            ExpectListsFollowTheTriangulation(g.current);
            const RingLists &l = g.current, &prev = g.previous;
            for (int32_t i = 0; i <= l.Last(); ++i)
                for (int32_t j = 0; j < l.count[i]; ++j) {
                    const int32_t e = l.start[i] + j;
                    if (l.kind[e] != kPreviousRing)
                        continue;
                    // The outer point at its index in its ring ...
                    const int32_t w = l.index[e];
                    EXPECT_EQ(prev.ring[w], l.entry[e]);
                    // ... whose list shows this point as a next-ring point at its index here.
                    bool found = false;
                    for (int32_t k = 0; k < prev.count[w]; ++k) {
                        const int32_t f = prev.start[w] + k;
                        if (prev.entry[f] == l.ring[i]) {
                            EXPECT_EQ(prev.kind[f], kNextRing);
                            EXPECT_EQ(prev.index[f], i);
                            found = true;
                        }
                    }
                    EXPECT_TRUE(found) << "ring " << rings << " point " << i;
                    ++shared;
                }
        }
        EXPECT_GT(shared, points / 2);
        std::multiset<int32_t> all;
        for (int32_t p = kFramePoints; p < kFramePoints + points; ++p)
            all.insert(p);
        EXPECT_EQ(seen, all);
        return rings;
    }
};

// The convex hull of the points by the monotone chain, as store positions.
std::set<int32_t> HullOf(const std::vector<Point2> &points) {
    std::vector<int32_t> order(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return points[a].x != points[b].x ? points[a].x < points[b].x : points[a].y < points[b].y;
    });
    const auto cross = [&](int32_t o, int32_t a, int32_t b) {
        return (points[a].x - points[o].x) * (points[b].y - points[o].y) -
               (points[a].y - points[o].y) * (points[b].x - points[o].x);
    };
    std::vector<int32_t> hull(2 * order.size());
    size_t k = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], order[i]) <= 0)
            --k;
        hull[k++] = order[i];
    }
    for (size_t i = order.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], order[i - 1]) <= 0)
            --k;
        hull[k++] = order[i - 1];
    }
    std::set<int32_t> out;
    for (size_t i = 0; i + 1 < k; ++i)
        out.insert(hull[i] + kFramePoints);
    return out;
}

// A lattice of n x n points of the given spacing centred on the origin, rows from the top,
// each moved by up to `amplitude` in x and y; `keep` says which (row, column) stay.
template <typename Keep>
std::vector<Point2> JitteredLattice(int n, double spacing, double amplitude, Keep keep,
                                    std::vector<std::pair<int, int>> *cells = nullptr) {
    Jitter jitter;
    std::vector<Point2> points;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const double dx = jitter.Next(amplitude), dy = jitter.Next(amplitude);
            if (!keep(row, column))
                continue;
            points.push_back(
                {spacing * (column - (n - 1) / 2.0) + dx, spacing * ((n - 1) / 2.0 - row) + dy});
            if (cells)
                cells->push_back({row, column});
        }
    return points;
}

TEST_F(RingListsTest, AConvexSetIsItsOwnRingWithListsClosedOverTheFramePoints) {
    // Eleven points on an ellipse at uneven angles, through the AggregationFile of stage 3.
    BagLayout s;
    for (int k = 0; k < 11; ++k) {
        const double angle = 0.3 + k * 0.571 + 0.05 * std::sin(3.0 * k);
        s.points.push_back({50 + 45 * std::cos(angle), 25 + 22 * std::sin(angle), float(k % 10)});
    }
    const std::string bag = Path("convex.BAG");
    WriteBytes(bag, BagBytes(s));
    run_->input = std::fopen(bag.c_str(), "rb");
    ASSERT_NE(run_->input, nullptr);
    ReadAggregationHead(run_);
    ASSERT_EQ(EnterHullStage(run_), 0u);
    ASSERT_EQ(LoadPointSet(run_, run_->input, run_->pointCount), 0u);
    NetworkRules();
    NetworkGeometry &g = Geometry(run_);
    ASSERT_EQ(g.count, 11);
    for (int32_t p = kFramePoints; p < kFramePoints + 11; ++p)
        EXPECT_TRUE(run_->store.values[p] >= 0 && run_->store.values[p] <= 1); // normalised

    ASSERT_EQ(TraceBoundary(run_), 0u);
    EXPECT_TRUE(g.boundaryClosed);
    EXPECT_FALSE(g.startEdgeSearch);
    const std::vector<int32_t> ring = g.boundary;
    ASSERT_EQ(ring.size(), 11u);
    // Starting at the top-most point, counter-clockwise: every other point on the left.
    for (int32_t p = kFramePoints; p < kFramePoints + 11; ++p)
        EXPECT_LE(run_->store.Y(p), run_->store.Y(ring[0]));
    for (size_t i = 0; i < ring.size(); ++i)
        for (int32_t p = kFramePoints; p < kFramePoints + 11; ++p)
            if (p != ring[i] && p != ring[(i + 1) % ring.size()]) {
                EXPECT_LT(SignedArea(At(ring[i]), At(ring[(i + 1) % ring.size()]), At(p)), 0);
            }
    // The reversed ring closes on its first point; every vertex is convex.
    ASSERT_EQ(g.reversed.size(), ring.size() + 1);
    EXPECT_EQ(g.reversed.front(), ring[0]);
    EXPECT_EQ(g.reversed.back(), ring[0]);
    EXPECT_EQ(g.reversed[1], ring.back());
    EXPECT_EQ(std::count(g.convex.begin(), g.convex.end(), 1), long(ring.size() + 1));

    MarkBoundary();
    g.triangleCount = -1;
    ASSERT_EQ(BuildFirstRingLists(run_), 0u);
    const RingLists &l = g.current;
    EXPECT_EQ(l.NextLast(), -1);
    const int32_t m = 11;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t n = l.count[i], from = l.start[i];
        const int32_t before = (i + m - 1) % m, after = (i + 1) % m;
        ASSERT_GE(n, 4);
        EXPECT_EQ(l.entry[from], ring[before]);
        EXPECT_EQ(l.kind[from], kCurrentRing);
        EXPECT_EQ(l.index[from], before);
        // Clockwise through ring points to the successor, then only frame points.
        int32_t j = 1;
        while (j < n && l.entry[from + j] != ring[after]) {
            EXPECT_EQ(l.kind[from + j], kCurrentRing);
            EXPECT_EQ(ring[l.index[from + j]], l.entry[from + j]);
            ++j;
        }
        ASSERT_LT(j, n - 2) << "ring point " << i;
        EXPECT_EQ(l.index[from + j], after);
        int frames = 0;
        for (++j; j < n - 1; ++j, ++frames) {
            EXPECT_EQ(l.kind[from + j], kPreviousRing);
            EXPECT_LT(l.entry[from + j], kFramePoints);
            EXPECT_EQ(l.index[from + j], l.entry[from + j]);
        }
        EXPECT_GE(frames, 1);
        EXPECT_EQ(l.entry[from + n - 1], ring[before]);
        EXPECT_EQ(l.kind[from + n - 1], kCurrentRing);
        EXPECT_EQ(l.index[from + n - 1], before);
    }
    ExpectListsFollowTheTriangulation(l);
    // One triangle per fan, the step to the successor; steps to other ring points count none.
    EXPECT_EQ(g.triangleCount, -1 + m);
}

TEST_F(RingListsTest, ANotchIsCutOffOnlyOutsideLengthLimitedMode) {
    // 12 x 12, jitter up to a tenth of the spacing; columns 4-6 of rows 0-5 removed as a slot.
    constexpr double h = 0.15;
    std::vector<std::pair<int, int>> cells;
    const std::vector<Point2> points = JitteredLattice(
        12, h, 0.1 * h,
        [](int row, int column) { return !(row <= 5 && column >= 4 && column <= 6); }, &cells);
    Place(points);
    const auto holds = [&](int row, int column) {
        const std::vector<int32_t> &b = Geometry(run_).boundary;
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i] == std::make_pair(row, column))
                return std::find(b.begin(), b.end(), int32_t(i) + kFramePoints) != b.end();
        return false;
    };

    // The network build: the convex hull.
    NetworkRules();
    ASSERT_EQ(TraceBoundary(run_), 0u);
    const std::vector<int32_t> hullRing = Geometry(run_).boundary;
    for (int32_t p : HullOf(points))
        EXPECT_NE(std::find(hullRing.begin(), hullRing.end(), p), hullRing.end()) << p;
    for (int column = 4; column <= 6; ++column)
        EXPECT_FALSE(holds(6, column)) << column;
    EXPECT_EQ(std::set<int32_t>(hullRing.begin(), hullRing.end()).size(), hullRing.size());

    // The data hull's first trace, search radius 1.9 spacings: the ring follows the slot to
    // its bottom.
    Geometry(run_).rules = {1.9 * h, 50 * 1.9 * h, false};
    ASSERT_EQ(TraceBoundary(run_), 0u);
    const std::vector<int32_t> &notched = Geometry(run_).boundary;
    for (int column = 4; column <= 6; ++column)
        EXPECT_TRUE(holds(6, column)) << column;
    EXPECT_GT(notched.size(), hullRing.size() + 10);
    EXPECT_TRUE(holds(5, 3));
    EXPECT_TRUE(holds(5, 7));
    // Edges of at most the search radius, counter-clockwise (the slot bottom runs left).
    for (size_t i = 0; i < notched.size(); ++i) {
        const Point2 a = At(notched[i]), b = At(notched[(i + 1) % notched.size()]);
        EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 1.9 * h);
    }
    // Some reversed vertices are reflex now (the slot's corners).
    EXPECT_LT(std::count(Geometry(run_).convex.begin(), Geometry(run_).convex.end(), 1),
              long(notched.size() + 1));
}

TEST_F(RingListsTest, RingsSharingEdgesNameEachOtherAndCoverThePointSet) {
    // A plain 7 x 7 lattice: the square rings of 24, 16 and 8 points round the middle one.
    const std::vector<Point2> points = JitteredLattice(7, 0.25, 0, [](int, int) { return true; });
    Place(points);
    EXPECT_EQ(WalkRings(49), 4);
    EXPECT_EQ(Geometry(run_).current.ring.size(), 1u);
}

TEST_F(RingListsTest, RingsOfPointsInGeneralPositionFollowTheTriangulation) {
    // A jittered 11 x 11 lattice without two corners, and the first ring's lists closed.
    const std::vector<Point2> points = JitteredLattice(11, 0.17, 0.05, [](int row, int column) {
        return !(row < 2 && column < 2) && !(row == 10 && column == 10);
    });
    Place(points);
    EXPECT_GE(WalkRings(static_cast<int32_t>(points.size())), 5);
}

TEST_F(RingListsTest, ListsMadeAgainFromAnEarlierRingComeOutTheSame) {
    // The lists of the third ring, made once on the way in and once more after the walk went
    // two rings further and was put back to the second: the later rings must not stand in for
    // the ring before.
    // Scattered points, whose rings meet points the outer parts do not reach.
    Jitter jitter;
    std::vector<Point2> points(900);
    for (Point2 &p : points)
        p = {jitter.Next(0.9), jitter.Next(0.9)};
    Place(points);
    NetworkRules();
    NetworkGeometry &g = Geometry(run_);
    ASSERT_EQ(TraceBoundary(run_), 0u);
    MarkBoundary();
    ASSERT_EQ(BuildFirstRingLists(run_), 0u);
    ASSERT_EQ(AdvanceRing(run_), 0u);
    ASSERT_EQ(BuildNextRingLists(run_), 0u);
    const RingLists second = g.current, first = g.previous;
    const auto bits = run_->pointBits;
    const int64_t triangles = g.triangleCount;

    ASSERT_EQ(AdvanceRing(run_), 0u);
    ASSERT_EQ(BuildNextRingLists(run_), 0u);
    const RingLists third = g.current;
    ASSERT_GE(third.NextLast(), 0);
    ASSERT_EQ(AdvanceRing(run_), 0u);
    ASSERT_EQ(BuildNextRingLists(run_), 0u);

    g.current = second;
    g.previous = first;
    run_->pointBits = bits;
    g.triangleCount = triangles;
    ASSERT_EQ(AdvanceRing(run_), 0u);
    ASSERT_EQ(BuildNextRingLists(run_), 0u);
    EXPECT_EQ(g.current.ring, third.ring);
    EXPECT_EQ(g.current.start, third.start);
    EXPECT_EQ(g.current.count, third.count);
    EXPECT_EQ(g.current.entry, third.entry);
    EXPECT_EQ(g.current.kind, third.kind);
    EXPECT_EQ(g.current.index, third.index);
    EXPECT_EQ(g.current.next, third.next);
}

TEST_F(RingListsTest, AListOfMoreThanAHundredNeighboursGrowsItsCap) {
    // Four corners, a point near the top and an arc of 150 points below it round it: the
    // point's list holds every arc point, all of its own ring.
    std::vector<Point2> points = {{-0.9, -0.9}, {0.9, -0.9}, {0.9, 0.9}, {-0.9, 0.9}, {0, 0.6}};
    for (int k = 0; k < 150; ++k) {
        const double angle = kPi * (200 + 140.0 * k / 149) / 180;
        points.push_back({0.2 * std::cos(angle), 0.6 + 0.2 * std::sin(angle)});
    }
    Place(points);
    EXPECT_EQ(WalkRings(static_cast<int32_t>(points.size())), 2);
    const RingLists &l = Geometry(run_).current;
    const auto most = std::max_element(l.count.begin(), l.count.end());
    EXPECT_EQ(l.ring[most - l.count.begin()], kFramePoints + 4);
    EXPECT_GT(*most, 150);
}

TEST_F(RingListsTest, PointsOnOneLineHaveNoStartEdge) {
    std::vector<Point2> points;
    for (int i = 0; i < 9; ++i)
        points.push_back({-0.8 + 0.2 * i, -0.8 + 0.2 * i});
    points.push_back(points[3]); // and one of them twice
    Place(points);
    NetworkRules();
    EXPECT_EQ(FindStartEdge(run_), 0x207BF1DFu);
    EXPECT_FALSE(Geometry(run_).startEdgeSearch);
    EXPECT_EQ(TraceBoundary(run_), 0x207BF1DFu);
    EXPECT_FALSE(Geometry(run_).boundaryClosed);
    // The same outside length-limited mode.
    Geometry(run_).rules = {0.3, 15, false};
    EXPECT_EQ(FindStartEdge(run_), 0x207BF1DFu);
}

// A lone point in the top row and the others many rows below it: the rows are loaded down to
// them, and the start edge leads to the lone point, with no point on its right.
TEST_F(RingListsTest, TheStartEdgeIsFoundRowsBelowTheTop) {
    for (const double low : {-0.55, -0.75, -0.95}) {
        SCOPED_TRACE(low);
        std::vector<Point2> points = {{0.2, 0.95}};
        Jitter jitter;
        for (int i = 0; i < 40; ++i)
            points.push_back({0.8 * jitter.Next(1), low + 0.04 * jitter.Next(1)});
        Place(points);
        NetworkRules();
        NetworkGeometry &g = Geometry(run_);
        ASSERT_EQ(FindStartEdge(run_), 0u);
        EXPECT_EQ(g.startB, kFramePoints);
        ASSERT_GE(g.startA, kFramePoints + 1);
        for (int32_t p = kFramePoints; p < kFramePoints + 41; ++p)
            EXPECT_LE(SignedArea(At(g.startA), At(g.startB), At(p)), 0) << p;
        ASSERT_EQ(TraceBoundary(run_), 0u);
        ASSERT_FALSE(g.boundary.empty());
        EXPECT_EQ(g.boundary.front(), kFramePoints);
    }
}

TEST_F(RingListsTest, InHullModeTheHullRangeGivesTheStartEdge) {
    // Three points on one line, and a hull point below them after the point set.
    Place({{-0.5, 0}, {0, 0}, {0.5, 0}});
    NetworkRules();
    ASSERT_EQ(GrowPointStore(run_, kFramePoints + 4), 0u);
    run_->store.xy[2 * 11] = 0;
    run_->store.xy[2 * 11 + 1] = -0.5;
    NetworkGeometry &g = Geometry(run_);
    EXPECT_EQ(FindStartEdge(run_), 0x207BF1DFu);
    g.hullMode = true;
    g.hullFirst = 11;
    g.hullCount = 1;
    ASSERT_EQ(FindStartEdge(run_), 0u);
    EXPECT_EQ(g.startA, 8); // the first of the highest points
    EXPECT_EQ(g.startB, 9); // its nearest neighbour, with the hull point on the right
}

TEST_F(RingListsTest, APointFileThatEndsEarlyLoadsNothing) {
    BagLayout s;
    s.points = {{10, 10, 1}, {90, 10, 2}, {50, 40, 3}};
    const std::string bag = Path("short.BAG");
    const std::string bytes = BagBytes(s);
    WriteBytes(bag, bytes.substr(0, bytes.size() - 4));
    run_->input = std::fopen(bag.c_str(), "rb");
    ASSERT_NE(run_->input, nullptr);
    ReadAggregationHead(run_);
    ASSERT_EQ(EnterHullStage(run_), 0u);
    EXPECT_EQ(LoadPointSet(run_, run_->input, 3), 0x207AB1DFu);
    EXPECT_EQ(Geometry(run_).count, 0);
}

TEST_F(RingListsTest, TheRingAndTheListsKeepTheirLimits) {
    const std::vector<Point2> points = JitteredLattice(6, 0.3, 0, [](int, int) { return true; });
    Place(points);
    NetworkRules();
    NetworkGeometry &g = Geometry(run_);
    // A boundary ring too small for the 20 boundary points.
    g.boundaryCapacity = 12;
    EXPECT_EQ(TraceBoundary(run_), 0x207BD1DFu);
    g.boundaryCapacity = 0;
    ASSERT_EQ(TraceBoundary(run_), 0u);
    EXPECT_EQ(g.boundaryCapacity, BoundaryRingCapacity(*run_, 36));
    EXPECT_EQ(g.boundary.size(), 20u);
    MarkBoundary();
    ASSERT_EQ(BuildFirstRingLists(run_), 0u);
    ASSERT_EQ(AdvanceRing(run_), 0u);
    // No triangle left in the budget.
    g.triangleBudget = g.triangleCount;
    EXPECT_EQ(BuildNextRingLists(run_), 0x207CC1DFu);

    const RingSizes first = FirstRingSizes(20), later = NextRingSizes(300);
    EXPECT_EQ(first.ring, 2000);
    EXPECT_EQ(first.list, 2000);
    EXPECT_EQ(first.next, 20000);
    EXPECT_EQ(later.list, 6020);
    EXPECT_EQ(later.next, 1806);
}

TEST_F(RingListsTest, BitSetsFollowTheRings) {
    Place({{0, 0}, {0.5, 0}, {0, 0.5}});
    for (int32_t p : {8, 9})
        MarkNextRingTaken(run_, p);
    EXPECT_TRUE(IsNextRingTaken(*run_, 9));
    EXPECT_FALSE(IsRingTaken(*run_, 9));
    TakeNextRing(run_, {8, 9});
    EXPECT_TRUE(IsRingTaken(*run_, 8));
    EXPECT_TRUE(IsRingTaken(*run_, 9));
    EXPECT_FALSE(IsNextRingTaken(*run_, 9));
    EXPECT_FALSE(IsRingTaken(*run_, 10));
    // The slots past the last point are invalid from the start; clearing frees them.
    EXPECT_FALSE(IsPositionInvalid(*run_, 10));
    EXPECT_TRUE(IsPositionInvalid(*run_, 11));
    ClearPositionBits(run_, 8, 4);
    EXPECT_FALSE(IsRingTaken(*run_, 8));
    EXPECT_FALSE(IsPositionInvalid(*run_, 11));
    EXPECT_FALSE(IsRingTaken(*run_, 100000)); // beyond the sets
}

TEST_F(RingListsTest, ClearingARangeOfPositionsLeavesEveryOtherBitSet) {
    // Ranges within a word, over whole words, reaching past either end of the sets, empty.
    struct Range {
        int32_t first, count;
    };
    const Range ranges[] = {{8, 4},   {3, 13},   {16, 16}, {5, 60}, {0, 64},
                            {-9, 20}, {40, 100}, {63, 1},  {20, 0}, {20, -3}};
    for (const Range &r : ranges) {
        for (auto &bits : run_->pointBits)
            bits.assign(4, 0xFFFF);
        ClearPositionBits(run_, r.first, r.count);
        for (int32_t p = -20; p < 84; ++p) {
            const bool cleared = p >= r.first && p < r.first + r.count && p >= 0 && p < 64;
            EXPECT_EQ(IsRingTaken(*run_, p), !cleared && p >= 0 && p < 64)
                << "first " << r.first << " count " << r.count << " position " << p;
            EXPECT_EQ(IsNextRingTaken(*run_, p), IsRingTaken(*run_, p));
            EXPECT_EQ(IsPositionInvalid(*run_, p), IsRingTaken(*run_, p));
        }
    }
}

TEST_F(RingListsTest, RangeSearchesTakeTheEmptyCircleAndBreakTiesClockwise) {
    // Four points on the unit circle right of the edge (-1, 0) -> (1, 0), i.e. below it.
    Place({{-1, 0}, {1, 0}, {0, -1}, {0.6, -0.8}, {-0.8, -0.6}, {0.3, -0.2}, {0, 0.5}});
    NetworkRules();
    int32_t c = -1;
    CircleRecord k;
    // The point strictly inside every circle through the edge and a point below wins.
    ASSERT_EQ(FindInHullRange(run_, 10, 5, 8, 9, &c, &k), 1u);
    EXPECT_EQ(c, 13);
    // Without it, of the co-circular points the one met first turning clockwise from A -> B
    // round A = (-1, 0): (0.6, -0.8), before (0, -1) and (-0.8, -0.6).
    ASSERT_EQ(FindInHullRange(run_, 10, 3, 8, 9, &c, &k), 1u);
    EXPECT_EQ(c, 11);
    EXPECT_NEAR(k.r, 1, 1e-12);
    Geometry(run_).startEdgeSearch = true; // no tie rule then: the first met stays
    ASSERT_EQ(FindInHullRange(run_, 10, 3, 8, 9, &c, &k), 1u);
    EXPECT_EQ(c, 10);
    Geometry(run_).startEdgeSearch = false;
    // Nothing on the right of the reversed edge within 10 .. 12.
    c = 77;
    EXPECT_EQ(FindInHullRange(run_, 10, 3, 9, 8, &c, &k), 0u);
    EXPECT_EQ(c, 77);
    // A found point is refined against the range.
    c = 10;
    k = CircleThroughScratch(At(8), At(9), At(10), kFlat);
    EXPECT_EQ(RescanHullRange(run_, 10, 5, 8, 9, &c, &k), 1u);
    EXPECT_EQ(c, 13);
    EXPECT_TRUE(BreakTieByAngle({-1, 0}, {1, 0}, {-0.8, -0.6}, {0, -1}));
    EXPECT_FALSE(BreakTieByAngle({-1, 0}, {1, 0}, {0, -1}, {-0.8, -0.6}));
    // An edge pointing down-left (alpha < 0): the angles wrap.
    EXPECT_TRUE(BreakTieByAngle({1, 0}, {0, -1}, {0.6, 0.8}, {-0.8, -0.6}));
}

} // namespace
} // namespace blend_test
