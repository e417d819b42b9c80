/*
 * Decides which triangles are usable and which of those have sides short enough to keep.
 * JudgeTriangles takes the faces two at a time through AcceptablePair, one face per SSE2 lane, and
 * gives an odd last face to the scalar Acceptable and SidesWithin. Both routes do the same
 * operations in the same order, so that a face is judged alike whether it falls in a pair or is
 * left over. A change to a formula, a constant or a comparison in one route must therefore be made
 * in the other.
 */
#include "triangle_filter.h"

#include "tin_file.h"

#include <emmintrin.h>

#include <cmath>

namespace facet {

namespace {

// Area by the trapezoid sums over the edges: positive when a, b, c turn clockwise.
double SignedArea(const XY &a, const XY &b, const XY &c) {
    // For the clockwise corners (0,0), (0,1), (1,0) the three products are 0, 1 and 0, so the area
    // is 0.5; the opposite turn gives -0.5.
    return 0.5 *
           ((b.x - a.x) * (a.y + b.y) + (c.x - b.x) * (b.y + c.y) + (a.x - c.x) * (c.y + a.y));
}

// The x and the y of one corner of two triangles, a lane each.
struct Pair {
    __m128d x, y;
};

// Loads x and y of each corner in one go, which needs XY to hold them as adjacent doubles, then
// regroups: (x1,y1) and (x2,y2) become (x1,x2) and (y1,y2).
Pair Corners(const XY *first, const XY *second) {
    const __m128d p = _mm_loadu_pd(&first->x), q = _mm_loadu_pd(&second->x);
    return {_mm_unpacklo_pd(p, q), _mm_unpackhi_pd(p, q)};
}

__m128d Abs(__m128d v) {
    // -0.0 has only the sign bit set, so andnot clears the sign and leaves the rest.
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}

// Squared distances of two pairs of corners, as SidesWithin's.
__m128d Squared(const Pair &p, const Pair &q) {
    const __m128d dx = _mm_sub_pd(p.x, q.x), dy = _mm_sub_pd(p.y, q.y);
    return _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
}

// Acceptable's fits: both offsets and the squared distance under the limit.
__m128d Fits(const Pair &p, const Pair &q, __m128d limit, __m128d limit2) {
    const __m128d dx = _mm_sub_pd(p.x, q.x), dy = _mm_sub_pd(p.y, q.y);
    const __m128d near = _mm_and_pd(_mm_cmplt_pd(Abs(dx), limit), _mm_cmplt_pd(Abs(dy), limit));
    return _mm_and_pd(near,
                      _mm_cmplt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), limit2));
}

// Acceptable for two triangles (a, b, c clockwise), by the same operations in the same
// order: the mask of the lanes that pass.
__m128d AcceptablePair(const Pair &a, const Pair &b, const Pair &c, const WorkingFrame &f) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d t1 = _mm_mul_pd(_mm_sub_pd(b.x, a.x), _mm_add_pd(a.y, b.y));
    const __m128d t2 = _mm_mul_pd(_mm_sub_pd(c.x, b.x), _mm_add_pd(b.y, c.y));
    const __m128d t3 = _mm_mul_pd(_mm_sub_pd(a.x, c.x), _mm_add_pd(c.y, a.y));
    const __m128d area = _mm_mul_pd(half, _mm_add_pd(_mm_add_pd(t1, t2), t3));
    // The comparisons in this function are false for NaN, so a lane with a NaN result drops out,
    // as it does in Acceptable.
    __m128d pass = _mm_cmpgt_pd(area, _mm_set1_pd(f.minArea));

    const __m128d bx = _mm_sub_pd(b.x, a.x), by = _mm_sub_pd(b.y, a.y);
    const __m128d cx = _mm_sub_pd(c.x, a.x), cy = _mm_sub_pd(c.y, a.y);
    const __m128d bxcy = _mm_mul_pd(bx, cy), bycx = _mm_mul_pd(by, cx);
    const __m128d d = _mm_mul_pd(_mm_set1_pd(2.0), _mm_sub_pd(bxcy, bycx));
    const __m128d flat = _mm_mul_pd(_mm_set1_pd(1e-12 * 2.0), _mm_add_pd(Abs(bxcy), Abs(bycx)));
    pass = _mm_and_pd(pass, _mm_cmpgt_pd(Abs(d), flat));

    const __m128d b2 = _mm_add_pd(_mm_mul_pd(bx, bx), _mm_mul_pd(by, by));
    const __m128d c2 = _mm_add_pd(_mm_mul_pd(cx, cx), _mm_mul_pd(cy, cy));
    const __m128d ux = _mm_sub_pd(_mm_mul_pd(cy, b2), _mm_mul_pd(by, c2));
    const __m128d uy = _mm_sub_pd(_mm_mul_pd(bx, c2), _mm_mul_pd(cx, b2));
    // Multiplied as ((limit * limit) * d) * d, the grouping of the scalar expression, because
    // another grouping could round differently.
    const __m128d far = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(f.circumLimit * f.circumLimit), d), d);
    pass = _mm_and_pd(pass, _mm_cmplt_pd(_mm_add_pd(_mm_mul_pd(ux, ux), _mm_mul_pd(uy, uy)), far));

    const __m128d limit = _mm_set1_pd(f.searchLimit);
    const __m128d limit2 = _mm_set1_pd(f.searchLimit * f.searchLimit);
    pass = _mm_and_pd(pass, Fits(a, c, limit, limit2));
    pass = _mm_and_pd(pass, Fits(b, c, limit, limit2));
    return _mm_and_pd(pass, Fits(a, b, limit, limit2));
}

} // namespace

bool Acceptable(const XY &a, const XY &b, const XY &c, const WorkingFrame &f) {
    // Written as a negated "greater" so that a NaN area is refused as well.
    if (!(SignedArea(a, b, c) > f.minArea))
        return false;
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    // d is -4 times the signed area, hence negative for clockwise corners. It is measured against
    // the size of its own two products, which catches a difference that is little more than
    // rounding error at any scale.
    const double d = 2.0 * (bx * cy - by * cx);
    if (!(std::fabs(d) > 1e-12 * 2.0 * (std::fabs(bx * cy) + std::fabs(by * cx))))
        return false;
    // The centre is (ux, uy) / d from a; its distance is compared squared, without dividing.
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    // For (0,0), (0,1), (1,0): ux and uy are -1 and d is -2, so the centre is (0.5, 0.5). The test
    // compares 2 with 4 times the squared limit, that is, a squared radius of 0.5 with the squared
    // limit.
    const double ux = cy * b2 - by * c2, uy = bx * c2 - cx * b2;
    if (!(ux * ux + uy * uy < f.circumLimit * f.circumLimit * d * d))
        return false;
    const double L = f.searchLimit;
    auto fits = [L](const XY &p, const XY &q) {
        const double dx = p.x - q.x, dy = p.y - q.y;
        return std::fabs(dx) < L && std::fabs(dy) < L && dx * dx + dy * dy < L * L;
    };
    return fits(a, c) && fits(b, c) && fits(a, b);
}

size_t JudgeTriangles(const FaceCorners *faces, size_t count, const WorkingFrame &f,
                      double limitSquared, uint8_t *keep) {
    size_t acceptable = 0;
    size_t k = 0;
    const __m128d sideLimit = _mm_set1_pd(limitSquared);
    for (; k + 2 <= count; k += 2) {
        const FaceCorners &p = faces[k], &q = faces[k + 1];
        // Clockwise: the face's a, c, b.
        const Pair a = Corners(p.a, q.a), b = Corners(p.c, q.c), c = Corners(p.b, q.b);
        const __m128d pass = AcceptablePair(a, b, c, f);
        const __m128d sides = _mm_and_pd(_mm_and_pd(_mm_cmple_pd(Squared(a, b), sideLimit),
                                                    _mm_cmple_pd(Squared(b, c), sideLimit)),
                                         _mm_cmple_pd(Squared(c, a), sideLimit));
        // Bit 0 belongs to face k and bit 1 to face k + 1: a mask of 2 adds 0 + 1 to the count.
        // Side lengths affect keep but not the count.
        const int passed = _mm_movemask_pd(pass);
        const int kept = _mm_movemask_pd(_mm_and_pd(pass, sides));
        acceptable += static_cast<size_t>((passed & 1) + (passed >> 1));
        keep[k] = static_cast<uint8_t>(kept & 1);
        keep[k + 1] = static_cast<uint8_t>(kept >> 1);
    }
    // Runs at most once: with 5 faces the pairs cover 0 to 3 and this takes face 4.
    for (; k < count; ++k) {
        const FaceCorners &t = faces[k];
        const bool pass = Acceptable(*t.a, *t.c, *t.b, f);
        acceptable += pass;
        keep[k] = pass && SidesWithin(*t.a, *t.c, *t.b, limitSquared);
    }
    return acceptable;
}

} // namespace facet
