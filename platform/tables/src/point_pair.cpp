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

// The value of the n <= 16 digits at p, all products of digits at once: pairs, fours, eights.
__attribute__((target("avx2"))) inline uint64_t DigitsValue(const char *p, unsigned n) {
    __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                             _mm_set1_epi8('0'));
    v = _mm_shuffle_epi8(
        v, _mm_load_si128(reinterpret_cast<const __m128i *>(kRightAligned.control[n])));
    const __m128i pairs = _mm_maddubs_epi16(
        v, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i packed = _mm_packus_epi32(fours, fours);
    const __m128i eights =
        _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
    const uint64_t low = static_cast<uint32_t>(_mm_extract_epi32(eights, 1));
    return high * 100000000 + low;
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
        uint64_t w = DigitsValue(p + first, whole);
        if (decimals > 0)
            w = w * kPow10[decimals] + DigitsValue(p + point + 1, decimals);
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
