// The AggRegion, Ellipse and aggregated point tables: columns, row texts, objects, and the
// failures of creating and filling them.
#include "blend_test_support.h"

#include "ovwin/last_error.h"

namespace blend_test {
namespace {

using TablesTest = BlendTest;

// Bits 3-12 (every statistic) with Average as the value.
constexpr int16_t kEveryStatistic = 8185;

// Finds the first row whose text begins with the given start, or returns -1, so callers assert the
// result before indexing with it. Ending the start with a tab makes the last number match whole:
// "50.25\t" does not match a row beginning 50.251.
int RowOf(const TableRows &rows, const std::string &start) {
    for (size_t i = 0; i < rows.texts.size(); ++i)
        if (rows.texts[i].rfind(start, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

TEST_F(TablesTest, PointTableRowsCarryEveryStatisticInWorldUnits) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1, kEveryStatistic);
    p.pointTable = 1;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("out.tab")));
    const std::vector<std::string> columns = {
        "X_Aggn",      "Y_Aggn", "Minimum",  "Average", "Maximum", "Median",
        "Avg_Min_Max", "Sum",    "Expected", "Number",  "Std_Dev", "Norm_Coeff_Varn"};
    EXPECT_EQ(rows.columns, columns);
    ASSERT_EQ(rows.texts.size(), 5u);
    const int pair = RowOf(rows, "50.25\t");
    ASSERT_GE(pair, 0);
    // The pair has the values 2 and 6. The sum is 8 and the mean 4; the deviation divides by n -
    // 1, so it is sqrt((4 + 4) / 1) = 2.82843, and the coefficient is 2.82843 / 4 * 100 = 70.7107.
    EXPECT_EQ(rows.texts[pair], "50.25\t50\t2\t4\t6\t4\t4\t8\t4\t2\t2.82843\t70.7107");
    const int corner = RowOf(rows, "100\t100\t");
    ASSERT_GE(corner, 0);
    // A group of one has no spread: the deviation and the coefficient are written as 0, although n
    // - 1 is 0 here.
    EXPECT_EQ(rows.texts[corner], "100\t100\t10\t10\t10\t10\t10\t10\t10\t1\t0\t0");
    const TableObject &o = rows.objects[pair];
    EXPECT_EQ(o.kind, kObjectPoint);
    EXPECT_EQ(o.point.x, 50.25);
    EXPECT_EQ(o.point.y, 50.0);
    EXPECT_EQ(o.point.shape, 34);
    EXPECT_EQ(o.point.colour, 0xFF50FFu);
    EXPECT_EQ(o.point.size, 5);
}

TEST_F(TablesTest, RegionRowsAreSquaresOfTheDistanceInTurningColours) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1, kEveryStatistic);
    p.tableFlags = OV_AGGREGATION_REGION_TABLE;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    // Only the region table was asked for, so neither of the other two tables may appear.
    EXPECT_FALSE(fs::exists(Path("out.tab")));
    EXPECT_FALSE(fs::exists(Path("outEllipse.tab")));
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("outAggRegion.tab")));
    EXPECT_EQ(rows.columns.front(), "X_Centre");
    EXPECT_EQ(rows.columns[1], "Y_Centre");
    EXPECT_EQ(rows.columns.size(), 12u);
    ASSERT_EQ(rows.texts.size(), 5u);
    const int pair = RowOf(rows, "50.25\t50\t");
    ASSERT_GE(pair, 0);
    EXPECT_EQ(rows.texts[pair], "50.25\t50\t2\t4\t6\t4\t4\t8\t4\t2\t2.82843\t70.7107");
    const TableCornerObject &c = rows.objects[pair].corners;
    EXPECT_EQ(c.kind, kObjectEllipse);
    // The distance of 1 is laid off on both sides of the centre (50.25, 50), which makes a box 2
    // wide and 2 high. The object drawn in it is an ellipse, so the corners are its bounding box.
    EXPECT_EQ(c.xmin, 49.25);
    EXPECT_EQ(c.ymin, 49.0);
    EXPECT_EQ(c.xmax, 51.25);
    EXPECT_EQ(c.ymax, 51.0);
    EXPECT_EQ(c.pen.pattern, 2);
    EXPECT_EQ(c.brush.pattern, 1);
    EXPECT_EQ(c.brush.foreColour, 0xFF8020);
    EXPECT_EQ(c.brush.backColour, 0xFFFFFF);
    // The pen colour depends on the row's position in the table, not on its values, so the first
    // three rows are checked by index.
    const int32_t colours[] = {0x000000, 0xFF0000, 0x00FF00};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows.objects[i].corners.pen.colour, colours[i]) << i;
}

TEST_F(TablesTest, SquareCellRegionsAreTheCellOfTheCentre) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    // 17 is 16 + 1: bit 4 selects the Average column and the low bits 1 make Average the value.
    // The row therefore has one number after the centre.
    ComplexAggregationParams p = Params(1, 17);
    p.technique = kAggregationSquareCell;
    p.tableFlags = OV_AGGREGATION_REGION_TABLE;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("outAggRegion.tab")));
    // (50, 50) and (50.5, 50) share the cell [50, 51] x [50, 51].
    const int pair = RowOf(rows, "50.25\t50\t");
    ASSERT_GE(pair, 0);
    EXPECT_EQ(rows.texts[pair], "50.25\t50\t4");
    const TableCornerObject &c = rows.objects[pair].corners;
    EXPECT_EQ(c.kind, kObjectRectangle);
    // The rectangle is the grid cell itself and is not centred on the group: the centre x is
    // 50.25, yet the cell runs from 50 to 51.
    EXPECT_EQ(c.xmin, 50.0);
    EXPECT_EQ(c.ymin, 50.0);
    EXPECT_EQ(c.xmax, 51.0);
    EXPECT_EQ(c.ymax, 51.0);
    EXPECT_EQ(c.pen.colour, 0);
}

TEST_F(TablesTest, TheMedianAloneIsTheColumnAndTheValue) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    // 67 is 64 + 3: bit 6 selects the Median column and the low bits 3 make the median the value
    // that goes into the grid file.
    ComplexAggregationParams p = Params(1, 67);
    p.pointTable = 1;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("out.tab")));
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"X_Aggn", "Y_Aggn", "Median"}));
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    ASSERT_EQ(bag.Near(50.25, 50, 1e-9).size(), 1u);
    // The median of the two values 2 and 6 is their midpoint, 4.
    EXPECT_NEAR(bag.Near(50.25, 50, 1e-9)[0].z, 4.0, 1e-5);

    // No statistic at all: only the centre columns.
    p = Params(1, 1);
    p.pointTable = 1;
    // Flag 1 asks for the region table, so both kinds of table are checked without statistics in
    // one run.
    p.tableFlags = 1;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows bare, regions;
    ASSERT_TRUE(bare.Read(Path("out.tab")));
    ASSERT_TRUE(regions.Read(Path("outAggRegion.tab")));
    EXPECT_EQ(bare.columns, (std::vector<std::string>{"X_Aggn", "Y_Aggn"}));
    EXPECT_EQ(regions.columns, (std::vector<std::string>{"X_Centre", "Y_Centre"}));
    ASSERT_GE(RowOf(bare, "50.25\t"), 0);
    EXPECT_EQ(bare.texts[RowOf(bare, "50.25\t")], "50.25\t50");
}

// The corners of a 4 by 2 rectangle centred on the origin, turned 30 degrees anticlockwise. The
// long side then points 30 degrees above the x axis, which is 60 degrees from the y axis.
std::vector<Pt> TurnedRectangle() {
    const double a = 30 * M_PI / 180;
    std::vector<Pt> points;
    // Spelling out std::pair in the first element fixes the list's type; the bare braces after it
    // could not be deduced alone.
    for (auto [x, y] : {std::pair{2.0, 1.0}, {-2.0, 1.0}, {-2.0, -1.0}, {2.0, -1.0}})
        points.push_back({x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 1});
    return points;
}

TEST_F(TablesTest, GroupsOfFourOrMoreGetTheirStandardDeviationalEllipse) {
    std::vector<Pt> points = TurnedRectangle();
    // These four lie far beyond the distance of 3 from everything else. Each stays a group of one,
    // too small for an ellipse, so a single row is expected.
    for (auto [x, y] :
         {std::pair{100.0, 100.0}, {-100.0, 100.0}, {-100.0, -100.0}, {100.0, -100.0}})
        points.push_back({x, y, 2});
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(3);
    p.tableFlags = OV_AGGREGATION_ELLIPSE_TABLE;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    EXPECT_FALSE(fs::exists(Path("outAggRegion.tab")));
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("outEllipse.tab")));
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"Samples", "Y_Rotation", "X_Std", "Y_Std",
                                                      "X_Length", "Y_Length"}));
    ASSERT_EQ(rows.texts.size(), 1u);
    // The rotation is measured from the y axis, hence 60 for a side 30 degrees above x. X_Std is
    // taken across the long side: four offsets of 1 give sqrt(4 / (4 - 2)) = 1.41421. The two
    // lengths are twice the deviations.
    EXPECT_EQ(rows.texts[0], "4\t60\t1.41421\t1.87083\t2.82843\t3.74166");
    const TableRegionObject &r = rows.objects[0].region;
    EXPECT_EQ(r.kind, kObjectRegion);
    EXPECT_EQ(r.ringCount, 1);
    ASSERT_EQ(rows.vertices[0].size(), 720u);
    // The label point is the mean centre of the group, here the origin.
    EXPECT_NEAR(r.labelX, 0.0, 1e-12);
    EXPECT_NEAR(r.labelY, 0.0, 1e-12);
    // The rotation within 1e-6 from the row's own number: read it back at full width.
    const TableHandle t = TableOpen(Path("outEllipse.tab").c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    char text[kMIAttrStrSize];
    // Table rows are numbered from 1, unlike the vectors in TableRows. The null pointer skips the
    // object, as only the text is needed.
    ASSERT_TRUE(TableReadRow(t, 1, text, nullptr));
    TableClose(t);
    // The rotation is the second column, so the number starts after the first tab, and atof stops
    // at the next one.
    EXPECT_NEAR(std::atof(std::strchr(text, '\t') + 1), 60.0, 1e-6);

    // Three of the corners make no ellipse.
    points.erase(points.begin());
    WritePointFile(Path("points.pts"), points);
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows none;
    ASSERT_TRUE(none.Read(Path("outEllipse.tab")));
    // The table is still made and can be read; it just has no rows.
    EXPECT_TRUE(none.texts.empty());
}

TEST_F(TablesTest, AnAxisParallelRectangleTurnsANinetyDegreeEllipse) {
    std::vector<Pt> points = {{2, 1, 1},  {-2, 1, 1},    {-2, -1, 1},
                              {2, -1, 1}, {100, 100, 2}, {-100, -100, 2}};
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(3);
    p.tableFlags = OV_AGGREGATION_ELLIPSE_TABLE;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("outEllipse.tab")));
    ASSERT_EQ(rows.texts.size(), 1u);
    // The long side lies along x, 90 degrees from the y axis. The offsets are 1 across and 2
    // along, so the deviations are sqrt(4 / 2) = 1.41421 and sqrt(16 / 2) = 2.82843.
    EXPECT_EQ(rows.texts[0], "4\t90\t1.41421\t2.82843\t2.82843\t5.65685");

    // A square: no direction stands out and the rotation is written as 0.
    points = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {100, 100, 2}, {-100, -100, 2}};
    WritePointFile(Path("points.pts"), points);
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    TableRows square;
    ASSERT_TRUE(square.Read(Path("outEllipse.tab")));
    ASSERT_EQ(square.texts.size(), 1u);
    // The tab after the 0 is part of the comparison, so a rotation such as 0.5 would not pass.
    EXPECT_EQ(square.texts[0].substr(0, 4), "4\t0\t");
}

TEST_F(TablesTest, ATableThatCannotBeMadeEndsTheRunAndReleasesTheOthers) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ComplexAggregationParams p = Params(1);
    // 3 sets the flags of both the region and the ellipse table.
    p.tableFlags = 3;
    p.pointTable = 1;
    // A folder where the ellipse table would go: the region table is made first.
    fs::create_directory(Path("outEllipse.tab"));
    const uint32_t code = ovComplexAggregation(p);
    // The code is checked in two parts, the low 12 bits and the top 6. The bits between carry the
    // table's own error, which is left open here because it depends on how creating the file
    // fails.
    EXPECT_EQ(code & 0xFFFu, 0x191u);
    EXPECT_EQ(code & 0xFC000000u, 0x20000000u);
    EXPECT_EQ(win::GetLastError(), code);
    EXPECT_FALSE(fs::exists(Path("out.BAG")));
    EXPECT_FALSE(fs::exists(Path("out.BSO")));
    // This table had already been made when the ellipse table failed, so the run has to close and
    // delete it again.
    EXPECT_FALSE(fs::exists(Path("outAggRegion.tab")));
    EXPECT_EQ(TempFileCount(), 0u);
    // Nothing stays open: the same names can be made at once.
    fs::remove(Path("outEllipse.tab"));
    // The parameters are unchanged. A handle or a leftover from the failed run could make this
    // second run fail.
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    EXPECT_TRUE(fs::exists(Path("outAggRegion.tab")));
    EXPECT_TRUE(fs::exists(Path("outEllipse.tab")));
    EXPECT_TRUE(fs::exists(Path("out.tab")));
}

TEST_F(TablesTest, ARowTheTableRefusesEndsTheRun) {
    // A value that is not a number cannot go into a floating column.
    std::vector<Pt> points = CornersAndPair();
    points[1].z = std::nanf("");
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(1);
    p.pointTable = 1;
    p.tableFlags = 1;
    const uint32_t code = ovComplexAggregation(p);
    // Here the cause is known, so the whole code is compared, with the table's error shifted into
    // the bits from 12 up.
    EXPECT_EQ(code, 0x20000191u | (kTableBadValue << 12));
    EXPECT_EQ(win::GetLastError(), code);
    // The input is all that remains: the tables begun before the refused row are deleted, and no
    // grid or sorted file is left.
    EXPECT_EQ(Files(), std::vector<std::string>{"points.pts"});
    EXPECT_EQ(TempFileCount(), 0u);
}

} // namespace
} // namespace blend_test
