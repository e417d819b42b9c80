/*
 * Runs ovPolygonsGrid, which spreads the value of each region over the cells whose centres it
 * covers, and checks the grid file it writes. The share of a cell is the value divided by the
 * region's whole cell count, including cells beyond the working extent. Cells covered by no region
 * hold the null value. The fixture's Run writes the region table and makes the call, after which a
 * test opens the output and compares single cells, the lattice or the colour stops.
 */
#include "census_test_support.h"
#include "ovcensus/ovcensus.h"

#include "ovwin/last_error.h"

#include <cmath>

namespace {

using censustest::Box;
using censustest::Row;
namespace fs = std::filesystem;

// The value that a cell without data reads back as; the tests compare it exactly.
constexpr float kNullRead = -2e37f;
// Progress returns 0 when the percentage equals this. SetUp puts back -1, which stands for no
// cancel, because the global outlives each test.
int cancelAt = -1;
int32_t Progress(int32_t percent) {
    return percent == cancelAt ? 0 : 1;
}

class RegionValueGrid : public censustest::CensusTest {
protected:
    void SetUp() override {
        CensusTest::SetUp();
        cancelAt = -1;
        table_ = File("regions.tab");
        output_ = File("values.tab");
    }
    // Returns the result code unchecked, so the tests for refusals can use it too.
    ApiErrorCode Run(const std::vector<Row> &rows, double xmin, double ymin, double xmax,
                     double ymax, double cell = 10, double tolerance = 0.0001) {
        EXPECT_TRUE(censustest::MakeTable(table_, censustest::NameValueColumns(), rows));
        return ovPolygonsGrid(table_.c_str(), output_.c_str(), censustest::kPlane, 2, xmin, ymin,
                              xmax, ymax, cell, tolerance, Progress);
    }
    std::string table_, output_;
};

TEST_F(RegionValueGrid, SquareOfSixteenCellsOnALatticeFromItsCorner) {
    // The square covers 16 cells, so each gets 160 / 16 = 10.
    ASSERT_EQ(Run({{"\"a\"\t160\t\"\"", {Box(0, 0, 40, 40)}}}, 0, 0, 40, 40), 0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    // Centres run from 5 to 45 in steps of 10, one more than the 4 cells that fit in 40. The last
    // column and row lie outside the square and stay null.
    EXPECT_EQ(+grid->ncols, 5);
    EXPECT_EQ(+grid->nrows, 5);
    EXPECT_DOUBLE_EQ(+grid->xmin, 5);
    EXPECT_DOUBLE_EQ(+grid->xmax, 45);
    EXPECT_DOUBLE_EQ(+grid->ymin, 5);
    EXPECT_DOUBLE_EQ(+grid->ymax, 45);
    EXPECT_STREQ(grid->description, "Regions Grid");
    EXPECT_EQ(+grid->dataKind, 1);
    EXPECT_EQ(+grid->numericInfo->zUnitsCode, 7);
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "Value");
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col) {
            if (row < 4 && col < 4)
                EXPECT_NEAR(grid.At(col, row), 10, 1e-4) << col << "," << row;
            else
                EXPECT_EQ(grid.At(col, row), kNullRead) << col << "," << row;
        }
}

TEST_F(RegionValueGrid, ColourStopsRunFromTheLowestValueToFiveSixthsOfTheRange) {
    // Each region covers 4 cells, which gives the values 10 and 100.
    ASSERT_EQ(
        Run({{"\"a\"\t40\t\"\"", {Box(0, 0, 20, 20)}}, {"\"b\"\t400\t\"\"", {Box(20, 0, 40, 20)}}},
            0, 0, 40, 40),
        0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    const NumericGridInfo &info = *grid->numericInfo;
    EXPECT_DOUBLE_EQ(+info.zMin, 10);
    EXPECT_DOUBLE_EQ(+info.zMax, 100);
    ASSERT_EQ(+info.inflectionCount, 6);
    const uint8_t colours[6][3] = {{0, 146, 0},    {0, 209, 0},    {108, 240, 0},
                                   {223, 240, 10}, {223, 197, 56}, {203, 159, 94}};
    for (int k = 0; k < 6; ++k) {
        const ColourInflection stop = info.inflections[k];
        // The step is a sixth of the range, 90 / 6 = 15, so the stops are 10, 25, 40, 55, 70 and
        // 85, and none sits at the highest value.
        EXPECT_FLOAT_EQ(+stop.value, 10 + k * 15.0f) << k;
        EXPECT_EQ(+stop.red, colours[k][0]);
        EXPECT_EQ(+stop.green, colours[k][1]);
        EXPECT_EQ(+stop.blue, colours[k][2]);
    }
}

TEST_F(RegionValueGrid, CellsOutsideTheWorkingExtentTakeTheirShareAway) {
    // The region has 10 cells of 10 each. The extent keeps the centres from 5 to 55, the last one
    // exactly on its edge, and the 40 of the other four cells is dropped.
    ASSERT_EQ(Run({{"\"a\"\t100\t\"\"", {Box(0, 0, 100, 10)}}}, 0, 0, 55, 10), 0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    ASSERT_EQ(+grid->ncols, 6);
    for (int col = 0; col < 6; ++col)
        EXPECT_NEAR(grid.At(col, 0), 10, 1e-4) << col;
}

TEST_F(RegionValueGrid, ARegionFarTallerThanTheExtentSharesByItsWholeCellCount) {
    // 10 x 200000 cells, of which the 10 x 10 in the extent keep 1 each.
    ASSERT_EQ(Run({{"\"a\"\t2000000\t\"\"", {Box(0, 0, 10, 200000)}}}, 0, 0, 10, 10, 1), 0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    EXPECT_EQ(+grid->ncols, 11);
    EXPECT_EQ(+grid->nrows, 11);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            EXPECT_NEAR(grid.At(col, row), 1, 1e-5);
}

TEST_F(RegionValueGrid, APartWithoutACellCentreGoesToTheCellOfItsVertexMean) {
    // The nearest centres are 35 and 45, so the tiny box covers none. Its vertex mean lies between
    // 41 and 43, inside the cell from 40 to 50, which is index 4 both ways and takes the whole 7.
    ASSERT_EQ(Run({{"\"big\"\t0\t\"\"", {Box(0, 0, 40, 40)}},
                   {"\"tiny\"\t7\t\"\"", {Box(41, 41, 43, 43)}}},
                  0, 0, 100, 100),
              0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid.At(4, 4), 7, 1e-4);
    EXPECT_EQ(grid.At(3, 4), kNullRead);
}

TEST_F(RegionValueGrid, CellsInAHoleKeepNoValue) {
    // Of the 25 cells one lies in the hole, so 240 is shared by 24.
    ASSERT_EQ(Run({{"\"a\"\t240\t\"\"", {Box(0, 0, 50, 50), Box(20, 20, 30, 30)}}}, 0, 0, 50, 50),
              0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid.At(2, 2), kNullRead);
    EXPECT_NEAR(grid.At(1, 2), 10, 1e-4);
    EXPECT_NEAR(grid.At(3, 2), 10, 1e-4);
    EXPECT_NEAR(grid.At(2, 3), 10, 1e-4);
}

TEST_F(RegionValueGrid, ALaterRegionPoolsTheValuesAlreadyInItsCells) {
    // The first region puts 2 into each of the columns 0 to 4. The second covers columns 3 to 7
    // and finds 2 + 2 there, so it spreads 20 + 4 = 24 over its 5 cells, 4.8 each. The total stays
    // 3 * 2 + 5 * 4.8 = 30.
    ASSERT_EQ(
        Run({{"\"a\"\t10\t\"\"", {Box(0, 0, 50, 10)}}, {"\"b\"\t20\t\"\"", {Box(30, 0, 80, 10)}}},
            0, 0, 80, 10),
        0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(grid.At(col, 0), 2, 1e-4) << col;
    for (int col = 3; col < 8; ++col)
        EXPECT_NEAR(grid.At(col, 0), 4.8, 1e-4) << col;
}

TEST_F(RegionValueGrid, SliversAreLeftOutAndAGridWithoutValuesIsStillWritten) {
    // A square has circularity pi / 4, about 0.785, so a tolerance of 0.9 makes it a sliver.
    ASSERT_EQ(Run({{"\"a\"\t160\t\"\"", {Box(0, 0, 40, 40)}}}, 0, 0, 40, 40, 10, 0.9), 0u);
    censustest::Grid grid(output_);
    ASSERT_TRUE(grid);
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(grid.At(col, row), kNullRead);
    // Even with no value to measure, the range must not come out reversed.
    EXPECT_LE(+grid->numericInfo->zMin, +grid->numericInfo->zMax);
}

TEST_F(RegionValueGrid, RefusalsAndCancel) {
    EXPECT_EQ(Run({{"\"a\"\t1\t\"\"", {}}}, 0, 0, 40, 40), 0x2000015Fu);
    EXPECT_FALSE(fs::exists(output_));
    EXPECT_EQ(win::GetLastError(), 0x2000015Fu);
    // A table with regions, none of which touches the extent, gives the same code as one without
    // regions.
    EXPECT_EQ(Run({{"\"a\"\t1\t\"\"", {Box(0, 0, 40, 40)}}}, 100, 100, 200, 200), 0x2000015Fu);
    // This asks for about 100000 cells a side. It ends with the code of a cancel although the
    // callback does not ask for one.
    EXPECT_EQ(Run({{"\"a\"\t1\t\"\"", {Box(0, 0, 40, 40)}}}, 0, 0, 1e6, 1e6, 10), 0x20000100u);
    // A cell size of zero is refused as a bad argument.
    EXPECT_EQ(Run({{"\"a\"\t1\t\"\"", {Box(0, 0, 40, 40)}}}, 0, 0, 40, 40, 0), 0x2000016Eu);
    EXPECT_FALSE(fs::exists(output_));
    // The call has to report exactly 50 for this cancel to happen, and the grid file must be gone
    // afterwards.
    cancelAt = 50;
    EXPECT_EQ(
        Run({{"\"a\"\t1\t\"\"", {Box(0, 0, 40, 40)}}, {"\"b\"\t1\t\"\"", {Box(0, 0, 40, 40)}}}, 0,
            0, 40, 40),
        0x20000100u);
    EXPECT_FALSE(fs::exists(File("values.grd")));
    EXPECT_EQ(ovPolygonsGrid(File("missing.tab").c_str(), output_.c_str(), censustest::kPlane, 2, 0,
                             0, 1, 1, 1, 0, nullptr),
              0x20000191u | (kTableNotFound << 12));
}

} // namespace
