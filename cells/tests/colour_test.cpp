// Colour ramps: linear colours, the default ramp of a newly opened grid from the registry or
// built in, and display colours of rows.
#include "test_support.h"

#include "module_doubles.h"

#include "ovwin/registry.h"

namespace cells_test {
namespace {

using ColourTest = GridTest;

const char kProfiles[] = "Software\\Brivane\\Ovrelle\\GRD Profiles";

struct Colour {
    int r, g, b;
    bool operator==(const Colour &) const = default;
};

TEST_F(ColourTest, LinearColourBetweenTwoStops) {
    NumericGridInfo info{};
    info.inflectionCount = 2;
    info.inflections[0] = {0, 0, 0, 255};
    info.inflections[1] = {100, 255, 0, 0};
    struct Case {
        double value;
        Colour colour;
    } cases[] = {{50, {127, 0, 127}}, {1, {2, 0, 252}}, {-5, {0, 0, 255}}, {250, {255, 0, 0}}};
    for (const Case &c : cases) {
        uint8_t r, g, b;
        ASSERT_EQ(ovGetRGBColorForValue(&info, c.value, &r, &g, &b), 0u);
        EXPECT_EQ((Colour{r, g, b}), c.colour) << c.value;
    }
    info.inflectionCount = 0;
    uint8_t r, g, b;
    EXPECT_EQ(ovGetRGBColorForValue(&info, 1, &r, &g, &b), 0x2000016Eu);
}

TEST_F(ColourTest, SetInflectionsTakesOneTo63Stops) {
    GridHeader *grid = CreateNumeric("stops.tab", 2, 2, 0, 1);
    ASSERT_NE(grid, nullptr);
    std::vector<ColourInflection> stops(64, ColourInflection{1, 2, 3, 4});
    EXPECT_EQ(ovSetInflections(grid, 64, stops.data()), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 0);
    EXPECT_EQ(+(grid->dirty), 0);
    EXPECT_EQ(ovSetInflections(grid, 63, stops.data()), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 63);
    EXPECT_EQ(+(grid->dirty), 1);

    // Host records of 8 bytes give the same ramp as packed stops.
    uint8_t records[16] = {};
    const ColourInflection packed[2] = {{-1.5f, 9, 8, 7}, {2.5f, 1, 2, 3}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(records + 8 * i, &packed[i], 7);
    ASSERT_EQ(ovSetInflectionsStdCall(grid, 2, records), 0u);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 2);
    EXPECT_EQ(std::memcmp(grid->numericInfo->inflections, packed, sizeof packed), 0);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

TEST_F(ColourTest, NewGridWithoutProfileGetsTheBuiltInRampAndTellsTheDisplay) {
    ModuleDouble raster("ovraster.rhl");
    ModuleDouble desk("ovdesk.dll");
    raster.SetElementSize("rhSetInflections", sizeof(ColourInflection));
    std::vector<std::vector<float>> rows(3, std::vector<float>(40));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 40; ++c)
            rows[r][c] = static_cast<float>(r * 40 + c);
    std::string path = MakeNumericFile("ramp.tab", rows, 0, 119);
    void *display = reinterpret_cast<void *>(0x5150);
    intptr_t id = ovOpenGrid(path.c_str(), display);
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
    EXPECT_NEAR(+(info.inflections[2].value), 60, 1);
    EXPECT_NEAR(+(info.inflections[4].value), 119, 1e-3);
    EXPECT_NE(+(info.histogram), nullptr);

    auto calls = raster.Calls("rhSetInflections");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<intptr_t>(display));
    EXPECT_EQ(calls[0].args[1], 5);
    ASSERT_EQ(calls[0].bytes.size(), 5 * sizeof(ColourInflection));
    EXPECT_EQ(std::memcmp(calls[0].bytes.data(), info.inflections, calls[0].bytes.size()), 0);
    EXPECT_EQ(desk.Count("ovRefreshMI"), 1);

    // The ramp is in the file at once.
    std::string bytes = ReadFile(path);
    EXPECT_EQ(At<uint16_t>(bytes, 0x204), 5);
    EXPECT_EQ(ovCloseGrid(id), 0u);
}

TEST_F(ColourTest, RegistryProfileByPercentOrByValue) {
    std::string profile = std::string(kProfiles) + "\\Two";
    ASSERT_TRUE(win::RegWriteString(kProfiles, "DefaultName", "Two"));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Entries", 2));
    auto four = [](float v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    ASSERT_TRUE(win::RegWriteBinary(profile, "Value1", four(0)));
    ASSERT_TRUE(win::RegWriteBinary(profile, "Value2", four(100)));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Colour1", 0x00112233));
    ASSERT_TRUE(win::RegWriteDWord(profile, "Colour2", 0x00445566));

    struct Case {
        const char *type;
        float first, last;
    } cases[] = {{"Percent", -3, 7}, {"Values", 0, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(win::RegWriteString(profile, "Type", c.type));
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
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 64);
    EXPECT_EQ(+(grid->numericInfo->inflections[63].value), 64.0f);
    EXPECT_EQ(+(grid->numericInfo->inflections[63].red), 64);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);

    // A stop of the wrong type makes the profile incomplete: the built-in ramp is used.
    ASSERT_TRUE(win::RegWriteString(profile, "Colour2", "red"));
    path = MakeNumericFile("long.tab", {{0, 1}, {2, 3}}, 0, 3);
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+(grid->numericInfo->inflectionCount), 5);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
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
    const float top[4] = {0, 50, 100, -1e37f};
    ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 4, top), 0u);
    // Relief bytes after the cells: 0 for the first row's cells.
    std::string shade(8, '\0');
    shade[1] = static_cast<char>(-128);
    shade[2] = static_cast<char>(100);
    std::string path = grid->path;
    ASSERT_EQ(ovFastAccess(grid, 0), 0u);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1024 + 16);
        f.write(shade.data(), 8);
    }
    uint32_t colours[4];
    for (int16_t mode : {0, 1, 2}) {
        ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, mode, colours), 0u);
        EXPECT_EQ(colours[0], 0xFF0000u); // blue in 0x00BBGGRR
        EXPECT_EQ(colours[1], 0x7F007Fu);
        EXPECT_EQ(colours[2], 0x0000FFu);
        EXPECT_EQ(colours[3], 0xFFFFFFu);
    }
    grid->displayFlags = OV_DISPLAY_SHADE_STORED | OV_DISPLAY_SHADE_SHOWN;
    ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, 2, colours), 0u);
    EXPECT_EQ(colours[0], 0x7F7F7Fu);
    EXPECT_EQ(colours[1], 0xFFFFFFu);
    EXPECT_EQ(colours[2], 227u * 0x010101u);
    EXPECT_EQ(colours[3], 0xFFFFFFu);
    grid->numericInfo->shadeBrightness = 127;
    grid->numericInfo->shadeContrast = 30;
    ASSERT_EQ(ovReadGridRGBRow(grid, 0, 0, 4, 1, colours), 0u);
    EXPECT_EQ(colours[0], 0xFF0000u); // shade 0 with neutral brightness keeps the colour
    EXPECT_EQ(colours[3], 0xFFFFFFu);
    uint32_t block[8];
    ASSERT_EQ(ovReadGridRGBBlock(grid, 0, 0, 2, 4, 0, block), 0u);
    EXPECT_EQ(block[4], 0xFFFFFFu);
    EXPECT_EQ(ovReadGridRGBRow(grid, 2, 0, 1, 0, colours), 0x20000185u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

} // namespace
} // namespace cells_test
