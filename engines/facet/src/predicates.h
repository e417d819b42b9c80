// Orientation and in-circle tests whose sign is always right: a floating-point evaluation
// with an error bound decides almost every case, and exact expansion arithmetic decides the
// rest. Inputs are finite doubles.
#pragma once
#include <cmath>

namespace facet {

// Exact signs, for the cases the filters cannot decide.
int OrientExact(double ax, double ay, double bx, double by, double cx, double cy);
int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy);

namespace detail {
constexpr double kEpsilon = 0x1p-53;
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
inline int Sign(double v) {
    return (v > 0) - (v < 0);
}
} // namespace detail

// Orient(a, b, c) from the differences a - c and b - c, as Orient forms them, for callers
// that hold them already; the corners themselves go to the exact test when the filter cannot
// decide.
inline int OrientOfDifferences(double acx, double acy, double bcx, double bcy, double ax, double ay,
                               double bx, double by, double cx, double cy) {
    const double left = acx * bcy;
    const double right = acy * bcx;
    const double det = left - right;
    // Terms of opposite signs (or a zero one) cannot cancel, and always pass the bound; so one
    // test, without branching on the terms' signs, decides as often.
    const double bound = detail::kOrientBound * (std::fabs(left) + std::fabs(right));
    if (det >= bound || -det >= bound)
        return detail::Sign(det);
    return OrientExact(ax, ay, bx, by, cx, cy);
}

// +1 when a, b, c turn counter-clockwise (x east, y north), -1 clockwise, 0 collinear.
inline int Orient(double ax, double ay, double bx, double by, double cx, double cy) {
    return OrientOfDifferences(ax - cx, ay - cy, bx - cx, by - cy, ax, ay, bx, by, cx, cy);
}

namespace detail {
// The in-circle determinant of a, b, c, d in floating point, and the bound on its error: its
// sign is right when it lies beyond the bound.
struct InCircleEstimate {
    double det, bound;
};
inline InCircleEstimate EstimateInCircle(double ax, double ay, double bx, double by, double cx,
                                         double cy, double dx, double dy) {
    const double adx = ax - dx, ady = ay - dy;
    const double bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;
    const double bc = bdx * cdy, cb = cdx * bdy;
    const double ca = cdx * ady, ac = adx * cdy;
    const double ab = adx * bdy, ba = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bc - cb) + blift * (ca - ac) + clift * (ab - ba);
    const double permanent = (std::fabs(bc) + std::fabs(cb)) * alift +
                             (std::fabs(ca) + std::fabs(ac)) * blift +
                             (std::fabs(ab) + std::fabs(ba)) * clift;
    return {det, kInCircleBound * permanent};
}
} // namespace detail

// +1 when d lies inside the circle through the counter-clockwise a, b, c, -1 outside, 0 on it.
inline int InCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                    double dy) {
    const auto [det, bound] = detail::EstimateInCircle(ax, ay, bx, by, cx, cy, dx, dy);
    if (det > bound || -det > bound)
        return detail::Sign(det);
    return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

// InCircle(...) > 0: d strictly inside the circle through the counter-clockwise a, b, c.
inline bool StrictlyInCircle(double ax, double ay, double bx, double by, double cx, double cy,
                             double dx, double dy) {
    const auto [det, bound] = detail::EstimateInCircle(ax, ay, bx, by, cx, cy, dx, dy);
    if (det > bound)
        return true;
    if (-det > bound)
        return false;
    return InCircleExact(ax, ay, bx, by, cx, cy, dx, dy) > 0;
}

} // namespace facet
