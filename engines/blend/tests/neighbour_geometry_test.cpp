// The plane geometry of the natural-neighbour searches: circles and their margin, feet and
// crossings of lines, the plane gradient and the centroid shape of a triangle.
#include "neighbour_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace blend_test {
namespace {

using namespace blend::nn;

constexpr double kFlat = 141.42135623730951;

TEST(NeighbourGeometry, SignedAreaIsPositiveOnTheRightOfTheEdge) {
    const Point2 a{0, 0}, b{0, 1};
    EXPECT_DOUBLE_EQ(SignedArea(a, b, {1, 0}), 0.5);
    EXPECT_DOUBLE_EQ(SignedArea(a, b, {-2, 0}), -1);
    EXPECT_EQ(SignedArea(a, b, {0, 5}), 0);
}

TEST(NeighbourGeometry, CircleThroughThreePoints) {
    struct Case {
        Point2 a, b, c;
        double cx, cy, r2;
    } cases[] = {
        {{0, 0}, {1, 0}, {1, 1}, 0.5, 0.5, 0.5}, // BC vertical
        {{0, 1}, {0, 0}, {1, 0}, 0.5, 0.5, 0.5}, // AB vertical
        {{-1, 0}, {0, 1}, {1, 0}, 0, 0, 1},      // general slopes
        {{0, 0}, {2, 1}, {4, 0}, 2, -1.5, 6.25}, // both chords sloped
    };
    for (const Case &c : cases) {
        const CircleRecord k = CircleThroughScratch(c.a, c.b, c.c, kFlat);
        EXPECT_NEAR(k.cx, c.cx, 1e-12);
        EXPECT_NEAR(k.cy, c.cy, 1e-12);
        EXPECT_NEAR(k.r2, c.r2, 1e-12);
        EXPECT_DOUBLE_EQ(k.r, std::sqrt(k.r2));
        EXPECT_DOUBLE_EQ(k.wr, 1.00000001 * k.r);
        EXPECT_DOUBLE_EQ(k.wr2, 1.00000001 * k.r2);
        EXPECT_DOUBLE_EQ(k.margin, k.wr2 - k.r2);
    }
}

TEST(NeighbourGeometry, CollinearPointsGetTheFlatCircleOnTheRightOfTheEdge) {
    struct Case {
        Point2 a, b, c;
        double cx, cy;
    } cases[] = {
        {{3, 1}, {3, 2}, {3, 4}, 3 + 2 * kFlat, 1}, // up a vertical line
        {{3, 4}, {3, 2}, {3, 1}, 3 - 2 * kFlat, 4}, // down it
        {{1, 5}, {2, 5}, {4, 5}, 1, 5 - 2 * kFlat}, // right along a horizontal line
        {{4, 5}, {2, 5}, {1, 5}, 4, 5 + 2 * kFlat}, // left along it
    };
    for (const Case &c : cases) {
        const CircleRecord k = CircleThroughScratch(c.a, c.b, c.c, kFlat);
        EXPECT_EQ(k.cx, c.cx);
        EXPECT_EQ(k.cy, c.cy);
        EXPECT_EQ(k.r, 2 * kFlat);
        EXPECT_EQ(k.r2, 4 * kFlat * kFlat);
        EXPECT_GT(SignedArea(c.a, c.b, {k.cx, k.cy}), 0);
    }
    // On a sloped line the centre lies at 2 x FlatRadius on the perpendicular through A.
    const Point2 a{1, 1}, b{2, 3}, c{3, 5};
    const CircleRecord k = CircleThroughScratch(a, b, c, kFlat);
    EXPECT_NEAR(std::hypot(k.cx - a.x, k.cy - a.y), 2 * kFlat, 1e-9);
    EXPECT_NEAR((k.cx - a.x) * (b.x - a.x) + (k.cy - a.y) * (b.y - a.y), 0, 1e-9);
    EXPECT_GT(SignedArea(a, b, {k.cx, k.cy}), 0);
}

TEST(NeighbourGeometry, AHugeCircleIsPulledTowardsTheCentroid) {
    // Nearly collinear, but not within the parallel test: the true radius is far beyond 2R.
    const Point2 a{0, 0}, b{1, 1e-7}, c{2, 0};
    const CircleRecord k = CircleThroughScratch(a, b, c, 1.0);
    const Point2 g{1, 1e-7 / 3};
    EXPECT_NEAR(std::hypot(k.cx - g.x, k.cy - g.y), 2.0, 1e-9);
    EXPECT_NEAR(k.r, 2.0, 1e-9);
    EXPECT_LT(k.cy, 0); // still on the side of the true centre
}

TEST(NeighbourGeometry, TheMarginDecidesOnTheCircle) {
    const CircleRecord k = CircleThroughScratch({-1, 0}, {0, 1}, {1, 0}, kFlat);
    ASSERT_EQ(k.cx, 0);
    ASSERT_EQ(k.cy, 0);
    struct Case {
        Point2 p;
        CirclePlace place;
    } cases[] = {
        {{0.5, 0}, CirclePlace::kStrictlyInside},   {{1, 0}, CirclePlace::kOnCircle},
        {{1 + 1e-9, 0}, CirclePlace::kOnCircle},    // d² within the margin above r²
        {{0, -(1 - 1e-9)}, CirclePlace::kOnCircle}, // and below it
        {{k.wr, 0}, CirclePlace::kOutside},         // exactly at wr
        {{0, -k.wr}, CirclePlace::kOutside},        {{1.0000001, 0}, CirclePlace::kOutside},
        {{0.99, 0.99}, CirclePlace::kOutside}, // inside the box, outside the circle
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceAgainstCircle(k, c.p), c.place) << c.p.x << ", " << c.p.y;
}

TEST(NeighbourGeometry, FootOnLine) {
    struct Case {
        Point2 p0, p1, q, foot;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {1, 1}},
        {{0, 1}, {4, 1}, {3, 7}, {3, 1}},
        {{2, 0}, {2, 5}, {7, 3}, {2, 3}}, // vertical
    };
    for (const Case &c : cases) {
        const Point2 f = FootOnLine(c.p0, c.p1, c.q);
        EXPECT_NEAR(f.x, c.foot.x, 1e-12);
        EXPECT_NEAR(f.y, c.foot.y, 1e-12);
    }
}

TEST(NeighbourGeometry, CrossingsOfLines) {
    // Line of slope m through p0 against the line through p2 and p3.
    Point2 x = CrossWithSlopeLine({0, 0}, 1, {0, 2}, {2, 0});
    EXPECT_NEAR(x.x, 1, 1e-12);
    EXPECT_NEAR(x.y, 1, 1e-12);
    x = CrossWithSlopeLine({0, 1}, 0.5, {3, -4}, {3, 9}); // vertical other line
    EXPECT_EQ(x.x, 3);
    EXPECT_NEAR(x.y, 2.5, 1e-12);
    x = CrossWithSlopeLine({4, 0}, 2e9, {0, 1}, {2, 2}); // vertical slope line
    EXPECT_EQ(x.x, 4);
    EXPECT_NEAR(x.y, 3, 1e-12);
    x = CrossWithSlopeLine({5, 5}, 0.5, {0, 1}, {2, 2}); // parallel
    EXPECT_EQ(x.x, 20000);
    EXPECT_EQ(x.y, 20000);

    x = CrossTwoLines({0, 0}, {2, 2}, {0, 2}, {2, 0});
    EXPECT_NEAR(x.x, 1, 1e-12);
    EXPECT_NEAR(x.y, 1, 1e-12);
    x = CrossTwoLines({1, 0}, {1, 5}, {0, 1}, {2, 3}); // first vertical
    EXPECT_EQ(x.x, 1);
    EXPECT_NEAR(x.y, 2, 1e-12);
    x = CrossTwoLines({0, 0}, {1, 1}, {0, 1}, {3, 4}); // parallel
    EXPECT_EQ(x.x, kFarPoint.x);
    EXPECT_EQ(x.y, kFarPoint.y);
    EXPECT_DOUBLE_EQ(PointDistance(1, 1, 4, 5), 5);
}

TEST(NeighbourGeometry, TrianglePlaneGradient) {
    struct Case {
        Point2 p1, p2, p3;
        double z1, z2, z3, gx, gy;
    } cases[] = {
        {{0, 0}, {0, 1}, {1, 0}, 0, 0, 1, 1, 0},
        {{0, 0}, {0, 1}, {1, 0}, 0, 1, 0, 0, 1},
        {{0, 0}, {1, 0}, {0, 2}, 1, 3, 5, 2, 2},
        {{0, 0}, {1, 0}, {2, 0}, 0, 1, 3, 0, 1e9}, // collinear with Ux = 0: gx is 0, not 0/0
        {{0, 0}, {0, 1}, {0, 2}, 0, 1, 3, 1e9, 0},
    };
    for (const Case &c : cases) {
        const PlaneGradient g = TrianglePlaneGradient(c.p1, c.p2, c.p3, c.z1, c.z2, c.z3);
        EXPECT_DOUBLE_EQ(g.gx, c.gx);
        EXPECT_DOUBLE_EQ(g.gy, c.gy);
    }
}

TEST(NeighbourGeometry, TriangleCentroidShape) {
    uint32_t result = 0;
    CentroidShape s = TriangleCentroidShape({0, 0}, {0, 1}, {1, 0}, &result);
    EXPECT_DOUBLE_EQ(s.q, 0.25);
    EXPECT_NEAR(s.cx, 1.0 / 3, 1e-12);
    EXPECT_NEAR(s.cy, 1.0 / 3, 1e-12);
    EXPECT_NEAR(s.dP1, std::sqrt(2.0) / 3, 1e-12);
    EXPECT_EQ(result, 0u);

    s = TriangleCentroidShape({4, 5}, {5, 1}, {3, 1}, &result); // a vertical median from P1
    EXPECT_NEAR(s.cx, 4, 1e-6);
    EXPECT_NEAR(s.cy, 7.0 / 3, 1e-6);
    EXPECT_GT(s.q, 0);
    EXPECT_EQ(result, 0u);

    TriangleCentroidShape({0, 0}, {1, 0}, {0, 1}, &result);
    EXPECT_EQ(result, kTriangleCounterClockwise);
    result = 0;
    TriangleCentroidShape({1, 1}, {1, 1}, {1, 1}, &result); // no extent: q undefined
    EXPECT_EQ(result, 1989u);
}

} // namespace
} // namespace blend_test
