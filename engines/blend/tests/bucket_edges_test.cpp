// The quick look of the bucket file's edge rule: whenever it answers, the exact remainder
// agrees; near an edge it leaves the question to the remainder.
#include "bucket_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace blend_test {
namespace {

using blend::nn::ClearOfBucketEdges;

bool ExactlyClear(double d, double cell) {
    const double r = std::fmod(d, cell);
    return r >= 1e-13 && r <= cell - 1e-13;
}

TEST(BucketEdges, LeavesPointsOnOrNearAnEdgeToTheExactRemainder) {
    const double cell = 70.0 / 630;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double d, cell;
    } cases[] = {
        {0, cell},
        {3 * cell, cell},
        {3 * cell + 5e-14, cell},
        {4 * cell - 5e-14, cell},
        {std::nextafter(7 * cell, 0.0), cell},
        {std::nextafter(7 * cell, 1.0), cell},
        {-0.5 * cell, cell}, // a negative remainder is below 1e-13
        {-0.0, cell},
        {1e20, cell}, // no fraction left in the quotient
        {std::nan(""), cell},
        {inf, cell},
        {0.5, 1e-13}, // a cell no wider than the two bands
    };
    for (const Case &c : cases)
        EXPECT_FALSE(ClearOfBucketEdges(c.d, c.cell)) << c.d << " " << c.cell;
}

TEST(BucketEdges, AnswersForPointsWellInsideTheirBucket) {
    const double cell = 70.0 / 630;
    for (double d : {0.5 * cell, 3.25 * cell, 17.9 * cell, 0.001 * cell, 40.999 * cell})
        EXPECT_TRUE(ClearOfBucketEdges(d, cell)) << d;
    // Clear of the bands, but within the margin: the exact remainder decides.
    for (double d : {1e-12, cell - 1e-12, 5 * cell + 1e-9})
        EXPECT_FALSE(ClearOfBucketEdges(d, cell)) << d;
}

TEST(BucketEdges, AgreesWithTheExactRemainderWheneverItAnswers) {
    // Offsets from a bucket edge at every scale from below one unit in the last place to a
    // whole cell, on both sides of the edge, over cells of several sizes.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int answered = 0;
    for (int i = 0; i < 200000; ++i) {
        const double cell = std::ldexp(0.5 + unit(random), static_cast<int>(random() % 20) - 10);
        const double k = std::floor(unit(random) * 5000);
        const double offset = std::ldexp(unit(random), -static_cast<int>(random() % 60)) * cell;
        const double d = random() % 2 ? k * cell + offset : k * cell - offset;
        if (ClearOfBucketEdges(d, cell)) {
            ++answered;
            ASSERT_TRUE(ExactlyClear(d, cell)) << d << " " << cell;
        }
    }
    EXPECT_GT(answered, 10000); // the quick look decides most of them
}

} // namespace
} // namespace blend_test
