// Stands in for the colour-gradient editor: keeps the input it is given and hands back either
// that input or the stops a test set with doubleSetBytes("GetColourGradientC", ...).
#include "recorder.h"

#include "ovwin/export.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

using doubles::Record;

namespace {
struct Entry {
    float value;
    uint32_t colour;
};
static_assert(sizeof(Entry) == 8);

std::vector<Entry> kept;
int keptReliefOn = 0;
double keptAzimuth = 0, keptInclination = 0;
uint8_t keptBrightness = 0, keptContrast = 0;

intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
intptr_t D(double d) { return static_cast<intptr_t>(std::bit_cast<int64_t>(d)); }

std::vector<Entry> Result() {
    const auto& set = doubles::BytesFor("GetColourGradientC");
    if (set.empty())
        return kept;
    std::vector<Entry> entries(set.size() / sizeof(Entry));
    std::memcpy(entries.data(), set.data(), entries.size() * sizeof(Entry));
    return entries;
}
}  // namespace

extern "C" {

// Real arguments are recorded as the bit patterns of their doubles.
OV_EXPORT int InputInitialColourGradientC(int count, const Entry* entries, double zMin,
                                          double zMax, const uint32_t* bins, int reliefOffered,
                                          int reliefOn, double azimuth, double inclination,
                                          uint8_t brightness, uint8_t contrast, int modeGiven,
                                          int mode, const char* path) {
    (void)modeGiven;
    (void)mode;
    int ok = count >= 0 && entries && bins && zMin <= zMax;
    if (ok) {
        kept.assign(entries, entries + count);
        keptReliefOn = reliefOn;
        keptAzimuth = azimuth;
        keptInclination = inclination;
        keptBrightness = brightness;
        keptContrast = contrast;
    }
    return static_cast<int>(Record("InputInitialColourGradientC",
                                   {count, D(zMin), D(zMax), P(bins), reliefOffered, reliefOn,
                                    D(azimuth), D(inclination)},
                                   path ? path : "", entries, count > 0 ? count : 0, ok));
}

OV_EXPORT int EditColourGradient() {
    return static_cast<int>(Record("EditColourGradient", {}, nullptr, nullptr, 0, 1));
}

OV_EXPORT int GetColourGradientSize() {
    return static_cast<int>(Record("GetColourGradientSize", {}, nullptr, nullptr, 0,
                                   static_cast<intptr_t>(Result().size())));
}

OV_EXPORT int GetColourGradientC(Entry* out, int* reliefOn, double* azimuth, double* inclination,
                                 uint8_t* brightness, uint8_t* contrast, int* mode) {
    Record("GetColourGradientC", {P(out)});
    if (!out)
        return 0;
    std::vector<Entry> entries = Result();
    std::memcpy(out, entries.data(), entries.size() * sizeof(Entry));
    if (reliefOn)
        *reliefOn = keptReliefOn;
    if (mode)
        *mode = 0;
    if (keptReliefOn) {
        if (azimuth)
            *azimuth = keptAzimuth;
        if (inclination)
            *inclination = keptInclination;
        if (brightness)
            *brightness = keptBrightness;
        if (contrast)
            *contrast = keptContrast;
    }
    return 1;
}
}
