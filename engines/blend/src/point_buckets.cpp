// Stage 3's entry: the options in normalised units, the point buckets of the point file, the
// point store with its bit sets and companions, and the ring of frame points around all data.
#include "natural_neighbour_run.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace blend::nn {

namespace {

// Sizes a run array afresh, all zero; false without memory.
template <typename V> bool Fresh(V *v, size_t n) {
    try {
        V fresh(n);
        v->swap(fresh);
        return true;
    } catch (const std::bad_alloc &) {
        V().swap(*v);
        return false;
    }
}

} // namespace

uint32_t EnterHullStage(NaturalNeighbourRun *run) {
    const double s = run->scale;
    run->maxTriangleSideReal = run->maxTriangleSide;
    run->maxTriangleSide = std::min(run->maxTriangleSide / s, kMaxNormalisedSide);
    run->hullMarginReal = run->hullMargin;
    run->hullMargin /= s;
    run->cellSizeReal = run->cellSize;
    run->cellSize /= s;
    run->cellHundredth = run->cellSize * 0.01;
    run->maxSideSquared = run->maxTriangleSide * run->maxTriangleSide;
    run->maxSideFifty = 50 * run->maxTriangleSide;

    // The area of a triangle with two sides d enclosing the angle 2q.
    const double d = run->aggregationDistance;
    const double q = std::asin(0.5 * d / (50 * kMaxNormalisedSide));
    run->areaTolerance = 0.5 * d * d * std::sin(2 * q);
    run->fourN = 4 * int64_t{run->pointCount};

    if (uint32_t code = CountBuckets(run, run->input, run->pointCount))
        return code;
    if (uint32_t code = AllocatePointStore(run, run->pointCount))
        return code;
    if (uint32_t code = PlaceFrameRing(run))
        return code;
    run->cornerAngle = run->k.pi * run->cornerIncrement / 180;
    return 0;
}

uint32_t CountBuckets(NaturalNeighbourRun *run, std::FILE *file, uint32_t n) {
    const size_t cells = static_cast<size_t>(std::max<int64_t>(run->cells, 0));
    std::vector<double> block;
    if (!Fresh(&run->bucketCounts, cells) || !Fresh(&run->bucketStarts, cells) ||
        !Fresh(&run->bucketMarks, cells) || !Fresh(&block, 2 * size_t{kReadBlock}))
        return run->result = kBucketMemory;
    if (cells == 0)
        return run->result = kBucketsDiffer;

    if (std::fseek(file, 1024, SEEK_SET) != 0)
        return run->result = kPointFileShort;
    const double x0 = run->frameX0, y1 = run->frameY1, c = run->bucketCell;
    for (uint32_t done = 0; done < n;) {
        const uint32_t count = std::min(n - done, kReadBlock);
        if (std::fread(block.data(), 16, count, file) != count)
            return run->result = kPointFileShort;
        for (uint32_t i = 0; i < count; ++i) {
            const double column = std::floor((block[2 * i] - x0) / c);
            const double row = std::floor((y1 - block[2 * i + 1]) / c);
            // A point off the grid is counted nowhere, and the sum below tells.
            if (column >= 0 && column < run->columns && row >= 0 && row < run->rows)
                ++run->bucketCounts[static_cast<size_t>(row) * run->columns +
                                    static_cast<size_t>(column)];
        }
        done += count;
    }
    run->bucketStarts[0] = 0;
    for (size_t i = 1; i < cells; ++i)
        run->bucketStarts[i] =
            run->bucketStarts[i - 1] + static_cast<int32_t>(run->bucketCounts[i - 1]);
    std::fill(run->bucketMarks.begin(), run->bucketMarks.end(), -1);
    if (int64_t{run->bucketStarts[cells - 1]} + run->bucketCounts[cells - 1] != int64_t{n})
        return run->result = kBucketsDiffer;
    return 0;
}

uint32_t AllocatePointStore(NaturalNeighbourRun *run, uint32_t n) {
    const int64_t slots = int64_t{n} + kFramePoints;
    const int64_t capacity = std::min<int64_t>(9 * (int64_t{run->columns} + run->rows), slots);
    const size_t words = static_cast<size_t>(slots / 16 + 1);
    run->store.capacity = 0;
    bool ok = Fresh(&run->store.xy, 2 * static_cast<size_t>(capacity)) &&
              Fresh(&run->store.values, static_cast<size_t>(capacity)) &&
              Fresh(&run->scratch, 160) && Fresh(&run->list, 500);
    for (auto &bits : run->pointBits)
        ok = ok && Fresh(&bits, words);
    if (!ok)
        return run->result = kStoreMemory;
    run->store.capacity = static_cast<int32_t>(capacity);
    run->listCapacity = 500;
    // The slots past the last point count as taken in the first set.
    const int64_t unused = static_cast<int64_t>(words) * 16 - slots;
    for (int64_t b = 0; b < unused; ++b)
        run->pointBits[0][words - 1] |= run->bitTable[static_cast<size_t>(15 - b)];
    if (!Fresh(&run->block5920, 5920) || !Fresh(&run->block32, 32))
        return run->result = kStoreMemory;
    return 0;
}

uint32_t PlaceFrameRing(NaturalNeighbourRun *run) {
    if (!Fresh(&run->frameSlots, kFramePoints) || !Fresh(&run->frameF32, kFramePoints) ||
        !Fresh(&run->frameI16, kFramePoints) || !Fresh(&run->frameU16, kFramePoints))
        return run->result = kFrameRingMemory;
    if (run->store.capacity < kFramePoints)
        if (uint32_t code = GrowPointStore(run, kFramePoints))
            return code;
    const double pi = run->k.pi;
    for (int i = 0; i < kFramePoints; ++i) {
        const double a = pi / 2 + i * 2 * pi / kFramePoints;
        double x = kFrameRingRadius * std::cos(a), y = kFrameRingRadius * std::sin(a);
        if (std::fabs(x) < 1e-13)
            x = 0;
        if (std::fabs(y) < 1e-13)
            y = 0;
        run->store.xy[2 * i] = x;
        run->store.xy[2 * i + 1] = y;
        run->store.values[static_cast<size_t>(i)] = -1;
        run->frameSlots[static_cast<size_t>(i)] = i;
        run->frameF32[static_cast<size_t>(i)] = 0;
        run->frameU16[static_cast<size_t>(i)] = 0;
    }
    return 0;
}

uint32_t GrowPointStore(NaturalNeighbourRun *run, int32_t capacity) {
    if (capacity <= run->store.capacity)
        return 0;
    // With room kept for a hull range besides, when there is room: slots inserted before a point
    // set later then leave the store where it is instead of copying it to a larger block.
    const size_t room = static_cast<size_t>(capacity) + static_cast<size_t>(capacity) / 16 + 4096;
    try {
        if (run->store.values.capacity() < static_cast<size_t>(capacity) ||
            run->store.xy.capacity() < 2 * static_cast<size_t>(capacity)) {
            run->store.xy.reserve(2 * room);
            run->store.values.reserve(room);
        }
    } catch (const std::bad_alloc &) {
    }
    try {
        run->store.xy.resize(2 * static_cast<size_t>(capacity));
        run->store.values.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc &) {
        return run->result = kStoreMemory;
    }
    run->store.capacity = capacity;
    return 0;
}

} // namespace blend::nn
