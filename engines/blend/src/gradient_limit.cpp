/*
 * Shrinks the stored gradients so that the plane through a data point does not pass a neighbour's
 * value too early. LimitGradientOvershoot walks the points, gathers neighbour values and centres
 * from the network files, and either writes a zero gradient or hands the point to LimitAtPoint,
 * which tries one displacement after another through ScaleGradientToValue. A point reads and
 * writes only its own slope record, so the order of the points does not matter. The first failing
 * code ends the pass and is kept in run->result.
 */
#include "gradient_limit.h"

#include "network_files.h"

#include <cmath>
#include <new>
#include <vector>

namespace blend::nn {
namespace {

constexpr double kLowestScale = -1e-10;
constexpr double kHighestScale = 1.0000000001;
constexpr double kSteepLine = 1e-9;
constexpr double kVerticalSlope = 1.1e9;
constexpr double kShortEdge = 1e-10;

// Where q lies along a -> b, measured on the axis given.
double Along(Point2 a, Point2 b, Point2 q, bool onY) {
    return onY ? (q.y - a.y) / (b.y - a.y) : (q.x - a.x) / (b.x - a.x);
}

// The limits of one point against every valued neighbour of its closed list.
uint32_t LimitAtPoint(const NaturalNeighbourRun &run, Point2 p, double z,
                      const std::vector<int32_t> &ids, const std::vector<float> &values,
                      const std::vector<CentreRecord> &centres, PlaneGradient *g, int *changed) {
    const size_t n = ids.size();
    // The gradient carries over from one neighbour to the next. Scaling moves the rise towards
    // zero without turning it, so a later cut does not undo an earlier limit.
    for (size_t j = 0; j < n; ++j) {
        if (values[j] == kNoValue)
            continue;
        const double zn = values[j];
        Point2 b;
        if (uint32_t code = ReadPoint(run, static_cast<uint32_t>(ids[j]), &b))
            return code;
        const double dx = b.x - p.x, dy = b.y - p.y;
        // A nearly vertical line from P to B takes a fixed large slope, which also avoids 0 / 0
        // when the two points coincide.
        const double m = std::fabs(dx) > std::fabs(dy) * kSteepLine ? dy / dx : kVerticalSlope;
        // The plane must not pass zn before the midpoint of P and B.
        if (uint32_t code = ScaleGradientToValue(g, dx / 2, dy / 2, z, zn, changed))
            return code;
        for (size_t k = 1; k < n; ++k) {
            const Point2 vp{centres[k - 1].cx, centres[k - 1].cy};
            const Point2 vc{centres[k].cx, centres[k].cy};
            const double ex = vc.x - vp.x, ey = vc.y - vp.y;
            // An edge this short on both axes has no usable direction, and Along would divide by
            // almost nothing.
            if (std::fabs(ex) <= kShortEdge && std::fabs(ey) <= kShortEdge)
                continue;
            const Point2 x = CrossWithSlopeLine(p, m, vp, vc);
            // Measured on the longer axis of the edge, so the divisor is the larger of the two
            // extents.
            const double t = Along(vp, vc, x, std::fabs(ex) <= std::fabs(ey));
            if (t >= 0 && t <= 1) {
                if (uint32_t code = ScaleGradientToValue(g, vp.x - p.x, vp.y - p.y, z, zn, changed))
                    return code;
                if (uint32_t code = ScaleGradientToValue(g, vc.x - p.x, vc.y - p.y, z, zn, changed))
                    return code;
                continue;
            }
            const double u = Along(p, b, x, std::fabs(dx) <= std::fabs(dy));
            if (u >= 0 && u <= 1) {
                // The line misses the edge but crosses its extension between P and B, so only the
                // end nearer the crossing is tested: t = 1.3 picks vc, t = -0.2 picks vp.
                const Point2 end = t > 1 ? vc : vp;
                if (uint32_t code =
                        ScaleGradientToValue(g, end.x - p.x, end.y - p.y, z, zn, changed))
                    return code;
            }
        }
    }
    return 0;
}

} // namespace

uint32_t ScaleGradientToValue(PlaneGradient *g, double ax, double ay, double z, double zn,
                              int *changed) {
    const double h = ax * g->gx + ay * g->gy;
    const double zp = z + h;
    // Strict on both sides, so a neighbour equal to z never limits the plane and h cannot be zero
    // in the division below. With z = 10, zn = 12 and h = 4 the factor is 0.5, and the new rise of
    // 2 ends at 12.
    if (!((z < zn && zn < zp) || (zp < zn && zn < z)))
        return 0;
    *changed = 1;
    const double s = (zn - z) / h;
    // The negated form refuses a NaN factor as well.
    if (!(s >= kLowestScale && s <= kHighestScale))
        return kBadScale;
    g->gx *= s;
    g->gy *= s;
    return 0;
}

uint32_t LimitGradientOvershoot(NaturalNeighbourRun *run) {
    const auto fail = [run](uint32_t code) { return run->result = code; };
    std::vector<int32_t> ids;
    std::vector<float> values;
    std::vector<CentreRecord> centres;
    try {
        ids.reserve(run->largestNeighbourCount);
    } catch (const std::bad_alloc &) {
        return fail(kLimitMemory);
    }
    for (uint32_t i = 0; i < run->networkPoints; ++i) {
        float z;
        if (uint32_t code = ReadValue(*run, i, &z))
            return fail(code);
        if (z == kNoValue)
            continue;
        NeighbourSpan span;
        if (uint32_t code = ReadSpan(*run, i, &span))
            return fail(code);
        if (span.count == 0)
            continue;
        try {
            ids.resize(span.count);
            values.resize(span.count);
        } catch (const std::bad_alloc &) {
            return fail(kLimitMemory);
        }
        if (uint32_t code = ReadNetworkRecords(*run, kInFile, span.start, sizeof(int32_t),
                                               span.count, ids.data()))
            return fail(code);
        bool higher = false, lower = false;
        for (size_t j = 0; j < span.count; ++j) {
            // The ids come from a file and select records in other files, so one out of range is
            // reported as a read failure. The sign is tested before the cast.
            if (ids[j] < 0 || static_cast<uint32_t>(ids[j]) >= run->networkPoints)
                return fail(kNetworkFileRead);
            if (uint32_t code = ReadValue(*run, static_cast<uint32_t>(ids[j]), &values[j]))
                return fail(code);
            if (values[j] == kNoValue)
                continue;
            higher = higher || values[j] > z;
            lower = lower || values[j] < z;
        }
        // Stays zero and is written as it is unless the point has both a higher and a lower
        // neighbour.
        PlaneGradient g{0, 0};
        if (higher && lower) {
            Point2 p;
            if (uint32_t code = ReadPoint(*run, i, &p))
                return fail(code);
            if (uint32_t code = ReadSlope(*run, i, &g))
                return fail(code);
            try {
                centres.resize(span.count);
            } catch (const std::bad_alloc &) {
                return fail(kLimitMemory);
            }
            if (uint32_t code =
                    ReadNetworkRecords(*run, kCentreFile, span.start, sizeof(CentreRecord),
                                       span.count, centres.data()))
                return fail(code);
            int changed = 0;
            if (uint32_t code = LimitAtPoint(*run, p, z, ids, values, centres, &g, &changed))
                return fail(code);
            // The record on file already holds this gradient, so the write is skipped.
            if (changed == 0)
                continue;
        }
        if (uint32_t code = WriteNetworkRecords(*run, kSlopeFile, i, sizeof g, 1, &g))
            return fail(code);
    }
    return run->result;
}

} // namespace blend::nn
