// ovsmooth's frame: selection, the kernel value, names, the grid members.
#include "kernel_frame.h"
#include "ovsmooth/ovsmooth.h"
#include "smooth_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using smooth::T_net_parm;

// Five points with distinct whole distances, so that file order and order of distance differ and a
// test can tell which one it got.
struct Five {
    // Distances 3, 1, 4, 2, 5 from (0, 0) in file order.
    std::vector<float> xy{3, 0, 0, 1, -4, 0, 0, -2, 3, 4};
    // z is 10 plus the index, which ties each record to its point.
    std::vector<float> z{10, 11, 12, 13, 14};
    SelectedPoint out[5];
    // radius is passed by reference because the nearest mode writes to it; out is overwritten by
    // the next successful selection.
    int32_t Select(float &radius, uint32_t minimum, uint32_t n, int32_t mode) {
        return ovSelectPoints(0, 0, xy.data(), z.data(), 5, &radius, minimum, n, mode, out);
    }
};

// Mode 1 selects by radius and keeps file order; mode 0 takes the n nearest in ascending distance.
// A call that cannot be met answers -1: a minimum of 0, more neighbours than the five points, n
// below the minimum, or too few points inside the radius.
TEST(SmoothSelect, ChecksFileOrderAndNearest) {
    Five f;
    float radius = 3.5f;
    EXPECT_EQ(f.Select(radius, 0, 3, 1), -1);
    EXPECT_EQ(f.Select(radius, 1, 6, 0), -1);
    EXPECT_EQ(f.Select(radius, 4, 3, 0), -1); // N below the minimum
    // Within 3.5 lie the distances 3, 1 and 2, which are points 0, 1 and 3 of the file.
    ASSERT_EQ(f.Select(radius, 1, 3, 1), 3);
    EXPECT_EQ(f.out[0].pointNumber, 0);
    EXPECT_EQ(f.out[1].pointNumber, 1);
    EXPECT_EQ(f.out[2].pointNumber, 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(f.out[k].bandwidthFactor, 1.0f);
    EXPECT_FLOAT_EQ(radius, 3.5f);
    EXPECT_EQ(f.Select(radius, 4, 3, 1), -1); // three inside, four asked
    // The same three points now come nearest first, 1, 3, 0.
    ASSERT_EQ(f.Select(radius, 1, 3, 0), 3);
    EXPECT_EQ(f.out[0].pointNumber, 1);
    EXPECT_EQ(f.out[1].pointNumber, 3);
    EXPECT_EQ(f.out[2].pointNumber, 0);
    EXPECT_FLOAT_EQ(f.out[0].distance, 1);
    EXPECT_FLOAT_EQ(f.out[1].distance, 2);
    EXPECT_FLOAT_EQ(f.out[2].distance, 3);
    EXPECT_FLOAT_EQ(f.out[2].z, 10);
    // The nearest mode replaces the radius with the distance of the farthest point taken, here 3,
    // while the radius mode above left 3.5 alone.
    EXPECT_FLOAT_EQ(radius, 3);
}

// The bucketed selection gives the records of the scan over every point, in both modes, also
// with points on a lattice where many distances tie.
TEST(SmoothSelect, IndexGivesTheScansRecords) {
    // The fixed seed repeats the same points and nodes in every run.
    std::mt19937 random(62);
    for (int layout = 0; layout < 2; ++layout) {
        smooth::Points points;
        for (int i = 0; i < 3000; ++i) {
            // The second layout has 60 x 40 = 2400 places for 3000 points, so some points are
            // bound to coincide and ties are certain.
            const float x = layout ? static_cast<float>(random() % 60) : std::uniform_real_distribution<float>(0, 100)(random);
            const float y = layout ? static_cast<float>(random() % 40) : std::uniform_real_distribution<float>(0, 50)(random);
            points.xy.insert(points.xy.end(), {x, y});
            points.z.push_back(static_cast<float>(i));
        }
        smooth::PointSelector selector(points, false);
        std::vector<SelectedPoint> a(points.Count()), b(points.Count());
        for (int node = 0; node < 400; ++node) {
            // Nodes reach 10 units beyond the points on every side, which also tries the index
            // from outside their extent.
            const float x = std::uniform_real_distribution<float>(-10, 110)(random);
            const float y = std::uniform_real_distribution<float>(-10, 60)(random);
            for (auto [mode, n, radius] : {std::tuple{1, 1u, 3.0f}, {1, 1u, 17.5f}, {0, 7u, 0.0f}, {0, 60u, 0.0f}}) {
                // Each side gets its own copy, because a selection may write the radius back.
                float r1 = radius, r2 = radius;
                const int32_t got = selector.Select(x, y, r1, 1, n, mode, a.data());
                const int32_t want = smooth::SelectByScan(x, y, points.xy.data(), points.z.data(),
                                                          points.Count(), false, r2, 1, n, mode, b.data());
                ASSERT_EQ(got, want);
                ASSERT_EQ(r1, r2);
                // With no point inside the radius both sides answer -1 and the loop makes no pass.
                for (int32_t k = 0; k < got; ++k) {
                    ASSERT_EQ(a[k].pointNumber, b[k].pointNumber) << "mode " << mode << " at " << k;
                    ASSERT_EQ(a[k].distance, b[k].distance);
                }
            }
        }
    }
}

TEST(SmoothKernel, ValuesAndEdges) {
    SelectedPoint one{0.5f, 0, 2.0f, 1.0f, 0};
    // At half the bandwidth the kernel is 2 / pi * (1 - 0.25) = 1.5 / pi; times z = 2 and divided
    // by the third argument, pi, this gives 3 / pi^2, about 0.304.
    EXPECT_NEAR(ovKernelValue(kKernelEpanechnikov, 1, 3.1415927f, &one, 1), 3 / (M_PI * M_PI), 1e-6);
    SelectedPoint edge{1.0f, 0, 2.0f, 1.0f, 0};
    // A point exactly at the bandwidth adds nothing, and with no contributing record the result is
    // the blank value and not 0. An unknown kernel number ends the same way.
    EXPECT_EQ(ovKernelValue(kKernelTriangular, 1, 3.1415927f, &edge, 1), -3.4028235e38);
    EXPECT_EQ(ovKernelValue(6, 1, 3.1415927f, &one, 1), -3.4028235e38);
    // The divisor counts the contributing records only.
    SelectedPoint two[2] = {{0.5f, 0, 2.0f, 1.0f, 0}, {2.0f, 0, 2.0f, 1.0f, 1}};
    // The second record lies at twice the bandwidth. Were it counted in the divisor, the result
    // would be halved to about 0.152.
    EXPECT_NEAR(ovKernelValue(kKernelEpanechnikov, 1, 3.1415927f, two, 2), 3 / (M_PI * M_PI), 1e-6);
    // A bandwidth factor widens the kernel and divides by its square.
    SelectedPoint wide{1.0f, 0, 2.0f, 2.0f, 0};
    // The factor 2 stretches the bandwidth to 2, so distance 1 is inside: 1 / pi times z = 2,
    // divided by 2 * 2, about 0.159.
    EXPECT_NEAR(ovKernelValue(kKernelUnit, 1, 1, &wide, 1), 2 / M_PI / 4, 1e-7);
}

TEST(SmoothNames, SuffixAndCompanion) {
    EXPECT_EQ(smooth::SuffixedOutputName("d/grid.tab", "_Variance"), "d/grid_Variance.tab");
    EXPECT_EQ(smooth::SuffixedOutputName("d/grid", "_Variance"), "d/grid_Variance");
    // A dot in a folder name does not start an extension, so the suffix goes at the end.
    EXPECT_EQ(smooth::SuffixedOutputName("d.x/grid", "_Bias"), "d.x/grid_Bias");
    EXPECT_EQ(smooth::CompanionName("d/grid.grd"), "d/grid.tab");
    EXPECT_EQ(smooth::CompanionName("d/grid"), "d/grid.tab");
    // The extension is cut at its dot whatever its length.
    EXPECT_EQ(smooth::CompanionName("d/ab.c"), "d/ab.tab");
}

// Fills the grid row by row; values must hold cols * rows numbers, as the loop does not check. The
// size is set before InitHeight, which makes the rows, and minZmax follows the filling so that the
// range fits the values.
T_net_parm Lattice(int cols, int rows, std::initializer_list<float> values) {
    T_net_parm g;
    g.cols = cols;
    g.rows = rows;
    g.dx = g.dy = 2;
    EXPECT_TRUE(g.InitHeight());
    auto v = values.begin();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.z[r][c] = *v++;
    g.minZmax();
    return g;
}

TEST(SmoothGrid, Members) {
    const float B = smooth::kBlank;
    // Each cell becomes its difference from the left neighbour over dx = 2: (3 - 1) / 2 = 1 and
    // (13 - 9) / 2 = 2. Column 0 has no left neighbour and repeats column 1. A blank cell stays
    // blank and blanks the cell to its right.
    T_net_parm x = Lattice(5, 1, {1, 3, B, 9, 13});
    x.Xderivative();
    EXPECT_EQ(x.z[0][0], x.z[0][1]);
    EXPECT_FLOAT_EQ(x.z[0][1], 1);
    EXPECT_EQ(x.z[0][2], B);
    EXPECT_EQ(x.z[0][3], B);
    EXPECT_FLOAT_EQ(x.z[0][4], 2);
    EXPECT_DOUBLE_EQ(x.zmin, 1);
    EXPECT_DOUBLE_EQ(x.zmax, 2);

    // The same along the rows: (5 - 1) / 2 = 2, (11 - 5) / 2 = 3, and row 0 repeats row 1.
    T_net_parm y = Lattice(1, 3, {1, 5, 11});
    y.Yderivative();
    EXPECT_FLOAT_EQ(y.z[0][0], 2);
    EXPECT_FLOAT_EQ(y.z[1][0], 2);
    EXPECT_FLOAT_EQ(y.z[2][0], 3);

    T_net_parm m = Lattice(3, 1, {1, B, 4});
    m.Multiply(-1);
    EXPECT_FLOAT_EQ(m.z[0][0], -1);
    EXPECT_EQ(m.z[0][1], B);
    // A negative factor leaves the range reversed, as when each end is multiplied where it stands:
    // -1 and -4.
    EXPECT_GT(m.zmin, m.zmax);

    // A flat grid has a range of 0 to divide by, so its values stay as they are.
    T_net_parm flat = Lattice(3, 1, {7, 7, 7});
    flat.Normalize();
    EXPECT_FLOAT_EQ(flat.z[0][1], 7);
    T_net_parm n = Lattice(3, 1, {2, 4, 6});
    // (4 - 2) / (6 - 2) = 0.5, and the range becomes 0 ... 1.
    n.Normalize();
    EXPECT_FLOAT_EQ(n.z[0][1], 0.5f);
    EXPECT_EQ(n.zmax, 1);

    T_net_parm s = Lattice(4, 1, {B, 3, B, B});
    // The answer is the number of cells replaced.
    EXPECT_EQ(s.Substitute(B, 7), 3);
    EXPECT_FLOAT_EQ(s.z[0][0], 7);

    T_net_parm copy;
    ASSERT_TRUE(smooth::CopyGridDeep(n, copy));
    // The copy must have rows of its own, so that changing one grid leaves the other alone.
    EXPECT_NE(copy.z, n.z);
    EXPECT_FLOAT_EQ(copy.z[0][2], 1);
    EXPECT_EQ(copy.bitArea[0] & 0xE0, 0xE0);
}

} // namespace
