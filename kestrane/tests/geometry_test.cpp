// Placing grids in model space, heights, cell quads, normals and rays.
#include <gtest/gtest.h>

#include "grid_layer.h"

using namespace kestrane;

namespace {

// Builds a flat grid, with the same code at every node, placed 3 model units wide around the
// origin. The extents and the z range are filled in first because the two closing calls derive the
// placement and the scales from them.
GridLayer Master(uint32_t ncols, uint32_t nrows, double width, double height, uint16_t code) {
    GridLayer g;
    g.ncols = ncols, g.nrows = nrows;
    g.xmin = 0, g.xmax = width, g.ymin = 0, g.ymax = height;
    g.zmin = 0, g.zmax = 100;
    g.heights.assign(size_t(ncols) * nrows, code);
    g.MaxClipExtentX = int(ncols), g.MaxClipExtentY = int(nrows);
    g.PlaceInModel(3.0, 0.0, 0.0);
    g.UpdateScales();
    return g;
}

// 1000 units over 3 model units give a scale of 0.003, so 500 units of height become 1.5. The
// steps count the gaps between nodes: 3 / 100 and 1.5 / 50 are both 0.03. yStep is negative
// because rows run from north to south.
TEST(Geometry, MasterSpansThreeUnitsWithSquareCells) {
    GridLayer g = Master(101, 51, 1000, 500, 1000);
    EXPECT_DOUBLE_EQ(g.modelXMin, -1.5);
    EXPECT_DOUBLE_EQ(g.modelXMax, 1.5);
    EXPECT_DOUBLE_EQ(g.modelYMin, -0.75);
    EXPECT_DOUBLE_EQ(g.modelYMax, 0.75);
    EXPECT_DOUBLE_EQ(g.scale, 0.003);
    CellStepPair s = g.CellSteps();
    EXPECT_DOUBLE_EQ(s.xStep, 0.03);
    EXPECT_DOUBLE_EQ(s.yStep, -0.03);
}

TEST(Geometry, ModelHeightsInBothModes) {
    GridLayer g = Master(11, 11, 3000, 3000, 1);
    g.Height = 0.0;
    EXPECT_DOUBLE_EQ(g.ModelZ(0), 0.0);
    g.Height = 0.25;
    EXPECT_DOUBLE_EQ(g.ModelZ(0), 0.25);
    g.Height = 0.0;
    EXPECT_NEAR(g.ModelZ(65534), 0.4, 1e-15);
    // True scale: 3,000 m wide (scale 0.001) with a 600 m range gives 0.6 of relief.
    g.zmin = 0, g.zmax = 600;
    // The scales are not recomputed when zmin and zmax change, so this call has to follow. 3 /
    // 3000 gives 0.001 per metre, and 600 m become 0.6.
    g.UpdateScales();
    g.ExaggerationMode = 1;
    // In this mode the relief stands on top of SkirtHeight, which is taken off before comparing.
    EXPECT_NEAR(g.ModelZ(65534) - g.SkirtHeight, 0.6, 1e-12);
    EXPECT_NEAR(g.WorldZFromModel(g.ModelZ(65534)), 600.0 * 65534 / 65534, 1e-9);
    EXPECT_NEAR(g.ModelToWorldLength(g.WorldToModelLength(123.0)), 123.0, 1e-9);
    // Degenerate ranges give 0 instead of dividing by zero.
    GridLayer empty;
    EXPECT_EQ(empty.WorldToModelLength(5.0), 0.0);
    empty.zStep = 0.0;
    EXPECT_EQ(empty.ModelToWorldLength(5.0), 0.0);
}

TEST(Geometry, FlatGridNormalsPointUp) {
    GridLayer g = Master(5, 4, 400, 300, 7);
    CellStepPair s = g.CellSteps();
    // Row 3 and column 4 are the last of this 4 by 5 grid, so the loops cover corners and edges,
    // where a node lacks neighbours on one or two sides.
    for (int r : {0, 1, 3})
        for (int c : {0, 2, 4}) {
            Vec3 n = g.NodeNormal(r, c, s.xStep, s.yStep);
            EXPECT_NEAR(n.x, 0.0, 1e-12) << r << "," << c;
            EXPECT_NEAR(n.y, 0.0, 1e-12);
            EXPECT_NEAR(n.z, 1.0, 1e-12);
        }
    // A slope falling to the east tilts the normal east.
    for (uint32_t r = 0; r < g.nrows; ++r)
        for (uint32_t c = 0; c < g.ncols; ++c)
            g.heights[r * g.ncols + c] = uint16_t(60000 - c * 10000);
    // The codes fall from 60000 to 20000 going east and are equal along each column, so the normal
    // tilts in x and not in y.
    Vec3 n = g.NodeNormal(1, 2, s.xStep, s.yStep);
    EXPECT_GT(n.x, 0.0);
    EXPECT_NEAR(n.y, 0.0, 1e-12);
}

TEST(Geometry, CellQuadClipsToTheEdge) {
    GridLayer g = Master(5, 4, 400, 300, 7);
    CellStepPair s = g.CellSteps();
    Quad q;
    // Row 3, column 4 is the last node, so there is no room for a cell and all four corners
    // collapse onto the south-east point.
    ASSERT_TRUE(g.CellQuad(3, 4, 2, 2, s.xStep, s.yStep, 0, &q));
    for (const Vec3 &v : q.v) {
        EXPECT_DOUBLE_EQ(v.x, g.modelXMax);
        EXPECT_DOUBLE_EQ(v.y, g.modelYMin);
    }
    // A cell of 4 by 4 steps from row 2, column 3 would reach past the grid, so its far corner is
    // pulled back to the edge. With order 0 that corner is the third vertex.
    ASSERT_TRUE(g.CellQuad(2, 3, 4, 4, s.xStep, s.yStep, 0, &q));
    EXPECT_DOUBLE_EQ(q.v[2].x, g.modelXMax); // south-east corner on the edge
    EXPECT_DOUBLE_EQ(q.v[2].y, g.modelYMin);
    ASSERT_TRUE(g.CellQuad(0, 0, 1, 1, s.xStep, s.yStep, 1, &q));
    EXPECT_DOUBLE_EQ(q.v[1].x, g.modelXMin + s.xStep); // order 1: north-east second
    EXPECT_DOUBLE_EQ(q.v[1].y, g.modelYMax);
    GridLayer none;
    EXPECT_FALSE(none.CellQuad(0, 0, 1, 1, 0.1, -0.1, 0, &q));
}

TEST(Geometry, RaysHitTheCellBelowAndMissBeside) {
    GridLayer g = Master(101, 51, 1000, 500, 1000);
    Vec3 hit;
    ASSERT_TRUE(g.PickRay({0.31, 0.2, 5.0}, {0.31, 0.2, -5.0}, false, &hit));
    EXPECT_NEAR(hit.x, 0.31, 1e-12);
    EXPECT_NEAR(hit.y, 0.2, 1e-12);
    EXPECT_NEAR(hit.z, g.ModelZ(1000), 1e-12);
    ASSERT_TRUE(g.PickRay({-1.0, 0.5, 5.0}, {-1.0, 0.5, -5.0}, true, &hit));
    EXPECT_NEAR(hit.x, -1.0, 1e-12);
    // Over the grid without meeting it, and beside it.
    EXPECT_FALSE(g.PickRay({-3.0, 0.0, 1.0}, {3.0, 0.0, 1.0}, false, &hit));
    EXPECT_FALSE(g.PickRay({2.0, 0.0, 5.0}, {2.0, 0.0, -5.0}, false, &hit));
    // A slanted ray from the south hits the nearer surface.
    ASSERT_TRUE(g.PickRay({0.0, -3.0, 1.0}, {0.0, 0.0, 0.0}, false, &hit));
    // Along this ray z is -y / 3, so it meets a surface lying above 0 before it gets to y = 0.
    EXPECT_LT(hit.y, 0.0);
    // A hidden grid cannot be picked, even by the ray that hit it at the start.
    g.Visible = false;
    EXPECT_FALSE(g.PickRay({0.31, 0.2, 5.0}, {0.31, 0.2, -5.0}, false, &hit));
}

TEST(Geometry, NodesWorldPointsAndCounts) {
    GridLayer g = Master(101, 51, 1000, 500, 1000);
    double x, y, col, row;
    uint16_t code;
    g.NodeWorldPoint(50, 25, &x, &y, &code);
    // The node position divides the width by the 101 columns, not by the 100 gaps that CellSteps
    // uses: 50 * 1000 / 101 is about 495.05, not 500.
    EXPECT_NEAR(x, 50 * 1000.0 / 101, 1e-9);
    EXPECT_EQ(code, 1000);
    g.WorldToNode(500, 250, &col, &row);
    // The middle of 101 by 51 nodes is column 50, row 25 when counted from 0. WorldToNode gives 51
    // and 26, one more each.
    EXPECT_NEAR(col, 51.0, 1e-9);
    EXPECT_NEAR(row, 26.0, 1e-9);
    EXPECT_EQ(g.WorldCentre().x, 500.0);
    EXPECT_EQ(g.PolygonCount(true), 101LL * 51 * 2);
    g.previewCols = 20, g.previewRows = 10;
    // Two polygons per node make 10302 for the full grid. The preview count is a fifth of that in
    // whole numbers, 2060.
    EXPECT_EQ(g.PolygonCount(false), 101LL * 51 * 2 / 5);
    GridLayer none;
    // x still holds the earlier result, so the 0 shows that a grid without nodes does write its
    // output.
    none.NodeWorldPoint(1, 1, &x, &y, &code);
    EXPECT_EQ(x, 0.0);
}

} // namespace
