// Point, line and region inspection of small grids into host tables, and line statistics.
#include "terrain_fixture.h"

#include "ovwin/last_error.h"

namespace {

using terratest::Column;
using terratest::kPlane;
using terratest::MakeTable;
using terratest::Point;

// Percentages in the order they were reported. The vector lives as long as the program, so a test
// that compares it clears it before the call it watches.
std::vector<int32_t> gProgress;
// The result 1 lets the operation go on: the region test below gets its reports up to 100 with it.
int32_t Record(int32_t p) {
    gProgress.push_back(p);
    return 1;
}

class Inspection : public terratest::TerrainFixture {
protected:
    // 11 x 11 nodes of 1 from (0, 10): z = x, or z = 2 x.
    GridHeader *Ramp(const std::string &name, float factor = 1) {
        return Terrain(name, 11, 11, 1, 0, 10, [=](int c, int) { return factor * c; });
    }
    // Rows and fields count from 1. The whole row comes back as one attribute string, from which
    // the wanted field is then picked out as text. The table is opened and closed again for each
    // read, so no handle stays open across the next inspection call.
    std::string Field(const std::string &table, int32_t row, int32_t field) {
        TableHandle h = TableOpen(table.c_str(), kTableModeRead);
        EXPECT_NE(h, 0);
        std::vector<char> text(4000, 0);
        TableReadRow(h, row, text.data(), nullptr);
        TableClose(h);
        std::vector<char> out(4000, 0);
        ovGetFieldFromMIAttrStr(text.data(), field, out.data());
        return out.data();
    }
    // std::stod throws on text that is no number, such as "Off Grid", so this is for numeric
    // columns.
    double Number(const std::string &table, int32_t row, int32_t field) {
        return std::stod(Field(table, row, field));
    }

    // Objects kept alive for the rows that point at them.
    std::vector<std::vector<double>> arrays_;
    // When an outer vector grows, its inner vectors are moved but keep their heap buffers.
    // Pointers handed out for earlier shapes therefore stay valid for as long as the fixture
    // lives.
    std::vector<std::vector<TablePart>> parts_;
    TableObject Line(double x1, double y1, double x2, double y2) {
        TableObject o{};
        o.kind = kObjectLine;
        o.line.x1 = x1;
        o.line.y1 = y1;
        o.line.x2 = x2;
        o.line.y2 = y2;
        return o;
    }
    TablePart *Parts(const std::vector<std::vector<double>> &lists) {
        parts_.emplace_back();
        for (const auto &list : lists) {
            arrays_.push_back(list);
            // A list is flat x, y pairs, so the count is half its length: {0, 2, 3, 2} makes 2
            // points. The pointer is filled in by the second loop.
            parts_.back().push_back({static_cast<int32_t>(list.size() / 2), 0, nullptr});
        }
        // The lists just added are the last ones in arrays_. With 3 arrays stored and 2 of them
        // new, i = 0 and 1 pick the arrays 1 and 2.
        for (size_t i = 0; i < lists.size(); ++i)
            parts_.back()[i].points = arrays_[arrays_.size() - lists.size() + i].data();
        return parts_.back().data();
    }
    TableObject Sections(const std::vector<std::vector<double>> &sections) {
        TableObject o{};
        o.kind = kObjectMultiPolyline;
        o.multiPolyline.sectionCount = static_cast<uint16_t>(sections.size());
        o.multiPolyline.sections = Parts(sections);
        return o;
    }
    // The ring lists each corner once; the first corner is not repeated at the end.
    TableObject Region(const std::vector<double> &ring) {
        TableObject o{};
        o.kind = kObjectRegion;
        o.region.ringCount = 1;
        o.region.rings = Parts({ring});
        return o;
    }
};

TEST_F(Inspection, PointsGetValuesLabelsAndTheirAbsence) {
    GridHeader *ramp = Ramp("ramp");
    // The code 2 in the centre gives "high" at (1, 1), and the 0 to the left of it reads as no
    // class at (0, 1).
    GridHeader *classes = Classified("classes", 0, 2, 1, {"low", "high"},
                                     {{1, 2, 1}, {0, 2, 2}, {1, 1, 1}});
    ASSERT_TRUE(ramp && classes);
    const std::string table = dir_.File("points.tab");
    // The numeric and class columns start with -5 and "x", values that none of the checks expect,
    // so a row that was left alone would show up.
    ASSERT_TRUE(MakeTable(table,
                          {Column("name", kColumnChar, 10), Column("height", kColumnFloat),
                           Column("class", kColumnChar, 20)},
                          kPlane,
                          {{"\"in\"\t-5\t\"x\"", Point(1, 1)},     // ramp 1, class "high"
                           {"\"out\"\t-5\t\"x\"", Point(50, 50)},  // off both
                           {"\"null\"\t-5\t\"x\"", Point(0, 1)}})); // class null, ramp 0
    // Grids and columns pair up by index: ramp fills column 2 and classes fills column 3.
    GridHeader *grids[2] = {ramp, classes};
    const int32_t columns[2] = {2, 3};
    ASSERT_EQ(ovPointInspection(table.c_str(), columns, 2, grids, nullptr), 0u);
    EXPECT_NEAR(Number(table, 1, 2), 1, 1e-3);
    EXPECT_EQ(Field(table, 1, 3), "high");
    EXPECT_NEAR(Number(table, 2, 2), 0, 1e-12); // the value argument of the short form
    EXPECT_EQ(Field(table, 2, 3), "Off Grid");
    EXPECT_NEAR(Number(table, 3, 2), 0, 1e-3);
    EXPECT_EQ(Field(table, 3, 3), "Null");

    // Here the caller chooses the number for points off the grid. Row 2 changes from 0 to -99, and
    // the name column, which was not asked for, keeps its text.
    ASSERT_EQ(ovPointInspectionVarA(table.c_str(), columns, 2, grids, -99, nullptr), 0u);
    EXPECT_NEAR(Number(table, 2, 2), -99, 1e-12);
    EXPECT_EQ(Field(table, 1, 1), "in");

    // A table of regions only: nothing to do for points, nothing at all for lines.
    const std::string regions = dir_.File("regions.tab");
    ASSERT_TRUE(MakeTable(regions, {Column("v", kColumnFloat)}, kPlane,
                          {{"7", Region({1, 1, 1, 4, 4, 4, 4, 1})}}));
    // Without a point the call still succeeds and the 7 stays. The line call on the same table
    // fails instead, and leaves its code as the last error too.
    EXPECT_EQ(ovPointInspection(regions.c_str(), columns, 1, grids, nullptr), 0u);
    EXPECT_EQ(Field(regions, 1, 1), "7");
    const uint16_t codes[1] = {1};
    EXPECT_EQ(ovLineInspection(regions.c_str(), columns, 1, grids, 1, codes, 4, nullptr),
              0x2000015Cu);
    EXPECT_EQ(win::GetLastError(), 0x2000015Cu);
}

TEST_F(Inspection, LineStatistics) {
    GridHeader *ramp = Ramp("ramp");
    ASSERT_NE(ramp, nullptr);
    const std::string table = dir_.File("lines.tab");
    // One row for each case: a line on the grid, a line wholly off it, an object of two sections,
    // and a point, which has no length to sample.
    ASSERT_TRUE(MakeTable(table, {Column("v", kColumnFloat)}, kPlane,
                          {{"1", Line(0, 5, 8, 5)},
                           {"2", Line(50, 50, 60, 60)},
                           {"3", Sections({{0, 2, 3, 2}, {6, 2, 9, 2}})},
                           {"4", Point(1, 1)}}));
    LineStatistics s{};
    // The 4 is a number of steps, so there are five samples, at x = 0, 2, 4, 6 and 8. On this ramp
    // they equal their x, which gives the mean 4 and the range 8.
    ASSERT_EQ(ovLineStats(table.c_str(), 1, 4, ramp, &s), 0u);
    EXPECT_NEAR(s.startValue, 0, 1e-3);
    EXPECT_NEAR(s.middleValue, 4, 1e-3); // the third of five samples
    EXPECT_NEAR(s.endValue, 8, 1e-3);
    EXPECT_NEAR(s.mean, 4, 1e-3);
    EXPECT_NEAR(s.range, 8, 1e-3);
    EXPECT_EQ(s.percentNull, 0);
    EXPECT_NEAR(s.maximumX, 8, 1e-5);
    EXPECT_NEAR(s.minimumY, 5, 1e-5);

    // The same structure is passed again, so the markers checked below must have replaced the
    // results of row 1.
    ASSERT_EQ(ovLineStats(table.c_str(), 2, 4, ramp, &s), 0u);
    EXPECT_EQ(s.percentNull, 100);
    // With no value found, the minimum holds the large positive number and the other statistics
    // and positions the large negative one. The call itself still returns 0.
    EXPECT_EQ(s.minimum, 9.999999933815813e36);
    for (double v : {s.maximum, s.mean, s.range, s.startValue, s.middleValue, s.endValue,
                     s.minimumX, s.minimumY, s.maximumX, s.maximumY})
        EXPECT_EQ(v, -9.999999933815813e36);

    // Two sections, sampled straight across the gap between them: 0, 1.5, ... 9.
    ASSERT_EQ(ovLineStats(table.c_str(), 3, 6, ramp, &s), 0u);
    // Six steps over x = 0 to 9 put the fourth of seven samples at 4.5, inside the gap from 3 to
    // 6. It counts like the others.
    EXPECT_NEAR(s.middleValue, 4.5, 1e-3);
    EXPECT_NEAR(s.mean, 4.5, 1e-3);

    // An object of the wrong kind has a code of its own. For a row past the end only the low 12
    // bits are compared, because the bits above them carry the table library's error number.
    EXPECT_EQ(ovLineStats(table.c_str(), 4, 6, ramp, &s), 0x2000011Du);
    EXPECT_EQ(ovLineStats(table.c_str(), 9, 6, ramp, &s) & 0xFFFu, 0x191u);
}

TEST_F(Inspection, LinesAndRegionsFillAColumnPerGridAndStatistic) {
    GridHeader *single = Ramp("single"), *twice = Ramp("twice", 2);
    ASSERT_TRUE(single && twice);
    std::vector<ColumnDescriptor> columns = {Column("name", kColumnChar, 10)};
    for (const char *n : {"a", "b", "c", "d", "e", "f"})
        columns.push_back(Column(n, kColumnFloat));
    const std::string lines = dir_.File("lines.tab");
    ASSERT_TRUE(MakeTable(lines, columns, kPlane,
                          {{"\"l\"", Line(0, 5, 8, 5)}, {"\"p\"", Point(1, 1)}}));
    GridHeader *grids[2] = {single, twice};
    // The columns run by grid first and by statistic within each grid: minimum, maximum and mean
    // of single, then the same three of twice.
    const int32_t fields[6] = {2, 3, 4, 5, 6, 7};
    const uint16_t codes[3] = {1, 2, 3}; // minimum, maximum, mean
    ASSERT_EQ(ovLineInspection(lines.c_str(), fields, 2, grids, 3, codes, 4, nullptr), 0u);
    // The line runs from x = 0 to 8, where single gives 0 to 8 with mean 4, and twice gives double
    // that.
    const double want[6] = {0, 8, 4, 0, 16, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Number(lines, 1, 2 + i), want[i], 1e-3) << i;
    // The call leaves neither grid's file open. The unary plus passes a copy of the member, where
    // EXPECT_EQ would otherwise bind a reference to it.
    EXPECT_EQ(+single->fileHandle, 0);
    EXPECT_EQ(+twice->fileHandle, 0);

    // Ten regions, one per row, each a square of 2 x 2 nodes and more to the east.
    std::vector<terratest::Row> rows;
    // The right side moves out by half a node per row, from x = 1.5 in the first region to 6 in
    // the last, while the other three sides stay where they are.
    for (int i = 0; i < 10; ++i)
        rows.push_back({"\"r\"", Region({0.5, 0.5, 0.5, 2.5, 1.5 + i * 0.5, 2.5, 1.5 + i * 0.5, 0.5})});
    const std::string regions = dir_.File("regions.tab");
    ASSERT_TRUE(MakeTable(regions, columns, kPlane, rows));
    // The codes need not be in rising order. The results follow the order given, so the count goes
    // to column 2 and the minimum to column 3.
    const uint16_t regionCodes[2] = {5, 1}; // count, minimum
    gProgress.clear();
    ASSERT_EQ(ovRegionInspection(regions.c_str(), fields, 1, grids, 2, regionCodes, Record), 0u);
    // Ten rows make ten reports, each a tenth further on.
    EXPECT_EQ(gProgress, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_NEAR(Number(regions, 1, 2), 2, 1e-9); // nodes (1, 1) and (1, 2)
    EXPECT_NEAR(Number(regions, 1, 3), 1, 1e-3);
    // The last region ends exactly on the nodes at x = 6. Asking for no more than a larger count
    // keeps the check independent of how nodes on an edge are treated.
    EXPECT_GT(Number(regions, 10, 2), Number(regions, 1, 2));
    EXPECT_EQ(ovRegionInspection(lines.c_str(), fields, 1, grids, 2, regionCodes, nullptr),
              0x2000015Au);
}

} // namespace
