// The plane geometry the natural-neighbour searches, the network build and the interpolation
// share: signed areas, the circle through three points with its widened radius, the foot of a
// perpendicular, crossings of lines, the plane gradient and the centroid of a triangle.
//
// All coordinates are normalised frame units. Every routine is a function of its points; a
// caller that keeps points in numbered scratch slots passes them in and stores what comes back.
#pragma once
#include <cmath>
#include <cstdint>

namespace blend::nn {

constexpr uint32_t kTriangleCounterClockwise = 1989; // a fan triangle not in clockwise order

struct Point2 {
    double x = 0, y = 0;
};

// The circle through three points. Its first four fields are the centre record the network
// files store; wr, wr2 and margin widen it by 1.00000001 so that rounding in the circle test
// cannot split points that lie on one circle.
struct CircleRecord {
    double cx = 0, cy = 0, r = 0, r2 = 0;
    double wr = 0, wr2 = 0, margin = 0;
};

// Where a point lies against a circle: outside, inside but within the margin of r² (on the
// circle), or strictly inside.
enum class CirclePlace { kOutside, kOnCircle, kStrictlyInside };

// The signed area of the triangle A, B, P by the trapezoid sum: positive when P lies to the right
// of the directed line A -> B (A, B, P clockwise), negative to the left.
double SignedArea(Point2 a, Point2 b, Point2 p);

// The circle through A, B and C. Nearly collinear points (vertical, horizontal or parallel
// chords) get a circle of radius 2 x flatRadius on the right of A -> B, and a circle larger than
// that is pulled towards the centroid until its radius is about 2 x flatRadius.
// In the header: the third-point searches make one for every candidate they answer with.
constexpr double kCircleSteep = 1e-11;     // a chord with |dy| x this > |dx| is vertical
constexpr double kCircleParallel = 1e-13; // slopes this close are parallel
constexpr double kCircleWiden = 1.00000001;
namespace detail {
inline double SquaredDistance(double x, double y, Point2 p) {
    return (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
}
inline void RadiusFromA(CircleRecord *c, Point2 a) {
    c->r2 = SquaredDistance(c->cx, c->cy, a);
    c->r = std::sqrt(c->r2);
}
} // namespace detail
inline CircleRecord CircleThroughScratch(Point2 a, Point2 b, Point2 c, double flatRadius) {
    CircleRecord out;
    const bool abSteep = std::fabs(b.y - a.y) * kCircleSteep > std::fabs(b.x - a.x);
    const bool bcSteep = std::fabs(c.y - b.y) * kCircleSteep > std::fabs(c.x - b.x);
    const Point2 mab{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const Point2 mbc{(b.x + c.x) / 2, (b.y + c.y) / 2};
    const double big = 2 * flatRadius;
    // The flat circles lie on the right of A -> B, where the signed area is positive.
    const auto flat = [&](double cx, double cy) {
        out.cx = cx;
        out.cy = cy;
        out.r = big;
        out.r2 = big * big;
    };
    if (abSteep && !bcSteep) {
        out.cy = mab.y;
        out.cx = mbc.x + (c.y - b.y) * (mbc.y - mab.y) / (c.x - b.x);
        detail::RadiusFromA(&out, a);
    } else if (abSteep) {
        flat(a.y > b.y ? a.x - big : a.x + big, a.y);
    } else if (bcSteep) {
        out.cy = mbc.y;
        out.cx = mab.x + (b.y - a.y) * (mab.y - mbc.y) / (b.x - a.x);
        detail::RadiusFromA(&out, a);
    } else {
        const double s1 = (b.y - a.y) / (b.x - a.x);
        const double s2 = (c.y - b.y) / (c.x - b.x);
        if (std::fabs(s1) < kCircleParallel && std::fabs(s2) < kCircleParallel) {
            flat(a.x, a.x > b.x ? a.y + big : a.y - big);
        } else if (std::fabs(s1 - s2) < std::fabs(s1) * kCircleParallel) {
            const double d = big / std::sqrt(1 / (s1 * s1) + 1);
            const double cx = a.y > b.y ? a.x - d : a.x + d;
            flat(cx, a.y - (cx - a.x) / s1);
        } else {
            out.cx = (s1 * (mbc.x + (mbc.y - mab.y) * s2) - s2 * mab.x) / (s1 - s2);
            const bool abSteeper = std::fabs(s1) > std::fabs(s2);
            const Point2 m = abSteeper ? mab : mbc;
            const double s = abSteeper ? s1 : s2;
            out.cy = m.y + (m.x - out.cx) / s;
            detail::RadiusFromA(&out, a);
            if (out.r > big) {
                // A huge circle is as good as a half-plane; keep it finite, centred near the
                // triangle, so that later tests against it stay within the number range.
                const Point2 g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
                out.cx = g.x + big * (out.cx - g.x) / out.r;
                out.cy = g.y + big * (out.cy - g.y) / out.r;
                out.r2 = detail::SquaredDistance(out.cx, out.cy, g);
                out.r = std::sqrt(out.r2);
            }
        }
    }
    out.wr = kCircleWiden * out.r;
    out.wr2 = kCircleWiden * out.r2;
    out.margin = out.wr2 - out.r2;
    return out;
}
CirclePlace PlaceAgainstCircle(const CircleRecord &circle, Point2 p);
inline bool InsideCircle(const CircleRecord &circle, Point2 p) {
    return PlaceAgainstCircle(circle, p) != CirclePlace::kOutside;
}

// The foot of the perpendicular from q on the line through p0 and p1.
Point2 FootOnLine(Point2 p0, Point2 p1, Point2 q);
// The crossing of the line of slope m through p0 with the line through p2 and p3, and of the
// lines through p0, p1 and through p2, p3. Parallel lines cross at kFarPoint.
constexpr Point2 kFarPoint{20000, 20000};
// In the header: the node cells call it for every edge they test, with the slope of each
// edge of a cell (SlopeOfLine) worked out once.
// The slope of a line as CrossSlopeLines takes it, from the extents dx, dy between two of its
// points and dy / dx: 1.1e9 for a line steeper than 1e9.
inline double SlopeOfRise(double dx, double dy, double rise) {
    constexpr double tiny = 1e-9, vertical = 1.1e9;
    return std::fabs(dy) * tiny >= std::fabs(dx) ? vertical : rise;
}
inline double SlopeOfLine(Point2 p2, Point2 p3) {
    const double dx = p3.x - p2.x, dy = p3.y - p2.y;
    return SlopeOfRise(dx, dy, dy / dx);
}
// The crossing of the line of slope m through p0 with the line of slope c (SlopeOfLine) through p2.
inline Point2 CrossSlopeLines(Point2 p0, double m, Point2 p2, double c) {
    constexpr double tiny = 1e-9, huge = 1e9;
    if (std::fabs(m - c) < tiny)
        return kFarPoint;
    double x;
    if (std::fabs(c) > huge) {
        x = p2.x;
    } else if (std::fabs(m) > huge) {
        return {p0.x, c * (p0.x - p2.x) + p2.y};
    } else {
        x = (p0.y - p2.y + p2.x * c - m * p0.x) / (c - m);
    }
    return {x, m * (x - p0.x) + p0.y};
}
inline Point2 CrossWithSlopeLine(Point2 p0, double m, Point2 p2, Point2 p3) {
    return CrossSlopeLines(p0, m, p2, SlopeOfLine(p2, p3));
}
Point2 CrossTwoLines(Point2 p0, Point2 p1, Point2 p2, Point2 p3);
double PointDistance(double x1, double y1, double x2, double y2);

// The gradient of the plane through (p1, z1), (p2, z2), (p3, z3); a component whose numerator
// vanishes is 0, one of a degenerate triangle 1e9.
struct PlaneGradient {
    double gx = 0, gy = 0;
};
PlaneGradient TrianglePlaneGradient(Point2 p1, Point2 p2, Point2 p3, double z1, double z2,
                                    double z3);

// The centroid of the triangle, the distance of p1 from it and the signed shape ratio q (half
// the doubled clockwise area over the largest squared side). When q is not at least 0 (the
// points run counter-clockwise, or the triangle has no extent) *result becomes
// kTriangleCounterClockwise; otherwise *result is left as it was.
struct CentroidShape {
    double cx = 0, cy = 0, dP1 = 0, q = 0;
};
CentroidShape TriangleCentroidShape(Point2 p1, Point2 p2, Point2 p3, uint32_t *result);

} // namespace blend::nn
