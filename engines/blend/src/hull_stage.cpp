// The data hull stage: the interpolation area from the traced data hull or from a bounding
// region, the hull table, the final trace that frames the network, and the mask stage.
#include "hull_stage.h"

#include "boundary_trace.h"
#include "bounding_region.h"
#include "hull_buffer.h"
#include "hull_table.h"
#include "interpolation_mask.h"
#include "network_state.h"
#include "region_expansion.h"
#include "ring_lists.h"

#include <cmath>
#include <new>
#include <vector>

namespace blend::nn {

namespace {

constexpr double kFinalFlatRadius = 141.42135623730951; // 50 x sqrt(8)
constexpr size_t kArcRecords = 432, kRingRecords = 72;

uint32_t Fail(NaturalNeighbourRun *run, uint32_t code) {
    return run->result = code;
}

// The traced hull as the buffer takes it: the reversed ring, clockwise, with its flags.
HullOffset OffsetOf(const NaturalNeighbourRun &run, const NetworkGeometry &g, HullPass pass) {
    HullOffset offset;
    offset.hull = {g.reversed, g.convex};
    offset.store = &run.store;
    offset.margin = run.hullMargin;
    offset.angle = run.cornerAngle;
    offset.pass = pass;
    return offset;
}

// The working room of the area: the arcs of a full turn and the rings of a region.
uint32_t MakeHullArrays(NaturalNeighbourRun *run) {
    const double a = run->cornerAngle;
    const auto k = a > 0 && std::isfinite(2 * run->k.pi / a)
                       ? static_cast<size_t>(std::trunc(2 * run->k.pi / a))
                       : size_t{0};
    try {
        AreaPolygons fresh;
        fresh.xy.reserve(2 * (k + kArcRecords));
        fresh.rings.reserve(kRingRecords);
        run->area = std::move(fresh);
    } catch (const std::bad_alloc &) {
        return Fail(run, kHullArraysMemory);
    }
    run->hullCounters.fill(0);
    return 0;
}

// The grown hull becomes the area's only ring.
uint32_t AreaFromHull(NaturalNeighbourRun *run, const HullBuffer &buffer) {
    try {
        run->area.xy = buffer.xy;
        run->area.rings.assign(1, AreaRing{buffer.Count(), 0, 1});
    } catch (const std::bad_alloc &) {
        return Fail(run, kHullArraysMemory);
    }
    return 0;
}

} // namespace

uint32_t PrepareOutputNames(NaturalNeighbourRun *run) {
    if (run->writeHullTable == 1)
        run->hullTableName = HullTableName(*run);
    return 0;
}

uint32_t BuildDataHull(NaturalNeighbourRun *run) {
    if (uint32_t code = MakeHullArrays(run))
        return code;
    if (uint32_t code = LoadPointSet(run, run->input, run->pointCount))
        return Fail(run, code);
    NetworkGeometry &g = Geometry(run);

    // The area: a region, or the data hull grown by the margin.
    if (!(run->hullMargin > 0)) {
        run->hullMode = 0;
        if (uint32_t code = PrepareRegionRings(run))
            return Fail(run, code);
    } else {
        run->hullMode = 1;
        g.rules = {run->maxTriangleSide, run->maxSideFifty, false};
        if (uint32_t code = TraceBoundary(run))
            return Fail(run, code);
        HullBuffer grown;
        if (uint32_t code = BuildHullBuffer(OffsetOf(*run, g, HullPass::kMask), &grown))
            return Fail(run, code);
        if (uint32_t code = AreaFromHull(run, grown))
            return code;
    }

    if (run->writeHullTable == 1) {
        if (run->area.rings.empty())
            return Fail(run, kHullTableWrite);
        const AreaRing &ring = run->area.rings.front();
        const std::string name =
            run->hullTableName.empty() ? HullTableName(*run) : run->hullTableName;
        if (uint32_t code = WriteHullTable(
                *run, name, run->area.xy.data() + 2 * static_cast<size_t>(ring.first), ring.count))
            return Fail(run, code);
        if (run->stopAfterHull == 1)
            return 0;
    }

    // The frame of the network: the whole data set's hull, length-limited from here on.
    run->maxTriangleSide = kMaxNormalisedSide;
    run->maxSideSquared = kMaxNormalisedSide * kMaxNormalisedSide;
    run->maxSideFifty = kFinalFlatRadius;
    g.rules = {kMaxNormalisedSide, kFinalFlatRadius, true};
    if (uint32_t code = TraceBoundary(run))
        return Fail(run, code);
    if (run->hullMode == 0) {
        std::vector<Point2> hull;
        try {
            hull.reserve(g.reversed.size());
            for (int32_t p : g.reversed)
                hull.push_back({run->store.X(p), run->store.Y(p)});
        } catch (const std::bad_alloc &) {
            return Fail(run, kRegionWorkMemory);
        }
        if (uint32_t code = RegionHullMargin(run, hull))
            return Fail(run, code);
    }
    HullBuffer frame;
    if (uint32_t code = BuildHullBuffer(OffsetOf(*run, g, HullPass::kFrame), &frame))
        return Fail(run, code);

    for (int32_t p : g.boundary)
        MarkRingTaken(run, p);
    if (uint32_t code = BuildFirstRingLists(run))
        return Fail(run, code);
    if (uint32_t code = ExpandHullToRegion(run, frame))
        return Fail(run, code);
    return 0;
}

uint32_t BuildMaskStage(NaturalNeighbourRun *run) {
    if (uint32_t code = BuildInterpolationMask(run->area, LatticeOfRun(*run), &run->mask))
        return Fail(run, code);
    return 0;
}

} // namespace blend::nn
