// Band regions through the library's entry points, and the band file of the first stage.
#include "contour_runs.h"
#include "isoline_test_support.h"

#include "ovwin/last_error.h"

namespace isoline_test {
namespace {

using RegionContourTest = ContourTest;

// Styles A and B of the cone's bands.
const ContourLevel kA = Level(2, 2, 2, 0x112233, 5, 0x00FF00, 0x0000FF);
const ContourLevel kB = Level(6, 3, 5, 0x445566, 2, 0xFF0000, -1);

void ExpectStyle(const Row &row, const ContourLevel &style) {
    EXPECT_EQ(row.pen.width, style.penWidth);
    EXPECT_EQ(row.pen.pattern, style.penPattern);
    EXPECT_EQ(row.pen.colour, style.penColour);
    EXPECT_EQ(row.brush.pattern, style.brushPattern);
    EXPECT_EQ(row.brush.foreColour, style.brushForeColour);
    // A transparent brush reads back with a white background.
    EXPECT_EQ(row.brush.backColour, style.brushBackColour == -1 ? 0xFFFFFF : style.brushBackColour);
}

TEST_F(RegionContourTest, TheConesBandsBelowTheLastRecordAreWrittenWithTheirStyles) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {kA, kB, Level(9, -1, 0, 0)};
    ASSERT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 3, levels, 0, nullptr), 0u);
    const Table t = ReadTable(Path("bands.tab"));
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_STREQ(t.columns[0].name, "Lower");
    EXPECT_STREQ(t.columns[1].name, "Upper");
    EXPECT_EQ(t.columns[0].type, kColumnFloat);
    EXPECT_EQ(t.columns[1].type, kColumnFloat);
    ASSERT_EQ(t.rows.size(), 2u) << "the band above 9 is not written";
    EXPECT_EQ(t.rows[0].attributes, "2\t6");
    EXPECT_EQ(t.rows[0].kind, kObjectRegion);
    EXPECT_EQ(t.rows[0].parts.size(), 2u);
    ExpectStyle(t.rows[0], kA);
    EXPECT_EQ(t.rows[1].attributes, "6\t9");
    EXPECT_EQ(t.rows[1].parts.size(), 2u);
    ExpectStyle(t.rows[1], kB);
    // Outer ring first, clockwise, then the hole inside it.
    for (const Row &row : t.rows) {
        EXPECT_GT(DoubledArea(row.parts[0]), DoubledArea(row.parts[1]));
        EXPECT_GT(DoubledArea(row.parts[1]), 0);
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RegionContourTest, TheLastBandRunsToZmaxWithoutAHole) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {kA, kB, Level(12, -1, 0, 0)};
    ASSERT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 3, levels, 0, RecordProgress), 0u);
    const Table t = ReadTable(Path("bands.tab"));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].attributes, "2\t6");
    EXPECT_EQ(t.rows[0].parts.size(), 2u);
    ExpectStyle(t.rows[0], kA);
    EXPECT_EQ(t.rows[1].attributes, "6\t10");
    EXPECT_EQ(t.rows[1].parts.size(), 1u);
    ExpectStyle(t.rows[1], kB);
    // Tracing reports up to 50 before each level, the nesting from 50.
    EXPECT_EQ(Progress().values, (std::vector<int32_t>{25, 50, 50, 75}));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RegionContourTest, TheBandFileOfTheConeByteForByte) {
    WriteGrid(Path("cone.grd"), Cone());
    const ContourLevel levels[] = {kA, kB, Level(12, -1, 0, 0)};
    const std::string band = Path("cone.band");
    WriteBytes(band, "");
    std::string clause;
    ASSERT_EQ(
        isoline::WriteContourBandFile(Path("cone.grd").c_str(), band, 3, levels, nullptr, &clause),
        0u);
    EXPECT_EQ(clause, kPlaneClause);
    const std::string b = ReadBytes(band);
    ASSERT_GT(b.size(), 1024u + 4);
    EXPECT_EQ(At<float>(b, 0), 1.0f);
    EXPECT_EQ(At<double>(b, 4), 1.0);
    EXPECT_EQ(At<double>(b, 12), -1.0);
    EXPECT_EQ(At<double>(b, 20), -1.0);
    EXPECT_EQ(At<float>(b, 28), 0.0f);
    EXPECT_EQ(At<float>(b, 32), 10.0f);
    EXPECT_EQ(At<uint16_t>(b, 36), 11);
    EXPECT_EQ(At<uint16_t>(b, 38), 11);
    EXPECT_EQ(At<uint16_t>(b, 40), 2) << "12 ends the level list";
    EXPECT_EQ(At<int32_t>(b, 42), 2);
    EXPECT_EQ(b.find_first_not_of('\0', 54), 256u);
    EXPECT_EQ(std::string(b.c_str() + 256), kPlaneClause);
    const size_t clauseEnd = 256 + std::strlen(kPlaneClause);
    EXPECT_EQ(b.substr(clauseEnd, 1024 - clauseEnd), std::string(1024 - clauseEnd, '\0'));

    // Two level records of one closed line each, then the end marker.
    size_t at = 1024;
    int32_t mostPoints = 0;
    for (float level : {2.0f, 6.0f}) {
        ASSERT_LE(at + 8, b.size());
        EXPECT_EQ(At<float>(b, at), level);
        ASSERT_EQ(At<int32_t>(b, at + 4), 1);
        const int32_t n = At<int32_t>(b, at + 8);
        mostPoints = std::max(mostPoints, n);
        at += 12;
        ASSERT_LE(at + 16 * static_cast<size_t>(n), b.size());
        EXPECT_EQ(At<double>(b, at), At<double>(b, at + 16 * (n - 1)));
        EXPECT_EQ(At<double>(b, at + 8), At<double>(b, at + 16 * (n - 1) + 8));
        at += 16 * static_cast<size_t>(n);
    }
    EXPECT_EQ(At<int32_t>(b, 50), mostPoints);
    EXPECT_GE(At<int32_t>(b, 46), 2 * 2);
    ASSERT_EQ(at + 4, b.size());
    EXPECT_EQ(At<uint32_t>(b, at), 0x129E70C3u);
}

TEST_F(RegionContourTest, NoBandFileIsLeftWhetherTheRunSucceedsFailsOrIsCancelled) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {kA, kB, Level(12, -1, 0, 0)};

    ASSERT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 3, levels, 0, nullptr), 0u);
    EXPECT_TRUE(TempFiles().empty());

    // The nesting stage fails: the table cannot be made in a folder that does not exist.
    const ApiErrorCode failed =
        ovRegionContour(&grid, Path("nowhere/bands.tab").c_str(), 3, levels, 0, nullptr);
    EXPECT_EQ(failed & 0xFFFu, 0x191u);
    EXPECT_EQ(win::GetLastError(), failed);
    EXPECT_TRUE(TempFiles().empty());

    for (int cancelAt : {0, 1, 2}) {
        Progress() = ProgressLog{};
        Progress().cancelAt = cancelAt;
        fs::remove(Path("cancelled.tab"));
        EXPECT_EQ(
            ovRegionContour(&grid, Path("cancelled.tab").c_str(), 3, levels, 0, RecordProgress),
            0x28000100u)
            << cancelAt;
        EXPECT_EQ(win::GetLastError(), 0x28000100u);
        EXPECT_TRUE(TempFiles().empty()) << cancelAt;
        // Cancelled while tracing: no table at all.
        if (cancelAt < 2) {
            EXPECT_FALSE(fs::exists(Path("cancelled.tab"))) << cancelAt;
        }
    }
}

TEST_F(RegionContourTest, APitInsideAHillGivesOddRingsAndBandsRoundThePit) {
    // A ridge ring at distance 3 from the centre of 13 x 13 nodes with a pit in the middle.
    GridSpec g;
    g.ncols = g.nrows = 13;
    g.zmax = 10;
    g.z = [](int r, int c) {
        static const double byRing[] = {2, 4, 8, 10, 8, 4, 0};
        return byRing[std::max(std::abs(r - 6), std::abs(c - 6))];
    };
    WriteGrid(Path("crater.grd"), g);
    GridHeader grid = Grid("crater.grd");
    const ContourLevel levels[] = {Level(3, 1), Level(6, 2), Level(9, 3), Level(10, -1, 0, 0)};
    ASSERT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 4, levels, 0, nullptr), 0u);
    const Table t = ReadTable(Path("bands.tab"));
    std::vector<std::string> names;
    for (const Row &row : t.rows) {
        names.push_back(row.attributes);
        EXPECT_EQ(row.parts.size(), 2u) << row.attributes;
        // Every band is a ring-shaped polygon: its hole lies inside its outer ring.
        EXPECT_GT(DoubledArea(row.parts[0]), DoubledArea(row.parts[1])) << row.attributes;
    }
    // Pit bands are found first: their outer rings are the smaller ones.
    EXPECT_EQ(names, (std::vector<std::string>{"3\t6", "3\t6", "6\t9", "6\t9", "9\t10"}));
}

TEST_F(RegionContourTest, ABandAlongTheBorderIsCutIntoAPieceWithoutHole) {
    // z = column: every ring of a level runs round the area east of it, the last quarter
    // cell outside the border; two levels share the border stretch east of the upper one.
    GridSpec g;
    g.zmax = 8;
    g.z = [](int, int c) { return static_cast<double>(c); };
    WriteGrid(Path("slope.grd"), g);
    GridHeader grid = Grid("slope.grd");
    const ContourLevel levels[] = {Level(2.5, 1), Level(5.5, 2), Level(9, -1, 0, 0)};
    ASSERT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 3, levels, 0, nullptr), 0u);
    const Table t = ReadTable(Path("bands.tab"));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].attributes, "2.5\t5.5");
    ASSERT_EQ(t.rows[0].parts.size(), 1u) << "a piece between the stretches, no hole";
    // Three columns wide, over the rows and a little more than a quarter cell beyond them.
    const double area = DoubledArea(t.rows[0].parts[0]) / 2;
    EXPECT_GT(area, 3 * 8.5);
    EXPECT_LT(area, 3 * 8.6);
    EXPECT_EQ(t.rows[1].attributes, "5.5\t8");
    EXPECT_EQ(t.rows[1].parts.size(), 1u);
}

} // namespace
} // namespace isoline_test
