// The plain case of Circumcentre for four triangles at once in 256-bit vectors, shared by the
// cells of the network and the cells of the nodes. Each lane makes the operations of
// Circumcentre in its order, each rounded on its own (its users are compiled without
// contracted sums), so a plain lane's centre is Circumcentre's bit for bit.
#pragma once
#include "cell_polygons.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace blend::nn::v256 {

__attribute__((target("avx2"))) inline __m256d Abs(__m256d v) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

// The centres of the circles through p0 and the lanes' p1 and p2, with the lanes whose chords
// p0 -> p1 and p1 -> p2 are the plain case (neither nearly vertical, the slopes apart by the
// test that needs no division) as bits. The other lanes' centres are not Circumcentre's.
struct FourCentres {
    __m256d cx, cy;
    unsigned plain;
};

__attribute__((target("avx2"))) inline FourCentres
PlainCircumcentres(__m256d p0x, __m256d p0y, __m256d p1x, __m256d p1y, __m256d p2x, __m256d p2y) {
    const __m256d half = _mm256_set1_pd(0.5), steep = _mm256_set1_pd(kSteepChord);
    const __m256d parallel = _mm256_set1_pd(kParallelSlopes), widen = _mm256_set1_pd(1.000001);
    const __m256d rounding = _mm256_set1_pd(1e-12), tiny = _mm256_set1_pd(1e-290);
    const __m256d dx1 = _mm256_sub_pd(p1x, p0x), dy1 = _mm256_sub_pd(p1y, p0y);
    const __m256d dx2 = _mm256_sub_pd(p2x, p1x), dy2 = _mm256_sub_pd(p2y, p1y);
    const __m256d steep1 = _mm256_cmp_pd(_mm256_mul_pd(Abs(dy1), steep), Abs(dx1), _CMP_GT_OQ);
    const __m256d steep2 = _mm256_cmp_pd(_mm256_mul_pd(Abs(dy2), steep), Abs(dx2), _CMP_GT_OQ);
    const __m256d a = _mm256_mul_pd(dx1, dy2), b = _mm256_mul_pd(dy1, dx2);
    const __m256d det = _mm256_sub_pd(a, b);
    const __m256d cross = _mm256_add_pd(Abs(a), Abs(b));
    const __m256d across = Abs(_mm256_mul_pd(dx1, dx2));
    const __m256d bound = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(parallel, across), widen),
                                        _mm256_mul_pd(rounding, cross));
    const __m256d apart = _mm256_and_pd(_mm256_cmp_pd(across, tiny, _CMP_GE_OQ),
                                        _mm256_cmp_pd(Abs(det), bound, _CMP_GT_OQ));
    const __m256d m1x = _mm256_mul_pd(_mm256_add_pd(p0x, p1x), half);
    const __m256d m1y = _mm256_mul_pd(_mm256_add_pd(p0y, p1y), half);
    const __m256d m2x = _mm256_mul_pd(_mm256_add_pd(p1x, p2x), half);
    const __m256d m2y = _mm256_mul_pd(_mm256_add_pd(p1y, p2y), half);
    const __m256d c1 = _mm256_add_pd(_mm256_mul_pd(dx1, m1x), _mm256_mul_pd(dy1, m1y));
    const __m256d c2 = _mm256_add_pd(_mm256_mul_pd(dx2, m2x), _mm256_mul_pd(dy2, m2y));
    FourCentres out;
    out.cx = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(c1, dy2), _mm256_mul_pd(c2, dy1)), det);
    out.cy = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(dx1, c2), _mm256_mul_pd(dx2, c1)), det);
    out.plain = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_andnot_pd(_mm256_or_pd(steep1, steep2), apart)));
    return out;
}

} // namespace blend::nn::v256
#endif
