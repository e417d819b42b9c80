// Reading and replacing single fields of a row text. The writers rewrite the caller's
// buffer in place; every row buffer of the system holds kMIAttrStrSize bytes, so a result
// that would not fit that size is refused rather than written past the buffer.
#include "attribute_strings.h"

#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "coordsys_clause.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terra {

namespace {

// The longest row text the writers leave behind, terminator excluded.
constexpr size_t kRowTextLimit = kMIAttrStrSize - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

const char *FieldEnd(const char *field) {
    const char *tab = std::strchr(field, '\t');
    return tab ? tab : field + std::strlen(field);
}

// Replaces field n of text by value, adding empty fields when the text has fewer; false
// (text unchanged) when the result would not fit.
bool ReplaceField(char *text, int32_t n, const std::string &value) {
    std::string result;
    size_t length = std::strlen(text);
    const char *start = FieldStart(text, n);
    if (start) {
        result.assign(text, static_cast<size_t>(start - text));
        result += value;
        result += FieldEnd(start);
    } else {
        // A field beyond the last one: the missing fields become empty ones.
        result.assign(text, length);
        int32_t fields = 1;
        for (const char *p = text; *p; ++p)
            fields += *p == '\t';
        result.append(static_cast<size_t>(n - fields), '\t');
        result += value;
    }
    if (result.size() > kRowTextLimit && result.size() > length)
        return false;
    std::memcpy(text, result.c_str(), result.size() + 1);
    return true;
}

} // namespace

const char *FieldStart(const char *text, int32_t n) {
    const char *p = text;
    for (int32_t i = 1; i < n; ++i) {
        const char *tab = std::strchr(p, '\t');
        if (!tab)
            return nullptr;
        p = tab + 1;
    }
    return p;
}

bool FieldValue(const char *text, int32_t n, double *value) {
    const char *p = FieldStart(text, n);
    if (!p)
        return false;
    // The blanks of this field only: an empty field must not read the next field's number.
    while (IsBlank(*p))
        ++p;
    *value = (*p == '\t' || *p == '\0') ? 0.0 : ovcrs::ScanReal(p, nullptr);
    return true;
}

std::string AttributeNumberText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6e", value);
    const char *e = std::strchr(buffer, 'e');
    if (!e)
        return buffer; // inf or nan
    int exponent = std::atoi(e + 1);
    std::string mantissa;
    std::string suffix;
    if (exponent >= -1 && exponent <= 6) {
        std::snprintf(buffer, sizeof buffer, "%.*f", 6 - exponent, value);
        mantissa = buffer;
        if (mantissa.find('.') == std::string::npos)
            mantissa += '.';
    } else {
        mantissa.assign(buffer, static_cast<size_t>(e - buffer));
        std::snprintf(buffer, sizeof buffer, "e%c%03d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        suffix = buffer;
    }
    while (mantissa.back() == '0')
        mantissa.pop_back();
    return mantissa + suffix;
}

} // namespace terra

extern "C" {

BVTERRA_API int32_t ovGetValueFromMIAttrStr(const char *text, int32_t n, double *value) {
    if (!text || !value || !terra::FieldValue(text, n, value))
        return terra::kFieldMissing;
    return 0;
}

BVTERRA_API int32_t ovGetFieldFromMIAttrStr(const char *text, int32_t n, char *out) {
    const char *start = text && out ? terra::FieldStart(text, n) : nullptr;
    if (!start)
        return terra::kFieldMissing;
    size_t length = static_cast<size_t>(terra::FieldEnd(start) - start);
    if (length > terra::kRowTextLimit)
        length = terra::kRowTextLimit;
    if (length >= 1 && start[0] == '"' && start[length - 1] == '"') {
        ++start;
        length = length >= 2 ? length - 2 : 0;
    }
    std::memmove(out, start, length);
    out[length] = '\0';
    return 0;
}

BVTERRA_API int32_t ovPutdValueToMIAttrStr(char *text, int32_t n, double value) {
    if (!text || (n > 0 && static_cast<size_t>(n) > std::strlen(text)))
        return terra::kFieldNotWritten;
    return terra::ReplaceField(text, n, terra::AttributeNumberText(value))
               ? 0
               : terra::kFieldNotWritten;
}

BVTERRA_API int32_t ovPutStrValueToMIAttrStr(char *text, int32_t n, const char *value) {
    if (!text)
        return terra::kFieldNotWritten;
    std::string field = value ? value : "";
    // A TAB or line end inside the value would move every later field.
    for (char &c : field) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return terra::ReplaceField(text, n, field) ? 0 : terra::kFieldNotWritten;
}

} // extern "C"
