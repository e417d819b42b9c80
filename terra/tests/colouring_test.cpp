/*
 * Checks how a grid's colour stops turn into a list of colours and how its display switches act on
 * the record and on the raster plug-in. Each test gets a fresh grid of its own, written, finished
 * and opened again by the fixture, and changes that open record directly. Plug-in calls go to a
 * module double that records them, so the tests compare the modes sent as well as the flags left
 * behind.
 */
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "module_doubles.h"
#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)";

class Colouring : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of its own, so that runs side by side never share the grid.
        std::string tab = folder.File("ramp.tab");
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kCoordSys, 0, 10, 0, 10, 11, 11, OV_GRID_NUMERIC,
                               0, ""),
                  0u);
        // The value range has to be in place before the rows are written; it spans exactly what
        // they hold, 0 in row 0 to 100 in row 10.
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        std::vector<float> row(11);
        for (uint16_t r = 0; r < 11; ++r) {
            for (int c = 0; c < 11; ++c)
                row[static_cast<size_t>(c)] = static_cast<float>(r * 10);
            ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 11, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        intptr_t opened = ovOpenGridStdCall(tab.c_str(), nullptr);
        // From here on the pointer means the reopened grid, the one TearDown closes; the record
        // used for writing is not touched after the finish call.
        grid = reinterpret_cast<GridHeader*>(opened);
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override {
        if (grid)
            ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid));
    }
    void SetStops(std::initializer_list<ColourInflection> stops) {
        // Writes the stops straight into the open record. The count goes back to 0 first, so a
        // second call in the same test replaces the earlier stops.
        NumericGridInfo* info = grid->numericInfo;
        info->inflectionCount = 0;
        for (const ColourInflection& s : stops)
            info->inflections[info->inflectionCount++] = s;
    }
    terratest::TempDir folder;
    GridHeader* grid = nullptr;
};

TEST_F(Colouring, EvenlySpacedColoursBlendTheRamp) {
    SetStops({{0, 0, 0, 255}, {100, 255, 0, 0}});
    // The filler 7 is neither end colour, so bytes that were not written stand out. Both ends of
    // the ramp are included: colour 0 is the first stop and colour 255 the last.
    std::vector<uint8_t> colours(3 * 256, 7);
    ASSERT_EQ(GetLinearSpacedColorsFromGradient(grid, 256, colours.data()), 0u);
    EXPECT_EQ(std::vector<uint8_t>(colours.begin(), colours.begin() + 3),
              (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(colours.end() - 3, colours.end()),
              (std::vector<uint8_t>{255, 0, 0}));
    for (int k = 1; k < 256; ++k) {
        EXPECT_GE(colours[3 * k], colours[3 * (k - 1)]) << k;      // red rises
        EXPECT_LE(colours[3 * k + 2], colours[3 * (k - 1) + 2]) << k;  // blue falls
        EXPECT_EQ(colours[3 * k + 1], 0) << k;
    }
    // One stop has no span to spread: nothing is written.
    SetStops({{50, 1, 2, 3}});
    std::vector<uint8_t> untouched(3 * 16, 7);
    ASSERT_EQ(GetLinearSpacedColorsFromGradient(grid, 16, untouched.data()), 0u);
    EXPECT_EQ(untouched, std::vector<uint8_t>(3 * 16, 7));
}

TEST_F(Colouring, DisplaySwitchesChooseTheModes) {
    ModuleDouble raster("ovraster.rhl");
    int marker = 0;
    // The handle is only passed on and compared, so the address of a local is enough.
    grid->rasterHandle = &marker;
    grid->dirty = 0;
    grid->displayFlags = OV_DISPLAY_RAMP_SHOWN;
    // Hiding the ramp of a grid that shows only the ramp selects shade-only mode.
    ovSetColorDisplay(grid, 0);
    ovSetColorDisplay(grid, 0);  // already hidden: nothing
    EXPECT_EQ(grid->displayFlags & OV_DISPLAY_RAMP_SHOWN, 0);
    ovSetHillShadeDisplay(grid, 1);  // ramp hidden: shade only
    ovSetColorDisplay(grid, 1);      // shading shown: ramp with shading
    ovSetHillShadeDisplay(grid, 0);  // back to the ramp alone
    auto calls = raster.Calls("rhSetDisplayMode");
    ASSERT_EQ(calls.size(), 4u);
    // Hiding the ramp sends 3, and the repeat sends nothing. Shading on with the ramp hidden sends
    // 3 again, the ramp coming back sends 2, and shading off sends 0: four calls from five
    // switches.
    const intptr_t modes[] = {3, 3, 2, 0};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].args[0], reinterpret_cast<intptr_t>(&marker));
        EXPECT_EQ(calls[i].args[1], modes[i]) << i;
    }
    EXPECT_EQ(grid->displayFlags, OV_DISPLAY_RAMP_SHOWN);
    EXPECT_EQ(grid->dirty, 1);
    // The marker and the module double end with this test body, before TearDown closes the grid,
    // so the handle must not stay in the record.
    grid->rasterHandle = nullptr;
}

TEST_F(Colouring, WithoutThePlugInOnlyTheRecordIsMarked) {
    grid->dirty = 0;
    grid->displayFlags = OV_DISPLAY_RAMP_SHOWN;
    ovSetColorDisplay(grid, 0);
    // With no raster handle set up, the ramp flag stays on, unlike in the test above, but the
    // record still becomes dirty.
    EXPECT_EQ(grid->displayFlags, OV_DISPLAY_RAMP_SHOWN);
    EXPECT_EQ(grid->dirty, 1);
}

}  // namespace
