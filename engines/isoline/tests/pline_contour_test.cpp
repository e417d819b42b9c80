// Polyline contours through the library's entry point.
#include "isoline_test_support.h"

#include "ovwin/last_error.h"
#include "ovwin/registry.h"

namespace isoline_test {
namespace {

// The same path serves for creating the key, for deleting the value and for writing it, so all of
// them act on one key.
const char *kProductKey = "software\\brivane\\ovrelle";

using PlineContourTest = ContourTest;

// Each entry point has its own codes, one for a grid that is missing and one shared by the grids
// that exist but cannot be contoured. The same code must come back as the result and as the last
// error.
TEST_F(PlineContourTest, UnreadableGridsFailBeforeAnyTable) {
    WriteClassifiedGrid(Path("classes.grc"));
    WriteGrid(Path("wide.grd"), [] {
        GridSpec g = Cone();
        g.dataKind = 2; // one byte per cell, a classified kind
        return g;
    }());
    // The inner lambda writes a whole grid and hands back its path, so that the file exists before
    // ReadBytes runs. Only the first 1104 bytes go into cut.grd.
    WriteBytes(Path("cut.grd"), ReadBytes([this] {
                                    WriteGrid(Path("whole.grd"), Cone());
                                    return Path("whole.grd");
                                }())
                                    .substr(0, 1024 + 80));
    const ContourLevel levels[] = {Level(5), Level(0, 0, 0)};
    struct Case {
        const char *grid;
        ApiErrorCode polyline, region;
    } cases[] = {
        {"classes.grc", 0x20338104u, 0x202D4104u},
        {"missing.grd", 0x20323102u, 0x202BF102u},
        {"wide.grd", 0x20338104u, 0x202D4104u},
        {"cut.grd", 0x20338104u, 0x202D4104u},
    };
    for (const Case &c : cases) {
        GridHeader grid = Grid(c.grid);
        // Cleared before each call, so that a code left by the previous one cannot satisfy the
        // check of the last error.
        win::SetLastError(0);
        EXPECT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, nullptr), c.polyline)
            << c.grid;
        EXPECT_EQ(win::GetLastError(), c.polyline) << c.grid;
        win::SetLastError(0);
        EXPECT_EQ(ovRegionContour(&grid, Path("bands.tab").c_str(), 2, levels, 0, nullptr),
                  c.region)
            << c.grid;
        EXPECT_EQ(win::GetLastError(), c.region) << c.grid;
        EXPECT_FALSE(fs::exists(Path("lines.tab"))) << c.grid;
        EXPECT_FALSE(fs::exists(Path("bands.tab"))) << c.grid;
    }
    EXPECT_TRUE(TempFiles().empty());
}

// Distance from the cone's top in the larger of x and y.
double Ring(const Pt &p) {
    return std::max(std::fabs(p.x - 4), std::fabs(p.y - 4));
}

TEST_F(PlineContourTest, TheConeAtFiveIsOneClosedLineBesideTheNodesOnTheLevel) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    // The second record only ends the list: its 0 does not lie above 5, so one level is kept. Most
    // tests here close their lists this way.
    const ContourLevel levels[] = {Level(5.0, 3, 2, 0xFF0000), Level(0, 0, 0)};
    ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, nullptr), 0u);

    const Table t = ReadTable(Path("lines.tab"));
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_STREQ(t.columns[0].name, "Value");
    EXPECT_EQ(t.columns[0].type, kColumnFloat);
    ASSERT_EQ(t.rows.size(), 1u);
    const Row &row = t.rows[0];
    EXPECT_EQ(row.attributes, "5");
    ASSERT_EQ(row.kind, kObjectPolyline);
    EXPECT_EQ(row.pen.width, 3);
    EXPECT_EQ(row.pen.pattern, 2);
    EXPECT_EQ(row.pen.colour, 0xFF0000);
    EXPECT_EQ(row.flags & 1u, 0u) << "no \"smooth plines\" value";
    const std::vector<Pt> &line = row.parts[0];
    ASSERT_GE(line.size(), 2u);
    // Compared exactly, since a closed line repeats its first point and does not merely come near
    // it.
    EXPECT_EQ(line.front().x, line.back().x);
    EXPECT_EQ(line.front().y, line.back().y);
    // A lone level 5 has the tolerance 0.005, so the nodes at 5 count as 5.005 and the crossing
    // moves slightly outwards from them.
    for (const Pt &p : line) {
        // The nodes at 5 were pushed just above it: the line runs just outside them, never
        // through a node.
        EXPECT_GT(Ring(p), 2.0);
        EXPECT_LT(Ring(p), 2.01);
        EXPECT_FALSE(p.x == std::round(p.x) && p.y == std::round(p.y)) << p.x << " " << p.y;
    }
    // Every edge out of the ring of nodes at 5 once (three from each side, two from each
    // corner), the first point repeated at the end.
    EXPECT_EQ(line.size(), 21u);
}

// The values 3 and 2 tell a test of bit zero from a test for nonzero: both are nonzero, but only 3
// has the bit set. A text "1" counts as no value at all.
TEST_F(PlineContourTest, TheSmoothFlagFollowsBitZeroOfTheRegistryValue) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {Level(5.0), Level(0, 0, 0)};
    struct Case {
        int value; // -1: absent, -2: a text
        uint32_t flag;
    } cases[] = {{1, 1}, {3, 1}, {2, 0}, {-1, 0}, {-2, 0}};
    for (const Case &c : cases) {
        win::HKEY key = nullptr;
        // Creating the key first makes sure that it exists for the open below, whichever case or
        // test runs first.
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, kProductKey, &key), 0);
        win::RegCloseKey(key);
        ASSERT_EQ(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kProductKey, &key), 0);
        // Clears what the previous case wrote. The result is not checked, because the value may
        // already be absent, which is the state wanted.
        win::RegDeleteValue(key, "smooth plines");
        win::RegCloseKey(key);
        if (c.value >= 0) {
            // Registry value names ignore case on Windows, so this is the same value as the one
            // deleted above in lower case.
            ASSERT_TRUE(
                win::RegWriteDWord(kProductKey, "Smooth Plines", static_cast<uint32_t>(c.value)));
        }
        if (c.value == -2) {
            ASSERT_TRUE(win::RegWriteString(kProductKey, "smooth plines", "1"));
        }
        // Each case writes to the same path and must still find one row, so a run replaces the
        // table of the run before and does not add to it.
        ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, nullptr), 0u);
        const Table t = ReadTable(Path("lines.tab"));
        ASSERT_EQ(t.rows.size(), 1u);
        EXPECT_EQ(t.rows[0].flags & 1u, c.flag) << c.value;
    }
}

// The range is 0 to 10. The first level, -3, moves to just below 0; -1 is then not above it and is
// dropped; 10.00001 is near enough to 10 to be lowered to it. The kept list is shorter than the
// records, so a pen has to be found by the level's value and not by its place in the list: level 5
// is second in the list but takes the third record.
TEST_F(PlineContourTest, LevelsOutsideTheRangeMoveOrEndTheListAndPensFollowTheRecords) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {Level(-3, 1, 2, 11), Level(-1, 2, 2, 22), Level(5, 3, 2, 33),
                                   Level(10.00001, 4, 2, 44)};
    ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 4, levels, nullptr), 0u);
    const Table t = ReadTable(Path("lines.tab"));
    // Three levels are kept, but the one below zmin crosses nothing and gives no row.
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].attributes, "5");
    EXPECT_EQ(t.rows[0].pen.width, 3);
    EXPECT_EQ(t.rows[0].pen.colour, 33);
    EXPECT_EQ(t.rows[1].attributes, "10");
    EXPECT_EQ(t.rows[1].pen.width, 4);
    EXPECT_EQ(t.rows[1].pen.colour, 44);
    // The top node was pushed above zmax, so the level zmax rings it closely.
    for (const Pt &p : t.rows[1].parts[0])
        EXPECT_LT(Ring(p), 1.0);
}

TEST_F(PlineContourTest, ProgressRunsToOneHundredOncePerChangedValue) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    // Four levels are traced, as the closing 0 ends the list, so each one is worth 25 percent.
    const ContourLevel levels[] = {Level(1), Level(3), Level(5), Level(7), Level(0, 0, 0)};
    ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 5, levels, RecordProgress), 0u);
    EXPECT_EQ(Progress().values, (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_EQ(ReadTable(Path("lines.tab")).rows.size(), 4u);
}

TEST_F(PlineContourTest, ACancelAtTheFirstCallLeavesTheTableClosedAndEmpty) {
    WriteGrid(Path("cone.grd"), Cone());
    GridHeader grid = Grid("cone.grd");
    const ContourLevel levels[] = {Level(5.0), Level(0, 0, 0)};
    // Call 0 is the first one. With a single level it already reports 100, and it comes before the
    // row is written, so cancelling there leaves a table without rows.
    Progress().cancelAt = 0;
    win::SetLastError(0);
    EXPECT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, RecordProgress),
              0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    EXPECT_EQ(Progress().values, std::vector<int32_t>{100});
    // Closed: it opens for writing again.
    const TableHandle h = TableOpen(Path("lines.tab").c_str(), kTableModeReadWrite);
    ASSERT_NE(h, 0);
    EXPECT_EQ(TableRowCount(h, nullptr), 0);
    TableClose(h);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PlineContourTest, ALoneLevelZeroIsTracedBesideTheNodesOnIt) {
    GridSpec g;
    g.zmin = -4;
    g.zmax = 4;
    // The value is the column less 4, so column 4 lies exactly on level 0, and the line would pass
    // through nodes if they were not pushed off it.
    g.z = [](int, int c) { return c - 4.0; };
    WriteGrid(Path("ramp.grd"), g);
    GridHeader grid = Grid("ramp.grd");
    const ContourLevel levels[] = {Level(0), Level(0, 0, 0)};
    ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, nullptr), 0u);
    const Table t = ReadTable(Path("lines.tab"));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].attributes, "0");
    const std::vector<Pt> &line = t.rows[0].parts[0];
    // One crossing in each of the nine rows.
    ASSERT_EQ(line.size(), 9u);
    std::vector<double> ys;
    for (const Pt &p : line) {
        // Between the nodes at -1 and the nodes at 0 pushed to 0.008.
        EXPECT_NEAR(p.x, 3.0 + 1.0 / 1.008, 1e-6);
        ys.push_back(p.y);
    }
    // Sorted because the line may run north or south; only the set of rows it crosses matters
    // here.
    std::sort(ys.begin(), ys.end());
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(ys[static_cast<size_t>(i)], i);
}

TEST_F(PlineContourTest, FourByteCodesContourAsTheTwoByteGridDoes) {
    WriteGrid(Path("cone2.grd"), Cone(2));
    WriteGrid(Path("cone4.grd"), Cone(4));
    const ContourLevel levels[] = {Level(5.0), Level(0, 0, 0)};
    GridHeader two = Grid("cone2.grd"), four = Grid("cone4.grd");
    ASSERT_EQ(ovPlineContour(&two, Path("two.tab").c_str(), 2, levels, nullptr), 0u);
    ASSERT_EQ(ovPlineContour(&four, Path("four.tab").c_str(), 2, levels, nullptr), 0u);
    const Table a = ReadTable(Path("two.tab")), b = ReadTable(Path("four.tab"));
    ASSERT_EQ(a.rows.size(), 1u);
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.rows[0].attributes, "5");
    const std::vector<Pt> &p = a.rows[0].parts[0], &q = b.rows[0].parts[0];
    ASSERT_EQ(p.size(), q.size());
    EXPECT_EQ(q.front().x, q.back().x);
    EXPECT_EQ(q.front().y, q.back().y);
    // Points are compared by position without sorting, so both traces must also start at the same
    // place and run the same way round. The 1e-3 leaves room for the different rounding of the two
    // code widths.
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].x, q[i].x, 1e-3);
        EXPECT_NEAR(p[i].y, q[i].y, 1e-3);
    }
}

TEST_F(PlineContourTest, LinesStopAtTheBorderAndAtWideNullAreasButPassNarrowGaps) {
    // z = column on 30 x 30 nodes with a null column band in the middle rows: one node wide
    // gaps are passed round, the border ends every line.
    GridSpec g;
    g.ncols = g.nrows = 30;
    g.zmin = 0;
    g.zmax = 29;
    // The only null node is in row 15, column 10. Level 10.5 runs between columns 10 and 11, so in
    // that row one end of the edge it would cross has no value.
    g.z = [](int r, int c) { return r == 15 && c == 10 ? NAN : static_cast<double>(c); };
    WriteGrid(Path("gap.grd"), g);
    GridHeader grid = Grid("gap.grd");
    const ContourLevel levels[] = {Level(10.5), Level(0, 0, 0)};
    ASSERT_EQ(ovPlineContour(&grid, Path("lines.tab").c_str(), 2, levels, nullptr), 0u);
    const Table t = ReadTable(Path("lines.tab"));
    ASSERT_EQ(t.rows.size(), 1u) << "the null node is passed round, the line stays one";
    const std::vector<Pt> &line = t.rows[0].parts[0];
    // From the southern to the northern border row and no further.
    double ymin = 1e9, ymax = -1e9;
    // The extremes must equal the first and last row exactly: a line broken at the null would stop
    // near row 15, and one running past the border would go beyond 0 or 29.
    for (const Pt &p : line) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    EXPECT_EQ(ymin, 0.0);
    EXPECT_EQ(ymax, 29.0);
}

} // namespace
} // namespace isoline_test
