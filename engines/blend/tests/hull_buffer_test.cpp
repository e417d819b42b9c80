// The hull buffer of a traced hull: rounded convex corners outside the hull, the edge
// midpoints of the mask pass, the ids of the frame pass, concave cuts, and corners that turn
// the other way by a hair.
#include "hull_buffer.h"

#include "neighbour_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace blend_test {
namespace {

using namespace blend::nn;

const double kTenDegrees = std::numbers::pi * 10 / 180;

// Hull points at store positions 8, 9, ..., traced clockwise.
class HullBufferTest : public ::testing::Test {
protected:
    void Trace(const std::vector<std::pair<double, double>> &points,
               const std::vector<uint16_t> &convex) {
        store_.xy.assign(16, 0);
        ids_.clear();
        for (size_t k = 0; k < points.size(); ++k) {
            store_.xy.push_back(points[k].first);
            store_.xy.push_back(points[k].second);
            ids_.push_back(8 + static_cast<int32_t>(k));
        }
        ids_.push_back(8);
        convex_ = convex;
        convex_.push_back(convex.front());
        store_.capacity = static_cast<int32_t>(store_.xy.size() / 2);
    }
    HullBuffer Build(HullPass pass, double margin = 1) {
        HullOffset offset;
        offset.hull = {ids_, convex_};
        offset.store = &store_;
        offset.margin = margin;
        offset.angle = kTenDegrees;
        offset.pass = pass;
        HullBuffer out;
        EXPECT_EQ(BuildHullBuffer(offset, &out), 0u);
        return out;
    }
    Point2 At(const HullBuffer &b, int32_t k) const { return {b.xy[2 * k], b.xy[2 * k + 1]}; }
    Point2 Store(int32_t id) const { return {store_.X(id), store_.Y(id)}; }
    void ExpectClosedFromSmallestX(const HullBuffer &b) const {
        const int32_t n = b.Count();
        ASSERT_GT(n, 1);
        EXPECT_EQ(b.xy[0], b.xy[2 * (n - 1)]);
        EXPECT_EQ(b.xy[1], b.xy[2 * (n - 1) + 1]);
        for (int32_t k = 1; k < n; ++k)
            EXPECT_GE(b.xy[2 * k], b.xy[0]) << "vertex " << k;
        if (!b.ids.empty()) {
            EXPECT_EQ(b.ids.front(), b.ids.back());
        }
    }

    PointStore store_;
    std::vector<int32_t> ids_;
    std::vector<uint16_t> convex_;
};

bool OutsideSquare(Point2 p) {
    return p.x < 0 || p.x > 10 || p.y < 0 || p.y > 10;
}

TEST_F(HullBufferTest, SquareCornersBecomeQuarterCirclesOutside) {
    Trace({{0, 10}, {10, 10}, {10, 0}, {0, 0}}, {1, 1, 1, 1});

    const HullBuffer frame = Build(HullPass::kFrame);
    ASSERT_EQ(frame.Count(), 41);
    ASSERT_EQ(frame.ids.size(), 41u);
    ExpectClosedFromSmallestX(frame);
    std::map<int32_t, int> perCorner;
    for (int32_t k = 0; k < 40; ++k) {
        const Point2 v = At(frame, k), corner = Store(frame.ids[k]);
        EXPECT_NEAR(PointDistance(v.x, v.y, corner.x, corner.y), 1, 1e-12) << "vertex " << k;
        EXPECT_TRUE(OutsideSquare(v)) << "vertex " << k;
        ++perCorner[frame.ids[k]];
    }
    EXPECT_EQ(perCorner, (std::map<int32_t, int>{{8, 10}, {9, 10}, {10, 10}, {11, 10}}));
    // Each corner runs O1, eight arc points, O2, turning clockwise round its point.
    const Point2 o1 = At(frame, 0), o2 = At(frame, 9);
    EXPECT_NEAR(o1.x, -1, 1e-15);
    EXPECT_NEAR(o1.y, 10, 1e-15);
    EXPECT_NEAR(o2.x, 0, 1e-15);
    EXPECT_NEAR(o2.y, 11, 1e-15);

    const HullBuffer mask = Build(HullPass::kMask);
    ASSERT_EQ(mask.Count(), 45);
    EXPECT_TRUE(mask.ids.empty());
    ExpectClosedFromSmallestX(mask);
    int midpoints = 0;
    for (int32_t k = 0; k < 44; ++k) {
        const Point2 v = At(mask, k);
        EXPECT_TRUE(OutsideSquare(v)) << "vertex " << k;
        for (const Point2 m : {Point2{5, 11}, Point2{11, 5}, Point2{5, -1}, Point2{-1, 5}})
            if (std::fabs(v.x - m.x) < 1e-12 && std::fabs(v.y - m.y) < 1e-12)
                ++midpoints;
    }
    EXPECT_EQ(midpoints, 4);
}

TEST_F(HullBufferTest, ConcaveCornerIsCutWhereTheMovedEdgesMeet) {
    // An L: the corner at (5, 5) is concave.
    Trace({{0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}, {1, 1, 0, 1, 1, 1});
    const HullBuffer frame = Build(HullPass::kFrame);
    // Five rounded corners, and the cut with the midpoint of the edge after it.
    ASSERT_EQ(frame.Count(), 5 * 10 + 2 + 1);
    ExpectClosedFromSmallestX(frame);
    std::vector<Point2> cut;
    for (int32_t k = 0; k + 1 < frame.Count(); ++k)
        if (frame.ids[k] == 10)
            cut.push_back(At(frame, k));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NEAR(cut[0].x, 6, 1e-12);
    EXPECT_NEAR(cut[0].y, 6, 1e-12);
    EXPECT_NEAR(cut[1].x, 7.5, 1e-12);
    EXPECT_NEAR(cut[1].y, 6, 1e-12);
}

TEST_F(HullBufferTest, NearlyStraightCornersAddOneVertex) {
    // A point a hair off the top edge. Below it the tracer still calls it convex, but its
    // second moved edge turns just past the first, so the sweep would be nearly a full turn:
    // only O1 is written. Above it the sweep is a sliver of one step, and O2 repeats O1 within
    // 1e-13 and is dropped.
    for (const double hair : {-1e-12, 1e-14}) {
        Trace({{0, 10}, {5, 10 + hair}, {10, 10}, {10, 0}, {0, 0}}, {1, 1, 1, 1, 1});
        const HullBuffer frame = Build(HullPass::kFrame);
        int fromHair = 0;
        for (int32_t k = 0; k + 1 < frame.Count(); ++k)
            fromHair += frame.ids[k] == 9;
        EXPECT_EQ(fromHair, 1) << hair;
        EXPECT_EQ(frame.Count(), 4 * 10 + 1 + 1) << hair;
        ExpectClosedFromSmallestX(frame);
    }
}

TEST_F(HullBufferTest, CapacityCountsTheArcsOnceMorePerConcaveEntryOnTheMaskPass) {
    Trace({{0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}, {1, 1, 0, 1, 1, 1});
    HullOffset offset;
    offset.hull = {ids_, convex_};
    offset.store = &store_;
    offset.angle = kTenDegrees;
    offset.pass = HullPass::kFrame;
    EXPECT_EQ(HullBufferCapacity(offset), 36u + 4 * 6 + 8);
    offset.pass = HullPass::kMask;
    EXPECT_EQ(HullBufferCapacity(offset), 36u * 2 + 4 * 6 + 8);
}

} // namespace
} // namespace blend_test
