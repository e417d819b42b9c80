/*
 * Models one shared 256-slot colour table and tells which colours a palette shows in it. Realise
 * passes each logical colour through Map, which changes the process-wide slots, so the order of
 * calls matters: a foreground call frees the middle slots first, a background call takes what is
 * left. A depth override feeds the test for a palette display.
 */
#include "display_palette.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace hue {

namespace {

int g_depth = 0;

// The fixed colours of an 8-bit display: the first ten and the last ten slots.
constexpr QRgb kLow[10] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080,
                           0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFFC0DCC0, 0xFFA6CAF0};
constexpr QRgb kHigh[10] = {0xFFFFFBF0, 0xFFA0A0A4, 0xFF808080, 0xFFFF0000, 0xFF00FF00,
                            0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

int Distance(QRgb a, QRgb b) {
    const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

}  // namespace

int DisplayColourDepth() {
    if (g_depth > 0)
        return g_depth;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the depth reads as 24, so DisplayHasPalette gives false.
    return screen ? screen->depth() : 24;
}

void SetDisplayColourDepth(int bitsPerPixel) {
    g_depth = bitsPerPixel > 0 ? bitsPerPixel : 0;
}

bool DisplayHasPalette() {
    return DisplayColourDepth() <= 8;
}

SystemPalette& SystemPalette::Instance() {
    static SystemPalette palette;
    return palette;
}

SystemPalette::SystemPalette() {
    Reset();
}

void SystemPalette::Reset() {
    for (int i = 0; i < kSlots; ++i) {
        const bool low = i < kStatic / 2, high = i >= kSlots - kStatic / 2;
        // Slots 0 to 9 take kLow and 246 to 255 take kHigh, so slot 246 gets kHigh[0].
        slots_[i] = low ? kLow[i] : high ? kHigh[i - (kSlots - kStatic / 2)] : 0xFF000000;
        used_[i] = low || high;
    }
    foreground_ = nullptr;
}

void SystemPalette::Release(const void* owner) {
    if (owner && foreground_ == owner)
        foreground_ = nullptr;
}

// An exact colour already there, else a free slot while one is left, else the nearest.
QRgb SystemPalette::Map(QRgb colour) {
    colour |= 0xFF000000u;
    int nearest = 0, best = std::numeric_limits<int>::max(), free = -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!used_[i]) {
            if (free < 0)
                free = i;
            continue;
        }
        const int d = Distance(colour, slots_[i]);
        if (d < best)
            best = d, nearest = i;
    }
    // A distance of 0 reuses the slot, so repeated colours cost one slot. With none free the
    // nearest wins, a tie going to the lowest index.
    if (best == 0 || free < 0)
        return slots_[nearest];
    slots_[free] = colour;
    used_[free] = true;
    return colour;
}

std::vector<QRgb> SystemPalette::Realise(const std::vector<QRgb>& logical, bool foreground,
                                         const void* owner) {
    if (foreground) {
        // Only the flags are cleared: Map skips unused slots, so the old colours left in them
        // cannot match.
        for (int i = kStatic / 2; i < kSlots - kStatic / 2; ++i)
            used_[i] = false;
        foreground_ = owner;
    }
    std::vector<QRgb> shown;
    shown.reserve(logical.size());
    for (const QRgb colour : logical)
        shown.push_back(Map(colour));
    return shown;
}

}  // namespace hue
