#include "cell_polygons.h"
#include "circumcentres_256.h"

#include "ovwin/cpu_features.h"

#include <cmath>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blend::nn {
namespace {

constexpr double kWeightFloor = 1e-13;

#if defined(__x86_64__)
// The x and y of the four points from q on, in order.
__attribute__((target("avx2"))) inline void LoadFour(const Point2 *q, __m256d *x, __m256d *y) {
    const __m256d a = _mm256_loadu_pd(&q[0].x), b = _mm256_loadu_pd(&q[2].x);
    *x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    *y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}

// The circles of p with n[0] and n[1] up to n[3] and n[4] into circles[0 .. 3], when all four
// chords are the plain case of Circumcentre (neither nearly vertical, the slopes apart by the
// test that needs no division): each lane then makes the operations of Circumcentre in its
// order, each rounded on its own (no fused products), so the records are those of
// Circumcentre bit for bit. False, with nothing stored, when any chord is not plain.
__attribute__((target("avx2"))) inline bool FourCircumcentres(Point2 p, const Point2 *n,
                                                              CentreRecord *circles) {
    static_assert(sizeof(Point2) == 2 * sizeof(double) &&
                  sizeof(CentreRecord) == 4 * sizeof(double));
    const __m256d p0x = _mm256_set1_pd(p.x), p0y = _mm256_set1_pd(p.y);
    __m256d p1x, p1y, p2x, p2y;
    LoadFour(n, &p1x, &p1y);
    LoadFour(n + 1, &p2x, &p2y);
    const v256::FourCentres centres = v256::PlainCircumcentres(p0x, p0y, p1x, p1y, p2x, p2y);
    if (centres.plain != 0xF)
        return false;
    const __m256d cx = centres.cx, cy = centres.cy;
    const __m256d ex = _mm256_sub_pd(cx, p1x), ey = _mm256_sub_pd(cy, p1y);
    const __m256d r2 = _mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
    const __m256d r = _mm256_sqrt_pd(r2);
    // Lane i's cx, cy, r, r2 side by side.
    const __m256d xy02 = _mm256_unpacklo_pd(cx, cy), xy13 = _mm256_unpackhi_pd(cx, cy);
    const __m256d rr02 = _mm256_unpacklo_pd(r, r2), rr13 = _mm256_unpackhi_pd(r, r2);
    double *out = &circles[0].cx;
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(xy02, rr02, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(xy13, rr13, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(xy02, rr02, 0x31));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(xy13, rr13, 0x31));
    return true;
}

// The circles of p with n[j] and n[j + 1] for j below k (at least 4), four at a time while
// FourCircumcentres makes them; the last few with the ones before them, as a circle made
// twice is the same record. Gives the j from which Circumcentre is still to make them.
__attribute__((target("avx2"))) size_t WideCircumcentres(Point2 p, const Point2 *n, size_t k,
                                                         CentreRecord *circles) {
    size_t j = 0;
    for (; j + 4 <= k; j += 4)
        if (!FourCircumcentres(p, n + j, circles + j))
            return j;
    if (j < k && FourCircumcentres(p, n + k - 4, circles + k - 4))
        return k;
    return j;
}
#endif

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
    size_t from = 0;
#if defined(__x86_64__)
    if (k >= 4 && win::HasAvx2())
        from = WideCircumcentres(p, neighbours, k, circles);
#endif
    for (size_t j = from + 1; j <= k; ++j)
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
