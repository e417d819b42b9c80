// The node grid, the pyramid's visiting order and the tracer's cell rules, on small grids
// read through the engine's reader.
#include "cell_pyramid.h"
#include "contour_tracer.h"
#include "isoline_test_support.h"
#include "node_grid.h"

namespace isoline_test {
namespace {

using isoline::LevelRule;

class TracerTest : public ContourTest {
protected:
    isoline::GridRead Read(const GridSpec &g, std::vector<float> levels,
                           LevelRule rule = LevelRule::kPolyline) {
        WriteGrid(Path("grid.grd"), g);
        isoline::GridRead read;
        EXPECT_EQ(isoline::ReadNodeGrid(Path("grid.grd").c_str(), levels, rule,
                                        isoline::kPolylineCodes, &read),
                  0u);
        return read;
    }
};

TEST_F(TracerTest, TheNodeGridIsTheFileRingedByNullNodesSouthRowFirst) {
    GridSpec g;
    g.ncols = 3;
    g.nrows = 2;
    g.xmin = 100;
    g.ymin = 200;
    g.cellSize = 10;
    g.zmin = 0;
    g.zmax = 65534;
    g.z = [](int r, int c) { return r == 1 && c == 2 ? NAN : 10.0 * r + c; };
    const isoline::GridRead read = Read(g, {30000});
    const isoline::NodeGrid &n = read.grid;
    EXPECT_EQ(n.width, 5);
    EXPECT_EQ(n.height, 4);
    EXPECT_EQ(n.cellSize, 10);
    EXPECT_EQ(n.x0, 90);
    EXPECT_EQ(n.y0, 190);
    EXPECT_FLOAT_EQ(n.pad, (0 - 0.99f * 65534) * 100);
    // File row 0 (north) is node row 2, file row 1 node row 1.
    EXPECT_EQ(n.At(2, 1), 0);
    EXPECT_EQ(n.At(2, 3), 2);
    EXPECT_EQ(n.At(1, 1), 10);
    EXPECT_EQ(n.At(1, 3), n.pad) << "a null node";
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(n.At(0, c), n.pad);
        EXPECT_EQ(n.At(3, c), n.pad);
    }
    EXPECT_EQ(n.At(1, 0), n.pad);
    EXPECT_EQ(n.At(2, 4), n.pad);
    EXPECT_EQ(read.coordSys, kPlaneClause);
}

TEST_F(TracerTest, TheClauseEndsAtTheFirstLineEnd) {
    GridSpec g = Cone();
    g.coordSys = "CoordSys NonEarth Units \"m\"\r\nrest";
    EXPECT_EQ(Read(g, {5}).coordSys, "CoordSys NonEarth Units \"m\"");
}

TEST_F(TracerTest, ThePyramidVisitsBlocksFromTheSouthWestInQuadrantOrder) {
    GridSpec g;
    g.ncols = g.nrows = 6; // 8 x 8 nodes, 7 x 7 cells
    // Both parities in every block, the null ring too: every block holds the level.
    g.z = [](int r, int c) { return (r + c) % 2 ? 10.0 : 0.0; };
    const isoline::GridRead read = Read(g, {5});
    isoline::CellRangePyramid pyramid;
    ASSERT_EQ(pyramid.Build(read.grid, 1, 2), 0u);
    ASSERT_EQ(pyramid.LevelCount(), 3u);
    EXPECT_EQ(pyramid.BlockColumns(0), 4);
    EXPECT_EQ(pyramid.BlockColumns(1), 2);
    EXPECT_EQ(pyramid.BlockColumns(2), 1);
    std::vector<std::pair<int, int>> cells;
    pyramid.Visit(5.0f, [&](int32_t r, int32_t c) {
        cells.push_back({r, c});
        return true;
    });
    ASSERT_EQ(cells.size(), 49u);
    const std::vector<std::pair<int, int>> first = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {0, 3},
                                                    {1, 2}, {1, 3}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
    const std::vector<std::pair<int, int>> start(cells.begin(), cells.begin() + 12);
    EXPECT_EQ(start, first);
    // The last column of blocks holds one column of cells; the last cell is the north-east one.
    EXPECT_EQ(cells.back(), std::make_pair(6, 6));
    // A level outside every block's range visits nothing.
    int none = 0;
    pyramid.Visit(11.0f, [&](int32_t, int32_t) { return ++none, true; });
    EXPECT_EQ(none, 0);
}

TEST_F(TracerTest, ASaddleMetFirstIsStoredClosedAndOneMetAfterItsBottomIsPaired) {
    // Two data nodes high, two low, across a cell: a saddle in the middle cell.
    GridSpec g;
    g.ncols = g.nrows = 2;
    g.z = [](int r, int c) { return (r + c) % 2 ? 0.0 : 10.0; };
    isoline::GridRead read = Read(g, {5});
    isoline::ScratchFile scratch;
    ASSERT_TRUE(scratch.Name());
    isoline::ContourTracer tracer(read.grid, read.levels, LevelRule::kPolyline,
                                  isoline::kPolylineCodes, &scratch);
    ASSERT_EQ(tracer.Prepare(), 0u);
    ASSERT_EQ(tracer.TraceLevel(0), 0u);
    // The lines along the border are not drawn; the saddle cell is a five-point line round
    // the cell, bottom, left, right, top and bottom again.
    ASSERT_EQ(tracer.Lines().LineCount(), 1u);
    std::vector<isoline::Point> points;
    tracer.Lines().ForEachPoint(tracer.Lines().LineAt(0),
                                [&](const isoline::Point &p) { points.push_back(p); });
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0].y, 1.0); // bottom
    EXPECT_EQ(points[1].x, 1.0); // left
    EXPECT_EQ(points[2].x, 2.0); // right
    EXPECT_EQ(points[3].y, 2.0); // top
    EXPECT_TRUE(points[4] == points[0]);
}

TEST_F(TracerTest, TheBandRuleClosesEveryLineRoundTheDataAQuarterCellOut) {
    // A level below zmin lies below every node but the null ones.
    isoline::ScratchFile scratch;
    ASSERT_TRUE(scratch.Name());
    const isoline::GridRead low = Read(Cone(), {-1}, LevelRule::kBand);
    isoline::ContourTracer outside(low.grid, low.levels, LevelRule::kBand, isoline::kBandCodes,
                                   &scratch);
    ASSERT_EQ(outside.Prepare(), 0u);
    ASSERT_EQ(outside.TraceLevel(0), 0u);
    ASSERT_EQ(outside.Lines().LineCount(), 1u);
    const isoline::LineStore::Line &line = outside.Lines().LineAt(0);
    const isoline::Point &first = outside.Lines().PointAt(line.first);
    const isoline::Point &last = outside.Lines().PointAt(line.last);
    EXPECT_TRUE(first == last) << "closed";
    outside.Lines().ForEachPoint(line, [&](const isoline::Point &p) {
        // Node grid coordinates: the data run from 1 to 9; the ring a little more than a
        // quarter cell outside them.
        const double ring = std::max(std::fabs(p.x - 5), std::fabs(p.y - 5));
        EXPECT_GT(ring, 4.25);
        EXPECT_LT(ring, 4.26);
    });
}

TEST_F(TracerTest, FullStoresAreEnlargedAndTheLevelTracedAgain) {
    // A grid of many small rings: more points than the first store holds.
    GridSpec g;
    g.ncols = g.nrows = 200;
    g.zmax = 1;
    g.z = [](int r, int c) { return (r % 2 && c % 2) ? 1.0 : 0.0; };
    const isoline::GridRead read = Read(g, {0.5f});
    isoline::ScratchFile scratch;
    ASSERT_TRUE(scratch.Name());
    isoline::ContourTracer tracer(read.grid, read.levels, LevelRule::kPolyline,
                                  isoline::kPolylineCodes, &scratch);
    ASSERT_EQ(tracer.Prepare(), 0u);
    ASSERT_EQ(tracer.TraceLevel(0), 0u);
    EXPECT_GT(tracer.Enlargements(), 0);
    EXPECT_EQ(tracer.Lines().LineCount(), 100u * 100u) << "one ring round every high node";
    EXPECT_GE(scratch.Uses(), tracer.Enlargements()) << "every store passed through the file";
}

} // namespace
} // namespace isoline_test
