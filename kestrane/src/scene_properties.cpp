/*
 * Sets a picture size that follows the screen's aspect and reads colours stored as text.
 * ParseColourText cuts the text at its first three commas, strips blanks and braces with Trimmed
 * and converts each piece with LeadingNumber, so malformed parts become 0 and never raise an
 * error.
 */
#include "scene_properties.h"

#include <cmath>
#include <cstdlib>

namespace kestrane {

void SceneProperties::SetBitmapWidth(int width) {
    if (width <= 0 || width >= 10000)
        return;
    BitmapWidth = width;
    // A zero or non-finite aspect (a screen without size) keeps the picture square.
    double aspect = screenAspect > 0.0 && std::isfinite(screenAspect) ? screenAspect : 1.0;
    // Adding 0.5 before truncating rounds to the nearest pixel: width 1000 at aspect 1.5 gives
    // 666.67, stored as 667.
    BitmapHeight = static_cast<int32_t>(std::trunc(width / aspect + 0.5));
}

namespace {

float LeadingNumber(const std::string &part) {
    const char *begin = part.c_str();
    char *end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v))
        return 0.0f;
    return static_cast<float>(v);
}

std::string Trimmed(std::string s, const char *alsoDrop) {
    std::string drop = std::string(" \t") + alsoDrop;
    size_t first = s.find_first_not_of(drop);
    if (first == std::string::npos)
        return {};
    size_t last = s.find_last_not_of(drop);
    return s.substr(first, last - first + 1);
}

} // namespace

void ParseColourText(const std::string &text, float *red, float *green, float *blue, float *alpha) {
    std::string parts[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = i < 3 ? text.find(',', start) : std::string::npos;
        if (comma == std::string::npos) {
            // Once the text runs out, start lies one past its end and later parts stay empty:
            // "1,2" gives "1", "2", "", "". Without the check, substr would throw.
            parts[i] = start <= text.size() ? text.substr(start) : std::string();
            start = text.size() + 1;
        } else {
            parts[i] = text.substr(start, comma - start);
            start = comma + 1;
        }
    }
    *red = LeadingNumber(Trimmed(parts[0], "{"));
    *green = LeadingNumber(Trimmed(parts[1], ""));
    *blue = LeadingNumber(Trimmed(parts[2], ""));
    *alpha = LeadingNumber(Trimmed(parts[3], "}"));
}

} // namespace kestrane
