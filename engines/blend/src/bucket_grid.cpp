#include "bucket_grid.h"

#include "run_support.h"

#include "ovwin/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>

namespace blend {

namespace {

// Sort ranges close before they reach this many points.
constexpr uint32_t kRangePoints = 100000;

// A run of whole buckets of the raw stage: offsets of its blocks in the mapped file.
struct RawBlocks {
    std::vector<uint64_t> offsets;
    std::vector<uint16_t> sizes;
};

bool FindBlocks(const win::MappedFile &raw, uint32_t n, RawBlocks *blocks) {
    uint64_t at = OV_AGGREGATION_HEAD_SIZE;
    uint64_t total = 0;
    for (;;) {
        uint16_t size;
        if (at + sizeof size > raw.Size())
            return false;
        std::memcpy(&size, raw.Data() + at, sizeof size);
        if (size == OV_AGGREGATION_BLOCK_END)
            break;
        if (size == 0 || size > OV_AGGREGATION_BLOCK_POINTS || at + 2 + 20ull * size > raw.Size())
            return false;
        blocks->offsets.push_back(at + 2);
        blocks->sizes.push_back(size);
        total += size;
        at += 2 + 20ull * size;
    }
    return total == n;
}

// Calls visit(x, y, z, xyAddress, zAddress) for every point of the raw stage in file order.
template <typename Visit>
void ForEachRawPoint(uint8_t *base, const RawBlocks &blocks, Visit visit) {
    for (size_t b = 0; b < blocks.offsets.size(); ++b) {
        uint8_t *xy = base + blocks.offsets[b];
        uint8_t *z = xy + 16ull * blocks.sizes[b];
        for (uint16_t i = 0; i < blocks.sizes[b]; ++i) {
            double p[2];
            float v;
            std::memcpy(p, xy + 16ull * i, sizeof p);
            std::memcpy(&v, z + 4ull * i, sizeof v);
            visit(p[0], p[1], v, xy + 16ull * i, z + 4ull * i);
        }
    }
}

struct SortedPoint {
    double x, y;
    float z;
};

} // namespace

int32_t BucketsAlong(double low, double high, double step) {
    const double buckets = (high - low) / step + 0.01;
    // Extents no frame can be laid over give no buckets rather than a wild count.
    return buckets >= 0 && buckets < 1e9 ? static_cast<int32_t>(buckets) : 0;
}

Frame ChooseFrame(double xmin, double xmax, double ymin, double ymax, double d, uint32_t n) {
    double w = xmax - xmin;
    double h = ymax - ymin;
    if (w * h < 1e-18) {
        if (w < 1e-9) {
            xmin -= 1e-6;
            xmax += 1e-6;
            w = xmax - xmin;
        }
        if (h < 1e-9) {
            ymin -= 1e-6;
            ymax += 1e-6;
            h = ymax - ymin;
        }
    }
    const double m = w > h ? w : h;
    const double e = m * 1e-7;
    if (h < e * w || w / h > 100) {
        // Points along a horizontal line: a band of 1% of the length round it.
        const double middle = (ymin + ymax) / 2;
        ymin = middle - 0.005 * w;
        ymax = middle + 0.005 * w;
        h = ymax - ymin;
    } else if (e * h > w || h / w > 100) {
        // Along a vertical line, the same band across it. Its width is what the step is
        // limited by; taking the length instead leaves no step that gives five columns.
        const double middle = (xmin + xmax) / 2;
        xmin = middle - 0.005 * h;
        xmax = middle + 0.005 * h;
        w = xmax - xmin;
    }
    d = std::max(d, m * 1e-5);
    d = std::min(d, 0.1 * std::min(w, h));

    const double area = w * h;
    const double r = std::sqrt(area / kMaxBuckets) / d;
    double s = r < 3 ? 2 * d : std::ceil(r - 1) * d;
    Frame f{};
    // The step only grows except where five buckets a side are missing; the cap keeps a
    // degenerate extent from looping.
    for (int round = 0; round < 100000; ++round) {
        s += d;
        f.xmin = std::floor((xmin - e) / s) * s - s;
        f.xmax = (std::ceil((xmax + e) / s) + 1) * s;
        f.ymin = std::floor((ymin - e) / s) * s - s;
        f.ymax = (std::ceil((ymax + e) / s) + 1) * s;
        f.step = s;
        const int64_t nx = BucketsAlong(f.xmin, f.xmax, s);
        const int64_t ny = BucketsAlong(f.ymin, f.ymax, s);
        const int64_t buckets = nx * ny;
        if (static_cast<double>(n) / static_cast<double>(buckets) < 0.5 && nx > 10 && ny > 10) {
            const double t = (std::floor(std::sqrt(area / (2.0 * n)) / d) - 1) * d;
            if (s < t) {
                s = t;
                continue;
            }
        } else if (nx < 5 || ny < 5) {
            s = std::floor(0.3 * s / d) * d;
            continue;
        }
        if (buckets <= kMaxBuckets)
            break;
    }
    return f;
}

ZScale ZScaleOf(float zmin, float zmax) {
    ZScale z{zmin, zmax - zmin};
    if (z.range == 0.0f) {
        const float high = zmax + 0.1f * zmax;
        z.zmin = zmin - 0.1f * zmin;
        z.range = high - z.zmin;
    }
    return z;
}

BucketGrid BucketGrid::Of(const AggregationFileHeader &head) {
    BucketGrid g;
    const double step = head.step;
    g.nx = BucketsAlong(head.frameXmin, head.frameXmax, step);
    g.ny = BucketsAlong(head.frameYmin, head.frameYmax, step);
    g.centreX = (head.frameXmin + head.frameXmax) / 2;
    g.centreY = (head.frameYmin + head.frameYmax) / 2;
    g.scale = head.scale;
    g.left = (head.frameXmin - g.centreX) / g.scale;
    g.top = (head.frameYmax - g.centreY) / g.scale;
    g.step = step / g.scale;
    return g;
}

void CountBuckets(const BucketGrid &grid, const double *xy, uint32_t n, BucketCounts *counts) {
    const uint32_t buckets = grid.Buckets();
    counts->count.assign(buckets, 0);
    counts->start.assign(buckets, 0);
    for (uint32_t i = 0; i < n; ++i)
        ++counts->count[grid.Bucket(xy[2 * i], xy[2 * i + 1])];
    for (uint32_t b = 1; b < buckets; ++b)
        counts->start[b] = counts->start[b - 1] + counts->count[b - 1];
    counts->largestBucket = *std::max_element(counts->count.begin(), counts->count.end());
    counts->largestRow = 0;
    for (int32_t row = 0; row < grid.ny; ++row) {
        const uint32_t first = static_cast<uint32_t>(row) * grid.nx;
        const uint32_t last = first + grid.nx - 1;
        counts->largestRow =
            std::max(counts->largestRow, counts->start[last] - counts->start[first]);
    }
}

uint64_t SortedFileSize(uint32_t n) {
    uint64_t rest = OV_AGGREGATION_HEAD_SIZE + 20ull * n;
    uint64_t size = 0;
    while (rest > 65536) {
        size += 65536;
        rest -= 65536;
    }
    return size + rest / 16 * 16 + 16;
}

uint32_t BucketStage(const std::string &rawPath, const std::string &sortedPath) {
    win::MappedFile raw;
    if (!raw.Open(rawPath, win::MappedFile::Access::ReadWrite) ||
        raw.Size() < OV_AGGREGATION_HEAD_SIZE)
        return kRawStageCreate;
    AggregationFileHeader head;
    std::memcpy(&head, raw.Data(), sizeof head);
    const uint32_t n = head.inputCount;
    RawBlocks blocks;
    if (!FindBlocks(raw, n, &blocks))
        return kRawStageCreate;

    // A new file: whatever a file of that name held must not show through the zeros.
    std::remove(sortedPath.c_str());
    win::MappedFile sorted;
    if (!sorted.Open(sortedPath, win::MappedFile::Access::ReadWrite, SortedFileSize(n)))
        return kSortedCreate;

    const Frame f =
        ChooseFrame(head.xmin, head.xmax, head.ymin, head.ymax, head.aggregationDistance, n);
    head.frameXmin = f.xmin;
    head.frameXmax = f.xmax;
    head.frameYmin = f.ymin;
    head.frameYmax = f.ymax;
    head.scale = std::max(f.xmax - f.xmin, f.ymax - f.ymin) / 2;
    head.step = f.step;
    head.pointCount = n;
    std::memcpy(raw.Data(), &head, sizeof head);

    const BucketGrid grid = BucketGrid::Of(head);
    // Extents of a damaged PointFile that no frame of buckets fits (beyond the range of
    // doubles once widened, say).
    if (!(f.step > 0) || !std::isfinite(head.scale) || !(head.scale > 0) || grid.nx < 5 ||
        grid.ny < 5 || grid.Buckets() > kMaxBuckets)
        return kPointFileRead;
    const ZScale zs = ZScaleOf(head.zmin, head.zmax);
    ForEachRawPoint(
        raw.Data(), blocks, [&](double x, double y, float z, uint8_t *xyAt, uint8_t *zAt) {
            const double p[2] = {(x - grid.centreX) / grid.scale, (y - grid.centreY) / grid.scale};
            const float v = zs.Normalise(z);
            std::memcpy(xyAt, p, sizeof p);
            std::memcpy(zAt, &v, sizeof v);
        });
    std::memcpy(sorted.Data(), raw.Data(), OV_AGGREGATION_HEAD_SIZE);

    const uint32_t buckets = grid.Buckets();
    std::vector<uint32_t> count, start;
    try {
        count.assign(buckets, 0);
        start.assign(buckets, 0);
    } catch (const std::bad_alloc &) {
        return kBucketCounts;
    }
    ForEachRawPoint(raw.Data(), blocks, [&](double x, double y, float, uint8_t *, uint8_t *) {
        ++count[grid.Bucket(x, y)];
    });
    for (uint32_t b = 1; b < buckets; ++b)
        start[b] = start[b - 1] + count[b - 1];

    uint8_t *const xyOut = sorted.Data() + OV_AGGREGATION_HEAD_SIZE;
    uint8_t *const zOut = xyOut + 16ull * n;
    bool rangeSkipped = false;
    auto sortRange = [&](uint32_t first, uint32_t last) {
        const uint32_t from = start[first];
        const uint32_t size = start[last] + count[last] - from;
        if (size == 0)
            return;
        std::vector<SortedPoint> points;
        std::vector<uint32_t> fill;
        try {
            points.resize(size);
            fill.assign(last - first + 1, 0);
        } catch (const std::bad_alloc &) {
            rangeSkipped = true;
            return;
        }
        ForEachRawPoint(raw.Data(), blocks, [&](double x, double y, float z, uint8_t *, uint8_t *) {
            const uint32_t b = grid.Bucket(x, y);
            if (b < first || b > last)
                return;
            points[start[b] - from + fill[b - first]++] = {x, y, z};
        });
        // Within a bucket by ascending x'; equal x' keep their order in the file.
        for (uint32_t b = first; b <= last; ++b) {
            if (count[b] < 2)
                continue;
            SortedPoint *begin = points.data() + (start[b] - from);
            std::stable_sort(begin, begin + count[b],
                             [](const SortedPoint &a, const SortedPoint &c) { return a.x < c.x; });
        }
        for (uint32_t i = 0; i < size; ++i) {
            const double p[2] = {points[i].x, points[i].y};
            std::memcpy(xyOut + 16ull * (from + i), p, sizeof p);
            std::memcpy(zOut + 4ull * (from + i), &points[i].z, sizeof(float));
        }
    };
    uint32_t first = 0, total = 0;
    for (uint32_t b = 0; b < buckets; ++b) {
        if (b > first && total + count[b] >= kRangePoints) {
            sortRange(first, b - 1);
            first = b;
            total = count[b];
        } else {
            total += count[b];
        }
    }
    sortRange(first, buckets - 1);

    sorted.Close();
    raw.Close();
    if (!win::DeleteFile(rawPath))
        return kRawStageDelete;
    return rangeSkipped ? kRawStageMemory : 0;
}

} // namespace blend
