#include "point_pair.h"

#include "ovwin/cpu_features.h"
#include "plain_decimal.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ovtables {

#if defined(__x86_64__)
namespace {

// The digits are told apart in the first 64 bytes; each number's digits are then loaded 16
// at a time from where they begin, so 16 bytes more must be readable.
constexpr ptrdiff_t kWindow = 64;
constexpr ptrdiff_t kReadable = kWindow + 16;

// Shuffle controls that move the first n bytes of a vector to its last n places and clear
// the bytes before them.
struct Shuffles {
    alignas(16) int8_t control[17][16];
};
constexpr Shuffles MakeShuffles() {
    Shuffles s{};
    for (int n = 0; n <= 16; ++n) {
        for (int j = 0; j < 16; ++j)
            s.control[n][j] = j >= 16 - n ? static_cast<int8_t>(j - (16 - n)) : int8_t{-128};
    }
    return s;
}
constexpr Shuffles kRightAligned = MakeShuffles();

constexpr uint64_t kPow10[] = {1,
                               10,
                               100,
                               1000,
                               10000,
                               100000,
                               1000000,
                               10000000,
                               100000000,
                               1000000000,
                               10000000000,
                               100000000000,
                               1000000000000,
                               10000000000000,
                               100000000000000,
                               1000000000000000,
                               10000000000000000};

// The values of the n1 <= 16 digits at p1 and of the n2 <= 16 at p2, the one beside the
// other in a vector's halves, all products of digits at once: pairs, fours, eights, sixteens.
__attribute__((target("avx2"))) inline void DigitsValues(const char *p1, unsigned n1,
                                                         const char *p2, unsigned n2,
                                                         uint64_t *v1, uint64_t *v2) {
    __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p1))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p2)), 1);
    const __m256i control = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(kRightAligned.control[n1]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(kRightAligned.control[n2])), 1);
    v = _mm256_shuffle_epi8(_mm256_sub_epi8(v, _mm256_set1_epi8('0')), control);
    const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i packed = _mm256_packus_epi32(fours, fours);
    const __m256i eights = _mm256_madd_epi16(packed, _mm256_set1_epi32(0x00012710));
    // In each half: the first eight digits times 10^8, plus the last eight.
    const __m256i sixteens =
        _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)),
                         _mm256_srli_epi64(eights, 32));
    *v1 = static_cast<uint64_t>(_mm256_extract_epi64(sixteens, 0));
    *v2 = static_cast<uint64_t>(_mm256_extract_epi64(sixteens, 2));
}

// Bit i set where byte i of the 32 at p is a digit.
__attribute__((target("avx2"))) inline uint32_t DigitBits(const char *p) {
    const __m256i values = _mm256_sub_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), _mm256_set1_epi8('0'));
    const __m256i digit =
        _mm256_cmpeq_epi8(_mm256_min_epu8(values, _mm256_set1_epi8(9)), values);
    return static_cast<uint32_t>(_mm256_movemask_epi8(digit));
}

__attribute__((target("avx2"))) bool ReadPointPairWide(const char *p, double *x, double *y,
                                                       const char **stop) {
    const uint64_t digits = DigitBits(p) | uint64_t{DigitBits(p + 32)} << 32;
    double values[2];
    unsigned at = 0;
    for (int k = 0; k < 2; ++k) {
        const bool negative = p[at] == '-';
        const unsigned first = at + (negative ? 1 : 0);
        if (first >= kWindow)
            return false;
        // A run of digits that reaches the window's end may go on past it.
        const unsigned whole = static_cast<unsigned>(__builtin_ctzll(~(digits >> first)));
        const unsigned point = first + whole;
        if (whole == 0 || point >= kWindow)
            return false;
        unsigned decimals = 0, after = point;
        if (p[point] == '.') {
            if (point + 1 >= kWindow)
                return false;
            decimals = static_cast<unsigned>(__builtin_ctzll(~(digits >> (point + 1))));
            after = point + 1 + decimals;
            if (decimals == 0 || after >= kWindow)
                return false;
        }
        if (whole > 16 || decimals > 16 || whole + decimals > 19)
            return false;
        uint64_t integral, fraction;
        DigitsValues(p + first, whole, p + point + 1, decimals, &integral, &fraction);
        const uint64_t w = integral * kPow10[decimals] + fraction;
        if (k == 0 ? p[after] != ' ' : p[after] == 'e' || p[after] == 'E')
            return false;
        if (!DecimalQuotient(w, static_cast<int>(decimals), negative, &values[k]))
            return false;
        at = after + 1;
    }
    *x = values[0];
    *y = values[1];
    *stop = p + at - 1;
    return true;
}

} // namespace
#endif

bool ReadPointPair(const char *p, const char *end, double *x, double *y, const char **stop) {
#if defined(__x86_64__)
    if (end - p >= kReadable && win::HasAvx2())
        return ReadPointPairWide(p, x, y, stop);
#else
    (void)p;
    (void)end;
    (void)x;
    (void)y;
    (void)stop;
#endif
    return false;
}

} // namespace ovtables
