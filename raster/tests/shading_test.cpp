// Relief shading over the colours, and the shade alone.
#include "grid_fixtures.h"
#include "relief_shading.h"

#include <gtest/gtest.h>

using namespace fixtures;
using ovraster::kNoShade;

namespace {

Rgb Shaded(Rgb colour, int shade, uint8_t brightness = 127, uint8_t contrast = 30) {
    const uint8_t in[3] = {colour.r, colour.g, colour.b};
    int tuned = ovraster::TunedShade(shade, brightness, contrast);
    if (tuned == 0 || tuned == kNoShade)
        return colour;
    uint8_t out[3];
    ovraster::ShadeColour(in, tuned, out);
    return Rgb{out[0], out[1], out[2]};
}

TEST(ReliefShading, LightTakesSaturationAndShadowTakesValue) {
    struct Case {
        Rgb colour;
        int shade;
        uint8_t brightness, contrast;
        Rgb expected;
    };
    const Case cases[] = {
        {{200, 100, 50}, 0, 127, 30, {200, 100, 50}}, // neutral
        {{255, 0, 0}, 127, 127, 30, {255, 255, 255}},
        {{255, 0, 0}, -127, 127, 30, {0, 0, 0}},
        {{0, 0, 255}, 64, 127, 30, {129, 129, 255}},
        {{0, 0, 255}, 90, 127, 60, {255, 255, 255}}, // 180, held at 127
        {{0, 255, 0}, -64, 127, 30, {0, 126, 0}},
        {{100, 100, 100}, 50, 127, 30, {100, 100, 100}}, // grey has no saturation to lose
        {{255, 0, 255}, 127, 127, 30, {255, 255, 255}},  // a hue near 360
        {{10, 0, 255}, 0, 127, 30, {10, 0, 255}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Shaded(c.colour, c.shade, c.brightness, c.contrast), c.expected)
            << c.colour << " " << c.shade;
}

TEST(ReliefShading, BrightnessAndContrastTuneTheShade) {
    EXPECT_EQ(ovraster::TunedShade(0, 127, 30), 0);
    EXPECT_EQ(ovraster::TunedShade(0, 200, 30), 73);
    EXPECT_EQ(ovraster::TunedShade(90, 127, 60), 127);
    EXPECT_EQ(ovraster::TunedShade(-7, 127, 40), -9); // -280 / 30 truncates toward zero
    EXPECT_EQ(ovraster::TunedShade(-100, 0, 30), -127);
    EXPECT_EQ(ovraster::TunedShade(kNoShade, 200, 99), kNoShade);
    // b = 200 multiplies every coloured pixel's saturation by 54/127.
    EXPECT_EQ(Shaded({0, 0, 255}, 0, 200, 30), (Rgb{147, 147, 255}));
}

// A 3 x 2 grid with ramp blue to red, its shade bytes and the given display flags.
NumericSpec ShadedGrid(uint8_t displayFlags) {
    NumericSpec spec;
    spec.ncols = 3;
    spec.xmax = 2;
    spec.ymax = 1;
    spec.zmax = 100;
    spec.displayFlags = displayFlags;
    spec.inflections = {{0, 0, 0, 255}, {100, 255, 0, 0}};
    spec.codes = {1, 1, 0, 65535, 65535, 1};
    spec.shades = {64, -128, 100, 0, -127, 127};
    return spec;
}

TEST(ShadedDisplay, ColourWithShading) {
    Scratch scratch;
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write(
        "s.grd", NumericBytes(ShadedGrid(OV_DISPLAY_SHADE_SHOWN | OV_DISPLAY_RAMP_SHOWN)))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->At(0, 0), (Rgb{129, 129, 255})); // blue lit by 64
    EXPECT_EQ(p->At(0, 1), (Rgb{0, 0, 255}));     // no shade: the ramp colour
    EXPECT_EQ(p->At(0, 2), (Rgb{255, 255, 255})); // no value: white, whatever its shade
    EXPECT_EQ(p->At(1, 0), (Rgb{255, 0, 0}));     // neutral
    EXPECT_EQ(p->At(1, 1), (Rgb{0, 0, 0}));       // red in deep shadow
    EXPECT_EQ(p->At(1, 2), (Rgb{255, 255, 255})); // blue in full light
}

TEST(ShadedDisplay, ShadeOnlyIsGreyAndIgnoresBrightness) {
    Scratch scratch;
    NumericSpec spec = ShadedGrid(OV_DISPLAY_SHADE_SHOWN);
    spec.displayBlock = true;
    spec.displayBlockFlags = 1;
    spec.brightness = 250;
    spec.contrast = 90;
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("g.grd", NumericBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->At(0, 0), (Rgb{191, 191, 191}));
    EXPECT_EQ(p->At(0, 1), (Rgb{255, 255, 255})); // no shade
    EXPECT_EQ(p->At(0, 2), (Rgb{227, 227, 227})); // shades show also where no value is
    EXPECT_EQ(p->At(1, 0), (Rgb{127, 127, 127}));
    EXPECT_EQ(p->At(1, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(p->At(1, 2), (Rgb{254, 254, 254}));
}

TEST(ShadedDisplay, TheDisplayBlockGivesBrightnessAndContrast) {
    Scratch scratch;
    NumericSpec spec = ShadedGrid(OV_DISPLAY_SHADE_SHOWN | OV_DISPLAY_RAMP_SHOWN);
    spec.codes = {1, 1, 1, 1, 1, 1};
    spec.shades = {0, 0, 0, 0, 0, 0};
    spec.displayBlock = true;
    spec.brightness = 200;
    spec.contrast = 30;
    // Without bit 0 of the block's flags, brightness and contrast are 0: shade 0 becomes -127.
    spec.displayBlockFlags = 0;
    Display off;
    ASSERT_TRUE(off.Open(scratch.Write("off.grd", NumericBytes(spec))));
    EXPECT_EQ(off.ReadAll()->At(0, 0), (Rgb{0, 0, 0}));
    spec.displayBlockFlags = 1;
    Display on;
    ASSERT_TRUE(on.Open(scratch.Write("on.grd", NumericBytes(spec))));
    EXPECT_EQ(on.ReadAll()->At(0, 0), (Rgb{147, 147, 255}));
}

} // namespace
