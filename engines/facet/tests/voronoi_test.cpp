// Voronoi regions through ovVoronoi, from TinFiles that ovGetTriangles makes, into region
// tables and area columns of the table library.
#include "facet_test_support.h"

#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovwin/last_error.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace facet_test {
namespace {

// Refusals hand this code back both as the return value and through win::GetLastError, and the
// tests check the two together.
constexpr ApiErrorCode kBadArgument = 0x20000185;
// Pen width 1, pattern 2 and colour, then brush pattern 2, fore colour and back colour. The back
// colour -1 asks for a transparent brush; a real colour there gives an opaque one.
const RegionStyle kStyle{1, 2, 0xFF0000, 2, 0x00FF00, -1};

// Record takes no context argument, so it leaves its values here. Runs within one test append to
// the same list unless the test clears it.
std::vector<int32_t> g_progress;
int32_t g_cancelAt = -1; // the call (from 0) that cancels
// The value is stored before the cancel check, so a cancelled run still shows the percentage it
// stopped at: with g_cancelAt 0 the list ends up with one entry. Returning 0 asks the engine to
// stop, 1 to go on.
int32_t Record(int32_t percent) {
    g_progress.push_back(percent);
    return static_cast<int32_t>(g_progress.size()) - 1 == g_cancelAt ? 0 : 1;
}

struct XYPoint {
    double x, y;
};

struct Region {
    std::string text;
    std::vector<std::vector<XYPoint>> rings;
    // This keeps the struct as it was read, raw ring pointer included. Take coordinates from the
    // copied rings above and use this for label, pen and brush.
    TableRegionObject object{};
};

// The helpers share fixed file names: MakePoints writes points.tab, points.pts and points.tri,
// MakeBoundingTable writes bound.tab, and Run reads these and writes cells.tab or the last column
// of the source table. A second MakePoints within a test replaces the first set, so call it before
// the Run that depends on it.
class VoronoiTest : public FacetTest {
protected:
    // The globals outlive a single test, so a cancel or progress list left by one test would leak
    // into the next without this reset.
    void SetUp() override {
        FacetTest::SetUp();
        g_progress.clear();
        g_cancelAt = -1;
    }

    // A NonEarth metre point table with Name, Pop and a last column of the given type, one
    // row per point; the PointFile of its points, whose values are the row numbers, and the
    // TinFile of that.
    void MakePoints(const std::vector<std::pair<double, double>> &points,
                    uint8_t lastType = kColumnFloat, const std::vector<float> &values = {}) {
        CoordStruct cs{};
        // A failing ASSERT in this helper ends the helper only; the calling test carries on.
        ASSERT_EQ(ovCoordString2CoordStruct(kPlaneCoordSys, &cs), 1);
        ColumnDescriptor columns[3] = {};
        std::strcpy(columns[0].name, "Name");
        columns[0].type = kColumnChar;
        columns[0].width = 10;
        std::strcpy(columns[1].name, "Pop");
        columns[1].type = kColumnInteger;
        std::strcpy(columns[2].name, "Area");
        columns[2].type = lastType;
        const TableHandle table = TableCreate(Path("points.tab").c_str(), columns, 3, &cs, 5);
        ASSERT_NE(table, 0);
        std::vector<Pt> file;
        int32_t counter = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            TableObject object{};
            object.point.kind = kObjectPoint;
            object.point.x = points[i].first;
            object.point.y = points[i].second;
            // Row text is tab-separated with quoted strings: i = 0 gives "P1", 100 and 0. Area
            // starts at 0, which is what later tests see for a point whose cell has no area.
            const std::string text =
                "\"P" + std::to_string(i + 1) + "\"\t" + std::to_string(100 * (i + 1)) + "\t0";
            ASSERT_EQ(TableAppendRow(table, text.c_str(), &object, &counter), 1);
            // By default point i carries the value i + 1, its row number in points.tab, which
            // links a cell to its source row. A caller that passes values must give one for each
            // point.
            file.push_back({points[i].first, points[i].second,
                            values.empty() ? static_cast<float>(i + 1) : values[i]});
        }
        ASSERT_EQ(TableClose(table), 1);
        WritePointFile(Path("points.pts"), file);
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        for (const Pt &p : file) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
        // No two points lie further apart than the diagonal of their bounding box, so it is an
        // upper bound for the side of any triangle.
        const double diagonal = std::hypot(xmax - xmin, ymax - ymin);
        ASSERT_EQ(ovGetTriangles(Path("points.pts").c_str(), Path("points.tri").c_str(), diagonal,
                                 0, 1, nullptr),
                  0u);
    }
    // Four corners of a 2 x 2 square and its centre, as points 1 to 5. The four triangles have
    // their right angle at the centre, so their circumcentres are the side midpoints. The centre's
    // cell is thus a diamond of area 2, and each corner keeps (4 - 2) / 4 = 0.5 of the hull.
    void MakeF(uint8_t lastType = kColumnFloat) {
        MakePoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}, lastType);
    }

    // Area mode 1 writes areas into the source table and 0 writes regions to cells.tab. The
    // literal 0 after areaMode is the switch for chaining equal values; the test that needs it set
    // to 1 calls ovVoronoi itself.
    ApiErrorCode Run(int16_t areaMode, const std::string &source, double width = 0.5,
                     double smoothness = 8, const std::string &bounding = "", int32_t row = 0,
                     const RegionStyle *style = &kStyle, int16_t mode = 0) {
        return ovVoronoi(Path("points.tri").c_str(), Path("cells.tab").c_str(), source.c_str(),
                         mode, width, areaMode, 0, smoothness, style, bounding.c_str(), row,
                         Record);
    }

    // Table rows count from 1, but the returned vector counts from 0, so rows[4] is the row of
    // point 5.
    std::vector<std::string> Rows(const std::string &table) {
        std::vector<std::string> rows;
        const TableHandle h = TableOpen(Path(table).c_str(), kTableModeRead);
        EXPECT_NE(h, 0);
        const int32_t n = TableRowCount(h, nullptr);
        for (int32_t r = 1; r <= n; ++r) {
            char text[kMIAttrStrSize];
            EXPECT_EQ(TableReadRow(h, r, text, nullptr), 1);
            rows.push_back(text);
        }
        TableClose(h);
        return rows;
    }

    // Each row must hold a region. Coordinates are copied out ring by ring, because the table
    // hands them over as a flat x, y, x, y array behind a pointer.
    std::vector<Region> Regions(const std::string &table) {
        std::vector<Region> regions;
        const TableHandle h = TableOpen(Path(table).c_str(), kTableModeRead);
        EXPECT_NE(h, 0);
        const int32_t n = TableRowCount(h, nullptr);
        for (int32_t r = 1; r <= n; ++r) {
            char text[kMIAttrStrSize];
            TableObject object{};
            EXPECT_EQ(TableReadRow(h, r, text, &object), 1);
            EXPECT_EQ(object.kind, kObjectRegion);
            Region region;
            region.text = text;
            region.object = object.region;
            for (int16_t k = 0; k < object.region.ringCount; ++k) {
                const TablePart &part = object.region.rings[k];
                std::vector<XYPoint> ring;
                for (int32_t i = 0; i < part.count; ++i)
                    ring.push_back({part.points[2 * i], part.points[2 * i + 1]});
                region.rings.push_back(ring);
            }
            regions.push_back(region);
        }
        TableClose(h);
        return regions;
    }

    // A one-row region table in the plane system (by default the square from (-1, -1) to
    // (3, 3), drawn counter-clockwise), or a point in its row.
    void MakeBoundingTable(bool point = false,
                           std::vector<double> ring = {-1, -1, 3, -1, 3, 3, -1, 3}) {
        CoordStruct cs{};
        ASSERT_EQ(ovCoordString2CoordStruct(kPlaneCoordSys, &cs), 1);
        ColumnDescriptor column{};
        std::strcpy(column.name, "ID");
        column.type = kColumnInteger;
        const TableHandle h = TableCreate(Path("bound.tab").c_str(), &column, 1, &cs, 5);
        ASSERT_NE(h, 0);
        // The count is in points, half the number of doubles. The part borrows the ring's storage,
        // so the vector must live until the row is appended. The default ring does not repeat its
        // first point.
        TablePart part{static_cast<int32_t>(ring.size() / 2), 0, ring.data()};
        TableObject object{};
        // The point variant yields a valid row that is not a region, for the test of that refusal.
        if (point) {
            object.point.kind = kObjectPoint;
            object.point.x = 1;
            object.point.y = 1;
        } else {
            object.region.kind = kObjectRegion;
            object.region.ringCount = 1;
            object.region.pen = {1, 0, 2, 0, 0};
            object.region.brush = {2, 0, 0xFFFFFF};
            object.region.rings = &part;
        }
        int32_t counter = 0;
        ASSERT_EQ(TableAppendRow(h, "1", &object, &counter), 1);
        ASSERT_EQ(TableClose(h), 1);
    }
};

struct BadArgumentCase {
    const char *name;
    double width, smoothness;
    bool nullStyle, nullBounding;
    int32_t row;
    int16_t mode;
};

TEST_F(VoronoiTest, ArgumentsOutOfRangeAreRefusedBeforeAnythingIsRead) {
    MakeF();
    // Each case spoils a single argument of an otherwise valid call, so a refusal can be put down
    // to that argument. Smoothness 2.5 and 10 both lie between accepted values, so a plain range
    // check would not satisfy these cases.
    const BadArgumentCase cases[] = {
        {"smoothness 10", 0.5, 10, false, false, 0, 0},
        {"smoothness 2.5", 0.5, 2.5, false, false, 0, 0},
        {"hull width 0", 0, 8, false, false, 0, 0},
        {"hull width NaN", NAN, 8, false, false, 0, 0},
        {"no region style", 0.5, 8, true, false, 0, 0},
        {"no bounding path", 0.5, 8, false, true, 0, 0},
        {"bounding row -1", 0.5, 8, false, false, -1, 0},
        {"hull width mode 3", 0.5, 8, false, false, 0, 3},
    };
    for (const BadArgumentCase &c : cases) {
        // Clearing the last error first makes sure that the code read afterwards was set by this
        // call.
        win::SetLastError(0);
        const ApiErrorCode code =
            ovVoronoi(Path("points.tri").c_str(), Path("cells.tab").c_str(), "", c.mode, c.width, 0,
                      0, c.smoothness, c.nullStyle ? nullptr : &kStyle,
                      c.nullBounding ? nullptr : "", c.row, nullptr);
        EXPECT_EQ(code, kBadArgument) << c.name;
        EXPECT_EQ(win::GetLastError(), kBadArgument) << c.name;
        EXPECT_FALSE(fs::exists(Path("cells.tab"))) << c.name;
    }
    // The cases above all pass an empty source path, which is valid; a null one needs its own
    // call.
    EXPECT_EQ(ovVoronoi(Path("points.tri").c_str(), Path("cells.tab").c_str(), nullptr, 0, 0.5, 0,
                        0, 8, &kStyle, "", 0, nullptr),
              kBadArgument);
    for (double smoothness : {2.0, 8.0, 15.0})
        EXPECT_EQ(Run(0, "", 0.5, smoothness), 0u) << smoothness;
    // A positive row with an empty path, or row 0 with a path, is no bounding region.
    EXPECT_EQ(Run(0, "", 0.5, 8, "", 3), 0u);
    // The table does not exist, so success here shows that with row 0 the path is not opened.
    EXPECT_EQ(Run(0, "", 0.5, 8, Path("missing.tab"), 0), 0u);
}

TEST_F(VoronoiTest, FilesThatAreNoFullTriangulationAreRefused) {
    MakeF();
    // A PointFile in place of the TinFile.
    EXPECT_EQ(ovVoronoi(Path("points.pts").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 0, 8,
                        &kStyle, "", 0, nullptr),
              0x20190104u);
    EXPECT_EQ(win::GetLastError(), 0x20190104u);
    EXPECT_EQ(ovVoronoi(Path("none.tri").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 0, 8,
                        &kStyle, "", 0, nullptr),
              0x20191102u);

    const std::string tin = ReadFile(Path("points.tri"));
    // The five point records of 20 bytes each are followed by the triangle count and then the
    // corner indexes. The check for 4 triangles guards the byte offsets used below.
    const size_t at = OV_TIN_POINTS_OFFSET + 5 * 20;
    ASSERT_EQ(At<uint32_t>(tin, at), 4u);
    // A sixth point in no triangle.
    std::string lonely = tin.substr(0, at);
    // The record must take exactly 20 bytes, as the triangle count has to follow directly after
    // the sixth point.
    const PointRecord extra{0.25, 0.5, 0.5f};
    lonely.append(reinterpret_cast<const char *>(&extra), sizeof extra);
    lonely += tin.substr(at);
    // The header's count must grow with the records; otherwise the reader would look for the
    // triangle count in the wrong place and the file would fail for another reason.
    Put<uint32_t>(lonely, offsetof(TinFileHead, pointCount), 6);
    WriteFile(Path("lonely.tri"), lonely);
    EXPECT_EQ(ovVoronoi(Path("lonely.tri").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 0, 8,
                        &kStyle, "", 0, nullptr),
              0x20190104u);
    // One triangle turned the other way: the fans round its corners do not close.
    std::string turned = tin;
    // Offset 4 skips the triangle count, so these are the first two corners of the first triangle.
    // Swapping two corners reverses its direction while the same three points stay in use.
    const uint32_t a = At<uint32_t>(tin, at + 4), b = At<uint32_t>(tin, at + 8);
    Put<uint32_t>(turned, at + 4, b);
    Put<uint32_t>(turned, at + 8, a);
    WriteFile(Path("turned.tri"), turned);
    EXPECT_EQ(ovVoronoi(Path("turned.tri").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 0, 8,
                        &kStyle, "", 0, nullptr),
              0x20190104u);
    // Cut short.
    WriteFile(Path("short.tri"), tin.substr(0, tin.size() - 6));
    EXPECT_EQ(ovVoronoi(Path("short.tri").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 0, 8,
                        &kStyle, "", 0, nullptr),
              0x20190104u);
}

TEST_F(VoronoiTest, AreaModeWritesEachCellsAreaIntoTheLastColumn) {
    MakeF();
    ASSERT_EQ(Run(1, Path("points.tab")), 0u);
    const std::vector<std::string> rows = Rows("points.tab");
    ASSERT_EQ(rows.size(), 5u);
    // A corner's cell is 0.5 inside the hull, two strips of 1 x 0.5 and an arc. At smoothness 8
    // the 90 degree turn takes ceil(11.25) = 12 steps of 7.5 degrees, adding 12 * 0.5 * 0.25 *
    // sin(7.5) = 0.19579. The sum is 1.69579.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[r], "\"P" + std::to_string(r + 1) + "\"\t" + std::to_string(100 * (r + 1)) +
                               "\t1.69579");
    EXPECT_EQ(rows[4], "\"P5\"\t500\t2");
    // The exact list pins the number of calls as well as the values: with five points there are
    // five steps of 4 up to 20, and five steps of 15 from 25 to 100.
    EXPECT_EQ(g_progress,
              (std::vector<int32_t>{4, 8, 12, 16, 20, 21, 22, 23, 25, 40, 55, 70, 85, 100}));
}

TEST_F(VoronoiTest, ACancelOrAWrongLastColumnLeavesTheTableAsItWas) {
    MakeF();
    // The attribute data is compared byte for byte, so even a rewrite that changes a single field
    // would show.
    const std::string before = ReadFile(Path("points.dat"));
    g_cancelAt = 0;
    EXPECT_EQ(Run(1, Path("points.tab")), 0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    // The cancel came on the first call, so no further call may follow it.
    EXPECT_EQ(g_progress, std::vector<int32_t>{4});
    EXPECT_EQ(ReadFile(Path("points.dat")), before);

    // Building the tables again gives the last column an integer type, which cannot take an area.
    MakeF(kColumnInteger);
    const std::string integer = ReadFile(Path("points.dat"));
    g_cancelAt = -1;
    EXPECT_EQ(Run(1, Path("points.tab")), 0x2000011au);
    EXPECT_EQ(ReadFile(Path("points.dat")), integer);
    // A source table that is not there.
    EXPECT_EQ(Run(1, Path("missing.tab")), 0x20000191u | (kTableNotFound << 12));
}

TEST_F(VoronoiTest, RegionModeWritesOneStyledRegionPerPoint) {
    MakeF();
    ASSERT_EQ(Run(0, ""), 0u);
    const TableHandle h = TableOpen(Path("cells.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    ColumnDescriptor column{};
    // Without a source table the output has a single column made by the engine, holding each
    // point's value.
    ASSERT_EQ(TableColumnCount(h, nullptr), 1);
    TableColumnInfo(h, &column);
    EXPECT_STREQ(column.name, "RegionID");
    EXPECT_EQ(column.type, kColumnInteger);
    TableClose(h);

    const std::vector<Region> regions = Regions("cells.tab");
    ASSERT_EQ(regions.size(), 5u);
    for (size_t r = 0; r < 5; ++r)
        EXPECT_EQ(regions[r].text, std::to_string(r + 1));
    const Region &centre = regions[4];
    ASSERT_EQ(centre.rings.size(), 1u);
    // These are the circumcentres of the four triangles, in clockwise order from the leftmost
    // vertex. The comparison goes index by index, so the starting vertex and the direction count
    // too.
    const std::vector<XYPoint> expected = {{0, 1}, {1, 2}, {2, 1}, {1, 0}};
    ASSERT_EQ(centre.rings[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(centre.rings[0][i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(centre.rings[0][i].y, expected[i].y, 1e-9) << i;
    }
    // The label point is the data point itself, which other tests use to tell which point a region
    // belongs to.
    EXPECT_NEAR(centre.object.labelX, 1, 1e-9);
    EXPECT_NEAR(centre.object.labelY, 1, 1e-9);
    EXPECT_EQ(centre.object.pen.width, 1);
    EXPECT_EQ(centre.object.pen.pattern, 2);
    EXPECT_EQ(centre.object.pen.colour, 0xFF0000);
    EXPECT_EQ(centre.object.brush.pattern, 2);
    EXPECT_EQ(centre.object.brush.foreColour, 0x00FF00);
    EXPECT_EQ(centre.object.brushTransparent, 1);
    // A corner's cell: no ring repeats its first point, and each runs clockwise.
    for (const Region &r : regions) {
        const std::vector<XYPoint> &ring = r.rings[0];
        EXPECT_FALSE(ring.front().x == ring.back().x && ring.front().y == ring.back().y);
        double sum = 0;
        for (size_t k = 0; k < ring.size(); ++k) {
            const XYPoint &a = ring[k], &b = ring[(k + 1) % ring.size()];
            // Summed round a ring, this is twice its area, positive when it runs clockwise with y
            // upwards. The diamond gives 3 + 3 - 1 - 1 = 4, twice its area of 2.
            sum += (b.x - a.x) * (b.y + a.y);
        }
        EXPECT_GT(sum, 0);
    }

    // A back colour other than -1 makes the brush opaque. The second run also has to replace the
    // cells.tab of the first, as the count of five rows shows.
    const RegionStyle opaque{3, 2, 0x0000FF, 5, 0x00FF00, 0xFFFFFF};
    ASSERT_EQ(Run(0, "", 0.5, 8, "", 0, &opaque), 0u);
    const std::vector<Region> again = Regions("cells.tab");
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[0].object.brushTransparent, 0);
    EXPECT_EQ(again[0].object.brush.backColour, 0xFFFFFF);
    EXPECT_EQ(again[0].object.pen.width, 3);
}

TEST_F(VoronoiTest, RegionsCarryTheSourceRowsInValueOrder) {
    MakeF();
    ASSERT_EQ(Run(0, Path("points.tab")), 0u);
    const TableHandle h = TableOpen(Path("cells.tab").c_str(), kTableModeRead);
    ASSERT_NE(h, 0);
    // With a source table the output takes over its three columns, and no RegionID is added. Area
    // stays 0 in the copied rows, because region mode computes no areas into them.
    ASSERT_EQ(TableColumnCount(h, nullptr), 3);
    ColumnDescriptor columns[3];
    TableColumnInfo(h, columns);
    EXPECT_STREQ(columns[0].name, "Name");
    EXPECT_EQ(columns[0].type, kColumnChar);
    EXPECT_EQ(columns[0].width, 10);
    EXPECT_STREQ(columns[1].name, "Pop");
    EXPECT_STREQ(columns[2].name, "Area");
    TableClose(h);
    const std::vector<std::string> rows = Rows("cells.tab");
    ASSERT_EQ(rows.size(), 5u);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rows[r],
                  "\"P" + std::to_string(r + 1) + "\"\t" + std::to_string(100 * (r + 1)) + "\t0");

    // Values 5, 1 and 3: regions in the order 1, 3, 5.
    MakePoints({{0, 0}, {4, 0}, {2, 3}}, kColumnFloat, {5, 1, 3});
    // With no source table the row text is the point's value, so the texts show the order
    // directly.
    ASSERT_EQ(Run(0, ""), 0u);
    EXPECT_EQ(Rows("cells.tab"), (std::vector<std::string>{"1", "3", "5"}));
}

TEST_F(VoronoiTest, ABoundingRegionCutsTheCellsAndSetsTheBandWidth) {
    MakeF();
    MakeBoundingTable();
    ASSERT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<std::string> rows = Rows("points.tab");
    ASSERT_EQ(rows.size(), 5u);
    // The bounding square has an area of 16. Less the diamond of 2, the corners share 14, or 3.5
    // each. The width of 0.5 passed in would give only 1.69579, so the band must have been widened
    // to reach the square.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[r].substr(rows[r].rfind('\t') + 1), "3.5") << r;
    EXPECT_EQ(rows[4].substr(rows[4].rfind('\t') + 1), "2");
    // The corner cells follow the square.
    ASSERT_EQ(Run(0, "", 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<Region> regions = Regions("cells.tab");
    ASSERT_EQ(regions.size(), 5u);
    for (const Region &r : regions)
        for (const XYPoint &v : r.rings[0]) {
            EXPECT_GE(v.x, -1 - 1e-7);
            EXPECT_LE(v.x, 3 + 1e-7);
            EXPECT_GE(v.y, -1 - 1e-7);
            EXPECT_LE(v.y, 3 + 1e-7);
        }

    // The table has one row, so row 2 is past its end and gets a code of its own, apart from those
    // for a row that is no region and for an absent table.
    EXPECT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 2), 0x20002119u);
    EXPECT_EQ(win::GetLastError(), 0x20002119u);
    MakeBoundingTable(true);
    EXPECT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 1), 0x201af11du);
    EXPECT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("nothere.tab"), 1),
              0x20000191u | (kTableNotFound << 12));
}

TEST_F(VoronoiTest, ACellCutByAConcaveRegionBecomesOneRegionOfSeveralPolygons) {
    MakeF();
    // The square with a notch from the top through the centre cell, right of the centre.
    MakeBoundingTable(false, {-1, -1, -1, 3, 1.3, 3, 1.3, 0.2, 1.5, 0.2, 1.5, 3, 3, 3, 3, -1});
    ASSERT_EQ(Run(0, "", 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<Region> regions = Regions("cells.tab");
    ASSERT_EQ(regions.size(), 5u);
    const Region &centre = regions[4];
    ASSERT_EQ(centre.text, "5");
    // Both pieces sit in one row as two rings, so the row count stays at one per point.
    ASSERT_EQ(centre.rings.size(), 2u);
    for (const std::vector<XYPoint> &ring : centre.rings)
        for (const XYPoint &v : ring)
            EXPECT_FALSE(v.x > 1.3 + 1e-7 && v.x < 1.5 - 1e-7 && v.y > 0.2 + 1e-7);
    // The diamond of area 2 less its strip 1.3 <= x <= 1.5.
    ASSERT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<std::string> rows = Rows("points.tab");
    // The strip is 1.4 high at x = 1.3 and 1.0 at x = 1.5, so it takes 0.2 * 1.2 = 0.24 from the
    // area of 2.
    EXPECT_NEAR(std::stod(rows[4].substr(rows[4].rfind('\t') + 1)), 1.76, 1e-5);
}

TEST_F(VoronoiTest, ARegionInsideACellIsThatCellsWholeRegion) {
    MakeF();
    // The 0.4 x 0.4 square lies wholly inside the diamond, so no side of it crosses a cell border.
    // The result cannot come from crossings; the cell has to be found by containment.
    MakeBoundingTable(false, {0.8, 0.8, 0.8, 1.2, 1.2, 1.2, 1.2, 0.8});
    ASSERT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<std::string> rows = Rows("points.tab");
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[r].substr(rows[r].rfind('\t') + 1), "0") << r;
    EXPECT_NEAR(std::stod(rows[4].substr(rows[4].rfind('\t') + 1)), 0.16, 1e-6);
}

TEST_F(VoronoiTest, APointOutsideTheBoundingRegionGetsNoRowAndNoArea) {
    // The square's corner (0, 0) moved far outside it.
    MakePoints({{-5, -5}, {2, 0}, {2, 2}, {0, 2}, {1, 1}});
    MakeBoundingTable();
    ASSERT_EQ(Run(0, "", 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<std::string> ids = Rows("cells.tab");
    // The cell of (-5, -5) ends at x + y = -4 towards the centre, while the square begins at x + y
    // = -2, so nothing of it is left. The other rows keep their own numbers and are not
    // renumbered.
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "4", "5"}));
    ASSERT_EQ(Run(1, Path("points.tab"), 0.5, 8, Path("bound.tab"), 1), 0u);
    const std::vector<std::string> rows = Rows("points.tab");
    EXPECT_EQ(rows[0].substr(rows[0].rfind('\t') + 1), "0");
    // The four cells inside share the square between them.
    double total = 0;
    for (int r = 1; r < 5; ++r)
        total += std::stod(rows[r].substr(rows[r].rfind('\t') + 1));
    EXPECT_NEAR(total, 16.0, 1e-4);
}

// The convex hull, clockwise (monotone chain).
std::vector<XYPoint> ConvexHull(std::vector<XYPoint> p) {
    // The chain needs the points ordered by x and then by y. The input must not be empty, as the
    // second pass starts from size() - 1.
    std::sort(p.begin(), p.end(), [](const XYPoint &a, const XYPoint &b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    auto cross = [](const XYPoint &o, const XYPoint &a, const XYPoint &b) {
        // Positive when b lies to the left of the line from o to a, zero when the three are in
        // line.
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<XYPoint> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Popping on zero as well as on a left turn leaves strict right turns, so points along a
        // straight side drop out: the 7 x 7 lattice is reduced to its four corners.
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) >= 0)
            --k;
        h[k++] = p[i];
    }
    // The way back adds the lower chain. The limit t keeps the rightmost point and the finished
    // upper chain from being popped.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) >= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The second pass ends on the starting point again, so the last entry is dropped.
    h.resize(k - 1);
    return h;
}

// In mode 0 the width is a length in map units; in mode 1 it is a factor on the mean point
// spacing.
struct WidthCase {
    const char *name;
    double smoothness;
    int16_t mode;
    double width;
};

// The cells tile the hull and the band round it: the hull, a strip of the band's width along
// every hull side and, round each corner, the arc drawn in steps of at most the smoothness.
TEST_F(VoronoiTest, TheCellsTileTheHullAndItsBand) {
    // Random points, and a lattice: straight hull sides of several points and four points on
    // every circle through a lattice square.
    std::mt19937 random(27);
    std::uniform_real_distribution<double> coord(0, 100);
    std::vector<std::pair<double, double>> randomPoints, lattice;
    for (int i = 0; i < 300; ++i)
        randomPoints.push_back({coord(random), coord(random)});
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            lattice.push_back({10.0 * i, 10.0 * j});
    const double pi = 4 * std::atan(1.0);
    const WidthCase cases[] = {{"width 0.5, smoothness 2", 2, 0, 0.5},
                               {"width 4, smoothness 15", 15, 0, 4},
                               {"mean spacing", 8, 1, 0.3}};
    for (const auto *points : {&randomPoints, &lattice}) {
        // One table serves all the cases, as each run overwrites the whole Area column.
        MakePoints(*points);
        std::vector<XYPoint> xy;
        for (const auto &p : *points)
            xy.push_back({p.first, p.second});
        const std::vector<XYPoint> hull = ConvexHull(xy);
        double hullArea = 0, perimeter = 0;
        for (size_t k = 0; k < hull.size(); ++k) {
            const XYPoint &a = hull[k], &b = hull[(k + 1) % hull.size()];
            hullArea += 0.5 * (b.x - a.x) * (b.y + a.y);
            perimeter += std::hypot(b.x - a.x, b.y - a.y);
        }
        ASSERT_GT(hullArea, 0);
        for (const WidthCase &c : cases) {
            const double n = static_cast<double>(points->size());
            // The mean spacing is the side of a square holding one point's share of the hull. For
            // the lattice it is sqrt(3600 / 49) = 8.571, and the factor 0.3 makes the band about
            // 2.571 wide.
            const double w = c.mode == 1 ? std::sqrt(hullArea / n) * c.width : c.width;
            double arcs = 0;
            for (size_t k = 0; k < hull.size(); ++k) {
                const XYPoint &a = hull[(k + hull.size() - 1) % hull.size()], &p = hull[k],
                              &b = hull[(k + 1) % hull.size()];
                // The remainder folds the difference of two directions into -180 to 180 degrees.
                // At the lattice corner (60, 0) the directions are 180 and -90, so the raw 270
                // becomes -90, a turn of 90.
                const double turn = std::fabs(std::remainder(
                    std::atan2(b.y - p.y, b.x - p.x) - std::atan2(p.y - a.y, p.x - a.x), 2 * pi));
                const int steps = static_cast<int>(std::ceil(turn / (c.smoothness * pi / 180)));
                // Each step is a triangle with two sides of length w and the angle turn / steps
                // between them, so the sum lies a little below the true circular sector.
                arcs += steps * 0.5 * w * w * std::sin(turn / steps);
            }
            ASSERT_EQ(Run(1, Path("points.tab"), c.width, c.smoothness, "", 0, &kStyle, c.mode),
                      0u)
                << c.name;
            double total = 0;
            for (const std::string &row : Rows("points.tab")) {
                const double area = std::stod(row.substr(row.rfind('\t') + 1));
                // A matching total alone could hide a lost cell that its neighbours had taken
                // over.
                EXPECT_GT(area, 0) << c.name;
                total += area;
            }
            const double expected = hullArea + perimeter * w + arcs;
            // The tolerance is relative, because the areas are read back from row text with a
            // limited number of digits.
            EXPECT_NEAR(total, expected, 2e-4 * expected) << c.name << ", " << n << " points";
        }
    }
}

TEST_F(VoronoiTest, HullWidthsByEdgeLengthStayWithinTheLongestSide) {
    MakeF();
    const double cap = ReadTin(Path("points.tri")).head.maxSide;
    const double pi = 4 * std::atan(1.0);
    // A corner's cell: the triangle to the side midpoints, two strips 1 x w and the arc of
    // twelve steps over 90 degrees.
    for (double factor : {0.5, 3.0}) {
        ASSERT_EQ(Run(1, Path("points.tab"), factor, 8, "", 0, &kStyle, 2), 0u);
        // The hull sides are 2 long, so the factors ask for widths of 1 and 6. No side in this
        // square can be longer than its diagonal of about 2.83, so the second factor tests the
        // cap.
        const double w = std::min(2 * factor, cap);
        const double corner = 0.5 + 2 * w + 12 * 0.5 * w * w * std::sin(7.5 * pi / 180);
        const std::vector<std::string> rows = Rows("points.tab");
        EXPECT_NEAR(std::stod(rows[0].substr(rows[0].rfind('\t') + 1)), corner, 1e-5 * corner)
            << factor;
        // The centre's cell lies inside the hull and does not depend on the band at all.
        EXPECT_EQ(rows[4].substr(rows[4].rfind('\t') + 1), "2");
    }
}

TEST_F(VoronoiTest, ValuesOrderTheRegionsAndEqualValuesAreChainedByNearness) {
    // Thirty points with their values shuffled.
    std::vector<std::pair<double, double>> points;
    std::vector<float> values;
    for (int i = 0; i < 30; ++i) {
        points.push_back({std::fmod(i * 37.0, 100.0), std::fmod(i * 53.0, 97.0) + i * 0.01});
        // 7 and 30 share no factor, so the values are 1 to 30, each once, in an order unlike that
        // of the points.
        values.push_back(static_cast<float>((i * 7) % 30 + 1));
    }
    MakePoints(points, kColumnFloat, values);
    ASSERT_EQ(Run(0, ""), 0u);
    std::vector<std::string> expected;
    for (int v = 1; v <= 30; ++v)
        expected.push_back(std::to_string(v));
    EXPECT_EQ(Rows("cells.tab"), expected);

    // Four points of one value, the rest higher: the one nearest the lower-left corner first,
    // then each time the one nearest to those placed.
    MakePoints({{9, 9}, {0, 0}, {10, 0}, {1, 1.5}, {6, 1}, {5, 5}, {0, 10}}, kColumnFloat,
               {1, 1, 2, 1, 3, 1, 4});
    ASSERT_EQ(ovVoronoi(Path("points.tri").c_str(), Path("cells.tab").c_str(), "", 0, 0.5, 0, 1, 8,
                        &kStyle, "", 0, nullptr),
              0u);
    const std::vector<Region> regions = Regions("cells.tab");
    ASSERT_EQ(regions.size(), 7u);
    // From (0, 0) the nearest is (1, 1.5) at 1.80, then (5, 5) at 5.32 from that, and (9, 9) last.
    // In the input (9, 9) comes first, so keeping the input order would fail. All four texts are
    // "1", so the labels have to identify them.
    const std::vector<XYPoint> order = {{0, 0}, {1, 1.5}, {5, 5}, {9, 9}};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(regions[i].text, "1");
        EXPECT_NEAR(regions[i].object.labelX, order[i].x, 1e-9) << i;
        EXPECT_NEAR(regions[i].object.labelY, order[i].y, 1e-9) << i;
    }
}

TEST_F(VoronoiTest, ACircleOfFourThousandPointsRoundItsCentre) {
    std::vector<std::pair<double, double>> points;
    const double pi = 4 * std::atan(1.0);
    for (int i = 0; i < 4000; ++i)
        points.push_back({1000 * std::cos(2 * pi * i / 4000), 1000 * std::sin(2 * pi * i / 4000)});
    points.push_back({0, 0});
    MakePoints(points);
    ASSERT_EQ(Run(0, "", 50, 8), 0u);
    const std::vector<Region> regions = Regions("cells.tab");
    ASSERT_EQ(regions.size(), 4001u);
    // The centre's cell: one vertex per hull point.
    const auto centre = std::find_if(regions.begin(), regions.end(),
                                     [](const Region &r) { return r.text == "4001"; });
    ASSERT_NE(centre, regions.end());
    // Each pair of neighbouring circle points forms one triangle with the centre, and each such
    // triangle gives one circumcentre, about 500 from the centre. None of these nearby vertices
    // may be merged or dropped.
    EXPECT_EQ(centre->rings[0].size(), 4000u);
}

// The cells are worked on several threads: the tables, the code and every progress value are
// those of one thread, for regions, areas, a bounding region and a cancel among the cells.
TEST_F(VoronoiTest, AnyNumberOfThreadsWritesTheOneThreadTablesCodeAndProgress) {
    std::vector<std::pair<double, double>> points;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> at(0, 2);
    // Enough points for several jobs of the pool.
    for (int i = 0; i < 1500; ++i)
        points.push_back({at(random), at(random)});
    MakePoints(points);
    // The notch between x = 1.0 and 1.2 runs down into the middle of the points, so some jobs meet
    // cells that the boundary cuts and others meet whole ones.
    MakeBoundingTable(false, {-0.2, -0.2, -0.2, 2.2, 1.0, 2.2, 1.0, 1.1, 1.2, 1.1, 1.2, 2.2, 2.2,
                              2.2, 2.2, -0.2});
    // Area mode writes into points.tab, so its files are saved here and put back before each run;
    // otherwise a run would start from the results of the previous one.
    std::vector<std::string> sourceFiles, source;
    for (const char *name : {"points.tab", "points.dat", "points.map", "points.id"})
        if (fs::exists(Path(name))) {
            sourceFiles.push_back(name);
            source.push_back(ReadFile(Path(name)));
        }
    struct Case {
        const char *what;
        int16_t areaMode;
        bool bounded;
        int32_t cancelAt;
    };
    const Case cases[] = {
        {"regions", 0, false, -1},
        {"regions, bounded", 0, true, -1},
        {"areas", 1, false, -1},
        {"areas, bounded", 1, true, -1},
        {"cancelled among the cells", 0, false, 60},
    };
    struct Outcome {
        ApiErrorCode code;
        std::vector<int32_t> progress;
        std::string files;
        bool operator==(const Outcome &) const = default;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One complete run from a fixed starting state. Null stands for the environment variable
        // being unset, which leaves the number of threads to the engine.
        auto run = [&](const char *threads) {
            for (size_t i = 0; i < sourceFiles.size(); ++i)
                WriteFile(Path(sourceFiles[i]), source[i]);
            // Output left by an earlier run would otherwise end up in the comparison, above all
            // after a cancel.
            for (const char *name : {"cells.tab", "cells.dat", "cells.map", "cells.id"})
                fs::remove(Path(name));
            if (threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            // Record counts calls by the length of this list, so a list not emptied would shift
            // the call that cancels.
            g_progress.clear();
            g_cancelAt = c.cancelAt;
            Outcome o;
            o.code = ovVoronoi(Path("points.tri").c_str(), Path("cells.tab").c_str(),
                               c.areaMode == 1 ? Path("points.tab").c_str() : "", 0, 0.05,
                               c.areaMode, 0, 8, &kStyle,
                               c.bounded ? Path("bound.tab").c_str() : "", c.bounded ? 1 : 0,
                               Record);
            // The variable belongs to the whole process, so it is removed before other tests can
            // see it.
            unsetenv("OVRELLE_THREADS");
            o.progress = g_progress;
            // The name in front of each content keeps bytes from moving unnoticed from one file to
            // its neighbour.
            for (const char *name : {"cells.tab", "cells.dat", "cells.map", "cells.id",
                                     "points.tab", "points.dat", "points.map", "points.id"})
                o.files += std::string(name) + ":" + ReadFile(Path(name));
            return o;
        };
        const Outcome one = run("1");
        EXPECT_EQ(one.code, c.cancelAt < 0 ? 0u : 0x28000100u);
        ASSERT_FALSE(one.progress.empty());
        if (c.cancelAt < 0) {
            EXPECT_EQ(one.progress.back(), 100);
        } else {
            // Call 60 counts from 0, so 61 values are recorded, and the other thread counts must
            // stop after the same ones.
            EXPECT_EQ(one.progress.size(), 61u);
        }
        // The cast gives the list a single element type; a bare nullptr beside string literals
        // would not compile.
        for (const char *threads : {"2", "3", static_cast<const char *>(nullptr)}) {
            SCOPED_TRACE(threads ? threads : "unset");
            EXPECT_TRUE(run(threads) == one);
        }
    }
}

} // namespace
} // namespace facet_test
