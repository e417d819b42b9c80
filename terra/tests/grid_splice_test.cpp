// Splicing: stamping and the five merge methods over overlapping grids, the grids that can be
// joined, merged class dictionaries and the failures with the position of the grid.
#include "grid_fixtures.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using terratest::kNullCell;
using terratest::kNullRead;
using terratest::OpenedGrid;

class GridSplice : public terratest::GridFixture {
protected:
    // A grid of rows x cols nodes of cell 10 whose lower-left node is (x0, y0), all value v
    // except where hole says null.
    GridHeader *Flat(const std::string &name, double x0, double y0, int cols, int rows, float v,
                     double zMin = 0, double zMax = 100,
                     const std::function<bool(int, int)> &hole = nullptr) {
        std::vector<std::vector<float>> cells(rows, std::vector<float>(cols, v));
        if (hole)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < cols; ++c)
                    if (hole(r, c))
                        cells[r][c] = kNullCell;
        return Numeric(name, x0, y0 + (rows - 1) * 10, 10, cells, terratest::kPlane, zMin, zMax);
    }
    ApiErrorCode Splice(std::vector<GridHeader *> grids, int method, const std::string &name) {
        return ovSpliceGrids(grids.data(), static_cast<int32_t>(grids.size()), method,
                             dir_.File(name + ".tab").c_str(), nullptr);
    }
};

// A (value 10) covers x 0..190, y 0..90; B (value 20) covers x 100..290, y 50..140: ten
// columns of overlap.
TEST_F(GridSplice, StampingKeepsTheFirstGridsValuesAndFillsOnlyWhatIsEmpty) {
    GridHeader *a = Flat("a", 0, 0, 20, 10, 10, 0, 100, [](int r, int c) {
        return c == 15 && r == 2; // a hole of A inside the overlap (x 150, y 70)
    });
    GridHeader *b = Flat("b", 100, 50, 20, 10, 20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Splice({a, b}, 0, "stamped"), 0u);
    OpenedGrid out(dir_.File("stamped.grd"));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->ncols, 30);
    ASSERT_EQ(out->nrows, 15);
    EXPECT_DOUBLE_EQ(out->xmin, 0);
    EXPECT_DOUBLE_EQ(out->ymax, 140);
    for (int r = 0; r < 15; ++r) {
        const std::vector<float> row = out.Row(r);
        const double y = 140 - 10 * r;
        for (int c = 0; c < 30; ++c) {
            const double x = 10 * c;
            const bool inA = x <= 190 && y <= 90 && !(x == 150 && y == 70);
            const bool inB = x >= 100 && y >= 50;
            const float expected = inA ? 10 : inB ? 20 : kNullRead;
            if (expected == kNullRead)
                EXPECT_EQ(row[c], kNullRead) << x << "," << y;
            else
                EXPECT_NEAR(row[c], expected, out.Tolerance()) << x << "," << y;
        }
    }
    // A NonEarth system takes the bounds of the spliced grid, a cell beyond its nodes.
    CoordStruct system;
    ASSERT_EQ(ovCoordString2CoordStruct(out->coordSys, &system), 1);
    EXPECT_DOUBLE_EQ(system.xmin, -10);
    EXPECT_DOUBLE_EQ(system.ymin, -10);
    EXPECT_DOUBLE_EQ(system.xmax, 300);
    EXPECT_DOUBLE_EQ(system.ymax, 150);
    EXPECT_EQ(terratest::MetadataValue(terratest::ReadFile(dir_.File("stamped.tab")), "\\Ov\\Grid"),
              "Numeric");
}

TEST_F(GridSplice, AveragingTakesTheMeanOrTheOnlyValue) {
    GridHeader *a =
        Flat("a", 0, 0, 20, 10, 10, 0, 100, [](int r, int c) { return c == 15 && r == 2; });
    GridHeader *b = Flat("b", 100, 50, 20, 10, 20);
    ASSERT_EQ(Splice({a, b}, 1, "average"), 0u);
    OpenedGrid out(dir_.File("average.grd"));
    ASSERT_TRUE(out);
    auto at = [&](double x, double y) {
        return out.Row(static_cast<int>((140 - y) / 10))[static_cast<size_t>(x / 10)];
    };
    EXPECT_NEAR(at(120, 60), 15, out.Tolerance());
    EXPECT_NEAR(at(150, 70), 20, out.Tolerance()); // A's hole: B alone
    EXPECT_NEAR(at(50, 20), 10, out.Tolerance());
    EXPECT_NEAR(at(250, 120), 20, out.Tolerance());
    EXPECT_EQ(at(0, 140), kNullRead);
}

TEST_F(GridSplice, MergeMethodsOverFourGridsOfOneCell) {
    // Four grids over the same 3 x 3 nodes; the fourth is null at the middle node.
    struct Case {
        int method;
        bool withTen; // the fourth grid has its value 10 at the middle node
        float expected;
    } cases[] = {
        {5, true, 2.5f}, {5, false, 2.0f}, {1, true, 4.0f},
        {2, true, 1.0f}, {3, true, 10.0f}, {3, false, 3.0f},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::vector<GridHeader *> grids;
        for (float v : {1.0f, 2.0f, 3.0f, 10.0f}) {
            const bool hole = v == 10 && !c.withTen;
            grids.push_back(Flat("m" + std::to_string(n) + "_" + std::to_string(int(v)), 0, 0, 3, 3,
                                 v, 0, 20,
                                 [hole](int r, int col) { return hole && r == 1 && col == 1; }));
        }
        const std::string name = "merged" + std::to_string(n++);
        ASSERT_EQ(Splice(grids, c.method, name), 0u) << c.method;
        OpenedGrid out(dir_.File(name + ".grd"));
        ASSERT_TRUE(out);
        // Each input and the result are rounded to a code step.
        EXPECT_NEAR(out.Row(1)[1], c.expected, 3 * out.Tolerance())
            << "method " << c.method << (c.withTen ? " with 10" : " without 10");
    }
    // Average of minimum and maximum of 4 and 10.
    GridHeader *four = Flat("four", 0, 0, 3, 3, 4, 0, 20);
    GridHeader *ten = Flat("ten", 0, 0, 3, 3, 10, 0, 20);
    ASSERT_EQ(Splice({four, ten}, 4, "minmax"), 0u);
    OpenedGrid out(dir_.File("minmax.grd"));
    ASSERT_TRUE(out);
    EXPECT_NEAR(out.Row(1)[1], 7, 3 * out.Tolerance());
}

TEST_F(GridSplice, AGridOfAnotherCellSizeIsInterpolatedOntoTheFirstGridsLattice) {
    GridHeader *a = Flat("coarse", 0, 0, 5, 5, 1, 0, 100);
    // x 50..90 with cell 5, values 2 x.
    std::vector<std::vector<float>> fine(9, std::vector<float>(9));
    for (auto &row : fine)
        for (int c = 0; c < 9; ++c)
            row[c] = static_cast<float>(2 * (50 + 5 * c) / 10.0);
    GridHeader *b = Numeric("fine", 50, 40, 5, fine, terratest::kPlane, 0, 100);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Splice({a, b}, 0, "mixed"), 0u);
    OpenedGrid out(dir_.File("mixed.grd"));
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ(out->cellSize, 10);
    // x = 60, 70, 80 are inner nodes of the fine grid; its edges (x 50, 90) stay null there.
    const std::vector<float> row = out.Row(static_cast<int>((out->ymax - 20) / 10));
    for (double x : {60.0, 70.0, 80.0})
        EXPECT_NEAR(row[static_cast<size_t>(x / 10)], 2 * x / 10, out.Tolerance() + 1e-3) << x;
}

TEST_F(GridSplice, FailuresNameTheGridThatCouldNotBeAdded) {
    GridHeader *a = Flat("a", 0, 0, 4, 4, 1);
    GridHeader *other =
        Numeric("other", 0, 30, 10, {{1, 2}, {3, 4}},
                "CoordSys NonEarth Units \"ft\" Bounds (-10000, -10000) (10000, 10000)");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Splice({a, other}, 0, "refused"), 0x280012C8u);
    EXPECT_EQ(win::GetLastError(), 0x280012C8u);
    EXPECT_FALSE(Exists("refused.grd"));
    EXPECT_FALSE(Exists("refused.tab"));
}

TEST_F(GridSplice, JoinableGridsAreOfOneTypeSystemAndUnits) {
    GridHeader *a = Flat("a", 0, 0, 3, 3, 1);
    GridHeader *b = Flat("b", 100, 0, 3, 3, 2);
    GridHeader *classes = Classified("c", 0, 20, 10, {"x"}, {{1, 1}, {1, 1}, {1, 1}});
    ASSERT_NE(classes, nullptr);
    win::SetLastError(0x12345);
    EXPECT_EQ(ovAreGridsJoinable(a, classes), 0x080002C9u);
    EXPECT_EQ(win::GetLastError(), 0x12345u);
    EXPECT_EQ(ovAreGridsJoinable(a, b), 0u);
    a->numericInfo->zUnitsCode = 65;
    b->numericInfo->zUnitsCode = 65;
    std::strcpy(a->numericInfo->zUnitsText, "Fathoms");
    std::strcpy(b->numericInfo->zUnitsText, "fATHOMS");
    EXPECT_EQ(ovAreGridsJoinable(a, b), 0u);
    std::strcpy(b->numericInfo->zUnitsText, "Furlongs");
    EXPECT_EQ(ovAreGridsJoinable(a, b), 0x080002C5u);
    b->numericInfo->zUnitsCode = 7;
    EXPECT_EQ(ovAreGridsJoinableStdCall(a, b), 0x080002C5u);
}

TEST_F(GridSplice, ClassDictionariesMergeByLabelAndColour) {
    // The fixture colours class i + 1 with i x 40: Forest is colour 0 in the first grid, 40 in
    // the second and 80 in the third.
    GridHeader *first = Classified("first", 0, 10, 10, {"Forest"}, {{1, 1}, {1, 0}});
    GridHeader *same = Classified("same", 0, 10, 10, {"Forest"}, {{1, 1}, {1, 1}});
    GridHeader *second = Classified("second", 20, 10, 10, {"Water", "Forest"}, {{1, 2}, {2, 2}});
    GridHeader *third =
        Classified("third", 40, 10, 10, {"Sand", "Rock", "forest"}, {{3, 3}, {1, 2}});
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(Splice({first, same}, 0, "one"), 0u);
    {
        OpenedGrid out(dir_.File("one.grc"));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->classDictionary->classCount, 1);
        EXPECT_EQ(out.ClassRow(1), (std::vector<uint16_t>{1, 1})); // the hole filled by "same"
    }
    ASSERT_EQ(Splice({first, second, third}, 3, "many"), 0u);
    OpenedGrid out(dir_.File("many.grc"));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->ncols, 6);
    const std::vector<std::string> labels = {"Forest_1", "Water", "Forest_2",
                                             "Sand",     "Rock",  "Forest_3"};
    ASSERT_EQ(out->classDictionary->classCount, labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        char label[64];
        ClassDictItem item{0, 0, 0, label};
        ASSERT_EQ(ovGetGRCDictItem(out.Get(), static_cast<int32_t>(i + 1), &item), 0u);
        EXPECT_EQ(label, labels[i]) << i;
    }
    EXPECT_EQ(out.ClassRow(0), (std::vector<uint16_t>{1, 1, 2, 3, 6, 6}));
    EXPECT_EQ(out.ClassRow(1), (std::vector<uint16_t>{1, 0, 3, 3, 4, 5}));
}

} // namespace
