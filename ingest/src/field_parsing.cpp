/*
 * Parses numbers and quoted labels out of records and text lines, and tidies text in place. The
 * field functions start from a bounded copy made by FieldCopy, so a field needs no terminator; the
 * integer ones then share IntegerPrefix, while FieldToReal builds a normalised string for
 * std::from_chars. They return 1 or 0 and write their outputs only on success. The two line
 * parsers instead return the position where the caller can go on reading. No state is kept between
 * calls.
 */
#include "field_parsing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace ingest {

namespace {

constexpr size_t kFieldCapacity = 255;

bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Stops at width, at 255 characters or at a terminator, whichever comes first, so a record shorter
// than its field is not read past its end. A null record or a width below 1 gives an empty string,
// which the number functions then refuse for want of digits.
std::string FieldCopy(const char *record, int width) {
    if (!record || width <= 0)
        return {};
    size_t n = std::min<size_t>(static_cast<size_t>(width), kFieldCapacity);
    return std::string(record, strnlen(record, n));
}

// A C integer conversion: blanks, an optional sign, digits up to the first other character.
// digits tells whether any digit was there; the value saturates at the int64 limits.
int64_t IntegerPrefix(const std::string &text, bool *digits) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    *digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        *digits = true;
        int d = text[i] - '0';
        // Tested before multiplying, so the product cannot overflow. Once at the maximum, value
        // stays there for any further digit, and its negation still fits.
        if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
            value = std::numeric_limits<int64_t>::max();
        else
            value = value * 10 + d;
    }
    return negative ? -value : value;
}

// Text after the digits is ignored, so "12A" gives 12. With a null out the field is only tested.
template <typename T> int SignedField(const char *record, int width, T *out) {
    bool digits = false;
    int64_t v = IntegerPrefix(FieldCopy(record, width), &digits);
    if (!digits)
        return 0;
    if (out)
        *out = static_cast<T>(v);
    return 1;
}

template <typename T> int UnsignedField(const char *record, int width, T *out) {
    bool digits = false;
    int64_t v = IntegerPrefix(FieldCopy(record, width), &digits);
    // The test is on the value, not the sign, so "-0" passes as 0.
    if (!digits || v < 0)
        return 0;
    if (out)
        *out = static_cast<T>(v);
    return 1;
}

} // namespace

// text must have n + 1 writable bytes, because the terminator goes to text[n].
void TrimField(char *text, size_t n) {
    if (!text)
        return;
    text[n] = '\0';
    while (n > 0) {
        unsigned char c = static_cast<unsigned char>(text[n - 1]);
        if (!std::isspace(c) && std::isprint(c))
            break;
        text[--n] = '\0';
    }
}

// count is in words, not bytes. Working on single bytes means the buffer needs no alignment.
void SwapBytes16(void *buffer, size_t count) {
    auto *bytes = static_cast<unsigned char *>(buffer);
    for (size_t i = 0; i < count; ++i)
        std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

int FieldToI16(const char *record, int width, int16_t *out) {
    return SignedField(record, width, out);
}
int FieldToI32(const char *record, int width, int32_t *out) {
    return SignedField(record, width, out);
}
int FieldToU16(const char *record, int width, uint16_t *out) {
    return UnsignedField(record, width, out);
}
int FieldToU32(const char *record, int width, uint32_t *out) {
    return UnsignedField(record, width, out);
}

int FieldToReal(const char *record, int width, double *value, int *significant,
                int *significantNoTrailing) {
    std::string text = FieldCopy(record, width);
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::string number;
    // A plus sign is dropped because std::from_chars does not accept one in front of a number.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    // Mantissa digits with the significant-digit counts.
    int counted = 0, lastNonZero = 0, mantissaDigits = 0;
    bool started = false;
    // Leading zeros do not count, on either side of the point. For "0.0120" counting starts at the
    // 1, so counted ends at 3 and lastNonZero at 2. A zero value gives 0 for both.
    auto digit = [&](char c) {
        ++mantissaDigits;
        if (c != '0')
            started = true;
        if (started) {
            ++counted;
            if (c != '0')
                lastNonZero = counted;
        }
    };
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digit(text[i]);
        number += text[i];
    }
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            digit(text[i]);
            number += text[i];
        }
    }
    if (mantissaDigits == 0)
        return 0;
    // The letter is rewritten as e, since std::from_chars does not know the d form: "1.5D3"
    // becomes "1.5e3". text holds no null character, which strchr would otherwise match.
    if (i < text.size() && std::strchr("dDeE", text[i])) {
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            number += text[i++];
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            number += text[i];
    }
    // Anything left over makes the field fail, such as the blank inside "1 2".
    if (i != text.size())
        return 0;
    // The conversion must take every character ("1.5E" stops before the letter).
    double v = 0;
    const char *first = number.data(), *last = number.data() + number.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return 0;
    if (value)
        *value = v;
    if (significant)
        *significant = counted;
    if (significantNoTrailing)
        *significantNoTrailing = lastNonZero;
    return 1;
}

// Steps within a relative 1e-10 count as equal and give a. Otherwise both must be finite, nonzero
// whole numbers. Among 1, 2 and 3 the result is the least common multiple, so 2 and 3 give 6;
// elsewhere one step must divide the other, so 10 and 30 give 30, while 4 and 6 fail.
int ReconcileSteps(double a, double b, double *out) {
    double common;
    // The equality test comes first so that two zeros do not lead to 0 / 0.
    if (a == b || std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) < 1e-10) {
        common = a;
    } else if (!std::isfinite(a) || !std::isfinite(b) || std::trunc(a) != a || std::trunc(b) != b ||
               a == 0 || b == 0) {
        return 0;
    } else if ((a == 1 || a == 2 || a == 3) && (b == 1 || b == 2 || b == 3)) {
        common = std::fmod(b, a) == 0 ? b : a * b;
    } else if (std::fmod(a, b) == 0) {
        common = a;
    } else if (std::fmod(b, a) == 0) {
        common = b;
    } else {
        return 0;
    }
    if (out)
        *out = common;
    return 1;
}

size_t TrimRight(char *text) {
    if (!text)
        return 0;
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1]))
        text[--n] = '\0';
    return n;
}

// Without digits, out gets 0 and the result is the position after any blanks and sign. Values
// beyond 32 bits are clamped: "3000000000" gives 2147483647.
const char *ParseSignedInt(const char *text, int32_t *out) {
    while (*text && IsBlank(*text))
        ++text;
    const char *start = text;
    if (*text == '+' || *text == '-')
        ++text;
    while (std::isdigit(static_cast<unsigned char>(*text)))
        ++text;
    bool digits = false;
    int64_t v =
        IntegerPrefix(std::string(start, std::min<size_t>(text - start, kFieldCapacity)), &digits);
    if (out)
        *out = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    return text;
}

const char *ParseQuotedLabel(const char *text, char *out, size_t capacity) {
    size_t n = 0;
    auto put = [&](char c) {
        // Keeps one place for the terminator. Characters that do not fit are dropped while the
        // scan goes on, so the returned position is right even for a cut label.
        if (n + 1 < capacity)
            out[n++] = c;
    };
    const char *p = std::strchr(text, '"');
    if (!p) {
        if (capacity)
            out[0] = '\0';
        return text + std::strlen(text);
    }
    // For "a""b" the doubled quote puts one quote into the label and the scan continues; the quote
    // after b has no second one behind it and ends the label.
    for (++p; *p; ++p) {
        if (*p == '"') {
            if (p[1] != '"')
                break;
            put('"');
            ++p;
        } else {
            put(*p);
        }
    }
    if (capacity)
        out[n] = '\0';
    return *p ? p + 1 : p;
}

} // namespace ingest
