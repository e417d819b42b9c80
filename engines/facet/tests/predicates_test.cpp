// The exact orientation and in-circle signs, where plain floating point gets them wrong.
#include "predicates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace facet {
namespace {

// The exact sign for points on a grid of 2^-53 steps round (0.5, 0.5): with every
// coordinate scaled by 2^53 the determinant is a sum of integer products.
int OrientByIntegers(double ax, double ay, double bx, double by, double cx, double cy) {
    auto scaled = [](double v) { return static_cast<__int128>(std::ldexp(v, 53)); };
    const __int128 det = (scaled(ax) - scaled(cx)) * (scaled(by) - scaled(cy)) -
                         (scaled(ay) - scaled(cy)) * (scaled(bx) - scaled(cx));
    return (det > 0) - (det < 0);
}

TEST(PredicatesTest, OrientationNearALineMatchesExactArithmetic) {
    const double step = std::ldexp(1.0, -53);
    int disagreements = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double ax = 0.5 + i * step, ay = 0.5 + j * step;
            const int exact = OrientByIntegers(ax, ay, 12, 12, 24, 24);
            EXPECT_EQ(Orient(ax, ay, 12, 12, 24, 24), exact) << i << " " << j;
            // The naive determinant is wrong for many of these.
            const double naive = (ax - 24) * (12 - 24) - (ay - 24) * (12 - 24);
            if ((naive > 0) - (naive < 0) != exact)
                ++disagreements;
        }
    EXPECT_GT(disagreements, 0);
}

TEST(PredicatesTest, InCircleOnAndBesideTheCircle) {
    // The corners of a rectangle lie on one circle.
    EXPECT_EQ(InCircle(0, 0, 4, 0, 4, 3, 0, 3), 0);
    const double up = std::nextafter(3.0, 4.0), down = std::nextafter(3.0, 2.0);
    EXPECT_EQ(InCircle(0, 0, 4, 0, 4, 3, 0, up), -1);
    EXPECT_EQ(InCircle(0, 0, 4, 0, 4, 3, 0, down), 1);
    // Far from the origin the same holds for the exact sums.
    const double o = 1e6 + 0.1;
    EXPECT_EQ(InCircle(o, o, o + 4, o, o + 4, o + 3, o, o + 3), 0);
    EXPECT_EQ(InCircle(o, o, o + 4, o, o + 4, o + 3, o, std::nextafter(o + 3, 1e7)), -1);
    EXPECT_EQ(InCircle(o, o, o + 4, o, o + 4, o + 3, o + 2, o + 1.5), 1);
    EXPECT_EQ(OrientExact(0, 0, 1, 0, 0, 1), 1);
    EXPECT_EQ(OrientExact(0, 0, 0, 1, 1, 0), -1);
}

// StrictlyInCircle answers InCircle(...) > 0, on the circle and a rounding step either side of
// it, near the origin and far from it, and for a point well inside or outside.
TEST(PredicatesTest, StrictlyInCircleIsAPositiveInCircle) {
    for (const double o : {0.0, 1e6 + 0.1, -3e9}) {
        for (const double dy : {std::nextafter(o + 3, o + 4), o + 3, std::nextafter(o + 3, o),
                                o + 1.5, o + 40}) {
            for (const double dx : {o, o + 2}) {
                SCOPED_TRACE(testing::Message() << o << " " << dx << " " << dy);
                const int sign = InCircle(o, o, o + 4, o, o + 4, o + 3, dx, dy);
                EXPECT_EQ(StrictlyInCircle(o, o, o + 4, o, o + 4, o + 3, dx, dy), sign > 0);
            }
        }
    }
    EXPECT_FALSE(StrictlyInCircle(0, 0, 4, 0, 4, 3, 0, 3));
    EXPECT_TRUE(StrictlyInCircle(0, 0, 4, 0, 4, 3, 2, 1.5));
}

} // namespace
} // namespace facet
