// Rings of a band pair: preparation, containment by monotone chains, parity.
#include "band_nesting.h"
#include "isoline_test_support.h"
#include "ring_set.h"

namespace isoline_test {
namespace {

using isoline::Point;
using isoline::RingSet;

// Each test gets an empty ring set over its own scratch file. Add and Contains check the error
// codes themselves, so that a test body reads as plain geometry.
class RingSetTest : public ContourTest {
protected:
    void SetUp() override {
        ContourTest::SetUp();
        ASSERT_TRUE(scratch_.Name());
        ContourBandFileHeader h{};
        h.width = h.height = 101;
        h.pairLines = 10;
        h.pairPoints = 100;
        ASSERT_EQ(rings_.Allocate(h, 1 << 20), 0u);
    }
    // KeepRingPoints fills kept and returns S, and AddRing needs both. EXPECT does not stop the
    // test, so after a failed AddRing the returned index may still be -1.
    int32_t Add(std::vector<Point> points, bool upper = false) {
        std::vector<Point> kept;
        const double S = isoline::KeepRingPoints(points, &kept);
        int32_t index = -1;
        EXPECT_EQ(rings_.AddRing(kept, S, upper, false, &index), 0u);
        return index;
    }
    // True when s holds r. A false answer can also come with a failure, so the code is checked
    // apart from it.
    bool Contains(int32_t s, int32_t r) {
        ApiErrorCode code = 0;
        const bool inside = rings_.Contains(s, r, 1e-6, 100, &code);
        EXPECT_EQ(code, 0u);
        return inside;
    }

    // Declared before rings_, which takes its address, and therefore destroyed after it.
    isoline::ScratchFile scratch_;
    RingSet rings_{&scratch_};
};

std::vector<Point> Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

TEST_F(RingSetTest, RingsStartAtTheirFirstLeftmostPointAndRunClockwise) {
    // Counter-clockwise, from a point that is not the leftmost.
    const int32_t r = Add({{4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}});
    const isoline::ContourRing &ring = rings_.Ring(r);
    ASSERT_EQ(ring.count, 5);
    EXPECT_DOUBLE_EQ(ring.area, 16);
    // The input has two points at x = 0 and meets (0, 4) before (0, 0), so the stored ring starts
    // at (0, 4) and from there runs against the input order.
    const std::vector<std::pair<double, double>> expected = {
        {0, 4}, {4, 4}, {4, 0}, {0, 0}, {0, 4}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rings_.PointOf(ring, i).x, expected[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(rings_.PointOf(ring, i).y, expected[static_cast<size_t>(i)].second) << i;
    }
    EXPECT_EQ(ring.minX, 0);
    EXPECT_EQ(ring.maxY, 4);
}

TEST_F(RingSetTest, ContainmentNeedsTheBoxTheAreaAndTheChainsAboveAndBelow) {
    const int32_t big = Add(Square(0, 0, 10, 10));
    // A U shape: its notch from above reaches down to y = 2 between x = 4 and 6.
    const int32_t u =
        Add({{20, 0}, {30, 0}, {30, 10}, {26, 10}, {26, 2}, {24, 2}, {24, 10}, {20, 10}, {20, 0}});
    const int32_t small = Add(Square(2, 2, 4, 4));
    // x from 24.5 to 25.5 lies between the notch walls at 24 and 26, and y = 5 is above its floor
    // at 2. The box fits and the area is 1 against 84, which leaves the decision to the chains.
    const int32_t inNotch = Add(Square(24.5, 5, 25.5, 6));
    const int32_t inArm = Add(Square(21, 5, 22, 6));
    const int32_t across = Add(Square(8, 2, 12, 4));
    EXPECT_TRUE(Contains(big, small));
    EXPECT_FALSE(Contains(small, big));
    EXPECT_FALSE(Contains(big, across)) << "the box reaches out";
    EXPECT_FALSE(Contains(u, inNotch)) << "inside the box, outside the ring";
    EXPECT_TRUE(Contains(u, inArm));
    EXPECT_FALSE(Contains(big, big)) << "not strictly smaller";
}

TEST_F(RingSetTest, AFlatRingHasNoChains) {
    const int32_t big = Add(Square(0, 0, 10, 10));
    // Every x is 5, so there is no run from left to right to build a chain from. The ring goes
    // straight to AddRing with 1.0 for S, without KeepRingPoints.
    std::vector<Point> flat = {{5, 1}, {5, 3}, {5, 2}, {5, 1}};
    int32_t index;
    ASSERT_EQ(rings_.AddRing(flat, 1.0, false, false, &index), 0u);
    ApiErrorCode code = 0;
    EXPECT_FALSE(rings_.Contains(index, big, 1e-6, 100, &code));
    EXPECT_EQ(code, 0u) << "the box test comes first";
    // Held against a ring inside its box it needs its chains, and has none.
    rings_.Ring(index).minX = -1;
    rings_.Ring(index).maxX = 11;
    rings_.Ring(index).minY = -1;
    rings_.Ring(index).maxY = 11;
    // More than the 100 of big, so the area test passes as well as the widened box.
    rings_.Ring(index).area = 1000;
    EXPECT_FALSE(rings_.Contains(index, big, 1e-6, 100, &code));
    EXPECT_EQ(code, 0x20A481DFu);
}

TEST_F(RingSetTest, TheOrderListRunsByAreaAndKeepsTheFileOrderOfEqualAreas) {
    const int32_t a = Add(Square(0, 0, 2, 2));
    const int32_t b = Add(Square(10, 10, 20, 20));
    const int32_t c = Add(Square(30, 30, 32, 32));
    rings_.Sort();
    const int32_t d = Add(Square(40, 40, 42, 42));
    const int32_t e = Add(Square(50, 50, 55, 55));
    rings_.Sort();
    // The areas are 100, 25, 4, 4 and 4. The second Sort takes in d and e: e moves up to second
    // place, while d stays behind a and c, which were added earlier.
    EXPECT_EQ(rings_.Order(), (std::vector<int32_t>{b, e, a, c, d}));
}

TEST_F(RingSetTest, NestingGivesParityByTheNearestContainingRingOfTheSameLevel) {
    const int32_t outer = Add(Square(0, 0, 60, 60));
    const int32_t pit = Add(Square(10, 10, 50, 50));
    const int32_t island = Add(Square(20, 20, 40, 40));
    const int32_t apart = Add(Square(70, 70, 80, 80));
    const int32_t other = Add(Square(25, 25, 35, 35), true); // of the upper level
    rings_.Sort();
    ASSERT_EQ(isoline::ClassifyNesting(&rings_, false, 1e-6, 100), 0u);
    // The nearest ring round pit is outer, which is even, so pit is odd; the nearest round island
    // is pit, so island is even again. Going by outer instead would make island odd.
    EXPECT_TRUE(rings_.Ring(outer).even);
    EXPECT_FALSE(rings_.Ring(pit).even);
    EXPECT_TRUE(rings_.Ring(island).even);
    EXPECT_TRUE(rings_.Ring(apart).even);
    EXPECT_FALSE(rings_.Ring(other).classified) << "the other level is left alone";
    ASSERT_EQ(isoline::ClassifyNesting(&rings_, true, 1e-6, 100), 0u);
    EXPECT_TRUE(rings_.Ring(other).even) << "no ring of its own level round it";
}

TEST_F(RingSetTest, UpperRingsBecomeTheLowerRingsOfTheNextPair) {
    const int32_t lower = Add(Square(0, 0, 60, 60));
    const int32_t upper = Add(Square(10, 10, 50, 50), true);
    const int32_t inner = Add(Square(20, 20, 30, 30), true);
    rings_.Sort();
    ASSERT_EQ(isoline::ClassifyNesting(&rings_, false, 1e-6, 100), 0u);
    ASSERT_EQ(isoline::ClassifyNesting(&rings_, true, 1e-6, 100), 0u);
    EXPECT_TRUE(Contains(upper, inner)); // builds the chains of the upper ring
    rings_.Ring(upper).used = true;
    (void)lower;
    rings_.KeepUpperAsLower();
    ASSERT_EQ(rings_.RingCount(), 2u);
    // The old indices 1 and 2 have become 0 and 1, so an index taken before the call must not be
    // used after it.
    EXPECT_EQ(rings_.Order(), (std::vector<int32_t>{0, 1}));
    const isoline::ContourRing &kept = rings_.Ring(0);
    EXPECT_FALSE(kept.upper);
    EXPECT_FALSE(kept.used);
    EXPECT_TRUE(kept.classified);
    EXPECT_TRUE(kept.even);
    EXPECT_FALSE(rings_.Ring(1).even);
    EXPECT_TRUE(kept.chainsBuilt);
    EXPECT_EQ(kept.first, 0) << "its points moved to the front";
    EXPECT_EQ(rings_.PointOf(kept, 0).x, 10);
    // The chains were built before the points moved, so this answer would go wrong if they were
    // still tied to the old position.
    EXPECT_TRUE(Contains(0, 1)) << "its chains still fit its points";
}

} // namespace
} // namespace isoline_test
