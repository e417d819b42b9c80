#include "colour_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ovraster {

namespace {

struct Stop {
    double value;
    uint8_t rgb[3];
};

constexpr int kLastEntry = kColourEntries - 1;

// Entry positions are computed in double and clamped before they become integers, so that a
// stop far outside the z range cannot overflow.
int ClampedFloor(double x) {
    if (!(x > -2.0))
        return -2;
    if (x > kColourEntries + 1.0)
        return kColourEntries + 1;
    return static_cast<int>(std::floor(x));
}

void SetEntry(ColourTable *table, int k, const uint8_t rgb[3], bool *reached) {
    if (k < 0 || k > kLastEntry)
        return;
    std::copy(rgb, rgb + 3, table->rgb[k]);
    reached[k] = true;
}

// floor(num / den) for the exact rational index formulas of the codes.
uint16_t RoundedIndex(uint64_t code, uint64_t steps, uint64_t span) {
    if (code == 0)
        return 0;
    // floor((code - 1) * steps / span + 1.5), in integers.
    return static_cast<uint16_t>(((code - 1) * steps * 2 + 3 * span) / (2 * span));
}

const std::array<uint16_t, 65536> &Index16Table() {
    static const std::array<uint16_t, 65536> table = [] {
        std::array<uint16_t, 65536> t{};
        for (uint32_t code = 0; code < 65536; ++code)
            t[code] = RoundedIndex(code, 4094, 65534);
        return t;
    }();
    return table;
}

} // namespace

uint16_t ColourIndex16(uint16_t code) {
    return Index16Table()[code];
}

const uint16_t *ColourIndexTable16() {
    return Index16Table().data();
}

uint16_t ColourIndex32(uint32_t code) {
    return RoundedIndex(code, 4094, 4294967294u);
}

uint16_t CensusCounter32(uint32_t code) {
    return RoundedIndex(code, 65534, 4294967294u);
}

void BuildColourTable(const ColourInflection *inflections, uint16_t count, double zmin, double zmax,
                      ColourTable *table) {
    Stop stops[OV_MAX_INFLECTIONS];
    int n = 0;
    for (int i = 0; i < count && n < OV_MAX_INFLECTIONS; ++i) {
        if (!std::isfinite(inflections[i].value))
            continue;
        stops[n++] = Stop{inflections[i].value,
                          {inflections[i].red, inflections[i].green, inflections[i].blue}};
    }
    std::stable_sort(stops, stops + n,
                     [](const Stop &a, const Stop &b) { return a.value < b.value; });

    for (auto &entry : table->rgb)
        entry[0] = entry[1] = entry[2] = 255;
    if (n == 0)
        return;

    // The stops that matter for [zmin, zmax]: those inside and one neighbour on each side.
    int first, last;
    int i0 = 0;
    while (i0 < n && stops[i0].value < zmin)
        ++i0;
    if (i0 < n && stops[i0].value <= zmax) {
        int h = i0;
        while (h + 1 < n && stops[h + 1].value <= zmax)
            ++h;
        first = i0 > 0 ? i0 - 1 : 0;
        last = h + 1 < n ? h + 1 : h;
    } else {
        int below = i0 - 1;           // last stop under zmin, or -1
        int above = i0 < n ? i0 : -1; // first stop over zmax, or -1
        first = below >= 0 ? below : above;
        last = above >= 0 ? above : below;
    }

    double span = zmax > zmin ? zmax - zmin : 1.0;
    double scale = 4094.0 / span;
    auto k = [&](double v) { return ClampedFloor((v - zmin) * scale + 1.5); };
    bool reached[kColourEntries] = {};

    for (int e = 0, end = k(std::min(stops[first].value, zmax)); e < end; ++e)
        SetEntry(table, e, stops[first].rgb, reached);

    for (int i = first; i < last; ++i) {
        int k0 = k(std::max(stops[i].value, zmin));
        int k1 = k(std::min(stops[i + 1].value, zmax));
        for (int e = std::max(k0, 0); e <= std::min(k1, kLastEntry); ++e) {
            // (c1 - c0) x t with t = (e - k0) / (k1 - k0), multiplied before it is divided:
            // an entry whose channel falls on an exact half then rounds up, where a fraction
            // taken first can fall a hair short of it.
            uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                int from = stops[i].rgb[c], to = stops[i + 1].rgb[c];
                double step =
                    k1 == k0 ? 0.0 : static_cast<double>((to - from) * (e - k0)) / (k1 - k0);
                rgb[c] = static_cast<uint8_t>(from + std::floor(step + 0.5));
            }
            SetEntry(table, e, rgb, reached);
        }
    }

    int tail = ClampedFloor((std::max(stops[last].value, zmin) - zmin) * scale) + 1;
    for (int e = std::max(tail, 1); e <= kLastEntry; ++e)
        SetEntry(table, e, stops[last].rgb, reached);

    for (int e = 1; e <= kLastEntry; ++e)
        if (!reached[e])
            SetEntry(table, e, stops[last].rgb, reached);

    table->rgb[0][0] = table->rgb[0][1] = table->rgb[0][2] = 255;
}

uint16_t DefaultRamp(const uint32_t *counters, uint64_t valued, double zmin, double zmax,
                     ColourInflection stops[5]) {
    static constexpr uint8_t kColours[5][3] = {
        {0, 0, 255}, {0, 255, 255}, {255, 255, 0}, {255, 128, 0}, {255, 0, 0}};
    static constexpr int kPercent[5] = {0, 25, 50, 75, 100};
    if (valued == 0)
        return 0;

    auto place = [&](int stop, uint32_t counter) {
        stops[stop].value = static_cast<float>(zmin + (zmax - zmin) * (counter - 1.0) / 65534.0);
        stops[stop].red = kColours[stop][0];
        stops[stop].green = kColours[stop][1];
        stops[stop].blue = kColours[stop][2];
    };

    place(0, 1);
    uint16_t placed = 1;
    uint32_t counter = 1;
    uint64_t sum = counters[1];
    for (int stop = 1; stop < 5; ++stop) {
        auto target = static_cast<uint64_t>(
            std::floor(static_cast<double>(valued) * kPercent[stop] * 0.01 + 0.5));
        // The first counter after the previous stop where the running sum reaches the target.
        do {
            if (++counter > 65535)
                return placed;
            sum += counters[counter];
        } while (sum < target);
        place(stop, counter);
        ++placed;
    }
    return placed;
}

} // namespace ovraster
