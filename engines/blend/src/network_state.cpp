// The point set of the natural-neighbour geometry in memory, its triangulation, and the bit
// sets of store positions.
#include "network_state.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace blend::nn {

NetworkGeometry &Geometry(NaturalNeighbourRun *run) {
    if (!run->geometry)
        run->geometry = std::make_shared<NetworkGeometry>();
    return *run->geometry;
}

uint32_t TriangulatePointSet(NaturalNeighbourRun *run, int32_t first, int32_t count,
                             const std::vector<int32_t> *earlier) {
    NetworkGeometry &g = Geometry(run);
    g.first = first;
    g.count = count;
    if (!g.triangulation.Build(run->store, first, count, earlier))
        return run->result = kStoreMemory;
    return 0;
}

namespace {

// The n points at store positions 8 .. 8 + n - 1 become the point set: the buckets' first
// positions, the bits of every position, the counters, and the triangulation.
uint32_t TakePlacedPointSet(NaturalNeighbourRun *run, int32_t n) {
    NetworkGeometry &g = Geometry(run);
    const int32_t slots = kFramePoints + n;

    // Each non-empty bucket's points follow one another in the store as in the file.
    if (run->bucketMarks.size() == run->bucketStarts.size() &&
        run->bucketCounts.size() == run->bucketStarts.size())
        for (size_t cell = 0; cell < run->bucketStarts.size(); ++cell)
            run->bucketMarks[cell] =
                run->bucketCounts[cell] > 0 ? kFramePoints + run->bucketStarts[cell] : -1;

    // Every position of the set gets its bits, all clear.
    const size_t words = static_cast<size_t>(slots) / 16 + 1;
    try {
        for (auto &bits : run->pointBits)
            if (bits.size() < words)
                bits.resize(words, 0);
    } catch (const std::bad_alloc &) {
        return run->result = kStoreMemory;
    }
    ClearPositionBits(run, kFramePoints, n);
    g.fill = slots;
    g.triangleCount = -1;
    g.triangleBudget = 4 * (int64_t{n} + kFramePoints);
    // The bucket file's points are those of the AggregationFile, which the triangulation held
    // has, and the frame points: that triangulation is moved to them when it can be.
    const std::vector<int32_t> earlier = std::move(run->bucketSource);
    run->bucketSource.clear();
    return TriangulatePointSet(run, kFramePoints, n,
                               earlier.size() == static_cast<size_t>(n) ? &earlier : nullptr);
}

} // namespace

uint32_t PlacePointSet(NaturalNeighbourRun *run, const std::vector<double> &xy,
                       const std::vector<float> &values) {
    const int32_t n = static_cast<int32_t>(values.size());
    if (uint32_t code = GrowPointStore(run, kFramePoints + n))
        return code;
    std::copy(xy.begin(), xy.begin() + 2 * static_cast<ptrdiff_t>(n),
              run->store.xy.begin() + 2 * kFramePoints);
    std::copy(values.begin(), values.end(), run->store.values.begin() + kFramePoints);
    return TakePlacedPointSet(run, n);
}

uint32_t LoadPointSet(NaturalNeighbourRun *run, std::FILE *file, uint32_t n) {
    // Read straight into the store; a file that ends early makes no point set.
    if (n > uint32_t{INT32_MAX - kFramePoints})
        return run->result = kStoreMemory;
    if (uint32_t code = GrowPointStore(run, kFramePoints + static_cast<int32_t>(n)))
        return code;
    if (n > 0) {
        if (std::fseek(file, 1024, SEEK_SET) != 0 ||
            std::fread(run->store.xy.data() + 2 * kFramePoints, 16, n, file) != n)
            return run->result = kPointFileShort;
        if (std::fseek(file, static_cast<long>(run->valueOffset), SEEK_SET) != 0 ||
            std::fread(run->store.values.data() + kFramePoints, 4, n, file) != n)
            return run->result = kPointFileShort;
    }
    return TakePlacedPointSet(run, static_cast<int32_t>(n));
}

// ---- Bit sets -------------------------------------------------------------------------------
namespace {

void Clear(std::vector<uint16_t> *bits, int32_t p) {
    if (p >= 0 && static_cast<size_t>(p / 16) < bits->size())
        (*bits)[static_cast<size_t>(p / 16)] &= static_cast<uint16_t>(~(1u << (p % 16)));
}

} // namespace

void TakeNextRing(NaturalNeighbourRun *run, const std::vector<int32_t> &ring) {
    for (int32_t p : ring)
        MarkRingTaken(run, p);
    std::fill(run->pointBits[kNextRingTakenBits].begin(), run->pointBits[kNextRingTakenBits].end(),
              0);
}

void ClearPositionBits(NaturalNeighbourRun *run, int32_t first, int32_t count) {
    // The positions the sets hold, word by word between the partial words at either end.
    for (auto &bits : run->pointBits) {
        int64_t p = std::max<int64_t>(first, 0);
        const int64_t end =
            std::min<int64_t>(int64_t{first} + count, static_cast<int64_t>(bits.size()) * 16);
        for (; p < end && p % 16 != 0; ++p)
            Clear(&bits, static_cast<int32_t>(p));
        for (; p + 16 <= end; p += 16)
            bits[static_cast<size_t>(p / 16)] = 0;
        for (; p < end; ++p)
            Clear(&bits, static_cast<int32_t>(p));
    }
}

} // namespace blend::nn
