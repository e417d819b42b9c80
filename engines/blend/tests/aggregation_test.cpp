// Whole runs of the three techniques and of coincident merging, read back from ".BAG".
#include "blend_test_support.h"

#include <numeric>
#include <random>

namespace blend_test {
namespace {

using AggregationTest = BlendTest;

TEST_F(AggregationTest, ForwardSteppingJoinsTheClosePairAtItsMidpoint) {
    WritePointFile(Path("points.pts"), CornersAndPair());
    ASSERT_EQ(ovComplexAggregation(Params(1)), 0u);
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    EXPECT_EQ(bag.bytes.substr(0, 5), "DOZE7");
    EXPECT_EQ(At<uint32_t>(bag.bytes, 268), 5u);
    EXPECT_EQ(bag.bytes.size(), 1024u + 20 * 5);
    EXPECT_EQ(+bag.head.inputCount, 6u);
    EXPECT_EQ(bag.Balance(), 6);
    EXPECT_EQ(+bag.head.aggregatedPoints, 2u);
    EXPECT_EQ(+bag.head.aggregationGroups, 1u);
    EXPECT_EQ(+bag.head.largestAggregationGroup, 2u);
    EXPECT_EQ(+bag.head.coincidentPoints + bag.head.coincidentGroups, 0u);
    const std::vector<Pt> pair = bag.Near(50.25, 50, 1e-9);
    ASSERT_EQ(pair.size(), 1u);
    // z' from 1024 + 16 * 5: the pair's average of 0.2 and 0.6.
    std::vector<float> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(At<float>(bag.bytes, 1024 + 16 * 5 + 4 * i));
    EXPECT_NE(std::find_if(values.begin(), values.end(),
                           [](float v) { return std::fabs(v - 0.4f) < 1e-6f; }),
              values.end());
    EXPECT_NEAR(pair[0].z, 4.0, 1e-5);
    // Bucket rows from the top: (0, 100) and (100, 100) come first, (0, 0) and (100, 0) last.
    EXPECT_EQ(bag.world[0].y, 100.0);
    EXPECT_LT(bag.world[0].x, bag.world[1].x);
    EXPECT_EQ(bag.world[4].y, 0.0);
}

TEST_F(AggregationTest, EqualValuesNormaliseToAHalfAndZerosToZero) {
    for (float z : {10.0f, 0.0f}) {
        std::vector<Pt> points = CornersAndPair();
        for (Pt &p : points)
            p.z = z;
        WritePointFile(Path("points.pts"), points);
        ASSERT_EQ(ovComplexAggregation(Params(1)), 0u);
        Bag bag;
        ASSERT_TRUE(bag.Read(Path("out.BAG")));
        EXPECT_EQ(+bag.head.zmin, z);
        EXPECT_EQ(+bag.head.zmax, z);
        for (const Pt &p : bag.normalised)
            EXPECT_EQ(p.z, z == 0 ? 0.0f : 0.5f);
    }
}

TEST_F(AggregationTest, ACandidateAtDistanceDOrMoreFromTheCentreIsTrimmed) {
    // From the seed at 10: 11.95 lies within 2d but pulls the centre to 10.72, from which it
    // is more than d away; the group settles on the first two.
    WritePointFile(Path("points.pts"),
                   {{0, 0, 0}, {100, 100, 10}, {10, 10, 1}, {10.2, 10, 2}, {11.95, 10, 3}});
    ASSERT_EQ(ovComplexAggregation(Params(1)), 0u);
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    EXPECT_EQ(+bag.head.pointCount, 4u);
    EXPECT_EQ(bag.Near(10.1, 10, 1e-9).size(), 1u);
    EXPECT_EQ(bag.Near(11.95, 10, 1e-9).size(), 1u);

    // Spacing 0.8 d: every point lies within d of the three's centre, so all three stay.
    WritePointFile(Path("points.pts"),
                   {{0, 0, 0}, {100, 100, 10}, {10, 10, 1}, {10.8, 10, 2}, {11.6, 10, 3}});
    ASSERT_EQ(ovComplexAggregation(Params(1)), 0u);
    Bag three;
    ASSERT_TRUE(three.Read(Path("out.BAG")));
    EXPECT_EQ(+three.head.pointCount, 3u);
    EXPECT_EQ(+three.head.largestAggregationGroup, 3u);
    EXPECT_EQ(three.Near(10.8, 10, 1e-9).size(), 1u);
}

TEST_F(AggregationTest, CoincidentPointsMergeBeforeAggregation) {
    WritePointFile(Path("points.pts"), {{0, 0, 3}, {0, 0, 4}, {100, 100, 5}});
    ComplexAggregationParams p = Params(1);
    p.coincidentDistance = 0.5;
    p.coincidentStatistic = kStatisticSum;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    EXPECT_EQ(+bag.head.pointCount, 2u);
    const std::vector<Pt> merged = bag.Near(0, 0, 1e-9);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(merged[0].z, 7.0, 1e-5);
    EXPECT_EQ(At<uint32_t>(bag.bytes, 276), 2u);
    EXPECT_EQ(At<uint32_t>(bag.bytes, 284), 1u);
    EXPECT_EQ(At<uint32_t>(bag.bytes, 292), 2u);
    EXPECT_EQ(bag.Balance(), 3);

    // A coincident distance equal to the aggregation distance merges nothing: the pair is
    // aggregated instead, with its average.
    p.coincidentDistance = 1;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    Bag same;
    ASSERT_TRUE(same.Read(Path("out.BAG")));
    EXPECT_EQ(+same.head.coincidentPoints, 0u);
    EXPECT_EQ(+same.head.aggregatedPoints, 2u);
    EXPECT_NEAR(same.Near(0, 0, 1e-9).at(0).z, 3.5, 1e-5);
}

TEST_F(AggregationTest, SquareCellsJoinAcrossABorderOnlyWithinAHundredthOfTheDistance) {
    // Ten points over 0..100 with distance 1 give buckets of 22 from -44: 44 is a bucket
    // side and 50 a cell row border inside a bucket.
    const std::vector<Pt> points = {
        {0, 0, 0},      {100, 100, 10},   {30, 49.9975, 1}, {30, 50.0025, 2}, {70, 49.75, 3},
        {70, 50.25, 4}, {43.9975, 70, 5}, {44.0025, 70, 6}, {80.2, 20.2, 7},  {80.7, 20.9, 8}};
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(1);
    p.technique = kAggregationSquareCell;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    EXPECT_EQ(bag.Near(30, 50, 1e-9).size(), 1u);
    EXPECT_EQ(+bag.head.step, 22.0);
    EXPECT_EQ(bag.Near(44, 70, 1e-9).size(), 1u);
    EXPECT_EQ(bag.Near(80.45, 20.55, 1e-9).size(), 1u); // one cell
    EXPECT_EQ(bag.Near(70, 49.75, 1e-9).size(), 1u);    // neighbouring cells stay apart
    EXPECT_EQ(bag.Near(70, 50.25, 1e-9).size(), 1u);
    EXPECT_EQ(+bag.head.aggregationGroups, 3u);
    EXPECT_EQ(+bag.head.pointCount, 7u);
}

TEST_F(AggregationTest, ClusterTakesTheDensestGroupFirst) {
    // The tight pair scores far above the loose point beside it, whose group loses its
    // members once the pair is taken, so that it stays single.
    const std::vector<Pt> points = {{0, 0, 0},     {100, 100, 10}, {50, 50, 1},  {50.1, 50, 2},
                                    {51.9, 50, 3}, {20, 20, 4},    {21, 20.5, 6}};
    WritePointFile(Path("points.pts"), points);
    ComplexAggregationParams p = Params(1);
    p.technique = kAggregationCluster;
    p.pointTable = 1;
    ASSERT_EQ(ovComplexAggregation(p), 0u);
    Bag bag;
    ASSERT_TRUE(bag.Read(Path("out.BAG")));
    EXPECT_EQ(+bag.head.aggregationGroups, 2u);
    EXPECT_EQ(bag.Near(50.05, 50, 1e-9).size(), 1u);
    EXPECT_EQ(bag.Near(51.9, 50, 1e-9).size(), 1u);
    EXPECT_EQ(bag.Near(20.5, 20.25, 1e-9).size(), 1u);
    TableRows rows;
    ASSERT_TRUE(rows.Read(Path("out.tab")));
    ASSERT_EQ(rows.texts.size(), 5u);
    EXPECT_EQ(rows.texts[0].substr(0, 9), "50.05\t50\t");
    EXPECT_EQ(rows.texts[1].substr(0, 11), "20.5\t20.25\t");
}

TEST_F(AggregationTest, AStepBelowTwiceTheDistanceStillReachesEveryPointWithinIt) {
    // The smaller extent is 10, so the step is chosen for a distance of 1 (step 3) while the
    // points 5 apart lie within 2d = 6 of each other, two buckets apart.
    const std::vector<Pt> points = {{0, 0, 0}, {100, 10, 10}, {50, 5, 2}, {55, 5, 6}};
    for (int16_t technique : {kAggregationForwardStepping, kAggregationCluster}) {
        WritePointFile(Path("points.pts"), points);
        ComplexAggregationParams p = Params(3);
        p.technique = technique;
        ASSERT_EQ(ovComplexAggregation(p), 0u) << technique;
        Bag bag;
        ASSERT_TRUE(bag.Read(Path("out.BAG")));
        EXPECT_EQ(+bag.head.step, 3.0);
        EXPECT_EQ(+bag.head.pointCount, 3u) << technique;
        ASSERT_EQ(bag.Near(52.5, 5, 1e-9).size(), 1u) << technique;
        EXPECT_NEAR(bag.Near(52.5, 5, 1e-9)[0].z, 4.0, 1e-5);
    }
}

// Clustered random points with merging: whatever the technique, the counters add up, every
// point keeps to its bucket's order, and with Sum as the statistic of both the merging and
// the groups the world values still add up to the input's total.
TEST_F(AggregationTest, RandomClustersKeepTheirTotalsUnderEveryTechnique) {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> centre(0, 1000), offset(-3, 3);
    std::uniform_int_distribution<int> value(1, 50);
    std::vector<Pt> points;
    double total = 0;
    for (int c = 0; c < 150; ++c) {
        const double x = centre(random), y = centre(random);
        for (int k = 0; k < 12; ++k) {
            points.push_back(
                {x + offset(random), y + offset(random), static_cast<float>(value(random))});
            total += points.back().z;
        }
        points.push_back({x, y, 7}); // a coincident partner of the next point
        points.push_back({x, y, 9});
        total += 16;
    }
    WritePointFile(Path("points.pts"), points);
    for (int16_t technique :
         {kAggregationForwardStepping, kAggregationCluster, kAggregationSquareCell}) {
        ComplexAggregationParams p = Params(2, 8 * 32 + 5); // Sum computed and the value
        p.technique = technique;
        p.coincidentDistance = 0.01;
        p.coincidentStatistic = kStatisticSum;
        p.tableFlags = 3;
        p.pointTable = 1;
        ASSERT_EQ(ovComplexAggregation(p), 0u) << technique;
        Bag bag;
        ASSERT_TRUE(bag.Read(Path("out.BAG")));
        EXPECT_EQ(bag.Balance(), static_cast<int64_t>(points.size())) << technique;
        // The 150 pairs at one place, and any random neighbours that happen to be as close.
        EXPECT_GE(+bag.head.coincidentGroups, 150u) << technique;
        EXPECT_GT(+bag.head.aggregationGroups, 150u) << technique;
        double sum = 0;
        for (const Pt &q : bag.world)
            sum += q.z;
        EXPECT_NEAR(sum, total, total * 1e-5) << technique;
        // Bucket rows downward, columns rightward, x' upward within a bucket.
        const double step = bag.head.step / bag.head.scale;
        const double left = (bag.head.frameXmin - bag.head.frameXmax) / 2 / bag.head.scale;
        const double top = (bag.head.frameYmax - bag.head.frameYmin) / 2 / bag.head.scale;
        const int nx =
            static_cast<int>((bag.head.frameXmax - bag.head.frameXmin) / bag.head.step + 0.01);
        int64_t previousBucket = -1;
        double previousX = -1e300;
        for (const Pt &q : bag.normalised) {
            const int64_t b = static_cast<int64_t>(std::floor((q.x - left) / step)) +
                              static_cast<int64_t>(std::floor((top - q.y) / step)) * nx;
            ASSERT_GE(b, previousBucket) << technique;
            if (b == previousBucket) {
                ASSERT_GE(q.x, previousX) << technique;
            }
            previousBucket = b;
            previousX = q.x;
        }
        // One region row per written point; ellipses only for groups of four or more.
        TableRows regions, ellipses, pointRows;
        ASSERT_TRUE(regions.Read(Path("outAggRegion.tab")));
        ASSERT_TRUE(ellipses.Read(Path("outEllipse.tab")));
        ASSERT_TRUE(pointRows.Read(Path("out.tab")));
        EXPECT_EQ(regions.texts.size(), bag.head.pointCount) << technique;
        EXPECT_EQ(pointRows.texts.size(), bag.head.pointCount) << technique;
        EXPECT_LE(ellipses.texts.size(), bag.head.aggregationGroups) << technique;
        for (const std::string &t : ellipses.texts)
            EXPECT_GE(std::atoi(t.c_str()), 4) << technique;
    }
}

} // namespace
} // namespace blend_test
