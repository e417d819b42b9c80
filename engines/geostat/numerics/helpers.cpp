// Number formatting, the precision rule, table interpolation, point extents, copies, string
// joining and the error sink.
#include "ovnumerics/helpers.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ovnumerics/points.h"

using ovnumerics_detail::TruncToInt;

// Writes a sign or space, the whole digits, the point and the decimals, cut at `width` characters.
// The sign is written even for width 0, so the buffer needs max(width, 1) + 1 bytes. A value of
// 3.14159 with width 8 and 2 decimals gives " 3.14".
char *ftoa(double v, char *buf, int width, int decimals) {
    if (!buf)
        return buf;
    width = std::max(width, 0);
    decimals = std::max(decimals, 0);
    const int sign = v == 0.0 ? 0 : (v > 0.0 ? 1 : -1);
    // Adds half a unit of the last decimal, because the digits are cut off below, not rounded:
    // with 2 decimals 3.146 becomes 3.151 and prints as 3.15.
    v += sign * 5 * std::pow(10.0, -decimals - 1);

    // The C library's ecvt: `width` significant digits and the position of the point.
    char digits[400] = {};
    int point = 0;
    int negative = 0;
    const int wanted = std::min(width, 350);
    if (wanted > 0 && ecvt_r(v, wanted, &point, &negative, digits, sizeof digits) != 0)
        digits[0] = '\0';
    const int nDigits = static_cast<int>(std::strlen(digits));
    auto digit = [&](int k) { return k < nDigits ? digits[k] : '0'; };

    int length = 0;
    auto room = [&]() { return length < width; };
    buf[length++] = sign < 0 ? '-' : ' ';
    int next = 0; // the next digit of the ecvt string to write
    for (int k = 0; k < point && room(); ++k)
        buf[length++] = digit(next++);
    if (room()) {
        buf[length++] = '.';
        int written = 0;
        // A negative `point` counts the zeros between the point and the first digit: 0.012 has
        // point = -1 and prints as " .012" with 3 decimals. No zero is written before the point.
        for (int k = 0; k < -point && written < decimals && room(); ++k, ++written)
            buf[length++] = '0';
        if (point > 0)
            next = point;
        for (; written < decimals && room() && next < wanted; ++written)
            buf[length++] = digit(next++);
    }
    buf[length] = '\0';
    return buf;
}

// Decimals left in `width` after the sign, the point and the whole digits of the larger magnitude.
// For width 10 and values 123.4 and -5 this is 10 - 3 - 2 = 5. The result can be negative, which
// ftoa raises to 0.
int def_precision(int width, float a, float b) {
    double larger =
        std::trunc(std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b))));
    int d = 0;
    if (std::isfinite(larger))
        for (; larger >= 1.0; larger = std::trunc(larger / 10))
            ++d;
    return width - d - 2;
}

float LinearInterpolation(const float *values, float x0, float x, float step, int n, float blank) {
    if (!values || n < 1)
        return blank;
    const float xEnd = (n - 1) * step + x0;
    if (x > xEnd || x < x0)
        return blank;
    // At either end the sample is returned directly, so a blank neighbour does not matter there.
    if (std::fabs(x - xEnd) < 1e-6)
        return values[n - 1];
    if (std::fabs(x - x0) < 1e-6)
        return values[0];
    // A quotient that rounds up to the last sample still interpolates in the last interval.
    const int l = std::clamp(TruncToInt((x - x0) / step), 0, std::max(n - 2, 0));
    if (l + 1 >= n || values[l] == blank || values[l + 1] == blank)
        return blank;
    // With x0 = 10, step = 2 and x = 13, l is 1 and t is 0.5, midway between samples 1 and 2.
    const float t = (x - x0 - l * step) / step;
    return (1 - t) * values[l] + t * values[l + 1];
}

// Without points the limits come back inverted, minimum 1e25 and maximum -1e25.
void MaxMinT_point_XY(const BlkArr<T_point_XY> &points, float &xmin, float &xmax, float &ymin,
                      float &ymax) {
    double x0 = 1e25, x1 = -1e25, y0 = 1e25, y1 = -1e25;
    for (int i = 0; i < points.count; ++i) {
        const T_point_XY &p = points[i];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    xmin = static_cast<float>(x0);
    xmax = static_cast<float>(x1);
    ymin = static_cast<float>(y0);
    ymax = static_cast<float>(y1);
}

// The source comes first, the reverse of memmove. The regions may overlap.
void copy(const void *src, void *dst, unsigned n) {
    if (n)
        std::memmove(dst, src, n);
}

void *copy(void *p, int fill, unsigned n) {
    if (n)
        std::memset(p, fill & 0xFF, n);
    return p;
}

char *copy(const char *src, char *dst) {
    return std::strcpy(dst, src);
}

// Joins up to the first null argument and ignores what follows it. The caller frees the result
// with delete[]; null means the allocation failed.
char *sum(const char *s1, const char *s2, const char *s3, const char *s4, const char *s5,
          const char *s6) {
    const char *parts[] = {s1, s2, s3, s4, s5, s6};
    size_t length = 0;
    int used = 0;
    for (; used < 6 && parts[used]; ++used)
        length += std::strlen(parts[used]);
    char *out = new (std::nothrow) char[length + 1];
    if (!out)
        return nullptr;
    size_t at = 0;
    for (int i = 0; i < used; ++i) {
        const size_t part = std::strlen(parts[i]);
        std::memcpy(out + at, parts[i], part);
        at += part;
    }
    out[at] = '\0';
    return out;
}

// Discards the message, so callers such as NumericsBuild::NoMemory must report failure by other
// means, for example a return value.
void err_mess(const char *) {}
