// Relief shading for display: the stored shade byte of a cell (-128 none, -127 deep shadow
// to 127 full light) tuned by the grid's brightness and contrast and laid over its colour by
// taking saturation away in the light and value away in the shadow.
#pragma once
#include <cstdint>

namespace ovraster {

constexpr int kNoShade = -128;

// The shade after brightness b and contrast c (b = 127, c = 30 keep it), within -127..127;
// kNoShade stays.
int TunedShade(int shade, uint8_t brightness, uint8_t contrast);

// The colour `rgb` under a tuned shade (neither 0 nor kNoShade), into out.
void ShadeColour(const uint8_t rgb[3], int tunedShade, uint8_t out[3]);

// The same in two steps, so that the hexcone form of a colour is found once per colour.
struct Hsv {
    double hue;        // degrees, 0 to 360
    double saturation; // 0 to 1
    double value;      // 0 to 1
};
Hsv ToHsv(const uint8_t rgb[3]);
void ShadeHsv(const Hsv &colour, int tunedShade, uint8_t out[3]);

// The grey of a shade alone: white for kNoShade, else shade + 127 in every channel.
inline void ShadeGrey(int shade, uint8_t out[3]) {
    uint8_t grey = shade == kNoShade ? 255 : static_cast<uint8_t>(shade + 127);
    out[0] = out[1] = out[2] = grey;
}

} // namespace ovraster
