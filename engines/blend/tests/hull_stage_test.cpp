// The data hull stage on the engine's own objects and through the library: the grown hull as
// the area, the region hull expansion with its far ring and the hull range in the point store,
// the crossings of Voronoi vertices with the grown hull, the mask of stage 7, and the hull table
// a run can stop after.
#include "hull_table_checks.h"
#include "natural_neighbour_support.h"

#include "bounding_region.h"
#include "hull_buffer.h"
#include "hull_stage.h"
#include "interpolation_mask.h"
#include "natural_neighbour_export.h"
#include "network_state.h"
#include "region_expansion.h"

#include "bvterra/bvterra.h"
#include "module_doubles.h"

#include <cmath>
#include <numbers>

namespace blend_test {
namespace {

using namespace blend::nn;

// A small generator, so that the jittered lattices are the same on every run.
class Jitter {
public:
    double Next(double amplitude) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return amplitude * (double(state_ >> 11) / double(1ull << 53) * 2 - 1);
    }

private:
    uint64_t state_ = 2718;
};

// A 10 x 10 lattice of spacing 1 jittered by up to 0.1, over a frame of 30 x 30. With
// `straightSides` the outer rows and columns stay on their lines, so that no thin triangle
// along the boundary throws its circle's centre far out.
BagLayout JitteredLattice(bool straightSides) {
    BagLayout s;
    Jitter jitter;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const bool side = i == 0 || i == 9 || j == 0 || j == 9;
            const double a = straightSides && side ? 0 : 0.1;
            s.points.push_back({i + jitter.Next(a), j + jitter.Next(a), float(i + j)});
        }
    s.xmin = s.ymin = 1e9;
    s.xmax = s.ymax = -1e9;
    for (const Pt &p : s.points) {
        s.xmin = std::min(s.xmin, p.x), s.xmax = std::max(s.xmax, p.x);
        s.ymin = std::min(s.ymin, p.y), s.ymax = std::max(s.ymax, p.y);
    }
    s.frameX0 = s.frameY0 = -10.5;
    s.frameX1 = s.frameY1 = 19.5;
    s.scale = 15;
    s.step = 1;
    s.zmin = 0, s.zmax = 18;
    s.aggregationDistance = 0;
    s.coincidentDistance = 0;
    return s;
}

class HullStage : public RunTest {
protected:
    // Writes the file, opens it as stage 1 does, and enters stage 3.
    void Enter(const BagLayout &spec, void (*options)(AggregationFileHeader *)) {
        bag_ = Path("pts.BAG");
        bytes_ = BagBytes(spec, options);
        WriteBytes(bag_, bytes_);
        run_->input = std::fopen(bag_.c_str(), "rb");
        ASSERT_NE(run_->input, nullptr);
        run_->inputPath = bag_;
        run_->baseName = Path("pts.");
        ReadAggregationHead(run_);
        ASSERT_EQ(EnterHullStage(run_), 0u);
    }
    // Point i of the file as it was written (normalised) and its value.
    Point2 FilePoint(size_t i) const {
        double xy[2];
        std::memcpy(xy, bytes_.data() + 1024 + 16 * i, sizeof xy);
        return {xy[0], xy[1]};
    }
    float FileValue(size_t i) const {
        float z;
        std::memcpy(&z, bytes_.data() + 1024 + 16 * run_->pointCount + 4 * i, sizeof z);
        return z;
    }

    // The frame pass of the final trace as the stage made it (the trace names moved points).
    HullBuffer FramePass() {
        const NetworkGeometry &g = Geometry(run_);
        HullOffset offset;
        offset.hull = {g.reversed, g.convex};
        offset.store = &run_->store;
        offset.margin = run_->hullMargin;
        offset.angle = run_->cornerAngle;
        offset.pass = HullPass::kFrame;
        HullBuffer frame;
        EXPECT_EQ(BuildHullBuffer(offset, &frame), 0u);
        return frame;
    }

    std::string bag_, bytes_;
};

TEST_F(HullStage, AGenerousHullGetsNoVertexAndIsFramedByAFarRing) {
    Enter(JitteredLattice(true), [](AggregationFileHeader *h) {
        SetOptions(h);
        h->hullMargin = 3;
    });
    const uint32_t n = run_->pointCount;
    ASSERT_EQ(BuildDataHull(run_), 0u);
    const NetworkGeometry &g = Geometry(run_);
    EXPECT_EQ(run_->hullMode, 1);
    ASSERT_EQ(run_->area.rings.size(), 1u);
    EXPECT_EQ(run_->area.rings[0].outer, 1);
    EXPECT_EQ(run_->area.rings[0].first, 0);

    // One pass, which added nothing: the current ring is still the one inside the boundary.
    EXPECT_TRUE(g.hullMode);
    EXPECT_EQ(g.previous.ring, g.boundary);
    EXPECT_TRUE(g.rules.lengthLimited);

    const HullBuffer frame = FramePass();
    const int32_t kept = frame.Count() - 1;
    const int32_t h = run_->hullFramePoints;
    ASSERT_EQ(h, kept + 16);
    EXPECT_EQ(g.hullFirst, kFramePoints);
    EXPECT_EQ(g.hullCount, h);

    // Each vertex twice as far from its hull point, then 16 points at 2R.
    double r = 0;
    for (int32_t k = 0; k < kept; ++k) {
        const int32_t p = frame.ids[static_cast<size_t>(k)];
        ASSERT_GE(p, kFramePoints + h);
        EXPECT_DOUBLE_EQ(run_->store.X(kFramePoints + k), 2 * frame.xy[2 * k] - run_->store.X(p));
        EXPECT_DOUBLE_EQ(run_->store.Y(kFramePoints + k),
                         2 * frame.xy[2 * k + 1] - run_->store.Y(p));
        r = std::max(r,
                     std::hypot(run_->store.X(kFramePoints + k), run_->store.Y(kFramePoints + k)));
    }
    for (int k = 0; k < 16; ++k) {
        const int32_t at = kFramePoints + kept + k;
        EXPECT_NEAR(run_->store.X(at), 2 * r * std::cos(k * std::numbers::pi / 8), 1e-12) << k;
        EXPECT_NEAR(run_->store.Y(at), 2 * r * std::sin(k * std::numbers::pi / 8), 1e-12) << k;
    }
    for (int32_t k = 0; k < h; ++k)
        EXPECT_EQ(run_->store.values[static_cast<size_t>(kFramePoints + k)], -1.0f);

    // The points of the file moved up by H, the cell tables with them, the frame points kept.
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t at = kFramePoints + h + static_cast<int32_t>(i);
        ASSERT_EQ(run_->store.X(at), FilePoint(i).x) << i;
        ASSERT_EQ(run_->store.Y(at), FilePoint(i).y) << i;
        ASSERT_EQ(run_->store.values[static_cast<size_t>(at)], FileValue(i)) << i;
    }
    for (size_t cell = 0; cell < run_->bucketMarks.size(); ++cell)
        ASSERT_EQ(run_->bucketMarks[cell],
                  run_->bucketCounts[cell] > 0 ? kFramePoints + h + run_->bucketStarts[cell] : -1);
    EXPECT_EQ(run_->store.X(0), 0.0);
    EXPECT_EQ(run_->store.Y(0), 102.0);
    EXPECT_EQ(g.fill, kFramePoints + h + static_cast<int32_t>(n));
    EXPECT_EQ(g.first, kFramePoints + h);
    EXPECT_EQ(g.count, static_cast<int32_t>(n));
    for (int32_t p : g.boundary)
        EXPECT_TRUE(IsRingTaken(*run_, p)) << p;
}

TEST_F(HullStage, ANarrowHullIsExtendedToTheVoronoiVerticesBeyondIt) {
    Enter(JitteredLattice(false), [](AggregationFileHeader *h) {
        SetOptions(h);
        h->hullMargin = 0.3;
    });
    ASSERT_EQ(BuildDataHull(run_), 0u);
    const HullBuffer frame = FramePass();
    const int32_t h = run_->hullFramePoints;
    // The jitter leaves thin triangles along the boundary whose circle centres lie outside.
    EXPECT_GT(h, frame.Count() - 1 + 16);
    // The added vertices lie beyond the grown hull: none of them is inside it.
    for (int32_t k = frame.Count() - 1; k < h - 16; ++k) {
        const double x = run_->store.X(kFramePoints + k), y = run_->store.Y(kFramePoints + k);
        EXPECT_EQ(UpwardRayCrossings(frame.xy.data(), frame.Count(), x, y) % 2, 0) << k;
    }
}

TEST_F(HullStage, SetsWithoutARingInsideTheirBoundaryAreFramedAsTheyAre) {
    const std::vector<std::vector<Pt>> sets = {
        {{10, 10, 1}, {90, 10, 2}, {50, 40, 3}},
        {{0, 0, 1}, {100, 0, 2}, {100, 50, 3}, {0, 50, 4}},
        {{0, 0, 1}, {100, 0, 2}, {100, 50, 3}, {0, 50, 4}, {50, 25, 5}}, // one point inside
    };
    for (const std::vector<Pt> &points : sets) {
        ReleaseRunResources();
        ResetRunState();
        ASSERT_EQ(StartRun(run_, "", 0), 0u);
        BagLayout s;
        s.points = points;
        Enter(s, SetOptions);
        ASSERT_EQ(BuildDataHull(run_), 0u) << points.size();
        EXPECT_EQ(run_->hullFramePoints, FramePass().Count() - 1 + 16) << points.size();
        EXPECT_EQ(Geometry(run_).first, kFramePoints + run_->hullFramePoints);
    }
}

TEST_F(HullStage, FailuresOfItsStepsEndTheStageWithTheirCodes) {
    // Points on one line have no start edge for the trace.
    BagLayout line;
    line.points = {{0, 0, 1}, {50, 25, 2}, {100, 50, 3}};
    Enter(line, SetOptions);
    EXPECT_EQ(BuildDataHull(run_), 0x207BF1DFu);
    EXPECT_EQ(run_->result, 0x207BF1DFu);

    // A hull table that cannot be made.
    ReleaseRunResources();
    ResetRunState();
    ASSERT_EQ(StartRun(run_, "", 0), 0u);
    fs::create_directory(Path("ptsB.TAB"));
    BagLayout s;
    s.points = Lattice(s, 4, 3);
    Enter(s, [](AggregationFileHeader *h) {
        SetOptions(h);
        h->writeHullTable = 1;
    });
    ASSERT_EQ(PrepareOutputNames(run_), 0u);
    EXPECT_EQ(run_->hullTableName, Path("ptsB.TAB"));
    EXPECT_EQ(BuildDataHull(run_), 0x207CE102u);
    EXPECT_EQ(run_->hullFramePoints, 0);
}

TEST(RegionCrossing, TheSlabsFindTheEdgeTheWalkFinds) {
    // A star-shaped polygon whose edges many segments cross, one copy walked, one by slabs: the
    // same feet, owners and cursors every time, from every cursor the walk leaves.
    struct Case {
        int vertices;
        double wobble;
    };
    for (const Case c : {Case{3, 0}, Case{17, 0.4}, Case{400, 0.9}, Case{1500, 0.05}}) {
        RegionPolygon walked;
        for (int k = 0; k < c.vertices; ++k) {
            const double angle = 2 * std::numbers::pi * k / c.vertices;
            const double r = 1 + c.wobble * ((k * 7919) % 13) / 13.0;
            walked.v.push_back({r * std::cos(angle), r * std::sin(angle)});
        }
        // A vertical edge and a repeated vertex: slabs of no width and edges of no length.
        walked.v.insert(walked.v.begin() + 1, {walked.v[0].x, walked.v[0].y + 0.01});
        walked.v.insert(walked.v.begin() + 1, walked.v[1]);
        RegionPolygon indexed = walked;
        IndexRegionEdges(&indexed);
        ASSERT_GT(indexed.slabs.count, 0);
        ExtendedPolygon outWalked, outIndexed;
        outWalked.capacity = outIndexed.capacity = 100000;
        uint32_t seed = 99u + static_cast<uint32_t>(c.vertices);
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        int added = 0;
        for (int i = 0; i < 3000; ++i) {
            const Point2 a{2.4 * next() - 1.2, 2.4 * next() - 1.2};
            const Point2 z{6 * next() - 3, 6 * next() - 3};
            const bool w = AddRegionCrossing(&walked, &outWalked, a, i, z);
            ASSERT_EQ(AddRegionCrossing(&indexed, &outIndexed, a, i, z), w)
                << c.vertices << " " << i;
            ASSERT_EQ(indexed.cursor, walked.cursor) << c.vertices << " " << i;
            added += w ? 1 : 0;
        }
        EXPECT_GT(added, 100) << c.vertices;
        ASSERT_EQ(outIndexed.v.size(), outWalked.v.size());
        for (size_t k = 0; k < outWalked.v.size(); ++k) {
            EXPECT_EQ(outIndexed.v[k].x, outWalked.v[k].x);
            EXPECT_EQ(outIndexed.v[k].y, outWalked.v[k].y);
            EXPECT_EQ(outIndexed.owner[k], outWalked.owner[k]);
        }
    }
    // A vertex that is not finite leaves the slabs unmade.
    RegionPolygon region;
    region.v = {{0, 0}, {1, std::nan("")}, {1, 1}};
    IndexRegionEdges(&region);
    EXPECT_EQ(region.slabs.count, 0);
    // Nor does a zigzag whose every edge spans the polygon: it would list every edge in
    // every slab.
    region.v.clear();
    for (int k = 0; k < 200; ++k)
        region.v.push_back({double(k % 2), k / 200.0});
    IndexRegionEdges(&region);
    EXPECT_EQ(region.slabs.count, 0);
}

TEST(RegionCrossing, TheFirstEdgeCrossedBackwardsFromTheCursorGetsTheFoot) {
    RegionPolygon region;
    region.v = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    ExtendedPolygon out;
    out.v = region.v;
    out.owner = {8, 9, 10, 11};
    out.capacity = 8;

    // A to the centre beyond the right edge (vertex 2 to vertex 3): the foot of A on it.
    EXPECT_TRUE(AddRegionCrossing(&region, &out, {0, 0}, 12, {2, 0.5}));
    ASSERT_EQ(out.v.size(), 5u);
    EXPECT_DOUBLE_EQ(out.v[4].x, 1);
    EXPECT_DOUBLE_EQ(out.v[4].y, 0);
    EXPECT_EQ(out.owner[4], 12);
    EXPECT_EQ(region.cursor, 3);

    // A foot within 1e-10 of one already there is not added, and the cursor still moves.
    EXPECT_FALSE(AddRegionCrossing(&region, &out, {0, 5e-11}, 13, {2, 0.4}));
    EXPECT_EQ(out.v.size(), 5u);
    // A centre inside the polygon crosses nothing.
    EXPECT_FALSE(AddRegionCrossing(&region, &out, {0, 0}, 12, {0.5, 0.5}));
    // The top edge from the left: the segment is ordered by x, the foot is A's.
    EXPECT_TRUE(AddRegionCrossing(&region, &out, {0.5, 0.5}, 14, {-0.2, 3}));
    EXPECT_DOUBLE_EQ(out.v[5].x, 0.5);
    EXPECT_DOUBLE_EQ(out.v[5].y, 1);
    EXPECT_EQ(region.cursor, 2);

    // A full polygon takes no more vertices.
    out.capacity = out.v.size();
    EXPECT_FALSE(AddRegionCrossing(&region, &out, {0, 0}, 15, {0.3, -4}));
    EXPECT_EQ(out.v.size(), 6u);
    EXPECT_EQ(region.cursor, 0);
}

// The mask the interpolation sees and the lattice under it in map units, kept by a stand-in
// for the interpolation stage.
struct SeenMask {
    InterpolationMask mask;
    MaskLattice lattice;
    double cx = 0, cy = 0, scale = 0;
    int32_t columns = 0;
    int16_t hullMode = -1;
    double hullMarginReal = 0;
    int32_t hullPoints = 0;
    uint32_t bucketPoints = 0;
};
SeenMask &Seen() {
    static SeenMask seen;
    return seen;
}
uint32_t KeepMask(NaturalNeighbourRun *run) {
    Seen() = {run->mask,
              LatticeOfRun(*run),
              run->cx,
              run->cy,
              run->scale,
              run->gridColumns,
              run->hullMode,
              run->hullMarginReal,
              run->hullFramePoints,
              run->bucketPointCount};
    return StandInInterpolation(run);
}

TEST_F(HullStage, TheRunsMaskHoldsTheGrownHullStrictlyInset) {
    LoadedGate gate;
    const StageTable saved = Stages();
    Stages().interpolation = KeepMask;
    BagLayout s;
    s.points = Lattice(s, 6, 4);
    WriteBytes(Path("pts.BAG"), BagBytes(s));
    run_->gate = gate.Handle();
    const uint32_t result = RunNaturalNeighbour(Path("pts.BAG"), Path("nn.tab").c_str(), "", 0);
    Stages() = saved;
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(TempFileCount(), 0u);

    // Nodes every 10 over the data 0..100 by 0..50 grown by 5: the crossings of a row lie at
    // -5 and 105, so that its nodes from 10 to 90 are inside (a start's own next column is not).
    const SeenMask &seen = Seen();
    const MaskLattice &l = seen.lattice;
    ASSERT_EQ(seen.mask.rowSpans.size(), static_cast<size_t>(l.rows));
    int32_t inside = 0;
    for (int32_t row = 0; row < l.rows; ++row)
        for (int32_t column = 0; column < seen.columns; ++column) {
            const double x = std::round((l.x0 + column * l.cs) * seen.scale + seen.cx);
            const double y = std::round((l.ytop - row * l.cs) * seen.scale + seen.cy);
            const bool in = x >= 10 && x <= 90 && y >= 0 && y <= 50;
            EXPECT_EQ(NodeInMask(seen.mask, row, column), in) << x << " " << y;
            inside += in;
        }
    EXPECT_EQ(inside, 9 * 6);
}

// The nodes of the run's lattice, in map units, that its mask holds.
std::vector<std::pair<double, double>> NodesInMask(const SeenMask &seen) {
    std::vector<std::pair<double, double>> out;
    const MaskLattice &l = seen.lattice;
    for (int32_t row = 0; row < l.rows; ++row)
        for (int32_t column = 0; column < seen.columns; ++column)
            if (NodeInMask(seen.mask, row, column))
                out.emplace_back(std::round((l.x0 + column * l.cs) * seen.scale + seen.cx),
                                 std::round((l.ytop - row * l.cs) * seen.scale + seen.cy));
    return out;
}

TEST_F(HullStage, ARegionWithALakeBoundsTheRunAndItsHullTable) {
    LoadedGate gate;
    // The region -5..105 by -5..55 around the data 0..100 by 0..50, a lake 35..65 by 15..35.
    const std::string table = Path("region.tab");
    {
        ColumnDescriptor name;
        std::memset(&name, 0, sizeof name);
        std::strcpy(name.name, "Name");
        name.type = kColumnChar;
        name.width = 16;
        CoordStruct cs;
        ASSERT_TRUE(ovCoordString2CoordStruct(kPlaneCoordSys, &cs));
        const TableHandle t = TableCreate(table.c_str(), &name, 1, &cs, kTableCreateOption);
        ASSERT_NE(t, 0);
        std::vector<double> outer = {-5, -5, -5, 55, 105, 55, 105, -5};
        std::vector<double> lake = {35, 15, 65, 15, 65, 35, 35, 35};
        TablePart parts[2] = {{4, 0, lake.data()}, {4, 0, outer.data()}};
        TableObject o;
        std::memset(&o, 0, sizeof o);
        o.region.kind = kObjectRegion;
        o.region.ringCount = 2;
        o.region.rings = parts;
        int32_t row = 0;
        ASSERT_NE(TableAppendRow(t, "\"region\"", &o, &row), 0);
        ASSERT_NE(TableClose(t), 0);
    }
    const StageTable saved = Stages();
    Stages().interpolation = KeepMask;
    BagLayout s;
    s.points = Lattice(s, 6, 4);
    WriteBytes(Path("pts.BAG"), BagBytes(s, [](AggregationFileHeader *h) {
                   SetOptions(h);
                   h->hullMargin = 0;
                   h->writeHullTable = 1;
               }));
    run_->gate = gate.Handle();
    const uint32_t result =
        RunNaturalNeighbour(Path("pts.BAG"), Path("nn.tab").c_str(), table.c_str(), 1);
    Stages() = saved;
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(TempFileCount(), 0u);

    // The margin reaches the region's corners from the data's; the frame takes them in.
    const SeenMask &seen = Seen();
    EXPECT_EQ(seen.hullMode, 0);
    EXPECT_NEAR(seen.hullMarginReal, std::sqrt(50.0), 1e-9);
    EXPECT_GT(seen.hullPoints, 16);
    EXPECT_EQ(seen.bucketPoints, 24u + static_cast<uint32_t>(seen.hullPoints));

    // Rows 0 to 50 from 10 to 90, less the lake's rows from 30 to 70 (strict insets again).
    std::vector<std::pair<double, double>> expected;
    for (int y = 50; y >= 0; y -= 10)
        for (int x = 10; x <= 90; x += 10)
            if (!((y == 20 || y == 30) && x >= 30 && x <= 70))
                expected.emplace_back(x, y);
    EXPECT_EQ(NodesInMask(seen), expected);

    // The hull table holds the region's outer ring.
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("ptsB.TAB")));
    ASSERT_EQ(rows.vertices.size(), 1u);
    std::vector<double> ring = rows.vertices[0];
    ASSERT_EQ(ring.size(), 8u);
    std::vector<std::pair<double, double>> corners;
    for (size_t k = 0; k < ring.size(); k += 2)
        corners.emplace_back(std::round(ring[k] * 1e6) / 1e6, std::round(ring[k + 1] * 1e6) / 1e6);
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(corners,
              (std::vector<std::pair<double, double>>{{-5, -5}, {-5, 55}, {105, -5}, {105, 55}}));
}

// Points in convex position on an ellipse over 0..100 by 0..50, the head without a system.
TEST_F(HullStage, HullTableAloneThroughTheLibrary) {
    LoadedGate gate;
    ModuleDouble desk("ovdesk.dll");
    BagLayout s;
    for (int k = 0; k < 12; ++k) {
        const double a = k * std::numbers::pi / 6;
        s.points.push_back({50 + 50 * std::cos(a), 25 + 25 * std::sin(a), float(k)});
    }
    const std::string bag = Path("pts.BAG"), grid = Path("nn.tab"), table = Path("ptsB.TAB");
    WriteBytes(bag, BagBytes(s, [](AggregationFileHeader *h) {
                   SetOptions(h);
                   std::memset(h->coordSys, 0, sizeof h->coordSys);
               }));
    EXPECT_EQ(
        ovblend(bag.c_str(), grid.c_str(), 0, 0, 5, 10, 1, 1, "", 0, 10, 1, 1, 0, 2, 2, 0, nullptr),
        0u);
    EXPECT_FALSE(fs::exists(grid));
    EXPECT_FALSE(fs::exists(Path("nn.grd")));
    EXPECT_FALSE(fs::exists(bag));
    EXPECT_EQ(TempFileCount(), 0u);

    TableRows rows;
    ASSERT_TRUE(rows.Read(table));
    EXPECT_EQ(rows.columns, std::vector<std::string>{"Desc"});
    EXPECT_EQ(rows.texts, std::vector<std::string>{"\"Hull\""});
    ASSERT_EQ(rows.objects.size(), 1u);
    const TableRegionObject &region = rows.objects[0].region;
    ASSERT_EQ(region.kind, kObjectRegion);
    ASSERT_EQ(region.ringCount, 1);
    EXPECT_EQ(region.pen.width, 1);
    EXPECT_EQ(region.pen.pattern, 2);
    EXPECT_EQ(region.pen.colour, 0);
    EXPECT_EQ(region.brush.pattern, 2);
    EXPECT_EQ(region.brush.foreColour, 0xFF8020);
    EXPECT_EQ(region.brush.backColour, 0xFFFFFF);

    ExpectRingAround(rows.vertices.at(0), s.points, 5, 100, 50);
    ExpectHullTableColumnAndSystem(table,
                                   "CoordSys NonEarth Units \"m\" Bounds (-10, -35) (110, 85)");
}

} // namespace
} // namespace blend_test
