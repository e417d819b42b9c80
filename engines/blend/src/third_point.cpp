#include "third_point.h"

#include "delaunay.h"

#include <algorithm>
#include <new>
#include <vector>

namespace blend::nn {
namespace {

Point2 At(const PointStore &store, int32_t p) {
    return {store.X(p), store.Y(p)};
}

// For a pair that is no edge of the triangulation: the point right of a -> b whose circle
// through a and b holds no other point on that side. The circles through a and b nest on one
// side of the line, so one pass that moves to every point strictly inside the current circle
// ends at it.
int32_t WrapRightOf(const PointStore &store, const NeighbourTriangulation &t,
                    const ThirdPointRules &rules, int32_t a, int32_t b) {
    const Point2 pa = At(store, a), pb = At(store, b);
    int32_t best = -1;
    CircleRecord circle;
    for (int32_t p = t.First(); p < t.First() + t.Count(); ++p) {
        if (p == a || p == b || t.Duplicate(p))
            continue;
        const Point2 pp = At(store, p);
        if (!(SignedArea(pa, pb, pp) > 0))
            continue;
        if (best < 0 || PlaceAgainstCircle(circle, pp) == CirclePlace::kStrictlyInside) {
            best = p;
            circle = CircleThroughScratch(pa, pb, pp, rules.flatRadius);
        }
    }
    return best;
}

} // namespace

size_t NeighbourTriangulation::SlotOfKey(uint64_t key) const {
    size_t s = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
    while (apex_[s].key != key && apex_[s].key != kNoKey)
        s = (s + 1) & mask_;
    return s;
}

void NeighbourTriangulation::SetApex(uint64_t key, int32_t apex) {
    const size_t s = SlotOfKey(key);
    apex_[s] = {key, apex};
}

bool NeighbourTriangulation::Build(const PointStore &store, int32_t first, int32_t count) {
    apex_.clear();
    mask_ = 0;
    first_ = first;
    count_ = count;
    skipped_ = triangles_ = 0;
    try {
        // Points at one position go in once, the first of them; the others are marked so that
        // no search answers with them either.
        std::vector<int32_t> order(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            order[static_cast<size_t>(i)] = first + i;
        std::sort(order.begin(), order.end(), [&store](int32_t p, int32_t q) {
            if (store.X(p) != store.X(q))
                return store.X(p) < store.X(q);
            if (store.Y(p) != store.Y(q))
                return store.Y(p) < store.Y(q);
            return p < q;
        });
        duplicate_.assign(static_cast<size_t>(count), 0);
        for (size_t i = 1; i < order.size(); ++i) {
            const int32_t p = order[i], q = order[i - 1];
            if (store.X(p) == store.X(q) && store.Y(p) == store.Y(q)) {
                duplicate_[static_cast<size_t>(p - first)] = 1;
                ++skipped_;
            }
        }
        std::vector<int32_t> vertex; // triangulation index -> store position
        std::vector<facet::XY> points;
        vertex.reserve(static_cast<size_t>(count) - skipped_);
        points.reserve(vertex.capacity());
        for (int32_t p = first; p < first + count; ++p) {
            if (duplicate_[static_cast<size_t>(p - first)])
                continue;
            vertex.push_back(p);
            points.push_back({store.X(p), store.Y(p)});
        }
        facet::Delaunay delaunay;
        delaunay.Build(points, nullptr, 0);
        triangles_ = delaunay.Result().size();
        // At most three quarters of the slots taken.
        size_t slots = 16;
        shift_ = 60;
        while (slots < 4 * triangles_) {
            slots *= 2;
            --shift_;
        }
        apex_.assign(slots, Entry{kNoKey, 0});
        mask_ = slots - 1;
        for (const facet::Triangle &t : delaunay.Result()) {
            // Counter-clockwise corners: each lies on the right of the opposite edge reversed.
            const int32_t v0 = vertex[t.v[0]], v1 = vertex[t.v[1]], v2 = vertex[t.v[2]];
            SetApex(Key(v1, v0), v2);
            SetApex(Key(v2, v1), v0);
            SetApex(Key(v0, v2), v1);
        }
    } catch (const std::bad_alloc &) {
        apex_.clear();
        mask_ = 0;
        duplicate_.clear();
        return false;
    }
    return true;
}

int32_t NeighbourTriangulation::ApexRightOf(int32_t a, int32_t b) const {
    if (apex_.empty())
        return -2;
    if (const size_t s = SlotOfKey(Key(a, b)); apex_[s].key != kNoKey)
        return apex_[s].apex;
    return apex_[SlotOfKey(Key(b, a))].key != kNoKey ? -1 : -2;
}

uint32_t FindThirdPoint(const PointStore &store, const NeighbourTriangulation &triangulation,
                        const ThirdPointRules &rules, int32_t a, int32_t b, int32_t *c,
                        CircleRecord *circle) {
    int32_t apex = triangulation.ApexRightOf(a, b);
    if (apex == -2)
        apex = WrapRightOf(store, triangulation, rules, a, b);
    if (apex < 0)
        return 0;
    const Point2 pa = At(store, a), pb = At(store, b), pc = At(store, apex);
    const CircleRecord k = CircleThroughScratch(pa, pb, pc, rules.flatRadius);
    if (!(k.r < rules.flatRadius))
        return 0;
    if (rules.lengthLimited) {
        const double s2 = rules.searchRadius * rules.searchRadius;
        const double ac = (pc.x - pa.x) * (pc.x - pa.x) + (pc.y - pa.y) * (pc.y - pa.y);
        const double bc = (pc.x - pb.x) * (pc.x - pb.x) + (pc.y - pb.y) * (pc.y - pb.y);
        if (!(ac < s2 && bc < s2))
            return 0;
    }
    *c = apex;
    *circle = k;
    return 1;
}

} // namespace blend::nn
