// The exports end to end: argument order and codes, equal values, metadata, the grid's
// layout, and the estimators' own edge cases.
#include "field_test_support.h"

#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <cmath>
#include <limits>

namespace field_test {
namespace {

using Methods = FieldTest;

// Nine points on a 3 x 3 square of side 20 with the given values.
std::vector<Point> Square(float z) {
    // The coordinates are 0, 10 and 20 both ways, so the diagonal is 28.28. The limits tested with
    // these points follow from it: half of it is 14.14 and ten times it is 282.8.
    std::vector<Point> pts;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pts.push_back({i * 10.0, j * 10.0, z});
    return pts;
}

// The defaults are accepted for the points of Square, so a test can change one argument and know
// that this one causes the result. The arguments are positional: to reach a later one, the earlier
// ones have to be written out.
ApiErrorCode Idw(const std::string &in, const std::string &out, double cell = 1, double radius = 15,
                 double exponent = 2, double display = 10, double orientation = 0,
                 double multiplier = 2, int32_t minPoints = 1, int32_t maxPoints = 8,
                 int32_t sectors = 1) {
    return ovInvDistWeighting(in.c_str(), out.c_str(), cell, radius, exponent, display, orientation,
                              multiplier, minPoints, maxPoints, sectors, nullptr);
}

// Every value that is not null, for checks over the whole grid.
std::vector<float> Values(const Grid &g) {
    std::vector<float> v;
    for (float c : g.cells)
        if (c > -1e37f)
            v.push_back(c);
    return v;
}

TEST_F(Methods, EqualValuesGiveThatValueEverywhere) {
    // A weighted mean of equal values is that value whatever the weights are. The three cases
    // cover a positive, a negative and a zero level, since a flat grid has no z range of its own
    // to scale the cells by.
    for (float z : {7.0f, -5.0f, 0.0f}) {
        SCOPED_TRACE(z);
        WritePointFile(Path("equal.bin"), Square(z));
        ASSERT_EQ(Idw(Path("equal.bin"), Path("equal.tab")), 0u);
        Grid g = ReadGrid(Path("equal.tab"));
        EXPECT_LE(g.zMin, g.zMax);
        std::vector<float> values = Values(g);
        // Without this check a grid of nulls would pass, because the loop below would have nothing
        // to compare.
        ASSERT_FALSE(values.empty());
        for (float v : values)
            ASSERT_NEAR(v, z, 1e-5);
    }
}

TEST_F(Methods, ArgumentsAreCheckedInOrder) {
    WritePointFile(Path("pts.bin"), Square(1)); // diagonal 28.28
    const std::string in = Path("pts.bin"), out = Path("out.tab");
    // The calls run while the array is being filled, from top to bottom, and the loop below only
    // compares codes. Rows with two bad arguments fix the order of the checks: a cell of 14.2 with
    // an exponent of 11 gives the cell's code, a radius of 0 with that exponent gives the radius's
    // code, and a missing file comes before a cell of 0.
    struct Row {
        const char *what;
        ApiErrorCode code;
        ApiErrorCode result;
    } rows[] = {
        {"cell 0", 0x20000183, Idw(in, out, 0)},
        {"cell above half the diagonal", 0x20000183, Idw(in, out, 14.2, 15, 11)},
        {"cell checked before radius", 0x20000183, Idw(in, out, 0, 0)},
        {"radius 0", 0x20000184, Idw(in, out, 1, 0, 11)},
        {"radius above ten diagonals", 0x20000184, Idw(in, out, 1, 283)},
        {"exponent below 1", 0x20000185, Idw(in, out, 1, 15, 0.5)},
        {"display below the cell", 0x20000185, Idw(in, out, 2, 15, 2, 1)},
        {"display above half the diagonal", 0x20000185, Idw(in, out, 1, 15, 2, 14.2)},
        {"orientation 361", 0x20000185, Idw(in, out, 1, 15, 2, 10, 361)},
        {"no minimum", 0x20000185, Idw(in, out, 1, 15, 2, 10, 0, 2, 0)},
        {"maximum below minimum", 0x20000185, Idw(in, out, 1, 15, 2, 10, 0, 2, 3, 2)},
        {"101 sectors", 0x20000185, Idw(in, out, 1, 15, 2, 10, 0, 2, 1, 8, 101)},
        {"missing point file", 0x20000102, Idw(Path("none.bin"), out, 0)},
        {"Huff cell 0", 0x20000183,
         ovHuffModel(in.c_str(), out.c_str(), 0, 10, 2, 5, 1, 1, 0, nullptr)},
        {"Huff radius 0", 0x20000184,
         ovHuffModel(in.c_str(), out.c_str(), 1, 0, 2, 5, 1, 1, 0, nullptr)},
        {"Huff metric 2", 0x20000185,
         ovHuffModel(in.c_str(), out.c_str(), 1, 10, 2, 5, 2, 1, 0, nullptr)},
        {"Huff negative attraction", 0x20000185,
         ovHuffModel(in.c_str(), out.c_str(), 1, 10, 2, 5, 1, -1, 0, nullptr)},
        {"profiler slope above 0", 0x20000185,
         ovLocationProfiler(in.c_str(), out.c_str(), 1, 10, 5, 1, 4, 0, 1, 0.5, 0.5, 1, 0.5, 0.5, 5,
                            nullptr)},
        {"profiler exclusion slope 100", 0x20000185,
         ovLocationProfiler(in.c_str(), out.c_str(), 1, 10, 5, 1, 4, 0, 1, 0.5, 0.5, -1, 0.5, 0.5,
                            100, nullptr)},
        {"summing profiler cell 0", 0x20000183,
         ovLocationProfilerSum(in.c_str(), out.c_str(), 0, 10, 5, 1, 4, 0, 1, 0.5, 0.5, -1, 0.5,
                               0.5, 5, nullptr)},
        {"density cell 0", 0x20000183,
         ovKernelSmoothing(in.c_str(), out.c_str(), 0, 10, 1, 1, 4, 2, 0, nullptr)},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.result, row.code) << row.what;
    }
    // All the inverse-distance, Huff, profiler and density calls above share one output path, so a
    // single check covers them.
    EXPECT_FALSE(fs::exists(Path("out.grd")));
    // The last error holds one code at a time, so it is checked on a call of its own. Zero sectors
    // is the lower end of the range whose upper end is tried above with 101.
    win::SetLastError(0);
    EXPECT_EQ(Idw(in, out, 1, 15, 2, 10, 0, 2, 1, 8, 0), 0x20000185u);
    EXPECT_EQ(win::GetLastError(), 0x20000185u);
}

TEST_F(Methods, InverseDistanceMetadataInItsOrder) {
    WritePointFile(Path("pts.bin"), Square(3));
    // A display radius above the search radius is recorded as the search radius; a
    // multiplier above 100 weights from the farthest kept point.
    ASSERT_EQ(ovInvDistWeighting(Path("pts.bin").c_str(), Path("idw.tab").c_str(), 0.5, 12, 2.5, 14,
                                 22.5, 100.5, 1, 6, 4, nullptr),
              0u);
    auto meta = ReadMetadata(Path("idw.tab"));
    // Keys and values are compared letter for letter, including the spelling of "Multipier", so
    // correcting a key in the engine breaks this test. The display radius of 14 appears as 12, and
    // the multiplier of 100.5 as 0.5 once 100 is taken off.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"\\Ov\\Creation Method", "Inverse Distance Weighting (3.0)"},
        {"\\Ov\\Source File", "C:\\data\\sites.tab"},
        {"\\Ov\\Z_Column", "Height"},
        {"\\Ov\\Cell Size", "0.5"},
        {"\\Ov\\Search Radius", "12"},
        {"\\Ov\\Exponent", "2.5"},
        {"\\Ov\\Display Radius", "12"},
        {"\\Ov\\Orientation", "22.5"},
        {"\\Ov\\Radius Multipier", "0.5"},
        {"\\Ov\\Distance weighting based on", "Furthest Point"},
        {"\\Ov\\Min. Points", "1"},
        {"\\Ov\\Max. Points", "6"},
        {"\\Ov\\Number Of Zones", "4"},
    };
    // Entries may come before the engine's own block, so the positions below are counted from its
    // first key.
    int start = KeyIndex(meta, "\\Ov\\Creation Method");
    ASSERT_GE(start, 0);
    // Two more entries, the date and the creator, follow the expected ones; the assertion keeps
    // the indexing below inside the list.
    ASSERT_GE(meta.size(), start + expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(meta[start + i], expected[i]);
    EXPECT_EQ(meta[start + expected.size()].first, "\\Ov\\Date");
    // The date differs with each run, so only its length is compared.
    EXPECT_EQ(meta[start + expected.size()].second.size(), 24u);
    EXPECT_EQ(meta[start + expected.size() + 1].first, "\\Ov\\Created By");

    Grid g = ReadGrid(Path("idw.tab"));
    // The call passes neither a description nor units; these come from the point file.
    EXPECT_EQ(g.description, "test points");
    EXPECT_EQ(g.zUnits, "Meters");
    EXPECT_EQ(g.zUnitsCode, 7);
}

TEST_F(Methods, GridLayoutAroundThePoints) {
    WritePointFile(Path("pts.bin"), Square(1));
    ASSERT_EQ(Idw(Path("pts.bin"), Path("lay.tab"), 1, 15, 2, 5), 0u);
    Grid g = ReadGrid(Path("lay.tab"));
    // Each side moves out by two cells and the display radius, to whole double cells.
    EXPECT_DOUBLE_EQ(g.xmin, -8);
    // With a cell of 1 and a display radius of 5 the sides move from 0 and 20 to -7 and 27, then
    // outward to multiples of 2, which gives -8 and 28.
    EXPECT_DOUBLE_EQ(g.xmax, 28);
    EXPECT_DOUBLE_EQ(g.ymin, -8);
    EXPECT_DOUBLE_EQ(g.ymax, 28);
    // Nodes lie on both edges, so a width of 36 cells has 37 columns.
    EXPECT_EQ(g.ncols, 37);
    // The bounds of a NonEarth system are widened to hold the origin.
    EXPECT_NE(g.coordSys.find("( -1000, -1000 ) ( 1000, 1000 )"), std::string::npos) << g.coordSys;

    PointFileFields quadrant;
    // These bounds start at (10, 20), to the upper right of the origin, so only the lower corner
    // has to move; the upper one stays at (300, 400).
    quadrant.coordSys = "CoordSys NonEarth Units \"m\" Bounds (10, 20) (300, 400)";
    WritePointFile(Path("q.bin"), Square(1), quadrant);
    ASSERT_EQ(Idw(Path("q.bin"), Path("q.tab"), 1, 15, 2, 5), 0u);
    EXPECT_EQ(ReadGrid(Path("q.tab")).coordSys,
              "CoordSys NonEarth Units \"m\" Bounds ( 0, 0 ) ( 300, 400 )");
}

TEST_F(Methods, WideExtentGrowsTheCellUntilTheGridFits) {
    std::vector<Point> pts;
    for (int i = 0; i <= 20; ++i)
        pts.push_back({i * 2000.0, (i % 2) * 10.0, static_cast<float>(i)});
    WritePointFile(Path("wide.bin"), pts);
    // 40204 cells of 1 across: the cell doubles once.
    ASSERT_EQ(Idw(Path("wide.bin"), Path("wide.tab"), 1, 100, 2, 100), 0u);
    Grid g = ReadGrid(Path("wide.tab"));
    // The extent keeps the margins worked out for a cell of 1, which are 2 * 1 + 100 = 102 on each
    // side. Its width of 40204 divided by the doubled cell of 2 gives 20102 cells and 20103 nodes.
    EXPECT_EQ(g.ncols, 20103);
    EXPECT_DOUBLE_EQ(g.cell, 2.0);
    EXPECT_DOUBLE_EQ(g.xmin, -102);
    EXPECT_DOUBLE_EQ(g.xmax, 40102);
    // This node lies on the point with i = 2, whose y is 0 and whose value is 2. The tolerance is
    // one step of the stored z scale plus a little for rounding.
    EXPECT_NEAR(g.At(4000, 0), 2.0, (g.zMax - g.zMin) / 65534 + 1e-6);
}

// The arguments themselves are in range, so the failure shows only once the nodes are estimated.
// By then the job may have begun its files, hence the checks that none of them remain.
TEST_F(Methods, NothingQualifiesIsAnErrorAndLeavesNoOutput) {
    WritePointFile(Path("two.bin"), {{0, 0, 1}, {10, 10, 2}});
    win::SetLastError(0);
    // Three points per sector from a file of two.
    EXPECT_EQ(Idw(Path("two.bin"), Path("none.tab"), 1, 15, 2, 5, 0, 2, 3, 3, 1), 0x2007F322u);
    EXPECT_EQ(win::GetLastError(), 0x2007F322u);
    EXPECT_FALSE(fs::exists(Path("none.tab")));
    EXPECT_FALSE(fs::exists(Path("none.grd")));
    EXPECT_TRUE(TempFiles().empty());
}

// The callback is a plain function that receives only the percentage, so its record has to live
// outside the test. A test that uses Count must reset all three variables first.
int32_t calls = 0;
int32_t lastPercent = -1;
bool rising = true;
int32_t Count(int32_t percent) {
    ++calls;
    // Compared before lastPercent is updated; once a percentage repeats or falls, the flag stays
    // false for the rest of the run.
    rising = rising && percent > lastPercent;
    lastPercent = percent;
    return 1;
}

TEST_F(Methods, ProgressOncePerChangedPercentage) {
    WritePointFile(Path("pts.bin"), Square(1));
    calls = 0, lastPercent = -1, rising = true;
    // A cell of 0.1 lays out about 300 rows, enough for each whole percentage to be reached.
    ASSERT_EQ(ovInvDistWeighting(Path("pts.bin").c_str(), Path("p.tab").c_str(), 0.1, 15, 2, 5, 0,
                                 2, 1, 8, 1, Count),
              0u);
    EXPECT_TRUE(rising);
    EXPECT_EQ(lastPercent, 100);
    // Strictly rising values from 0 to 100 allow at most 101 calls. The lower limit of 100 leaves
    // open whether 0 is reported, but no other percentage may be skipped.
    EXPECT_LE(calls, 101);
    EXPECT_GE(calls, 100);
}

TEST_F(Methods, InverseDistanceSectorsNeedTheirMinimum) {
    // Points only east of x = 10: nodes west of them lack points in the western sectors.
    std::vector<Point> pts;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            pts.push_back({10.0 + i * 2, j * 2.0, static_cast<float>(i + j)});
    WritePointFile(Path("east.bin"), pts);
    ASSERT_EQ(Idw(Path("east.bin"), Path("one.tab"), 1, 20, 2, 5, 0, 2, 1, 8, 1), 0u);
    ASSERT_EQ(Idw(Path("east.bin"), Path("four.tab"), 1, 20, 2, 5, 0, 2, 1, 8, 4), 0u);
    Grid one = ReadGrid(Path("one.tab")), four = ReadGrid(Path("four.tab"));
    // Node (7, 4) has all its points to the east. One sector is satisfied by them, while with four
    // sectors the western ones stay below the minimum of one point and the node is null. Node (13,
    // 3) has points on all four sides.
    EXPECT_FALSE(one.IsNull(7, 4));
    EXPECT_TRUE(four.IsNull(7, 4));
    EXPECT_FALSE(four.IsNull(13, 3));
    // A node on a point is that point's value.
    EXPECT_NEAR(one.At(14, 4), 4.0, (one.zMax - one.zMin) / 65534 + 1e-6);
}

// No decay: A = 0.99999, B = 0.01, S = -200000, C = D = 0.01, G = 99.
ApiErrorCode Profile(const std::string &in, const std::string &out, bool sum, double radius,
                     int32_t maxPoints, double exclusion, int32_t metric = 1,
                     double slope = -200000) {
    // Both exports take the same arguments in the same order, which is what lets one call serve
    // either of them.
    auto f = sum ? ovLocationProfilerSum : ovLocationProfiler;
    // The radius is passed twice, as search and as display radius, so no node within reach of a
    // point is cut off by the display limit.
    return f(in.c_str(), out.c_str(), 1, radius, radius, 1, maxPoints, exclusion, metric, 0.99999,
             0.01, slope, 0.01, 0.01, 99, nullptr);
}

TEST_F(Methods, ProfilerWithOneNearestPointIsABufferGrid) {
    WritePointFile(Path("two.bin"), {{0, 0, 1}, {10, 0, 2}, {20, 20, 0}});
    ASSERT_EQ(Profile(Path("two.bin"), Path("buffer.tab"), false, 8, 1, 0), 0u);
    Grid g = ReadGrid(Path("buffer.tab"));
    const double step = (g.zMax - g.zMin) / 65534 + 1e-6;
    // The result is the distance to the nearest point and not its value: node (6, 0) is 4 away
    // from the point with value 2 and gives 4, not 8. Node (3, 4) gives 5, the straight-line
    // distance.
    EXPECT_NEAR(g.At(3, 0), 3.0, step);
    EXPECT_NEAR(g.At(6, 0), 4.0, step);
    EXPECT_NEAR(g.At(3, 4), 5.0, step);
    // The nearest point has value 0 there.
    EXPECT_TRUE(g.IsNull(19, 20));

    // A nearest point inside the exclusion radius leaves the node without a value; one
    // exactly on it counts.
    ASSERT_EQ(Profile(Path("two.bin"), Path("excl.tab"), false, 8, 1, 2), 0u);
    Grid e = ReadGrid(Path("excl.tab"));
    // Node (1, 0) is 1 from its nearest point, within the exclusion radius of 2. With a maximum of
    // one point, no other point can take its place.
    EXPECT_TRUE(e.IsNull(1, 0));
    EXPECT_NEAR(e.At(2, 0), 2.0, (e.zMax - e.zMin) / 65534 + 1e-6);
    EXPECT_NEAR(e.At(4, 0), 4.0, (e.zMax - e.zMin) / 65534 + 1e-6);

    auto meta = ReadMetadata(Path("excl.tab"));
    int start = KeyIndex(meta, "\\Ov\\Creation Method");
    ASSERT_GE(start, 0);
    EXPECT_EQ(meta[start].second, "Location Profile (3.0)");
    // In the profiler's metadata this entry names the weighting column where the inverse-distance
    // metadata has Z_Column.
    EXPECT_EQ(meta[start + 2],
              std::make_pair(std::string("\\Ov\\Weighting Column"), std::string("Height")));
    EXPECT_EQ(meta[KeyIndex(meta, "\\Ov\\Exclusion Radius")].second, "2");
    // The metric 1 is recorded as "Crow Fly"; the metric 0, used by the Huff test below, as
    // "Manhatten".
    EXPECT_EQ(meta[KeyIndex(meta, "\\Ov\\Profile Distance")].second, "Crow Fly");
}

TEST_F(Methods, ProfilerSumAddsTheValuesWithinReach) {
    WritePointFile(Path("pts.bin"), {{0, 0, 1}, {4, 0, 2}, {0, 4, 4}, {30, 30, 8}});
    // Curves off (slope 0): the plain sum of the values strictly within the radius.
    ASSERT_EQ(Profile(Path("pts.bin"), Path("sum.tab"), true, 5, 10, 0, 0, 0), 0u);
    Grid g = ReadGrid(Path("sum.tab"));
    const double step = (g.zMax - g.zMin) / 65534 + 1e-6;
    // From (1, 1) the first three points lie 2, 4 and 4 away, all under the radius of 5, so the
    // sum is 1 + 2 + 4 = 7.
    EXPECT_NEAR(g.At(1, 1), 7.0, step);
    EXPECT_NEAR(g.At(2, 0), 3.0, step); // Manhattan: (0, 4) lies 6 away
    EXPECT_NEAR(g.At(30, 30), 8.0, step);
    // The values' unit becomes the coordinate system's.
    EXPECT_EQ(g.zUnits, "m");
    EXPECT_EQ(g.zUnitsCode, 7);
}

TEST_F(Methods, HuffAndProfilerRefuseNegativeOrAllZeroValues) {
    WritePointFile(Path("neg.bin"), {{0, 0, 1}, {10, 0, -1}, {0, 10, 2}});
    WritePointFile(Path("zero.bin"), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    // One negative value is enough for a refusal, but zeros are refused only when there is nothing
    // else: a single zero among positive values is accepted by the next test.
    for (const char *file : {"neg.bin", "zero.bin"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(
            ovHuffModel(Path(file).c_str(), Path("h.tab").c_str(), 1, 20, 2, 20, 1, 1, 0, nullptr),
            0x20000155u);
        EXPECT_EQ(Profile(Path(file), Path("p.tab"), false, 20, 4, 0), 0x20000155u);
        EXPECT_EQ(Profile(Path(file), Path("s.tab"), true, 20, 4, 0), 0x20000155u);
        EXPECT_FALSE(fs::exists(Path("h.grd")));
    }
}

TEST_F(Methods, HuffTradeAreaAndMetadata) {
    // Site 2 has no attraction: its trade area is empty except on the sites themselves.
    WritePointFile(Path("sites.bin"), {{0, 0, 5}, {10, 0, 0}, {5, 8, 4}});
    EXPECT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("t2.tab").c_str(), 1, 30, 2, 30, 0, 1, 2,
                          nullptr),
              0u);
    Grid g = ReadGrid(Path("t2.tab"));
    std::vector<float> values = Values(g);
    // One value for each site's own node. Elsewhere an attraction of 0 leaves site 2 no share, and
    // the node is null instead of 0.
    EXPECT_EQ(values.size(), 3u);
    EXPECT_NEAR(g.At(10, 0), 1.0, 1e-6);

    auto meta = ReadMetadata(Path("t2.tab"));
    int start = KeyIndex(meta, "\\Ov\\Creation Method");
    ASSERT_GE(start, 0);
    const std::vector<std::string> keys = {
        "\\Ov\\Creation Method", "\\Ov\\Source File",    "\\Ov\\Z_Column",
        "\\Ov\\Huff Solution",   "\\Ov\\Cell Size",      "\\Ov\\Search Radius",
        "\\Ov\\Exponent",        "\\Ov\\Display Radius", "\\Ov\\Attractiveness Coefficient",
        "\\Ov\\Huff Distance",   "\\Ov\\Date",           "\\Ov\\Created By"};
    // The exact size means that nothing may follow the creator's entry; a key added to the Huff
    // metadata has to be added to this list too.
    ASSERT_EQ(meta.size(), start + keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(meta[start + i].first, keys[i]);
    EXPECT_EQ(meta[start].second, "Huff Model (3.0)");
    // The text carries the site number passed to the call, counted from 1 in the order of the
    // file.
    EXPECT_EQ(meta[start + 3].second, "Probable Trade Area for Point 2");
    EXPECT_EQ(meta[start + 9].second, "Manhatten");
}

TEST_F(Methods, HuffOnLongitudeLatitudeMeasuresMetres) {
    PointFileFields earth;
    earth.coordSys = kLongLatCoordSys;
    WritePointFile(Path("sites.bin"), {{0, 0, 1}, {2, 0, 1}}, earth);
    // Cell in degrees, radii in metres: a degree is about 111 km.
    ASSERT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("earth.tab").c_str(), 0.5, 400000, 2,
                          400000, 1, 1, 0, nullptr),
              0u);
    Grid g = ReadGrid(Path("earth.tab"));
    EXPECT_NEAR(g.cell, 0.5, 1e-9);
    EXPECT_NEAR(g.At(0, 0), 1.0, 1e-6);
    // Node (1, 0) is equally far from two sites of equal attraction, so each gets half.
    EXPECT_NEAR(g.At(1, 0), 0.5, 1e-3);
    // 4 degrees north of the sites lies beyond 400 km.
    EXPECT_TRUE(g.IsNull(1, 4));
    // Node (1, 3) is about 3.16 degrees or 351 km from either site, inside the 400 km; node (1, 4)
    // is about 4.12 degrees or 458 km away.
    EXPECT_FALSE(g.IsNull(1, 3));

    // With a display radius of 150 km the node between the sites (111 km from each) keeps
    // its value and a node 2 degrees north of them loses it, sites within reach or not.
    ASSERT_EQ(ovHuffModel(Path("sites.bin").c_str(), Path("near.tab").c_str(), 0.5, 400000, 2,
                          150000, 1, 1, 0, nullptr),
              0u);
    Grid n = ReadGrid(Path("near.tab"));
    EXPECT_FALSE(n.IsNull(1, 0));
    // This node is about 249 km from both sites, within the search radius but beyond the display
    // radius, which shows that the two limits work separately.
    EXPECT_TRUE(n.IsNull(1, 2));
}

TEST_F(Methods, DensityUnitsAndKernels) {
    WritePointFile(Path("one.bin"), {{0, 0, 2}});
    // The factor turns square metres into the unit. The mile is taken as 1608 m, and a tolerance
    // of one part in ten thousand is too narrow for a value of 1609 to pass.
    struct Row {
        int32_t unit;
        const char *name;
        double factor;
    } rows[] = {{1, "Per Sq. Mile", 1 / (1608.0 * 1608.0)},
                {3, "Per Sq. Meter", 1.0},
                {6, "Per Hectare", 1e-4}};
    const double pi = 4 * std::atan(1.0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each unit writes to the same path, so the run also has to replace the grid left by the
        // one before it.
        ASSERT_EQ(ovKernelSmoothing(Path("one.bin").c_str(), Path("d.tab").c_str(), 10, 100, 1, 1,
                                    0, row.unit, 0, nullptr),
                  0u);
        Grid g = ReadGrid(Path("d.tab"));
        EXPECT_EQ(g.zUnits, row.name);
        // For the hectare row this is 6 / (0.0001 * 10000 * pi), about 1.91.
        const double expected = 3 * 2 / (row.factor * 100 * 100 * pi);
        EXPECT_NEAR(g.At(0, 0), expected, expected * 1e-4);
    }
    // Longitude/latitude points: the search runs in degrees, the circle is measured in
    // metres on the sphere.
    PointFileFields earth;
    earth.coordSys = kLongLatCoordSys;
    WritePointFile(Path("earth.bin"), {{0, 0, 1}}, earth);
    ASSERT_EQ(ovKernelSmoothing(Path("earth.bin").c_str(), Path("e.tab").c_str(), 0.001, 0.01, 1, 1,
                                0, 2, 0, nullptr),
              0u);
    // The search radius of 0.01 degrees as an arc on the sphere, about 1112 m. The factor 1e-6
    // below turns the square into square kilometres, and the expected peak is about 0.772.
    const double side = 6370997.0 * 0.01 * 0.01745329231621442;
    const double earthDivisor = 1e-6 * side * side * pi;
    EXPECT_NEAR(ReadGrid(Path("e.tab")).At(0, 0), 3 / earthDivisor, 1e-4);

    // Power kernel: ((R - d) / R)^exponent, not tripled.
    ASSERT_EQ(ovKernelSmoothing(Path("one.bin").c_str(), Path("p.tab").c_str(), 10, 100, 2, 1, 0, 3,
                                1, nullptr),
              0u);
    Grid p = ReadGrid(Path("p.tab"));
    const double divisor = 100 * 100 * pi;
    // The peak is only about 6.4e-5 per square metre, so the tolerance is divided by the same
    // divisor; a plain 1e-4 would accept a density of zero.
    EXPECT_NEAR(p.At(0, 0), 2 / divisor, 1e-4 / divisor);
    // Halfway to the radius the weight is (50 / 100) squared, or 0.25.
    EXPECT_NEAR(p.At(50, 0), 2 * 0.25 / divisor, 1e-4 / divisor);
}

TEST_F(Methods, BoundByNameFromTheProgramDirectory) {
    win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovfield.dll");
    ASSERT_NE(module, nullptr) << win::LastLoaderMessage();
    for (const char *name : {"ovInvDistWeighting", "ovRectangularInterpolation", "ovHuffModel",
                             "ovLocationProfiler", "ovKernelSmoothing"}) {
        void *plain = win::GetProcAddress(module, name);
        EXPECT_NE(plain, nullptr) << name;
        // Both names must lead to the same address, so a caller that binds either one reaches the
        // same function.
        EXPECT_EQ(win::GetProcAddress(module, (std::string(name) + "StdCall").c_str()), plain)
            << name;
    }
    EXPECT_NE(win::GetProcAddress(module, "ovLocationProfilerSum"), nullptr);
    // GetProcAddress returns an untyped pointer, so the compiler cannot check that this type
    // matches the export; the two have to be changed together.
    auto idw = reinterpret_cast<ovInvDistWeightingFn>(
        win::GetProcAddress(module, "ovInvDistWeightingStdCall"));
    ASSERT_NE(idw, nullptr);
    WritePointFile(Path("pts.bin"), Square(2));
    EXPECT_EQ(idw(Path("pts.bin").c_str(), Path("bound.tab").c_str(), 1, 15, 2, 10, 0, 2, 1, 8, 1,
                  nullptr),
              0u);
    EXPECT_NEAR(ReadGrid(Path("bound.tab")).At(10, 10), 2.0, 1e-4);
    // Released only after the last call through idw, since the pointer may no longer be used once
    // the module is gone.
    EXPECT_TRUE(win::FreeLibrary(module));
}

TEST_F(Methods, ValuesBeyondEveryNumberAreNull) {
    // The power kernel is unchecked: a large negative exponent overflows away from the point.
    WritePointFile(Path("one.bin"), {{0, 0, 1}});
    ASSERT_EQ(ovKernelSmoothing(Path("one.bin").c_str(), Path("inf.tab").c_str(), 10, 100, -1000, 1,
                                0, 3, 1, nullptr),
              0u);
    Grid g = ReadGrid(Path("inf.tab"));
    // At node (90, 0) the weight is 0.1 to the power -1000, or 1e1000, far beyond the largest
    // double. Such cells must stay out of the z range, or an infinite maximum would spoil the
    // scale of the others. On the point itself the weight is 1 to that power, which is 1, so that
    // node keeps its value.
    EXPECT_TRUE(std::isfinite(g.zMax));
    EXPECT_FALSE(g.IsNull(0, 0));
    EXPECT_TRUE(g.IsNull(90, 0));
}

} // namespace
} // namespace field_test
