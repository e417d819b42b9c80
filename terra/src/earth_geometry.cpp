#include "earth_geometry.h"

#include <algorithm>
#include <cmath>

namespace terra {

namespace {

// Two equal points can put the cosine a rounding step beyond 1.
double ArcCos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// The candidate longitude (radians) of an arc sine, in the quadrant that the two endpoint
// longitudes share.
double Quadrant(double s, double x1, double x2) {
    const double a = std::asin(std::clamp(s, -1.0, 1.0));
    if (x1 < -90 && x2 < -90)
        return -kSinglePi - a;
    if (x1 > 90 && x2 > 90)
        return kSinglePi - a;
    return a;
}

// A line across the 90th meridian east or west has no quadrant shared by its ends: both
// solutions of A cos x + B sin x = -C are taken around the circle, each moved by whole turns
// next to [lo, hi], and the one that falls in (or nearest to) that range wins.
double LongitudeAcrossMeridian(double a, double b, double c, double lo, double hi) {
    const double r = std::hypot(a, b);
    const double phase = std::atan2(b, a);
    const double spread = r < 1e-15 ? 0.0 : ArcCos(-c / r);
    double best = lo, bestGap = INFINITY;
    for (double candidate : {phase + spread, phase - spread}) {
        double x = candidate * kRadiansToDegrees;
        const double centre = 0.5 * (lo + hi);
        x -= 360.0 * std::round((x - centre) / 360.0);
        const double gap = x < lo ? lo - x : (x > hi ? x - hi : 0.0);
        if (gap < bestGap) {
            bestGap = gap;
            best = x;
        }
    }
    return std::clamp(best, lo, hi);
}

} // namespace

double GetGreatCircleDistance(double y1, double x1, double y2, double x2) {
    y1 *= kDegreesToRadians;
    x1 *= kDegreesToRadians;
    y2 *= kDegreesToRadians;
    x2 *= kDegreesToRadians;
    const double c = std::cos(x2 - x1) * std::cos(y2) * std::cos(y1) + std::sin(y2) * std::sin(y1);
    return ArcCos(c) * kGreatCircleRadius;
}

double GetCentralAngle(double x1, double y1, double x2, double y2) {
    x1 *= kDegreesToRadians;
    y1 *= kDegreesToRadians;
    x2 *= kDegreesToRadians;
    y2 *= kDegreesToRadians;
    const double c = std::cos(x2 - x1) * std::cos(y1) * std::cos(y2) + std::sin(y1) * std::sin(y2);
    return ArcCos(c) * kRadiansToDegrees;
}

double GetGeodesicLength(double x1, double y1, double x2, double y2, double radius) {
    return GetCentralAngle(x1, y1, x2, y2) * kDegreesToRadians * radius;
}

void GetGeodesicNormal(double *nx, double *ny, double *nz, double x1, double y1, double x2,
                       double y2) {
    x1 *= kDegreesToRadians;
    y1 *= kDegreesToRadians;
    x2 *= kDegreesToRadians;
    y2 *= kDegreesToRadians;
    *nx = std::sin(x1) * std::cos(y1) * std::sin(y2) - std::sin(x2) * std::cos(y2) * std::sin(y1);
    *ny = std::cos(x2) * std::cos(y2) * std::sin(y1) - std::cos(x1) * std::cos(y1) * std::sin(y2);
    *nz = std::sin(x2 - x1) * std::cos(y2) * std::cos(y1);
}

double GetGeodesicLatitude(double x, double x1, double y1, double x2, double y2, double nx,
                           double ny, double nz) {
    if (x1 == x2)
        return y1;
    x *= kDegreesToRadians;
    const double y = std::atan(-(std::cos(x) * nx + std::sin(x) * ny) / nz) * kRadiansToDegrees;
    const double lo = std::min(y1, y2), hi = std::max(y1, y2);
    return y < lo - 1 || y > hi + 1 ? -y : y;
}

double GetGeodesicLongitude(double y, double x1, double y1, double x2, double y2, double nx,
                            double ny, double nz) {
    (void)y1;
    (void)y2;
    y *= kDegreesToRadians;
    const double a = std::cos(y) * nx, b = std::cos(y) * ny, c = std::sin(y) * nz;
    const double lo = std::min(x1, x2), hi = std::max(x1, x2);
    const bool inside = x1 > -90 && x1 < 90 && x2 > -90 && x2 < 90;
    const bool west = x1 < -90 && x2 < -90, east = x1 > 90 && x2 > 90;
    if (!inside && !west && !east)
        return LongitudeAcrossMeridian(a, b, c, lo, hi);
    double u = a * a + b * b;
    if (std::fabs(u) < 1e-15)
        u = 1e-15;
    const double w = a * std::sqrt(std::fabs(u - c * c));
    const double v = b * c;
    const double first = Quadrant((-v - w) / u, x1, x2) * kRadiansToDegrees;
    if (first >= lo - 0.1 && first <= hi + 0.1)
        return std::clamp(first, lo, hi);
    return std::clamp(Quadrant((w - v) / u, x1, x2) * kRadiansToDegrees, lo, hi);
}

} // namespace terra
