#include "hull_buffer.h"

#include "neighbour_geometry.h"

#include <cmath>
#include <new>
#include <numbers>

namespace blend::nn {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFullTurnShare = 0.999;
constexpr double kStepMatch = 1e-10;
constexpr double kSameMidpoint = 1e-12;
constexpr double kSameVertex = 1e-13;
constexpr double kRotationLimit = 200; // x at or beyond it is no ring vertex

Point2 Position(const PointStore &store, int32_t slot) {
    return {store.X(slot), store.Y(slot)};
}

// The end of the moved edge at P, for the edge from `from` to `to` (one of them P), moved by
// m to the right of the clockwise hull, the side away from its interior.
Point2 MovedEnd(Point2 from, Point2 to, Point2 p, double m) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    // An auxiliary point inside the hull; the foot from it onto the edge's line gives the
    // outward normal as F - Q.
    const Point2 q = std::fabs(dx) <= std::fabs(dy) ? Point2{p.x + dy, p.y} : Point2{p.x, p.y - dx};
    const Point2 f = FootOnLine(from, to, q);
    const double length = PointDistance(q.x, q.y, f.x, f.y);
    return {p.x + m * (f.x - q.x) / length, p.y + m * (f.y - q.y) / length};
}

// The parameter of x along from -> to, on the axis where the segment is longer.
double Along(Point2 from, Point2 to, Point2 x) {
    return std::fabs(to.x - from.x) >= std::fabs(to.y - from.y) ? (x.x - from.x) / (to.x - from.x)
                                                                : (x.y - from.y) / (to.y - from.y);
}

class Writer {
public:
    Writer(HullBuffer *out, const HullOffset &offset, int32_t i)
        : out_(out), frame_(offset.pass == HullPass::kFrame), id_(offset.hull.points[i]) {}
    void Write(Point2 v) {
        out_->xy.push_back(v.x);
        out_->xy.push_back(v.y);
        if (frame_)
            out_->ids.push_back(id_);
    }
    void ReplaceLast(Point2 v) {
        if (out_->xy.empty())
            return Write(v);
        out_->xy[out_->xy.size() - 2] = v.x;
        out_->xy.back() = v.y;
        if (frame_)
            out_->ids.back() = id_;
    }
    bool LastNear(Point2 v) const {
        const size_t n = out_->xy.size();
        return n >= 2 && std::fabs(out_->xy[n - 2] - v.x) < kSameMidpoint &&
               std::fabs(out_->xy[n - 1] - v.y) < kSameMidpoint;
    }

private:
    HullBuffer *out_;
    bool frame_;
    int32_t id_;
};

// Drops vertices that repeat their predecessor, closes the ring and turns it to start at its
// first vertex of smallest x.
uint32_t CloseAndRotate(HullBuffer *out) {
    const bool ids = !out->ids.empty();
    size_t kept = 0;
    const size_t n = out->xy.size() / 2;
    for (size_t k = 0; k < n; ++k) {
        const double x = out->xy[2 * k], y = out->xy[2 * k + 1];
        if (kept > 0 && std::fabs(x - out->xy[2 * kept - 2]) < kSameVertex &&
            std::fabs(y - out->xy[2 * kept - 1]) < kSameVertex)
            continue;
        out->xy[2 * kept] = x;
        out->xy[2 * kept + 1] = y;
        if (ids)
            out->ids[kept] = out->ids[k];
        ++kept;
    }
    out->xy.resize(2 * kept);
    if (ids)
        out->ids.resize(kept);
    if (kept == 0)
        return 0;

    size_t start = 0;
    double smallest = kRotationLimit;
    for (size_t k = 0; k < kept; ++k)
        if (out->xy[2 * k] < smallest) {
            smallest = out->xy[2 * k];
            start = k;
        }
    HullBuffer turned;
    try {
        turned.xy.reserve(2 * (kept + 1));
        if (ids)
            turned.ids.reserve(kept + 1);
    } catch (const std::bad_alloc &) {
        return kHullRotationMemory;
    }
    for (size_t j = 0; j <= kept; ++j) {
        const size_t k = (start + j) % kept;
        turned.xy.push_back(out->xy[2 * k]);
        turned.xy.push_back(out->xy[2 * k + 1]);
        if (ids)
            turned.ids.push_back(out->ids[k]);
    }
    *out = std::move(turned);
    return 0;
}

} // namespace

size_t HullBufferCapacity(const HullOffset &offset) {
    const int32_t count = offset.hull.Count();
    const auto arcs = static_cast<size_t>(std::trunc(kTwoPi / offset.angle));
    size_t concave = 0;
    for (int32_t i = 0; i < count; ++i)
        concave += offset.hull.convex[static_cast<size_t>(i)] == 0;
    const size_t rounds = offset.pass == HullPass::kFrame ? 1 : concave + 1;
    return arcs * rounds + 4 * static_cast<size_t>(count) + 8;
}

void OffsetHullCorner(const HullOffset &offset, int32_t i, HullBuffer *out) {
    const HullTrace &hull = offset.hull;
    const PointStore &store = *offset.store;
    const double m = offset.margin;
    const int32_t count = hull.Count();
    const Point2 p = Position(store, hull.points[i]);
    const Point2 a = Position(store, hull.points[i > 0 ? i - 1 : count - 1]);
    const Point2 n = Position(store, hull.points[i + 1]);

    const Point2 o1 = MovedEnd(a, p, p, m);
    const Point2 m1{o1.x - (p.x - a.x) / 2, o1.y - (p.y - a.y) / 2};
    const Point2 o2 = MovedEnd(p, n, p, m);
    const Point2 m2{o2.x - (p.x - n.x) / 2, o2.y - (p.y - n.y) / 2};
    Writer w(out, offset, i);

    if (hull.convex[static_cast<size_t>(i)] != 0) {
        const bool previousConvex = i > 0 && hull.convex[static_cast<size_t>(i - 1)] != 0;
        if (previousConvex || w.LastNear(m1) || i == 0) {
            w.Write(o1);
            const double t1 = std::atan2(o1.y - p.y, o1.x - p.x);
            double t2 = std::atan2(o2.y - p.y, o2.x - p.x);
            if (t1 < t2)
                t2 -= kTwoPi;
            double s = t1 - t2;
            if (std::fabs(s) > kFullTurnShare * kTwoPi)
                s = 0;
            auto steps = static_cast<int64_t>(std::ceil(s / offset.angle));
            // A sweep that is a whole number of steps gets no sliver of a last step.
            if (steps > 1 &&
                std::fabs(static_cast<double>(steps - 1) * offset.angle - s) < kStepMatch)
                --steps;
            if (steps > 0) {
                for (int64_t k = 1; k < steps; ++k) {
                    const double t = t1 - static_cast<double>(k) * s / static_cast<double>(steps);
                    w.Write({p.x + m * std::cos(t), p.y + m * std::sin(t)});
                }
                w.Write(o2);
            }
        } else {
            w.Write(o2);
        }
        if (offset.pass == HullPass::kMask)
            w.Write(m2);
        return;
    }

    // A concave corner: the moved edges are cut where they meet.
    const Point2 x = CrossTwoLines(m1, o1, o2, m2);
    if (x.x == kFarPoint.x)
        return;
    const double u1 = Along(m1, o1, x);
    const double u2 = Along(o2, m2, x);
    if (u1 < 0)
        w.ReplaceLast(x);
    else
        w.Write(x);
    // A meeting point beyond the outgoing edge's midpoint leaves that midpoint behind it.
    if (u2 > 1)
        return;
    w.Write(m2);
}

uint32_t BuildHullBuffer(const HullOffset &offset, HullBuffer *out) {
    *out = HullBuffer{};
    const int32_t count = offset.hull.Count();
    try {
        const size_t capacity = HullBufferCapacity(offset);
        out->xy.reserve(2 * capacity);
        if (offset.pass == HullPass::kFrame)
            out->ids.reserve(capacity);
    } catch (const std::bad_alloc &) {
        return kHullBufferMemory;
    }
    try {
        for (int32_t i = 0; i < count; ++i)
            OffsetHullCorner(offset, i, out);
    } catch (const std::bad_alloc &) {
        *out = HullBuffer{};
        return kHullBufferMemory;
    }
    return CloseAndRotate(out);
}

} // namespace blend::nn
