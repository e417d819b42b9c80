// Colours of numeric grids: the colour table from the inflections, the index of a stored
// code, the default ramp from the data, and what a redraw shows.
#include "colour_table.h"
#include "grid_fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace fixtures;
using ovraster::BuildColourTable;
using ovraster::ColourTable;

namespace {

Rgb Entry(const ColourTable &table, int k) {
    return Rgb{table.rgb[k][0], table.rgb[k][1], table.rgb[k][2]};
}

const Rgb kWhite{255, 255, 255};
const Rgb kBlue{0, 0, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0};

TEST(ColourTable, InterpolatesBetweenTheStops) {
    const ColourInflection stops[] = {{100, 255, 0, 0}, {0, 0, 0, 255}}; // any order
    ColourTable table;
    // Entry 0 is kept for null cells and stays white whatever the stops are. The range itself
    // covers entries 1 to 4095.
    BuildColourTable(stops, 2, 0, 100, &table);
    EXPECT_EQ(Entry(table, 0), kWhite);
    EXPECT_EQ(Entry(table, 1), kBlue);
    // Entry 2048 lies exactly halfway between entries 1 and 4095: 2047 of 4094 steps. Red and blue
    // both come to 127.5 there, and both round up to 128.
    EXPECT_EQ(Entry(table, 2048), (Rgb{128, 0, 128}));
    EXPECT_EQ(Entry(table, 4095), kRed);
}

TEST(ColourTable, ChannelsOnAnExactHalfRoundUp) {
    // With zmin 0 and zmax 4094 entry k stands for the value k - 1.5, so stops at 0 and 10
    // span the entries 1 to 11. Entry 1 + d gets c0 + (c1 - c0) x d / 10, rounded half up.
    struct Case {
        // The falling case 255 to 0 at step 3 gives 255 - 76.5 = 178.5 and expects 179, so a half
        // goes up even when the channel decreases. Steps that come out whole, such as 200 to 10 at
        // step 5, must stay exactly 105.
        int from, to, step;
        int channel;
    } cases[] = {{0, 45, 7, 32},   {0, 85, 7, 60},    {0, 165, 7, 116}, {0, 175, 7, 123},
                 {255, 0, 3, 179}, {200, 10, 5, 105}, {0, 170, 7, 119}, {0, 255, 10, 255}};
    for (const Case &c : cases) {
        const ColourInflection stops[] = {{0, static_cast<uint8_t>(c.from), 0, 0},
                                          {10, static_cast<uint8_t>(c.to), 0, 0}};
        ColourTable table;
        BuildColourTable(stops, 2, 0, 4094, &table);
        EXPECT_EQ(table.rgb[1 + c.step][0], c.channel)
            << c.from << " to " << c.to << " step " << c.step;
    }
}

TEST(ColourTable, StopsOutsideTheRange) {
    struct Case {
        const char *name;
        std::vector<ColourInflection> stops;
        float zmin, zmax;
        Rgb first, middle, last; // entries 1, 2048 and 4095
    };
    // When the stops all lie on one side of the range, the nearest one colours everything: 300
    // beats 500 although it is listed second, and -5 beats -50. In the last case the distance
    // between the stops, 6e38, is more than a float can hold, yet the middle must still come out
    // as an even mix.
    const Case cases[] = {
        {"all above zmax", {{500, 255, 0, 0}, {300, 0, 255, 0}}, 0, 100, kGreen, kGreen, kGreen},
        {"all below zmin", {{-50, 255, 0, 0}, {-5, 0, 0, 255}}, 0, 100, kBlue, kBlue, kBlue},
        // The neighbours outside the range lend their colours to its ends.
        {"one each side",
         {{-100, 0, 0, 255}, {200, 255, 0, 0}},
         0,
         100,
         kBlue,
         {128, 0, 128},
         kRed},
        {"zmin equals zmax", {{0, 0, 0, 255}, {10, 255, 0, 0}}, 5, 5, kBlue, kRed, kRed},
        {"no stops", {}, 0, 100, kWhite, kWhite, kWhite},
        {"a stop that is no number",
         {{0, 0, 0, 255}, {std::numeric_limits<float>::quiet_NaN(), 0, 255, 0}, {100, 255, 0, 0}},
         0,
         100,
         kBlue,
         {128, 0, 128},
         kRed},
        {"stops far out of range",
         {{-3e38f, 0, 0, 255}, {3e38f, 255, 0, 0}},
         0,
         100,
         kBlue,
         {128, 0, 128},
         kRed},
    };
    for (const Case &c : cases) {
        ColourTable table;
        // The case without stops passes a count of 0, and data() of an empty vector may be null,
        // so the pointer must not be read then.
        BuildColourTable(c.stops.data(), static_cast<uint16_t>(c.stops.size()), c.zmin, c.zmax,
                         &table);
        EXPECT_EQ(Entry(table, 0), kWhite) << c.name;
        EXPECT_EQ(Entry(table, 1), c.first) << c.name;
        EXPECT_EQ(Entry(table, 2048), c.middle) << c.name;
        EXPECT_EQ(Entry(table, 4095), c.last) << c.name;
    }
}

TEST(ColourIndex, CoversTheTableFromTheFirstCodeToTheLast) {
    EXPECT_EQ(ovraster::ColourIndex16(0), 0);
    // Dropping the four low bits would turn code 1 into index 0, the white entry of null cells.
    // The lowest real code must therefore land on index 1, while 32768 and 65535 give the same
    // result as the shift, 2048 and 4095.
    EXPECT_EQ(ovraster::ColourIndex16(1), 1);
    EXPECT_EQ(ovraster::ColourIndex16(32768), 2048);
    EXPECT_EQ(ovraster::ColourIndex16(65535), 4095);
    EXPECT_EQ(ovraster::ColourIndex32(0), 0);
    // The same rule holds for 4-byte codes: 1 is a value and must not fall into index 0, nor into
    // counter 0 of the census below.
    EXPECT_EQ(ovraster::ColourIndex32(1), 1);
    EXPECT_EQ(ovraster::ColourIndex32(4294967295u), 4095);
    EXPECT_EQ(ovraster::CensusCounter32(1), 1);
    EXPECT_EQ(ovraster::CensusCounter32(4294967295u), 65535);
}

TEST(DefaultRamp, OneCodeGivesFiveStopsOnConsecutiveCounters) {
    // 65532 is the highest counter that leaves room for all five stops: the last four take the
    // counters 65532 to 65535.
    for (uint32_t c : {2u, 1000u, 65532u}) {
        std::vector<uint32_t> counters(65536, 0);
        counters[c] = 40;
        ColourInflection stops[5];
        ASSERT_EQ(ovraster::DefaultRamp(counters.data(), 40, 0, 65534, stops), 5);
        // With a range of 0 to 65534 a counter stands for its own number minus 1. The first stop
        // sits at zmin and the second on the occupied counter, c - 1. The other three would fall
        // on that same counter, so each moves one further on.
        const float expected[5] = {0, c - 1.0f, float(c), c + 1.0f, c + 2.0f};
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(stops[i].value, expected[i]) << c << " stop " << i;
        EXPECT_EQ((Rgb{stops[3].red, stops[3].green, stops[3].blue}), (Rgb{255, 128, 0}));
    }
    // Counters that run out place fewer stops.
    std::vector<uint32_t> counters(65536, 0);
    // After the stop at zmin only the counters 65534 and 65535 remain, which makes three stops
    // instead of five.
    counters[65534] = 3;
    ColourInflection stops[5];
    EXPECT_EQ(ovraster::DefaultRamp(counters.data(), 3, 0, 65534, stops), 3);
    // The counters are still filled here; the cell total of 0 alone is enough to give no stops.
    EXPECT_EQ(ovraster::DefaultRamp(counters.data(), 0, 0, 65534, stops), 0);
}

TEST(DefaultRamp, FollowsThePercentagesOfTheCells) {
    std::vector<uint32_t> counters(65536, 0);
    for (uint32_t c = 1; c <= 100; ++c)
        counters[c * 100] = 1; // 100 cells, evenly spread
    ColourInflection stops[5];
    ASSERT_EQ(ovraster::DefaultRamp(counters.data(), 100, 0, 65534, stops), 5);
    EXPECT_FLOAT_EQ(stops[1].value, 2499); // the 25th cell's counter, minus 1
    // The 25th cell is in counter 25 x 100 = 2500, which stands for the value 2499.
    EXPECT_FLOAT_EQ(stops[2].value, 4999);
    // The last stop follows the highest cell, counter 10000, and not zmax, which is 65534.
    EXPECT_FLOAT_EQ(stops[4].value, 9999);
}

// A 4 x 2 grid whose columns hold the codes of 0, 1/3, 2/3 and 1 of the range.
NumericSpec Ramp4x2() {
    NumericSpec spec;
    spec.ncols = 4;
    spec.xmax = 3;
    spec.ymax = 3;
    spec.nrows = 2;
    spec.ymin = 2;
    spec.zmin = 0;
    spec.zmax = 300;
    // Codes run from 1 at zmin to 65535 at zmax, so a third of the way is 1 + 65534 / 3 =
    // 21845.67, rounded to 21846. The 0 that opens the second row is the null cell.
    spec.codes = {1, 21846, 43690, 65535, 0, 21846, 43690, 65535};
    return spec;
}

TEST(NumericDisplay, DrawsTheRampAndNullCellsWhite) {
    Scratch scratch;
    NumericSpec spec = Ramp4x2();
    spec.inflections = {{0, 0, 0, 255}, {300, 255, 0, 0}};
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("ramp.grd", NumericBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->At(0, 0), kBlue);
    // Code 21846 has index 1365, which is 1364 of 4094 steps along the ramp. Red becomes 84.96,
    // rounded to 85, and blue 170.04, rounded to 170.
    EXPECT_EQ(p->At(0, 1), (Rgb{85, 0, 170}));
    EXPECT_EQ(p->At(0, 2), (Rgb{170, 0, 85}));
    EXPECT_EQ(p->At(0, 3), kRed);
    EXPECT_EQ(p->At(1, 0), kWhite);
}

TEST(NumericDisplay, FourByteCodes) {
    Scratch scratch;
    NumericSpec spec = Ramp4x2();
    spec.dataKind = 1;
    // The second code is a third of the 4-byte range and has index 1365, the same as 21846 among
    // the 2-byte codes, so the expected colours match the previous test.
    spec.codes = {1, 1431655765, 2863311530u, 4294967295u, 0, 1, 1, 1};
    spec.inflections = {{0, 0, 0, 255}, {300, 255, 0, 0}};
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("ramp32.grd", NumericBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->At(0, 0), kBlue);
    EXPECT_EQ(p->At(0, 1), (Rgb{85, 0, 170}));
    EXPECT_EQ(p->At(0, 3), kRed);
    EXPECT_EQ(p->At(1, 0), kWhite);
}

TEST(NumericDisplay, AGridWithoutStopsGetsTheDefaultRampFromItsData) {
    Scratch scratch;
    NumericSpec spec = Ramp4x2();
    spec.version = 1.0f; // an older header: no ramp, 2-byte codes whatever the kind says
    spec.dataKind = 3;
    // This green stop has to be ignored: if it were used, the blue and red cells expected below
    // would be green.
    spec.inflections = {{0, 0, 255, 0}};
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("old.grd", NumericBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    // Seven cells: the stops fall on the codes of the columns' cells.
    EXPECT_EQ(p->At(0, 0), kBlue);
    EXPECT_EQ(p->At(1, 0), kWhite);
    EXPECT_EQ(p->At(0, 3), kRed);
    // Only a difference is asked for between the two middle columns, so their exact shades are
    // left open.
    EXPECT_NE(p->At(0, 1), p->At(0, 2));
}

TEST(NumericDisplay, AGridWithoutValuesIsWhite) {
    Scratch scratch;
    NumericSpec spec = Ramp4x2();
    // With nothing but null codes there are no cells to place a default ramp on, and opening must
    // still succeed.
    spec.codes.assign(8, 0);
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("empty.grd", NumericBytes(spec))));
    std::optional<Picture> p = display.ReadAll();
    ASSERT_TRUE(p);
    for (const auto &row : p->rows)
        for (const Rgb &c : row)
            EXPECT_EQ(c, kWhite);
}

TEST(NumericDisplay, ThinsLikeTheFullPicture) {
    Scratch scratch;
    NumericSpec spec;
    spec.ncols = 64;
    spec.nrows = 32;
    spec.xmax = 63;
    spec.ymax = 31;
    spec.zmax = 2047;
    spec.inflections = {{0, 0, 0, 0}, {2047, 255, 255, 255}};
    for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t c = 0; c < 64; ++c)
            spec.codes.push_back(1 + (r * 64 + c) * 32);
    Display display;
    ASSERT_TRUE(display.Open(scratch.Write("thin.grd", NumericBytes(spec))));
    std::optional<Picture> full = display.ReadAll();
    // The right and bottom edges are exclusive: columns 3 to 63 and rows 2 to 31, which is 61 x 30
    // cells, go into 13 x 7 pixels.
    std::optional<Picture> thin = display.Read({0, 0, 13, 7}, {3, 2, 64, 32});
    ASSERT_TRUE(full && thin);
    ASSERT_EQ(thin->width, 13u);
    // The position is truncated, not rounded, and each pixel copies one cell without averaging.
    // Pixel column 5 starts at 5 x 4.69 = 23.46, so it shows grid column 3 + 23 = 26.
    const double columnStep = 61.0 / 13, rowStep = 30.0 / 7;
    for (uint32_t i = 0; i < 7; ++i)
        for (uint32_t j = 0; j < 13; ++j)
            EXPECT_EQ(thin->At(i, j), full->At(2 + static_cast<uint32_t>(i * rowStep),
                                               3 + static_cast<uint32_t>(j * columnStep)));
}

} // namespace
