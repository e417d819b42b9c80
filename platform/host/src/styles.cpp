/*
 * Formats pen, brush, font and symbol values as clause texts and checks the ranges of pens,
 * brushes and fonts. The two halves don't call each other: formatting writes whatever numbers it
 * is given, so a caller that needs a legal clause runs the matching check first.
 */
#include "styles.h"

#include "host_error.h"

namespace ovhost {
namespace {
std::string N(int32_t v) {
    return std::to_string(v);
}

void CheckColour(int32_t c, const char *what) {
    if (c < 0 || c > 0xFFFFFF)
        throw HostError(std::string("Invalid ") + what + " colour: " + N(c) + ".");
}
} // namespace

std::string PenClause(const Pen &p) {
    return "Pen (" + N(p.width) + "," + N(p.pattern) + "," + N(p.colour) + ")";
}

std::string BrushClause(const Brush &b) {
    std::string s = "Brush (" + N(b.pattern) + "," + N(b.fore);
    if (b.back >= 0)
        s.append(1, ',').append(N(b.back));
    return s + ")";
}

std::string FontClause(const Font &f) {
    std::string name;
    // Doubling a quote keeps it from ending the quoted name: a"b is written as "a""b".
    for (char c : f.name) {
        if (c == '"')
            name += '"';
        name += c;
    }
    std::string s = "Font (\"" + name + "\"," + N(f.style) + "," + N(f.size) + "," + N(f.fore);
    if (f.back >= 0)
        s.append(1, ',').append(N(f.back));
    return s + ")";
}

std::string SymbolClause(const Symbol &s) {
    return "Symbol (" + N(s.shape) + "," + N(s.colour) + "," + N(s.size) + ")";
}

void CheckPen(const Pen &p) {
    // The gap between the two ranges is deliberate in the test: 8, 9 and 10 are refused along with
    // negatives.
    if (!((p.width >= 0 && p.width <= 7) || (p.width >= 11 && p.width <= 2047)))
        throw HostError("Invalid pen width: " + N(p.width) + ".");
    if (p.pattern < 1 || p.pattern > 118)
        throw HostError("Invalid pen pattern: " + N(p.pattern) + ".");
    CheckColour(p.colour, "pen");
}

void CheckBrush(const Brush &b) {
    if (b.pattern < 1 || b.pattern > 71)
        throw HostError("Invalid brush pattern: " + N(b.pattern) + ".");
    CheckColour(b.fore, "brush");
    // Just -1 means no background here; -2 fails as a colour, although BrushClause would leave it
    // out.
    if (b.back != -1)
        CheckColour(b.back, "brush");
}

void CheckFont(const Font &f) {
    if (f.name.empty())
        throw HostError("Invalid font name.");
    if (f.size < 0 || f.size > 240)
        throw HostError("Invalid font size: " + N(f.size) + ".");
    CheckColour(f.fore, "font");
    if (f.back != -1)
        CheckColour(f.back, "font");
}

} // namespace ovhost
