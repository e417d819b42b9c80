// The hull table: its name beside the AggregationFile, its one column and row, the grown hull
// as its region in map units, its coordinate system, and its failures.
#include "natural_neighbour_support.h"
#include "hull_table_checks.h"

#include "bounding_region.h"
#include "hull_buffer.h"
#include "hull_table.h"

#include "bvterra/bvterra.h"

#include <numbers>

namespace blend_test {
namespace {

using namespace blend::nn;

class HullTable : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        if (HasFatalFailure())
            return;
        // The frame of BagLayout: -10..110 by -35..85, scale 60.
        AggregationFileHeader &h = run_->head;
        h.frameXmin = -10, h.frameXmax = 110, h.frameYmin = -35, h.frameYmax = 85;
        run_->cx = 50, run_->cy = 25, run_->scale = 60;
        run_->baseName = Path("pts.");
        run_->hullMarginReal = 5;
        run_->hullMargin = 5.0 / 60;
    }
    // The grown hull of points in convex position over 0..100 by 0..50, mask pass.
    HullBuffer GrownHull() {
        store_.xy.assign(16, 0);
        for (const Pt &p : hull_) {
            store_.xy.push_back((p.x - run_->cx) / run_->scale);
            store_.xy.push_back((p.y - run_->cy) / run_->scale);
        }
        ids_ = {8, 9, 10, 11, 12, 13, 8};
        convex_.assign(7, 1);
        HullOffset offset;
        offset.hull = {ids_, convex_};
        offset.store = &store_;
        offset.margin = run_->hullMargin;
        offset.angle = std::numbers::pi * 10 / 180;
        HullBuffer buffer;
        EXPECT_EQ(BuildHullBuffer(offset, &buffer), 0u);
        return buffer;
    }

    const std::vector<Pt> hull_ = {{0, 25, 0},   {20, 50, 0}, {80, 50, 0},
                                   {100, 25, 0}, {80, 0, 0},  {20, 0, 0}};
    PointStore store_;
    std::vector<int32_t> ids_;
    std::vector<uint16_t> convex_;
};

TEST_F(HullTable, GrownHullBecomesOneRegionRowInMapUnits) {
    const std::string name = HullTableName(*run_);
    EXPECT_EQ(name, Path("ptsB.TAB"));
    const HullBuffer buffer = GrownHull();
    ASSERT_EQ(WriteHullTable(*run_, name, buffer.xy.data(), buffer.Count()), 0u);

    TableRows rows;
    ASSERT_TRUE(rows.Read(name));
    EXPECT_EQ(rows.columns, std::vector<std::string>{"Desc"});
    EXPECT_EQ(rows.texts, std::vector<std::string>{"\"Hull\""});
    const TableRegionObject &region = rows.objects.at(0).region;
    ASSERT_EQ(region.kind, kObjectRegion);
    ASSERT_EQ(region.ringCount, 1);
    EXPECT_EQ(region.pen.width, 1);
    EXPECT_EQ(region.pen.pattern, 2);
    EXPECT_EQ(region.pen.colour, 0);
    EXPECT_EQ(region.brush.pattern, 2);
    EXPECT_EQ(region.brush.foreColour, 0xFF8020);
    EXPECT_EQ(region.brush.backColour, 0xFFFFFF);
    // The label point keeps the ring's first vertex as it came, in normalised units.
    EXPECT_EQ(region.labelX, buffer.xy[0]);
    EXPECT_EQ(region.labelY, buffer.xy[1]);

    // The ring without its closing copy, every data point inside it, every vertex within the
    // margin of the data extents.
    const std::vector<double> &ring = rows.vertices.at(0);
    ASSERT_EQ(static_cast<int32_t>(ring.size() / 2), buffer.Count() - 1);
    std::vector<Pt> data = hull_;
    data.push_back({50, 25, 0});
    ExpectRingAround(ring, data, 5, 100, 50);
    ExpectHullTableColumnAndSystem(name,
                                   "CoordSys NonEarth Units \"m\" Bounds (-10, -35) (110, 85)");
}

TEST_F(HullTable, HeadsOwnSystemIsUsedWhenItHasOne) {
    std::strcpy(run_->head.coordSys, kPlaneCoordSys);
    const HullBuffer buffer = GrownHull();
    ASSERT_EQ(WriteHullTable(*run_, HullTableName(*run_), buffer.xy.data(), buffer.Count()), 0u);
    const TableHandle t = TableOpen(Path("ptsB.TAB").c_str(), kTableModeRead);
    ASSERT_NE(t, 0);
    CoordStruct cs;
    TableCoordSys(t, &cs);
    TableClose(t);
    char clause[256];
    CoordStruct2CoordString(&cs, clause);
    EXPECT_EQ(ovDoCoordSysMatch(clause, kPlaneCoordSys), 1) << clause;
}

TEST_F(HullTable, FailuresLeaveNoTableBehind) {
    const HullBuffer buffer = GrownHull();
    std::strcpy(run_->head.coordSys, "no clause at all");
    EXPECT_EQ(WriteHullTable(*run_, Path("ptsB.TAB"), buffer.xy.data(), buffer.Count()),
              0x20000179u);
    run_->head.coordSys[0] = 0;
    EXPECT_EQ(WriteHullTable(*run_, Path("missing/ptsB.TAB"), buffer.xy.data(), buffer.Count()),
              0x207CE102u);
    std::vector<double> broken = buffer.xy;
    broken[4] = std::nan("");
    EXPECT_EQ(WriteHullTable(*run_, Path("ptsB.TAB"), broken.data(), buffer.Count()), 0x20000106u);
    EXPECT_TRUE(Files().empty());
}

} // namespace
} // namespace blend_test
