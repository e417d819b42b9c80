// Colouring a grid when no colour-gradient editor lies beside the grid library. This program
// runs on copies of the libraries in a folder without ovhue (the program directory holds the
// real editor).
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const char* kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)";

TEST(Colouring, WithoutTheEditorTheGridStillGetsItsDefaultRamp) {
    terratest::TempDir folder;
    const std::string tab = folder.File("ramp.tab");
    GridHeader* grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kCoordSys, 0, 10, 0, 10, 11, 11, OV_GRID_NUMERIC,
                           0, ""),
              0u);
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 100;
    std::vector<float> row(11);
    for (uint16_t r = 0; r < 11; ++r) {
        for (int c = 0; c < 11; ++c)
            row[static_cast<size_t>(c)] = static_cast<float>(r * 10);
        ASSERT_EQ(ovWriteGRDRow(grid, r, 0, 11, row.data()), 0u);
    }
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    grid = reinterpret_cast<GridHeader*>(ovOpenGridStdCall(tab.c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    grid->numericInfo->inflectionCount = 0;
    EXPECT_EQ(ovColorizeGRD(grid, 0, -1), 0x200001F4u);
    EXPECT_EQ(+grid->numericInfo->inflectionCount, 5);
    EXPECT_NE(+grid->numericInfo->histogram, nullptr);
    ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid));
}

}  // namespace
