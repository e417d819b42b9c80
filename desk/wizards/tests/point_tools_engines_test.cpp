// The Voronoi, region-area and aggregation tools end to end with the real ovfacet and
// ovblend in the program directory: what the user gets in the host.
#include "point_tool_desk.h"
#include "point_tool_parts.h"
#include "voronoi_wizard.h"

using namespace desktest;

namespace {

class PointToolsWithEngines : public PointToolDesk {
protected:
    PointToolsWithEngines() : PointToolDesk("point_engines") {}
};

// All driver steps are queued first and played back when Run opens the wizard, so their order must
// follow the wizard's pages.
TEST_F(PointToolsWithEngines, VoronoiRegionsOfFAreOpenedAndMappedWithItsColumns) {
    MakeF();
    std::string pointFile;
    driver.Set("TableList", "F");
    driver.Click("TableNext");
    // The temporary point file's path is known only to the wizard form, so it is copied out while
    // the wizard is still open, between the table page and Finish.
    driver.Run([&](forms::TForm &form) {
        pointFile = dynamic_cast<ovdesk::TVoronoiWizard &>(form).PointFileName;
    });
    driver.Click("FinishButton");
    Run(callVoronoi);
    EXPECT_EQ(messages.Joined(), "");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F_voronoi");
    EXPECT_EQ(Eval("TableInfo(0,8)"), "5");
    EXPECT_EQ(Eval("TableInfo(0,5)"), "T");
    EXPECT_EQ(Eval("ColumnInfo(F_voronoi, Col1, 1)"), "Name");
    EXPECT_EQ(Eval("ColumnInfo(F_voronoi, Col2, 1)"), "Pop");
    EXPECT_EQ(Eval("ColumnInfo(F_voronoi, Col3, 1)"), "Area");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "F_voronoi");
    // With an empty name the two checks below could pass without having looked at the real files.
    ASSERT_FALSE(pointFile.empty());
    EXPECT_FALSE(win::FileExists(pointFile));
    // Cutting four characters takes the extension off, so the .tri file checked is the one with
    // the same base name as the point file.
    EXPECT_FALSE(win::FileExists(pointFile.substr(0, pointFile.size() - 4) + ".tri"));
}

} // namespace

namespace {

TEST_F(PointToolsWithEngines, SimpleAggregationMergesFourPointsIntoTheirAverage) {
    // The points span 0.3 in all, so a distance of 1 gathers them into one group, and its value is
    // (1 + 2 + 3 + 4) / 4 = 2.5.
    MakePointTable("line", "Z Float", "Z",
                   {{0, 0, "1"}, {0.1, 0, "2"}, {0.2, 0, "3"}, {0.3, 0, "4"}});
    std::string out = dir / "merged.tab";
    driver.Click("TableNext");
    driver.Set("TechniqueGroup", "&Average value");
    driver.Set("DistanceEdit", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    Run(callSimplePointAgg);
    EXPECT_EQ(messages.Joined(), "Aggregation from 4 points to 1 points.");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "merged");
    EXPECT_EQ(Eval("TableInfo(0,8)"), "1");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "merged");
    // A column expression such as merged.Aggregated reads the table's current row, so a row has to
    // be fetched first.
    Do("Fetch First From merged");
    EXPECT_EQ(Eval("ColumnInfo(merged, Col1, 1)"), "Aggregated");
    EXPECT_EQ(Eval("merged.Aggregated"), "2.5");
}

} // namespace

namespace {

// Corners of 0..100 and two points half a unit apart in the middle: forward stepping with a
// radius of 1 merges the two.
TEST_F(PointToolsWithEngines, ComplexAggregationMergesTheTwoNearPoints) {
    MakePointTable("field", "Z Float", "Z",
                   {{0, 0, "0"},
                    {100, 0, "5"},
                    {0, 100, "5"},
                    {100, 100, "10"},
                    {50, 50, "2"},
                    {50.5, 50, "6"}});
    std::string out = dir / "field_Agg.tab";
    driver.Click("TableNext");
    // This wizard has a page for coincident points between the table page and the settings;
    // without this click the steps below would not meet their controls.
    driver.Click("CoincidentNext");
    driver.Set("TechniqueGroup", "F&orward stepping");
    driver.Set("AggregationDistanceEdit", "1");
    driver.Set("FileEdit", QString::fromStdString(out));
    driver.Click("FinishButton");
    Run(callComplexPointAgg);
    EXPECT_EQ(messages.Joined(), "Aggregation from 6 points to 5 points.");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "field_Agg");
    EXPECT_EQ(Eval("LayerInfo(FrontWindow(), 1, 1)"), "field_Agg");
    EXPECT_TRUE(win::FileExists(dir / "field_Agg.BAG"));
    EXPECT_FALSE(win::FileExists(dir / "field_Agg.BSO"));
}

} // namespace

namespace {

// The regions of F within the band of half a unit round the hull: the four corners 1.69579
// each, the centre's diamond 2.
TEST_F(PointToolsWithEngines, RegionAreasOfFAreWrittenIntoItsNewColumn) {
    MakeF();
    driver.Set("TableList", "F");
    driver.Click("TableNext");
    driver.Set("SmoothnessGroup", "&Medium");
    driver.Set("WidthEdit", "0.5");
    driver.Click("FinishButton");
    // The answer is queued before Run because the message comes up inside it; OK lets the run go
    // on to close F, write the column and open F again.
    messages.Answer(win::IDOK);
    Run(callPointDensity);
    // The message is asserted rather than expected, since the checks below mean nothing if the run
    // stopped at another message.
    ASSERT_EQ(messages.Joined(),
              "The point table will be closed temporarily.\nPress OK to continue or Cancel to "
              "abort.");
    EXPECT_EQ(Eval("TableInfo(0,1)"), "F");
    EXPECT_EQ(Sent("Browse * from TableInfo(0,1)").size(), 1u);
    EXPECT_EQ(Eval("ColumnInfo(F, Col4, 1)"), "PointDensity");
    // A diamond of area 2 is half of the hull, so the hull is a square of side 2. Each corner
    // keeps a triangle of 0.5, two band strips of 1 by 0.5, and a quarter disc of radius 0.5. A
    // true quarter disc would add 0.19635; twelve chords in its place add 0.19579, which gives the
    // 1.69579 expected here.
    const char *expected[] = {"1.69579", "1.69579", "1.69579", "1.69579", "2"};
    for (int row = 1; row <= 5; ++row) {
        Do("Fetch Rec " + std::to_string(row) + " From F");
        // The comparison is between texts, so a change in the number of digits Str$ gives fails
        // here as well as a change in the area.
        EXPECT_EQ(Eval("Str$(F.PointDensity)"), expected[row - 1]) << row;
    }
}

} // namespace
