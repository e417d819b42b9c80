/*
 * Computes areas, circle membership, perpendicular feet, line crossings, plane gradients and
 * centroids from the arguments alone, so the routines share no state and need no order of calls.
 * PlaceAgainstCircle does need a CircleRecord with its widened fields filled, as
 * CircleThroughScratch returns it. Slopes too steep to be useful are replaced by large finite
 * numbers, which keeps the later arithmetic finite.
 */
#include "neighbour_geometry.h"

#include <cmath>

namespace blend::nn {
namespace {

constexpr double kSteep = kCircleSteep; // also the vanishing gradient numerator
constexpr double kSlopeTiny = 1e-9;
constexpr double kSlopeHuge = 1e9;
// Must stay above kSlopeHuge: CrossTwoLines recognises a vertical line by a slope strictly greater
// than that.
constexpr double kVerticalSlope = 1.1e9;

} // namespace

double SignedArea(Point2 a, Point2 b, Point2 p) {
    return ((b.x - a.x) * (a.y + b.y) + (p.x - b.x) * (b.y + p.y) + (a.x - p.x) * (a.y + p.y)) / 2;
}

CirclePlace PlaceAgainstCircle(const CircleRecord &circle, Point2 p) {
    const double dx = p.x - circle.cx;
    const double dy = p.y - circle.cy;
    // A cheap box test before the squares. It loses no point the circle test would accept, since
    // wr squared exceeds wr2; the negated form also sends NaN outside.
    if (!(std::fabs(dx) < circle.wr && std::fabs(dy) < circle.wr))
        return CirclePlace::kOutside;
    const double d2 = dx * dx + dy * dy;
    if (!(d2 < circle.wr2))
        return CirclePlace::kOutside;
    // With r2 = 1 the margin is about 1e-8: d2 = 0.5 is strictly inside, while d2 = 1.000000005
    // counts as on the circle.
    return std::fabs(d2 - circle.r2) >= circle.margin ? CirclePlace::kStrictlyInside
                                                      : CirclePlace::kOnCircle;
}

Point2 FootOnLine(Point2 p0, Point2 p1, Point2 q) {
    if (std::fabs(p1.x - p0.x) * kSlopeHuge >= std::fabs(p1.y - p0.y)) {
        const double c = (p1.y - p0.y) / (p1.x - p0.x);
        // For the line (0,0) to (1,1) and q = (0,2), c is 1 and x = (1 + 2 - 1 + 0) / 2 = 1,
        // giving the foot (1,1).
        const double x = (c * (p1.x * c + q.y - p1.y) + q.x) / (c * c + 1);
        return {x, p1.y - c * (p1.x - x)};
    }
    return {p0.x, q.y};
}

Point2 CrossTwoLines(Point2 p0, Point2 p1, Point2 p2, Point2 p3) {
    const auto slope = [](Point2 u, Point2 v) {
        return std::fabs(v.x - u.x) > kSlopeTiny ? (v.y - u.y) / (v.x - u.x) : kVerticalSlope;
    };
    const double b = slope(p0, p1);
    const double e = slope(p2, p3);
    // Two vertical lines both carry kVerticalSlope, so they end here as parallel too.
    if (std::fabs(b - e) < kSlopeTiny)
        return kFarPoint;
    double x;
    if (std::fabs(e) > kSlopeHuge) {
        x = p2.x;
    } else if (std::fabs(b) > kSlopeHuge) {
        return {p0.x, e * (p0.x - p2.x) + p2.y};
    } else {
        // Lines (0,0)-(1,1) and (0,2)-(1,1) have b = 1, e = -1, so x = -2 / -2 = 1.
        x = (p0.y - p2.y + p2.x * e - p0.x * b) / (e - b);
    }
    return {x, b * (x - p0.x) + p0.y};
}

double PointDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

PlaneGradient TrianglePlaneGradient(Point2 p1, Point2 p2, Point2 p3, double z1, double z2,
                                    double z3) {
    const double d = (p2.y - p1.y) * (p3.x - p1.x) - (p3.y - p1.y) * (p2.x - p1.x);
    const double ux = (p2.y - p1.y) * (z3 - z1) - (p3.y - p1.y) * (z2 - z1);
    const double uy = (z2 - z1) * (p3.x - p1.x) - (p2.x - p1.x) * (z3 - z1);
    // gx has no guard on D of its own; a vanishing numerator gives 0 for either component,
    // so that three collinear points never divide 0 by 0.
    PlaneGradient g;
    // The comparison also catches d = 0 before the division; the limit is positive whatever the
    // sign of ux.
    if (std::fabs(ux) >= kSteep)
        g.gx = std::fabs(ux) > std::fabs(d) * kSlopeHuge ? kSlopeHuge : ux / d;
    if (std::fabs(uy) >= kSteep)
        g.gy = std::fabs(d) < kSteep || std::fabs(uy) > std::fabs(d) * kSlopeHuge ? kSlopeHuge
                                                                                  : uy / d;
    return g;
}

CentroidShape TriangleCentroidShape(Point2 p1, Point2 p2, Point2 p3, uint32_t *result) {
    const auto slope = [](double e, double a) {
        return std::fabs(e) > std::fabs(a) * kSlopeHuge ? kSlopeHuge : e / a;
    };
    const double m1 = slope((p2.y + p3.y) / 2 - p1.y, (p2.x + p3.x) / 2 - p1.x);
    const double m2 = slope((p3.y + p1.y) / 2 - p2.y, (p3.x + p1.x) / 2 - p2.x);
    CentroidShape out;
    // The centroid is where the medians from p1 and p2 cross; medians of nearly equal slope fall
    // back to the midpoint of p1 and p2.
    if (std::fabs(m1 - m2) >= kSlopeTiny) {
        out.cx = (p2.y - p1.y + p1.x * m1 - p2.x * m2) / (m1 - m2);
        // The flatter median gives cy, so a rounding error in cx is magnified least.
        out.cy = std::fabs(m2) >= std::fabs(m1) ? m1 * (out.cx - p1.x) + p1.y
                                                : m2 * (out.cx - p2.x) + p2.y;
    } else {
        out.cx = (p1.x + p2.x) / 2;
        out.cy = (p1.y + p2.y) / 2;
    }
    out.dP1 = PointDistance(p1.x, p1.y, out.cx, out.cy);
    const Point2 p[3] = {p1, p2, p3};
    double s = 0, longest = 0;
    for (int i = 0; i < 3; ++i) {
        const Point2 u = p[i], v = p[(i + 1) % 3];
        s += (v.x - u.x) * (u.y + v.y);
        const double side = (v.x - u.x) * (v.x - u.x) + (v.y - u.y) * (v.y - u.y);
        if (side > longest)
            longest = side;
    }
    // For (0,0), (0,1), (1,0), s is 1 and longest 2, so q is 0.25.
    out.q = 0.5 * s / longest;
    if (!(out.q >= 0))
        *result = kTriangleCounterClockwise;
    return out;
}

} // namespace blend::nn
