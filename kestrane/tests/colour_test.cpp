// Colours and order of the scene drawing: ramps, the colour table, the default ramp.
#include <gtest/gtest.h>

#include "scene_colours.h"
#include "test_support.h"

using namespace kestrane;
using namespace kestrane_test;

namespace {

TEST(Ramps, TwoStopsInterpolateAcrossThePixels) {
    const RampEntry e[2] = {{0.0f, 255, 0, 0}, {10.0f, 0, 0, 255}};
    uint32_t p[11] = {};
    RampRow(p, 11, e, 2, 0.0f, 10.0f);
    EXPECT_EQ(p[0], 0x0000FFu);
    EXPECT_EQ(p[5], 0x800080u);
    EXPECT_EQ(p[10], 0xFF0000u);
    // Stops beyond the span give the end colours.
    uint32_t q[11] = {};
    RampRow(q, 11, e, 2, 20.0f, 30.0f);
    EXPECT_EQ(q[0], 0xFF0000u);
    EXPECT_EQ(q[10], 0xFF0000u);
    // Two stops on one pixel take no step instead of dividing by zero.
    const RampEntry same[3] = {{0.0f, 255, 0, 0}, {0.01f, 0, 255, 0}, {10.0f, 0, 0, 255}};
    uint32_t r[11] = {};
    RampRow(r, 11, same, 3, 0.0f, 10.0f);
    EXPECT_EQ(r[10], 0xFF0000u);
    EXPECT_EQ(r[0], 0x00FF00u);
}

TEST(Ramps, OneEntryFillsEveryPixel) {
    const RampEntry e{5.0f, 1, 2, 3};
    std::vector<uint32_t> p(65535, 0);
    RampRow(p.data(), 65535, &e, 1, 0.0f, 100.0f);
    for (uint32_t v : p)
        ASSERT_EQ(v, 0x030201u);
}

TEST(Ramps, ColourTableEntryZeroIsWhite) {
    auto doc = MakeDocument();
    ASSERT_TRUE(doc->AllocateSceneBuffers());
    GridLayer grid;
    grid.zmin = 0;
    grid.zmax = 100;
    grid.inflections = {{0.0f, 0x0000FF}, {100.0f, 0xFF0000}};
    doc->BuildColourTable(grid);
    EXPECT_EQ(doc->colourTable[0], 1.0f);
    EXPECT_EQ(doc->colourTable[1], 1.0f);
    EXPECT_EQ(doc->colourTable[2], 1.0f);
    EXPECT_EQ(doc->colourTable[3], 1.0f); // code 1: red
    EXPECT_EQ(doc->colourTable[5], 0.0f);
    EXPECT_EQ(doc->colourTable[65535 * 3 + 2], 1.0f); // code 65,535: blue
}

TEST(Ramps, GridsAreDrawnLowestFirst) {
    std::vector<GridLayer> grids(3);
    grids[0].Height = 0, grids[0].SkirtHeight = 0.2;
    grids[1].Height = 0, grids[1].SkirtHeight = 0.2;
    grids[2].Height = 0.1, grids[2].SkirtHeight = 0;
    EXPECT_EQ(OrderGrids(grids), (std::vector<int>{2, 0, 1}));
}

TEST(Ramps, DefaultRampOfAnAllNullGrid) {
    auto doc = MakeDocument();
    ASSERT_TRUE(doc->AllocateSceneBuffers());
    GridLayer grid;
    grid.ncols = grid.nrows = 3;
    grid.heights.assign(9, 0);
    grid.zmin = 0;
    grid.zmax = 65534;
    doc->DefaultColourRamp(grid);
    ASSERT_EQ(grid.inflections.size(), 5u);
    const float codes[5] = {1, 0, 0, 0, 65535};
    const uint32_t colours[5] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grid.inflections[i].value, codes[i] - 1) << i; // value = code - 1 here
        EXPECT_EQ(grid.inflections[i].colour, colours[i]) << i;
    }
    EXPECT_TRUE(doc->histogram.empty());
    // Percentiles of a grid with values: codes 1 and 3 once each, 2 twice.
    grid.heights = {1, 2, 2, 3, 0, 0, 0, 0, 0};
    doc->BuildHistogram(grid);
    EXPECT_EQ(doc->nonNullCount, 4u);
    EXPECT_EQ(doc->PercentileCode(50.0f), 2);
    EXPECT_EQ(doc->PercentileCode(75.0f), 2);
    EXPECT_EQ(doc->PercentileCode(99.0f), 2); // target 3: code 1 takes 1, code 2 the rest
    EXPECT_EQ(doc->PercentileCode(25.0f), 1);
    EXPECT_EQ(doc->PercentileCode(100.0f), 65535);
}

} // namespace
