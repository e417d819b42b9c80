#include "third_point.h"

#include "circumcentres_256.h"
#include "delaunay.h"

#include "ovwin/cpu_features.h"
#include "ovwin/large_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
using v256::Abs;

// AcceptThirdPoint for four steps a -> b[i] with third point c[i] (x and y of each), where
// all four circles take the plain case of CircleThroughScratch (no chord nearly vertical, the
// slopes neither both nearly level nor nearly equal, the radius not above 2 x FlatRadius):
// each lane makes the operations of the plain case in their order, each rounded on its own,
// so its answer is that of AcceptThirdPoint. The lanes that take another case, as bits.
__attribute__((target("avx2"))) unsigned FourAccepted(Point2 a, const double *bx, const double *by,
                                                      const double *cx, const double *cy,
                                                      const ThirdPointRules &rules,
                                                      unsigned *accepted) {
    const __m256d ax = _mm256_set1_pd(a.x), ay = _mm256_set1_pd(a.y);
    const __m256d px = _mm256_loadu_pd(bx), py = _mm256_loadu_pd(by);
    const __m256d qx = _mm256_loadu_pd(cx), qy = _mm256_loadu_pd(cy);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d steep = _mm256_set1_pd(kCircleSteep);
    const __m256d parallel = _mm256_set1_pd(kCircleParallel);
    const __m256d flat = _mm256_set1_pd(rules.flatRadius);
    const __m256d big = _mm256_set1_pd(2 * rules.flatRadius);
    const __m256d abx = _mm256_sub_pd(px, ax), aby = _mm256_sub_pd(py, ay);
    const __m256d bcx = _mm256_sub_pd(qx, px), bcy = _mm256_sub_pd(qy, py);
    const __m256d abSteep = _mm256_cmp_pd(_mm256_mul_pd(Abs(aby), steep), Abs(abx), _CMP_GT_OQ);
    const __m256d bcSteep = _mm256_cmp_pd(_mm256_mul_pd(Abs(bcy), steep), Abs(bcx), _CMP_GT_OQ);
    const __m256d mabx = _mm256_mul_pd(_mm256_add_pd(ax, px), half);
    const __m256d maby = _mm256_mul_pd(_mm256_add_pd(ay, py), half);
    const __m256d mbcx = _mm256_mul_pd(_mm256_add_pd(px, qx), half);
    const __m256d mbcy = _mm256_mul_pd(_mm256_add_pd(py, qy), half);
    const __m256d s1 = _mm256_div_pd(aby, abx), s2 = _mm256_div_pd(bcy, bcx);
    const __m256d level = _mm256_and_pd(_mm256_cmp_pd(Abs(s1), parallel, _CMP_LT_OQ),
                                        _mm256_cmp_pd(Abs(s2), parallel, _CMP_LT_OQ));
    const __m256d same =
        _mm256_cmp_pd(Abs(_mm256_sub_pd(s1, s2)), _mm256_mul_pd(Abs(s1), parallel), _CMP_LT_OQ);
    const __m256d x = _mm256_div_pd(
        _mm256_sub_pd(
            _mm256_mul_pd(s1, _mm256_add_pd(mbcx, _mm256_mul_pd(_mm256_sub_pd(mbcy, maby), s2))),
            _mm256_mul_pd(s2, mabx)),
        _mm256_sub_pd(s1, s2));
    const __m256d abSteeper = _mm256_cmp_pd(Abs(s1), Abs(s2), _CMP_GT_OQ);
    const __m256d mx = _mm256_blendv_pd(mbcx, mabx, abSteeper);
    const __m256d my = _mm256_blendv_pd(mbcy, maby, abSteeper);
    const __m256d s = _mm256_blendv_pd(s2, s1, abSteeper);
    const __m256d y = _mm256_add_pd(my, _mm256_div_pd(_mm256_sub_pd(mx, x), s));
    const __m256d ex = _mm256_sub_pd(ax, x), ey = _mm256_sub_pd(ay, y);
    const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey)));
    const __m256d pulled = _mm256_cmp_pd(r, big, _CMP_GT_OQ);
    __m256d yes = _mm256_cmp_pd(r, flat, _CMP_LT_OQ);
    if (rules.lengthLimited) {
        const __m256d s2max = _mm256_set1_pd(rules.searchRadius * rules.searchRadius);
        const __m256d acx = _mm256_sub_pd(qx, ax), acy = _mm256_sub_pd(qy, ay);
        const __m256d ac = _mm256_add_pd(_mm256_mul_pd(acx, acx), _mm256_mul_pd(acy, acy));
        const __m256d bc = _mm256_add_pd(_mm256_mul_pd(bcx, bcx), _mm256_mul_pd(bcy, bcy));
        yes = _mm256_and_pd(yes, _mm256_and_pd(_mm256_cmp_pd(ac, s2max, _CMP_LT_OQ),
                                               _mm256_cmp_pd(bc, s2max, _CMP_LT_OQ)));
    }
    *accepted = static_cast<unsigned>(_mm256_movemask_pd(yes));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_or_pd(
        _mm256_or_pd(_mm256_or_pd(abSteep, bcSteep), _mm256_or_pd(level, same)), pulled)));
}
#endif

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

template <class ForEach> void NeighbourTriangulation::MakeEdges(const ForEach &forEach) {
    // Each triangle's three directed edges, counter-clockwise corners: each corner lies on
    // the right of the opposite edge reversed. Counted by the position they start from, then
    // entered with each start moving on to the next; the starts then move back one place.
    edgeStart_.assign(static_cast<size_t>(count_) + 1, 0);
    uint32_t *start = edgeStart_.data();
    size_t triangles = 0;
    forEach([&](int32_t v0, int32_t v1, int32_t v2) {
        ++start[v0 + 1];
        ++start[v1 + 1];
        ++start[v2 + 1];
        ++triangles;
    });
    triangles_ = triangles;
    for (size_t i = 1; i < edgeStart_.size(); ++i)
        start[i] += start[i - 1];
    edges_.resize(edgeStart_.back());
    Edge *edges = edges_.data();
    forEach([&](int32_t v0, int32_t v1, int32_t v2) {
        edges[start[v1]++] = {v0, v2};
        edges[start[v2]++] = {v1, v0};
        edges[start[v0]++] = {v2, v1};
    });
    for (size_t i = edgeStart_.size() - 1; i > 0; --i)
        start[i] = start[i - 1];
    start[0] = 0;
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
    duplicate_.clear();
    first_ = first;
    count_ = count;
    skipped_ = triangles_ = 0;
    try {
        // Made afresh, the points are triangulated in place in the store; when none coincides
        // with another (the triangulation finds it when one does) none is left out, and that
        // is the triangulation of the points kept.
        if (!held) {
            bool finite = true;
            for (int32_t p = first; p < first + count && finite; ++p)
                finite = std::isfinite(store.X(p)) && std::isfinite(store.Y(p));
            auto fresh = std::make_shared<facet::Delaunay>();
            if (finite && fresh->Triangulate(store.xy.data() + 2 * static_cast<size_t>(first),
                                             static_cast<size_t>(count))) {
                MakeEdges([&fresh](auto &&visit) {
                    fresh->ForEachTriangle([&visit](uint32_t a, uint32_t b, uint32_t c) {
                        visit(static_cast<int32_t>(a), static_cast<int32_t>(b),
                              static_cast<int32_t>(c));
                    });
                });
                delaunay_ = std::move(fresh);
                return true;
            }
        }
        // Points at one position go in once, the first of them; the others are marked so that
        // no search answers with them either.
        MarkDuplicates(store, first, count);
        std::vector<int32_t> vertex; // triangulation index -> store position less first
        std::vector<facet::XY> points;
        vertex.reserve(static_cast<size_t>(count) - skipped_);
        points.reserve(vertex.capacity());
        for (int32_t p = first; p < first + count; ++p) {
            if (duplicate_[static_cast<size_t>(p - first)])
                continue;
            vertex.push_back(p - first);
            points.push_back({store.X(p), store.Y(p)});
        }
        // Without room to move it, it is made afresh.
        bool moved = false;
        if (movable) {
            try {
                std::vector<int32_t> from;
                from.reserve(points.size());
                for (const int32_t v : vertex)
                    from.push_back((*earlier)[static_cast<size_t>(v)]);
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
        MakeEdges([&delaunay, &vertex](auto &&visit) {
            for (const facet::Triangle &t : delaunay.Result())
                visit(vertex[t.v[0]], vertex[t.v[1]], vertex[t.v[2]]);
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

void AcceptThirdPoints(const PointStore &store, const ThirdPointRules &rules, int32_t a,
                       const int32_t *from, const int32_t *to, int count, bool *accepted) {
    int k = 0;
#if defined(__x86_64__)
    if (count >= 2 && win::HasAvx2()) {
        const Point2 pa = At(store, a);
        for (; k < count; k += 4) {
            // Past the last step the lanes repeat it.
            double bx[4], by[4], cx[4], cy[4];
            for (int i = 0; i < 4; ++i) {
                const int step = std::min(k + i, count - 1);
                bx[i] = store.X(from[step]);
                by[i] = store.Y(from[step]);
                cx[i] = store.X(to[step]);
                cy[i] = store.Y(to[step]);
            }
            unsigned yes = 0;
            const unsigned other = FourAccepted(pa, bx, by, cx, cy, rules, &yes);
            for (int i = 0; i < 4 && k + i < count; ++i) {
                if (other >> i & 1) {
                    CircleRecord circle;
                    accepted[k + i] =
                        AcceptThirdPoint(store, rules, a, from[k + i], to[k + i], &circle);
                } else {
                    accepted[k + i] = (yes >> i & 1) != 0;
                }
            }
        }
        return;
    }
#endif
    for (; k < count; ++k) {
        CircleRecord circle;
        accepted[k] = AcceptThirdPoint(store, rules, a, from[k], to[k], &circle);
    }
}

} // namespace blend::nn
