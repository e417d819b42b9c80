// Changes from the system through the raster handle: ramps, display modes, shading bytes and
// class colours, and the refusals that leave a display as it was.
#include "grid_fixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

const Rgb kWhite{255, 255, 255}, kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0};

// A 3 x 2 grid blue to red; cell (0, 0) at zmin, (0, 1) at zmax, shade bytes when asked.
// (More cells than the 4-byte trailer, which would pass for shade bytes of a smaller grid.)
NumericSpec Numeric(bool withShades) {
    NumericSpec spec;
    spec.ncols = 3;
    spec.xmax = 2;
    spec.ymax = 1;
    spec.inflections = {{0, 0, 0, 255}, {100, 255, 0, 0}};
    spec.codes = {1, 65535, 0, 1, 0, 0};
    if (withShades)
        spec.shades = {127, 127, 0, 0, 0, 0};
    return spec;
}

ClassifiedSpec Classified() {
    ClassifiedSpec spec;
    spec.classes = {{2, kRed, "two"}, {5, kGreen, "five"}, {9, kBlue, "nine"}};
    spec.cells = {2, 5, 9, 7};
    return spec;
}

class DisplayChanges : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plain_.Open(scratch_.Write("plain.grd", NumericBytes(Numeric(false)))));
        ASSERT_TRUE(shaded_.Open(scratch_.Write("shaded.grd", NumericBytes(Numeric(true)))));
        ASSERT_TRUE(classes_.Open(scratch_.Write("classes.grc", ClassifiedBytes(Classified()))));
    }
    static Rgb First(Display &d) { return d.ReadAll()->At(0, 0); }

    Scratch scratch_;
    Display plain_, shaded_, classes_;
};

TEST_F(DisplayChanges, InflectionsReplaceTheRampAtOnce) {
    const ColourInflection green[] = {{0, 0, 255, 0}, {100, 0, 255, 0}};
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(plain_.Handle(), 2, green), 1);
    EXPECT_EQ(First(plain_), kGreen);

    // Between begin read and a row, the new table already applies.
    HostRasterObject &object = plain_.Object();
    RasterRect all{0, 0, 2, 2};
    uint32_t width;
    ASSERT_EQ(OV_NUMBERED_ENTRY(104)(&object, &all, &all, 1.0, &width), 1);
    const ColourInflection red[] = {{0, 255, 0, 0}};
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(plain_.Handle(), 1, red), 1);
    const uint8_t *pixels;
    int16_t flag;
    ASSERT_EQ(OV_NUMBERED_ENTRY(105)(&object, 0, &pixels, &flag), 1);
    EXPECT_EQ((Rgb{pixels[0], pixels[1], pixels[2]}), kRed);
    OV_NUMBERED_ENTRY(106)(&object);

    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(plain_.Handle(), 0, nullptr), 1); // all white
    EXPECT_EQ(First(plain_), kWhite);
}

TEST_F(DisplayChanges, RefusalsChangeNothing) {
    ColourInflection many[65] = {};
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(plain_.Handle(), 65, many), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(plain_.Handle(), 2, nullptr), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(classes_.Handle(), 1, many), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(classes_.Handle(), 0), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(124)(plain_.Handle(), 2, 0x00FFFFFF), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(124)(classes_.Handle(), 7, 0x00FFFFFF), 0); // 2, 5, 9 only
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(plain_.Handle(), 1), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(plain_.Handle(), 4), 0);
    EXPECT_EQ(First(plain_), kBlue);
    EXPECT_EQ(First(classes_), kRed);

    // Handles that are not live displays are never followed.
    int foreign[64] = {};
    for (void *handle : {static_cast<void *>(nullptr), static_cast<void *>(foreign),
                         static_cast<void *>(&plain_.Object())}) {
        EXPECT_EQ(OV_NUMBERED_ENTRY(120)(handle, 0, nullptr), 0);
        EXPECT_EQ(OV_NUMBERED_ENTRY(121)(handle, 0), 0);
        EXPECT_EQ(OV_NUMBERED_ENTRY(124)(handle, 2, 0), 0);
        DisplayChange change{};
        EXPECT_EQ(OV_NUMBERED_ENTRY(125)(handle, &change), 0);
    }
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(plain_.Handle(), nullptr), 0);

    // Nor is the handle of a display that was closed.
    void *closed = plain_.Handle();
    plain_.Close();
    EXPECT_EQ(OV_NUMBERED_ENTRY(120)(closed, 0, nullptr), 0);
}

TEST_F(DisplayChanges, ShadingNeedsTheShadeBytesInTheFile) {
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(plain_.Handle(), 2), 0);
    EXPECT_EQ(First(plain_), kBlue);

    // The shaded file's header does not show shading; the switch turns it on.
    EXPECT_EQ(First(shaded_), kBlue);
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(shaded_.Handle(), 2), 1);
    EXPECT_EQ(First(shaded_), kWhite); // blue in full light
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(shaded_.Handle(), 3), 1);
    EXPECT_EQ(First(shaded_), (Rgb{254, 254, 254}));
    EXPECT_EQ(OV_NUMBERED_ENTRY(121)(shaded_.Handle(), 0), 1);
    EXPECT_EQ(First(shaded_), kBlue);
}

TEST_F(DisplayChanges, ApplyDisplayChangeDoesWhatItsFlagsName) {
    const ColourInflection green[] = {{0, 0, 255, 0}};
    ColourInflection many[65] = {};

    // Flags 6 with a refused mode: the shading bytes are still stored, the result is 0.
    DisplayChange change{kDisplayChangeMode | kDisplayChangeShading, 200, 30, 0, nullptr, 2};
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(plain_.Handle(), &change), 0);
    EXPECT_EQ(First(plain_), kBlue);

    // Flags 3 with 65 inflections: the mode is not applied.
    change = DisplayChange{kDisplayChangeInflections | kDisplayChangeMode, 0, 0, 65, many, 3};
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(shaded_.Handle(), &change), 0);
    EXPECT_EQ(First(shaded_), kBlue);

    // Flags 7 as the colouring sends them: ramp, mode and shading bytes at once.
    change = DisplayChange{7, 127, 30, 1, green, 2};
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(shaded_.Handle(), &change), 1);
    std::optional<Picture> p = shaded_.ReadAll();
    EXPECT_EQ(p->At(0, 0), kWhite); // green in full light
    EXPECT_EQ(p->At(1, 0), kGreen); // shade 0: unchanged
    // Brightness 200 now takes saturation from the neutral cells as well.
    change = DisplayChange{kDisplayChangeShading, 200, 30, 0, nullptr, 0};
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(shaded_.Handle(), &change), 1);
    EXPECT_EQ(shaded_.ReadAll()->At(1, 0), (Rgb{147, 255, 147}));

    change = DisplayChange{};
    EXPECT_EQ(OV_NUMBERED_ENTRY(125)(plain_.Handle(), &change), 1);
}

TEST_F(DisplayChanges, ClassColoursChangeForTheNextRow) {
    EXPECT_EQ(OV_NUMBERED_ENTRY(124)(classes_.Handle(), 5, 0x00336699), 1);
    std::optional<Picture> p = classes_.ReadAll();
    EXPECT_EQ(p->At(0, 1), (Rgb{0x99, 0x66, 0x33}));
    EXPECT_EQ(p->At(1, 1), kWhite); // class 7 is not in the dictionary

    // A region already read shows the new colour, because rows are coloured when asked for.
    HostRasterObject &object = classes_.Object();
    RasterRect all{0, 0, 2, 2};
    uint32_t width;
    ASSERT_EQ(OV_NUMBERED_ENTRY(104)(&object, &all, &all, 1.0, &width), 1);
    EXPECT_EQ(OV_NUMBERED_ENTRY(124)(classes_.Handle(), 2, 0x00010203), 1);
    const uint8_t *pixels;
    int16_t flag;
    ASSERT_EQ(OV_NUMBERED_ENTRY(105)(&object, 0, &pixels, &flag), 1);
    EXPECT_EQ((Rgb{pixels[0], pixels[1], pixels[2]}), (Rgb{3, 2, 1}));
    OV_NUMBERED_ENTRY(106)(&object);
}

} // namespace
