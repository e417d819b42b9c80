/*
 * Tests how a table row becomes a set of polygon parts that share the row's value. ReadRegionRow
 * takes the name and value from the row's fields and builds the parts from its region. BuildRings
 * turns the region's vertex lists into rings, and GroupParts collects them into outer rings with
 * holes and divides the value by net area. Most tests go through a real table by way of Read,
 * while the last one calls the steps directly on rings made by hand.
 */
#include "census_test_support.h"
#include "region_parts.h"

#include <cmath>

namespace {

using censustest::Box;
using censustest::Row;

class RegionParts : public censustest::CensusTest {
protected:
    // Reads row r of a table of the given rows (name field 1, value field 2).
    census::RowValues Read(const std::vector<Row> &rows, int32_t r = 1, int32_t nameField = 1,
                           int32_t valueField = 2) {
        const std::string path = File("parts.tab");
        EXPECT_TRUE(censustest::MakeTable(path, censustest::NameValueColumns(), rows));
        TableHandle h = TableOpen(path.c_str(), kTableModeRead);
        EXPECT_NE(h, 0);
        CoordStruct cs = censustest::System(censustest::kPlane);
        TableSetReadCoordSys(h, &cs);
        census::RowValues values;
        EXPECT_TRUE(census::ReadRegionRow(h, r, nameField, valueField, &values, &region_));
        TableClose(h);
        return values;
    }
    // Filled by Read and examined by the tests. A second Read replaces its parts and does not add
    // to them.
    census::RowRegion region_;
};

TEST_F(RegionParts, SeparatePolygonsShareTheValueByArea) {
    const census::RowValues v =
        Read({{"\"north west\"\t100\t\"x\"", {Box(10, 10, 11, 11), Box(0, 0, 3, 1)}}});
    EXPECT_EQ(v.name, "north");
    EXPECT_EQ(v.value, 100);
    // The parts come out largest first, although the smaller box is stored first. The areas 3 and
    // 1 divide 100 into 75 and 25.
    ASSERT_EQ(region_.parts.Count(), 2);
    EXPECT_DOUBLE_EQ(region_.parts[0].area, 3);
    EXPECT_DOUBLE_EQ(region_.parts[0].value, 75);
    EXPECT_DOUBLE_EQ(region_.parts[1].area, 1);
    EXPECT_DOUBLE_EQ(region_.parts[1].value, 25);
    EXPECT_STREQ(region_.parts[1].name.c_str(), "north");
}

TEST_F(RegionParts, HoleAndTheIslandInItBothBecomeHolesOfTheOuterRing) {
    Read({{"\"a\"\t60\t\"\"", {Box(4, 4, 6, 6), Box(0, 0, 10, 10), Box(2, 2, 8, 8)}}});
    ASSERT_EQ(region_.parts.Count(), 1);
    const census::RegionPart &part = region_.parts[0];
    ASSERT_EQ(part.rings.Count(), 3);
    EXPECT_DOUBLE_EQ(part.rings[0]->area, 100);
    // The island of 4 is taken off like the hole of 36, not added back, which leaves 60. As the
    // only part, it gets the whole value.
    EXPECT_DOUBLE_EQ(part.area, 100 - 36 - 4);
    EXPECT_DOUBLE_EQ(part.value, 60);
}

TEST_F(RegionParts, EqualNeighboursAndAHoleSplitAsTheirAreasSay) {
    Read({{"\"a\"\t10\t\"\"", {Box(0, 0, 2, 2), Box(2, 0, 4, 2)}}});
    ASSERT_EQ(region_.parts.Count(), 2);
    EXPECT_DOUBLE_EQ(region_.parts[0].value, 5);
    EXPECT_DOUBLE_EQ(region_.parts[1].value, 5);
    // The hole reduces the area to 16 - 1 = 15 but takes no share of the value.
    Read({{"\"a\"\t10\t\"\"", {Box(0, 0, 4, 4), Box(1, 1, 2, 2)}}});
    ASSERT_EQ(region_.parts.Count(), 1);
    EXPECT_DOUBLE_EQ(region_.parts[0].area, 15);
    EXPECT_DOUBLE_EQ(region_.parts[0].value, 10);
}

TEST_F(RegionParts, CircularityOfASquareAndOfALongRectangle) {
    Read({{"\"a\"\t1\t\"\"", {Box(0, 0, 7, 7)}}});
    ASSERT_EQ(region_.parts.Count(), 1);
    // Circularity is 4 * pi * area / perimeter squared: 4 * pi * 49 / 784 for this square,
    // whatever its size.
    EXPECT_NEAR(region_.parts[0].circularity, M_PI / 4, 1e-6);
    // The rings are closed: the first vertex comes again at the end.
    EXPECT_EQ(region_.rings[0].points.size(), 5u);
    Read({{"\"a\"\t1\t\"\"", {Box(0, 0, 1000, 1)}}});
    EXPECT_NEAR(region_.parts[0].circularity, 4 * M_PI * 1000 / (2002.0 * 2002.0), 1e-9);
    EXPECT_NEAR(region_.parts[0].circularity, 0.0031353, 1e-7);
}

TEST_F(RegionParts, TextWhereTheValueShouldBeGivesZeroAndMissingFieldsAreEmpty) {
    // Name and value are both read from field 1 here, and its text does not begin with a number.
    census::RowValues v = Read({{"\"a\"\t0\t\"12abc\"", {Box(0, 0, 1, 1)}}}, 1, 1, 1);
    EXPECT_EQ(v.value, 0);
    // Field 9 does not exist, so the name is empty. The value is read from quoted text, exponent
    // included, up to the blank: 12.5e1 is 125.
    v = Read({{"\"a\"\t0\t\"12.5e1 z\"", {Box(0, 0, 1, 1)}}}, 1, 9, 3);
    EXPECT_EQ(v.value, 125);
    EXPECT_EQ(v.name, "");
    EXPECT_DOUBLE_EQ(region_.parts[0].value, 125);
    EXPECT_EQ(census::NumberOfField("  -2.5x\tq", 1), -2.5);
    EXPECT_EQ(census::NumberOfField("x\t+7", 2), 7);
    EXPECT_EQ(census::NumberOfField("x\t", 3), 0);
    EXPECT_EQ(census::FirstWordOfField("a\t  two words\tc", 2), "two");
}

TEST_F(RegionParts, ARowWithoutRegionGivesNoPart) {
    Read({{"\"a\"\t5\t\"\"", {}}});
    EXPECT_EQ(region_.parts.Count(), 0);
}

TEST_F(RegionParts, ContainmentNeedsAScanLineAndTwoCrossings) {
    census::RowRegion r;
    TableRegionObject o{};
    TablePart parts[2];
    censustest::RingPoints outer = Box(0, 0, 10, 10);
    // A flat ring along y = 5 leaves no gap above its lowest ordinate inside itself; it is
    // not taken for a hole.
    censustest::RingPoints flat = {2, 5, 8, 5, 5, 5.000001};
    // The region object only points to these arrays, so they have to live until BuildRings has
    // run.
    parts[0] = {4, 0, outer.data()};
    parts[1] = {3, 0, flat.data()};
    o.ringCount = 2;
    o.rings = parts;
    census::BuildRings(o, &r);
    census::GroupParts(8, "x", &r);
    ASSERT_EQ(r.parts.Count(), 2);
    EXPECT_EQ(r.parts[0].rings.Count(), 1);
    // A ring beside the outer one and one inside it.
    census::Ring inside, beside;
    for (auto [x, y] : std::vector<std::pair<double, double>>{{1, 1}, {2, 1}, {2, 2}, {1, 1}})
        inside.points.push_back({x, y});
    inside.ymin = 1;
    inside.ymax = 2;
    beside = inside;
    // Only x moves. The ordinates still lie within those of the outer ring, so the answer has to
    // come from the crossings.
    for (census::Point &p : beside.points)
        p.x += 20;
    EXPECT_TRUE(census::RingInside(inside, r.rings[0]));
    EXPECT_FALSE(census::RingInside(beside, r.rings[0]));
}

} // namespace
