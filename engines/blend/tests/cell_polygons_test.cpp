// The cell of a data point from its closed neighbour list, the circle through three points,
// and the gradient at a point from its fan.
#include "cell_polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace blend_test {
namespace {

using namespace blend::nn;

constexpr double kPi = 3.14159265358979323846;

// Neighbours of p at the given radii and angles (degrees), closed by the first again.
std::vector<Point2> Fan(Point2 p, const std::vector<double> &radii,
                        const std::vector<double> &degrees) {
    std::vector<Point2> n;
    for (size_t i = 0; i < degrees.size(); ++i) {
        const double a = degrees[i] * kPi / 180;
        n.push_back({p.x + radii[i] * std::cos(a), p.y + radii[i] * std::sin(a)});
    }
    n.push_back(n.front());
    return n;
}

float Plane(Point2 q) {
    return static_cast<float>(2 * q.x + 3 * q.y);
}

TEST(CellPolygons, TheCellOfASquareFan) {
    const Point2 p{0, 0};
    const std::vector<Point2> n = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    std::vector<CentreRecord> c(n.size());
    double area = 0;
    ASSERT_EQ(CellPolygonArea(p, n.data(), n.size(), c.data(), &area), 0u);
    const double centres[5][2] = {{0.5, -0.5}, {-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}};
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_NEAR(c[j].cx, centres[j][0], 1e-15) << j;
        EXPECT_NEAR(c[j].cy, centres[j][1], 1e-15) << j;
        EXPECT_NEAR(c[j].r, std::sqrt(0.5), 1e-15) << j;
        EXPECT_NEAR(c[j].r2, 0.5, 1e-15) << j;
    }
    EXPECT_EQ(std::memcmp(&c[4], &c[0], sizeof c[0]), 0);
    EXPECT_NEAR(area, 1, 1e-15);

    const std::vector<Point2> anticlockwise = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    EXPECT_EQ(CellPolygonArea(p, anticlockwise.data(), anticlockwise.size(), c.data(), &area),
              kNegativeCellArea);
    EXPECT_NEAR(area, -1, 1e-15);
}

TEST(CellPolygons, CircumcentresOfTrianglesAndOfCollinearPoints) {
    struct Case {
        Point2 a, b, c;
        double cx, cy;
    } cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, 0.5, 0.5},           // a horizontal chord
        {{0, 0}, {0, 1}, {1, 1}, 0.5, 0.5},           // a vertical chord first
        {{1, 1}, {2, 0}, {2, 2}, 2, 1},               // a vertical chord second
        {{-1, 0}, {0, 1}, {1, 0}, 0, 0},              // sloped chords
        {{0, 0}, {1, 0}, {3, 0}, 200, 0},             // collinear along x
        {{0.25, 0.5}, {1, 1}, {1.75, 1.5}, 200, 0.5}, // collinear on a slope
        {{0.5, 0}, {0.5, 1}, {0.5, 3}, 200, 0},       // collinear along y
    };
    for (const Case &k : cases) {
        const CentreRecord c = Circumcentre(k.a, k.b, k.c);
        EXPECT_NEAR(c.cx, k.cx, 1e-12);
        EXPECT_NEAR(c.cy, k.cy, 1e-12);
        const double r2 = (c.cx - k.b.x) * (c.cx - k.b.x) + (c.cy - k.b.y) * (c.cy - k.b.y);
        EXPECT_DOUBLE_EQ(c.r2, r2); // measured to the second point
        EXPECT_DOUBLE_EQ(c.r, std::sqrt(r2));
    }
}

TEST(CellPolygons, ChordsWhoseSlopesDifferByLessThan1e9AreParallel) {
    // The chords (0, 0) -> (1, 0) and (1, 0) -> (2, d): slopes 0 and d, far centre below 1e-9.
    struct Case {
        double d;
        bool far;
    } cases[] = {{0.99e-9, true}, {0.9999999e-9, true}, {1.0000001e-9, false}, {1.01e-9, false},
                 {-1.01e-9, false}, {-0.99e-9, true}, {1e-3, false}};
    for (const Case &k : cases) {
        const Point2 c = CircumcentreOnly({0, 0}, {1, 0}, {2, k.d});
        EXPECT_EQ(c.x == 200 && c.y == 0, k.far) << k.d;
        EXPECT_EQ(Circumcentre({0, 0}, {1, 0}, {2, k.d}).cx, c.x) << k.d;
    }
}

TEST(CellPolygons, ACellsCirclesAreThoseOfCircumcentreBitForBitWhateverChordsLieAmongThem) {
    // Lists of every length up to 14 round p, plain fans with one awkward neighbour put at
    // each place in turn: one that makes a nearly vertical chord, one on the line of the chord
    // before, one at the place of the neighbour before, one a hair from it, one far off.
    const Point2 p{0.3, -0.2};
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto awkward = [&](int kind, const std::vector<Point2> &n, size_t at) -> Point2 {
        const Point2 before = at > 0 ? n[at - 1] : p;
        const Point2 twoBefore = at > 1 ? n[at - 2] : p;
        switch (kind) {
        case 0:
            return {before.x + 1e-12, before.y + 0.5};
        case 1:
            return {2 * before.x - twoBefore.x, 2 * before.y - twoBefore.y};
        case 2:
            return before;
        case 3:
            return {before.x + 1e-300, before.y - 1e-300};
        default:
            return {1e6, -3e5};
        }
    };
    size_t lists = 0;
    for (size_t count = 2; count <= 14; ++count) {
        for (int kind = -1; kind < 5; ++kind) {
            for (size_t at = 0; at < (kind < 0 ? 1 : count - 1); ++at) {
                std::vector<Point2> n(count);
                for (size_t j = 0; j + 1 < count; ++j)
                    n[j] = kind >= 0 && j == at ? awkward(kind, n, j)
                                                : Point2{p.x + unit(random), p.y + unit(random)};
                n[count - 1] = n[0];
                std::vector<CentreRecord> c(count);
                double area = 0;
                CellPolygonArea(p, n.data(), count, c.data(), &area);
                for (size_t j = 0; j + 1 < count; ++j) {
                    const CentreRecord expected = Circumcentre(p, n[j], n[j + 1]);
                    EXPECT_EQ(std::memcmp(&c[j], &expected, sizeof expected), 0)
                        << "count " << count << " kind " << kind << " at " << at << " j " << j;
                }
                EXPECT_EQ(std::memcmp(&c[count - 1], &c[0], sizeof c[0]), 0);
                ++lists;
            }
        }
    }
    EXPECT_GT(lists, 400u);
}

TEST(CellPolygons, GradientOfAPlaneFan) {
    const Point2 p{1, 1};
    const std::vector<Point2> n =
        Fan(p, std::vector<double>(6, 0.5), {0, -60, -120, -180, -240, -300});
    std::vector<float> z;
    for (const Point2 &q : n)
        z.push_back(Plane(q));
    FanWork work;
    struct Case {
        double w, e;
    } cases[] = {{0, 0}, {0, 3}, {2, 2}, {1.5, 1}};
    for (const Case &k : cases) {
        PlaneGradient g;
        ASSERT_EQ(PointGradient(p, Plane(p), n.data(), z.data(), n.size(), k.w, k.e, &work, &g),
                  0u);
        EXPECT_NEAR(g.gx, 2, 1e-5) << k.w << " " << k.e;
        EXPECT_NEAR(g.gy, 3, 1e-5) << k.w << " " << k.e;
    }
    // W = 1 on a regular fan: every circle is the largest, no weight remains, and the slope
    // towards the first neighbour (along x) decides.
    PlaneGradient g;
    ASSERT_EQ(PointGradient(p, Plane(p), n.data(), z.data(), n.size(), 1, 5, &work, &g), 0u);
    EXPECT_NEAR(g.gx, 2, 1e-5);
    EXPECT_NEAR(g.gy, 0, 1e-5);
    ASSERT_EQ(PointGradient(p, -1, n.data(), z.data(), n.size(), 0, 0, &work, &g), 0u);
    EXPECT_EQ(g.gx, 1e15);
    EXPECT_EQ(g.gy, 1e15);

    // The same fan anticlockwise is no fan of this network.
    const std::vector<Point2> reversed(n.rbegin(), n.rend());
    const std::vector<float> zr(z.rbegin(), z.rend());
    EXPECT_EQ(PointGradient(p, Plane(p), reversed.data(), zr.data(), n.size(), 0, 0, &work, &g),
              kTriangleCounterClockwise);
}

TEST(CellPolygons, GradientWithoutCompleteTriangles) {
    const Point2 p{0.2, 0.1};
    const std::vector<Point2> n = Fan(p, {1, 0.8, 1, 1, 1}, {10, -70, -150, -220, -290});
    const std::vector<float> none(n.size(), -1);
    FanWork work;
    PlaneGradient g;
    EXPECT_EQ(PointGradient(p, 0.5, n.data(), none.data(), n.size(), 0, 0, &work, &g),
              kNoValuedNeighbour);

    // One valued neighbour: the slope along the line to it.
    std::vector<float> one = none;
    one[1] = 0.9f;
    ASSERT_EQ(PointGradient(p, 0.5, n.data(), one.data(), n.size(), 2, 2, &work, &g), 0u);
    const double dx = n[1].x - p.x, dy = n[1].y - p.y, dz = double(0.9f) - 0.5;
    EXPECT_DOUBLE_EQ(g.gx, dz * dx / (dx * dx + dy * dy));
    EXPECT_DOUBLE_EQ(g.gy, dz * dy / (dx * dx + dy * dy));
}

TEST(CellPolygons, GradientWeightsByCircumradius) {
    // The triangle (P, n1, n2) has the largest circle and the only gradient off the plane;
    // n3 has no value, so its two triangles take no part.
    const Point2 p{0, 0};
    const std::vector<Point2> n = Fan(p, {1, 3, 3, 1, 1, 1}, {0, -60, -120, -180, -240, -300});
    std::vector<float> z;
    for (const Point2 &q : n)
        z.push_back(Plane(q) + 10);
    z[2] += 1;
    z[3] = -1;
    FanWork work;
    PlaneGradient g;
    // W = 1: the largest circle weighs nothing, the plane's gradient remains.
    ASSERT_EQ(PointGradient(p, 10, n.data(), z.data(), n.size(), 1, 2, &work, &g), 0u);
    EXPECT_NEAR(g.gx, 2, 1e-5);
    EXPECT_NEAR(g.gy, 3, 1e-5);
    // W = 0 takes the plain mean of the four triangles, whatever E.
    PlaneGradient plain, withExponent;
    ASSERT_EQ(PointGradient(p, 10, n.data(), z.data(), n.size(), 0, 0, &work, &plain), 0u);
    ASSERT_EQ(PointGradient(p, 10, n.data(), z.data(), n.size(), 0, 4, &work, &withExponent), 0u);
    EXPECT_EQ(plain.gx, withExponent.gx);
    EXPECT_EQ(plain.gy, withExponent.gy);
    EXPECT_GT(std::hypot(plain.gx - 2, plain.gy - 3), 0.05);
    // W below 1 with a broken exponent: the larger circles give no number, and the slope to
    // the first valued neighbour decides.
    ASSERT_EQ(PointGradient(p, 10, n.data(), z.data(), n.size(), 0.5, 0.5, &work, &g), 0u);
    const double dz = double(z[0]) - 10;
    EXPECT_DOUBLE_EQ(g.gx, dz * n[0].x / (n[0].x * n[0].x + n[0].y * n[0].y));
    EXPECT_DOUBLE_EQ(g.gy, dz * n[0].y / (n[0].x * n[0].x + n[0].y * n[0].y));
}

} // namespace
} // namespace blend_test
