// The node tests of node_value.cpp four at a time in 256-bit vectors, for processors with AVX2
// but without 512-bit vectors. Each works by the same operations as the portable test it
// stands for, each rounded on its own and in the same order (its source is compiled without
// contracted sums), so its answers are those of the portable test bit for bit.
#pragma once
#include "node_interpolation.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace blend::nn::v256 {

// Lanes 0 .. count - 1 of four (count at most 4), for the loads that must not read past an
// array's end.
__attribute__((target("avx2"))) inline __m256i Lanes(size_t count) {
    static constexpr int64_t kOnes[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kOnes + 4 - count));
}

__attribute__((target("avx2"))) inline __m256d Abs(__m256d v) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

__attribute__((target("avx2"))) inline unsigned Bits(__m256d mask) {
    return static_cast<unsigned>(_mm256_movemask_pd(mask));
}

// FindCavityTriangles' circle test for the triangles from k on, four at a time; gives where the
// tests stopped, fewer than four before loaded.
__attribute__((target("avx2"))) inline size_t
FindCavityTriangles(NeighbourhoodSet *set, Point2 node, size_t k, size_t loaded, double margin) {
    const __m256d nx = _mm256_set1_pd(node.x), ny = _mm256_set1_pd(node.y);
    const __m256d m = _mm256_set1_pd(margin);
    const double *cx = set->circleX.data(), *cy = set->circleY.data(), *cr = set->circleR.data();
    for (; k + 4 <= loaded; k += 4) {
        const __m256d r = _mm256_loadu_pd(cr + k);
        const __m256d dx = _mm256_sub_pd(nx, _mm256_loadu_pd(cx + k));
        const __m256d dy = _mm256_sub_pd(ny, _mm256_loadu_pd(cy + k));
        const __m256d box = _mm256_and_pd(_mm256_cmp_pd(Abs(dx), r, _CMP_LT_OQ),
                                          _mm256_cmp_pd(Abs(dy), r, _CMP_LT_OQ));
        if (Bits(box) == 0)
            continue;
        const __m256d d =
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        for (unsigned in =
                 Bits(_mm256_and_pd(box, _mm256_cmp_pd(_mm256_sub_pd(r, m), d, _CMP_GT_OQ)));
             in != 0; in &= in - 1)
            set->destroyed.push_back(k + static_cast<size_t>(__builtin_ctz(in)));
    }
    return k;
}

// The crossing count of the node cell's edges below v (a cell of at most 64 edges): an edge
// whose x range holds v.x counts when it passes below v, flat edges by their height, the others
// by the first look at dy/dx, and where that look cannot decide by the exact height.
__attribute__((target("avx2"))) inline int CrossingsBelow(const NeighbourhoodSet &set, Point2 v) {
    const size_t n = set.cellLo.size();
    const __m256d x = _mm256_set1_pd(v.x), y = _mm256_set1_pd(v.y);
    int count = 0;
    for (size_t base = 0; base < n; base += 4) {
        const size_t lanes = std::min<size_t>(n - base, 4);
        const __m256i live = Lanes(lanes);
        const __m256d lo = _mm256_maskload_pd(set.cellLo.data() + base, live);
        const __m256d hi = _mm256_maskload_pd(set.cellHi.data() + base, live);
        const unsigned holds = Bits(_mm256_and_pd(_mm256_cmp_pd(lo, x, _CMP_LE_OQ),
                                                  _mm256_cmp_pd(x, hi, _CMP_LT_OQ))) &
                               ((1u << lanes) - 1);
        if (holds == 0)
            continue;
        const unsigned flat = holds & static_cast<unsigned>(set.cellFlat >> base) & 0xfu;
        const unsigned sloped = holds & ~flat;
        if (flat) {
            const __m256d by = _mm256_maskload_pd(set.cellBy.data() + base, live);
            count += __builtin_popcount(flat & Bits(_mm256_cmp_pd(by, y, _CMP_LT_OQ)));
        }
        if (sloped) {
            const __m256d ax = _mm256_maskload_pd(set.cellAx.data() + base, live);
            const __m256d ay = _mm256_maskload_pd(set.cellAy.data() + base, live);
            const __m256d rise = _mm256_maskload_pd(set.cellRise.data() + base, live);
            const __m256d margin = _mm256_maskload_pd(set.cellMargin.data() + base, live);
            const __m256d near = _mm256_add_pd(ay, _mm256_mul_pd(_mm256_sub_pd(x, ax), rise));
            const unsigned under =
                sloped & Bits(_mm256_cmp_pd(near, _mm256_sub_pd(y, margin), _CMP_LT_OQ));
            const unsigned over =
                sloped & Bits(_mm256_cmp_pd(near, _mm256_add_pd(y, margin), _CMP_GT_OQ));
            count += __builtin_popcount(under);
            for (unsigned open = sloped & ~(under | over); open != 0; open &= open - 1) {
                const CellEdge &e = set.cellEdges[base + static_cast<size_t>(__builtin_ctz(open))];
                const double h = e.ay + (v.x - e.ax) * e.dy / e.dx;
                count += h < v.y ? 1 : 0;
            }
        }
    }
    return count;
}

// The node cell's edges (at most 32) whose lines the exit line of slope m through p0 may cross
// near their starts: bit k - 1 for edge k - 1 unless the crossing surely lies farther than t1
// from the edge's start in x (CrossingSurelyAway of node_value.cpp).
__attribute__((target("avx2"))) inline uint32_t CrossingsNear(const NeighbourhoodSet &set,
                                                              Point2 p0, double m) {
    const size_t count = set.cellLo.size();
    const __m256d vm = _mm256_set1_pd(m), x0 = _mm256_set1_pd(p0.x), y0 = _mm256_set1_pd(p0.y);
    const __m256d tiny = _mm256_set1_pd(1e-9), huge = _mm256_set1_pd(1e9);
    const __m256d t = _mm256_set1_pd(set.t1), widen = _mm256_set1_pd(1.000001);
    const __m256d share = _mm256_set1_pd(1e-12);
    const unsigned steep = std::fabs(m) > 1e9 ? 0u : 0xfu;
    uint32_t near = 0;
    for (size_t base = 0; base < count; base += 4) {
        const size_t lanes = std::min<size_t>(count - base, 4);
        const __m256i live = Lanes(lanes);
        const __m256d px = _mm256_maskload_pd(set.cellAx.data() + base, live);
        const __m256d py = _mm256_maskload_pd(set.cellAy.data() + base, live);
        const __m256d c = _mm256_maskload_pd(set.cellSlope.data() + base, live);
        const __m256d d = _mm256_sub_pd(c, vm);
        const unsigned divides = Bits(_mm256_cmp_pd(Abs(d), tiny, _CMP_GE_OQ)) &
                                 Bits(_mm256_cmp_pd(Abs(c), huge, _CMP_NGT_UQ)) & steep;
        // n = p0.y - p2.y + p2.x c - m p0.x, at = p2.x d.
        const __m256d n = _mm256_sub_pd(_mm256_add_pd(_mm256_sub_pd(y0, py), _mm256_mul_pd(px, c)),
                                        _mm256_mul_pd(vm, x0));
        const __m256d at = _mm256_mul_pd(px, d);
        const __m256d gap = Abs(_mm256_sub_pd(n, at));
        const __m256d allowed = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(t, Abs(d)), widen),
                                              _mm256_mul_pd(share, _mm256_add_pd(Abs(n), Abs(at))));
        const unsigned away = divides & Bits(_mm256_cmp_pd(gap, allowed, _CMP_GT_OQ));
        near |= static_cast<uint32_t>(((1u << lanes) - 1) & ~away) << base;
    }
    return near;
}

} // namespace blend::nn::v256
#endif
