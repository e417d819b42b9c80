/*
 * Runs ovRegionStats on small grids whose figures can be worked out by hand and compares the
 * record it fills. A test writes and opens a grid with MakeSource, builds a region and passes it
 * to Stats, which stores it as row 1 of a table and makes the call. MakeSource has to come first,
 * since Stats reads through the opened grid. The callback gathers its percentages in a global list
 * that SetUp empties before each test.
 */
#include "region_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using terratest::Lattice;
using terratest::OpenedGrid;
using terratest::Shapes;
using terratest::Square;

constexpr float kNullValue = -1e37f;
// The double that -1e37f widens to. Exact comparison needs this value, because the double literal
// -1e37 is a different number.
constexpr double kNoValue = -9.999999933815813e36;

std::vector<int> progressSeen;
// Answers 0 at every call, the value that cancels a region-to-grid run. CallbackCannotStopIt
// relies on it to show that the statistics run on regardless.
int32_t Progress(int32_t percent) {
    progressSeen.push_back(percent);
    return 0;
}

// Node values by (row, column); every other node null.
using Values = std::map<std::pair<int, int>, float>;

class RegionStats : public ::testing::Test {
protected:
    void SetUp() override { progressSeen.clear(); }

    // A grid of nodes 0..10 (cell 1) whose range 0..65534 makes code c hold c - 1 exactly.
    void MakeSource(const Values &values, const Lattice &l = Lattice{}, uint8_t zUnits = 7,
                    double zMax = 65534) {
        auto value = [&](int r, int c) {
            auto it = values.find({r, c});
            return it == values.end() ? kNullValue : it->second;
        };
        ASSERT_TRUE(terratest::MakeNumericGrid(source_, l, 0, zMax, value, zUnits));
        grid_ = std::make_unique<OpenedGrid>(source_);
        ASSERT_TRUE(*grid_);
    }
    ApiErrorCode Stats(const TableObject &region, RegionStatistics *out) {
        EXPECT_TRUE(terratest::MakeRegionTable(table_, region));
        return ovRegionStats(table_.c_str(), 1, grid_->Get(), out, Progress);
    }
    // A region round the nodes of row r from column c0 to c1 (cell 1, nodes 0..10).
    TableObject AroundRow(int r, int c0, int c1) {
        // Row 0 is the top row at y = 10, so row 5 lies at y = 5. Half a cell on each side keeps
        // the region's sides off the node lines: AroundRow(5, 1, 4) gives x 0.5..4.5 and y
        // 4.5..5.5.
        double y = 10 - r;
        return shapes_.Region({Square(c0 - 0.5, y - 0.5, c1 + 0.5, y + 0.5)});
    }

    terratest::TempDir temp_;
    std::string source_ = temp_.File("source.tab");
    std::string table_ = temp_.File("region.tab");
    std::unique_ptr<OpenedGrid> grid_;
    Shapes shapes_;
};

TEST_F(RegionStats, EveryFieldOfASmallRegion) {
    // Row 5 (y = 5): 0, 1, 2 and a null at columns 1..4.
    MakeSource({{{5, 1}, 0.0f}, {{5, 2}, 1.0f}, {{5, 3}, 2.0f}});
    RegionStatistics s;
    ASSERT_EQ(Stats(AroundRow(5, 1, 4), &s), 0u);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_EQ(s.maximum, 2);
    EXPECT_EQ(s.percentNull, 25);
    EXPECT_EQ(s.sum, 3);
    EXPECT_EQ(s.mean, 1);
    EXPECT_EQ(s.median, 1);
    EXPECT_EQ(s.range, 2);
    // The spread divides by the count, not by the count less one: the squared distances from the
    // mean 1 are 1, 0 and 1, giving 2 / 3. With a mean of 1 the coefficient of variation is the
    // same number.
    EXPECT_DOUBLE_EQ(s.standardDeviation, std::sqrt(2.0 / 3));
    EXPECT_DOUBLE_EQ(s.coefficientOfVariation, std::sqrt(2.0 / 3));
    EXPECT_DOUBLE_EQ(s.volume, 3); // cell 1, metres both ways
    EXPECT_EQ(s.minimumX, 1);
    EXPECT_EQ(s.minimumY, 5);
    EXPECT_EQ(s.maximumX, 3);
    EXPECT_EQ(s.maximumY, 5);
}

TEST_F(RegionStats, MedianByRunningTotals) {
    struct Case {
        std::vector<float> values;
        // An even count gives the upper of the two middle values, with no averaging: 0, 1, 2, 3
        // has running totals 1, 2, 3, 4, and 2 is the first value whose total passes half of 4.
        // The third case shows that the order of the nodes along the row does not matter.
        double median;
    } cases[] = {{{0, 1, 2}, 1}, {{0, 1, 2, 3}, 2}, {{3, 0, 2, 1}, 2}, {{5, 5, 9}, 5}};
    for (const Case &c : cases) {
        Values values;
        for (size_t i = 0; i < c.values.size(); ++i)
            values[{5, static_cast<int>(i) + 1}] = c.values[i];
        MakeSource(values);
        RegionStatistics s;
        ASSERT_EQ(Stats(AroundRow(5, 1, static_cast<int>(c.values.size())), &s), 0u);
        EXPECT_EQ(s.median, c.median) << c.values.size();
        // Lets go of the opened grid before the next pass writes source.tab again.
        grid_.reset();
    }
}

TEST_F(RegionStats, NoValuedNodeGivesTheNoValueRecord) {
    // The one valued node is at x 0, y 10, outside the region, so the 16 nodes inside are all
    // null.
    MakeSource({{{0, 0}, 7.0f}});
    RegionStatistics s;
    ASSERT_EQ(Stats(shapes_.Region({Square(2.5, 2.5, 6.5, 6.5)}), &s), 0u);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.percentNull, 100);
    EXPECT_EQ(s.minimum, 9.999999933815813e36);
    EXPECT_EQ(s.maximum, kNoValue);
    for (double field : {s.mean, s.median, s.range, s.standardDeviation, s.coefficientOfVariation,
                         s.volume, s.sum, s.minimumX, s.minimumY, s.maximumX, s.maximumY})
        EXPECT_EQ(field, kNoValue);
}

TEST_F(RegionStats, OneValueEverywhere) {
    Values values;
    for (int r = 0; r <= 10; ++r)
        for (int c = 0; c <= 10; ++c)
            values[{r, c}] = 41.0f;
    MakeSource(values);
    RegionStatistics s;
    ASSERT_EQ(Stats(shapes_.Region({Square(2.5, 2.5, 6.5, 6.5)}), &s), 0u);
    EXPECT_EQ(s.count, 16);
    EXPECT_EQ(s.minimum, 41);
    EXPECT_EQ(s.maximum, 41);
    EXPECT_EQ(s.median, 41);
    EXPECT_EQ(s.mean, 41);
    EXPECT_EQ(s.range, 0);
    EXPECT_EQ(s.standardDeviation, 0);
    EXPECT_EQ(s.percentNull, 0);
}

TEST_F(RegionStats, FirstNodeInReadingOrderHoldsAnExtreme) {
    // Each extreme held by two nodes: on two rows the upper one counts, on one row the left.
    struct Case {
        Values values;
        // Expected positions are coordinates, with y = 10 - row. In the first case the value 1 is
        // on rows 6 and 3, so row 3 wins with x 5, y 7; both 9s are on row 4, so column 4 wins
        // with x 4, y 6.
        double minimumX, minimumY, maximumX, maximumY;
    } cases[] = {
        {{{{6, 2}, 1.0f}, {{3, 5}, 1.0f}, {{4, 6}, 9.0f}, {{4, 4}, 9.0f}, {{5, 5}, 3.0f}},
         5,
         7,
         4,
         6},
        {{{{4, 6}, 1.0f}, {{4, 3}, 1.0f}, {{7, 1}, 9.0f}, {{2, 5}, 9.0f}, {{5, 5}, 3.0f}},
         3,
         6,
         5,
         8},
    };
    for (const Case &c : cases) {
        MakeSource(c.values);
        RegionStatistics s;
        ASSERT_EQ(Stats(shapes_.Region({Square(0.5, 0.5, 9.5, 9.5)}), &s), 0u);
        EXPECT_EQ(s.minimum, 1);
        EXPECT_EQ(s.maximum, 9);
        EXPECT_EQ(s.minimumX, c.minimumX);
        EXPECT_EQ(s.minimumY, c.minimumY);
        EXPECT_EQ(s.maximumX, c.maximumX);
        EXPECT_EQ(s.maximumY, c.maximumY);
        grid_.reset();
    }
}

TEST_F(RegionStats, VolumeNeedsLengthsInBothDirections) {
    // Four nodes of value 2 on a grid of cell 10 in metres.
    Lattice l;
    l.cell = 10;
    Values values = {{{5, 2}, 2.0f}, {{5, 3}, 2.0f}, {{6, 2}, 2.0f}, {{6, 3}, 2.0f}};
    struct Case {
        uint8_t zUnits;
        // The sum 8 times the cell area 10 * 10 is 800, the same for codes 7 and 3. For codes 65
        // and 64 the volume is 0, not the no-value number, while count and sum are filled as
        // usual.
        double volume;
    } cases[] = {{7, 800}, {3, 800}, {65, 0}, {64, 0}};
    for (const Case &c : cases) {
        MakeSource(values, l, c.zUnits);
        RegionStatistics s;
        ASSERT_EQ(Stats(shapes_.Region({Square(15, 35, 35, 55)}), &s), 0u);
        EXPECT_EQ(s.count, 4);
        EXPECT_EQ(s.sum, 8);
        // The braces widen uint8_t to int, so a failure prints a number and not a character.
        EXPECT_EQ(s.volume, c.volume) << int{c.zUnits};
        grid_.reset();
    }
}

TEST_F(RegionStats, OverlappingRingsCountTheirCommonNodesTwice) {
    Values values;
    // Each node holds its column number, so the sum shows which nodes were counted: 28 with 3 and
    // 4 taken twice, 21 if each were taken once.
    for (int c = 0; c <= 10; ++c)
        values[{5, c}] = static_cast<float>(c);
    MakeSource(values);
    RegionStatistics s;
    // Nodes 1..4 and 3..6 of row 5: 3 and 4 twice. The second ring's top lies outside the
    // first, so both are filled.
    ASSERT_EQ(Stats(shapes_.Region({Square(0.5, 4.5, 4.5, 5.5), Square(2.5, 4.6, 6.5, 5.8)}), &s),
              0u);
    EXPECT_EQ(s.count, 8);
    EXPECT_EQ(s.sum, 1 + 2 + 3 + 4 + 3 + 4 + 5 + 6);
}

TEST_F(RegionStats, CallbackCannotStopIt) {
    MakeSource({{{5, 5}, 4.0f}});
    RegionStatistics s;
    ASSERT_EQ(Stats(shapes_.Region({Square(2.5, 2.5, 6.5, 6.5)}), &s), 0u);
    EXPECT_EQ(s.count, 1);
    // From 50, one value per row reported when it grows: the last of 11 rows is 50 + 45.
    ASSERT_FALSE(progressSeen.empty());
    EXPECT_EQ(progressSeen.front(), 50);
    EXPECT_EQ(progressSeen.back(), 95);
    for (size_t i = 1; i < progressSeen.size(); ++i)
        EXPECT_GT(progressSeen[i], progressSeen[i - 1]);
}

TEST_F(RegionStats, FailuresLeaveTheRecordAsItWas) {
    RegionStatistics before;
    // Fills every byte, padding included, so that the memcmp below notices a change to any part of
    // the record.
    std::memset(&before, 0x5A, sizeof before);
    auto unchanged = [&](const RegionStatistics &s) {
        return std::memcmp(&s, &before, sizeof s) == 0;
    };
    const TableObject region = shapes_.Region({Square(2.5, 2.5, 6.5, 6.5)});

    // Grids whose codes the histogram does not cover.
    Lattice l;
    ASSERT_TRUE(terratest::MakeNumericGrid(
        temp_.File("wide.tab"), l, 0, 10, [](int, int) { return 1.0f; }, 7, 1));
    GridHeader *g = nullptr;
    ASSERT_EQ(ovCreateGrid(&g, temp_.File("classes.tab").c_str(), terratest::kPlane, 0, 10, 0, 10,
                           11, 11, OV_GRID_CLASSIFIED, 2, "classes"),
              0u);
    ASSERT_EQ(ovFinishGridCreate(g), 0u);
    ASSERT_TRUE(terratest::MakeRegionTable(table_, region));
    for (const char *name : {"wide.tab", "classes.tab"}) {
        OpenedGrid grid(temp_.File(name));
        ASSERT_TRUE(grid);
        RegionStatistics s = before;
        // Cleared so that the check below can only see a code set by this call.
        win::SetLastError(0);
        EXPECT_EQ(ovRegionStats(table_.c_str(), 1, grid.Get(), &s, nullptr), 0x20000174u) << name;
        EXPECT_EQ(win::GetLastError(), 0x20000174u);
        EXPECT_TRUE(unchanged(s));
    }

    MakeSource({{{5, 5}, 4.0f}});
    RegionStatistics s = before;
    ASSERT_TRUE(terratest::MakeRegionTable(table_, terratest::Point(1, 1)));
    EXPECT_EQ(ovRegionStats(table_.c_str(), 1, grid_->Get(), &s, nullptr), 0x2000011du);
    EXPECT_EQ(win::GetLastError(), 0x2000011du);
    // The table has only row 1. The mask drops bits 12 to 27, where the code of the underlying
    // table error is placed, and compares the rest.
    EXPECT_EQ(ovRegionStats(table_.c_str(), 2, grid_->Get(), &s, nullptr) & 0xF0000FFFu,
              0x20000191u);
    EXPECT_EQ(ovRegionStats(table_.c_str(), 1, grid_->Get(), nullptr, nullptr), 0x2000016Eu);
    EXPECT_TRUE(unchanged(s));

    ASSERT_TRUE(terratest::MakeRegionTable(table_, region));
    EXPECT_EQ(ovRegionStatsStdCall(table_.c_str(), 1, grid_->Get(), &s, nullptr), 0u);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.minimum, 4);
}

} // namespace
