/*
 * Turns the colour stops of a grid into a table of 65536 RGB colours, indexed by the 16-bit height
 * code. A grid without its own stops gets default ones, placed by percentiles from a temporary
 * histogram of its codes; RampRow then blends the stops over the table. Code 0 marks an empty cell
 * throughout and stays out of both histogram and ramp. The drawing order of several grids is
 * worked out here too.
 */
#include "scene_colours.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ks_doc.h"

namespace kestrane {

// Colours hold red in the low byte, so the ramp runs from blue through cyan, green and yellow to
// red at 100 percent.
const DefaultRampStop kDefaultRamp[5] = {
    {0.0f, 0xFF0000}, {25.0f, 0xFFFF00}, {50.0f, 0x00FF00}, {75.0f, 0x00FFFF}, {100.0f, 0x0000FF}};

namespace {

uint32_t Colour(const RampEntry &e) {
    return uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16;
}

// Blends and rounds to the nearest value: f = 0.25 from 0 to 255 gives 63.75 + 0.5, cut to 64. The
// clamp keeps a result outside the byte range from wrapping.
uint8_t Channel(double f, uint8_t to, uint8_t from) {
    double v = std::trunc(f * to + 0.5 + (1.0 - f) * from);
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

} // namespace

// Pixel 0 stands for lo and pixel count - 1 for hi. The stops must come in ascending order of
// value, since the searches below rely on it.
void RampRow(uint32_t *p, int count, const RampEntry *e, int n, float lo, float hi) {
    if (n < 1 || count < 1 || !p || !e)
        return;
    // A flat range (hi = lo) puts every stop on pixel 0 instead of dividing by zero.
    const float scale = hi > lo ? float(count - 1) / (hi - lo) : 0.0f;
    auto pos = [&](float v) -> int {
        // With 11 pixels over 0 to 100 the value 25 falls on 2.5 + 0.5, pixel 3. Limiting the
        // number comes before the cast, because converting an out-of-range double to int is
        // undefined.
        double x = std::trunc(double(scale) * double(v - lo) + 0.5);
        if (!std::isfinite(x))
            return v > lo ? count : -1;
        return int(std::clamp(x, -1e9, 1e9));
    };
    // Starts one stop before the first inside the range, and the next search ends one after the
    // last inside. For stops 0, 10, 20, 30 and the range 12 to 15 that leaves the pair 10 and 20,
    // which spans it.
    int first = n - 1;
    for (int k = 0; k < n; ++k)
        if (e[k].value >= lo) {
            first = k == 0 ? 0 : k - 1;
            break;
        }
    int last = 0;
    for (int k = n - 1; k >= 0; --k)
        if (e[k].value <= hi) {
            last = k == n - 1 ? k : k + 1;
            break;
        }
    for (int j = 0; j <= std::min(pos(e[first].value), count - 1); ++j)
        p[j] = Colour(e[first]);
    for (int k = first + 1; k <= last; ++k) {
        const RampEntry &s = e[k - 1], &r = e[k];
        // Pixels and values are clipped alike, but the fraction is taken over the whole interval.
        // A row of 4 pixels over 12 to 15 between stops 10 and 20 therefore runs from 0.2 to 0.5.
        const int a = std::max(pos(s.value), 0), b = std::min(pos(r.value), count - 1);
        const double u = std::max(s.value, lo), w = std::min(r.value, hi);
        // Two stops on one pixel (or clamped together) take no step.
        const double d = b != a ? (w - u) / (b - a) : 0.0;
        const bool apart = pos(r.value) > pos(s.value);
        for (int j = a; j <= b; ++j) {
            double f = apart ? (u + d * (j - a) - s.value) / (double(r.value) - s.value) : 0.0;
            p[j] = uint32_t(Channel(f, r.red, s.red)) | uint32_t(Channel(f, r.green, s.green)) << 8 |
                   uint32_t(Channel(f, r.blue, s.blue)) << 16;
        }
    }
    for (int j = std::max(pos(e[last].value), 0); j < count; ++j)
        p[j] = Colour(e[last]);
}

// Picks the lowest remaining Height + SkirtHeight in each round. A later grid must be lower by
// more than 1e-7 to win, so ties keep their index order: 5, 2, 5 gives 1, 0, 2. A sum that isn't
// below the largest float is left out, so the result can be shorter than the input.
std::vector<int> OrderGrids(const std::vector<GridLayer> &grids) {
    std::vector<int> order;
    std::vector<bool> taken(grids.size(), false);
    for (size_t round = 0; round < grids.size(); ++round) {
        double best = double(std::numeric_limits<float>::max());
        int chosen = -1;
        for (size_t i = 0; i < grids.size(); ++i) {
            double key = grids[i].Height + grids[i].SkirtHeight;
            if (!taken[i] && key + 1e-7 < best) {
                chosen = int(i);
                best = key;
            }
        }
        if (chosen < 0)
            break;
        taken[chosen] = true;
        order.push_back(chosen);
    }
    return order;
}

std::vector<int> CKsDoc::OrderGrids() const {
    return kestrane::OrderGrids(grids);
}

void CKsDoc::BuildHistogram(const GridLayer &grid) {
    histogram.assign(65537, 0);
    nonNullCount = 0;
    for (uint16_t code : grid.heights)
        if (code != 0) {
            ++histogram[code];
            ++nonNullCount;
        }
}

// Walks up the histogram until p percent of the filled cells are counted. With 10 cells and p = 25
// the target is 2; one cell of code 1 and three of code 2 give code 2. The ends 0 and 100 need no
// histogram.
uint16_t CKsDoc::PercentileCode(float p) const {
    if (p <= 0.0f)
        return 1;
    if (p >= 100.0f)
        return 65535;
    long long target = (long long)(float(nonNullCount) * p * 0.01f);
    if (target <= 0 || histogram.size() < 65537)
        return 0;
    uint32_t code = 0;
    do {
        ++code;
        target -= histogram[code];
    } while (target > 0 && code < 65535);
    return uint16_t(code);
}

void CKsDoc::FreeHistogram() {
    histogram.clear();
    histogram.shrink_to_fit();
    nonNullCount = 0;
}

void CKsDoc::DefaultColourRamp(GridLayer &grid) {
    BuildHistogram(grid);
    for (const DefaultRampStop &stop : kDefaultRamp) {
        uint16_t code = PercentileCode(stop.percentage);
        // Code 1 is zmin and 65535 is zmax, 65534 steps apart: from 100 to 200, code 32768 gives
        // 150. The stops are appended, so any already in the grid stay in front.
        float value = float(grid.zmin) + float(int(code) - 1) * float(grid.zmax - grid.zmin) *
                                             (1.0f / 65534.0f);
        grid.inflections.push_back({value, stop.colour});
    }
    FreeHistogram();
    BuildColourTable(grid);
}

void CKsDoc::BuildColourTable(const GridLayer &grid) {
    // The table must already have its full size; it is not allocated here. It belongs to the
    // document, so each call replaces the colours of the grid before.
    if (grid.inflections.empty() || colourTable.size() < 65536 * 3)
        return;
    std::vector<RampEntry> entries;
    entries.reserve(grid.inflections.size());
    for (const ColourGradientEntry &g : grid.inflections)
        entries.push_back({g.value, uint8_t(g.colour), uint8_t(g.colour >> 8),
                           uint8_t(g.colour >> 16)});
    std::vector<uint32_t> pixels(65536, 0xFFFFFF);
    // Starting at pixel 1 with 65535 pixels makes the pixel index equal the height code and keeps
    // entry 0 white for empty cells.
    RampRow(pixels.data() + 1, 65535, entries.data(), int(entries.size()), float(grid.zmin),
            float(grid.zmax));
    pixels[0] = 0xFFFFFF;
    for (size_t k = 0; k < 65536; ++k) {
        // Divided rather than multiplied by the rounded reciprocal: 255 stays exactly 1.
        colourTable[k * 3] = float(pixels[k] & 0xFF) / 255.0f;
        colourTable[k * 3 + 1] = float((pixels[k] >> 8) & 0xFF) / 255.0f;
        colourTable[k * 3 + 2] = float((pixels[k] >> 16) & 0xFF) / 255.0f;
    }
}

} // namespace kestrane
