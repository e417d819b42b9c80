#include "cell_polygons.h"

#include <cmath>
#include <new>

namespace blend::nn {
namespace {

constexpr double kSteepChord = 1e-9;
constexpr double kParallelSlopes = 1e-9;
constexpr double kWeightFloor = 1e-13;

} // namespace

Point2 CircumcentreOnly(Point2 p0, Point2 p1, Point2 p2) {
    const double dx1 = p1.x - p0.x, dy1 = p1.y - p0.y;
    const double dx2 = p2.x - p1.x, dy2 = p2.y - p1.y;
    const Point2 m1{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
    const Point2 m2{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    const bool steep1 = std::fabs(dy1) * kSteepChord > std::fabs(dx1);
    const bool steep2 = std::fabs(dy2) * kSteepChord > std::fabs(dx2);
    const Point2 far{kFarCentreX, p0.y};
    Point2 c;
    // Each bisector is the set of points q with (q - m) . (chord) = 0.
    if (steep1 && steep2) {
        return far;
    } else if (steep1) {
        c.y = m1.y;
        c.x = m2.x - (c.y - m2.y) * dy2 / dx2;
    } else if (steep2) {
        c.y = m2.y;
        c.x = m1.x - (c.y - m1.y) * dy1 / dx1;
    } else {
        const double det = dx1 * dy2 - dy1 * dx2;
        // k1 - k2 = -det / (dx1 dx2): a det far above 1e-9 |dx1 dx2|, by much more than the
        // rounding of either side, leaves the slopes' difference above 1e-9 without dividing.
        // (Chords far below the number range's normal values are left to the division.)
        const double cross = std::fabs(dx1 * dy2) + std::fabs(dy1 * dx2);
        const double across = std::fabs(dx1 * dx2);
        const bool apart = across >= 1e-290 &&
                           std::fabs(det) > kParallelSlopes * across * 1.000001 + 1e-12 * cross;
        if (!apart) {
            const double k1 = dy1 / dx1, k2 = dy2 / dx2;
            // Coincident points give no slope at all; they count as parallel chords.
            if (!(std::fabs(k1 - k2) >= kParallelSlopes) || det == 0)
                return far;
        }
        const double c1 = dx1 * m1.x + dy1 * m1.y;
        const double c2 = dx2 * m2.x + dy2 * m2.y;
        c.x = (c1 * dy2 - c2 * dy1) / det;
        c.y = (dx1 * c2 - dx2 * c1) / det;
    }
    return c;
}

CentreRecord Circumcentre(Point2 p0, Point2 p1, Point2 p2) {
    const Point2 centre = CircumcentreOnly(p0, p1, p2);
    CentreRecord c;
    c.cx = centre.x;
    c.cy = centre.y;
    c.r2 = (c.cx - p1.x) * (c.cx - p1.x) + (c.cy - p1.y) * (c.cy - p1.y);
    c.r = std::sqrt(c.r2);
    return c;
}

uint32_t CellPolygonArea(Point2 p, const Point2 *neighbours, size_t count, CentreRecord *circles,
                         double *area) {
    *area = 0;
    if (count < 2)
        return 0;
    const size_t k = count - 1;
    for (size_t j = 1; j <= k; ++j)
        circles[j - 1] = Circumcentre(p, neighbours[j - 1], neighbours[j]);
    circles[k] = circles[0];
    double sum = 0;
    for (size_t j = 1; j <= k; ++j)
        sum += (circles[j - 1].cy + circles[j].cy) * (circles[j].cx - circles[j - 1].cx);
    *area = 0.5 * sum;
    return *area < 0 ? kNegativeCellArea : 0;
}

uint32_t PointGradient(Point2 p, double zP, const Point2 *neighbours, const float *values,
                       size_t count, double slopeWeight, double slopeExponent, FanWork *work,
                       PlaneGradient *gradient) {
    if (zP < 0) {
        *gradient = {kNoGradient, kNoGradient};
        return 0;
    }
    const size_t k = count > 0 ? count - 1 : 0;
    if (work->r.size() < k) {
        try {
            work->gx.resize(k);
            work->gy.resize(k);
            work->r.resize(k);
        } catch (const std::bad_alloc &) {
            return kFanWorkMemory;
        }
    }
    double rmax = 0;
    size_t usable = 0;
    for (size_t j = 0; j < k; ++j) {
        work->gx[j] = work->gy[j] = 0;
        work->r[j] = -1;
        if (!(values[j] >= 0 && values[j + 1] >= 0))
            continue;
        const Point2 a = neighbours[j], b = neighbours[j + 1];
        uint32_t result = 0;
        TriangleCentroidShape(p, a, b, &result);
        if (result != 0)
            return result;
        const PlaneGradient g = TrianglePlaneGradient(p, a, b, zP, values[j], values[j + 1]);
        work->gx[j] = g.gx;
        work->gy[j] = g.gy;
        work->r[j] = Circumcentre(p, a, b).r;
        if (work->r[j] > rmax)
            rmax = work->r[j];
        if (work->r[j] > 0)
            ++usable;
    }

    if (slopeWeight != 0) {
        const double f = slopeWeight * rmax;
        double sum = 0, sx = 0, sy = 0;
        for (size_t j = 0; j < k; ++j) {
            if (!(work->r[j] > 0))
                continue;
            const double w = std::pow((f - work->r[j]) / f, slopeExponent);
            sum += w;
            sx += w * work->gx[j];
            sy += w * work->gy[j];
        }
        if (sum > kWeightFloor) {
            *gradient = {sx / sum, sy / sum};
            return 0;
        }
    } else if (usable > 0) {
        // W = 0 leaves no radius to weigh by, whatever the exponent: the plain mean.
        double sx = 0, sy = 0;
        for (size_t j = 0; j < k; ++j) {
            if (work->r[j] > 0) {
                sx += work->gx[j];
                sy += work->gy[j];
            }
        }
        *gradient = {sx / static_cast<double>(usable), sy / static_cast<double>(usable)};
        return 0;
    }

    for (size_t i = 0; i < count; ++i) {
        if (!(values[i] >= 0))
            continue;
        const double dx = neighbours[i].x - p.x, dy = neighbours[i].y - p.y;
        const double dz = values[i] - zP;
        const double d2 = dx * dx + dy * dy;
        *gradient = {dz * dx / d2, dz * dy / d2};
        return 0;
    }
    return kNoValuedNeighbour;
}

} // namespace blend::nn
