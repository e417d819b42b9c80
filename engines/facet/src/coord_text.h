// Edits of CoordString texts that the engine makes.
#pragma once
#include <string>

namespace facet {

inline bool IsNonEarth(const std::string &coordSys) {
    return coordSys.find("NonEarth") != std::string::npos;
}

// The bounds clause of a NonEarth system widened to hold the rectangle x0..x1, y0..y1: the
// text up to its first "(" (without the blank before it, where there is one, when dropBlank
// is set) followed by "( %g, %g ) ( %g, %g )"; whatever followed the old bounds is dropped.
// A text whose bounds cannot be read is returned unchanged.
std::string WidenBounds(const std::string &coordSys, double x0, double y0, double x1, double y1,
                        bool dropBlank);

// A text field of a record as a string: up to its terminator or its full width.
std::string FieldText(const char *field, size_t width);

} // namespace facet
