#include "third_point.h"

#include "delaunay.h"

#include "ovwin/large_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void NeighbourTriangulation::MarkDuplicates(const PointStore &store, int32_t first,
                                           int32_t count) {
    duplicate_.assign(static_cast<size_t>(count), 0);
    bool finite = true;
    for (int32_t p = first; p < first + count && finite; ++p)
        finite = std::isfinite(store.X(p)) && std::isfinite(store.Y(p));
    if (!finite) {
        // By the order of position, then index: equal positions follow one another.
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
        for (size_t i = 1; i < order.size(); ++i) {
            const int32_t p = order[i], q = order[i - 1];
            if (store.X(p) == store.X(q) && store.Y(p) == store.Y(q)) {
                duplicate_[static_cast<size_t>(p - first)] = 1;
                ++skipped_;
            }
        }
        return;
    }
    // By a table of the positions met so far, in index order (-0 taken as 0, which it equals).
    size_t slots = 16;
    int shift = 60;
    while (slots < 2 * static_cast<size_t>(count)) {
        slots *= 2;
        --shift;
    }
    std::vector<int32_t> table(slots, -1);
    const auto bits = [](double v) {
        v += 0.0;
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (int32_t p = first; p < first + count; ++p) {
        const double x = store.X(p), y = store.Y(p);
        const uint64_t key = bits(x) * 0x9E3779B97F4A7C15ull ^ bits(y);
        size_t s = static_cast<size_t>((key * 0xBF58476D1CE4E5B9ull) >> shift);
        for (;; s = (s + 1) & (slots - 1)) {
            const int32_t q = table[s];
            if (q < 0) {
                table[s] = p;
                break;
            }
            if (store.X(q) == x && store.Y(q) == y) {
                duplicate_[static_cast<size_t>(p - first)] = 1;
                ++skipped_;
                break;
            }
        }
    }
}

bool NeighbourTriangulation::Build(const PointStore &store, int32_t first, int32_t count,
                                   const std::vector<int32_t> *earlier) {
    // The triangulation held can be moved when it has every point of its set, each at the place
    // of its position in the set.
    std::shared_ptr<facet::Delaunay> held = std::move(delaunay_);
    const bool movable = held && earlier && earlier->size() == static_cast<size_t>(count) &&
                         !edgeStart_.empty() && skipped_ == 0;
    edgeStart_.clear();
    edges_.clear();
    first_ = first;
    count_ = count;
    skipped_ = triangles_ = 0;
    try {
        // Points at one position go in once, the first of them; the others are marked so that
        // no search answers with them either.
        MarkDuplicates(store, first, count);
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
        // Without room to move it, it is made afresh.
        bool moved = false;
        if (movable) {
            try {
                std::vector<int32_t> from;
                from.reserve(points.size());
                for (const int32_t p : vertex)
                    from.push_back((*earlier)[static_cast<size_t>(p - first)]);
                moved = held->Move(points, from);
            } catch (const std::bad_alloc &) {
                moved = false;
            }
        }
        if (!held)
            held = std::make_shared<facet::Delaunay>();
        if (!moved)
            held->Build(points, nullptr, 0);
        const facet::Delaunay &delaunay = *held;
        triangles_ = delaunay.Result().size();
        // Each triangle's three directed edges, counter-clockwise corners: each corner lies on
        // the right of the opposite edge reversed.
        edgeStart_.assign(static_cast<size_t>(count) + 1, 0);
        const auto edgesOf = [&vertex](const facet::Triangle &t, auto &&enter) {
            const int32_t v0 = vertex[t.v[0]], v1 = vertex[t.v[1]], v2 = vertex[t.v[2]];
            enter(v1, v0, v2);
            enter(v2, v1, v0);
            enter(v0, v2, v1);
        };
        for (const facet::Triangle &t : delaunay.Result())
            edgesOf(t, [&](int32_t a, int32_t, int32_t) { ++edgeStart_[size_t(a - first) + 1]; });
        for (size_t i = 1; i < edgeStart_.size(); ++i)
            edgeStart_[i] += edgeStart_[i - 1];
        win::ReserveLarge(&edges_, edgeStart_.back());
        edges_.resize(edgeStart_.back());
        std::vector<uint32_t> filled(edgeStart_.begin(), edgeStart_.end() - 1);
        for (const facet::Triangle &t : delaunay.Result())
            edgesOf(t, [&](int32_t a, int32_t b, int32_t apex) {
                edges_[filled[size_t(a - first)]++] = {b, apex};
            });
        held->TakeResult();
        delaunay_ = std::move(held);
    } catch (const std::bad_alloc &) {
        delaunay_.reset();
        edgeStart_.clear();
        edges_.clear();
        duplicate_.clear();
        return false;
    }
    return true;
}

void NeighbourTriangulation::Shift(int32_t by) {
    first_ += by;
    for (Edge &e : edges_) {
        e.to += by;
        e.apex += by;
    }
}

uint32_t FindThirdPoint(const PointStore &store, const NeighbourTriangulation &triangulation,
                        const ThirdPointRules &rules, int32_t a, int32_t b, int32_t *c,
                        CircleRecord *circle) {
    int32_t apex = triangulation.ApexRightOf(a, b);
    if (apex == -2)
        apex = WrapRightOf(store, triangulation, rules, a, b);
    if (apex < 0)
        return 0;
    CircleRecord k;
    if (!AcceptThirdPoint(store, rules, a, b, apex, &k))
        return 0;
    *c = apex;
    *circle = k;
    return 1;
}

} // namespace blend::nn
