// The resampled sources through their internal operations: lattice extents, direct reads of
// aligned grids, the bilinear, triangle and edge rules of the numeric reader, and class ranks.
#include "grid_fixtures.h"
#include "handle_tables.h"
#include "resampled_source.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using terra::OpenResampledSource;
using terra::ReadResampledRow;
using terra::SourceSummary;
using terratest::kNullCell;

class ResampledSource : public terratest::GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        // The test binary carries its own copy of the source table.
        ASSERT_EQ(terra::InitSourceTable(1), 1);
    }
    void TearDown() override {
        terra::InitSourceTable(0);
        GridFixture::TearDown();
    }
    uint32_t Open(GridHeader *grid, double cell, double ox, double oy) {
        uint32_t h =
            OpenResampledSource(grid->gridType, grid, cell, ox, oy, terra::kSourceFromHeader);
        EXPECT_NE(h, 0u);
        return h;
    }
    static std::vector<uint16_t> RawRow(GridHeader *grid, int row) {
        std::vector<uint16_t> codes(grid->ncols);
        EXPECT_EQ(ovGetRawNodeRows16(grid, static_cast<uint16_t>(row), 1, codes.data()), 0u);
        return codes;
    }
    static uint16_t Code(uint32_t h, int row, int column) {
        uint16_t code = 7777;
        EXPECT_EQ(ReadResampledRow(h, &code, static_cast<uint16_t>(row),
                                   static_cast<uint16_t>(column), 1, 0),
                  1);
        return code;
    }
};

// A plane that stays inside the z range, with distinct codes.
std::vector<std::vector<float>> Plane(int ncols, int nrows) {
    std::vector<std::vector<float>> rows(nrows, std::vector<float>(ncols));
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c)
            rows[r][c] = static_cast<float>(10 + 3 * c + 7 * r);
    return rows;
}

TEST_F(ResampledSource, AGridOnTheLatticeWithItsCellSizeIsReadAsItIs) {
    GridHeader *grid = Numeric("aligned", 1000, 2000 + 4 * 25, 25, Plane(5, 5));
    ASSERT_NE(grid, nullptr);
    uint32_t h = Open(grid, 25, 0, 0);
    SourceSummary t;
    ASSERT_EQ(terra::DescribeResampledSource(h, &t), 1);
    EXPECT_EQ(t.ncols, 5);
    EXPECT_EQ(t.nrows, 5);
    EXPECT_DOUBLE_EQ(t.xmin, 1000);
    EXPECT_DOUBLE_EQ(t.ymin, 2000);
    EXPECT_DOUBLE_EQ(t.xmax, 1100);
    EXPECT_DOUBLE_EQ(t.ymax, 2100);
    EXPECT_DOUBLE_EQ(t.cellSize, 25);
    for (int r = 0; r < 5; ++r) {
        std::vector<uint16_t> row(5);
        ASSERT_EQ(ReadResampledRow(h, row.data(), static_cast<uint16_t>(r), 0, 5, 0), 1);
        EXPECT_EQ(row, RawRow(grid, r)) << r;
    }
    EXPECT_EQ(terra::CloseResampledSource(h), 1);
    EXPECT_EQ(terra::CloseResampledSource(h), 0);
}

TEST_F(ResampledSource, ACoarserLatticeRunsFromTheGridsCornerToTheFirstNodesBeyondIt) {
    GridHeader *grid = Numeric("coarse", 1000, 2000 + 4 * 25, 25, Plane(5, 5));
    ASSERT_NE(grid, nullptr);
    uint32_t h = Open(grid, 50, 0, 0);
    SourceSummary t;
    ASSERT_EQ(terra::DescribeResampledSource(h, &t), 1);
    EXPECT_DOUBLE_EQ(t.xmin, 1000);
    EXPECT_DOUBLE_EQ(t.ymin, 2000);
    EXPECT_DOUBLE_EQ(t.xmax, 1150); // xmax 1100 lies on the lattice: the next node
    EXPECT_DOUBLE_EQ(t.ymax, 2150);
    ASSERT_EQ(t.ncols, 4);
    ASSERT_EQ(t.nrows, 4);
    const std::vector<uint16_t> upper = RawRow(grid, 2); // y = 2050
    // Row 2 lies at y = 2050, on source row 2: x = 1000 is on the grid's edge (null); x = 1050
    // lies on source node column 2, the upper-left corner of its cell (fx 0, fy 1).
    EXPECT_EQ(Code(h, 2, 0), 0);
    EXPECT_EQ(Code(h, 2, 1), upper[2]);
    EXPECT_EQ(Code(h, 2, 3), 0); // beyond the grid
    EXPECT_EQ(Code(h, 0, 1), 0); // y = 2150, beyond
    EXPECT_EQ(Code(h, 3, 1), 0); // y = 2000, on the lower edge
    // As values: the null is the lowest f32, the value decodes the code.
    float values[2];
    ASSERT_EQ(ReadResampledRow(h, values, 2, 0, 2, 1), 1);
    EXPECT_EQ(values[0], terra::kSourceNullValue);
    EXPECT_NEAR(values[1], 10 + 3 * 2 + 7 * 2, 1e-3);
    terra::CloseResampledSource(h);
}

// 3 x 3 nodes at 0, 10, 20 with one cell (columns 0-1, rows 0-1) missing corners.
struct MissingCase {
    const char *what;
    std::vector<std::pair<int, int>> nulls; // (row, column)
    double ox, oy;                          // the lattice's phase; cell 10
    bool hasValue;
};

TEST_F(ResampledSource, MissingCornersFollowTheTriangleAndEdgeRules) {
    const MissingCase cases[] = {
        // Lower right missing: fx 0.3 < fy 0.7 lies on the triangle LL, UL, UR.
        {"above the diagonal", {{1, 1}}, 3, 7, true},
        {"below the diagonal", {{1, 1}}, 7, 3, false},
        // Only the lower corners: fy 0.3 is within half a lattice cell of the lower edge.
        {"near the lower edge", {{0, 0}, {0, 1}}, 3, 3, true},
        {"far from it", {{0, 0}, {0, 1}}, 3, 7, false},
    };
    int n = 0;
    for (const MissingCase &c : cases) {
        auto rows = Plane(3, 3);
        for (auto [r, col] : c.nulls)
            rows[r][col] = kNullCell;
        GridHeader *grid =
            Numeric("missing" + std::to_string(n++), 0, 20, 10, rows, terratest::kPlane, 0, 100);
        ASSERT_NE(grid, nullptr);
        uint32_t h = Open(grid, 10, c.ox, c.oy);
        SourceSummary t;
        ASSERT_EQ(terra::DescribeResampledSource(h, &t), 1);
        // The node inside the cell of columns 0-1 and rows 0-1.
        const double x = c.ox, y = 10 + c.oy;
        const int column = static_cast<int>(std::lround((x - t.xmin) / 10));
        const int row = static_cast<int>(std::lround((t.ymax - y) / 10));
        const double fx = x / 10, fy = (y - 10) / 10;
        const std::vector<uint16_t> top = RawRow(grid, 0), bottom = RawRow(grid, 1);
        double UL = top[0], UR = top[1], LL = bottom[0], LR = bottom[1];
        double expected = 0;
        if (c.hasValue)
            expected = LR == 0 ? LL + (UL - LL) * fy + (UR - UL) * fx : LL + (LR - LL) * fx;
        EXPECT_EQ(Code(h, row, column), c.hasValue ? std::trunc(expected + 0.5) : 0) << c.what;
        terra::CloseResampledSource(h);
    }
}

TEST_F(ResampledSource, AllFourCornersBlendBilinearly) {
    GridHeader *grid = Numeric("blend", 0, 20, 10, Plane(3, 3), terratest::kPlane, 0, 100);
    ASSERT_NE(grid, nullptr);
    uint32_t h = Open(grid, 10, 3, 6);
    const std::vector<uint16_t> top = RawRow(grid, 0), bottom = RawRow(grid, 1);
    const double fx = 0.3, fy = 0.6;
    const double v = top[0] * fy * (1 - fx) + top[1] * fx * fy + bottom[0] * (1 - fx) * (1 - fy) +
                     bottom[1] * fx * (1 - fy);
    // Lattice x = -7, 3, 13 ...; y = 26, 16, 6 ...
    EXPECT_EQ(Code(h, 1, 1), std::trunc(v + 0.5));
    terra::CloseResampledSource(h);
}

TEST_F(ResampledSource, ClassifiedSourcesDeliverClassRanksOfTheNearestNode) {
    GridHeader *grid = Classified("classes", 0, 30, 10, {"a", "b", "c"},
                                  {{1, 2, 3, 0}, {3, 2, 1, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}});
    ASSERT_NE(grid, nullptr);
    // Twice the cell size: each node takes its nearest source node, halves towards the higher
    // index.
    uint32_t h = Open(grid, 20, 0, 0);
    SourceSummary t;
    ASSERT_EQ(terra::DescribeResampledSource(h, &t), 1);
    EXPECT_DOUBLE_EQ(t.xmin, 0);
    EXPECT_DOUBLE_EQ(t.xmax, 20); // x = 40 would be nearest to column 4, which is not there
    EXPECT_DOUBLE_EQ(t.ymin, 0);
    EXPECT_DOUBLE_EQ(t.ymax, 20); // y = 40 would be nearest to row -1
    std::vector<uint16_t> row(2);
    ASSERT_EQ(t.nrows, 2);
    ASSERT_EQ(ReadResampledRow(h, row.data(), 0, 0, 2, 0), 1); // y = 20: source row 1
    EXPECT_EQ(row, (std::vector<uint16_t>{3, 1}));
    uint16_t count = 0;
    ASSERT_EQ(terra::GetSourceClassCount(h, &count), 1);
    EXPECT_EQ(count, 3);
    terra::SourceClass c;
    ASSERT_EQ(terra::GetSourceClass(h, 1, &c), 1);
    EXPECT_EQ(c.index, 2);
    EXPECT_STREQ(c.label, "b");
    EXPECT_EQ(terra::GetSourceClass(h, 3, &c), 0);
    terra::CloseResampledSource(h);

    // A numeric request of a classified grid is refused with 641.
    win::SetLastError(0);
    EXPECT_EQ(OpenResampledSource(OV_GRID_NUMERIC, grid, 10, 0, 0, terra::kSourceFromHeader), 0u);
    EXPECT_EQ(win::GetLastError(), 0x28000281u);
    EXPECT_EQ(OpenResampledSource(OV_GRID_CLASSIFIED, grid, 0, 0, 0, terra::kSourceFromHeader), 0u);
    EXPECT_EQ(win::GetLastError(), 0x280001DFu);
}

TEST_F(ResampledSource, ASourceOpensItsOwnGridFromAPathAndTheTableClosesWhatIsLeftOpen) {
    GridHeader *grid = Numeric("own", 0, 20, 10, Plane(3, 3));
    ASSERT_NE(grid, nullptr);
    const int open = ovGetNumGridsOpen();
    const uint32_t h = OpenResampledSource(OV_GRID_NUMERIC, grid->path, 10, 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ovGetNumGridsOpen(), open + 1);
    ASSERT_EQ(terra::SetSourceActive(h, 1), 1);
    // Stopping the table closes the source through its close operation, grid included.
    terra::InitSourceTable(0);
    EXPECT_EQ(ovGetNumGridsOpen(), open);
    ASSERT_EQ(terra::InitSourceTable(1), 1);
    EXPECT_EQ(terra::CloseResampledSource(h), 0);
}

TEST(ClassRank, NumbersThePresentClassesInIndexOrder) {
    ClassEntry entries[13] = {};
    ClassEntry *slots[13] = {};
    for (int i : {3, 7, 12})
        slots[i] = &entries[i];
    ClassDictionary d{3, 12, 0, slots};
    EXPECT_EQ(terra::ClassRank(d, 3), 1);
    EXPECT_EQ(terra::ClassRank(d, 7), 2);
    EXPECT_EQ(terra::ClassRank(d, 12), 3);
    EXPECT_EQ(terra::ClassRank(d, 0), 0);
    EXPECT_EQ(terra::ClassRank(d, 5), 0);
    EXPECT_EQ(terra::ClassRank(d, 13), 0);
}

TEST(IsOnLattice, AcceptsOnlyRoundingNoise) {
    int32_t index = -1;
    EXPECT_TRUE(terra::IsOnLattice(1000, 0, 25, &index));
    EXPECT_EQ(index, 40);
    EXPECT_TRUE(terra::IsOnLattice(-50 + 1e-12, 0, 25, &index));
    EXPECT_EQ(index, -2);
    EXPECT_FALSE(terra::IsOnLattice(1000.001, 0, 25, nullptr));
    EXPECT_TRUE(terra::IsOnLattice(13, 3, 10, nullptr));
}

} // namespace
