// The in-memory grid of ovnumerics' build: mask, interpolation, bounds, reflection, the flat
// form, ownership of shared rows and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovnumerics/net.h"

namespace {

// A grid of rows x cols with row 0 at ymin, cells given row by row, on the frame 0..cols-1 by
// 0..rows-1.
void Fill(T_net_parm &g, int rows, int cols, const std::vector<float> &cells, float blank) {
    g.UpbH(cols, rows, 1.0f, 1.0f);
    g.XYminmax(0, cols - 1, 0, rows - 1);
    g.blank = blank;
    ASSERT_TRUE(g.InitHeight());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.z[r][c] = cells[static_cast<size_t>(r * cols + c)];
    g.minZmax();
}

TEST(NetParmTest, MaskSizeAndBitLayout) {
    T_net_parm one;
    one.UpbH(1, 1, 1, 1);
    EXPECT_EQ(one.BitAreaSize(), 1);

    // 4 rows x 3 columns; only cell (row 3, column 0), cell 9, differs from 5.
    T_net_parm g;
    std::vector<float> cells(12, 5.0f);
    cells[9] = 1.0f;
    Fill(g, 4, 3, cells, -1.0f);
    ASSERT_EQ(g.BitAreaSize(), 2);
    ASSERT_TRUE(g.InitBitArea(5.0f));
    EXPECT_EQ(g.bitArea[0], 0x00);
    EXPECT_EQ(g.bitArea[1], 0x40);
    EXPECT_TRUE(g.Bit(3, 0));
    EXPECT_FALSE(g.Bit(2, 2));

    // A second pass clears the bits of cells that now equal v.
    ASSERT_TRUE(g.InitBitArea(1.0f));
    EXPECT_EQ(g.bitArea[0], 0xFF);
    EXPECT_EQ(g.bitArea[1], 0xB0);

    // VectorBounds marks the non-blank cells; InitZone sets them to the middle of the range.
    g.z[0][0] = -1.0f;
    EXPECT_EQ(g.VectorBounds(), 0);
    EXPECT_EQ(g.bitArea[0], 0x7F);
    g.zmin = 0;
    g.zmax = 10;
    g.InitZone();
    EXPECT_EQ(g.z[0][0], -1.0f);
    EXPECT_EQ(g.z[0][1], 5.0f);
    EXPECT_EQ(g.z[3][0], 5.0f);
}

TEST(NetParmTest, BilinearInterpolation) {
    T_net_parm g;
    Fill(g, 2, 2, {1, 2, 3, 4}, -9.0f);
    EXPECT_EQ(g.BilinInterpolation(1, 1), 4.0f);
    EXPECT_FLOAT_EQ(g.BilinInterpolation(0.5f, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(g.BilinInterpolation(0.25f, 0), 1.25f);
    // Outside the frame by a cell or more: no value.
    EXPECT_EQ(g.BilinInterpolation(2.5f, 0.5f), -9.0f);
    EXPECT_EQ(g.BilinInterpolation(0.5f, -1.0f), -9.0f);

    g.z[1][1] = -9.0f; // a blank corner takes the mean of the other three
    EXPECT_FLOAT_EQ(g.BilinInterpolation(0.5f, 0.5f), 2.0f);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            g.z[r][c] = -9.0f;
    g.zmin = 10;
    g.zmax = 20;
    EXPECT_FLOAT_EQ(g.BilinInterpolation(0.3f, 0.6f), 15.0f);

    // One column: both corners lie on it.
    T_net_parm column;
    Fill(column, 2, 1, {2, 6}, -9.0f);
    EXPECT_FLOAT_EQ(column.BilinInterpolation(0, 0.25f), 3.0f);
}

TEST(NetParmTest, ReflectMouldLimitsAndHeightBounds) {
    T_net_parm g;
    Fill(g, 3, 2, {1, 2, 3, 4, 5, 6}, 0.0f);
    float *middle = g.z[1];
    g.XReflect();
    EXPECT_EQ(g.z[0][0], 5.0f);
    EXPECT_EQ(g.z[1], middle);
    EXPECT_EQ(g.z[2][1], 2.0f);

    const double e = 6 * 1e-6;
    EXPECT_EQ(g.Mould(6.0f), 0);
    EXPECT_EQ(g.Mould(static_cast<float>(6 + 2 * e)), 1);
    EXPECT_EQ(g.Mould(static_cast<float>(1 - 2 * e)), 1);
    EXPECT_EQ(g.Mould(1.0f), 0);

    int c0 = -1, c1 = -1, r0 = -1, r1 = -1;
    const float xs[] = {3.0f, 0.5f}, ys[] = {1.0f, 0.0f};
    g.FindIndexLimits(xs, ys, 2, c0, c1, r0, r1);
    EXPECT_EQ(c0, 1);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(r0, 1);
    EXPECT_EQ(r1, 1);

    g.z[1][0] = 0.0f; // blank: left alone
    g.SetHeightBounds(2.0f, 4.0f);
    EXPECT_EQ(g.z[0][0], 4.0f);
    EXPECT_EQ(g.z[1][0], 0.0f);
    EXPECT_EQ(g.z[1][1], 4.0f);
    EXPECT_EQ(g.z[2][0], 2.0f);
    EXPECT_EQ(g.zmin, 2.0f);
    EXPECT_EQ(g.zmax, 4.0f);
}

TEST(NetParmTest, AllBlankGridKeepsTheStartingRange) {
    T_net_parm g;
    Fill(g, 2, 2, {7, 7, 7, 7}, 7.0f);
    EXPECT_EQ(g.zmin, 1e20f);
    EXPECT_EQ(g.zmax, -1e20f);
}

TEST(NetParmTest, FlatFormBothWays) {
    T_net_parm source;
    Fill(source, 3, 5, std::vector<float>(15, 1.5f), -2.0f);
    source.dx = 2;
    source.xmin = 10;
    float *second[] = {nullptr};
    TNet net{};
    net.second = second;
    SetTNet(source, net);
    EXPECT_EQ(net.z, source.z);
    EXPECT_EQ(net.second, second);
    EXPECT_EQ(net.cols, 5);
    EXPECT_EQ(net.blank, -2.0f);

    // The grid takes the rows: source must no longer release them.
    T_net_parm target;
    target = net;
    source.z = nullptr;
    EXPECT_EQ(target.xmax, 18.0);
    EXPECT_EQ(target.ymax, 2.0);
    EXPECT_EQ(target.z[2][4], 1.5f);
    EXPECT_EQ(target.blank, -2.0f);
    EXPECT_EQ(target.zmin, 1.5f);
}

TEST(NetParmTest, CopiesShareRowsButReleaseNothingTheyShare) {
    auto owner = std::make_unique<T_net_parm>();
    Fill(*owner, 2, 2, {1, 2, 3, 4}, 0.0f);
    owner->attached = new T_net_orig();
    ASSERT_TRUE(owner->AssignFname("grid.grd"));
    {
        T_net_parm copy(*owner);
        EXPECT_EQ(copy.z, owner->z);
        EXPECT_EQ(copy.attached, owner->attached);
        EXPECT_EQ(copy.fileName, nullptr); // names are not copied
        EXPECT_EQ(copy.cols, 2);
        T_net_parm assigned;
        assigned.UpbH(1, 1, 1, 1);
        ASSERT_TRUE(assigned.InitHeight()); // its own rows are released by the assignment
        assigned = *owner;
        EXPECT_EQ(assigned.z, owner->z);
        assigned.Free();
        EXPECT_EQ(assigned.z, nullptr);
        // copy goes out of scope here
    }
    // The owner's rows and block are intact (the sanitizer sees any double release).
    EXPECT_EQ(owner->z[1][1], 4.0f);
    *owner = T_net_parm(*owner); // assignment from a copy of itself keeps the ownership
    EXPECT_TRUE(owner->ownsRows);
    owner.reset();
}

TEST(NetParmTest, BoundaryListsCopiesAndSums) {
    T_net_parm g;
    Fill(g, 2, 4, {1, 0, 0, 1, 0, 1, 1, 0}, 0.0f);
    ASSERT_EQ(g.VectorBounds(), 0);
    g.nBound = 3;
    g.boundCol = new int32_t[3]{0, 3, 2};
    g.boundRow = new int32_t[3]{0, 0, 1};
    g.defCSigma();
    EXPECT_EQ(g.sumCol, 5);
    EXPECT_EQ(g.sumRow, 1);

    T_net_parm other;
    other.UpbH(4, 2, 1, 1);
    ASSERT_TRUE(g.CopyNetBounds(other));
    ASSERT_NE(other.bitArea, nullptr);
    EXPECT_EQ(other.bitArea[0], g.bitArea[0]);
    EXPECT_EQ(other.nBound, 3);
    EXPECT_NE(other.boundCol, g.boundCol);
    EXPECT_EQ(other.boundCol[1], 3);
    EXPECT_EQ(other.boundRow[2], 1);

    float xs[3], ys[3];
    float *out[] = {xs, ys};
    g.xmin = 100;
    g.dx = 10;
    g.PutFloatBounds(out);
    EXPECT_EQ(xs[1], 130.0f);
    EXPECT_EQ(ys[2], 1.0f);
}

TEST(NetParmTest, LongFileNamesAreCut) {
    T_net_parm g;
    const std::string name(300, 'n');
    ASSERT_TRUE(g.AssignFname(name.c_str()));
    EXPECT_EQ(std::strlen(g.fileName), 239u);
    ASSERT_TRUE(g.AssignFname("b"));
    EXPECT_STREQ(g.fileName, "b");
}

// A build whose allocator fails from a chosen allocation on, to show that each operation
// reports the failure, says so and leaves the grid as it was.
int g_allocations = 0;
int g_failFrom = 0;
int g_reports = 0;
struct FailingBuild : NumericsBuild {
    template <class T> static T *Allocate(size_t n) {
        if (g_failFrom && ++g_allocations >= g_failFrom)
            return nullptr;
        return new T[n];
    }
    static void NoMemory() { ++g_reports; }
};

TEST(NetParmTest, AllocationFailuresAreReportedAndLeaveTheGridAlone) {
    for (int failFrom = 1; failFrom <= 3; ++failFrom) {
        NetParm<FailingBuild> g;
        g.UpbH(3, 2, 1, 1);
        g_allocations = 0;
        g_failFrom = failFrom;
        g_reports = 0;
        EXPECT_FALSE(g.InitHeight()) << failFrom;
        EXPECT_EQ(g.z, nullptr);
        EXPECT_EQ(g_reports, 1);
        g_failFrom = 0;
    }
    NetParm<FailingBuild> g;
    g.UpbH(3, 2, 1, 1);
    ASSERT_TRUE(g.InitHeight());
    g_allocations = 0;
    g_failFrom = 1;
    g_reports = 0;
    EXPECT_FALSE(g.InitBitArea(0.0f));
    EXPECT_EQ(g.VectorBounds(), 1);
    EXPECT_EQ(g.bitArea, nullptr);
    EXPECT_FALSE(g.AssignFname("x"));
    EXPECT_EQ(g.fileName, nullptr);
    g.nBound = 0;
    NetParm<FailingBuild> other;
    EXPECT_TRUE(g.CopyNetBounds(other)); // nothing to allocate
    EXPECT_EQ(g_reports, 3);
    g_failFrom = 0;
}

} // namespace
