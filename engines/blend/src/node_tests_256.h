// The node tests of node_value.cpp four at a time in 256-bit vectors, for processors with AVX2
// but without 512-bit vectors. Each works by the same operations as the portable test it
// stands for, each rounded on its own and in the same order (its source is compiled without
// contracted sums), so its answers are those of the portable test bit for bit.
#pragma once
#include "circumcentres_256.h"
#include "node_interpolation.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace blend::nn::v256 {

__attribute__((target("avx2"))) inline unsigned Bits(__m256d mask) {
    return static_cast<unsigned>(_mm256_movemask_pd(mask));
}

// Bit i for each of v[0 .. count - 1] (count at most 64) strictly inside the node cell's box,
// by the comparisons of the portable box test, four vertices at a time.
__attribute__((target("avx2"))) inline uint64_t InsideCellBoxes(const NeighbourhoodSet &set,
                                                                const Point2 *v, size_t count) {
    static_assert(sizeof(Point2) == 2 * sizeof(double), "vertices lie x, y, x, y");
    // Each vector holds two vertices, x and y, against the box's corners repeated.
    const __m256d low = _mm256_set_pd(set.cellYmin, set.cellXmin, set.cellYmin, set.cellXmin);
    const __m256d high = _mm256_set_pd(set.cellYmax, set.cellXmax, set.cellYmax, set.cellXmax);
    uint64_t in = 0;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d a = _mm256_loadu_pd(&v[i].x), b = _mm256_loadu_pd(&v[i + 2].x);
        unsigned bits = Bits(_mm256_and_pd(_mm256_cmp_pd(a, low, _CMP_GT_OQ),
                                           _mm256_cmp_pd(a, high, _CMP_LT_OQ))) |
                        Bits(_mm256_and_pd(_mm256_cmp_pd(b, low, _CMP_GT_OQ),
                                           _mm256_cmp_pd(b, high, _CMP_LT_OQ)))
                            << 4;
        // Bit 2k for a vertex whose x and y both lie inside, then those bits side by side.
        bits &= bits >> 1;
        bits &= 0x55u;
        bits = (bits | bits >> 1) & 0x33u;
        bits = (bits | bits >> 2) & 0x0fu;
        in |= static_cast<uint64_t>(bits) << i;
    }
    for (; i < count; ++i) {
        const __m128d p = _mm_loadu_pd(&v[i].x);
        const int both = _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(p, _mm256_castpd256_pd128(low)),
                                                    _mm_cmplt_pd(p, _mm256_castpd256_pd128(high))));
        in |= static_cast<uint64_t>(both == 3) << i;
    }
    return in;
}

// FindCavityTriangles' circle test for the triangles from k on, four at a time; gives where the
// tests stopped, fewer than four before loaded.
__attribute__((target("avx2"))) inline size_t
FindCavityTriangles(NeighbourhoodSet *set, Point2 node, size_t k, size_t loaded, double margin) {
    const __m256d nx = _mm256_set1_pd(node.x), ny = _mm256_set1_pd(node.y);
    const __m256d m = _mm256_set1_pd(margin);
    const __m256d below = _mm256_set1_pd(1 - 0x1p-40), above = _mm256_set1_pd(1 + 0x1p-40);
    const __m256d smallest = _mm256_set1_pd(1e-150), largest = _mm256_set1_pd(1e150);
    const double *cx = set->circleX.data(), *cy = set->circleY.data(), *cr = set->circleR.data();
    for (; k + 4 <= loaded; k += 4) {
        const __m256d r = _mm256_loadu_pd(cr + k);
        const __m256d dx = _mm256_sub_pd(nx, _mm256_loadu_pd(cx + k));
        const __m256d dy = _mm256_sub_pd(ny, _mm256_loadu_pd(cy + k));
        const __m256d box = _mm256_and_pd(_mm256_cmp_pd(Abs(dx), r, _CMP_LT_OQ),
                                          _mm256_cmp_pd(Abs(dy), r, _CMP_LT_OQ));
        if (Bits(box) == 0)
            continue;
        // The test is reach > sqrt(dx^2 + dy^2), reach = r - margin. Where the square sum lies
        // below reach^2 (1 - 2^-40), or above reach^2 (1 + 2^-40), each rounded, the rounded
        // root lies surely below reach, or at or above it; the root is taken only for the
        // circles between, and for a reach outside 1e-150 .. 1e150, where the squares could
        // leave the number range.
        const __m256d squares = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d reach = _mm256_sub_pd(r, m);
        const __m256d square = _mm256_mul_pd(reach, reach);
        const __m256d ranged = _mm256_and_pd(_mm256_cmp_pd(reach, smallest, _CMP_GE_OQ),
                                             _mm256_cmp_pd(reach, largest, _CMP_LT_OQ));
        const __m256d surelyIn =
            _mm256_and_pd(ranged, _mm256_cmp_pd(squares, _mm256_mul_pd(square, below),
                                                _CMP_LE_OQ));
        const __m256d surelyOut = _mm256_or_pd(
            _mm256_and_pd(ranged, _mm256_cmp_pd(squares, _mm256_mul_pd(square, above),
                                                _CMP_GE_OQ)),
            _mm256_cmp_pd(reach, _mm256_setzero_pd(), _CMP_LE_OQ));
        unsigned in = Bits(_mm256_and_pd(box, surelyIn));
        if (Bits(_mm256_andnot_pd(_mm256_or_pd(surelyIn, surelyOut), box)) != 0)
            in = Bits(_mm256_and_pd(
                box, _mm256_cmp_pd(reach, _mm256_sqrt_pd(squares), _CMP_GT_OQ)));
        for (; in != 0; in &= in - 1)
            set->destroyed.push_back(k + static_cast<size_t>(__builtin_ctz(in)));
    }
    return k;
}

// The corners of a node cell, four at a time: corner k is the centre of the circle through
// node, the point of slot k and the point of the next slot (slot 0 after the last), by the
// operations of CircumcentreOnly's general case, each rounded on its own (halving as x 0.5
// gives what x / 2 gives). A corner of chords that are steep or nearly parallel takes
// CircumcentreOnly itself. The box is widened by each corner in order, as BuildNodeCell does.
__attribute__((target("avx2"))) inline void CellCorners(Point2 node, const NeighbourPoint *points,
                                                       const int32_t *slots, size_t m,
                                                       Point2 *cell, __m128d *low,
                                                       __m128d *high) {
    const __m256d p0x = _mm256_set1_pd(node.x), p0y = _mm256_set1_pd(node.y);
    __m128d boxLow = *low, boxHigh = *high;
    for (size_t j = 0; j < m; j += 4) {
        // Lanes past the last corner repeat the first of these four. Each point is read as
        // one pair and the pairs put side by side in registers.
        const auto at = [&](size_t l, size_t step) {
            const size_t k = (j + l < m ? j + l : j) + step;
            return _mm_loadu_pd(&points[size_t(slots[k == m ? 0 : k])].p.x);
        };
        const __m256d a02 = _mm256_set_m128d(at(2, 0), at(0, 0));
        const __m256d a13 = _mm256_set_m128d(at(3, 0), at(1, 0));
        const __m256d b02 = _mm256_set_m128d(at(2, 1), at(0, 1));
        const __m256d b13 = _mm256_set_m128d(at(3, 1), at(1, 1));
        const __m256d p1x = _mm256_unpacklo_pd(a02, a13), p1y = _mm256_unpackhi_pd(a02, a13);
        const __m256d p2x = _mm256_unpacklo_pd(b02, b13), p2y = _mm256_unpackhi_pd(b02, b13);
        const FourCentres centres = PlainCircumcentres(p0x, p0y, p1x, p1y, p2x, p2y);
        const unsigned general = centres.plain;
        const __m256d cx = centres.cx, cy = centres.cy;
        // The corners as x, y pairs: lanes 0 and 2 in the low one, 1 and 3 in the high one.
        const __m256d even = _mm256_unpacklo_pd(cx, cy), odd = _mm256_unpackhi_pd(cx, cy);
        const __m128d corner[4] = {_mm256_castpd256_pd128(even), _mm256_castpd256_pd128(odd),
                                   _mm256_extractf128_pd(even, 1), _mm256_extractf128_pd(odd, 1)};
        const size_t lanes = std::min<size_t>(4, m - j);
        for (size_t l = 0; l < lanes; ++l) {
            __m128d p = corner[l];
            if ((general >> l & 1) == 0) {
                const size_t k = j + l;
                const Point2 c = CircumcentreOnly(node, points[size_t(slots[k])].p,
                                                  points[size_t(slots[k + 1 == m ? 0 : k + 1])].p);
                p = _mm_set_pd(c.y, c.x);
            }
            _mm_storeu_pd(&cell[j + l].x, p);
            boxLow = _mm_min_pd(p, boxLow);
            boxHigh = _mm_max_pd(p, boxHigh);
        }
    }
    *low = boxLow;
    *high = boxHigh;
}

// The terms of the node cell's edges, four at a time, into the rows of stride values at terms:
// edge k - 1 runs from corner k - 1 to corner k of the closed cell (corner m repeats corner 0),
// by the operations of BuildNodeCell's edge loop, each rounded on its own. Lanes past the last
// edge write into the rows' padding, up to the next multiple of four. Gives the flat edges'
// bits and adds each edge's part of the doubled area to *ring in order.
__attribute__((target("avx2"))) inline uint64_t CellEdgeTerms(const Point2 *cell, size_t m,
                                                             double yMagnitude, double *terms,
                                                             size_t stride, double *ring) {
    const __m256d flatEdge = _mm256_set1_pd(1e-12), steep = _mm256_set1_pd(1e-9);
    const __m256d vertical = _mm256_set1_pd(1.1e9), share = _mm256_set1_pd(1e-12);
    const __m256d magnitude = _mm256_set1_pd(yMagnitude);
    uint64_t flat = 0;
    double sum = *ring;
    for (size_t j = 0; j < m; j += 4) {
        // Each corner read as the pair it was stored as; lanes past the cell repeat corner m.
        const auto at = [&](size_t l) { return _mm_loadu_pd(&cell[std::min(j + l, m)].x); };
        const __m128d c0 = at(0), c1 = at(1), c2 = at(2), c3 = at(3), c4 = at(4);
        const __m256d a02 = _mm256_set_m128d(c2, c0), a13 = _mm256_set_m128d(c3, c1);
        const __m256d b02 = _mm256_set_m128d(c3, c1), b13 = _mm256_set_m128d(c4, c2);
        const __m256d ax = _mm256_unpacklo_pd(a02, a13), ay = _mm256_unpackhi_pd(a02, a13);
        const __m256d bx = _mm256_unpacklo_pd(b02, b13), by = _mm256_unpackhi_pd(b02, b13);
        // lo: b.x < a.x ? b.x : a.x; hi: a.x < b.x ? b.x : a.x.
        const __m256d lo = _mm256_min_pd(bx, ax), hi = _mm256_max_pd(bx, ax);
        const __m256d dx = _mm256_sub_pd(bx, ax), dy = _mm256_sub_pd(by, ay);
        alignas(32) double part[4];
        _mm256_store_pd(part, _mm256_mul_pd(dx, _mm256_add_pd(ay, by)));
        const __m256d rise = _mm256_div_pd(dy, dx);
        const __m256d slope = _mm256_blendv_pd(
            rise, vertical, _mm256_cmp_pd(_mm256_mul_pd(Abs(dy), steep), Abs(dx), _CMP_GE_OQ));
        const __m256d margin =
            _mm256_mul_pd(share, _mm256_add_pd(_mm256_add_pd(Abs(ay), Abs(dy)), magnitude));
        const size_t lanes = std::min<size_t>(4, m - j);
        flat |= static_cast<uint64_t>(Bits(_mm256_cmp_pd(Abs(dy), flatEdge, _CMP_LE_OQ)) &
                                      ((1u << lanes) - 1))
                << j;
        for (size_t l = 0; l < lanes; ++l)
            sum += part[l];
        _mm256_storeu_pd(terms + kCellLo * stride + j, lo);
        _mm256_storeu_pd(terms + kCellHi * stride + j, hi);
        _mm256_storeu_pd(terms + kCellAx * stride + j, ax);
        _mm256_storeu_pd(terms + kCellAy * stride + j, ay);
        _mm256_storeu_pd(terms + kCellBy * stride + j, by);
        _mm256_storeu_pd(terms + kCellRise * stride + j, rise);
        _mm256_storeu_pd(terms + kCellMargin * stride + j, margin);
        _mm256_storeu_pd(terms + kCellSlope * stride + j, slope);
    }
    *ring = sum;
    return flat;
}

// Eight terms of a row of the node cell's terms from edge base on, as two vectors; the rows are
// padded to a multiple of eight.
struct Eight {
    __m256d low, high;
};
__attribute__((target("avx2"))) inline Eight Load8(const NeighbourhoodSet &set, size_t term,
                                                   size_t base) {
    const double *row = set.CellRow(term) + base;
    return {_mm256_loadu_pd(row), _mm256_loadu_pd(row + 4)};
}
__attribute__((target("avx2"))) inline unsigned Bits8(__m256d low, __m256d high) {
    return Bits(low) | Bits(high) << 4;
}

// The crossing count of the node cell's edges below v (a cell of at most 64 edges): an edge
// whose x range holds v.x counts when it passes below v, flat edges by their height, the others
// by the first look at dy/dx, and where that look cannot decide by the exact height. Eight edges
// at a time; a padded edge's range holds no x.
__attribute__((target("avx2"))) inline int CrossingsBelow(const NeighbourhoodSet &set, Point2 v) {
    const size_t n = set.cellCount;
    const __m256d x = _mm256_set1_pd(v.x), y = _mm256_set1_pd(v.y);
    int count = 0;
    for (size_t base = 0; base < n; base += 8) {
        const Eight lo = Load8(set, kCellLo, base), hi = Load8(set, kCellHi, base);
        const unsigned holds = Bits8(_mm256_and_pd(_mm256_cmp_pd(lo.low, x, _CMP_LE_OQ),
                                                   _mm256_cmp_pd(x, hi.low, _CMP_LT_OQ)),
                                     _mm256_and_pd(_mm256_cmp_pd(lo.high, x, _CMP_LE_OQ),
                                                   _mm256_cmp_pd(x, hi.high, _CMP_LT_OQ)));
        if (holds == 0)
            continue;
        const unsigned flat = holds & static_cast<unsigned>(set.cellFlat >> base) & 0xffu;
        const unsigned sloped = holds & ~flat;
        if (flat) {
            const Eight by = Load8(set, kCellBy, base);
            count += __builtin_popcount(flat & Bits8(_mm256_cmp_pd(by.low, y, _CMP_LT_OQ),
                                                     _mm256_cmp_pd(by.high, y, _CMP_LT_OQ)));
        }
        if (sloped) {
            const Eight ax = Load8(set, kCellAx, base), ay = Load8(set, kCellAy, base);
            const Eight rise = Load8(set, kCellRise, base);
            const Eight margin = Load8(set, kCellMargin, base);
            const __m256d nearLow =
                _mm256_add_pd(ay.low, _mm256_mul_pd(_mm256_sub_pd(x, ax.low), rise.low));
            const __m256d nearHigh =
                _mm256_add_pd(ay.high, _mm256_mul_pd(_mm256_sub_pd(x, ax.high), rise.high));
            const unsigned under =
                sloped & Bits8(_mm256_cmp_pd(nearLow, _mm256_sub_pd(y, margin.low), _CMP_LT_OQ),
                               _mm256_cmp_pd(nearHigh, _mm256_sub_pd(y, margin.high), _CMP_LT_OQ));
            const unsigned over =
                sloped & Bits8(_mm256_cmp_pd(nearLow, _mm256_add_pd(y, margin.low), _CMP_GT_OQ),
                               _mm256_cmp_pd(nearHigh, _mm256_add_pd(y, margin.high), _CMP_GT_OQ));
            count += __builtin_popcount(under);
            for (unsigned open = sloped & ~(under | over); open != 0; open &= open - 1) {
                // The exact height, by the edge's extents as its corners give them.
                const size_t k = base + static_cast<size_t>(__builtin_ctz(open));
                const Point2 a = set.cell[k], b = set.cell[k + 1];
                const double h = a.y + (v.x - a.x) * (b.y - a.y) / (b.x - a.x);
                count += h < v.y ? 1 : 0;
            }
        }
    }
    return count;
}

// Of the node cell's four edges from at on: the bits of those where CrossingSurelyAway of
// node_value.cpp holds for the exit line of slope m through p0.
__attribute__((target("avx2"))) inline unsigned FourSurelyAway(const NeighbourhoodSet &set,
                                                               size_t at, Point2 p0, double m) {
    const __m256d vm = _mm256_set1_pd(m), x0 = _mm256_set1_pd(p0.x), y0 = _mm256_set1_pd(p0.y);
    const __m256d tiny = _mm256_set1_pd(1e-9), huge = _mm256_set1_pd(1e9);
    const __m256d t = _mm256_set1_pd(set.t1), widen = _mm256_set1_pd(1.000001);
    const __m256d share = _mm256_set1_pd(1e-12);
    const unsigned steep = std::fabs(m) > 1e9 ? 0u : 0xfu;
    const __m256d px = _mm256_loadu_pd(set.CellRow(kCellAx) + at);
    const __m256d py = _mm256_loadu_pd(set.CellRow(kCellAy) + at);
    const __m256d c = _mm256_loadu_pd(set.CellRow(kCellSlope) + at);
    const __m256d d = _mm256_sub_pd(c, vm);
    const unsigned divides = Bits(_mm256_cmp_pd(Abs(d), tiny, _CMP_GE_OQ)) &
                             Bits(_mm256_cmp_pd(Abs(c), huge, _CMP_NGT_UQ)) & steep;
    // n = p0.y - p2.y + p2.x c - m p0.x, across = p2.x d.
    const __m256d n = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(y0, py), _mm256_mul_pd(px, c)),
                                    _mm256_mul_pd(vm, x0));
    const __m256d across = _mm256_mul_pd(px, d);
    const __m256d gap = Abs(_mm256_sub_pd(n, across));
    const __m256d allowed = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(t, Abs(d)), widen),
                                          _mm256_mul_pd(share, _mm256_add_pd(Abs(n), Abs(across))));
    return divides & Bits(_mm256_cmp_pd(gap, allowed, _CMP_GT_OQ));
}

// The node cell's edges (at most 32) whose lines the exit line of slope m through p0 may cross
// near their starts: bit k - 1 for edge k - 1 unless the crossing surely lies farther than t1
// from the edge's start in x (CrossingSurelyAway of node_value.cpp).
__attribute__((target("avx2"))) inline uint32_t CrossingsNear(const NeighbourhoodSet &set,
                                                              Point2 p0, double m) {
    const size_t count = set.cellCount;
    uint32_t near = 0;
    for (size_t base = 0; base < count; base += 8) {
        const unsigned away =
            FourSurelyAway(set, base, p0, m) | FourSurelyAway(set, base + 4, p0, m) << 4;
        const unsigned live = count - base >= 8 ? 0xffu : (1u << (count - base)) - 1;
        near |= static_cast<uint32_t>(live & ~away) << base;
    }
    return near;
}

} // namespace blend::nn::v256
#endif
