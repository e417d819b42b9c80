/*
 * Sorts points into square buckets laid over the grid, so that a search can read just the buckets
 * near a node. Build chooses a bucket side, counts the points per bucket, and lays out numbers and
 * coordinates so that each bucket owns one run of slots. BucketOf relies on side_ and nbx_, so
 * Dimension must run after a change of side_ and before points are counted.
 */
#include "search_index.h"

#include "gridding_job.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace field {

namespace {

constexpr int64_t kMaxBuckets = 16384;
constexpr uint32_t kMaxBucketCount = 65535; // bucket counts are 16-bit
// A reach beyond every window acts like any larger one.
constexpr double kMaxReach = 1 << 20;

template <typename T> bool Allocate(std::vector<T> *v, size_t n) {
    try {
        v->assign(n, T{});
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

} // namespace

void SearchIndex::Dimension(const GridLayout &grid, double radius) {
    // The 0.1 absorbs rounding: a quotient of 2.9999 still gives 3 cells.
    cellsPerBucket_ = std::max(1, static_cast<int32_t>(std::trunc(side_ / grid.cell + 0.1)));
    // Rounds up with a small tolerance: at side 1, radius 2.5 gives 3, but 2.0001 stays at 2. The
    // negated tests below also catch a NaN, which ends as kMaxReach.
    double reach = std::trunc(radius / side_);
    while (reach * side_ < 0.9999 * radius && reach < kMaxReach)
        reach += 1;
    if (!(reach < kMaxReach))
        reach = kMaxReach;
    if (!(reach > 0))
        reach = 0;
    reach_ = static_cast<int32_t>(reach);
    // Cells, one fewer than nodes, divided by cellsPerBucket_ and rounded up: 11 columns at 3
    // cells give 12 / 3 = 4 buckets.
    nbx_ = (grid.cols + cellsPerBucket_ - 2) / cellsPerBucket_;
    nby_ = (grid.rows + cellsPerBucket_ - 2) / cellsPerBucket_;
    nbx_ = std::max(nbx_, 1);
    nby_ = std::max(nby_, 1);
}

int32_t SearchIndex::BucketOf(double x, double y, const GridLayout &grid) const {
    auto index = [this](double offset) {
        double i = std::trunc(offset / side_);
        // Limited before the cast, since converting an out-of-range double is undefined; negative
        // offsets and NaN go to 0.
        i = i > 0 ? (i < 65535 ? i : 65535) : 0;
        return static_cast<int32_t>(static_cast<uint16_t>(i));
    };
    int64_t b = int64_t{index(y - grid.y0)} * nbx_ + index(x - grid.x0);
    // Points lie inside the extent; the limit only keeps a rounding at its edge in the array.
    return static_cast<int32_t>(std::min<int64_t>(b, int64_t{nbx_} * nby_ - 1));
}

ApiErrorCode SearchIndex::Build(const double *xy, uint32_t pointCount, const GridLayout &grid,
                                double radius) {
    const double cell = grid.cell;
    // About half a point per bucket on average, at least one cell, whole cells.
    double mean = std::sqrt(grid.width * grid.height / (2.0 * std::max<uint32_t>(pointCount, 1)));
    // A 20 by 10 extent with cell 1 and 25 points has mean 2, so 10 x 5 buckets.
    side_ = std::max(1.0, std::ceil(mean / cell)) * cell;
    for (;;) {
        Dimension(grid, radius);
        if (int64_t{nbx_} * nby_ < kMaxBuckets)
            break;
        side_ += cell;
    }

    for (;;) {
        size_t buckets = static_cast<size_t>(nbx_) * static_cast<size_t>(nby_);
        if (!Allocate(&count_, buckets))
            return kIndexCountMemory;
        bool overflow = false;
        for (uint32_t p = 0; p < pointCount; ++p) {
            uint32_t &n = count_[BucketOf(xy[2 * p], xy[2 * p + 1], grid)];
            if (n == kMaxBucketCount)
                overflow = true;
            ++n;
        }
        if (!overflow)
            break;
        // Some bucket got more than 65535 points. Halving the side spreads them, and the next pass
        // counts again from zero.
        side_ /= 2;
        if (side_ < 0.9 * cell)
            return kBucketOverflow;
        Dimension(grid, radius);
    }

    const size_t buckets = count_.size();
    if (!Allocate(&first_, buckets))
        return kIndexFirstMemory;
    uint64_t total = 0;
    largest_ = 0;
    for (size_t b = 0; b < buckets; ++b) {
        // Running sum of the counts: 2, 0, 3 give starts 0, 2, 2.
        first_[b] = static_cast<int32_t>(b == 0 ? 0 : first_[b - 1] + count_[b - 1]);
        total += count_[b];
        largest_ = std::max(largest_, count_[b]);
    }
    if (total != pointCount)
        return kIndexCountMismatch;
    if (uint64_t(first_[buckets - 1]) + count_[buckets - 1] != pointCount)
        return kIndexLastMismatch;

    if (!Allocate(&order_, pointCount))
        return kIndexOrderMemory;
    // The counts restart as fill positions and end at their former values; taking points in
    // ascending order keeps file order within a bucket.
    std::fill(count_.begin(), count_.end(), 0u);
    for (uint32_t p = 0; p < pointCount; ++p) {
        int32_t b = BucketOf(xy[2 * p], xy[2 * p + 1], grid);
        order_[first_[b] + count_[b]++] = static_cast<int32_t>(p);
    }

    if (!Allocate(&slotX_, pointCount) || !Allocate(&slotY_, pointCount) ||
        !Allocate(&boxes_, buckets))
        return kIndexOrderMemory;
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t b = 0; b < buckets; ++b) {
        // An empty bucket keeps this inverted box, which lies infinitely far from any node.
        Box box{inf, -inf, inf, -inf};
        for (uint32_t k = 0; k < count_[b]; ++k) {
            int32_t slot = first_[b] + static_cast<int32_t>(k);
            int32_t p = order_[slot];
            double x = xy[2 * p], y = xy[2 * p + 1];
            slotX_[slot] = x;
            slotY_[slot] = y;
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y);
        }
        boxes_[b] = box;
    }
    return 0;
}

} // namespace field
