// The colour bar on a display with a palette: an 8-bit image whose colours come from the
// control's own palette of at most 236 entries, and the palette of the owner-drawn stop
// rows.
#pragma once

#include "colour_stop.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <vector>

namespace hue {

constexpr int kBarPaletteSize = 236;
constexpr QRgb kPaletteYellow = 0xFFFFFF00;

// The stops that colour the bar: the stop just before firstOnBar to the one just after
// lastOnBar (from > to when no stop is on the bar).
struct BarSpan {
    int from = 0, to = -1;
    bool Empty() const { return from > to; }
    int Count() const { return Empty() ? 0 : to - from + 1; }
};
BarSpan SpanOf(int firstOnBar, int lastOnBar, int stopCount);

// Entry 0 yellow, then the span's stop colours, then for levels 1 to k the colours between
// each pair of neighbouring span stops at the odd multiples of 1/2^level (all pairs of a
// level before the next level); k is the largest that keeps the palette within 236
// entries. Without a stop on the bar: yellow and white. A span of more than 235 stops
// keeps 235 of them, spread evenly.
struct BarPalette {
    std::vector<QRgb> entries;
    int levels = 0;      // k
    int spanStops = 0;   // span stops with an entry of their own (1 to spanStops)
    bool sampled = false;
};
BarPalette BuildBarPalette(const std::vector<ColourStop>& stops, const BarSpan& span);

// The palette entry of every bar column: the nearest to t on the 1/2^k grid between two
// stops, the end stops' entries beyond them, the entry nearest to white without stops.
std::vector<uint8_t> BarColumnEntries(const std::vector<ColourStop>& stops, const BarSpan& span,
                                      const BarPalette& palette, int barWidth);

// The bar image, barWidth × 19, every row of a column the same entry; its colour table is
// the palette as the display shows it.
QImage BarImage(const std::vector<uint8_t>& columns, const std::vector<QRgb>& shownColours);

// The palette entry nearest to colour.
int NearestEntry(const std::vector<QRgb>& palette, QRgb colour);

// The owner-drawn rows' palette: window, window text, highlight, highlight text, then one
// entry per stop.
enum RowPaletteEntry { kRowWindow, kRowWindowText, kRowHighlight, kRowHighlightText, kRowFirstStop };
std::vector<QRgb> BuildRowPalette(QRgb window, QRgb windowText, QRgb highlight,
                                  QRgb highlightText, const std::vector<ColourStop>& stops);

// The swatch of an owner-drawn row: its cell inset by 15% on every side.
QRect RowSwatch(const QRect& cell);

}  // namespace hue
