#include "coord_text.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cstring>

namespace facet {

namespace {

// The number after the mark found at or after *pos; *pos moves past the number.
bool NumberAfter(const std::string &text, char mark, size_t *pos, double *value) {
    const size_t at = text.find(mark, *pos);
    if (at == std::string::npos)
        return false;
    const char *start = text.c_str() + at + 1;
    char *end = nullptr;
    *value = crt::StrToD(start, &end);
    if (end == start)
        return false;
    *pos = static_cast<size_t>(end - text.c_str());
    return true;
}

} // namespace

std::string WidenBounds(const std::string &coordSys, double x0, double y0, double x1, double y1,
                        bool dropBlank) {
    const size_t open = coordSys.find('(');
    if (open == std::string::npos)
        return coordSys;
    double bx1, by1, bx2, by2;
    size_t pos = open;
    if (!NumberAfter(coordSys, '(', &pos, &bx1) || !NumberAfter(coordSys, ',', &pos, &by1) ||
        !NumberAfter(coordSys, '(', &pos, &bx2) || !NumberAfter(coordSys, ',', &pos, &by2))
        return coordSys;
    bx1 = std::min(bx1, x0);
    by1 = std::min(by1, y0);
    bx2 = std::max(bx2, x1);
    by2 = std::max(by2, y1);
    std::string kept = coordSys.substr(0, open);
    // Only a blank goes: a clause written as "Bounds(" has none, and its "s" must stay.
    if (dropBlank && !kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept + crt::Format("( %g, %g ) ( %g, %g )", bx1, by1, bx2, by2);
}

std::string FieldText(const char *field, size_t width) {
    const void *end = std::memchr(field, '\0', width);
    return std::string(field, end ? static_cast<const char *>(end) - field : width);
}

} // namespace facet
