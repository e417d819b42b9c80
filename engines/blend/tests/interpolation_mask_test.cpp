// The interpolation mask over a small node lattice: spans of outer rings and holes, the strict
// inset of a span, crossings clamped to the lattice, vertices on node rows, and rings whose
// crossings do not pair up.
#include "interpolation_mask.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace blend_test {
namespace {

using namespace blend::nn;

// 11 x 11 nodes of spacing 1: column 0 at x 0, row 0 at y 10.
MaskLattice Lattice11() {
    MaskLattice l;
    l.cs = 1;
    l.ytop = 10;
    l.ybottom = 0;
    l.x0 = 0;
    l.xright = 10;
    l.rows = 11;
    return l;
}

// The closed ring of the given vertices, as the mask takes it.
void AddRing(AreaPolygons *area, std::initializer_list<std::pair<double, double>> vertices,
             int16_t outer) {
    AreaRing ring;
    ring.first = static_cast<int32_t>(area->xy.size() / 2);
    for (const auto &[x, y] : vertices) {
        area->xy.push_back(x);
        area->xy.push_back(y);
    }
    area->xy.push_back(vertices.begin()->first);
    area->xy.push_back(vertices.begin()->second);
    ring.count = static_cast<int32_t>(vertices.size()) + 1;
    ring.outer = outer;
    area->rings.push_back(ring);
}

// A clockwise square (y up).
void AddSquare(AreaPolygons *area, double lo, double hi, int16_t outer) {
    AddRing(area, {{lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}}, outer);
}

std::set<int> InsideColumns(const InterpolationMask &mask, int row) {
    std::set<int> columns;
    for (int c = 0; c < 11; ++c)
        if (NodeInMask(mask, row, c))
            columns.insert(c);
    return columns;
}

TEST(InterpolationMask, SquareKeepsTheNodesStrictlyInsideItsSpans) {
    AreaPolygons area;
    AddSquare(&area, 2.5, 7.5, 1);
    InterpolationMask mask;
    ASSERT_EQ(BuildInterpolationMask(area, Lattice11(), &mask), 0u);
    int inside = 0;
    for (int r = 0; r < 11; ++r) {
        const std::set<int> columns = InsideColumns(mask, r);
        inside += static_cast<int>(columns.size());
        if (r >= 3 && r <= 7) {
            EXPECT_EQ(columns, (std::set<int>{4, 5, 6})) << "row " << r;
            ASSERT_EQ(mask.rowSpans[r], 1);
            EXPECT_EQ(mask.starts[mask.rowFirst[r]], 3);
            EXPECT_EQ(mask.ends[mask.rowFirst[r]], 7);
        } else {
            EXPECT_EQ(mask.rowSpans[r], 0) << "row " << r;
        }
    }
    EXPECT_EQ(inside, 15);
    EXPECT_FALSE(NodeInMask(mask, -1, 5));
    EXPECT_FALSE(NodeInMask(mask, 11, 5));
}

TEST(InterpolationMask, HoleSplitsTheRowsThatCrossIt) {
    AreaPolygons area;
    AddSquare(&area, 0.5, 9.5, 1);
    AddSquare(&area, 3.5, 6.5, 0);
    InterpolationMask mask;
    ASSERT_EQ(BuildInterpolationMask(area, Lattice11(), &mask), 0u);
    for (int r = 4; r <= 6; ++r) {
        EXPECT_EQ(mask.rowSpans[r], 2) << "row " << r;
        EXPECT_EQ(InsideColumns(mask, r), (std::set<int>{2, 8})) << "row " << r;
    }
    for (int r : {1, 3, 7, 9}) {
        EXPECT_EQ(mask.rowSpans[r], 1) << "row " << r;
        EXPECT_EQ(InsideColumns(mask, r), (std::set<int>{2, 3, 4, 5, 6, 7, 8})) << "row " << r;
    }
}

TEST(InterpolationMask, CrossingsLeftOfTheLatticeAreClamped) {
    AreaPolygons area;
    AddSquare(&area, -2.5, 7.5, 1);
    InterpolationMask mask;
    ASSERT_EQ(BuildInterpolationMask(area, Lattice11(), &mask), 0u);
    for (int r = 3; r <= 9; ++r) {
        ASSERT_EQ(mask.rowSpans[r], 1) << "row " << r;
        EXPECT_EQ(mask.starts[mask.rowFirst[r]], 1) << "row " << r;
        EXPECT_EQ(*InsideColumns(mask, r).begin(), 2) << "row " << r;
    }
}

TEST(InterpolationMask, VerticesOnNodeRowsAreMetOnce) {
    // A diamond whose four vertices lie exactly on rows 1, 5 and 9, the first of them on
    // row 1: its first edge and its closing edge must agree on that row.
    AreaPolygons area;
    AddRing(&area, {{5, 9}, {8, 5}, {5, 1}, {2, 5}}, 1);
    const AreaPolygons before = area;
    InterpolationMask mask;
    ASSERT_EQ(BuildInterpolationMask(area, Lattice11(), &mask), 0u);
    EXPECT_EQ(area.xy, before.xy); // the nudges stay inside the build
    EXPECT_EQ(mask.rowSpans[1], 0);
    ASSERT_EQ(mask.rowSpans[5], 1);
    EXPECT_EQ(InsideColumns(mask, 5), (std::set<int>{4, 5, 6}));
    ASSERT_EQ(mask.rowSpans[9], 1);
    EXPECT_TRUE(InsideColumns(mask, 9).empty());
    for (int r = 2; r <= 8; ++r)
        EXPECT_EQ(mask.rowSpans[r], 1) << "row " << r;
}

TEST(InterpolationMask, CrossingsThatDoNotPairUpFailTheBuild) {
    AreaPolygons area;
    AddSquare(&area, 2.5, 7.5, 1);
    // A ring that only rises: starts without ends.
    AreaRing open;
    open.first = static_cast<int32_t>(area.xy.size() / 2);
    open.count = 2;
    area.xy.insert(area.xy.end(), {1.5, 1.5, 1.5, 8.5});
    area.rings.push_back(open);
    InterpolationMask mask;
    mask.rowSpans.assign(3, 1);
    EXPECT_EQ(BuildInterpolationMask(area, Lattice11(), &mask), kMaskUnpaired);
    EXPECT_TRUE(mask.rowSpans.empty());

    // Paired in all but not row by row: a falling edge low and a rising one high.
    AreaPolygons skew;
    AreaRing up{2, 0, 1}, down{2, 2, 1};
    skew.xy = {1.5, 6.5, 1.5, 8.5, 8.5, 3.5, 8.5, 1.5};
    skew.rings = {up, down};
    EXPECT_EQ(BuildInterpolationMask(skew, Lattice11(), &mask), kMaskUnpaired);
}

} // namespace
} // namespace blend_test
