// The level rules, the tolerances and the push off the levels, and the record lookups.
#include "isoline_test_support.h"
#include "levels.h"

namespace isoline_test {
namespace {

using isoline::LevelList;
using isoline::LevelRule;

std::vector<float> Kept(const LevelList &l) {
    std::vector<float> v;
    for (size_t k = 0; k < l.Size(); ++k)
        v.push_back(l.Value(k));
    return v;
}

TEST(LevelListTest, TheCallersValuesAreKeptByEachRule) {
    const float below = 0.0f - 10.0f * 1e-5f;
    struct Case {
        std::vector<float> values;
        std::vector<float> polyline, band;
    } cases[] = {
        {{-3, -1, 5, 10.00001f}, {below, 5, 10}, {below, 5}},
        // The first value moved below zmin; a later 0 lies above it.
        {{0, 0}, {below, 0}, {below, 0}},
        {{5, 0}, {5}, {5}},
        {{2, 6, 4, 8, 12}, {2, 6, 8}, {2, 6, 8}},
        {{2, 6, 10}, {2, 6, 10}, {2, 6}},
        {{2, 6, 10.001f, 11}, {2, 6}, {2, 6}},
        {{12, 14}, {12}, {12}},
        {{-5, -4, -2}, {below}, {below}},
        {{}, {}, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Kept(LevelList::Keep(c.values, 0, 10, LevelRule::kPolyline)), c.polyline)
            << ::testing::PrintToString(c.values);
        EXPECT_EQ(Kept(LevelList::Keep(c.values, 0, 10, LevelRule::kBand)), c.band)
            << ::testing::PrintToString(c.values);
    }
}

TEST(LevelListTest, ToleranceIsAThousandthOfTheGapAboveAndALoneLevelStillGetsOne) {
    const LevelList three = LevelList::Keep({2, 6, 7}, 0, 10, LevelRule::kPolyline);
    EXPECT_FLOAT_EQ(three.Tolerance(0), 0.004f);
    EXPECT_FLOAT_EQ(three.Tolerance(1), 0.001f);
    EXPECT_FLOAT_EQ(three.Tolerance(2), 0.001f) << "the last takes the one before";
    EXPECT_FLOAT_EQ(LevelList::Keep({5}, 0, 10, LevelRule::kPolyline).Tolerance(0), 0.005f);
    EXPECT_FLOAT_EQ(LevelList::Keep({-5}, -10, 10, LevelRule::kPolyline).Tolerance(0), 0.005f);
    // Level 0.0 alone: the grid's range gives the tolerance.
    EXPECT_FLOAT_EQ(LevelList::Keep({0}, -4, 4, LevelRule::kPolyline).Tolerance(0), 0.008f);
}

TEST(LevelListTest, NodeValuesArePushedOffEveryLevelTheyLieNear) {
    const LevelList l = LevelList::Keep({2, 6, 7}, 0, 10, LevelRule::kPolyline);
    struct Case {
        float v, pushed;
    } cases[] = {
        {2.0f, 2.004f},     // on the first level: up
        {1.999f, 2.003f},   // just below the first level: up all the same
        {6.0f, 6.001f},     // on a middle level: up
        {5.9995f, 5.9985f}, // just below a middle level: down
        {7.0f, 7.001f},     // on the last level: up
        {6.9995f, 7.0005f}, // just below the last level: up
        {4.0f, 4.0f},       {9.5f, 9.5f}, {0.0f, 0.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(l.PushOff(c.v), c.pushed) << c.v;
    // Pushed up off one level into the tolerance of the next, the value moves on again.
    const LevelList close = LevelList::Keep({1, 1.0001f, 5}, 0, 10, LevelRule::kPolyline);
    const float v = close.PushOff(1.0f);
    EXPECT_GE(std::fabs(v - 1.0001f), close.Tolerance(1));
    EXPECT_GE(std::fabs(v - 1.0f), close.Tolerance(0));
}

TEST(LevelListTest, TheSkipOverFarLevelsPushesAsTheWalkFromTheFirstDoes) {
    std::vector<float> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(0.5f + 7.3f * static_cast<float>(i));
    const LevelList l = LevelList::Keep(values, 0, 400, LevelRule::kPolyline);
    for (float v = 0; v < 400; v += 0.0137f) {
        // The walk from the first level as written.
        float w = v;
        for (size_t k = 0; k < l.Size() && l.Value(k) - w <= l.Tolerance(k); ++k)
            if (std::fabs(l.Value(k) - w) < l.Tolerance(k))
                w = (w >= l.Value(k) || k == 0 || k == l.Size() - 1) ? w + l.Tolerance(k)
                                                                     : w - l.Tolerance(k);
        ASSERT_EQ(l.PushOff(v), w) << v;
    }
}

TEST(RecordLookupTest, PensAndBandStylesComeFromTheRecordOfTheLevel) {
    const ContourLevel four[] = {Level(-3), Level(-1), Level(5), Level(10.00001)};
    struct PenCase {
        float level;
        size_t record;
    } pens[] = {{-4, 0}, {-3, 0}, {-2, 1}, {5, 2}, {4.99999f, 2}, {10, 3}, {11, 3}};
    for (const PenCase &c : pens)
        EXPECT_EQ(isoline::PenRecord(four, 4, c.level), c.record) << c.level;
    // A single record: no second value to read.
    const ContourLevel one[] = {Level(5)};
    EXPECT_EQ(isoline::PenRecord(one, 1, 7), 0u);
    EXPECT_EQ(isoline::BandStyleRecord(one, 1, 7, 9), 0u);

    const ContourLevel bands[] = {Level(2), Level(6), Level(9, -1)};
    struct BandCase {
        float lower, upper;
        size_t record;
    } cases[] = {{2, 6, 0}, {6, 9, 1}, {9, 10, 2}, {6, 10, 1}, {1, 2, 0}, {12, 13, 2}};
    for (const BandCase &c : cases)
        EXPECT_EQ(isoline::BandStyleRecord(bands, 3, c.lower, c.upper), c.record)
            << c.lower << " " << c.upper;
}

} // namespace
} // namespace isoline_test
