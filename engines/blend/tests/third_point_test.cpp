// The third-point search on the triangulation of a point store: hull edges, inner edges, the
// FlatRadius and length limits, pairs that are no edge, points at one position.
#include "third_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace blend_test {
namespace {

using namespace blend::nn;

// A store with the eight frame slots at radius 102 and the given data points after them.
PointStore StoreOf(const std::vector<Point2> &points) {
    PointStore store;
    for (int i = 0; i < kFramePoints; ++i) {
        const double angle = i * 0.7853981633974483;
        store.xy.push_back(kFrameRingRadius * std::cos(angle));
        store.xy.push_back(kFrameRingRadius * std::sin(angle));
        store.values.push_back(-1);
    }
    for (const Point2 &p : points) {
        store.xy.push_back(p.x);
        store.xy.push_back(p.y);
        store.values.push_back(0);
    }
    store.capacity = static_cast<int32_t>(store.values.size());
    return store;
}

struct Search {
    PointStore store;
    NeighbourTriangulation t;
    explicit Search(const std::vector<Point2> &points) : store(StoreOf(points)) {
        EXPECT_TRUE(t.Build(store, kFramePoints, static_cast<int32_t>(points.size())));
    }
    uint32_t Find(int32_t a, int32_t b, ThirdPointRules rules, int32_t *c, CircleRecord *k) {
        return FindThirdPoint(store, t, rules, a, b, c, k);
    }
};

const ThirdPointRules kOpen{100, 141.42135623730951, false};

// The unit square's corners (8 to 11, counter-clockwise) and a point inside (12).
const std::vector<Point2> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.4}};

TEST(ThirdPoint, StepsTestedSideBySideAreAnsweredAsOneByOne) {
    // Points that give every case of the circle: plain ones, chords nearly vertical, level
    // and nearly equal slopes, points at one place, circles pulled in from far away.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<Point2> points;
    for (int i = 0; i < 24; ++i)
        points.push_back({unit(random), unit(random)});
    points.insert(points.end(), {{0.25, 0.5},
                                 {0.25 + 1e-13, 0.9},
                                 {0.25, -0.3},
                                 {-0.5, 0.125},
                                 {0.5, 0.125},
                                 {0.75, 0.125 + 1e-16},
                                 {0.1, 0.1},
                                 {0.2, 0.2},
                                 {0.3, 0.3 + 1e-15},
                                 {0.1, 0.1},
                                 {60, -80},
                                 {1e-9, 1e-9},
                                 {0, 0},
                                 {1e-20, 2e-20},
                                 {2e-20, 4e-20 + 1e-34}});
    const PointStore store = StoreOf(points);
    const int32_t positions = static_cast<int32_t>(store.values.size());
    std::uniform_int_distribution<int32_t> position(0, positions - 1);
    const ThirdPointRules rules[] = {
        kOpen, {1.5, 141.42135623730951, true}, {100, 0.6, false}, {0.9, 0.4, true}};
    size_t differing = 0, accepted = 0, steps = 0;
    for (const ThirdPointRules &r : rules) {
        for (int trial = 0; trial < 300; ++trial) {
            const int count = 1 + trial % 9;
            const int32_t a = position(random);
            int32_t from[9], to[9];
            for (int k = 0; k < count; ++k) {
                from[k] = position(random);
                to[k] = position(random);
            }
            bool wide[9];
            AcceptThirdPoints(store, r, a, from, to, count, wide);
            for (int k = 0; k < count; ++k) {
                CircleRecord circle;
                const bool one = AcceptThirdPoint(store, r, a, from[k], to[k], &circle);
                differing += wide[k] != one;
                accepted += one;
                ++steps;
            }
        }
    }
    // A tiny step along two slopes that differ by less than 1e-13 of theirs (a flat circle,
    // though a small one goes through the points), and a plain step, at every place among four.
    const int32_t last = positions - 1;
    for (const ThirdPointRules &r : rules) {
        for (int at = 0; at < 4; ++at) {
            int32_t from[4], to[4];
            for (int k = 0; k < 4; ++k) {
                from[k] = k == at ? last - 1 : kFramePoints + k;
                to[k] = k == at ? last : kFramePoints + k + 1;
            }
            bool wide[4];
            AcceptThirdPoints(store, r, last - 2, from, to, 4, wide);
            for (int k = 0; k < 4; ++k) {
                CircleRecord circle;
                differing +=
                    wide[k] != AcceptThirdPoint(store, r, last - 2, from[k], to[k], &circle);
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    // Both answers are met often.
    EXPECT_GT(accepted, steps / 10);
    EXPECT_LT(accepted, steps - steps / 10);
}

TEST(ThirdPoint, AHullEdgeWithEveryPointOnItsLeftHasNoThirdPoint) {
    Search s(kSquare);
    int32_t c = 77;
    CircleRecord k;
    k.cx = 5;
    for (int32_t a = 8; a < 12; ++a) {
        EXPECT_EQ(s.Find(a, a == 11 ? 8 : a + 1, kOpen, &c, &k), 0u);
        EXPECT_EQ(c, 77);
        EXPECT_EQ(k.cx, 5);
    }
}

TEST(ThirdPoint, AnInnerEdgeGivesTheApexOnItsRightWithItsCircle) {
    Search s(kSquare);
    struct Case {
        int32_t a, b, c;
    } cases[] = {{12, 8, 11}, {8, 12, 9}, {9, 8, 12}, {12, 10, 9}, {11, 10, 12}};
    for (const Case &e : cases) {
        int32_t c = -1;
        CircleRecord k;
        ASSERT_EQ(s.Find(e.a, e.b, kOpen, &c, &k), 1u) << e.a << "->" << e.b;
        EXPECT_EQ(c, e.c);
        const CircleRecord want =
            CircleThroughScratch({s.store.X(e.a), s.store.Y(e.a)}, {s.store.X(e.b), s.store.Y(e.b)},
                                 {s.store.X(c), s.store.Y(c)}, kOpen.flatRadius);
        EXPECT_EQ(k.cx, want.cx);
        EXPECT_EQ(k.cy, want.cy);
        EXPECT_EQ(k.r2, want.r2);
        // No other point of the set lies strictly inside the triangle's circle.
        for (int32_t p = 8; p < 13; ++p)
            EXPECT_NE(PlaceAgainstCircle(k, {s.store.X(p), s.store.Y(p)}),
                      CirclePlace::kStrictlyInside);
    }
    // 12 -> 8: the circle through (0.5, 0.4), (0, 0) and (0, 1).
    int32_t c = -1;
    CircleRecord k;
    ASSERT_EQ(s.Find(12, 8, kOpen, &c, &k), 1u);
    EXPECT_NEAR(k.cx, 0.01, 1e-12);
    EXPECT_NEAR(k.cy, 0.5, 1e-12);
}

TEST(ThirdPoint, TheFlatRadiusAndTheLengthLimitRefuseTheApex) {
    // 10 lies just right of 8 -> 9 (below it): a circle of radius about 50.
    Search s({{0, 0}, {2, 0}, {1, -0.01}, {1, 1}});
    int32_t c = -1;
    CircleRecord k;
    EXPECT_EQ(s.Find(8, 9, {100, 100, false}, &c, &k), 1u);
    EXPECT_EQ(c, 10);
    EXPECT_NEAR(k.r, (1 + 1e-4) / 0.02, 1e-9);
    c = -1;
    EXPECT_EQ(s.Find(8, 9, {100, k.r, false}, &c, &k), 0u); // radius not below FlatRadius
    EXPECT_EQ(c, -1);

    // Length-limited: both new sides must be shorter than the search radius.
    Search t({{0, 0}, {1, 0}, {0.5, -3}, {0.5, 1}});
    const double side = std::hypot(0.5, 3);
    EXPECT_EQ(t.Find(8, 9, {side + 1e-9, 100, true}, &c, &k), 1u);
    EXPECT_EQ(c, 10);
    c = -1;
    EXPECT_EQ(t.Find(8, 9, {side, 100, true}, &c, &k), 0u);
    EXPECT_EQ(t.Find(8, 9, {side, 100, false}, &c, &k), 1u); // no limit outside that mode
    EXPECT_EQ(c, 10);
}

TEST(ThirdPoint, APairThatIsNoEdgeIsAnsweredByItsEmptyCircle) {
    // The diagonal 8 -> 10 of a quadrilateral whose other diagonal is the Delaunay edge.
    Search s({{0, 0}, {3, 0.2}, {4, 4}, {0.2, 3}, {2.2, 1.9}, {1.0, 3.5}});
    ASSERT_EQ(s.t.ApexRightOf(8, 10), -2);
    int32_t c = -1;
    CircleRecord k;
    ASSERT_EQ(s.Find(8, 10, kOpen, &c, &k), 1u);
    // c is right of 8 -> 10, and its circle through 8 and 10 holds no other point on that side.
    const Point2 a{s.store.X(8), s.store.Y(8)}, b{s.store.X(10), s.store.Y(10)};
    EXPECT_GT(SignedArea(a, b, {s.store.X(c), s.store.Y(c)}), 0);
    for (int32_t p = 8; p < 14; ++p) {
        const Point2 q{s.store.X(p), s.store.Y(p)};
        if (p != c && SignedArea(a, b, q) > 0) {
            EXPECT_EQ(PlaceAgainstCircle(k, q), CirclePlace::kOutside) << p;
        }
    }
}

TEST(ThirdPoint, PointsOnOneLineHaveNoTriangle) {
    Search s({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 1}});
    EXPECT_EQ(s.t.Triangles(), 0u);
    int32_t c = -1;
    CircleRecord k;
    for (int32_t a = 8; a < 13; ++a) {
        for (int32_t b = 8; b < 13; ++b) {
            if (a != b) {
                EXPECT_EQ(s.Find(a, b, kOpen, &c, &k), 0u) << a << "->" << b;
            }
        }
    }
    EXPECT_EQ(c, -1);
}

TEST(ThirdPoint, PointsAtOnePositionAreKeptOnce) {
    Search s({{0, 0}, {1, 0}, {0, 1}, {1, 0}});
    EXPECT_EQ(s.t.Skipped(), 1u);
    EXPECT_EQ(s.t.Triangles(), 1u);
    int32_t c = -1;
    CircleRecord k;
    EXPECT_TRUE(s.t.Duplicate(11));
    EXPECT_FALSE(s.t.Duplicate(9));
    EXPECT_EQ(s.Find(9, 10, kOpen, &c, &k), 0u); // the hull side
    EXPECT_EQ(s.Find(10, 9, kOpen, &c, &k), 1u);
    EXPECT_EQ(c, 8);
    c = -1;
    EXPECT_EQ(s.Find(10, 8, kOpen, &c, &k), 0u);
    EXPECT_EQ(s.Find(8, 10, kOpen, &c, &k), 1u);
    EXPECT_EQ(c, 9);
    // The later copy is no vertex: a pair with it is answered by the empty-circle rule.
    EXPECT_EQ(s.t.ApexRightOf(10, 11), -2);
    EXPECT_EQ(s.Find(10, 11, kOpen, &c, &k), 1u);
    EXPECT_EQ(c, 8);
}

TEST(ThirdPoint, EveryLaterCopyOfAPositionIsLeftOut) {
    // -0 is the position 0; of three copies the first stays.
    Search s({{0, 0}, {1, 0}, {0, 1}, {-0.0, 0}, {1, 0}, {1, -0.0}, {0, 1.5}});
    EXPECT_EQ(s.t.Skipped(), 3u);
    for (int32_t p = 8; p < 15; ++p)
        EXPECT_EQ(s.t.Duplicate(p), p >= 11 && p <= 13) << p;
    EXPECT_EQ(s.t.Triangles(), 2u);
}

// A second point set made of the first's points, moved by a rounded scale and shift and
// shuffled, with new points among them; earlier names each one's place in the first set.
struct Renewed {
    std::vector<Point2> points;
    std::vector<int32_t> earlier;
};

Renewed Renew(const std::vector<Point2> &points, const std::vector<Point2> &added, double scale,
              double shift) {
    Renewed r;
    std::vector<int32_t> order;
    for (size_t i = 0; i < points.size() + added.size(); ++i)
        order.push_back(static_cast<int32_t>(i));
    std::mt19937_64 random(17);
    std::shuffle(order.begin(), order.end(), random);
    for (const int32_t i : order) {
        const bool held = static_cast<size_t>(i) < points.size();
        const Point2 &p = held ? points[static_cast<size_t>(i)] : added[i - points.size()];
        r.points.push_back({(p.x + shift) / scale, (p.y + shift) / scale});
        r.earlier.push_back(held ? i : -1);
    }
    return r;
}

std::vector<Point2> Scattered(size_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> coord(-1, 1);
    std::vector<Point2> points(count);
    for (Point2 &p : points)
        p = {coord(random), coord(random)};
    return points;
}

// The triangulation held before, moved to the new points, answers every pair as the one made
// afresh: on scattered points (where it is moved), on a lattice and with a repeated point (where
// it is made afresh).
TEST(ThirdPoint, ATriangulationMovedToNewPointsAnswersAsOneMadeAfresh) {
    struct Case {
        std::string name;
        std::vector<Point2> points, added;
    };
    std::vector<Point2> ring, lattice, repeated = Scattered(200, 5);
    for (int k = 0; k < 40; ++k)
        ring.push_back({1.6 * std::cos(k * 0.157), 1.6 * std::sin(k * 0.157)});
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            lattice.push_back({0.1 * i, 0.1 * j});
    const std::vector<Case> cases = {{"scattered with a ring", Scattered(400, 3), ring},
                                     {"scattered, nothing added", Scattered(300, 4), {}},
                                     {"lattice", lattice, ring},
                                     {"repeated point", repeated, {repeated[10]}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Search before(c.points);
        const Renewed r = Renew(c.points, c.added, 1.37, 0.011);
        const PointStore store = StoreOf(r.points);
        const int32_t n = static_cast<int32_t>(r.points.size());
        ASSERT_TRUE(before.t.Build(store, kFramePoints, n, &r.earlier));
        NeighbourTriangulation fresh;
        ASSERT_TRUE(fresh.Build(store, kFramePoints, n));
        EXPECT_GT(fresh.Triangles(), 0u);
        EXPECT_EQ(before.t.Triangles(), fresh.Triangles());
        EXPECT_EQ(before.t.Skipped(), fresh.Skipped());
        EXPECT_EQ(before.t.First(), fresh.First());
        EXPECT_EQ(before.t.Count(), fresh.Count());
        for (int32_t a = kFramePoints; a < kFramePoints + n; ++a) {
            ASSERT_EQ(before.t.Duplicate(a), fresh.Duplicate(a)) << a;
            for (int32_t b = kFramePoints; b < kFramePoints + n; ++b)
                ASSERT_EQ(before.t.ApexRightOf(a, b), fresh.ApexRightOf(a, b)) << a << " " << b;
        }
    }
}

// Twelve points triangulated, then the same twelve with five of them moved onto others: the
// points left after the copies are dropped are fewer than the triangulation held (by more
// than its three far corners), which is then made afresh instead of being moved.
TEST(ThirdPoint, PointsMovedOntoOthersAreTriangulatedAfresh) {
    const std::vector<Point2> points = Scattered(12, 11);
    Search before(points);
    ASSERT_EQ(before.t.Skipped(), 0u);
    std::vector<Point2> moved = points;
    moved[3] = moved[5];
    moved[7] = moved[0];
    moved[11] = moved[5];
    moved[9] = moved[1];
    moved[10] = moved[1];
    std::vector<int32_t> earlier(points.size());
    for (size_t i = 0; i < earlier.size(); ++i)
        earlier[i] = static_cast<int32_t>(i);
    const PointStore store = StoreOf(moved);
    const int32_t n = static_cast<int32_t>(moved.size());
    ASSERT_TRUE(before.t.Build(store, kFramePoints, n, &earlier));
    NeighbourTriangulation fresh;
    ASSERT_TRUE(fresh.Build(store, kFramePoints, n));
    EXPECT_EQ(before.t.Skipped(), 5u);
    EXPECT_EQ(before.t.Triangles(), fresh.Triangles());
    for (int32_t a = kFramePoints; a < kFramePoints + n; ++a)
        for (int32_t b = kFramePoints; b < kFramePoints + n; ++b)
            ASSERT_EQ(before.t.ApexRightOf(a, b), fresh.ApexRightOf(a, b)) << a << " " << b;
}

// Shifted with its points up the store, the triangulation answers every pair as before at the
// new positions, as one made there afresh does, and knows no pair with a position below them.
TEST(ThirdPoint, AShiftedTriangulationAnswersAtTheNewPositions) {
    const std::vector<Point2> points = Scattered(150, 9);
    const int32_t n = static_cast<int32_t>(points.size());
    Search before(points), moving(points);
    constexpr int32_t kBy = 37;
    moving.t.Shift(kBy);
    std::vector<Point2> shifted(kBy, Point2{50, 50});
    shifted.insert(shifted.end(), points.begin(), points.end());
    const PointStore store = StoreOf(shifted);
    NeighbourTriangulation fresh;
    ASSERT_TRUE(fresh.Build(store, kFramePoints + kBy, n));
    EXPECT_TRUE(moving.t.Covers(kFramePoints + kBy, n));
    EXPECT_EQ(moving.t.Triangles(), before.t.Triangles());
    int32_t edges = 0;
    for (int32_t a = kFramePoints; a < kFramePoints + n; ++a)
        for (int32_t b = kFramePoints; b < kFramePoints + n; ++b) {
            const int32_t apex = before.t.ApexRightOf(a, b);
            edges += apex >= 0;
            const int32_t expected = apex >= 0 ? apex + kBy : apex;
            ASSERT_EQ(moving.t.ApexRightOf(a + kBy, b + kBy), expected) << a << " " << b;
            ASSERT_EQ(fresh.ApexRightOf(a + kBy, b + kBy), expected) << a << " " << b;
        }
    EXPECT_EQ(edges, 3 * static_cast<int32_t>(before.t.Triangles()));
    for (int32_t a = 0; a < kFramePoints + kBy; ++a)
        for (int32_t b = kFramePoints + kBy; b < kFramePoints + kBy + n; ++b) {
            ASSERT_EQ(moving.t.ApexRightOf(a, b), -2) << a << " " << b;
            ASSERT_EQ(moving.t.ApexRightOf(b, a), -2) << b << " " << a;
        }
}

} // namespace
} // namespace blend_test
