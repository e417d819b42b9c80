// Stage 8: the natural-neighbour network, ring by ring into the network files.
#include "network_build.h"

#include "boundary_trace.h"
#include "ring_lists.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace blend::nn {

namespace {

constexpr double kNetworkFlatRadius = 141.42135623730951; // 50 x sqrt(8)

// Sizes v afresh to n entries; false without memory.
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

Point2 StorePoint(const NaturalNeighbourRun &run, int32_t p) {
    return {run.store.X(p), run.store.Y(p)};
}

// The eight frame points at file indices 0 to 7: no value, no list, no gradient.
uint32_t WriteFramePoints(NaturalNeighbourRun *run) {
    RingBuffers &b = Buffers(run);
    for (int32_t i = 0; i < kFramePoints; ++i) {
        b.points[size_t(i)] = StorePoint(*run, i);
        b.values[size_t(i)] = kNoValue;
        b.spans[size_t(i)] = NeighbourSpan{0, 0};
        b.slopes[size_t(i)] = PlaneGradient{kNoGradient, kNoGradient};
    }
    const size_t n = kFramePoints;
    if (uint32_t code = AppendNetworkRecords(*run, kPntFile, b.points.data(), 16, n))
        return run->result = code;
    if (uint32_t code = AppendNetworkRecords(*run, kValFile, b.values.data(), 4, n))
        return run->result = code;
    if (uint32_t code = AppendNetworkRecords(*run, kNsFile, b.spans.data(), 8, n))
        return run->result = code;
    if (run->method == 2)
        if (uint32_t code = AppendNetworkRecords(*run, kSlopeFile, b.slopes.data(), 16, n))
            return run->result = code;
    b.written = kFramePoints;
    return 0;
}

// The length of the current ring's lists, the last point's end.
size_t ListLength(const RingLists &l) {
    if (l.ring.empty())
        return 0;
    const size_t last = static_cast<size_t>(l.Last());
    return static_cast<size_t>(l.start[last]) + static_cast<size_t>(l.count[last]);
}

} // namespace

RingBuffers &Buffers(NaturalNeighbourRun *run) {
    if (!run->ringBuffers)
        run->ringBuffers = std::make_shared<RingBuffers>();
    return *run->ringBuffers;
}

uint32_t EnsureRingBuffers(NaturalNeighbourRun *run, size_t pointCount, size_t listLength) {
    RingBuffers &b = Buffers(run);
    if (pointCount > b.pointCapacity) {
        b.pointCapacity = 0;
        if (!Fresh(&b.points, pointCount) || !Fresh(&b.values, pointCount) ||
            !Fresh(&b.spans, pointCount) || !Fresh(&b.slopes, pointCount) ||
            !Fresh(&b.areas, pointCount))
            return run->result = kRingPointMemory;
        b.pointCapacity = pointCount;
    }
    if (listLength > b.listCapacity) {
        b.listCapacity = 0;
        if (!Fresh(&b.indices, listLength) || !Fresh(&b.centres, listLength))
            return run->result = kRingListMemory;
        b.listCapacity = listLength;
    }
    const RingLists &l = Geometry(run).current;
    size_t largest = b.largest;
    for (size_t i = 0; i < l.ring.size() && i < l.count.size(); ++i)
        largest = std::max(largest, static_cast<size_t>(std::max(l.count[i], 0)));
    if (largest > b.largest) {
        b.largest = 0;
        if (!Fresh(&b.neighbours, largest) || !Fresh(&b.neighbourValues, largest) ||
            !Fresh(&b.fan.gx, largest) || !Fresh(&b.fan.gy, largest) || !Fresh(&b.fan.r, largest))
            return run->result = kFanWorkMemory;
        b.largest = largest;
    }
    return 0;
}

uint32_t FlushRing(NaturalNeighbourRun *run) {
    RingBuffers &b = Buffers(run);
    const RingLists &l = Geometry(run).current;
    const size_t m = l.ring.size();

    // Points, values and spans; each list starts where the one before ended.
    for (size_t i = 0; i < m; ++i) {
        const int32_t p = l.ring[i];
        b.points[i] = StorePoint(*run, p);
        b.values[i] = run->store.values[size_t(p)];
        const uint32_t count = static_cast<uint32_t>(l.count[i]);
        b.spans[i] = NeighbourSpan{count, b.listStart};
        b.listStart += count;
    }
    if (uint32_t code = AppendNetworkRecords(*run, kPntFile, b.points.data(), 16, m))
        return run->result = code;
    if (uint32_t code = AppendNetworkRecords(*run, kValFile, b.values.data(), 4, m))
        return run->result = code;
    if (uint32_t code = AppendNetworkRecords(*run, kNsFile, b.spans.data(), 8, m))
        return run->result = code;

    // The ring's place among the file indices: the ring before it, itself, the one after.
    b.written += static_cast<uint32_t>(m);
    const uint32_t oldCurrent = b.currentBase;
    b.currentBase += b.previousSize;
    b.previousBase = oldCurrent;
    b.nextBase = b.currentBase + static_cast<uint32_t>(m);
    b.previousSize = static_cast<uint32_t>(m);

    // The IN entries, list after list, each by its kind's ring base.
    static_assert(kPreviousRing == 0 && kCurrentRing == 1 && kNextRing == 2);
    const uint32_t bases[3] = {b.previousBase, b.currentBase, b.nextBase};
    size_t at = 0;
    for (size_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < l.count[i]; ++j) {
            const size_t e = static_cast<size_t>(l.start[i] + j);
            const uint16_t kind = l.kind[e];
            if (kind > kNextRing)
                return run->result = kBadEntryKind;
            b.indices[at++] = static_cast<int32_t>(bases[kind] + static_cast<uint32_t>(l.index[e]));
        }
    if (uint32_t code = AppendNetworkRecords(*run, kInFile, b.indices.data(), 4, at))
        return run->result = code;

    // The cells: their circles go to CENTRE one ring at a time, their areas to AREA at the
    // end. A list of one entry has no cell; its one record repeats the first circle of the
    // last cell made before it (zeros in buffers made afresh), which the first record of the
    // buffer keeps from one ring to the next.
    CentreRecord lastFirst = b.centres.empty() ? CentreRecord{} : b.centres[0];
    size_t done = 0;
    const auto writeCentres = [&](size_t end) {
        const uint32_t code = AppendNetworkRecords(*run, kCentreFile, b.centres.data(), 32, end);
        if (!b.centres.empty())
            b.centres[0] = lastFirst;
        return code;
    };
    for (size_t i = 0; i < m; ++i) {
        const size_t count = static_cast<size_t>(l.count[i]);
        for (size_t j = 0; j < count; ++j) {
            const int32_t q = l.EntryOf(static_cast<int32_t>(i), static_cast<int32_t>(j));
            b.neighbours[j] = StorePoint(*run, q);
            b.neighbourValues[j] = run->store.values[size_t(q)];
        }
        CentreRecord *circles = b.centres.data() + done;
        const uint32_t cell =
            CellPolygonArea(b.points[i], b.neighbours.data(), count, circles, &b.areas[i]);
        if (count >= 2)
            lastFirst = circles[0];
        else if (count == 1)
            circles[0] = lastFirst;
        if (cell != 0) {
            writeCentres(done);
            return run->result = cell;
        }
        done += count;
        if (run->method == 2)
            if (uint32_t code = PointGradient(b.points[i], b.values[i], b.neighbours.data(),
                                              b.neighbourValues.data(), count, run->slopeWeight,
                                              run->slopeExponent, &b.fan, &b.slopes[i])) {
                writeCentres(done);
                return run->result = code;
            }
    }
    if (uint32_t code = writeCentres(done))
        return run->result = code;
    if (uint32_t code = AppendNetworkRecords(*run, kAreaFile, b.areas.data(), 8, m))
        return run->result = code;
    if (run->method == 2)
        if (uint32_t code = AppendNetworkRecords(*run, kSlopeFile, b.slopes.data(), 16, m))
            return run->result = code;
    return 0;
}

int32_t CountOpenNextRingPoints(NaturalNeighbourRun *run) {
    int32_t open = 0;
    for (int32_t p : Geometry(run).current.next)
        if (!IsPositionInvalid(*run, p))
            ++open;
    return Buffers(run).openNext = open;
}

uint32_t BuildNetworkOverPointSet(NaturalNeighbourRun *run) {
    NetworkGeometry &g = Geometry(run);
    g.hullMode = false;
    g.startEdgeSearch = false;
    g.hullFirst = g.hullCount = 0;
    g.current = RingLists{};
    g.previous = RingLists{};

    // The first circles may reach twice as far as the extents' corner from the frame's centre;
    // edges are limited to it.
    const double cornerX = (run->extXmax - run->cx) / run->scale;
    const double cornerY = (run->extYmax - run->cy) / run->scale;
    const double radius = 2 * std::hypot(cornerX, cornerY);
    g.rules = ThirdPointRules{radius, kNetworkFlatRadius, true};

    // The bit sets over every position of the store; only positions past the last point are
    // invalid.
    const size_t positions = static_cast<size_t>(g.fill);
    const size_t words = positions / 16 + 1;
    for (auto &bits : run->pointBits) {
        if (bits.size() < words) {
            try {
                bits.resize(words);
            } catch (const std::bad_alloc &) {
                return run->result = kStoreMemory;
            }
        }
        std::fill(bits.begin(), bits.end(), 0);
    }
    std::vector<uint16_t> &invalid = run->pointBits[kPositionInvalidBits];
    for (size_t p = positions; p < invalid.size() * 16; ++p)
        invalid[p / 16] |= static_cast<uint16_t>(1u << (p % 16));

    if (uint32_t code = CreateNetworkFiles(run))
        return code;

    RingBuffers &b = Buffers(run);
    b = RingBuffers{};
    if (uint32_t code = EnsureRingBuffers(run, kFramePoints, kFramePoints))
        return code;
    if (uint32_t code = WriteFramePoints(run))
        return code;

    // The boundary ring and its lists.
    if (uint32_t code = TraceBoundary(run))
        return code;
    b.ring = 0;
    for (int32_t p : g.boundary)
        MarkRingTaken(run, p);
    g.triangleCount = -1;
    g.triangleBudget = 4 * (int64_t{g.count} + kFramePoints);
    if (uint32_t code = BuildFirstRingLists(run))
        return code;
    if (uint32_t code = EnsureRingBuffers(run, g.current.ring.size(), ListLength(g.current)))
        return code;
    b.currentBase = 0;
    b.listStart = 0;
    if (uint32_t code = FlushRing(run))
        return code;

    // Every further ring, from the neighbours of the one before.
    while (CountOpenNextRingPoints(run) > 0 && run->result == 0) {
        ++b.ring;
        if (uint32_t code = AdvanceRing(run))
            return code;
        if (uint32_t code = BuildNextRingLists(run))
            return code;
        if (uint32_t code = EnsureRingBuffers(run, g.current.ring.size(), ListLength(g.current)))
            return code;
        if (uint32_t code = FlushRing(run))
            return code;
    }
    ++b.ring;

    run->networkPoints = b.written;
    run->largestNeighbourCount = static_cast<uint32_t>(b.largest);
    run->ringCount = b.ring;
    return run->result;
}

uint32_t BuildNaturalNeighbourNetwork(NaturalNeighbourRun *run) {
    // Every point of the bucket file, the data and the frame points of the area, in the store
    // after the frame ring.
    std::FILE *file = run->bucketFile.file;
    const uint32_t n = run->bucketPointCount;
    if (!file)
        return run->result = kInputRead;
    if (uint32_t code = CountBuckets(run, file, n))
        return code;
    if (uint32_t code = AllocatePointStore(run, n))
        return code;
    if (uint32_t code = PlaceFrameRing(run))
        return code;
    if (uint32_t code = LoadPointSet(run, file, n))
        return code;
    // No triangulation is moved after this one.
    Geometry(run).triangulation.ForgetHeld();
    return BuildNetworkOverPointSet(run);
}

} // namespace blend::nn
