// Scattered point data: loading, frames, counts, thinning, sharing and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ovnumerics/points.h"

namespace {

// A table over vectors the test keeps.
struct Points {
    // The table holds bare pointers into this object's own vectors, so these must not grow
    // afterwards, and a copied Points would still refer to the arrays of the one it came from.
    // Without z values each point gets 1.0.
    explicit Points(std::vector<double> px, std::vector<double> py, std::vector<float> pz = {})
        : x(std::move(px)), y(std::move(py)), z(std::move(pz)) {
        if (z.empty())
            z.assign(x.size(), 1.0f);
        // Set only after z has been filled, since that assignment allocates and an earlier
        // z.data() would no longer be valid.
        table = TTable{x.data(),   y.data(), z.data(), 0, nullptr, static_cast<int32_t>(x.size()),
                       -999999.0f, nullptr};
    }
    std::vector<double> x, y;
    std::vector<float> z;
    TTable table;
};

// Point i lies at (i, i / 2), so its x alone tells which point was read back.
Points Line(int n) {
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(i);
        y.push_back(0.5 * i);
    }
    return Points(x, y);
}

TEST(PointDataTest, BlocksOf256) {
    for (int n : {1, 256, 257, 600}) {
        Points p = Line(n);
        T_point_data data;
        ASSERT_TRUE(data.AcceptTable(p.table));
        // Division rounded up: 256 points fill one block, 257 need two and 600 need three.
        const int blocks = (n - 1) / 256 + 1;
        EXPECT_EQ(data.points.nBlocks, blocks) << n;
        EXPECT_EQ(data.values.nBlocks, blocks) << n;
        // The list of block pointers has one entry more than there are blocks, a null that ends
        // it.
        EXPECT_EQ(data.points.blocks[blocks], nullptr) << n;
        EXPECT_EQ(data.points.count, n);
        EXPECT_EQ(data.points[n - 1].x, n - 1);
        EXPECT_EQ(data.names.blocks, nullptr); // the table has no names
        ASSERT_NE(data.counter, nullptr);
        EXPECT_EQ(*data.counter, 1);
    }
}

TEST(PointDataTest, NamesTitleAndValueRange) {
    Points p({0, 1, 2}, {0, 1, 2}, {5, -999999.0f, -3});
    char a[] = "first", b[] = "second", c[] = "third";
    char *names[] = {a, b, c};
    char title[200];
    // 199 characters, more than the object keeps: 155 of them are left after loading.
    std::memset(title, 't', sizeof title - 1);
    title[sizeof title - 1] = '\0';
    p.table.names = names;
    p.table.title = title;
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    ASSERT_EQ(data.names.count, 3);
    EXPECT_STREQ(data.names[1], "second");
    // Same text at another address: the names are copied, not shared with the table.
    EXPECT_NE(data.names[1], b);
    EXPECT_EQ(std::strlen(data.title), 155u);
    EXPECT_EQ(data.zmin, -3.0f); // the blank value is not counted
    EXPECT_EQ(data.zmax, 5.0f);
    EXPECT_EQ(data.blank, -999999.0f);
}

// The x extent of 99 gives a step of 1 and so 100 columns. The y extent of 10.5 holds ten whole
// steps, which makes 11 rows and lowers ymax from 12.5 to 2 + 10 = 12.
TEST(PointDataTest, DefaultFrame) {
    Points p({0, 99, 50}, {2, 12.5, 5});
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    EXPECT_EQ(data.dx, 1.0);
    EXPECT_EQ(data.dy, 1.0);
    EXPECT_EQ(data.cols, 100);
    EXPECT_EQ(data.rows, 11);
    EXPECT_EQ(data.ymin, 2.0);
    EXPECT_EQ(data.ymax, 12.0);
    EXPECT_EQ(data.T_net_parm::blank, -999999.0f);

    // Points on one vertical line take their step from the y extent; points at one place a
    // step of 1.
    Points vertical({5, 5, 5}, {0, 99, 33});
    // The object is loaded again without a Done in between, so each load has to replace the frame
    // left by the one before.
    ASSERT_TRUE(data.AcceptTable(vertical.table));
    EXPECT_EQ(data.dx, 1.0);
    EXPECT_EQ(data.rows, 100);
    Points single({5}, {7});
    ASSERT_TRUE(data.AcceptTable(single.table));
    EXPECT_EQ(data.dx, 1.0);
    EXPECT_EQ(data.rows, 1);
    EXPECT_EQ(data.ymax, 7.0);
}

TEST(PointDataTest, ExtentsAndLag) {
    Points p({10, 109, 40}, {-32, 100, 0});
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    EXPECT_NEAR(data.DefineVarXlag(), 3.3, 1e-6);
    data.MaxMinXY();
    EXPECT_EQ(data.xmin, 10.0);
    EXPECT_EQ(data.ymax, 100.0);
}

TEST(PointDataTest, ArealDistribution) {
    // The frame 0..3 by 0..2 (a 2-unit y step would lower ymax; the frame is set by hand).
    Points p({0, 3, 1.5, 2.9, 3}, {0, 0, 1, 2, 2}, {1, 1, 1, 1, -999999.0f});
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    data.XYminmax(0, 3, 0, 2);
    // The counts come row by row from ymin, in an array the caller must release with delete[].
    // Cells are 1 x 1 here; (1.5, 1) lies on the line between the two rows and counts in the upper
    // one, cell 1 * 3 + 1 = 4.
    std::unique_ptr<int32_t[]> counts(data.ArealDistribution(3, 2));
    ASSERT_NE(counts, nullptr);
    const std::vector<int32_t> got(counts.get(), counts.get() + 6);
    // (3, 0) on xmax in column 2; (2.9, 2) on ymax in row 1; the blank point is not counted.
    EXPECT_EQ(got, (std::vector<int32_t>{1, 0, 1, 0, 1, 1}));

    // Points beyond the frame count in its edge cells.
    data.XYminmax(0, 1, 0, 1);
    // Cells are now 0.5 wide and high: (0, 0) stays in cell 0, (3, 0) is pulled into cell 1, and
    // (1.5, 1) and (2.9, 2) both end in cell 3.
    counts.reset(data.ArealDistribution(2, 2));
    EXPECT_EQ(std::vector<int32_t>(counts.get(), counts.get() + 4),
              (std::vector<int32_t>{1, 1, 0, 2}));
    // One x: every point in column 0.
    Points column({4, 4, 4}, {0, 1, 2});
    ASSERT_TRUE(data.AcceptTable(column.table));
    // The frame has no width, so a column cannot come from dividing by it. In y, 0 falls in row 0,
    // while 1 and 2 fall in row 1.
    data.XYminmax(4, 4, 0, 2);
    counts.reset(data.ArealDistribution(2, 2));
    EXPECT_EQ(std::vector<int32_t>(counts.get(), counts.get() + 4),
              (std::vector<int32_t>{1, 0, 2, 0}));
    EXPECT_EQ(data.ArealDistribution(0, 2), nullptr);
}

// Searches by the point's original index, because thinning sorts the list and positions no longer
// match the table. Returns -1 when the index is not in the list.
int Kept(const BlkArr<T_ps> &list, int index) {
    for (int i = 0; i < list.count; ++i)
        if (list[i].index == index)
            return list[i].keep;
    return -1;
}

TEST(PointDataTest, ThinningKeepsOnePointPerCell) {
    Points p({0.1, 0.2, 5.1}, {0.1, 0.2, 0.1});
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    BlkArr<T_ps> list;
    int kept = 0;
    ASSERT_TRUE(data.ThinOut_init(1.0f, list, kept));
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(list.count, 3);
    // Either of the two close points may be the survivor, so the test asks only that their flags
    // add up to one.
    EXPECT_EQ(Kept(list, 0) + Kept(list, 1), 1);
    EXPECT_EQ(Kept(list, 2), 1);
    data.ThinOut_clear(list, kept);
    list.Release();
}

TEST(PointDataTest, AfterThinningNoTwoKeptPointsShareAHalfCell) {
    std::vector<double> x, y;
    // A fixed seed gives the same 700 points on each run, so a failure can be repeated.
    unsigned seed = 12345;
    // The unsigned product wraps by definition. Sixteen bits above the lowest eight are scaled to
    // coordinates from 0 up to, but not including, 20.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8 & 0xFFFF) / 65536.0 * 20.0;
    };
    for (int i = 0; i < 700; ++i) {
        x.push_back(next());
        y.push_back(next());
    }
    Points p(x, y);
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(p.table));
    BlkArr<T_ps> list;
    int kept = 0;
    const float d = 2.0f;
    ASSERT_TRUE(data.ThinOut_init(d, list, kept));
    EXPECT_GT(kept, 0);
    // The 20 x 20 area has 400 half cells of side 1. With at most one kept point in each, 700
    // points cannot all stay.
    EXPECT_LT(kept, 700);
    std::vector<int> keptIndex;
    for (int i = 0; i < list.count; ++i)
        if (list[i].keep)
            keptIndex.push_back(list[i].index);
    EXPECT_EQ(static_cast<int>(keptIndex.size()), kept);
    for (size_t i = 0; i < keptIndex.size(); ++i)
        for (size_t j = i + 1; j < keptIndex.size(); ++j) {
            const int a = keptIndex[i], b = keptIndex[j];
            // Two kept points may be close in x or in y, but not nearer than 1 in both at once.
            EXPECT_FALSE(std::abs(x[a] - x[b]) < d / 2 && std::abs(y[a] - y[b]) < d / 2)
                << a << " and " << b;
        }
    // The list stays in the order of the last sort: by column, then row, of the last pass.
    for (int i = 0; i + 1 < list.count; ++i)
        EXPECT_LE(list[i].col, list[i + 1].col);
    list.Release();
}

TEST(PointDataTest, ObjectsSharingACounter) {
    Points p = Line(300);
    auto first = std::make_unique<T_point_data>();
    ASSERT_TRUE(first->AcceptTable(p.table));
    // A second object attached to the first one's points and names, with values of its own.
    BlkArr<float> values;
    // 300 values need two blocks of 256; the count is set separately.
    ASSERT_TRUE(values.Start(2));
    values.count = 300;
    for (int i = 0; i < 300; ++i)
        values[i] = static_cast<float>(2 * i);
    T_point_data second;
    // Passing the first object's counter makes this one a further holder and raises the count to
    // 2. The value range is taken from the new values, whose largest is 2 * 299 = 598.
    ASSERT_TRUE(second.Init("second set", 0, 7, first->counter, -1.0f, first->points, first->names,
                            values));
    EXPECT_EQ(*second.counter, 2);
    EXPECT_STREQ(second.name, "second set");
    EXPECT_STREQ(second.title, "New Grig");
    EXPECT_EQ(second.value, 7);
    EXPECT_EQ(second.zmax, 598.0f);
    // Destroying one holder only lowers the count; the shared blocks must outlive it.
    first.reset();
    EXPECT_EQ(*second.counter, 1);
    EXPECT_EQ(second.points[299].x, 299.0); // still there for the second holder
    second.Done();
    EXPECT_EQ(second.counter, nullptr);
    EXPECT_EQ(second.points.blocks, nullptr);
}

// Unlike Init with a shared counter, copying and assigning do not raise the count. A copy is
// therefore valid only while its owner lives.
TEST(PointDataTest, CopiesShareButReleaseNothing) {
    Points p = Line(10);
    T_point_data owner;
    ASSERT_TRUE(owner.AcceptTable(p.table));
    // The size must be set before InitHeight allocates the rows.
    owner.UpbH(2, 2, 1, 1);
    ASSERT_TRUE(owner.InitHeight());
    {
        T_point_data copy(owner);
        EXPECT_EQ(copy.points.blocks, owner.points.blocks);
        EXPECT_EQ(copy.counter, owner.counter);
        EXPECT_EQ(copy.z, owner.z);
        T_point_data assigned;
        assigned = owner;
        // Done on a copy drops its own pointers and leaves the owner's points, values and count as
        // they were.
        assigned.Done();
        EXPECT_EQ(assigned.points.blocks, nullptr);
    }
    EXPECT_EQ(*owner.counter, 1);
    EXPECT_EQ(owner.points[9].x, 9.0);
    EXPECT_EQ(owner.values[9], 1.0f);
    ASSERT_NE(owner.z, nullptr);
    // InitHeight fills new cells with the blank value, which the grid took from the table.
    EXPECT_EQ(owner.z[1][1], -999999.0f);
}

} // namespace
