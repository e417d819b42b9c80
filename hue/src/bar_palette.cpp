/*
 * Turns colour stops into an 8-bit indexed image of the colour bar. SpanOf widens the stops on the
 * bar by one neighbour on each side, BuildBarPalette lays out the colours for that span,
 * BarColumnEntries picks an entry for each pixel column, and BarImage repeats those columns in its
 * rows. Both middle steps need the same stops and span, because entry numbers are computed from
 * the layout of the palette and not searched for. No state is kept between calls.
 */
#include "bar_palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hue {

namespace {

constexpr int kBarRows = 19;
constexpr QRgb kWhite = 0xFFFFFFFF;

QRgb ColourOf(const ColourStop& stop) {
    return qRgb(int(stop.red), int(stop.green), int(stop.blue));
}

// The colour t of the way from a to b, each part to the nearest whole value.
QRgb Between(const ColourStop& a, const ColourStop& b, double t) {
    // Rounding matters here: halfway from 0 to 255 is 127.5 and becomes 128, where a plain cast
    // would cut it to 127.
    return qRgb(int(std::lround(a.red + t * (b.red - a.red))),
                int(std::lround(a.green + t * (b.green - a.green))),
                int(std::lround(a.blue + t * (b.blue - a.blue))));
}

// The span stop before a column between the span's ends (its first stop at or left of it).
int StopBefore(const std::vector<ColourStop>& stops, const BarSpan& span, int column) {
    int i = span.from;
    // Stopping short of span.to leaves i + 1 a valid right-hand neighbour. Of several stops on one
    // pixel the last is taken, which gives a hard colour edge there.
    while (i + 1 < span.to && stops[size_t(i + 1)].pixel <= column)
        ++i;
    return i;
}

double Share(const ColourStop& a, const ColourStop& b, int column) {
    // Two stops on the same pixel have no distance between them, so the share is 0 and not a
    // division by zero.
    return b.pixel == a.pixel ? 0 : double(column - a.pixel) / (b.pixel - a.pixel);
}

// The palette size for n span stops and k levels.
int PaletteSize(int n, int k) {
    // Yellow, n stops, and 2^k - 1 colours in each of the n - 1 gaps: n = 3 and k = 6 give 1 + 3 +
    // 2 * 63 = 130, while k = 7 gives 258 and no longer fits.
    return 1 + n + (n - 1) * ((1 << k) - 1);
}

}  // namespace

// Stops 2 to 4 of 8 give the span 1 to 5. The outer neighbours are needed because the colour at
// the bar's edges runs on towards them. An index pair of -1 gives the empty span.
BarSpan SpanOf(int firstOnBar, int lastOnBar, int stopCount) {
    if (firstOnBar < 0 || lastOnBar < firstOnBar || lastOnBar >= stopCount)
        return {};
    return {std::max(0, firstOnBar - 1), std::min(stopCount - 1, lastOnBar + 1)};
}

BarPalette BuildBarPalette(const std::vector<ColourStop>& stops, const BarSpan& span) {
    BarPalette palette;
    palette.entries.push_back(kPaletteYellow);
    const int n = span.Count();
    if (n == 0) {
        palette.entries.push_back(kWhite);
        return palette;
    }
    const int room = kBarPaletteSize - 1;
    if (n > room) {
        palette.sampled = true;
        palette.spanStops = room;
        for (int i = 0; i < room; ++i) {
            // Dividing by room - 1 keeps both end stops: i = 0 gives the first and i = 234 the
            // last. With 300 stops, i = 117 lands on 149.5 and takes stop 150.
            const int at = span.from + int(std::lround(double(i) * (n - 1) / (room - 1)));
            palette.entries.push_back(ColourOf(stops[size_t(at)]));
        }
        return palette;
    }
    palette.spanStops = n;
    for (int i = span.from; i <= span.to; ++i)
        palette.entries.push_back(ColourOf(stops[size_t(i)]));
    // A single stop has no gaps, so its palette size is 2 at each level and the loop would find no
    // limit.
    if (n >= 2)
        while (PaletteSize(n, palette.levels + 1) <= kBarPaletteSize)
            ++palette.levels;
    for (int level = 1; level <= palette.levels; ++level) {
        const int steps = 1 << level;
        // The order of these loops fixes the entry numbers that BarColumnEntries computes, so the
        // two must change together.
        for (int i = span.from; i < span.to; ++i)
            for (int j = 1; j < steps; j += 2)
                palette.entries.push_back(
                    Between(stops[size_t(i)], stops[size_t(i + 1)], double(j) / steps));
    }
    return palette;
}

std::vector<uint8_t> BarColumnEntries(const std::vector<ColourStop>& stops, const BarSpan& span,
                                      const BarPalette& palette, int barWidth) {
    std::vector<uint8_t> columns(size_t(std::max(0, barWidth)), 0);
    if (span.Empty()) {
        std::fill(columns.begin(), columns.end(), uint8_t(NearestEntry(palette.entries, kWhite)));
        return columns;
    }
    const int n = span.Count(), k = palette.levels, grid = 1 << k;
    const ColourStop &first = stops[size_t(span.from)], &last = stops[size_t(span.to)];
    for (int column = 0; column < barWidth; ++column) {
        int entry = 0;
        if (palette.sampled) {
            QRgb colour;
            if (column <= first.pixel) {
                colour = ColourOf(first);
            } else if (column >= last.pixel) {
                colour = ColourOf(last);
            } else {
                const int i = StopBefore(stops, span, column);
                const ColourStop &a = stops[size_t(i)], &b = stops[size_t(i + 1)];
                colour = Between(a, b, Share(a, b, column));
            }
            // A sampled palette lacks some of the stops, so the true colour is worked out from all
            // of them first and then matched.
            entry = NearestEntry(palette.entries, colour);
        } else if (column <= first.pixel) {
            entry = 1;
        } else if (column >= last.pixel) {
            entry = n;
        } else {
            const int i = StopBefore(stops, span, column);
            const int pair = i - span.from;
            // m counts steps of 1/2^k from the left stop; 0 and grid are the two stops, which have
            // entries of their own.
            long m = std::lround(Share(stops[size_t(i)], stops[size_t(i + 1)], column) * grid);
            if (m <= 0) {
                entry = 1 + pair;
            } else if (m >= grid) {
                entry = 2 + pair;
            } else {
                // Halving m until it is odd finds the level that holds the colour. With n = 3 and
                // k = 6, a share of 0.25 gives m = 16, which reduces to 1 at level 2; in the first
                // gap the entry is PaletteSize(3, 1) + 0 + 0 = 6.
                int level = k;
                while (m % 2 == 0)
                    m /= 2, --level;
                const int half = 1 << (level - 1);
                entry = PaletteSize(n, level - 1) + pair * half + int(m - 1) / 2;
            }
        }
        columns[size_t(column)] = uint8_t(entry);
    }
    return columns;
}

QImage BarImage(const std::vector<uint8_t>& columns, const std::vector<QRgb>& shownColours) {
    QImage image(int(columns.size()), kBarRows, QImage::Format_Indexed8);
    image.setColorTable(QList<QRgb>(shownColours.begin(), shownColours.end()));
    // Rows are written through scanLine because QImage pads each one to a multiple of four bytes.
    for (int y = 0; y < kBarRows; ++y)
        std::copy(columns.begin(), columns.end(), image.scanLine(y));
    return image;
}

// Compares squared distances, so no root is needed. On a tie the lower index wins, and an empty
// palette gives 0.
int NearestEntry(const std::vector<QRgb>& palette, QRgb colour) {
    int nearest = 0;
    long best = std::numeric_limits<long>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const long r = qRed(palette[i]) - qRed(colour), g = qGreen(palette[i]) - qGreen(colour),
                   b = qBlue(palette[i]) - qBlue(colour);
        const long d = r * r + g * g + b * b;
        if (d < best)
            best = d, nearest = int(i);
    }
    return nearest;
}

std::vector<QRgb> BuildRowPalette(QRgb window, QRgb windowText, QRgb highlight,
                                  QRgb highlightText, const std::vector<ColourStop>& stops) {
    std::vector<QRgb> palette{window, windowText, highlight, highlightText};
    for (const ColourStop& stop : stops)
        palette.push_back(ColourOf(stop));
    return palette;
}

QRect RowSwatch(const QRect& cell) {
    // A cell 20 wide loses 3 on each side and leaves a swatch 14 wide.
    const int dx = int(std::lround(cell.width() * 0.15)), dy = int(std::lround(cell.height() * 0.15));
    return cell.adjusted(dx, dy, -dx, -dy);
}

}  // namespace hue
