// The bounding region of a natural-neighbour run read from a host table row: the failures of
// the table and its row, the reprojection into the points' system, the ring order with its
// outer rings and holes, and the hull margin that the region asks for.
#include "blend_test_support.h"

#include "bounding_region.h"

#include "bvterra/bvterra.h"

#include <utility>

namespace blend_test {
namespace {

using namespace blend::nn;

constexpr const char *kLatLong = "CoordSys Earth Projection 1, 104";
constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

using Ring = std::vector<std::pair<double, double>>;

// A table of one character column, mappable in coordSys unless it is null.
class RegionTable {
public:
    RegionTable(const std::string &path, const char *coordSys) {
        ColumnDescriptor name;
        std::memset(&name, 0, sizeof name);
        std::strcpy(name.name, "Name");
        name.type = kColumnChar;
        name.width = 16;
        CoordStruct cs;
        if (coordSys)
            ovCoordString2CoordStruct(coordSys, &cs);
        handle_ = TableCreate(path.c_str(), &name, 1, coordSys ? &cs : nullptr, kTableCreateOption);
    }
    ~RegionTable() { Close(); }
    bool Close() {
        const bool ok = handle_ && TableClose(handle_);
        handle_ = 0;
        return ok;
    }
    bool Region(const std::vector<Ring> &rings) {
        std::vector<std::vector<double>> points;
        std::vector<TablePart> parts;
        for (const Ring &r : rings) {
            std::vector<double> xy;
            for (const auto &[x, y] : r) {
                xy.push_back(x);
                xy.push_back(y);
            }
            points.push_back(std::move(xy));
        }
        for (auto &xy : points)
            parts.push_back({static_cast<int32_t>(xy.size() / 2), 0, xy.data()});
        TableObject o;
        std::memset(&o, 0, sizeof o);
        o.region.kind = kObjectRegion;
        o.region.ringCount = static_cast<int16_t>(parts.size());
        o.region.pen = {1, 0, 2, 0, 0};
        o.region.brush = {2, 0xFF8020, 0xFFFFFF};
        o.region.rings = parts.data();
        int32_t row = 0;
        return TableAppendRow(handle_, "\"region\"", &o, &row) != 0;
    }
    bool Point(double x, double y) {
        TableObject o;
        std::memset(&o, 0, sizeof o);
        o.point.kind = kObjectPoint;
        o.point.x = x;
        o.point.y = y;
        int32_t row = 0;
        return TableAppendRow(handle_, "\"point\"", &o, &row) != 0;
    }

private:
    TableHandle handle_ = 0;
};

class BoundingRegion : public BlendTest {
protected:
    void SetUp() override {
        BlendTest::SetUp();
        ResetRunState();
        run_ = &blend::nn::Run();
    }
    void TearDown() override {
        ReleaseRunResources();
        ResetRunState();
        BlendTest::TearDown();
    }
    // The run as stage 3 finds it: the region of the call, the points' system, the frame.
    void Start(const std::string &table, int32_t row, const char *pointSystem, double cx = 0,
               double cy = 0, double scale = 1) {
        ASSERT_EQ(StartRun(run_, table.c_str(), row), 0u);
        std::strncpy(run_->head.coordSys, pointSystem, sizeof run_->head.coordSys - 1);
        run_->cx = cx;
        run_->cy = cy;
        run_->scale = scale;
    }
    const double *RingVertices(size_t r) const {
        return run_->area.xy.data() + 2 * static_cast<size_t>(run_->area.rings[r].first);
    }

    NaturalNeighbourRun *run_ = nullptr;
};

const Ring kSquare = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

TEST_F(BoundingRegion, TableAndRowFailuresCarryTheirExtendedValues) {
    const std::string path = Path("regions.tab");
    {
        RegionTable t(path, kPlaneCoordSys);
        ASSERT_TRUE(t.Region({kSquare}));
        ASSERT_TRUE(t.Point(5, 5));
        ASSERT_TRUE(t.Region({kSquare}));
        ASSERT_TRUE(t.Close());
    }
    RegionTable plain(Path("plain.tab"), nullptr);
    ASSERT_TRUE(plain.Close());

    const struct {
        std::string table;
        int32_t row;
        uint32_t result;
    } cases[] = {
        {Path("missing.tab"), 1, 0x20003191}, // the table library's code 3, not found
        {path, 0, 0x2000011E},
        {path, 4, 0x2000411E},
        {path, -1, 0x23FFF11E},             // the row's low 14 bits, the kind bits left clear
        {path, 2, 0x201af11d},              // a point
        {Path("plain.tab"), 1, 0x2000B191}, // no map objects, so no system: code 11
    };
    for (const auto &c : cases) {
        ResetRunState();
        run_ = &blend::nn::Run();
        Start(c.table, c.row, kPlaneCoordSys);
        EXPECT_EQ(ReadBoundingRegion(run_), c.result) << c.table << " row " << c.row;
        EXPECT_TRUE(run_->area.rings.empty());
    }
    ResetRunState();
    run_ = &blend::nn::Run();
    Start(path, 3, kPlaneCoordSys, 5, 5, 5);
    ASSERT_EQ(ReadBoundingRegion(run_), 0u);
    ASSERT_EQ(run_->area.rings.size(), 1u);
    EXPECT_EQ(run_->area.rings[0].count, 5); // closed with a copy of its first vertex
    const std::vector<double> normalised = {-1, -1, -1, 1, 1, 1, 1, -1, -1, -1};
    EXPECT_EQ(run_->area.xy, normalised);
    EXPECT_EQ(run_->regionXmin, 0);
    EXPECT_EQ(run_->regionXmax, 10);
    EXPECT_EQ(run_->regionYmin, 0);
    EXPECT_EQ(run_->regionYmax, 10);
}

TEST_F(BoundingRegion, RegionIsBroughtIntoThePointsSystemBeforeAnythingElse) {
    const Ring degrees = {{2, 45}, {2, 46.5}, {4.5, 46}, {4, 45}};
    const std::string path = Path("lonlat.tab");
    {
        RegionTable t(path, kLatLong);
        ASSERT_TRUE(t.Region({degrees}));
    }
    std::vector<double> expected;
    for (const auto &[x, y] : degrees) {
        expected.push_back(x);
        expected.push_back(y);
    }
    int32_t n = 4;
    ASSERT_EQ(ovReProjectPoints(&n, expected.data(), kLatLong, kUtm31, nullptr, nullptr), 0u);
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (size_t k = 0; k < expected.size(); k += 2) {
        xmin = std::min(xmin, expected[k]);
        xmax = std::max(xmax, expected[k]);
        ymin = std::min(ymin, expected[k + 1]);
        ymax = std::max(ymax, expected[k + 1]);
    }
    const double cx = 500000, cy = 5050000, scale = 100000;
    Start(path, 1, kUtm31, cx, cy, scale);
    ASSERT_EQ(ReadBoundingRegion(run_), 0u);
    EXPECT_DOUBLE_EQ(run_->regionXmin, xmin);
    EXPECT_DOUBLE_EQ(run_->regionXmax, xmax);
    EXPECT_DOUBLE_EQ(run_->regionYmin, ymin);
    EXPECT_DOUBLE_EQ(run_->regionYmax, ymax);
    EXPECT_GT(xmax - xmin, 150000); // metres, not degrees
    ASSERT_EQ(run_->area.xy.size(), 10u);
    for (size_t k = 0; k < 8; k += 2) {
        EXPECT_NEAR(run_->area.xy[k], (expected[k] - cx) / scale, 1e-12);
        EXPECT_NEAR(run_->area.xy[k + 1], (expected[k + 1] - cy) / scale, 1e-12);
    }

    // Points in a NonEarth system: no conversion exists, and the region must not be taken as
    // it stands.
    std::vector<double> probe = {2, 45};
    int32_t one = 1;
    const uint32_t refused =
        ovReProjectPoints(&one, probe.data(), kLatLong, kPlaneCoordSys, nullptr, nullptr);
    ASSERT_NE(refused, 0u);
    ResetRunState();
    run_ = &blend::nn::Run();
    Start(path, 1, kPlaneCoordSys);
    EXPECT_EQ(ReadBoundingRegion(run_), refused);
    EXPECT_EQ(run_->regionXmin, 1e37); // no extents from a region that was not converted
}

TEST_F(BoundingRegion, RingsAreOrderedByAreaAndToldApartAsOuterRingsAndHoles) {
    // An island in a lake in a square; the square and the island counter-clockwise.
    const Ring island = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
    const Ring outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Ring lake = {{2, 2}, {2, 8}, {8, 8}, {8, 2}};
    const std::string path = Path("lake.tab");
    {
        RegionTable t(path, kPlaneCoordSys);
        ASSERT_TRUE(t.Region({island, outer, lake}));
    }
    Start(path, 1, kPlaneCoordSys, 5, 5, 5);
    ASSERT_EQ(PrepareRegionRings(run_), 0u);
    ASSERT_EQ(run_->area.rings.size(), 3u);
    const double areas[] = {4, 1.44, 0.16}; // normalised: 10, 6 and 2 wide over a scale of 5
    const int16_t flags[] = {1, 0, 1};
    for (size_t r = 0; r < 3; ++r) {
        const AreaRing &ring = run_->area.rings[r];
        ASSERT_EQ(ring.count, 5) << "ring " << r;
        EXPECT_EQ(ring.outer, flags[r]) << "ring " << r;
        const double *v = RingVertices(r);
        double sum = 0, top = v[1];
        for (int32_t j = 1; j < ring.count; ++j) {
            sum += (v[2 * j] - v[2 * j - 2]) * (v[2 * j - 1] + v[2 * j + 1]);
            top = std::max(top, v[2 * j + 1]);
        }
        EXPECT_NEAR(sum / 2, areas[r], 1e-12) << "ring " << r;
        EXPECT_EQ(v[1], top) << "ring " << r;
        EXPECT_EQ(v[0], v[2 * ring.count - 2]) << "ring " << r;
        EXPECT_EQ(v[1], v[2 * ring.count - 1]) << "ring " << r;
    }
}

TEST_F(BoundingRegion, RayThroughAVertexOfTheRingAroundCountsItOnce) {
    // A lake whose top vertex lies straight below the apex of the ring around it.
    AreaPolygons area;
    area.xy = {0, 0, 0, 10, 5, 12, 10, 10, 10, 0, 0, 0, 5, 8, 7, 6, 5, 4, 3, 6, 5, 8};
    area.rings = {{6, 0, 1}, {5, 6, 1}};
    ASSERT_EQ(OrderRegionRings(&area), 0u);
    EXPECT_EQ(area.rings[0].outer, 1);
    EXPECT_EQ(area.rings[1].outer, 0);
    // Either way round the apex the ray meets one edge.
    const double clockwise[] = {0, 0, 0, 10, 5, 12, 10, 10, 10, 0, 0, 0};
    const double anticlockwise[] = {0, 0, 10, 0, 10, 10, 5, 12, 0, 10, 0, 0};
    EXPECT_EQ(UpwardRayCrossings(clockwise, 6, 5, 8), 1);
    EXPECT_EQ(UpwardRayCrossings(anticlockwise, 6, 5, 8), 1);
    EXPECT_EQ(UpwardRayCrossings(clockwise, 6, 5, 13), 0);
}

TEST_F(BoundingRegion, HullMarginIsTheFarthestRegionVertexOutsideTheDataHull) {
    Start("", 0, kPlaneCoordSys, 0, 0, 50);
    const std::vector<Point2> hull = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    run_->area.xy = {-0.5, 0.5, 0.5, 0.5, 0.5, -0.5, -0.5, -0.5, -0.5, 0.5};
    run_->area.rings = {{5, 0, 1}};
    ASSERT_EQ(RegionHullMargin(run_, hull), 0u);
    EXPECT_EQ(run_->hullMargin, 0.01);
    EXPECT_EQ(run_->hullMarginReal, 0.5);

    // One vertex beyond an edge (0.5 from its foot), one beyond a corner (0.5 from it).
    run_->area.xy = {-0.5, 0.5, 1.3, 1.4, 1.5, -0.5, -0.5, -0.5, -0.5, 0.5};
    ASSERT_EQ(RegionHullMargin(run_, hull), 0u);
    EXPECT_NEAR(run_->hullMargin, 0.5, 1e-15);
    EXPECT_NEAR(run_->hullMarginReal, 25, 1e-12);
}

} // namespace
} // namespace blend_test
