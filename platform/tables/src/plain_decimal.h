// A quick reading of the plain decimal numbers the table files are full of.
#pragma once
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

// Reads "[-]digits[.digits]" (at least one digit on each side of the point, 19 digits at most)
// from [p, end) into *value, correctly rounded, which is what std::from_chars gives for the
// same text, and sets *stop after the last digit. False, with nothing read, for any other form
// (exponents, a bare point, more digits) and for the rare quotients whose rounding it leaves to
// std::from_chars: the caller then reads the text that way.
inline bool PlainDecimal(const char *p, const char *end, double *value, const char **stop) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
    if (w <= (uint64_t{1} << 53)) {
        // Both operands are exact doubles: the one division is correctly rounded.
        v = static_cast<double>(w) / kPow10[decimals];
    } else {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
        // Both operands are exact in the 64-bit significand, so the quotient is rounded once
        // there; rounding it again to a double gives the correctly rounded value unless the
        // quotient lies exactly halfway between two doubles.
        long double q = static_cast<long double>(w) / static_cast<long double>(kPow10[decimals]);
        uint64_t significand;
        std::memcpy(&significand, &q, sizeof significand);
        if ((significand & 0x7FF) == 0x400)
            return false;
        v = static_cast<double>(q);
#else
        return false;
#endif
    }
    *value = negative ? -v : v;
    *stop = p;
    return true;
}

} // namespace ovtables
