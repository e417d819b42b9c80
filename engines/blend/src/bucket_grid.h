// The BucketGrid: square buckets over a frame round the points, the normalised units the
// aggregation computes in, and the bucket stage that sorts the raw stage into ".BSO".
#pragma once
#include "ovblend/ovblend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace blend {

// At most this many buckets.
constexpr uint32_t kMaxBuckets = 262144;

// Frame (world units, sides multiples of step, at least one empty bucket round the points)
// and bucket step for the extents of n points and the aggregation distance d.
struct Frame {
    double xmin, xmax, ymin, ymax, step;
};
Frame ChooseFrame(double xmin, double xmax, double ymin, double ymax, double d, uint32_t n);

// Buckets along one side of the frame.
int32_t BucketsAlong(double low, double high, double step);

// The z minimum and range the values are normalised with: the head's, widened in f32 when
// they are equal.
struct ZScale {
    float zmin;
    float range;
    float Normalise(float z) const {
        return range == 0.0f ? 0.0f : static_cast<float>((static_cast<double>(z) - zmin) / range);
    }
    double World(double zn) const { return zn * range + zmin; }
};
ZScale ZScaleOf(float zmin, float zmax);

// The grid of the frame, in normalised units. Rows count downward from the top of the frame.
struct BucketGrid {
    int32_t nx = 0, ny = 0;
    double centreX = 0, centreY = 0, scale = 1; // world
    double left = 0, top = 0, step = 1;         // normalised

    static BucketGrid Of(const AggregationFileHeader &head);
    uint32_t Buckets() const { return static_cast<uint32_t>(nx) * static_cast<uint32_t>(ny); }
    int32_t Column(double x) const { return Clamp((x - left) / step, nx); }
    int32_t Row(double y) const { return Clamp((top - y) / step, ny); }
    uint32_t Bucket(double x, double y) const {
        return static_cast<uint32_t>(Column(x)) + static_cast<uint32_t>(Row(y)) * nx;
    }
    double LeftSide(int32_t column) const { return left + column * step; }
    double RightSide(int32_t column) const { return left + (column + 1) * step; }
    double TopSide(int32_t row) const { return top - row * step; }
    double BottomSide(int32_t row) const { return top - (row + 1) * step; }
    double WorldX(double x) const { return x * scale + centreX; }
    double WorldY(double y) const { return y * scale + centreY; }

private:
    static int32_t Clamp(double cells, int32_t n) {
        if (!(cells >= 0))
            return 0;
        return cells >= n ? n - 1 : static_cast<int32_t>(cells);
    }
};

// Points per bucket and the first slot of each bucket (the points of all lower-numbered
// buckets), counted from the positions of a ".BSO" data part.
struct BucketCounts {
    std::vector<uint32_t> count, start;
};
void CountBuckets(const BucketGrid &grid, const double *xy, uint32_t n, BucketCounts *counts);

// The size ".BSO" is zero-filled to for n points.
uint64_t SortedFileSize(uint32_t n);

// Turns the raw stage at rawPath into sortedPath: the head with frame and step, then the
// points normalised and ordered by bucket and by x' within a bucket. Deletes rawPath on
// success. Results: 0, 0x20385102, 0x20386102, 0x2038f105, 0x20390105, 0x20391105,
// 0x2039a10a.
uint32_t BucketStage(const std::string &rawPath, const std::string &sortedPath);

} // namespace blend
