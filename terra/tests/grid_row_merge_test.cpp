#include "grid_row_merge.h"

#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)";
constexpr uint16_t kCols = 70, kRows = 40;

// One stretch of nodes with its value, as a caller writes them in order.
struct Stretch {
    uint16_t row, first, count;
    float value;
    bool throughLibrary;
};

// Overlapping stretches over a few rows (many untouched), with nulls, NaN and stretches
// running off the grid among them.
std::vector<Stretch> Stretches(bool classes) {
    std::mt19937 random(74);
    std::uniform_int_distribution<int> row(0, kRows - 1), col(0, kCols - 1), len(1, 12),
        pick(0, 99);
    std::vector<Stretch> s;
    for (int i = 0; i < 80; ++i) {
        const int r = row(random) / 3 * 3; // every third row only
        const int first = col(random);
        const int count = std::min(len(random), kCols - first);
        float value = classes ? static_cast<float>(pick(random) % 9) : pick(random) * 0.37f;
        const int odd = pick(random);
        if (!classes && odd < 3)
            value = -3e37f; // null
        else if (!classes && odd < 5)
            value = std::nanf("");
        s.push_back({static_cast<uint16_t>(r), static_cast<uint16_t>(first),
                     static_cast<uint16_t>(count), value, pick(random) < 10});
    }
    return s;
}

GridHeader *NewGrid(const std::string &tab, bool classes) {
    GridHeader *grid = nullptr;
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, 0, kCols - 1, 0, kRows - 1, kCols, kRows,
                           classes ? OV_GRID_CLASSIFIED : OV_GRID_NUMERIC, classes ? 2 : 0, ""),
              0u);
    if (grid && !classes) {
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 40;
    }
    return grid;
}

// The stretches merged by rows leave the file as writing them one by one in order does, for
// values and class indices; refusals come back with the library's own code.
TEST(GridRowMerge, RowsWrittenOnceHoldWhatTheStretchesOneByOneWrite) {
    terratest::TempDir temp;
    for (bool classes : {false, true}) {
        SCOPED_TRACE(classes ? "classes" : "values");
        const std::string ext = classes ? ".grc" : ".grd";
        GridHeader *direct = NewGrid(temp.File("direct.tab"), classes);
        GridHeader *merged = NewGrid(temp.File("merged.tab"), classes);
        ASSERT_TRUE(direct && merged);
        terra::GridRowMerge merge(merged, !classes);
        for (const Stretch &s : Stretches(classes)) {
            std::vector<float> values(s.count, s.value);
            std::vector<uint16_t> indices(s.count, classes ? static_cast<uint16_t>(s.value) : 0);
            const ApiErrorCode one =
                classes ? ovWriteGRCRow(direct, s.row, s.first, s.count, indices.data())
                        : ovWriteGRDRow(direct, s.row, s.first, s.count, values.data());
            ASSERT_EQ(one, 0u);
            const ApiErrorCode put =
                classes ? merge.SetIndex(s.row, s.first, s.count, indices[0], s.throughLibrary)
                        : merge.SetValue(s.row, s.first, s.count, s.value, s.throughLibrary);
            ASSERT_EQ(put, 0u);
        }
        // Refused stretches: off the grid, and (for values) above the range.
        std::vector<float> high(5, 41.0f);
        std::vector<uint16_t> index(5, 1);
        if (!classes) {
            EXPECT_EQ(merge.SetValue(3, 0, 5, 41.0f, true),
                      ovWriteGRDRow(direct, 3, 0, 5, high.data()));
            EXPECT_NE(ovWriteGRDRow(direct, 3, 0, 5, high.data()), 0u);
            EXPECT_EQ(merge.SetValue(3, kCols - 2, 5, 1.0f, false),
                      ovWriteGRDRow(direct, 3, kCols - 2, 5, high.data()));
        } else {
            EXPECT_EQ(merge.SetIndex(kRows, 0, 5, 1, false),
                      ovWriteGRCRow(direct, kRows, 0, 5, index.data()));
            EXPECT_NE(ovWriteGRCRow(direct, kRows, 0, 5, index.data()), 0u);
        }
        ASSERT_EQ(merge.Flush(), 0u);
        ASSERT_EQ(ovFinishGridCreate(direct), 0u);
        ASSERT_EQ(ovFinishGridCreate(merged), 0u);
        const std::string want = ovtest::ReadFile(temp.File("direct" + ext));
        EXPECT_GT(want.size(), size_t{kCols} * kRows);
        EXPECT_TRUE(ovtest::ReadFile(temp.File("merged" + ext)) == want);
    }
}

} // namespace
