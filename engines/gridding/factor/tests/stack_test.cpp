// The stack on one lattice as the correlation export sees it: cell sizes, working files,
// the common region, the rectangle and the checks against the first grid.
#include "factor_test_support.h"

#include <fstream>
#include <iterator>

#include "grid_stack.h"

namespace factor_test {
namespace {

// Binary mode keeps line ends as they are, so the comparison is byte for byte.
std::string Contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StackTest : public FactorTest {};

TEST_F(StackTest, CellSizesTenAndTwentyLeaveOnlyTheTableBesideWhatWasThere) {
    // Five nodes 10 apart and three nodes 20 apart both span 0 to 40, so the grids cover the same
    // region and differ only in cell size.
    GridSpec fine;
    fine.cell = 10;
    fine.ncols = fine.nrows = 5;
    for (int i = 0; i < 25; ++i)
        fine.values.push_back(static_cast<float>((i * 7) % 11));
    GridSpec coarse;
    coarse.cell = 20;
    coarse.ncols = coarse.nrows = 3;
    coarse.values = {4, 1, 7, 2, 9, 3, 8, 5, 6};
    GridHeader *grids[2] = {Grid("stack/fine", fine), Grid("stack/coarse", coarse)};
    // Fatal, because the runs below are given both pointers.
    ASSERT_TRUE(grids[0] && grids[1]);
    // Files of the working files' names, which must survive the run as they were.
    const fs::path folder = Dir() / "stack";
    for (const char *name : {"0.grd", "0.tab", "0.tmp", "1.tmp", "2.tmp"}) {
        std::ofstream(folder / name) << "user file " << name;
    }
    // Listed after the user files are written, so these belong to what must still be there
    // afterwards.
    const std::set<std::string> before = Files(folder);
    const std::string out = Path("stack/matrix.tab");
    ASSERT_EQ(ovCorrelationGRD(2, grids, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);

    std::set<std::string> expected = before;
    expected.insert({"matrix.tab", "matrix.dat"});
    EXPECT_EQ(Files(folder), expected);
    for (const char *name : {"0.grd", "0.tab", "0.tmp", "1.tmp", "2.tmp"})
        EXPECT_EQ(Contents(folder / name), std::string("user file ") + name);
    const Table t = ReadTable(out);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.columns, (std::vector<std::string>{"#", "fine", "coarse"}));
    // No exact value is expected, since it would depend on how the coarse grid is resampled.
    // Column 0 holds the row names, so (0, 2) and (1, 1) are the two halves of the same pair and
    // must agree.
    const double r = t.Number(0, 2);
    EXPECT_GE(r, -1.0);
    EXPECT_LE(r, 1.0);
    EXPECT_EQ(t.Number(1, 1), r);

    // The lattice of the smallest cell size covers the 5 × 5 nodes; the largest, 3 × 3.
    for (int rule : {0, 1}) {
        // Rule 0 takes the smallest cell size and rule 1 the largest. A new stack is made for each
        // rule.
        factor::GridStack stack;
        ASSERT_EQ(factor::PrepareGridStack(2, grids, nullptr, rule,
                                           factor::Progress(false, 0, 100), &stack),
                  0);
        EXPECT_EQ(stack.CellSize(), rule == 0 ? 10 : 20);
        EXPECT_EQ(stack.Columns(), rule == 0 ? 5 : 3);
        EXPECT_EQ(stack.Rows(), rule == 0 ? 5 : 3);
        // ReadRow fills one row for both grids, one grid after the other: with 3 columns,
        // values[3] is the first value of the coarse grid.
        std::vector<double> values(2 * static_cast<size_t>(stack.Columns()));
        std::vector<uint8_t> mask(static_cast<size_t>(stack.Columns()));
        // Row 0 is the southern row: the fine grid's last stored row.
        ASSERT_EQ(stack.ReadRow(0, values.data(), mask.data()), 0);
        // Each rule checks the grid whose own nodes form the lattice. The values are stored from
        // the north, so the south-west node is at 4 * 5 = 20 in the fine grid and at 2 * 3 = 6 in
        // the coarse one.
        if (rule == 0)
            EXPECT_EQ(values[0], fine.values[20]);
        else
            EXPECT_EQ(values[3], coarse.values[6]);
        // Release has to remove the working files: the folder must then list the same names as
        // after the export.
        EXPECT_EQ(stack.Release(), 0);
        EXPECT_EQ(Files(folder), expected);
    }
}

// a's last column holds y, b's first 2y + 1: the grids meet in that one column.
TEST_F(StackTest, GridsTouchingAlongAnEdgeCorrelateOverTheSharedColumn) {
    // Grid a spans x from 0 to 2 and b from 2 to 4.
    GridSpec a, b;
    a.ncols = b.ncols = 3;
    a.nrows = b.nrows = 4;
    b.west = 2;
    // In the shared column a holds 3, 2, 1, 0 and b holds 7, 5, 3, 1, which lie on one line and
    // give r = 1. The other columns do not follow it and would spoil the result if they were read.
    for (int r = 0; r < 4; ++r) {
        const float y = static_cast<float>(3 - r); // rows come from the north
        a.values.insert(a.values.end(), {9, static_cast<float>(r * 5 % 3), y});
        b.values.insert(b.values.end(), {2 * y + 1, 40, static_cast<float>(r)});
    }
    GridHeader *grids[2] = {Grid("a", a), Grid("b", b)};
    const std::string out = Path("touch.tab");
    ASSERT_EQ(ovCorrelationGRD(2, grids, nullptr, out.c_str(), 0, 0, 100, nullptr), 0);
    EXPECT_EQ(ReadTable(out).rows.at(0).at(2), "1");

    factor::GridStack stack;
    ASSERT_EQ(factor::PrepareGridStack(2, grids, nullptr, 0, factor::Progress(false, 0, 100),
                                       &stack),
              0);
    // A common region of no width still has one column of nodes, at x = 2.
    EXPECT_EQ(stack.Columns(), 1);
    EXPECT_EQ(stack.Rows(), 4);
    EXPECT_EQ(stack.X0(), 2);
}

TEST_F(StackTest, ChecksAgainstTheFirstGridAndTheRegion) {
    GridSpec base;
    base.ncols = base.nrows = 3;
    base.values = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    GridHeader *first = Grid("first", base);
    // Spans x from 10 to 12 against 0 to 2 for the first grid, so no region is common.
    GridSpec far = base;
    far.west = 10;
    GridSpec spaced = base;
    spaced.coordSys = "CoordSys  NonEarth Units \"m\"  Bounds (-100000, -100000)(100000, 100000)";
    GridSpec other = base;
    other.coordSys = "CoordSys NonEarth Units \"km\" Bounds (-100000, -100000) (100000, 100000)";
    GridHeader *disjoint = Grid("far", far);
    GridHeader *blanks = Grid("spaced", spaced);
    GridHeader *otherSystem = Grid("other", other);
    GridHeader *otherUnits = Grid("units", base);
    // Only the opened header is changed; the coordinate system is still that of the first grid,
    // which is why 918 is expected and not 917.
    otherUnits->unitsCode = 3; // the caller's record says feet, the clause aside

    const ExtentRect outside = {50, 50, 60, 60};
    // Reaches past the grids on two sides and ends at the node (1, 1), so nodes 0 and 1 remain on
    // each axis: the 2 × 2 lattice checked at the end.
    const ExtentRect inside = {-5, -5, 1, 1};
    const std::string out = Path("checks.tab");
    struct Case {
        const char *what;
        GridHeader *second;
        const ExtentRect *rect;
        int32_t code;
    } cases[] = {
        {"disjoint", disjoint, nullptr, 916},
        {"rectangle outside", blanks, &outside, 919},
        {"clause differing by blanks", blanks, nullptr, 0},
        {"rectangle cutting the region", blanks, &inside, 0},
        {"other system", otherSystem, nullptr, 917},
        {"other units", otherUnits, nullptr, 918},
    };
    for (const Case &c : cases) {
        GridHeader *grids[2] = {first, c.second};
        EXPECT_EQ(ovCorrelationGRD(2, grids, c.rect, out.c_str(), 0, 0, 100, nullptr), c.code)
            << c.what;
    }
    GridHeader *grids[2] = {first, blanks};
    factor::GridStack stack;
    ASSERT_EQ(factor::PrepareGridStack(2, grids, &inside, 0, factor::Progress(false, 0, 100),
                                       &stack),
              0);
    EXPECT_EQ(stack.Columns(), 2);
    EXPECT_EQ(stack.Rows(), 2);
}

TEST(CommonExtentTest, TouchingOverlapsApartDoesNot) {
    factor::Extent common{};
    // The common region takes the largest minimum and the smallest maximum on each axis: x from 2
    // to 2 and y from 1 to 2. A width of zero is accepted.
    EXPECT_EQ(factor::CommonExtent({{0, 0, 2, 2}, {2, 1, 5, 5}}, &common), 0);
    EXPECT_EQ(common.xmin, 2);
    EXPECT_EQ(common.xmax, 2);
    EXPECT_EQ(common.ymin, 1);
    EXPECT_EQ(common.ymax, 2);
    // Here the largest minimum, 2.5, lies above the smallest maximum, 2.
    EXPECT_EQ(factor::CommonExtent({{0, 0, 2, 2}, {2.5, 0, 5, 5}}, &common), 916);
    // Neighbours overlap, at 1 to 2 and at 3 to 4, but the three together do not: the largest
    // minimum is 3 and the smallest maximum 2.
    EXPECT_EQ(factor::CommonExtent({{0, 0, 2, 10}, {1, 0, 4, 10}, {3, 0, 5, 10}}, &common), 916);
}

} // namespace
} // namespace factor_test
