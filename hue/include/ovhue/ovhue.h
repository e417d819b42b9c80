// ovhue: the colour-gradient editor. A caller hands it one numeric grid's colour ramp, data
// histogram and relief-shading settings, runs the Grid Colour Tool on them and takes the
// edited result back:
//
//   InputInitialColourGradientC(...)    fills the one edit state of the process (1 or 0)
//   EditColourGradient()                runs the dialog; 1 after OK, 0 after Cancel
//   GetColourGradientSize()             the number of stops left
//   GetColourGradientC(out, ...)        the stops (ascending) and the relief settings
//
// or, for the host's macro programs, ovEditIps with one flat record. The functions are not
// re-entrant and run on the thread that owns the caller's windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ovwin/export.h"

// One colour stop as it crosses the module boundary.
struct ColourGradientEntry {
    float value;      // z value (a percentile only inside colour profiles)
    uint32_t colour;  // 0x00BBGGRR
};
static_assert(sizeof(ColourGradientEntry) == 8);
static_assert(offsetof(ColourGradientEntry, colour) == 4);

// The record of ovEditIps. The fields keep the order of the host's 76-byte record; pointers
// are 8 bytes here and every field sits at its natural alignment.
struct EditIpsData {
    uint16_t count;          // stops in inflections; updated on return
    uint8_t reserved0[6];
    uint8_t* inflections;    // 7-byte stops: f32 value, red, green, blue; rewritten on return
    double zMin;
    double zMax;
    uint8_t reserved1[16];
    uint32_t* histogram;     // 65,536 counters, counter 0 unused
    uint32_t flags;          // bit 0 relief on, bit 1 relief available, bit 2 mode given
    double azimuth;
    double inclination;
    uint8_t brightness;
    uint8_t contrast;
    uint8_t reserved2[2];
    int32_t mode;
    const char* gridPath;
};
static_assert(sizeof(EditIpsData) == 96);
static_assert(offsetof(EditIpsData, count) == 0);
static_assert(offsetof(EditIpsData, inflections) == 8);
static_assert(offsetof(EditIpsData, zMin) == 16);
static_assert(offsetof(EditIpsData, zMax) == 24);
static_assert(offsetof(EditIpsData, reserved1) == 32);
static_assert(offsetof(EditIpsData, histogram) == 48);
static_assert(offsetof(EditIpsData, flags) == 56);
static_assert(offsetof(EditIpsData, azimuth) == 64);
static_assert(offsetof(EditIpsData, inclination) == 72);
static_assert(offsetof(EditIpsData, brightness) == 80);
static_assert(offsetof(EditIpsData, contrast) == 81);
static_assert(offsetof(EditIpsData, mode) == 84);
static_assert(offsetof(EditIpsData, gridPath) == 88);

// Bits of EditIpsData::flags.
enum : uint32_t {
    kIpsReliefOn = 0x1,
    kIpsReliefAvailable = 0x2,
    kIpsModeGiven = 0x4,
};

// The stops ovEditIps writes at most: the grid's inflection table holds 64, and the caller's
// table always has room for the count it came with.
constexpr int kIpsMinimumCapacity = 64;

// The messages of the colour-gradient control (a window of class szColourControlClassName).
enum : unsigned {
    KCM_SETHISTOGRAM = 0x400,     // lParam: KcmHistogram*; result 1
    KCM_SETGRADIENT = 0x401,      // wParam count, lParam ColourGradientEntry* (values)
    KCM_GETCOUNT = 0x402,
    KCM_GETGRADIENT = 0x403,      // lParam: KcmRange*; 1 when start is outside the stops
    KCM_GETGRADIENTAS = 0x404,    // lParam: KcmKindRange*
    KCM_SETGRADIENTAS = 0x405,    // lParam: KcmKindGradient*
    KCM_REVERT = 0x406,
    KCM_SETCUSTOMCOLOURS = 0x407, // lParam: 16 u32
    KCM_GETCUSTOMCOLOURS = 0x408,
    KCM_BEGINCELLEDIT = 0x409,
    KCM_FLIP = 0x40B,
};

// Kinds of KCM_GETGRADIENTAS and KCM_SETGRADIENTAS.
enum : int32_t { kKindValue = 0, kKindPercentile = 1, kKindLoaded = 2 };

struct KcmHistogram {
    float zMin;
    float zMax;
    const uint32_t* counters;
};
struct KcmRange {
    int32_t start;
    int32_t count;
    ColourGradientEntry* dest;
};
struct KcmKindRange {
    int32_t kind;
    int32_t start;
    int32_t count;
    ColourGradientEntry* dest;
};
// A gradient by value or by percentile, of any count.
struct KcmKindGradient {
    int32_t kind;
    int32_t count;
    const ColourGradientEntry* entries;
};

extern "C" {
OV_EXPORT int32_t InputInitialColourGradientC(int32_t count, const ColourGradientEntry* entries,
                                              double zMin, double zMax, const uint32_t* histogram,
                                              int32_t reliefAvailable, int32_t reliefOn,
                                              double azimuth, double inclination,
                                              uint8_t brightness, uint8_t contrast,
                                              int32_t modeGiven, int32_t mode,
                                              const char* gridPath);
OV_EXPORT int32_t EditColourGradient();
OV_EXPORT int32_t GetColourGradientSize();
OV_EXPORT int32_t GetColourGradientC(ColourGradientEntry* out, int32_t* reliefOn,
                                     double* azimuth, double* inclination, uint8_t* brightness,
                                     uint8_t* contrast, int32_t* mode);
OV_EXPORT int32_t ovEditIps(EditIpsData* data);

// The class name of the colour-gradient control.
OV_EXPORT extern const char szColourControlClassName[];
}
