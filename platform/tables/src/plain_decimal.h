// A quick reading of the plain decimal numbers the table files are full of.
#pragma once
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace ovtables {

// How many of the eight bytes of v (little-endian, first byte lowest) are digits before the
// first that is none. Bytes that are digits give 0x33 in the marks; a carry out of a byte that
// is none can only spoil the bytes after it, which are not looked at.
inline int DigitRun(uint64_t v) {
    const uint64_t marks =
        ((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ^
        0x3333333333333333;
    return marks == 0 ? 8 : __builtin_ctzll(marks) / 8;
}

// Appends the digits at p to *w (at most 19 digits in all, counted in *digits); false when
// there are more.
inline bool Digits(const char *&p, const char *end, uint64_t *w, int *digits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static constexpr uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    while (end - p >= 8) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        const int run = DigitRun(v);
        if (run == 0)
            break;
        if (*digits + run > 19) {
            if (run < 8)
                return false;
            break; // the digits one at a time below say where the run stops
        }
        // The run's digits moved to the top bytes, zeros before them, read as eight.
        v -= 0x3030303030303030;
        if (run < 8)
            v <<= 8 * (8 - run);
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
             (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
            32;
        *w = *w * kScale[run] + v;
        *digits += run;
        p += run;
        if (run < 8)
            return true;
    }
#endif
    while (p < end && static_cast<unsigned>(*p - '0') < 10) {
        if (++*digits > 19)
            return false;
        *w = *w * 10 + static_cast<unsigned>(*p++ - '0');
    }
    return true;
}

inline constexpr double kPowersOfTen[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                            1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                            1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// 10^-d for d = 1..19 as a 64-bit significand cut short, floor(2^shift / 10^d) with shift
// 63 + the bit length of 10^d, which puts it in [2^63, 2^64).
struct TenthPower {
    uint64_t significand;
    int shift;
};

constexpr TenthPower MakeTenthPower(int d) {
    unsigned __int128 power = 1;
    for (int i = 0; i < d; ++i)
        power *= 10;
    int bits = 0;
    while (power >> bits)
        ++bits;
    const int shift = 63 + bits;
    return {static_cast<uint64_t>((static_cast<unsigned __int128>(1) << shift) / power), shift};
}

inline constexpr std::array<TenthPower, 20> kTenthPowers = [] {
    std::array<TenthPower, 20> powers{};
    for (int d = 1; d < 20; ++d)
        powers[d] = MakeTenthPower(d);
    return powers;
}();

// Every entry cut short by less than one and normalised; the rounding below relies on both.
constexpr bool TenthPowersHold() {
    unsigned __int128 power = 1;
    for (int d = 1; d < 20; ++d) {
        power *= 10;
        const TenthPower &t = kTenthPowers[d];
        const unsigned __int128 two = static_cast<unsigned __int128>(1) << t.shift;
        const unsigned __int128 below = t.significand * power;
        if (t.significand >> 63 != 1 || below > two || two - below >= power)
            return false;
    }
    return true;
}
static_assert(TenthPowersHold());

// w / 10^decimals correctly rounded (w from 1 up, decimals 1 to 19), from one 64 x 64-bit
// product; false when that product leaves the rounding open, which happens only when the
// quotient lies within a 2^-62 part of itself of a double or of a point halfway between two
// (so for every exact double and every exact halfway point).
inline bool ScaledByTenthPower(uint64_t w, int decimals, double *value) {
    const TenthPower &t = kTenthPowers[decimals];
    const int lz = __builtin_clzll(w);
    const uint64_t m = w << lz;
    const unsigned __int128 q = static_cast<unsigned __int128>(m) * t.significand;
    const uint64_t hi = static_cast<uint64_t>(q >> 64), lo = static_cast<uint64_t>(q);
    // m * 2^shift / 10^d, the exact product scaled, lies in (q, q + m): 10^d never divides a
    // power of two, and the significand was cut short by less than one. Below the bit that
    // rounds the top 53 bits of q, a carry from adding up to m can only arrive when every bit
    // there is set in hi and lo + m overflows.
    const int roundBit = 9 + static_cast<int>(hi >> 63);
    const uint64_t belowMask = (uint64_t{1} << roundBit) - 1;
    if ((hi & belowMask) == belowMask && lo > ~m)
        return false;
    // Otherwise the exact quotient is strictly on the side of the half-way point that the
    // round bit says, never on it.
    const uint64_t significand = (hi >> (roundBit + 1)) + ((hi >> roundBit) & 1);
    // value = significand * 2^exponent; the significand's leading bit adds one to the field
    // (two when rounding carried it to 2^53, which is then the right value).
    const int exponent = roundBit + 65 - lz - t.shift;
    const uint64_t bits = (static_cast<uint64_t>(exponent + 52 + 1022) << 52) + significand;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

// w / 10^decimals correctly rounded (decimals 0 to 19) by a division; false beyond 2^53 for
// the quotients that fall halfway between two doubles once rounded to 64 bits, and for all
// beyond 2^53 where long double is no wider than double.
inline bool DividedByPowerOfTen(uint64_t w, int decimals, double *value) {
    if (w <= (uint64_t{1} << 53)) {
        // Both operands are exact doubles: the one division is correctly rounded.
        *value = static_cast<double>(w) / kPowersOfTen[decimals];
        return true;
    }
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
    // Both operands are exact in the 64-bit significand, so the quotient is rounded once
    // there; rounding it again to a double gives the correctly rounded value unless the
    // quotient lies exactly halfway between two doubles.
    long double q = static_cast<long double>(w) / static_cast<long double>(kPowersOfTen[decimals]);
    uint64_t significand;
    std::memcpy(&significand, &q, sizeof significand);
    if ((significand & 0x7FF) == 0x400)
        return false;
    *value = static_cast<double>(q);
    return true;
#else
    return false;
#endif
}

// Reads "[-]digits[.digits]" (at least one digit on each side of the point, 19 digits at most)
// from [p, end) into *value, correctly rounded, which is what std::from_chars gives for the
// same text, and sets *stop after the last digit. False, with nothing read, for any other form
// (exponents, a bare point, more digits) and for the rare quotients whose rounding it leaves to
// std::from_chars: the caller then reads the text that way.
inline bool PlainDecimal(const char *p, const char *end, double *value, const char **stop) {
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    uint64_t w = 0;
    int digits = 0;
    const char *first = p;
    if (!Digits(p, end, &w, &digits) || p == first)
        return false;
    int decimals = 0;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        if (!Digits(p, end, &w, &digits))
            return false;
        decimals = static_cast<int>(p - fraction);
        if (decimals == 0)
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E'))
        return false;
    double v;
    // Beyond 2^53 the division takes the slow wider type; one product decides all but a few.
    const bool scaled =
        decimals > 0 && w > (uint64_t{1} << 53) && ScaledByTenthPower(w, decimals, &v);
    if (!scaled && !DividedByPowerOfTen(w, decimals, &v))
        return false;
    *value = negative ? -v : v;
    *stop = p;
    return true;
}

} // namespace ovtables
