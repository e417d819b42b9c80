// Stands in for the colour-gradient editor with the editor's own rules for its input and
// output, answering as a test scripts it:
//   doubleSetReturn("InputInitialColourGradientC", 0)   the editor refuses the input
//   doubleSetReturn("EditColourGradient", 0)            the user presses Cancel
//   doubleSetBytes("GetColourGradientC", stops)          the stops the user leaves (8 bytes each)
//   doubleSetBytes("EditColourGradient", EditedRelief)   relief on/off, mode, angles, brightness
//                                                        and contrast the user leaves
//   doubleSetReturn("GetColourGradientSize", n)          the size the editor reports
// Without a script OK keeps the input as it came.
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

// The relief settings a script gives EditColourGradient.
struct EditedRelief {
    int32_t reliefOn;
    int32_t mode;
    double azimuth;
    double inclination;
    uint8_t brightness;
    uint8_t contrast;
};

struct Kept {
    bool valid = false;
    std::vector<Entry> stops;
    const uint32_t* bins = nullptr;
    double zMin = 0, zMax = 0;
    EditedRelief relief{};
} kept;

intptr_t P(const void* p) { return reinterpret_cast<intptr_t>(p); }
intptr_t D(double d) { return static_cast<intptr_t>(std::bit_cast<int64_t>(d)); }
}  // namespace

extern "C" {

// Real arguments are recorded as the bit patterns of their doubles.
OV_EXPORT int InputInitialColourGradientC(int count, const Entry* entries, double zMin,
                                          double zMax, const uint32_t* bins, int reliefOffered,
                                          int reliefOn, double azimuth, double inclination,
                                          uint8_t brightness, uint8_t contrast, int modeGiven,
                                          int mode, const char* path) {
    (void)modeGiven;
    if (zMax == zMin)
        zMax = zMin + 0.00001;
    if (mode < 0 || mode > 2)
        mode = 0;
    const bool ok = !(count >= 0 && !entries) && bins && zMin < zMax;
    const intptr_t answer = Record("InputInitialColourGradientC",
                                   {count, D(zMin), D(zMax), P(bins), reliefOffered, reliefOn,
                                    D(azimuth), D(inclination)},
                                   path ? path : "", entries, count > 0 ? count : 0, ok);
    kept.valid = ok && answer != 0;
    if (kept.valid) {
        kept.stops.assign(entries, entries + (count > 0 ? count : 0));
        kept.bins = bins;
        kept.zMin = zMin;
        kept.zMax = zMax;
        kept.relief = {reliefOn, mode, azimuth, inclination, brightness, contrast};
    }
    return kept.valid ? 1 : 0;
}

OV_EXPORT int EditColourGradient() {
    const intptr_t answer =
        Record("EditColourGradient", {}, nullptr, nullptr, 0, kept.valid ? 1 : 0);
    if (!kept.valid || answer == 0)
        return 0;
    const auto& stops = doubles::BytesFor("GetColourGradientC");
    if (!stops.empty()) {
        kept.stops.resize(stops.size() / sizeof(Entry));
        std::memcpy(kept.stops.data(), stops.data(), kept.stops.size() * sizeof(Entry));
    }
    const auto& relief = doubles::BytesFor("EditColourGradient");
    if (relief.size() == sizeof(EditedRelief))
        std::memcpy(&kept.relief, relief.data(), sizeof(EditedRelief));
    return 1;
}

OV_EXPORT int GetColourGradientSize() {
    return static_cast<int>(Record("GetColourGradientSize", {}, nullptr, nullptr, 0,
                                   kept.valid ? static_cast<intptr_t>(kept.stops.size()) : 0));
}

OV_EXPORT int GetColourGradientC(Entry* out, int* reliefOn, double* azimuth, double* inclination,
                                 uint8_t* brightness, uint8_t* contrast, int* mode) {
    Record("GetColourGradientC", {P(out)});
    if (!kept.valid || !out)
        return 0;
    std::memcpy(out, kept.stops.data(), kept.stops.size() * sizeof(Entry));
    if (reliefOn)
        *reliefOn = kept.relief.reliefOn;
    if (mode)
        *mode = kept.relief.mode;
    if (kept.relief.reliefOn) {
        if (azimuth)
            *azimuth = kept.relief.azimuth;
        if (inclination)
            *inclination = kept.relief.inclination;
        if (brightness)
            *brightness = kept.relief.brightness;
        if (contrast)
            *contrast = kept.relief.contrast;
    }
    return 1;
}
}
