// The host's drawing styles and their clause texts: Pen (width, pattern, colour), Brush
// (pattern, fore colour[, back colour]), Font ("name", style, size, fore colour[, back
// colour]) and Symbol (shape, colour, size). Colours are red * 65536 + green * 256 + blue.
#pragma once
#include <cstdint>
#include <string>

namespace ovhost {

struct Pen {
    int32_t width = 1;
    int32_t pattern = 2;
    int32_t colour = 0;
    bool operator==(const Pen &) const = default;
};

struct Brush {
    int32_t pattern = 2;
    int32_t fore = 0xFFFFFF;
    int32_t back = -1; // -1: no background (transparent hatch)
    bool operator==(const Brush &) const = default;
};

struct Font {
    std::string name = "Arial";
    int32_t style = 0;
    int32_t size = 9;
    int32_t fore = 0;
    int32_t back = -1; // -1: none
    bool operator==(const Font &) const = default;
};

struct Symbol {
    int32_t shape = 35;
    int32_t colour = 0;
    int32_t size = 12;
    bool operator==(const Symbol &) const = default;
};

// "Pen (1,2,0)", "Brush (2,16777215)" / "Brush (2,255,0)", "Font ("Arial",0,9,0)".
std::string PenClause(const Pen &p);
std::string BrushClause(const Brush &b);
std::string FontClause(const Font &f);
std::string SymbolClause(const Symbol &s);

// Range checks of the host: pen width 0 to 7 (pixels) or 11 to 2047 (points), pattern 1 to
// 118; brush pattern 1 to 71; colours 0 to 16777215. Throw HostError.
void CheckPen(const Pen &p);
void CheckBrush(const Brush &b);
void CheckFont(const Font &f);

} // namespace ovhost
