// Colour ramps: linear colours, the default ramp of a newly opened grid from the registry or
// built in, and display colours of rows.
#include "test_support.h"

#include "module_doubles.h"

#include "ovwin/registry.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace cells_test {
namespace {

using ColourTest = GridTest;

// The DefaultName value under this key names the subkey that holds the profile to use.
const char kProfiles[] = "Software\\Brivane\\Ovrelle\\GRD Profiles";

// Holds the channels as int so that a failed comparison prints numbers; uint8_t members would
// widen into it without a cast. The defaulted comparison is what EXPECT_EQ uses.
struct Colour {
    int r, g, b;
    bool operator==(const Colour &) const = default;
};

// The ramp is built by hand without a grid, because the function needs nothing but the stops and
// their count.
TEST_F(ColourTest, LinearColourBetweenTwoStops) {
    NumericGridInfo info{};
    info.inflectionCount = 2;
    info.inflections[0] = {0, 0, 0, 255};
    info.inflections[1] = {100, 255, 0, 0};
    struct Case {
        double value;
        // Fractions are cut off, not rounded: at 50 red is 127.5 and becomes 127, at 1 blue is
        // 252.45 and becomes 252. Values outside the stops take the colour of the nearer end.
        Colour colour;
    } cases[] = {{50, {127, 0, 127}}, {1, {2, 0, 252}}, {-5, {0, 0, 255}}, {250, {255, 0, 0}}};
    for (const Case &c : cases) {
        uint8_t r, g, b;
        ASSERT_EQ(ovGetRGBColorForValue(&info, c.value, &r, &g, &b), 0u);
        EXPECT_EQ((Colour{r, g, b}), c.colour) << c.value;
    }
    // Without stops there is no colour to give, so the call fails instead of returning black.
    info.inflectionCount = 0;
    uint8_t r, g, b;
    EXPECT_EQ(ovGetRGBColorForValue(&info, 1, &r, &g, &b), 0x2000016Eu);
}

TEST_F(ColourTest, LinearColourOnExactPointsOfTheRamp) {
    // Values where (c1 - c0) x (value - s0) / (s1 - s0) is a whole number give that number.
    struct Case {
        // The stops s0 and s1, their channel values c0 and c1, the value asked for, and the
        // channel expected there.
        float s0, s1;
        int c0, c1;
        double value;
        int channel;
    } cases[] = {
        {0, 10, 0, 170, 7, 119},      {0, 10, 0, 90, 7, 63},     {0, 11, 0, 55, 3, 15},
        {0, 15, 0, 150, 11, 110},     {0, 17, 0, 153, 13, 117},  {0, 11, 77, 0, 9, 14},
        {100, 110, 0, 170, 107, 119}, {-10, 0, 0, 170, -3, 119}, {0, 20, 255, 85, 14, 136},
    };
    // These cases catch a result just below a whole number. In doubles 7 / 10 x 170 comes out
    // slightly under 119, and cutting that off would give 118; the exact product 170 x 7 divided
    // by 10 gives 119.
    for (const Case &c : cases) {
        NumericGridInfo info{};
        info.inflectionCount = 2;
        // Red and blue carry the same numbers, so each case tests two channels. Some ramps fall
        // instead of rising: from 77 to 0 at 9 of 11 leaves 77 - 63 = 14.
        info.inflections[0] = {c.s0, static_cast<uint8_t>(c.c0), 0, static_cast<uint8_t>(c.c0)};
        info.inflections[1] = {c.s1, static_cast<uint8_t>(c.c1), 0, static_cast<uint8_t>(c.c1)};
        uint8_t r, g, b;
        ASSERT_EQ(ovGetRGBColorForValue(&info, c.value, &r, &g, &b), 0u);
        EXPECT_EQ(r, c.channel) << c.s0 << ".." << c.s1 << " at " << c.value;
        EXPECT_EQ(b, c.channel) << c.s0 << ".." << c.s1 << " at " << c.value;
    }
    // The middle stop of three is found the same way.
    NumericGridInfo info{};
    // The value 7 lies between the second and third stops, so the first stop's 9, 9, 9 must not
    // enter: 170, 90 and 180 times 7 / 10 give 119, 63 and 126.
    info.inflectionCount = 3;
    info.inflections[0] = {-5, 9, 9, 9};
    info.inflections[1] = {0, 0, 0, 0};
    info.inflections[2] = {10, 170, 90, 180};
    uint8_t r, g, b;
    ASSERT_EQ(ovGetRGBColorForValue(&info, 7, &r, &g, &b), 0u);
    EXPECT_EQ((Colour{r, g, b}), (Colour{119, 63, 126}));
}

TEST_F(ColourTest, StopsAndValuesThatAreNoNumberGiveAColourOfTheRamp) {
    // Comparisons with this value are false, so a search for the right pair of stops, or a clamp,
    // can fall through. The calls below fix which colour comes out then.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NumericGridInfo info{};
    info.inflectionCount = 2;
    info.inflections[0] = {nan, 10, 20, 30};
    info.inflections[1] = {10, 200, 210, 220};
    uint8_t r = 1, g = 1, b = 1;
    // Between a stop that is no number and a real one: the lower stop's colour.
    ASSERT_EQ(ovGetRGBColorForValue(&info, 5, &r, &g, &b), 0u);
    EXPECT_EQ((Colour{r, g, b}), (Colour{10, 20, 30}));
    // Both stops are real numbers from here on; now the value asked for is the one that is no
    // number, and it gives the first stop's colour.
    info.inflections[0].value = 0;
    ASSERT_EQ(ovGetRGBColorForValue(&info, std::nan(""), &r, &g, &b), 0u);
    EXPECT_EQ((Colour{r, g, b}), (Colour{10, 20, 30}));
    // A value exactly on the last stop gives that stop's own colour.
    ASSERT_EQ(ovGetRGBColorForValue(&info, 10, &r, &g, &b), 0u);
    EXPECT_EQ((Colour{r, g, b}), (Colour{200, 210, 220}));
}

TEST_F(ColourTest, StopsThatAreNoNumberAreLeftOutWhenAHeaderIsRead) {
    // A grid over 0..10 whose header holds blue at 0, a stop that is no number, and red at 10.
    GridHeader *made = CreateNumeric("nan.tab", 4, 3, 0, 10);
    // The range 0 to 10 matches the outer stops, so the first and last cells of a row take the
    // pure end colours.
    ASSERT_NE(made, nullptr);
    const ColourInflection stops[3] = {
        {0, 0, 0, 255}, {std::numeric_limits<float>::quiet_NaN(), 0, 255, 0}, {10, 255, 0, 0}};
    // Setting the stops does not filter them: all three reach the file, as the checks at 0x204 and
    // 0x206 show. Leaving one out is the work of the code that reads the header.
    ASSERT_EQ(ovSetInflections(made, 3, stops), 0u);
    const std::vector<float> row = {0, 2.5f, 5, 10};
    for (uint16_t r = 0; r < 3; ++r)
        ASSERT_EQ(ovWriteGRDRow(made, r, 0, 4, row.data()), 0u);
    const std::string path = made->path;
    ASSERT_EQ(ovFinishGridCreate(made), 0u);
    const std::string bytes = ReadFile(path);
    // Makes sure the file really holds three stops with the bad one second; otherwise the reading
    // part below would pass without testing anything.
    ASSERT_EQ(At<uint16_t>(bytes, 0x204), 3);
    ASSERT_TRUE(std::isnan(At<float>(bytes, 0x206 + sizeof(ColourInflection))));
    // With OV_WRITE_FUZZ_REPRODUCERS set to a folder the file is kept there, as it was made
    // for the repository.
    if (const char *target = std::getenv("OV_WRITE_FUZZ_REPRODUCERS"))
        WriteFile(std::string(target) + "/grid_nan_stop.grd", bytes);

    // The file made here and the stored one, opened from a copy so that nothing is written
    // beside the stored one.
    const std::string stored =
        ReadFile(std::string(OV_SOURCE_DIR) + "/tests/fuzz-reproducers/grid_nan_stop.grd");
    // A missing stored file reads as empty and must stop the test, not count as a grid.
    ASSERT_FALSE(stored.empty());
    WriteFile(Path("stored.grd"), stored);
    for (const std::string &file : {path, Path("stored.grd")}) {
        SCOPED_TRACE(file);
        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(file.c_str(), nullptr));
        ASSERT_NE(grid, nullptr);
        // Closed on every way out, so that a failure here leaves no grid open for the others.
        std::unique_ptr<GridHeader, void (*)(GridHeader *)> open(
            grid, [](GridHeader *g) { EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(g)), 0u); });
        const NumericGridInfo &info = *grid->numericInfo;
        // Two of the three stored stops remain and move up, so the red stop is now at position 1.
        ASSERT_EQ(+(info.inflectionCount), 2);
        EXPECT_EQ(+(info.inflections[0].value), 0.0f);
        EXPECT_EQ(+(info.inflections[1].value), 10.0f);
        EXPECT_EQ(
            (Colour{info.inflections[1].red, info.inflections[1].green, info.inflections[1].blue}),
            (Colour{255, 0, 0}));
        int32_t host = 0;
        ASSERT_EQ(MBGetRGBColorForValue(grid, 5, &host), 0u);
        // Halfway between blue and red both channels are 127.5, cut to 127. Green stays 0, which
        // shows that the dropped green stop no longer takes part.
        EXPECT_EQ(host, 127 * 65536 + 127);
        uint32_t colours[4] = {};
        ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, 0, colours), 0u);
        EXPECT_EQ(colours[0], 0xFF0000u); // blue, 0x00BBGGRR
        EXPECT_EQ(colours[3], 0x0000FFu); // red
    }
}

TEST_F(ColourTest, SetInflectionsTakesOneTo63Stops) {
    GridHeader *grid = CreateNumeric("stops.tab", 2, 2, 0, 1);
    ASSERT_NE(grid, nullptr);
    std::vector<ColourInflection> stops(64, ColourInflection{1, 2, 3, 4});
    // Too many stops are ignored, not reported: the call returns 0, and only the unchanged count
    // and dirty mark show that nothing was stored.
    EXPECT_EQ(ovSetInflections(grid, 64, stops.data()), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 0);
    EXPECT_EQ(+(grid->dirty), 0);
    EXPECT_EQ(ovSetInflections(grid, 63, stops.data()), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 63);
    EXPECT_EQ(+(grid->dirty), 1);

    // Host records of 8 bytes give the same ramp as packed stops.
    uint8_t records[16] = {};
    // A stop has 7 bytes of content. The host records are 8 bytes apart, so the second starts at
    // byte 8 and the last byte of each is padding that must not be taken over.
    const ColourInflection packed[2] = {{-1.5f, 9, 8, 7}, {2.5f, 1, 2, 3}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(records + 8 * i, &packed[i], 7);
    // Unlike the usual twins, this name has its own parameter layout: it takes the 8-byte records
    // and packs them into the header.
    ASSERT_EQ(ovSetInflectionsStdCall(grid, 2, records), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    // Comparing the raw bytes proves that the padding has been removed; a plain copy of the 16
    // bytes would shift the second stop by one.
    EXPECT_EQ(std::memcmp(grid->numericInfo->inflections, packed, sizeof packed), 0);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ColourTest, NewGridWithoutProfileGetsTheBuiltInRampAndTellsTheDisplay) {
    ModuleDouble raster("ovraster.rhl");
    ModuleDouble desk("ovdesk.dll");
    // Gives the double the size of one stop, so that the stops passed by address are recorded as
    // bytes for the comparison below.
    raster.SetElementSize("rhSetInflections", sizeof(ColourInflection));
    std::vector<std::vector<float>> rows(3, std::vector<float>(40));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 40; ++c)
            rows[r][c] = static_cast<float>(r * 40 + c);
    // The cells hold 0 to 119, one of each, so they are spread evenly and the middle stop can be
    // expected near 60.
    std::string path = MakeNumericFile("ramp.tab", rows, 0, 119);
    void *display = reinterpret_cast<void *>(0x5150);
    intptr_t id = ovOpenGrid(path.c_str(), display);
    // With a display handle the result is an id. It is 1 because no other grid holds an id at this
    // point; a grid left open by another test would change it.
    ASSERT_EQ(id, 1);
    GridHeader *grid = ovGetGridHeaderFromID(1);
    const NumericGridInfo &info = *grid->numericInfo;
    ASSERT_EQ(+(info.inflectionCount), 5);
    const Colour expected[5] = {
        {0, 0, 255}, {0, 255, 255}, {255, 255, 0}, {255, 124, 0}, {255, 0, 0}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            (Colour{info.inflections[i].red, info.inflections[i].green, info.inflections[i].blue}),
            expected[i]);
    EXPECT_NEAR(+(info.inflections[0].value), 0, 1e-6);
    // The tolerance is wide here because the inner stops depend on how the values are spread; the
    // two end stops must match the range closely.
    EXPECT_NEAR(+(info.inflections[2].value), 60, 1);
    EXPECT_NEAR(+(info.inflections[4].value), 119, 1e-3);
    EXPECT_NE(+(info.histogram), nullptr);

    auto calls = raster.Calls("rhSetInflections");
    // The display gets the whole ramp in one call, with the handle first and the number of stops
    // second.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<intptr_t>(display));
    EXPECT_EQ(calls[0].args[1], 5);
    ASSERT_EQ(calls[0].bytes.size(), 5 * sizeof(ColourInflection));
    EXPECT_EQ(std::memcmp(calls[0].bytes.data(), info.inflections, calls[0].bytes.size()), 0);
    EXPECT_EQ(desk.Count("ovRefreshMI"), 1);

    // The ramp is in the file at once.
    std::string bytes = ReadFile(path);
    // Read before the grid is closed, so the ramp must have been written during opening.
    EXPECT_EQ(At<uint16_t>(bytes, 0x204), 5);
    EXPECT_EQ(ovCloseGrid(id), 0u);
}

TEST_F(ColourTest, RegistryProfileByPercentOrByValue) {
    std::string profile = std::string(kProfiles) + "\\Two";
    ASSERT_TRUE(win::RegWriteString(kProfiles, "DefaultName", "Two"));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Entries", 2));
    // A stop's value is stored in the registry as the four raw bytes of a float, hence the binary
    // type; the colours are plain numbers.
    auto four = [](float v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    ASSERT_TRUE(win::RegWriteBinary(profile, "Value1", four(0)));
    ASSERT_TRUE(win::RegWriteBinary(profile, "Value2", four(100)));
    // Registry colours are 0x00BBGGRR, so 0x00112233 is red 33, green 22, blue 11. Entries are
    // numbered from 1.
    ASSERT_TRUE(win::RegWriteDWord(profile, "Colour1", 0x00112233));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Colour2", 0x00445566));

    struct Case {
        const char *type;
        float first, last;
    } cases[] = {{"Percent", -3, 7}, {"Values", 0, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(win::RegWriteString(profile, "Type", c.type));
        // The file is made anew for each type, since the ramp stored by the first opening would
        // otherwise still be in it.
        std::string path = MakeNumericFile("p.tab", {{-3, 0}, {5, 7}}, -3, 7);
        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
        ASSERT_NE(grid, nullptr);
        const NumericGridInfo &info = *grid->numericInfo;
        ASSERT_EQ(+(info.inflectionCount), 2);
        EXPECT_NEAR(+(info.inflections[0].value), c.first, 1e-3);
        EXPECT_NEAR(+(info.inflections[1].value), c.last, 1e-3);
        EXPECT_EQ(
            (Colour{info.inflections[0].red, info.inflections[0].green, info.inflections[0].blue}),
            (Colour{0x33, 0x22, 0x11}));
        EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    }
}

TEST_F(ColourTest, LongProfilesKeep64StopsAndIncompleteOnesFallBack) {
    std::string profile = std::string(kProfiles) + "\\Long";
    ASSERT_TRUE(win::RegWriteString(kProfiles, "DefaultName", "Long"));
    ASSERT_TRUE(win::RegWriteString(profile, "Type", "Values"));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Entries", 70));
    // Entry n has the value n and the colour n, which is a red of n, so a stop shows which entry
    // it came from.
    for (uint32_t n = 1; n <= 70; ++n) {
        float v = static_cast<float>(n);
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        ASSERT_TRUE(win::RegWriteBinary(profile, "Value" + std::to_string(n), b));
        ASSERT_TRUE(win::RegWriteDWord(profile, "Colour" + std::to_string(n), n));
    }
    std::string path = MakeNumericFile("long.tab", {{0, 1}, {2, 3}}, 0, 3);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    // The first 64 of 70 entries are kept. This is one more than ovSetInflections takes, so the
    // two limits must not be treated as one.
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 64);
    EXPECT_EQ(+(grid->numericInfo->inflections[63].value), 64.0f);
    EXPECT_EQ(+(grid->numericInfo->inflections[63].red), 64);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);

    // A stop of the wrong type makes the profile incomplete: the built-in ramp is used.
    ASSERT_TRUE(win::RegWriteString(profile, "Colour2", "red"));
    path = MakeNumericFile("long.tab", {{0, 1}, {2, 3}}, 0, 3);
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    // One bad entry rejects the whole profile: the result is the five built-in stops, not the 69
    // good ones.
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 5);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    // The name now points to a subkey that does not exist, which leads to the same built-in ramp.
    ASSERT_TRUE(win::RegWriteString(kProfiles, "DefaultName", "Missing"));
    path = MakeNumericFile("long.tab", {{0, 1}, {2, 3}}, 0, 3);
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 5);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(ColourTest, DisplayColoursOfRowsWithAndWithoutRelief) {
    GridHeader *grid = CreateNumeric("rgb.tab", 4, 2, 0, 100);
    ASSERT_NE(grid, nullptr);
    const ColourInflection stops[2] = {{0, 0, 0, 255}, {100, 255, 0, 0}};
    ASSERT_EQ(ovSetInflections(grid, 2, stops), 0u);
    // The last cell holds -1e37, which is read as null and shown white whatever the mode.
    const float top[4] = {0, 50, 100, -1e37f};
    ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 4, top), 0u);
    // Relief bytes after the cells: 0 for the first row's cells.
    std::string shade(8, '\0');
    // One relief byte for each cell: 0, 0x80, 100 and 0 for the first row. 0x80 is written as -128
    // because char may be signed.
    shade[1] = static_cast<char>(-128);
    shade[2] = static_cast<char>(100);
    std::string path = grid->path;
    ASSERT_EQ(ovFastAccess(grid, 0), 0u);
    {
        // The block closes the stream at its end, so the bytes are in the file before the grid
        // reads it again.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The relief lies behind the 1024 header bytes and the 16 bytes of the 8 cells.
        f.seekp(1024 + 16);
        f.write(shade.data(), 8);
    }
    uint32_t colours[4];
    // Until the display flags say that relief is stored and shown, the three modes give the same
    // plain colours.
    for (int16_t mode : {0, 1, 2}) {
        ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, mode, colours), 0u);
        EXPECT_EQ(colours[0], 0xFF0000u); // blue in 0x00BBGGRR
        EXPECT_EQ(colours[1], 0x7F007Fu);
        EXPECT_EQ(colours[2], 0x0000FFu);
        EXPECT_EQ(colours[3], 0xFFFFFFu);
    }
    grid->displayFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN;
    // Mode 2 shows the relief alone as grey. The results equal 127 plus the byte taken as
    // unsigned: 0 gives 127, 0x80 gives 255 and 100 gives 227. The null cell is white although its
    // relief byte is 0.
    ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, 2, colours), 0u);
    EXPECT_EQ(colours[0], 0x7F7F7Fu);
    EXPECT_EQ(colours[1], 0xFFFFFFu);
    EXPECT_EQ(colours[2], 227u * 0x010101u);
    EXPECT_EQ(colours[3], 0xFFFFFFu);
    grid->numericInfo->shadeBrightness = 127;
    grid->numericInfo->shadeContrast = 30;
    // Mode 1 joins the colour with the relief, so a cell without shade must come out as its plain
    // ramp colour.
    ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, 1, colours), 0u);
    EXPECT_EQ(colours[0], 0xFF0000u); // shade 0 with neutral brightness keeps the colour
    EXPECT_EQ(colours[3], 0xFFFFFFu);
    uint32_t block[8];
    ASSERT_EQ(ovReadGridRGBBlock(grid, 0, 0, 2, 4, 0, block), 0u);
    // The block holds two rows of four, so position 4 is the first cell of row 1. That row was not
    // written and is null, hence white.
    EXPECT_EQ(block[4], 0xFFFFFFu);
    // The grid has rows 0 and 1, so row 2 is refused.
    EXPECT_EQ(ovReadGridRGBRow(grid, 2, 0, 1, 0, colours), 0x20000185u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

} // namespace
} // namespace cells_test
