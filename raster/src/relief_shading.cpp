/*
 * Tunes a stored shade and lays it over a colour by way of hue, saturation and value. ToHsv
 * depends on the colour alone, so its result can be kept and passed to ShadeHsv for many cells,
 * each with its own shade from TunedShade; ShadeColour joins the two steps for a single colour.
 */
#include "relief_shading.h"

#include <algorithm>
#include <cmath>

namespace ovraster {

int TunedShade(int shade, uint8_t brightness, uint8_t contrast) {
    if (shade == kNoShade)
        return kNoShade;
    // Shade 60 at contrast 45 and brightness 137 gives 90 + 10 = 100. The clamp stops at -127, so
    // a tuned shade is never mistaken for kNoShade.
    int tuned = shade * contrast / 30 + brightness - 127;
    return std::clamp(tuned, -127, 127);
}

Hsv ToHsv(const uint8_t rgb[3]) {
    int r = rgb[0], g = rgb[1], b = rgb[2];
    int hi = std::max({r, g, b});
    int lo = std::min({r, g, b});
    double value = hi / 255.0;
    double saturation = hi == 0 ? 0.0 : static_cast<double>(hi - lo) / hi;
    double hue = 0.0;
    if (saturation != 0.0) {
        double d = hi - lo;
        double sector;
        if (r == hi)
            sector = (g - b) / d;
        else if (g == hi)
            sector = 2.0 + (b - r) / d;
        else
            sector = 4.0 + (r - g) / d;
        hue = 60.0 * sector;
        // Negative when red leads and blue exceeds green: 255, 0, 128 gives about -30, which
        // becomes 330.
        if (hue < 0.0)
            hue += 360.0;
    }
    return Hsv{hue, saturation, value};
}

void ShadeHsv(const Hsv &colour, int tunedShade, uint8_t out[3]) {
    double hue = colour.hue, saturation = colour.saturation, value = colour.value;
    // At 127 the saturation is gone, and at -127 the value is 0, which is black.
    if (tunedShade > 0)
        saturation *= 1.0 - tunedShade / 127.0;
    else
        value *= 1.0 + tunedShade / 127.0;

    double c = value * 255.0;
    double channels[3];
    if (saturation == 0.0) {
        channels[0] = channels[1] = channels[2] = c;
    } else {
        if (hue >= 360.0)
            hue = 0.0;
        // Hue and channels are never negative: truncation is the floor, without a call.
        int k = std::min(static_cast<int>(hue / 60.0), 5);
        double f = hue / 60.0 - k;
        double p = c * (1.0 - saturation);
        double q = c * (1.0 - saturation * f);
        double t = c * (1.0 - saturation * (1.0 - f));
        const double table[6][3] = {{c, t, p}, {q, c, p}, {p, c, t},
                                    {p, q, c}, {t, p, c}, {c, p, q}};
        std::copy(table[k], table[k] + 3, channels);
    }
    // Adding 0.5 rounds to nearest, and the clamp comes before the cast because a double outside
    // the byte range has no defined conversion.
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(channels[i] + 0.5, 0.0, 255.0));
}

void ShadeColour(const uint8_t rgb[3], int tunedShade, uint8_t out[3]) {
    ShadeHsv(ToHsv(rgb), tunedShade, out);
}

} // namespace ovraster
