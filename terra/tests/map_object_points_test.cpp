/*
 * Runs the conversion of map objects into a table of points and reads the result back. A test
 * writes its source rows with Make, converts them with Run, and checks the returned counts
 * together with the rows that ReadRows finds in the output table. The region and polyline objects
 * hold plain pointers into Shapes, which must therefore live until Make has written them. The
 * source and output paths stay the same within a test, so a later Make or Run replaces what an
 * earlier one wrote. cancelAt is global because the progress callback has no other way to get it,
 * and SetUp resets it.
 */
#include "terra_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using terratest::Column;

// The bounds leave ample room around the coordinates used here, which lie between 0 and 42.
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

struct Shapes {
    // The inner buffers stay in place when the outer vectors grow, so the pointers of earlier
    // shapes survive the making of later ones.
    std::vector<std::vector<double>> arrays;
    std::vector<std::vector<TablePart>> parts;

    TablePart *Parts(const std::vector<std::vector<double>> &lists) {
        parts.emplace_back();
        for (const auto &list : lists) {
            arrays.push_back(list);
            // Half the length of the flat x, y list is the number of points. The pointer follows
            // once the lists are stored.
            parts.back().push_back({static_cast<int32_t>(list.size() / 2), 0, nullptr});
        }
        for (size_t i = 0; i < lists.size(); ++i)
            parts.back()[i].points = arrays[arrays.size() - lists.size() + i].data();
        return parts.back().data();
    }
    TableObject Region(const std::vector<std::vector<double>> &rings) {
        TableObject o{};
        o.kind = kObjectRegion;
        o.region.ringCount = static_cast<int16_t>(rings.size());
        o.region.rings = Parts(rings);
        return o;
    }
    // A single polyline points straight at its coordinates and needs no entry in parts.
    TableObject Polyline(const std::vector<double> &points) {
        arrays.push_back(points);
        TableObject o{};
        o.kind = kObjectPolyline;
        o.polyline.count = static_cast<int32_t>(points.size() / 2);
        o.polyline.points = arrays.back().data();
        return o;
    }
    TableObject MultiPolyline(const std::vector<std::vector<double>> &sections) {
        TableObject o{};
        o.kind = kObjectMultiPolyline;
        o.multiPolyline.sectionCount = static_cast<uint16_t>(sections.size());
        o.multiPolyline.sections = Parts(sections);
        return o;
    }
};

TableObject Line(double x1, double y1, double x2, double y2) {
    TableObject o{};
    o.kind = kObjectLine;
    o.line.x1 = x1;
    o.line.y1 = y1;
    o.line.x2 = x2;
    o.line.y2 = y2;
    return o;
}

struct OutRow {
    std::string values;
    TableObject object;
};

// Rows count from 1. A table that does not open gives an empty list, as does one without rows.
std::vector<OutRow> ReadRows(const std::string &path) {
    std::vector<OutRow> rows;
    TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    if (!h)
        return rows;
    int32_t n = 0;
    TableRowCount(h, &n);
    for (int32_t r = 1; r <= n; ++r) {
        char values[kMIAttrStrSize] = "";
        OutRow row{};
        TableReadRow(h, r, values, &row.object);
        row.values = values;
        rows.push_back(row);
    }
    TableClose(h);
    return rows;
}

// Reads the point member without looking at the kind, so it is meant for tables that hold points.
std::vector<double> Xs(const std::vector<OutRow> &rows) {
    std::vector<double> xs;
    for (const OutRow &r : rows)
        xs.push_back(r.object.point.x);
    return xs;
}

int cancelAt = -1;
// A result of 0 asks for a stop. With cancelAt = 75 a report of 50 gives 1 and one of 75 gives 0;
// the negative start value lets every report pass.
int32_t Progress(int32_t percent) { return percent >= cancelAt && cancelAt >= 0 ? 0 : 1; }

class MapObjectPoints : public ::testing::Test {
protected:
    void SetUp() override { cancelAt = -1; }
    bool Make(const std::vector<terratest::Row> &rows) {
        return terratest::MakeTable(source_, {Column("Name", kColumnChar, 10), Column("N", kColumnInteger)},
                                    kPlane, rows);
    }
    struct Counts {
        // The counters start at 9, so a count that the call did not set cannot pass for an
        // expected 0.
        uint32_t points = 9, regions = 9, polylines = 9, lines = 9, rows = 9;
    };
    ApiErrorCode Run(double spacing, int32_t densify, Counts *c, int32_t polylines = 1,
                     int32_t regions = 1, int32_t points = 1, int32_t lines = 1) {
        // The two lists differ in order: the flags go polylines, regions, points, lines, and the
        // counts points, regions, polylines, lines, rows.
        return ovPoly2PntVarA(source_.c_str(), output_.c_str(), spacing, densify, polylines,
                              regions, points, lines, &c->points, &c->regions, &c->polylines,
                              &c->lines, &c->rows, Progress);
    }

    // Must come before the two paths, since members are initialised in the order of their
    // declaration and both paths are built from it.
    terratest::TempDir temp_;
    std::string source_ = temp_.File("objects.tab");
    std::string output_ = temp_.File("points.tab");
    Shapes shapes_;
};

TEST_F(MapObjectPoints, StraightLineDensifiedBackFromItsEnd) {
    struct Case {
        double spacing;
        // The two ends come first, then the added points, measured back from the end. Spacing 3
        // gives 7, 4 and 1, with the remainder of 1 left at the start. Spacing 2.5 divides the
        // line evenly and must not add a second point at 0. Spacing 20 is longer than the line and
        // adds nothing.
        std::vector<double> xs;
    } cases[] = {{3, {0, 10, 7, 4, 1}}, {2.5, {0, 10, 7.5, 5, 2.5}}, {20, {0, 10}}};
    ASSERT_TRUE(Make({{"\"a\"\t7", Line(0, 5, 10, 5)}}));
    for (const Case &c : cases) {
        Counts counts;
        ASSERT_EQ(Run(c.spacing, 1, &counts), 0u);
        std::vector<OutRow> rows = ReadRows(output_);
        std::vector<double> xs = Xs(rows);
        ASSERT_EQ(xs.size(), c.xs.size()) << c.spacing;
        for (size_t i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.xs[i], 1e-9) << c.spacing;
        // lines counts source objects, while rows counts the points written: one line at spacing 3
        // gives 1 and 5.
        EXPECT_EQ(counts.lines, 1u);
        EXPECT_EQ(counts.rows, c.xs.size());
        EXPECT_EQ(counts.points + counts.regions + counts.polylines, 0u);
        for (const OutRow &r : rows) {
            EXPECT_EQ(r.object.kind, kObjectPoint);
            // Points made from other objects share this fixed symbol, and each carries the
            // attributes of its source row.
            EXPECT_EQ(r.object.point.shape, 49);
            EXPECT_EQ(r.object.point.size, 6);
            EXPECT_EQ(r.object.point.colour, 0u);
            EXPECT_DOUBLE_EQ(r.object.point.y, 5);
            EXPECT_EQ(r.values, "\"a\"\t7");
        }
    }
}

TEST_F(MapObjectPoints, RegionRingsAndPolylinesGiveTheirVertices) {
    ASSERT_TRUE(Make({
        {"\"sq\"\t1", shapes_.Region({{0, 0, 0, 10, 10, 10, 10, 0}})},
        {"\"pl\"\t2", shapes_.Polyline({20, 0, 21, 0, 23, 0})},
        {"\"mp\"\t3", shapes_.MultiPolyline({{30, 0, 31, 0}, {40, 0, 41, 0, 42, 0}})},
    }));
    Counts counts;
    ASSERT_EQ(Run(100, 0, &counts), 0u);
    std::vector<OutRow> rows = ReadRows(output_);
    // Vertices per object: the ring gives 4, the polyline 3, and the two sections 2 + 3. The
    // object with two sections counts once among the polylines.
    ASSERT_EQ(rows.size(), 4u + 3u + 5u);
    EXPECT_EQ(counts.regions, 1u);
    EXPECT_EQ(counts.polylines, 2u);
    EXPECT_EQ(counts.rows, 12u);
    // The ring's last row is its fourth corner, so the first corner is not written again to close
    // it.
    EXPECT_EQ(rows[3].object.point.x, 10);
    EXPECT_EQ(rows[3].object.point.y, 0);
    EXPECT_EQ(rows[4].values, "\"pl\"\t2");
    EXPECT_EQ(rows[11].values, "\"mp\"\t3");

    // With a spacing larger than every segment the polyline keeps its 3 points.
    ASSERT_EQ(Run(5, 1, &counts, 1, 0, 0, 0), 0u);
    // The gap from 31 to 40 is longer than the spacing, yet it gets no point: densifying stays
    // within a section.
    EXPECT_EQ(Xs(ReadRows(output_)), (std::vector<double>{20, 21, 23, 30, 31, 40, 41, 42}));
    EXPECT_EQ(counts.regions, 0u);
}

TEST_F(MapObjectPoints, DensifiedRingIncludesItsClosingSide) {
    // Sides of 10 with spacing 4: two added points per side, the closing side included.
    ASSERT_TRUE(Make({{"\"sq\"\t1", shapes_.Region({{0, 0, 0, 10, 10, 10, 10, 0}})}}));
    Counts counts;
    ASSERT_EQ(Run(4, 1, &counts), 0u);
    std::vector<OutRow> rows = ReadRows(output_);
    ASSERT_EQ(rows.size(), 4u + 4u * 2u);
    // The last two points lie on the closing side from (10, 0) back to (0, 0), 4 apart from
    // its end.
    EXPECT_NEAR(rows[10].object.point.x, 4, 1e-9);
    // The added points are measured back from (0, 0), so 4 comes before 8, and 2 remain to the
    // corner at (10, 0).
    EXPECT_NEAR(rows[11].object.point.x, 8, 1e-9);
    EXPECT_NEAR(rows[11].object.point.y, 0, 1e-9);
}

TEST_F(MapObjectPoints, PointsKeepTheirSymbolsAndFlagsChooseKinds) {
    std::vector<terratest::Row> table;
    for (int i = 0; i < 4; ++i)
        table.push_back({"\"p\"\t" + std::to_string(i), terratest::Point(i, i)});
    table.push_back({"\"l\"\t9", Line(0, 0, 1, 1)});
    ASSERT_TRUE(Make(table));
    Counts counts;
    ASSERT_EQ(Run(1, 0, &counts, 0, 0, 1, 0), 0u);
    std::vector<OutRow> rows = ReadRows(output_);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(counts.points, 4u);
    // A source point keeps its own shape, 34, and does not get the 49 that points made from lines
    // have.
    EXPECT_EQ(rows[2].object.point.shape, 34);
    EXPECT_EQ(rows[2].values, "\"p\"\t2");

    // The one straight line in the table gives nothing here, because lines have a flag separate
    // from that of the polylines.
    ASSERT_EQ(Run(1, 0, &counts, 1, 1, 0, 0), 0u);
    EXPECT_TRUE(ReadRows(output_).empty());
    EXPECT_EQ(counts.points, 0u);

    // The older entry takes no straight lines.
    uint32_t p = 9, r = 9, l = 9, written = 9;
    ASSERT_EQ(ovPoly2Pnt(source_.c_str(), output_.c_str(), 1, 0, 1, 1, 0, &p, &r, &l, &written,
                         nullptr),
              0u);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(ReadRows(output_).empty());
}

TEST_F(MapObjectPoints, Failures) {
    Counts counts;
    win::SetLastError(0);
    // The table library's error number sits above the low 12 bits of the code. A failure of this
    // sort leaves the last error alone, unlike the cancel and the bad output folder below.
    ApiErrorCode missing = (static_cast<uint32_t>(kTableNotFound) << 12) | 0x20000191u;
    EXPECT_EQ(Run(1, 0, &counts), missing);
    EXPECT_EQ(win::GetLastError(), 0u);
    // The counts are set to zero even when the source cannot be opened.
    EXPECT_EQ(counts.rows + counts.lines + counts.points, 0u);

    std::vector<terratest::Row> table;
    for (int i = 0; i < 4; ++i)
        table.push_back({"\"l\"\t1", Line(0, i, 10, i)});
    ASSERT_TRUE(Make(table));
    // Four rows report in quarters, so the third report stops the run before row 3 is converted.
    // The two finished lines leave their two ends each, 4 rows, in the output.
    cancelAt = 75;
    EXPECT_EQ(Run(1, 0, &counts), 0x28000100u);
    EXPECT_EQ(win::GetLastError(), 0x28000100u);
    EXPECT_EQ(counts.lines, 2u); // rows 1 and 2 were done before the cancel
    EXPECT_EQ(ReadRows(output_).size(), 4u);
    cancelAt = -1;

    // The spacing must be above zero when densifying is on; otherwise it is not looked at.
    EXPECT_EQ(Run(0, 1, &counts), 0x2000016Eu);
    EXPECT_EQ(Run(-1, 1, &counts), 0x2000016Eu);
    EXPECT_EQ(Run(0, 0, &counts), 0u); // no spacing needed without densifying

    std::string badOutput = temp_.File("no/such/folder/out.tab");
    // The counts and the callback may all be null.
    EXPECT_EQ(ovPoly2PntVarA(source_.c_str(), badOutput.c_str(), 1, 0, 1, 1, 1, 1, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
              0x20000191u);
    EXPECT_EQ(win::GetLastError(), 0x20000191u);
}

} // namespace
