#include "region_spans.h"
#include "region_test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using terra::RegionBuild;
using Spans = std::vector<std::pair<int, int>>;

// Rings of a region given as x, y lists without their closing point.
TableRegionObject RegionOf(std::vector<std::vector<double>> *rings,
                           std::vector<TablePart> *parts) {
    parts->clear();
    for (auto &ring : *rings)
        parts->push_back({static_cast<int32_t>(ring.size() / 2), 0, ring.data()});
    TableRegionObject region{};
    region.kind = kObjectRegion;
    region.ringCount = static_cast<int16_t>(parts->size());
    region.rings = parts->data();
    return region;
}

// The spans of each row of a grid of nodes 0..size in x and y (cell size 1), existing-grid
// build: the rings are prepared in grid units, then normalised.
std::vector<Spans> ExistingSpans(std::vector<std::vector<double>> rings, int size,
                                 ApiErrorCode *result = nullptr) {
    std::vector<TablePart> parts;
    TableRegionObject region = RegionOf(&rings, &parts);
    terra::RegionRings r;
    EXPECT_EQ(terra::CopyRegionRings(region, RegionBuild::kExistingGrid, &r), 0u);
    EXPECT_EQ(terra::PrepareRings(&r, RegionBuild::kExistingGrid), 0u);
    terra::OrderRingsByArea(&r);
    terra::ClassifyRings(&r);
    terra::NodeFrame frame = terra::NodeFrame::ForBox(0, size, 0, size, 1, size + 1, size + 1);
    terra::NormaliseRings(frame, RegionBuild::kExistingGrid, &r);
    terra::SpanTable table;
    ApiErrorCode code = terra::BuildSpanTable(r, frame, RegionBuild::kExistingGrid, &table, nullptr);
    if (result)
        *result = code;
    std::vector<Spans> out(static_cast<size_t>(size + 1));
    if (code)
        return out;
    for (int row = 0; row <= size; ++row)
        for (int k = 0; k < table.SpanCount(row); ++k)
            out[static_cast<size_t>(row)].push_back({table.Start(row, k), table.End(row, k)});
    return out;
}

TEST(RegionSpans, SquareOnNodeLinesKeepsItsRightAndBottomSides) {
    // Row r stands at y = 10 - r. The square's left side x = 2 and top y = 8 are outside, its
    // right side x = 6 and bottom y = 4 inside (inclusive ends).
    std::vector<Spans> spans = ExistingSpans({{2, 4, 2, 8, 6, 8, 6, 4}}, 10);
    for (int row = 0; row <= 10; ++row) {
        double y = 10 - row;
        Spans expected = y >= 4 && y < 8 ? Spans{{3, 6}} : Spans{};
        EXPECT_EQ(spans[static_cast<size_t>(row)], expected) << row;
    }
}

TEST(RegionSpans, HolesAndIslandsFollowTheNesting) {
    // Outer 0.5..9.5, hole 2.5..7.5, island 4.5..5.5 (clockwise or not, as given).
    std::vector<Spans> spans = ExistingSpans(
        {{4.5, 4.5, 5.5, 4.5, 5.5, 5.5, 4.5, 5.5},
         {0.5, 0.5, 0.5, 9.5, 9.5, 9.5, 9.5, 0.5},
         {2.5, 2.5, 7.5, 2.5, 7.5, 7.5, 2.5, 7.5}},
        10);
    EXPECT_EQ(spans[5], (Spans{{1, 2}, {5, 5}, {8, 9}})); // y = 5 crosses all three
    EXPECT_EQ(spans[3], (Spans{{1, 2}, {8, 9}}));         // y = 7: hole without island
    EXPECT_EQ(spans[1], (Spans{{1, 9}}));                 // y = 9: outer ring only
    EXPECT_TRUE(spans[0].empty());
}

TEST(RegionSpans, RegionsBeyondTheGridAndNarrowerThanANode) {
    // Larger than the grid: every row, up to the last column.
    std::vector<Spans> large = ExistingSpans({{-5, -5, -5, 15, 15, 15, 15, -5}}, 10);
    EXPECT_EQ(large[0], (Spans{{0, 10}}));
    EXPECT_EQ(large[10], (Spans{{0, 10}}));
    // Wholly left of the grid: the same, the first column included.
    std::vector<Spans> left = ExistingSpans({{-8, 2, -8, 8, -2, 8, -2, 2}}, 10);
    ASSERT_EQ(left[5].size(), 1u);
    EXPECT_GT(left[5][0].first, left[5][0].second);
    // Wholly right of the grid: spans whose start exceeds their end.
    std::vector<Spans> right = ExistingSpans({{12, 2, 12, 8, 14, 8, 14, 2}}, 10);
    ASSERT_EQ(right[5].size(), 1u);
    EXPECT_GT(right[5][0].first, right[5][0].second);
    // Narrower than a node spacing between two nodes: start one past the end.
    std::vector<Spans> narrow = ExistingSpans({{3.2, 2, 3.2, 8, 3.6, 8, 3.6, 2}}, 10);
    EXPECT_EQ(narrow[5], (Spans{{4, 3}}));
}

// How many spans of a row cover each of its columns.
std::vector<int> Coverage(const Spans &spans, int columns) {
    std::vector<int> count(static_cast<size_t>(columns), 0);
    for (auto [start, end] : spans)
        for (int c = start; c <= end; ++c)
            ++count[static_cast<size_t>(c)];
    return count;
}

int CoveredNodes(const std::vector<Spans> &rows, int columns) {
    int total = 0;
    for (const Spans &row : rows)
        for (int n : Coverage(row, columns))
            total += n;
    return total;
}

TEST(RegionSpans, SquaresHolesAndIslandsCoverTheirNodes) {
    using terratest::Square;
    const std::vector<double> outer = Square(0.5, 0.5, 9.5, 9.5);
    const std::vector<double> hole = Square(3.5, 3.5, 6.5, 6.5);
    const std::vector<double> island = Square(4.5, 4.5, 5.5, 5.5);
    struct Case {
        const char *name;
        std::vector<std::vector<double>> rings;
        int nodes;
    } cases[] = {{"square", {outer}, 81},
                 {"with a hole", {outer, hole}, 72},
                 {"with an island in the hole", {island, outer, hole}, 73},
                 {"larger than the grid", {Square(-5, -5, 15, 15)}, 121}};
    for (const Case &c : cases) {
        ApiErrorCode code = 1;
        std::vector<Spans> spans = ExistingSpans(c.rings, 10, &code);
        ASSERT_EQ(code, 0u) << c.name;
        EXPECT_EQ(CoveredNodes(spans, 11), c.nodes) << c.name;
    }
}

TEST(RegionSpans, RowsReachingPastTheLeftEdgeStartAtTheFirstColumn) {
    // An arch whose left leg (x -6..-3) lies left of the grid and whose right leg (x -1..3)
    // crosses the grid's left edge; the bar on top (y 6..8) joins them.
    std::vector<Spans> spans =
        ExistingSpans({{-6, 2, -6, 8, 3, 8, 3, 2, -1, 2, -1, 6, -3, 6, -3, 2}}, 10);
    const std::vector<int> once = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Coverage(spans[3], 11), once); // y = 7, the bar
    EXPECT_EQ(Coverage(spans[5], 11), once); // y = 5, both legs
    ASSERT_EQ(spans[5].size(), 2u);
    for (const Spans &row : spans) // starts and ends ascend
        for (size_t k = 1; k < row.size(); ++k) {
            EXPECT_LE(row[k - 1].first, row[k].first);
            EXPECT_LE(row[k - 1].second, row[k].second);
        }
}

TEST(RegionSpans, RingWithoutItsClosingPointFailsInBothBuilds) {
    // Made by hand: rings from the table library are closed when they are copied. The ring
    // starts at its top vertex, so no point drops out, and its missing side leaves rows with
    // end crossings only.
    struct Case {
        RegionBuild build;
        ApiErrorCode rowMismatch, totalMismatch;
    } cases[] = {{RegionBuild::kExistingGrid, 0x2071c1dfu, 0x2071d1dfu},
                 {RegionBuild::kNewGrid, 0x2107c1dfu, 0x2107d1dfu}};
    for (const Case &c : cases) {
        for (bool closed : {false, true}) {
            terra::RegionRings r;
            r.points = {5, 8, 8, 2, 2, 3};
            if (closed)
                r.points.insert(r.points.end(), {5, 8});
            r.first = {0};
            r.count = {static_cast<int32_t>(r.points.size() / 2)};
            terra::NodeFrame frame = terra::NodeFrame::ForBox(0, 10, 0, 10, 1, 11, 11);
            if (c.build == RegionBuild::kNewGrid)
                terra::NormaliseRings(frame, c.build, &r);
            ASSERT_EQ(terra::PrepareRings(&r, c.build), 0u);
            terra::OrderRingsByArea(&r);
            terra::ClassifyRings(&r);
            if (c.build == RegionBuild::kExistingGrid)
                terra::NormaliseRings(frame, c.build, &r);
            terra::SpanTable table;
            ApiErrorCode code = terra::BuildSpanTable(r, frame, c.build, &table, nullptr);
            if (closed)
                EXPECT_EQ(code, 0u);
            else
                EXPECT_TRUE(code == c.rowMismatch || code == c.totalMismatch) << std::hex << code;
        }
    }
}

TEST(RegionSpans, VertexOnARowLineCountsAsJustBelowIt) {
    // A diamond whose top (5, 8), bottom (5, 2) and side vertices (2, 5), (8, 5) lie on row
    // lines: the top row gets nothing, the side row one span, the bottom row at most the node
    // at the vertex itself.
    std::vector<Spans> spans = ExistingSpans({{5, 8, 8, 5, 5, 2, 2, 5}}, 10);
    EXPECT_TRUE(spans[2].empty());               // y = 8
    EXPECT_EQ(spans[5], (Spans{{3, 7}}));        // y = 5 through the side vertices
    ASSERT_EQ(spans[8].size(), 1u);              // y = 2
    EXPECT_GE(spans[8][0].first, spans[8][0].second);
    EXPECT_TRUE(spans[9].empty());
}

TEST(RegionSpans, VertexJustAboveARowLineStaysAboveIt) {
    // A flat V whose lowest vertex lies a little above the row line y = 2, nearer than the
    // nudge distance: the vertex moves up, so the row gets no span. On the line, or as near
    // below it, the row gets two crossings round the vertex. (The frame's scale is 5.)
    struct Case {
        double offset;
        bool crossed;
    } cases[] = {{2e-9, false}, {0.0, true}, {-2e-9, true}};
    for (const Case &c : cases) {
        std::vector<Spans> spans = ExistingSpans({{0.5, 4, 9.5, 4, 5, 2 + c.offset}}, 10);
        EXPECT_EQ(spans[8].size(), c.crossed ? 1u : 0u) << c.offset; // y = 2
        EXPECT_EQ(spans[7], (Spans{{3, 7}})) << c.offset;               // y = 3
    }
}

TEST(RegionSpans, EqualAreasKeepTheirOrderAndRingsAreTurnedToTheirTop) {
    std::vector<std::vector<double>> rings = {{0, 0, 1, 0, 1, 1, 0, 1},
                                              {5, 5, 5, 7, 7, 7, 7, 5},
                                              {3, 3, 4, 3, 4, 4, 3, 4}};
    std::vector<TablePart> parts;
    TableRegionObject region = RegionOf(&rings, &parts);
    terra::RegionRings r;
    ASSERT_EQ(terra::CopyRegionRings(region, RegionBuild::kNewGrid, &r), 0u);
    ASSERT_EQ(r.count[0], 5); // closed here
    ASSERT_EQ(terra::PrepareRings(&r, RegionBuild::kNewGrid), 0u);
    terra::OrderRingsByArea(&r);
    EXPECT_EQ(r.order, (std::vector<int32_t>{1, 0, 2}));
    // Ring 0 now starts and ends at its top vertex and runs clockwise.
    const double *p = r.Ring(0);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2 * 4 + 1], 1);
    EXPECT_DOUBLE_EQ(r.info[0].area, 1);
    EXPECT_DOUBLE_EQ(r.info[1].area, 4);
}

TEST(RegionSpans, BufferRoutines) {
    const uint8_t bytes[] = {0x01, 0xFF, 0x80};
    EXPECT_EQ(static_cast<int32_t>(terra::SignedByteSum(bytes, 3)), -128);
    EXPECT_EQ(terra::SignedByteSum(bytes, 0), 0u);
    float floats[3] = {1, 2, 3};
    terra::FillNullFloats(floats, 2);
    EXPECT_EQ(std::bit_cast<uint32_t>(floats[0]), 0xFCF0BDC2u);
    EXPECT_EQ(static_cast<double>(floats[1]), -9.999999933815813e36);
    EXPECT_EQ(floats[2], 3);
    uint16_t words[2] = {7, 7};
    terra::FillZeroWords(words, -1);
    EXPECT_EQ(words[0], 7);
    terra::FillZeroWords(words, 2);
    EXPECT_EQ(words[1], 0);
}

TEST(RegionSpans, LoadedRegionIsConvertedIntoTheGridSystem) {
    terratest::TempDir temp;
    std::string table = temp.File("r.tab");
    std::vector<std::vector<double>> rings = {{2, 4, 2, 8, 6, 8, 6, 4}};
    std::vector<TablePart> parts;
    TableObject object{};
    object.region = RegionOf(&rings, &parts);
    const char *plane = "CoordSys NonEarth Units \"m\" Bounds (-100, -100) (100, 100)";
    ASSERT_TRUE(terratest::MakeTable(table, {terratest::Column("N", kColumnInteger)}, plane,
                                     {{"1", object}, {"2", terratest::Point(1, 1)}}));
    char coordSys[256];
    std::snprintf(coordSys, sizeof coordSys, "%s", plane);
    GridHeader grid{};
    grid.coordSys = coordSys;
    terra::RegionRings r;
    ASSERT_EQ(terra::LoadRegionRow(table.c_str(), 1, &grid, &r), 0u);
    ASSERT_EQ(r.RingCount(), 1);
    EXPECT_EQ(r.count[0], 5);
    EXPECT_EQ(terra::LoadRegionRow(table.c_str(), 2, &grid, &r), 0x2000011du);
    EXPECT_EQ(terra::LoadRegionRow(table.c_str(), 3, &grid, &r) & 0xF0000FFFu, 0x20000191u);
    std::string missing = temp.File("none.tab");
    EXPECT_EQ(terra::LoadRegionRow(missing.c_str(), 1, &grid, &r),
              (static_cast<uint32_t>(kTableNotFound) << 12) | 0x20000191u);
}

} // namespace
