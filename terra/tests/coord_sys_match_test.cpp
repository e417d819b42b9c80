/*
 * Checks when two coordinate system clauses count as the same, which unit code a clause yields,
 * and how points are reprojected in place between two systems. The fixture points TMPDIR at a
 * folder of its own, because a conversion works through a temporary table there, and the tests
 * then look for leftovers. Systems are given either as clauses or as CoordStruct records, with
 * null for the form not used.
 */
#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";

TEST(CoordSysMatch, ComparesWhatTheClausesDescribe) {
    // The first pair differs in case, spacing and number spelling alone (9.996e-1 is 0.9996, 5e5
    // is 500000), so parsed values are compared, not text. Bounds that differ give 0 with bounds
    // and 1 without.
    struct Case {
        const char *a;
        const char *b;
        int32_t withBounds;
        int32_t noBounds;
    } cases[] = {
        {kUtm31, "coordsys   EARTH projection 8,104,\"M\",3.0,0,9.996e-1,5e5,0", 1, 1},
        {kUtm31, "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 1", 0, 0},
        {"CoordSys Earth Projection 1, 33", "CoordSys Earth Projection 1, 74", 1, 1},
        {kLongLat, "CoordSys Earth Projection 1, 62", 0, 0},
        {"CoordSys Earth Projection 1, 62", "CoordSys Earth Projection 1, 66", 0, 0},
        {"CoordSys Earth Projection 1, 101", "CoordSys Earth Projection 1, 999, 255, 101, 0, 0", 0,
         0},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)",
         "coordsys nonearth units \"m\" bounds(0,0)(100,100)", 1, 1},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)",
         "CoordSys NonEarth Units \"m\" Bounds (-5, 0) (100, 200)", 0, 1},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)",
         "CoordSys NonEarth Units \"ft\" Bounds (0, 0) (100, 100)", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ovDoCoordSysMatch(c.a, c.b), c.withBounds) << c.a << " / " << c.b;
        EXPECT_EQ(ovDoCoordSysMatchNoBounds(c.a, c.b), c.noBounds) << c.a << " / " << c.b;
        // Swapping the operands also checks that the answer does not depend on their order.
        EXPECT_EQ(DoCoordSysMatchNoBounds(c.b, c.a), c.noBounds) << c.a << " / " << c.b;
    }
}

TEST(CoordSysMatch, UnitsNumbers) {
    // 999 stands both for a clause without units and for a unit name that is not known; neither
    // makes the call fail.
    struct Case {
        const char *clause;
        int32_t code;
    } cases[] = {
        {kLongLat, 999},
        {"CoordSys Earth Projection 3, 74, \"survey ft\", -96, 23, 29.5, 45.5, 0, 0", 8},
        {kUtm31, 7},
        {"CoordSys NonEarth Units \"KM\" Bounds (0, 0) (1, 1)", 1},
        {"CoordSys NonEarth Units \"furlong\" Bounds (0, 0) (1, 1)", 999},
    };
    for (const Case &c : cases) {
        int32_t code = -1;
        EXPECT_EQ(ovGetUnitsNumFromCoordSys(c.clause, &code), 0u);
        EXPECT_EQ(code, c.code) << c.clause;
    }
}

// Each test gets its own temporary folder, so that what a conversion leaves behind is seen.
class ReProjectPoints : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("TMPDIR");
        // The value is copied because the later setenv may invalidate the pointer from getenv.
        saved_ = old ? old : "";
        // Keeps an unset variable apart from an empty one, so TearDown restores the same state.
        hadTmpDir_ = old != nullptr;
        setenv("TMPDIR", temp_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadTmpDir_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    terratest::TempDir temp_;
    std::string saved_;
    bool hadTmpDir_ = false;
};

TEST_F(ReProjectPoints, ToLongitudeLatitudeAndBack) {
    // The first point is the false easting on the equator, so it maps to the central meridian, 3
    // degrees. The second lies 111 km east of it near 50 degrees north, where a degree of
    // longitude is about 72 km: roughly 4.5 degrees.
    double xy[4] = {500000, 0, 611000, 5540000};
    int32_t n = 2;
    ASSERT_EQ(ovReProjectPoints(&n, xy, kUtm31, kLongLat, nullptr, nullptr), 0u);
    EXPECT_NEAR(xy[0], 3.0, 1e-9);
    EXPECT_NEAR(xy[1], 0.0, 1e-9);
    EXPECT_GT(xy[2], 4.0);
    EXPECT_LT(xy[2], 5.0);
    EXPECT_GT(xy[3], 49.0);
    EXPECT_LT(xy[3], 51.0);
    // The same conversion given as records, through the second name, back again.
    CoordStruct from = terratest::System(kLongLat);
    CoordStruct to = terratest::System(kUtm31);
    ASSERT_EQ(ovReProjectPointsStdCall(&n, xy, nullptr, nullptr, &from, &to), 0u);
    EXPECT_NEAR(xy[0], 500000, 1e-6);
    EXPECT_NEAR(xy[1], 0, 1e-6);
    EXPECT_NEAR(xy[2], 611000, 1e-6);
    EXPECT_NEAR(xy[3], 5540000, 1e-6);
    EXPECT_TRUE(temp_.Names().empty()); // the table and its reserved name are gone
}

TEST_F(ReProjectPoints, NoPointsAndTheSameSystem) {
    int32_t n = 0;
    EXPECT_EQ(ovReProjectPoints(&n, nullptr, kUtm31, kLongLat, nullptr, nullptr), 0u);
    double xy[2] = {612345.125, 4987654.5};
    n = 1;
    EXPECT_EQ(ovReProjectPoints(&n, xy, kUtm31, kUtm31, nullptr, nullptr), 0u);
    // Exact equality: equal systems must not send the points through a conversion that rounds.
    EXPECT_EQ(xy[0], 612345.125);
    EXPECT_EQ(xy[1], 4987654.5);
    EXPECT_TRUE(temp_.Names().empty());
}

TEST_F(ReProjectPoints, AFailedConversionLeavesPointsAndNoTable) {
    double xy[2] = {500000, 0};
    int32_t n = 1;
    ApiErrorCode rc = ovReProjectPoints(
        &n, xy, kUtm31, "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)", nullptr, nullptr);
    EXPECT_EQ(rc & 0xFFFu, 0x191u);
    // The code packs two numbers: 0x191 in the low 12 bits and the table library's error above
    // them. 0x20000 there is bit 0x20000000 of the whole.
    EXPECT_EQ(rc >> 12, static_cast<uint32_t>(kTableNoReprojection) | 0x20000u);
    EXPECT_EQ(xy[0], 500000);
    EXPECT_TRUE(temp_.Names().empty());

    // A system the table library cannot store: the table is never made.
    rc = ovReProjectPoints(&n, xy, "CoordSys Earth Projection 8, 104, \"m\"", kLongLat, nullptr,
                           nullptr);
    EXPECT_EQ(rc & 0xFFFu, 0x191u);
    EXPECT_TRUE(temp_.Names().empty());

    EXPECT_EQ(ovReProjectPoints(nullptr, xy, kUtm31, kLongLat, nullptr, nullptr), 0x2000016Eu);
    EXPECT_EQ(ovReProjectPoints(&n, xy, nullptr, kLongLat, nullptr, nullptr), 0x2000016Eu);
}

} // namespace
