// The kriging parameters: the control's defaults, the object's defaults, its assignment from a
// control and its derivation from point data.
#include <gtest/gtest.h>

#include <cstring>

#include "ovnumerics/krig_params.h"

namespace {

// Checks how kriging parameters get their values: a control filled from a table, an object's own
// defaults, its assignment from a control, and its derivation from point data. The radius comes
// from the extents, as their sum over four, and the mean from the values that are not blank.
// Memory filled with a pattern and preset working fields show what a call leaves untouched.
TEST(KrigParamsTest, SetKrigControlTakesItsDefaultsFromTheTable) {
    double x[4] = {10, 110, 60, 40};
    double y[4] = {5, 55, 20, 30};
    // The mean is (1 + 3 + 5) / 3 = 3, with the blank left out of both the sum and the count.
    float z[4] = {1, 3, OV_TABLE_BLANK, 5};
    TTable table{x, y, z, 0, nullptr, 4, OV_TABLE_BLANK, nullptr};
    KrigControl c;
    // The pattern shows which fields SetKrigControl does not write: drift[0] must still hold it
    // afterwards.
    std::memset(&c, 0x55, sizeof c);
    c.drift[2] = 1;
    SetKrigControl(&c, &table);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(c.radius[i], 37.5f); // (100 + 50) / 4
        EXPECT_FLOAT_EQ(c.mean[i], 3.0f);    // the blank is left out
        EXPECT_EQ(c.minPoints[i], 3);
        EXPECT_EQ(c.maxPoints[i], 10);
        EXPECT_EQ(c.xBlock[i], 1);
        EXPECT_EQ(c.yBlock[i], 1);
    }
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.word2, 2);
    EXPECT_EQ(c.method, 1);
    EXPECT_EQ(c.block, 0);
    EXPECT_EQ(c.word5, 0);
    EXPECT_EQ(c.driftSwitch, 0);
    EXPECT_EQ(c.fromData, 0);
    EXPECT_EQ(c.drift[2], 1); // the drift flags stay as they were
    EXPECT_EQ(c.drift[0], 0x55555555);
}

TEST(KrigParamsTest, SetKrigControlOfAnAllBlankOrEmptyTableHasMeanZero) {
    double x[2] = {0, 4};
    double y[2] = {0, 4};
    // Points with blank values still count for the extents, so the radius is (4 + 4) / 4 = 2,
    // while the mean has nothing to average and is 0.
    float z[2] = {OV_TABLE_BLANK, OV_TABLE_BLANK};
    TTable table{x, y, z, 0, nullptr, 2, OV_TABLE_BLANK, nullptr};
    KrigControl c{};
    SetKrigControl(&c, &table);
    EXPECT_EQ(c.mean[0], 0.0f);
    EXPECT_FLOAT_EQ(c.radius[0], 2.0f);
    // A count of zero with null arrays: there are no extents to measure, and the radius is 0.
    TTable empty{};
    SetKrigControl(&c, &empty);
    EXPECT_EQ(c.radius[0], 0.0f);
}

TEST(KrigParamsTest, ConstructorAssignmentAndInit) {
    KrigParm p;
    EXPECT_EQ(p.radius[0], 1e8f);
    EXPECT_EQ(p.radius[1], 1e8f);
    EXPECT_EQ(p.mean[0], 0.0f);
    EXPECT_EQ(p.method, 1);
    EXPECT_EQ(p.word2, 2);
    EXPECT_EQ(p.minPoints[0], 3);
    EXPECT_EQ(p.maxPoints[1], 10);
    EXPECT_EQ(p.flag, 0);
    EXPECT_EQ(p.words[0], 0);
    EXPECT_EQ(p.words[1], 0);

    // Preset to values that neither the defaults nor the control hold, so the assignment would be
    // seen if it changed them.
    p.cMax = 7.5;
    p.blockTerm = 3.25;
    p.solvedNodes = 9;
    KrigControl c{};
    c.method = 2;
    // The two entries differ, which shows that each one is copied and not the first one twice.
    c.radius[0] = 5;
    c.radius[1] = 6;
    c.mean[0] = 11;
    c.minPoints[0] = 4;
    c.maxPoints[0] = 12;
    c.xBlock[0] = 2;
    c.yBlock[1] = 3;
    c.driftSwitch = 1;
    c.drift[0] = 1;
    c.drift[4] = 1;
    c.fromData = 1;
    p = &c;
    EXPECT_EQ(p.method, 2);
    EXPECT_EQ(p.radius[1], 6.0f);
    EXPECT_EQ(p.mean[0], 11.0f);
    EXPECT_EQ(p.maxPoints[0], 12);
    EXPECT_EQ(p.yBlock[1], 3);
    EXPECT_EQ(p.driftSwitch, 1);
    EXPECT_EQ(p.drift[0], 1);
    EXPECT_EQ(p.drift[1], 0);
    EXPECT_EQ(p.drift[4], 1);
    EXPECT_EQ(p.cMax, 7.5); // the working fields are left alone
    EXPECT_EQ(p.blockTerm, 3.25);
    EXPECT_EQ(p.solvedNodes, 9);

    double x[3] = {0, 100, 50};
    double y[3] = {0, 50, 25};
    float z[3] = {2, 4, OV_TABLE_BLANK};
    TTable table{x, y, z, 0, nullptr, 3, OV_TABLE_BLANK, nullptr};
    T_point_data data;
    ASSERT_TRUE(data.AcceptTable(table));
    // Replaces the radii 5 and 6 and the mean 11 taken from the control: (100 + 50) / 4 = 37.5 and
    // (2 + 4) / 2 = 3.
    p.Init(data);
    // Worked out in double and cast once, so that it can be compared exactly.
    const float r = static_cast<float>(((data.xmax - data.xmin) + (data.ymax - data.ymin)) / 4);
    EXPECT_EQ(p.radius[0], r);
    EXPECT_EQ(p.radius[1], r);
    EXPECT_FLOAT_EQ(p.mean[0], 3.0f);
    EXPECT_FLOAT_EQ(p.mean[1], 3.0f);
}

} // namespace
