// The statistics of a group on their own: the values the tables and the result file take.
#include "group_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace blend_test {
namespace {

using blend::GroupMember;
using blend::GroupStatistics;

// Members are numbered from 0 and placed at x = 0, 1, 2 and so on, in the order given. Tests pass
// a centroid to match: two members have theirs at 0.5, three at 1.
std::vector<GroupMember> Members(std::initializer_list<float> values) {
    std::vector<GroupMember> members;
    double x = 0;
    for (float z : values)
        members.push_back({static_cast<uint32_t>(members.size()), x++, 0, z, 0});
    return members;
}

// The first two values map a normalised z back to world units as z * range + zmin; the last two
// matter to the distance weights of the expected value.
blend::StatisticsSettings Settings(float zmin, float range, double distance = 1,
                                   double exponent = 1.5) {
    return {{zmin, range}, distance, exponent};
}

// One bit for each of the ten statistics, 0 to 9, at the position of its index: bit 3 asks for the
// median, bit 5 for the sum.
constexpr uint32_t kAll = 0x3FF;

TEST(GroupStatisticsTest, ThePairOfTwoTenthsAndSixTenths) {
    const auto members = Members({0.2f, 0.6f});
    const GroupStatistics s = blend::ComputeStatistics(members, 0.5, 0, kAll, 1, Settings(0, 10));
    EXPECT_FLOAT_EQ(s.value[kStatisticMinimum], 0.2f);
    EXPECT_FLOAT_EQ(s.value[kStatisticAverage], 0.4f);
    EXPECT_FLOAT_EQ(s.value[kStatisticMaximum], 0.6f);
    EXPECT_FLOAT_EQ(s.value[kStatisticMedian], 0.4f);
    EXPECT_FLOAT_EQ(s.value[kStatisticAvgMinMax], 0.4f);
    EXPECT_FLOAT_EQ(s.value[kStatisticSum], 0.8f);
    EXPECT_FLOAT_EQ(s.value[kStatisticNumber], 2.0f);
    // The deviation is in world units and divides by n - 1: both values lie 0.2 from the mean, the
    // squares add up to 0.08, and sqrt(0.08) * 10 is 2.828.
    EXPECT_NEAR(s.value[kStatisticStdDev], 10 * std::sqrt(0.08), 1e-5);
    EXPECT_NEAR(s.value[kStatisticNormCoeffVarn], std::sqrt(0.08) / 0.4 * 100, 1e-3);
    // The text gives world values, so 0.2 prints as 2 with range 10, while the count stays 2. The
    // expected value equals the average here because both members are equally far from the
    // centroid.
    EXPECT_EQ(blend::StatisticsText(s, 8185, {0, 10}),
              "2\t4\t6\t4\t4\t8\t4\t2\t2.82843\t70.7107\t");
}

TEST(GroupStatisticsTest, TheMedianIsTheMiddleValueNotTheMidpoint) {
    const GroupStatistics odd =
        blend::ComputeStatistics(Members({0.1f, 0.9f, 0.2f}), 1, 0, 1u << 3, 3, Settings(0, 1));
    // Sorted, the values are 0.1, 0.2, 0.9; the midpoint of the extremes would be 0.5.
    EXPECT_FLOAT_EQ(odd.value[kStatisticMedian], 0.2f);
    // Longer lists than ten, with repeated values.
    const GroupStatistics many = blend::ComputeStatistics(
        Members({5, 1, 9, 3, 3, 7, 8, 2, 6, 4, 3, 10}), 5.5, 0, 1u << 3, 3, Settings(0, 1));
    // The sixth and seventh of the twelve sorted values are 4 and 5. Dropping the repeated 3s, or
    // taking the midpoint, would give 5.5 instead.
    EXPECT_FLOAT_EQ(many.value[kStatisticMedian], 4.5f);
}

TEST(GroupStatisticsTest, SumGivesTheWorldTotalThroughTheInverseNormalisation) {
    // World values 3, 4 and 5 over zmin 3, range 2: z' 0, 0.5, 1.
    const GroupStatistics s =
        blend::ComputeStatistics(Members({0, 0.5f, 1}), 1, 0, 1u << 5, 5, Settings(3, 2));
    // The stored sum is 4.5, not the plain 1.5 of the normalised values, which would come back as
    // 6.
    EXPECT_NEAR(s.value[kStatisticSum] * 2.0 + 3.0, 12.0, 1e-5);
}

TEST(GroupStatisticsTest, TheVariationCoefficientAloneEqualsItsValueBesideTheDeviation) {
    const auto members = Members({0.3f, 0.5f, 0.9f});
    const GroupStatistics alone =
        blend::ComputeStatistics(members, 1, 0, 1u << 9, 1, Settings(0, 4));
    const GroupStatistics both =
        blend::ComputeStatistics(members, 1, 0, (1u << 8) | (1u << 9), 1, Settings(0, 4));
    // Without this check, two zeros would pass the comparison that follows.
    EXPECT_GT(alone.value[kStatisticNormCoeffVarn], 0);
    EXPECT_EQ(alone.value[kStatisticNormCoeffVarn], both.value[kStatisticNormCoeffVarn]);
    // A mean at zmin has no coefficient.
    const GroupStatistics flat =
        blend::ComputeStatistics(Members({0, 0}), 0.5, 0, 1u << 9, 1, Settings(0, 4));
    // The mean is the divisor, so this case must yield a plain 0; a NaN from 0 / 0 would fail the
    // comparison.
    EXPECT_EQ(flat.value[kStatisticNormCoeffVarn], 0);
}

TEST(GroupStatisticsTest, ExpectedWeighsMembersByTheirDistanceFromTheCentroid) {
    // Members at x 0, 1 and 3 from the centroid 1 with exponent 1: weights 1, 0.0001, 2.
    const auto members = Members({0.1f, 0.5f, 0.9f});
    // The third member moves from x = 2 to 3 while the centroid passed in stays at 1, so the
    // second sits exactly on it and gets the floor weight 0.0001. Farther members weigh more here.
    std::vector<GroupMember> placed = members;
    placed[2].x = 3;
    const GroupStatistics s =
        blend::ComputeStatistics(placed, 1, 0, 1u << 6, 6, Settings(0, 1, 1, 1));
    const double expected = (1 * 0.1 + 0.0001 * 0.5 + 2 * 0.9) / (1 + 0.0001 + 2);
    EXPECT_NEAR(s.value[kStatisticExpected], expected, 1e-6);
}

TEST(GroupStatisticsTest, TheValueStatisticIsComputedWhenNotAsked) {
    // The mask is 0; the last number before the settings names the value statistic, here 2 for the
    // maximum, and that alone makes it available.
    const GroupStatistics s =
        blend::ComputeStatistics(Members({0.2f, 0.4f, 0.9f}), 1, 0, 0, 2, Settings(0, 1));
    EXPECT_FLOAT_EQ(s.value[kStatisticMaximum], 0.9f);
    const GroupStatistics number =
        blend::ComputeStatistics(Members({0.2f, 0.4f, 0.9f}), 1, 0, 0, 7, Settings(0, 1));
    EXPECT_FLOAT_EQ(number.value[kStatisticNumber], 3.0f);
    // A single point: its own value, one member, no spread.
    EXPECT_EQ(blend::StatisticsText(blend::SinglePointStatistics(0.5f), 8185, {0, 10}),
              "5\t5\t5\t5\t5\t5\t5\t1\t0\t0\t");
}

} // namespace
} // namespace blend_test
