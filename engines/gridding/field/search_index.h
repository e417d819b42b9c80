// The bucket index of a plain job: the grid extent cut into square buckets, each listing its
// points in file order. Everything is in the job's normalised units.
#pragma once
#include "bvcells/api_error.h"

#include <cstdint>
#include <vector>

namespace field {

// The lattice the index is built for.
struct GridLayout {
    double x0 = 0, y0 = 0; // lowest node
    double width = 0, height = 0;
    double cell = 0;
    int32_t cols = 0, rows = 0;
};

class SearchIndex {
public:
    // Builds the index for the points (x, y pairs). 0, kIndexCountMemory, kIndexFirstMemory,
    // kIndexOrderMemory, kBucketOverflow, kIndexCountMismatch or kIndexLastMismatch.
    ApiErrorCode Build(const double *xy, uint32_t pointCount, const GridLayout &grid,
                       double radius);

    // The node's bucket column (or row) for node column (or row) i.
    int32_t NodeBucket(int32_t i) const { return i == 0 ? 0 : (i - 1) / cellsPerBucket_; }

    double BucketSide() const { return side_; }
    int32_t CellsPerBucket() const { return cellsPerBucket_; }
    int32_t Reach() const { return reach_; } // buckets covering the search radius
    int32_t BucketsX() const { return nbx_; }
    int32_t BucketsY() const { return nby_; }
    uint32_t LargestCount() const { return largest_; }
    uint32_t Count(int32_t bucket) const { return count_[bucket]; }
    int32_t First(int32_t bucket) const { return first_[bucket]; }
    // Point numbers ordered by bucket, file order within a bucket.
    const std::vector<int32_t> &Order() const { return order_; }

    // The points again by slot: coordinates and value next to each other for the scans, and
    // each bucket's bounding box of its points.
    struct Box {
        double x0, x1, y0, y1;
    };
    const double *SlotX() const { return slotX_.data(); }
    const double *SlotY() const { return slotY_.data(); }
    const Box &BucketBox(int32_t bucket) const { return boxes_[bucket]; }

private:
    void Dimension(const GridLayout &grid, double radius);
    int32_t BucketOf(double x, double y, const GridLayout &grid) const;

    double side_ = 0;
    int32_t cellsPerBucket_ = 1;
    int32_t reach_ = 0;
    int32_t nbx_ = 0, nby_ = 0;
    uint32_t largest_ = 0;
    std::vector<uint32_t> count_;
    std::vector<int32_t> first_;
    std::vector<int32_t> order_;
    std::vector<double> slotX_, slotY_;
    std::vector<Box> boxes_;
};

} // namespace field
