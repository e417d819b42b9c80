#include "cell_polygons.h"

#include <cmath>
#include <new>

namespace blend::nn {
namespace {

constexpr double kWeightFloor = 1e-13;

} // namespace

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
