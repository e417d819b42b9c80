#include "bucket_grid.h"

#include "run_support.h"

#include "ovwin/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <unistd.h>

namespace blend {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
        // Every block but the last is full, so a point's block follows from its number.
        if (size == 0 || size > OV_AGGREGATION_BLOCK_POINTS || at + 2 + 20ull * size > raw.Size() ||
            (!blocks->sizes.empty() && blocks->sizes.back() != OV_AGGREGATION_BLOCK_POINTS))
            return false;
        blocks->offsets.push_back(at + 2);
        blocks->sizes.push_back(size);
        total += size;
        at += 2 + 20ull * size;
    }
    return total == n;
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
    if (!raw.Open(rawPath, win::MappedFile::Access::ReadOnly) ||
        raw.Size() < OV_AGGREGATION_HEAD_SIZE)
        return kRawStageCreate;
    AggregationFileHeader head;
    std::memcpy(&head, raw.Data(), sizeof head);
    const uint32_t n = head.inputCount;
    RawBlocks blocks;
    if (!FindBlocks(raw, n, &blocks))
        return kRawStageCreate;

    // A new file of zeros (a file of that name is replaced whole), gone again if the stage
    // fails.
    File sorted(std::fopen(sortedPath.c_str(), "wb+"));
    if (!sorted)
        return kSortedCreate;
    struct Discard {
        const std::string &path;
        bool keep = false;
        ~Discard() {
            if (!keep)
                win::DeleteFile(path);
        }
    } discard{sortedPath};
    if (::ftruncate(::fileno(sorted.get()), static_cast<off_t>(SortedFileSize(n))) != 0)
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
    const BucketGrid grid = BucketGrid::Of(head);
    // Extents of a damaged PointFile that no frame of buckets fits (beyond the range of
    // doubles once widened, say).
    if (!(f.step > 0) || !std::isfinite(head.scale) || !(head.scale > 0) || grid.nx < 5 ||
        grid.ny < 5 || grid.Buckets() > kMaxBuckets)
        return kPointFileRead;
    if (std::fwrite(&head, sizeof head, 1, sorted.get()) != 1)
        return kSortedCreate;

    // The raw points stay as they are; the scratch file is read once more per sort range
    // and normalised on the way, with each point's bucket kept from the counting pass.
    const ZScale zs = ZScaleOf(head.zmin, head.zmax);
    auto normalised = [&](uint32_t i) {
        const uint8_t *block = raw.Data() + blocks.offsets[i / OV_AGGREGATION_BLOCK_POINTS];
        const uint32_t k = i % OV_AGGREGATION_BLOCK_POINTS;
        double x, y;
        float z;
        std::memcpy(&x, block + 16ull * k, sizeof x);
        std::memcpy(&y, block + 16ull * k + 8, sizeof y);
        std::memcpy(&z, block + 16ull * blocks.sizes[i / OV_AGGREGATION_BLOCK_POINTS] + 4ull * k,
                    sizeof z);
        return SortedPoint{(x - grid.centreX) / grid.scale, (y - grid.centreY) / grid.scale,
                           zs.Normalise(z)};
    };
    const uint32_t buckets = grid.Buckets();
    std::vector<uint32_t> count, start, bucketOf;
    try {
        count.assign(buckets, 0);
        start.assign(buckets, 0);
    } catch (const std::bad_alloc &) {
        return kBucketCounts;
    }
    try {
        bucketOf.resize(n);
    } catch (const std::bad_alloc &) {
        return kBucketBuffers;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const SortedPoint p = normalised(i);
        const uint32_t b = grid.Bucket(p.x, p.y);
        bucketOf[i] = b;
        ++count[b];
    }
    for (uint32_t b = 1; b < buckets; ++b)
        start[b] = start[b - 1] + count[b - 1];

    // One set of range buffers for every range, sized for the largest: fresh memory is what
    // costs most here.
    bool rangeSkipped = false, writeFailed = false;
    std::vector<SortedPoint> points;
    std::vector<uint32_t> fill;
    std::vector<double> xy;
    std::vector<float> z;
    auto sortRange = [&](uint32_t first, uint32_t last) {
        const uint32_t from = start[first];
        const uint32_t size = start[last] + count[last] - from;
        if (size == 0)
            return;
        try {
            if (points.size() < size) {
                points.resize(size);
                xy.resize(2 * static_cast<size_t>(size));
                z.resize(size);
            }
            fill.assign(last - first + 1, 0);
        } catch (const std::bad_alloc &) {
            rangeSkipped = true;
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t b = bucketOf[i];
            if (b >= first && b <= last)
                points[start[b] - from + fill[b - first]++] = normalised(i);
        }
        // Within a bucket by ascending x'; equal x' keep their order in the file.
        for (uint32_t b = first; b <= last; ++b) {
            if (count[b] < 2)
                continue;
            SortedPoint *begin = points.data() + (start[b] - from);
            std::stable_sort(begin, begin + count[b],
                             [](const SortedPoint &a, const SortedPoint &c) { return a.x < c.x; });
        }
        for (uint32_t i = 0; i < size; ++i) {
            xy[2 * i] = points[i].x;
            xy[2 * i + 1] = points[i].y;
            z[i] = points[i].z;
        }
        const long xyAt = static_cast<long>(OV_AGGREGATION_HEAD_SIZE + 16ull * from);
        const long zAt = static_cast<long>(OV_AGGREGATION_HEAD_SIZE + 16ull * n + 4ull * from);
        if (std::fseek(sorted.get(), xyAt, SEEK_SET) != 0 ||
            std::fwrite(xy.data(), 2 * sizeof(double), size, sorted.get()) != size ||
            std::fseek(sorted.get(), zAt, SEEK_SET) != 0 ||
            std::fwrite(z.data(), sizeof(float), size, sorted.get()) != size)
            writeFailed = true;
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

    if (std::fclose(sorted.release()) != 0 || writeFailed)
        return kSortedCreate;
    raw.Close();
    if (!win::DeleteFile(rawPath))
        return kRawStageDelete;
    if (rangeSkipped)
        return kRawStageMemory;
    discard.keep = true;
    return 0;
}

} // namespace blend
