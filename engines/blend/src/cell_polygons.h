// The natural-neighbour cell of a data point and the gradient at it, both from the point's
// closed list of neighbours, and the circle through three points that builds every cell.
//
// All coordinates are normalised frame units and all values normalised values (-1 marks a
// point without value). A closed list n[0] .. n[k] repeats its first neighbour at the end;
// a data point's neighbours run clockwise around it.
#pragma once
#include "neighbour_geometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blend::nn {

constexpr uint32_t kNegativeCellArea = 0x207B11DF;  // a cell whose neighbours run anticlockwise
constexpr uint32_t kNoValuedNeighbour = 0x207B21DF; // a valued point without valued neighbour
constexpr uint32_t kFanWorkMemory = 0x2078D105;     // the per-triangle work arrays
constexpr double kNoGradient = 1e15;                // both components for a point without value
constexpr double kFarCentreX = 200;                 // the centre x of three collinear points

// One circle of a cell, as the CENTRE file stores it: centre, radius and squared radius.
struct CentreRecord {
    double cx = 0, cy = 0, r = 0, r2 = 0;
};
static_assert(sizeof(CentreRecord) == 32);

// The meeting point of the perpendicular bisectors of p0p1 and p1p2, with the radius and its
// square measured to p1. A chord that is nearly vertical (|dy| x 1e-9 > |dx|) has the
// horizontal bisector through its mid y; two such chords, or chords whose slopes differ by
// less than 1e-9, give the centre (200, p0.y), far outside the frame.
CentreRecord Circumcentre(Point2 p0, Point2 p1, Point2 p2);

// A chord is nearly vertical when |dy| x kSteepChord > |dx|; two slopes closer than
// kParallelSlopes count as parallel.
constexpr double kSteepChord = 1e-9;
constexpr double kParallelSlopes = 1e-9;

// Its centre alone, for the cells that need no radius; inline, as every node cell asks it for
// each of its corners.
inline Point2 CircumcentreOnly(Point2 p0, Point2 p1, Point2 p2) {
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
#if defined(__SSE2__)
        // Both divisions at once, each rounded as on its own.
        const __m128d q =
            _mm_div_pd(_mm_set_pd(dx1 * c2 - dx2 * c1, c1 * dy2 - c2 * dy1), _mm_set1_pd(det));
        c.x = _mm_cvtsd_f64(q);
        c.y = _mm_cvtsd_f64(_mm_unpackhi_pd(q, q));
#else
        c.x = (c1 * dy2 - c2 * dy1) / det;
        c.y = (dx1 * c2 - dx2 * c1) / det;
#endif
    }
    return c;
}

// The cell of p from its closed list (count = k + 1 entries): circles[j] is the circle through
// p, n[j] and n[j + 1] for j < k, circles[k] repeats circles[0]; *area is half the trapezoid
// sum over the centres, positive for a clockwise list. kNegativeCellArea when it is negative
// (the records are filled all the same).
uint32_t CellPolygonArea(Point2 p, const Point2 *neighbours, size_t count, CentreRecord *circles,
                         double *area);

// The per-triangle work of PointGradient: plane gradient and circumradius of each fan triangle.
struct FanWork {
    std::vector<double> gx, gy, r;
};

// The gradient at p (value zP) from its closed list with values: the mean of the plane
// gradients of the fan triangles whose corners all carry values, weighted by
// ((W Rmax - R) / (W Rmax))^E when W is not 0 (R the triangle's circumradius), plain with
// W = 0; without usable triangles, the slope along the line to the first valued neighbour.
// A point without value gets (1e15, 1e15). Codes: kNoValuedNeighbour, 1989 for a fan
// triangle that is not clockwise, kFanWorkMemory when the work arrays cannot grow.
uint32_t PointGradient(Point2 p, double zP, const Point2 *neighbours, const float *values,
                       size_t count, double slopeWeight, double slopeExponent, FanWork *work,
                       PlaneGradient *gradient);

} // namespace blend::nn
