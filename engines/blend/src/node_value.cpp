// The natural-neighbour value of one grid node over the loaded neighbourhood.
#include "node_interpolation.h"
#include "node_tests_256.h"

#include "ovwin/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace blend::nn {
namespace {

constexpr double kEps = 1e-10;
constexpr double kCircleMargin = 1e-10;
constexpr double kSmallestCell = 1e-13;
constexpr double kNoShare = -1e-10; // the stolen area of a neighbour that gives nothing
constexpr double kFlatEdge = 1e-12;
constexpr double kSteepLine = 1e-9;
constexpr double kVerticalSlope = 1.1e9;
constexpr double kRatioLow = -1e-10, kRatioHigh = 1.0000000001;
constexpr double kExitLow = -1e-9, kExitHigh = 1.000000001;

double Slope(double dx, double dy) {
    return std::fabs(dx) <= std::fabs(dy) * kSteepLine ? kVerticalSlope : dy / dx;
}

// The most edges of a node cell the 256-bit tests take (CrossingsNear's bits).
constexpr size_t k256Edges = 32;

#if defined(__x86_64__)
// The widest vectors the node tests use: 512 and 256 bits where the processor has them, 0 for
// the portable tests.
int VectorBits(bool wide) {
    return !wide ? 0 : win::HasAvx512() ? 512 : win::HasAvx2() ? 256 : 0;
}
int vectorBits = VectorBits(true);
bool wideCells = vectorBits == 512;

// Whether a node cell of `edges` edges takes the 256-bit tests, which read its edges from the
// rows of its terms alone.
inline bool Takes256Tests(size_t edges) {
    return vectorBits == 256 && edges <= k256Edges;
}

// The circle test below for the triangles from k on, eight at a time by the same operations
// (each step rounded on its own); gives where the tests stopped, fewer than eight before loaded.
__attribute__((target("avx512f"))) size_t
FindCavityTrianglesWide(NeighbourhoodSet *set, Point2 node, size_t k, size_t loaded) {
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    constexpr __mmask8 kAll = 0xff;
    const __m512d nx = _mm512_set1_pd(node.x), ny = _mm512_set1_pd(node.y);
    const __m512d margin = _mm512_set1_pd(kCircleMargin);
    const double *cx = set->circleX.data(), *cy = set->circleY.data(), *cr = set->circleR.data();
    for (; k + 8 <= loaded; k += 8) {
        const __m512d r = _mm512_loadu_pd(cr + k);
        const __m512d dx = _mm512_maskz_sub_round_pd(kAll, nx, _mm512_loadu_pd(cx + k), kRound);
        const __m512d dy = _mm512_maskz_sub_round_pd(kAll, ny, _mm512_loadu_pd(cy + k), kRound);
        const __mmask8 box = _mm512_mask_cmp_pd_mask(
            _mm512_cmp_pd_mask(_mm512_abs_pd(dx), r, _CMP_LT_OQ), _mm512_abs_pd(dy), r, _CMP_LT_OQ);
        if (box == 0)
            continue;
        const __m512d squares =
            _mm512_maskz_add_round_pd(kAll, _mm512_maskz_mul_round_pd(kAll, dx, dx, kRound),
                                      _mm512_maskz_mul_round_pd(kAll, dy, dy, kRound), kRound);
        const __m512d d = _mm512_maskz_sqrt_round_pd(kAll, squares, kRound);
        const __m512d reach = _mm512_maskz_sub_round_pd(kAll, r, margin, kRound);
        for (unsigned in = _mm512_mask_cmp_pd_mask(box, reach, d, _CMP_GT_OQ); in != 0;
             in &= in - 1)
            set->destroyed.push_back(k + static_cast<size_t>(__builtin_ctz(in)));
    }
    return k;
}
#endif

uint32_t FindCavityTriangles(NeighbourhoodSet *set, Point2 node) {
    const size_t loaded = set->triangles.size();
    if (loaded > set->listCapacity) {
        if (loaded > kTriangleLimit)
            return kCavityLists;
        try {
            set->destroyed.reserve(2 * loaded);
            set->boundary.reserve(2 * loaded);
        } catch (const std::bad_alloc &) {
            return kCavityLists;
        }
        set->listCapacity = 2 * loaded;
    }
    size_t k = set->tested;
#if defined(__x86_64__)
    if (wideCells)
        k = FindCavityTrianglesWide(set, node, k, loaded);
    else if (vectorBits == 256)
        k = v256::FindCavityTriangles(set, node, k, loaded, kCircleMargin);
#endif
#if defined(__SSE2__)
    // Two circles at a time, by the same operations as below.
    const __m128d nx = _mm_set1_pd(node.x), ny = _mm_set1_pd(node.y);
    const __m128d sign = _mm_set1_pd(-0.0), margin = _mm_set1_pd(kCircleMargin);
    const NeighbourTriangle *tri = set->triangles.data();
    for (; k + 2 <= loaded; k += 2) {
        const NeighbourTriangle &t0 = tri[k], &t1 = tri[k + 1];
        const __m128d r = _mm_set_pd(t1.r, t0.r);
        const __m128d dx = _mm_sub_pd(nx, _mm_set_pd(t1.cx, t0.cx));
        const __m128d dy = _mm_sub_pd(ny, _mm_set_pd(t1.cy, t0.cy));
        const __m128d box = _mm_and_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, dx), r),
                                       _mm_cmplt_pd(_mm_andnot_pd(sign, dy), r));
        const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
        const int in = _mm_movemask_pd(_mm_and_pd(box, _mm_cmpgt_pd(_mm_sub_pd(r, margin), d)));
        if (in & 1)
            set->destroyed.push_back(k);
        if (in & 2)
            set->destroyed.push_back(k + 1);
    }
#endif
    set->tested = k;
    for (; set->tested < loaded; ++set->tested) {
        const NeighbourTriangle &t = set->triangles[set->tested];
        const double dx = node.x - t.cx, dy = node.y - t.cy;
        if (((std::fabs(dx) < t.r) & (std::fabs(dy) < t.r)) &&
            t.r - kCircleMargin > std::sqrt(dx * dx + dy * dy))
            set->destroyed.push_back(set->tested);
    }
    return 0;
}

// A cavity edge's two ends as one number.
inline uint64_t EdgeBits(const CavityEdge &e) {
    static_assert(sizeof(CavityEdge) == sizeof(uint64_t), "two ends side by side");
    uint64_t bits;
    std::memcpy(&bits, &e, sizeof bits);
    return bits;
}

// Whether b[0 .. n - 1] holds two edges from one point. Points that fall on distinct bits of
// a 128-bit print are distinct; only a shared bit asks for the pairs.
__attribute__((always_inline)) inline bool TwoEdgesFromOnePoint(const CavityEdge *b, size_t n) {
    uint64_t print[2] = {0, 0};
    bool shared = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t bit = (static_cast<uint32_t>(b[i].from) * 0x9E3779B1u) >> 25;
        const uint64_t mask = uint64_t{1} << (bit & 63);
        shared |= (print[bit >> 6] & mask) != 0;
        print[bit >> 6] |= mask;
    }
    bool twice = false;
    if (shared)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                twice |= b[i].from == b[j].from;
    return twice;
}

// Chains the boundary b[0 .. n - 1], whose edges start at distinct points, from its first
// edge: edge k becomes the first edge from k on that starts where edge k - 1 ends.
// *incomplete when the chain closes before its end; kBrokenCavity when it cannot go on.
uint32_t ChainBoundary(CavityEdge *b, size_t n, bool *incomplete) {
    for (size_t k = 1; k + 1 < n; ++k) {
        size_t next = k;
        while (next < n && b[next].from != b[k - 1].to)
            ++next;
        if (next < n) {
            std::swap(b[k], b[next]);
        } else if (b[k - 1].to == b[0].from) {
            *incomplete = true; // more than one loop
            return 0;
        } else {
            return kBrokenCavity;
        }
    }
    return 0;
}

// Adds the new destroyed triangles' edges to the boundary (a shared edge cancels) and chains
// it; *incomplete when the cavity is not one loop yet.
uint32_t TraceCavityBoundaryOneByOne(NeighbourhoodSet *set, bool *incomplete) {
    std::vector<CavityEdge> &b = set->boundary;
    // A cancelled edge is marked (no id is negative) and the marks are swept out at the end,
    // which leaves the others in the order erasing them one by one would.
    constexpr int32_t kCancelled = -1;
    bool cancelled = false;
    for (; set->traced < set->destroyed.size(); ++set->traced) {
        const int32_t *id = set->triangles[set->destroyed[set->traced]].ids;
        if (id[0] == id[1] || id[1] == id[2] || id[0] == id[2])
            continue;
        for (int e = 0; e < 3; ++e) {
            const CavityEdge edge{id[e], id[(e + 1) % 3]};
            // Both ends compared at once, as one number.
            const uint64_t wanted = EdgeBits({edge.to, edge.from});
            CavityEdge *reversed = b.data(), *end = reversed + b.size();
            while (reversed != end && EdgeBits(*reversed) != wanted)
                ++reversed;
            if (reversed != end) {
                reversed->from = reversed->to = kCancelled;
                cancelled = true;
            } else {
                b.push_back(edge);
            }
        }
    }
    if (cancelled)
        b.erase(std::remove_if(b.begin(), b.end(),
                               [](const CavityEdge &o) { return o.from == kCancelled; }),
                b.end());
    // Two edges from one point: the cavity is no single loop yet.
    const bool twice = TwoEdgesFromOnePoint(b.data(), b.size());
    *incomplete = twice;
    if (twice)
        return 0;
    return ChainBoundary(b.data(), b.size(), incomplete);
}

#if defined(__x86_64__)
// The trace above with every edge tested at once, side by side, for a set in which no loaded
// triangle repeats a directed edge, the boundary so far and the new triangles' edges filling
// at most Registers registers of four. Every edge is then there once: the trace one by one
// keeps the edges whose reverse is not there, in their order (the boundary so far never holds
// an edge with its reverse), and a new triangle that repeats a point adds none. The chain then
// follows each edge's end to the one edge that starts there; where it cannot, the edges are
// chained one by one, which leaves them as the trace one by one does.
template <size_t Registers>
__attribute__((target("avx2"))) uint32_t TraceAtOnce(NeighbourhoodSet *set, bool *incomplete) {
    constexpr size_t kPlaces = 4 * Registers;
    static_assert(kPlaces <= 32, "a bit per place");
    // The edges as EdgeBits gives them, and their reverses; the places past the last edge hold
    // all bits set, which is no edge.
    alignas(32) uint64_t key[kPlaces];
    alignas(32) uint64_t reversed[kPlaces];
    const __m256i none = _mm256_set1_epi64x(-1);
    for (size_t i = 0; i < kPlaces; i += 4)
        _mm256_store_si256(reinterpret_cast<__m256i *>(key + i), none);
    size_t n = 0;
    for (const CavityEdge &e : set->boundary) {
        key[n] = EdgeBits(e);
        reversed[n++] = EdgeBits({e.to, e.from});
    }
    for (; set->traced < set->destroyed.size(); ++set->traced) {
        const int32_t *id = set->triangles[set->destroyed[set->traced]].ids;
        const int32_t a = id[0], b = id[1], c = id[2];
        if (a == b || b == c || a == c)
            continue;
        key[n] = EdgeBits({a, b});
        reversed[n++] = EdgeBits({b, a});
        key[n] = EdgeBits({b, c});
        reversed[n++] = EdgeBits({c, b});
        key[n] = EdgeBits({c, a});
        reversed[n++] = EdgeBits({a, c});
    }
    __m256i edges[Registers];
    for (size_t j = 0; j < Registers; ++j)
        edges[j] = _mm256_load_si256(reinterpret_cast<const __m256i *>(key + 4 * j));
    // Bit i for an edge whose reverse is not there.
    uint32_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const __m256i r = _mm256_set1_epi64x(static_cast<long long>(reversed[i]));
        __m256i any = _mm256_cmpeq_epi64(edges[0], r);
        for (size_t j = 1; j < Registers; ++j)
            any = _mm256_or_si256(any, _mm256_cmpeq_epi64(edges[j], r));
        kept |= static_cast<uint32_t>(_mm256_testz_si256(any, any)) << i;
    }
    // Room for the edges, not zero-filled first as arrays of CavityEdge would be.
    alignas(8) unsigned char room[2][kPlaces * sizeof(CavityEdge)];
    auto *left = reinterpret_cast<CavityEdge *>(room[0]);
    size_t m = 0;
    for (uint32_t k = kept; k != 0; k &= k - 1)
        std::memcpy(static_cast<void *>(left + m++), key + __builtin_ctz(k), sizeof(CavityEdge));
    // The boundary's edges go in one by one, a few at most, where it has room.
    const auto store = [set](const CavityEdge *b, size_t n, uint32_t result) {
        std::vector<CavityEdge> &to = set->boundary;
        try {
            to.clear();
            if (to.capacity() >= n)
                for (size_t i = 0; i < n; ++i)
                    to.push_back(b[i]);
            else
                to.assign(b, b + n);
        } catch (const std::bad_alloc &) {
            return kCavityLists;
        }
        return result;
    };
    const bool twice = TwoEdgesFromOnePoint(left, m);
    *incomplete = twice;
    if (twice || m <= 2)
        return store(left, m, 0);
    // The first points of the edges, each in the low half of its place.
    const __m256i low = _mm256_set1_epi64x(0xffffffffll);
    __m256i starts[Registers];
    for (size_t j = 0; j < Registers; ++j)
        starts[j] = _mm256_and_si256(edges[j], low);
    auto *chain = reinterpret_cast<CavityEdge *>(room[1]);
    uint32_t at = static_cast<uint32_t>(__builtin_ctz(kept)), used = 1u << at;
    std::memcpy(static_cast<void *>(chain), key + at, sizeof(CavityEdge));
    for (size_t k = 1; k + 1 < m; ++k) {
        // The edges kept that start where the last one chained ends.
        const __m256i to = _mm256_set1_epi64x(static_cast<long long>(key[at] >> 32));
        uint32_t next = 0;
        for (size_t j = 0; j < Registers; ++j)
            next |= static_cast<uint32_t>(_mm256_movemask_pd(
                        _mm256_castsi256_pd(_mm256_cmpeq_epi64(starts[j], to))))
                    << (4 * j);
        next &= kept;
        // No edge starts there, or only one chained already: one by one from the start.
        if (next == 0 || (next & used) != 0) {
            const uint32_t result = ChainBoundary(left, m, incomplete);
            return store(left, m, result);
        }
        at = static_cast<uint32_t>(__builtin_ctz(next));
        used |= next;
        std::memcpy(static_cast<void *>(chain + k), key + at, sizeof(CavityEdge));
    }
    std::memcpy(static_cast<void *>(chain + m - 1), key + __builtin_ctz(kept & ~used),
                sizeof(CavityEdge));
    return store(chain, m, 0);
}
#endif

} // namespace

uint32_t TraceCavityBoundary(NeighbourhoodSet *set, bool *incomplete) {
#if defined(__x86_64__)
    if (vectorBits != 0 && !set->heldEdges.Repeated()) {
        const size_t places =
            set->boundary.size() + 3 * (set->destroyed.size() - set->traced);
        if (places <= 16)
            return TraceAtOnce<4>(set, incomplete);
        if (places <= 32)
            return TraceAtOnce<8>(set, incomplete);
    }
#endif
    return TraceCavityBoundaryOneByOne(set, incomplete);
}

namespace {

uint32_t BuildNodeCell(NeighbourhoodSet *set, Point2 node) {
    const std::vector<CavityEdge> &b = set->boundary;
    const size_t m = b.size();
    const auto fail = [set](uint32_t code) {
        set->cell.clear();
        set->cellEdges.clear();
        set->cellCount = 0;
        set->cellFlat = 0;
        return code;
    };
    const auto broken = [set, &b] {
        return std::any_of(b.begin(), b.end(),
                           [set](const CavityEdge &e) { return SlotOf(*set, e.from) < 0; });
    };
    // The buffers only grow: a node uses their first entries, as many as its cell asks for.
    const auto atLeast = [](auto &buffer, size_t size) {
        if (buffer.size() < size)
            buffer.resize(size);
    };
    try {
        atLeast(set->boundarySlots, m);
        atLeast(set->cell, m + 1);
        atLeast(set->cellEdges, m);
        set->cellStride = std::max<size_t>((m + 7) / 8 * 8, 8);
        atLeast(set->cellTerms, kCellTermCount * set->cellStride);
    } catch (const std::bad_alloc &) {
        return fail(broken() ? kBrokenCavity : kCavityLists);
    }
    int32_t *slots = set->boundarySlots.data();
    for (size_t k = 0; k < m; ++k) {
        slots[k] = SlotOf(*set, b[k].from);
        if (slots[k] < 0)
            return fail(kBrokenCavity);
    }
    const NeighbourPoint *points = set->points.data();
    Point2 *cell = set->cell.data();
    // The box over the closed cell, its vertices taken in order as they are made.
#if defined(__SSE2__)
    // x and y together: minpd(v, low) is v < low ? v : low, as std::min(low, v) is, NaN and
    // signed zeros alike; maxpd likewise.
    __m128d low = _mm_set1_pd(1e300), high = _mm_set1_pd(-1e300);
    const auto widen = [&](Point2 v) {
        const __m128d p = _mm_set_pd(v.y, v.x);
        low = _mm_min_pd(p, low);
        high = _mm_max_pd(p, high);
    };
#else
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    const auto widen = [&](Point2 v) {
        xmin = std::min(xmin, v.x);
        xmax = std::max(xmax, v.x);
        ymin = std::min(ymin, v.y);
        ymax = std::max(ymax, v.y);
    };
#endif
#if defined(__x86_64__)
    if (vectorBits != 0) {
        v256::CellCorners(node, points, slots, m, cell, &low, &high);
    } else
#endif
    {
        for (size_t k = 1; k <= m; ++k) {
            cell[k - 1] = CircumcentreOnly(node, points[size_t(slots[k - 1])].p,
                                           points[size_t(slots[k == m ? 0 : k])].p);
            widen(cell[k - 1]);
        }
    }
    if (m > 0) {
#if defined(__SSE2__)
        // As one pair, as the corners were stored.
        _mm_storeu_pd(&cell[m].x, _mm_loadu_pd(&cell[0].x));
#else
        cell[m] = cell[0];
#endif
        widen(cell[m]);
    }
#if defined(__SSE2__)
    const double xmin = _mm_cvtsd_f64(low), ymin = _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    const double xmax = _mm_cvtsd_f64(high), ymax = _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
#endif
    set->cellXmin = xmin;
    set->cellXmax = xmax;
    set->cellYmin = ymin;
    set->cellYmax = ymax;
    const double yMagnitude = std::max(std::fabs(ymin), std::fabs(ymax));
    CellEdge *edges = set->cellEdges.data();
    const size_t stride = set->cellStride;
    double *terms = set->cellTerms.data();
    double *lo = terms + kCellLo * stride, *hi = terms + kCellHi * stride;
    uint64_t flat = 0;
    // Twice the signed area, by the edges in order as they are made.
    double ring = 0;
    // With AVX2 and a cell the 256-bit tests take, the edges are kept in the rows alone (the
    // tests read nothing else of them); they are made four at a time, and the lanes past the
    // last edge leave terms in the padding up to the next multiple of four.
    size_t written = m;
#if defined(__x86_64__)
    const bool rowsOnly = Takes256Tests(m);
    if (rowsOnly) {
        flat = v256::CellEdgeTerms(cell, m, yMagnitude, terms, stride, &ring);
        written = (m + 3) / 4 * 4;
    }
#else
    constexpr bool rowsOnly = false;
#endif
    // Past the last cell's edges the rows of the same stride are padded already.
    const size_t padded =
        stride == set->paddedStride ? std::max(written, set->paddedFrom) : stride;
    for (size_t k = m; k < padded; ++k) {
        lo[k] = hi[k] = std::numeric_limits<double>::quiet_NaN();
        for (size_t t = kCellAx; t < kCellTermCount; ++t)
            terms[t * stride + k] = 0;
    }
    set->paddedStride = stride;
    set->paddedFrom = m;
    for (size_t k = 1; k <= m && !rowsOnly; ++k) {
        const Point2 a = cell[k - 1], b = cell[k];
        CellEdge &e = edges[k - 1];
        // a.x <= x < b.x or b.x <= x < a.x, as one range (empty for a vertical edge).
        e.lo = b.x < a.x ? b.x : a.x;
        e.hi = a.x < b.x ? b.x : a.x;
        e.ax = a.x;
        e.ay = a.y;
        e.by = b.y;
        e.dx = b.x - a.x;
        ring += e.dx * (a.y + b.y);
        e.dy = b.y - a.y;
        e.flat = std::fabs(e.dy) <= kFlatEdge;
        e.rise = e.dy / e.dx;
        e.slope = SlopeOfRise(e.dx, e.dy, e.rise);
        // Within the edge's x range |(x - a.x) dy/dx| stays below |dy|, and a point inside the
        // cell's box has |y| below the box's largest |y|.
        e.margin = 1e-12 * (std::fabs(e.ay) + std::fabs(e.dy) + yMagnitude);
        lo[k - 1] = e.lo;
        hi[k - 1] = e.hi;
        terms[kCellAx * stride + k - 1] = e.ax;
        terms[kCellAy * stride + k - 1] = e.ay;
        terms[kCellBy * stride + k - 1] = e.by;
        terms[kCellRise * stride + k - 1] = e.rise;
        terms[kCellMargin * stride + k - 1] = e.margin;
        terms[kCellSlope * stride + k - 1] = e.slope;
        if (k <= 64)
            flat |= static_cast<uint64_t>(e.flat) << (k - 1);
    }
    set->cellFlat = flat;
    set->cellCount = m;
    set->cellRingSum = ring;
    return 0;
}

// Whether v lies strictly inside the node cell's box, the four sides together as one test.
inline bool InsideCellBox(const NeighbourhoodSet &set, Point2 v) {
    return (v.x > set.cellXmin) & (v.x < set.cellXmax) & (v.y > set.cellYmin) &
           (v.y < set.cellYmax);
}

#if defined(__x86_64__)
// The count of InsideCellPastBox below for a cell of at most eight edges, all edges at once by
// the same comparisons and roundings (each step rounded on its own); an edge the first look
// leaves open takes the exact height, as below.
__attribute__((target("avx512f"))) inline int CrossingsBelowWide(const NeighbourhoodSet &set,
                                                                 Point2 v) {
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const size_t n = set.cellCount;
    const auto live = static_cast<__mmask8>((1u << n) - 1);
    const __m512d x = _mm512_set1_pd(v.x), y = _mm512_set1_pd(v.y);
    const __m512d lo = _mm512_maskz_loadu_pd(live, set.CellRow(kCellLo));
    const __m512d hi = _mm512_maskz_loadu_pd(live, set.CellRow(kCellHi));
    const __mmask8 holds = _mm512_mask_cmp_pd_mask(_mm512_mask_cmp_pd_mask(live, lo, x, _CMP_LE_OQ),
                                                   x, hi, _CMP_LT_OQ);
    const auto flat = static_cast<__mmask8>(holds & set.cellFlat);
    const auto sloped = static_cast<__mmask8>(holds & ~flat);
    int count = 0;
    if (flat) {
        const __m512d by = _mm512_maskz_loadu_pd(flat, set.CellRow(kCellBy));
        count += __builtin_popcount(_mm512_mask_cmp_pd_mask(flat, by, y, _CMP_LT_OQ));
    }
    if (sloped) {
        const __m512d ax = _mm512_maskz_loadu_pd(sloped, set.CellRow(kCellAx));
        const __m512d ay = _mm512_maskz_loadu_pd(sloped, set.CellRow(kCellAy));
        const __m512d rise = _mm512_maskz_loadu_pd(sloped, set.CellRow(kCellRise));
        const __m512d margin = _mm512_maskz_loadu_pd(sloped, set.CellRow(kCellMargin));
        const __m512d t = _mm512_maskz_sub_round_pd(sloped, x, ax, kRound);
        const __m512d near = _mm512_maskz_add_round_pd(
            sloped, ay, _mm512_maskz_mul_round_pd(sloped, t, rise, kRound), kRound);
        const __m512d low = _mm512_maskz_sub_round_pd(sloped, y, margin, kRound);
        const __m512d high = _mm512_maskz_add_round_pd(sloped, y, margin, kRound);
        const __mmask8 under = _mm512_mask_cmp_pd_mask(sloped, near, low, _CMP_LT_OQ);
        const __mmask8 over = _mm512_mask_cmp_pd_mask(sloped, near, high, _CMP_GT_OQ);
        count += __builtin_popcount(under);
        for (unsigned open = sloped & ~(under | over) & 0xffu; open != 0; open &= open - 1) {
            const CellEdge &e = set.cellEdges[static_cast<size_t>(__builtin_ctz(open))];
            const double h = e.ay + (v.x - e.ax) * e.dy / e.dx;
            count += h < v.y ? 1 : 0;
        }
    }
    return count;
}
#endif

bool InsideCellPastBoxPortable(const NeighbourhoodSet &set, Point2 v);


// InsideCell for a point known to lie inside the box.
inline bool InsideCellPastBox(const NeighbourhoodSet &set, Point2 v) {
#if defined(__x86_64__)
    if (wideCells && set.cellCount <= 8)
        return CrossingsBelowWide(set, v) % 2 == 1;
    if (Takes256Tests(set.cellCount))
        return v256::CrossingsBelow(set, v) % 2 == 1;
#endif
    return InsideCellPastBoxPortable(set, v);
}

// The same by the cell's edges one by one.
inline bool InsideCellPastBoxPortable(const NeighbourhoodSet &set, Point2 v) {
    // The height of the edge's line at v.x against v.y, for each edge whose x range holds v.x.
    const auto below = [&set, v](size_t k) {
        const CellEdge &e = set.cellEdges[k];
        if (e.flat)
            return e.by < v.y ? 1 : 0;
        // The height by the edge's dy/dx differs from the height below by a few roundings of
        // the same terms; far from v.y it decides alone.
        // Both sides are taken at once: which of them holds is hard to foresee, that one does
        // is nearly always so.
        const double t = v.x - e.ax, near = e.ay + t * e.rise;
        const bool under = near < v.y - e.margin, over = near > v.y + e.margin;
        if (under | over)
            return static_cast<int>(under);
        const double h = e.ay + t * e.dy / e.dx;
        return h < v.y ? 1 : 0;
    };
    const size_t n = set.cellCount;
    const double *lo = set.CellRow(kCellLo), *hi = set.CellRow(kCellHi);
    int count = 0;
    if (n <= 64) {
        // The ranges first, without a branch per edge; a few of them hold v.x.
        uint64_t holds = 0;
        size_t k = 0;
#if defined(__SSE2__)
        // Two ranges at a time, by the same comparisons.
        const __m128d x = _mm_set1_pd(v.x);
        for (; k + 2 <= n; k += 2) {
            const __m128d in = _mm_and_pd(_mm_cmple_pd(_mm_loadu_pd(lo + k), x),
                                          _mm_cmplt_pd(x, _mm_loadu_pd(hi + k)));
            holds |= static_cast<uint64_t>(_mm_movemask_pd(in)) << k;
        }
#endif
        for (; k < n; ++k)
            holds |= static_cast<uint64_t>((lo[k] <= v.x) & (v.x < hi[k])) << k;
        for (; holds != 0; holds &= holds - 1)
            count += below(static_cast<size_t>(__builtin_ctzll(holds)));
    } else {
        for (size_t k = 0; k < n; ++k)
            if (lo[k] <= v.x && v.x < hi[k])
                count += below(k);
    }
    return count % 2 == 1;
}

// InsideNodeCell, where the node cells test their old cells' vertices.
inline bool InsideCell(const NeighbourhoodSet &set, Point2 v) {
    return InsideCellBox(set, v) && InsideCellPastBox(set, v);
}

// True when the crossing CrossSlopeLines(p0, m, p2, c) gives lies farther than t from p2 in
// x, known without its division: the margin lies far above the rounding of either test.
inline bool CrossingSurelyAway(Point2 p0, double m, Point2 p2, double c, double t) {
    constexpr double tiny = 1e-9, huge = 1e9;
    // The branches of CrossSlopeLines without a division are left to it; the test is worked
    // out either way, one branch fewer.
    const bool divides =
        (std::fabs(m - c) >= tiny) & !(std::fabs(c) > huge) & !(std::fabs(m) > huge);
    const double n = p0.y - p2.y + p2.x * c - m * p0.x;
    const double d = c - m;
    const double at = p2.x * d;
    return divides & (std::fabs(n - at) >
                      t * std::fabs(d) * 1.000001 + 1e-12 * (std::fabs(n) + std::fabs(at)));
}

#if defined(__x86_64__)
// The node cell's edges (at most eight) whose lines the exit line of slope m through p0 may
// cross near their starts: bit k - 1 for edge k - 1 unless CrossingSurelyAway holds for it, by
// the same operations, all edges at once.
__attribute__((target("avx512f"))) inline unsigned CrossingsNearWide(const NeighbourhoodSet &set,
                                                              Point2 p0, double m) {
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const auto live = static_cast<__mmask8>((1u << set.cellCount) - 1);
    const __m512d px = _mm512_maskz_loadu_pd(live, set.CellRow(kCellAx));
    const __m512d py = _mm512_maskz_loadu_pd(live, set.CellRow(kCellAy));
    const __m512d c = _mm512_maskz_loadu_pd(live, set.CellRow(kCellSlope));
    const __m512d vm = _mm512_set1_pd(m);
    const __m512d tiny = _mm512_set1_pd(1e-9), huge = _mm512_set1_pd(1e9);
    const __m512d d = _mm512_maskz_sub_round_pd(live, c, vm, kRound);
    const __mmask8 divides = static_cast<__mmask8>(
        _mm512_mask_cmp_pd_mask(live, _mm512_abs_pd(d), tiny, _CMP_GE_OQ) &
        _mm512_mask_cmp_pd_mask(live, _mm512_abs_pd(c), huge, _CMP_NGT_UQ) &
        (std::fabs(m) > 1e9 ? 0 : 0xff));
    // n = p0.y - p2.y + p2.x c - m p0.x, at = p2.x d.
    const __m512d n = _mm512_maskz_sub_round_pd(
        live,
        _mm512_maskz_add_round_pd(live,
                                  _mm512_maskz_sub_round_pd(live, _mm512_set1_pd(p0.y), py, kRound),
                                  _mm512_maskz_mul_round_pd(live, px, c, kRound), kRound),
        _mm512_maskz_mul_round_pd(live, vm, _mm512_set1_pd(p0.x), kRound), kRound);
    const __m512d at = _mm512_maskz_mul_round_pd(live, px, d, kRound);
    const __m512d gap = _mm512_abs_pd(_mm512_maskz_sub_round_pd(live, n, at, kRound));
    const __m512d allowed = _mm512_maskz_add_round_pd(
        live,
        _mm512_maskz_mul_round_pd(
            live, _mm512_maskz_mul_round_pd(live, _mm512_set1_pd(set.t1), _mm512_abs_pd(d), kRound),
            _mm512_set1_pd(1.000001), kRound),
        _mm512_maskz_mul_round_pd(
            live, _mm512_set1_pd(1e-12),
            _mm512_maskz_add_round_pd(live, _mm512_abs_pd(n), _mm512_abs_pd(at), kRound), kRound),
        kRound);
    const __mmask8 away =
        static_cast<__mmask8>(divides & _mm512_mask_cmp_pd_mask(live, gap, allowed, _CMP_GT_OQ));
    return static_cast<unsigned>(live & ~away);
}
#endif

// The part of a neighbour's old cell that the node's cell takes, doubled, or kNoShare; Bits 512
// for a cell of at most eight edges, compiled for the 512-bit vectors, 256 for one of at most
// k256Edges, compiled for AVX2.
template <int Bits>
__attribute__((always_inline)) inline uint32_t StolenAreaOf(const NeighbourhoodSet &set,
                                                            const NeighbourPoint &q,
                                                            double *area) {
    const Point2 *v = set.vertices.data() + q.vertexStart;
    const size_t l = q.vertexCount - 1;
    const auto next = [l](size_t i) { return i == l ? size_t{0} : i + 1; };
    // The scans below meet some vertices twice; each is tested once, and the closing vertex,
    // when it repeats the first, by the first.
    constexpr size_t kKnown = 64;
    uint64_t tested = 0, inCell = 0;
    const bool closes = q.closes;
    // The box test of the first vertices at once, without a branch each: a vertex outside the
    // box is outside the cell.
    const size_t boxed = std::min(l + 1, kKnown);
    uint64_t inBox = 0;
#if defined(__x86_64__)
    if constexpr (Bits != 0) {
        inBox = v256::InsideCellBoxes(set, v, boxed);
    } else
#endif
    {
#if defined(__SSE2__)
        // x and y of a vertex against the box's low and high corners together.
        const __m128d low = _mm_set_pd(set.cellYmin, set.cellXmin);
        const __m128d high = _mm_set_pd(set.cellYmax, set.cellXmax);
        for (size_t i = 0; i < boxed; ++i) {
            const __m128d p = _mm_set_pd(v[i].y, v[i].x);
            const int in =
                _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(p, low), _mm_cmplt_pd(p, high)));
            inBox |= static_cast<uint64_t>(in == 3) << i;
        }
#else
        for (size_t i = 0; i < boxed; ++i)
            inBox |= static_cast<uint64_t>(InsideCellBox(set, v[i])) << i;
#endif
    }
    const auto PastBox = [&set](Point2 p) {
#if defined(__x86_64__)
        if constexpr (Bits == 512)
            return CrossingsBelowWide(set, p) % 2 == 1;
        if constexpr (Bits == 256)
            return v256::CrossingsBelow(set, p) % 2 == 1;
#endif
        return InsideCellPastBoxPortable(set, p);
    };
    const auto inside = [&](size_t i) {
        if (i == l && closes)
            i = 0;
        if (i >= kKnown)
            return InsideCell(set, v[i]);
        if ((inBox >> i & 1) == 0)
            return false;
        if ((tested >> i & 1) == 0) {
            tested |= uint64_t{1} << i;
            inCell |= static_cast<uint64_t>(PastBox(v[i])) << i;
        }
        return (inCell >> i & 1) != 0;
    };
    // The first vertex inside: only those inside the box are tested further, in order; past
    // the first kKnown one by one.
    size_t first = boxed;
    for (uint64_t candidates = inBox; candidates != 0; candidates &= candidates - 1) {
        const auto next = static_cast<size_t>(__builtin_ctzll(candidates));
        if (inside(next)) {
            first = next;
            break;
        }
    }
    if (first == boxed)
        while (first <= l && !inside(first))
            ++first;
    if (first > l) {
        if (set.depth == set.rings)
            return kBadExitEdge;
        *area = kNoShare;
        return 0;
    }
    size_t f = first;
    if (first == 0 && l > 0)
        for (size_t i = l - 1; i > 0 && inside(i); --i)
            f = i;
    size_t last = f;
    for (;;) {
        const size_t n = next(last);
        if (!inside(n))
            break;
        last = n;
        if (last == f)
            return kOldCellInside;
    }
    if (last == l && f == 0)
        last = f;

    // The exit edge, from the last inside vertex past any vertex on top of it.
    const Point2 e0 = v[last];
    size_t e = next(last);
    int wraps = last == l ? 1 : 0;
    while (std::fabs(v[e].x - e0.x) < kEps && std::fabs(v[e].y - e0.y) < kEps) {
        if (e == l && ++wraps >= 2)
            return kBadExitEdge;
        e = next(e);
    }
    const Point2 e1 = v[e];
    const double ex = e1.x - e0.x, ey = e1.y - e0.y;
    const double m = Slope(ex, ey);
    const bool onX = std::fabs(ex) >= std::fabs(ey);

    const std::vector<Point2> &c = set.cell;
    // Whether the exit edge leaves through the node cell's edge k - 1, at its start; the area
    // then goes to *area.
    const auto exitsAt = [&](size_t k) {
        const Point2 a = c[k - 1], b = c[k];
        const Point2 i = CrossSlopeLines(e0, m, a, set.CellRow(kCellSlope)[k - 1]);
        if (!(std::fabs(i.x - a.x) <= set.t1 && std::fabs(i.y - a.y) <= set.t1))
            return false;
        const bool nearX =
            std::fabs(i.x - b.x) <= set.t2 || std::fabs(i.x - a.x) < std::fabs(i.x - b.x);
        const bool nearY =
            std::fabs(i.y - b.y) <= set.t2 || std::fabs(i.y - a.y) < std::fabs(i.y - b.y);
        if (!nearX || !nearY)
            return false;
        const double t = onX ? (i.x - e0.x) / ex : (i.y - e0.y) / ey;
        if (!(t > kExitLow && t < kExitHigh))
            return false;
        // c[k-1] -> c[k] -> F -> ... -> L -> c[k-1].
        double s = (b.x - a.x) * (a.y + b.y);
        Point2 prev = b;
        for (size_t j = f;; j = next(j)) {
            s += (v[j].x - prev.x) * (prev.y + v[j].y);
            prev = v[j];
            if (j == last)
                break;
        }
        s += (a.x - prev.x) * (prev.y + a.y);
        *area = s;
        return true;
    };
#if defined(__x86_64__)
    if constexpr (Bits == 512) {
        for (unsigned open = CrossingsNearWide(set, e0, m); open != 0; open &= open - 1)
            if (exitsAt(static_cast<size_t>(__builtin_ctz(open)) + 1))
                return 0;
        *area = kNoShare;
        return 0;
    }
    if constexpr (Bits == 256) {
        for (uint32_t open = v256::CrossingsNear(set, e0, m); open != 0; open &= open - 1)
            if (exitsAt(static_cast<size_t>(__builtin_ctz(open)) + 1))
                return 0;
        *area = kNoShare;
        return 0;
    }
#endif
    for (size_t k = 1; k <= set.cellCount; ++k) {
        if (CrossingSurelyAway(e0, m, c[k - 1], set.CellRow(kCellSlope)[k - 1], set.t1))
            continue;
        if (exitsAt(k))
            return 0;
    }
    *area = kNoShare;
    return 0;
}

// What the node's neighbours give: the cell's doubled area s (less 1e-10 when a neighbour
// gives nothing), the doubled areas taken from the old cells, the sums of the weights and of
// the weighted values, and the own point's weighted value and weight (-1, 0 without).
struct NodeSums {
    double s = 0, a = 0, b = 0, c = 0, t0 = -1, w0 = 0;
};

// The stolen area and weight of each neighbour in the order of the cell's edges, up to the
// first that gives nothing; Bits as for StolenAreaOf.
template <int Bits>
__attribute__((always_inline)) inline uint32_t WeighNeighboursOf(const NeighbourhoodSet &set,
                                                                 Point2 node, NodeSums *sums) {
    double s = sums->s, a = 0, b = 0, c = 0, t0 = -1, w0 = 0;
    const int32_t *slots = set.boundarySlots.data();
    for (size_t k = 0; k < set.cellCount; ++k) {
        const int32_t slot = slots[k];
        if (slot < 0 || set.points[size_t(slot)].vertexCount == 0)
            continue;
        const NeighbourPoint &q = set.points[size_t(slot)];
        double stolen;
        if (uint32_t code = StolenAreaOf<Bits>(set, q, &stolen))
            return code;
        if (stolen <= kNoShare) {
            if (stolen != kNoShare)
                return kNegativeStolenArea;
            s -= 1e-10;
            break;
        }
        if (q.value >= 0) {
            double w = stolen / s;
            if (set.hermitian)
                w = w * w * (3 - 2 * w);
            double t = q.value;
            if (set.method == 2)
                t += q.slope.gx * (node.x - q.p.x) + q.slope.gy * (node.y - q.p.y);
            c += w * t;
            b += w;
            if (set.skewness != 0 && slot == 0) {
                t0 = w * t;
                w0 = w;
            }
        }
        a += stolen;
    }
    *sums = {s, a, b, c, t0, w0};
    return 0;
}

uint32_t WeighNeighboursPortable(const NeighbourhoodSet &set, Point2 node, NodeSums *sums) {
    return WeighNeighboursOf<0>(set, node, sums);
}

#if defined(__x86_64__)
__attribute__((target("avx512f"), flatten)) uint32_t
WeighNeighboursWide(const NeighbourhoodSet &set, Point2 node, NodeSums *sums) {
    return WeighNeighboursOf<512>(set, node, sums);
}

__attribute__((target("avx2"), flatten)) uint32_t
WeighNeighbours256(const NeighbourhoodSet &set, Point2 node, NodeSums *sums) {
    return WeighNeighboursOf<256>(set, node, sums);
}
#endif

// The node cell's size chooses the tests for all its neighbours, as StolenAreaOf's Bits.
uint32_t WeighNeighbours(const NeighbourhoodSet &set, Point2 node, NodeSums *sums) {
#if defined(__x86_64__)
    if (wideCells && set.cellCount <= 8)
        return WeighNeighboursWide(set, node, sums);
    if (Takes256Tests(set.cellCount))
        return WeighNeighbours256(set, node, sums);
#endif
    return WeighNeighboursPortable(set, node, sums);
}

// Reads the ring of a loaded point and adds the outer triangle across its first boundary
// edge, with the point on the far side, when that point is not loaded yet.
uint32_t AddTriangleAtPoint(const NaturalNeighbourRun &run, NeighbourhoodSet *set, size_t slot,
                            bool *added) {
    const int32_t id = set->points[slot].id;
    const auto starts = [id](const CavityEdge &e) { return e.from == id; };
    if (std::none_of(set->boundary.begin(), set->boundary.end(), starts))
        return 0;
    RingView ring;
    if (uint32_t code = ViewRing(run, set, static_cast<uint32_t>(id), &ring))
        return code;
    const int32_t *ids = ring.ids, *end = ring.ids + ring.count;
    for (const CavityEdge &e : set->boundary) {
        if (e.from != id)
            continue;
        const int32_t *j = std::find(ids + (ring.count == 0 ? 0 : 1), end, e.to);
        if (j == end)
            continue;
        const size_t at = static_cast<size_t>(j - ids);
        const int32_t far = ids[at - 1];
        if (SlotOf(*set, far) >= 0)
            return 0;
        if (uint32_t code = AddTriangle(set, id, far, e.to, ring.Centre(at - 1)))
            return code;
        *added = true;
        return AddPoint(run, set, far);
    }
    return 0;
}

uint32_t AddTrianglesBeyondCavity(const NaturalNeighbourRun &run, NeighbourhoodSet *set,
                                  bool *added) {
    NeighbourSpan span;
    std::vector<int32_t> &ring = set->ringIds;
    std::vector<CentreRecord> &centres = set->ringCentres;
    std::vector<CavityEdge> &edges = set->boundaryCopy;
    try {
        edges.assign(set->boundary.begin(), set->boundary.end());
    } catch (const std::bad_alloc &) {
        return kNeighbourhoodMemory;
    }
    for (const CavityEdge &e : edges) {
        const int32_t b = e.from, a = e.to;
        if (set->heldEdges.Contains(EdgeKey(a, b)))
            continue;
        if (uint32_t code = ReadRing(run, static_cast<uint32_t>(b), &span, &ring, &centres))
            return code;
        if (ring.size() < 2)
            continue;
        const auto k = std::find(ring.begin() + 1, ring.end(), a);
        if (k == ring.end())
            continue;
        const size_t at = static_cast<size_t>(k - ring.begin());
        const int32_t far = ring[at - 1];
        if (uint32_t code = AddTriangle(set, b, far, a, centres[at - 1]))
            return code;
        *added = true;
        if (SlotOf(*set, far) < 0)
            if (uint32_t code = AddPoint(run, set, far))
                return code;
    }
    return 0;
}

uint32_t ExpandNeighbourhood(const NaturalNeighbourRun &run, NeighbourhoodSet *set) {
    const size_t before = set->points.size();
    bool added = false;
    for (size_t s = set->layerBegin; s < set->layerEnd && s < before; ++s)
        if (uint32_t code = AddTriangleAtPoint(run, set, s, &added))
            return code;
    if (set->points.size() == before)
        if (uint32_t code = AddTrianglesBeyondCavity(run, set, &added))
            return code;
    if (!added)
        for (size_t s = 0; s < set->points.size(); ++s)
            if (uint32_t code = AddTriangleAtPoint(run, set, s, &added))
                return code;
    if (set->points.size() > before) {
        set->layerBegin = before;
        set->layerEnd = set->points.size();
    }
    if (uint32_t code = LoadPointData(run, set))
        return code;
    ++set->depth;
    return 0;
}

} // namespace

uint32_t LoadOuterLayer(const NaturalNeighbourRun &run, NeighbourhoodSet *set) {
    const size_t loaded = set->triangles.size();
    if (loaded > kOuterLayerLimit)
        return 0;
    const size_t before = set->points.size();
    for (size_t j = 0; j < loaded; ++j)
        for (int e = 0; e < 3; ++e) {
            const int32_t *id = set->triangles[j].ids;
            const int32_t from = id[e], to = id[e == 2 ? 0 : e + 1];
            // A side whose neighbour is loaded, also one loaded by this layer, is inside.
            if (set->heldEdges.Contains(EdgeKey(to, from)))
                continue;
            // The triangle beyond from -> to is (from, far, to) in from's ring.
            RingView ring;
            if (uint32_t code = ViewRing(run, set, static_cast<uint32_t>(from), &ring))
                return code;
            if (ring.count < 2)
                continue;
            const int32_t *end = ring.ids + ring.count;
            const int32_t *k = std::find(ring.ids + 1, end, to);
            if (k == end)
                continue;
            const size_t at = static_cast<size_t>(k - ring.ids);
            const int32_t far = ring.ids[at - 1];
            if (uint32_t code = AddTriangle(set, from, far, to, ring.Centre(at - 1)))
                return code;
            if (SlotOf(*set, far) < 0)
                if (uint32_t code = AddPoint(run, set, far))
                    return code;
        }
    if (set->points.size() > before) {
        set->layerBegin = before;
        set->layerEnd = set->points.size();
    }
    return LoadPointData(run, set);
}

void UseWideVectors(bool on) {
#if defined(__x86_64__)
    vectorBits = VectorBits(on);
    wideCells = vectorBits == 512;
#else
    (void)on;
#endif
}

bool UseVectorBits(int bits) {
#if defined(__x86_64__)
    const bool has =
        bits == 0 || (bits == 256 && win::HasAvx2()) || (bits == 512 && win::HasAvx512());
    if (has) {
        vectorBits = bits;
        wideCells = bits == 512;
    }
    return has;
#else
    return bits == 0;
#endif
}

bool InsideNodeCell(const NeighbourhoodSet &set, Point2 v) {
    return InsideCell(set, v);
}

bool SkewnessRayPosition(Point2 p0, Point2 node, const std::vector<Point2> &polygon,
                         double *ratio) {
    const double dx = node.x - p0.x, dy = node.y - p0.y;
    const double m = Slope(dx, dy);
    const bool onY = std::fabs(dx) <= std::fabs(dy);
    for (size_t k = 1; k < polygon.size(); ++k) {
        const Point2 a = polygon[k - 1], b = polygon[k];
        const double ex = b.x - a.x, ey = b.y - a.y;
        if (!(std::fabs(ex) > kEps || std::fabs(ey) > kEps))
            continue;
        const Point2 x = CrossWithSlopeLine(p0, m, a, b);
        // The crossing must lie on the edge itself, between its two ends.
        const bool alongX = std::fabs(ex) >= std::fabs(ey);
        const double len = std::fabs(alongX ? ex : ey);
        const double fromA = std::fabs(alongX ? x.x - a.x : x.y - a.y);
        const double fromB = std::fabs(alongX ? x.x - b.x : x.y - b.y);
        if (!(fromA <= len && fromB <= len))
            continue;
        const double r = onY ? dy / (x.y - p0.y) : dx / (x.x - p0.x);
        if (r > kRatioLow && r < kRatioHigh) {
            *ratio = r;
            return true;
        }
    }
    return false;
}

uint32_t InterpolateNode(const NaturalNeighbourRun &run, NeighbourhoodSet *set, Point2 node,
                         float *value) {
    for (;;) {
        if (uint32_t code = FindCavityTriangles(set, node))
            return code;
        bool incomplete = false;
        if (uint32_t code = TraceCavityBoundary(set, &incomplete))
            return code;
        if (!incomplete) {
            if (uint32_t code = BuildNodeCell(set, node))
                return code;
            NodeSums sums;
            sums.s = set->cellRingSum;
            if (sums.s > kSmallestCell)
                if (uint32_t code = WeighNeighbours(*set, node, &sums))
                    return code;
            double s = sums.s;
            const double a = sums.a, t0 = sums.t0, w0 = sums.w0;
            double b = sums.b, c = sums.c;
            if (!(std::fabs(s - a) > 10 * kEps || s < 0)) {
                if (b >= kEps) {
                    if (const double k = set->skewness; k != 0) {
                        if (t0 == -1)
                            return kSkewnessWithoutOwn;
                        double x;
                        if (!SkewnessRayPosition(set->points[0].p, node, set->own, &x))
                            return kSkewnessRayMissed;
                        const double f = (1 - x) * k;
                        if (k > 0) {
                            c = (c - t0) + (1 + f) * t0;
                            b = (b - w0) + (1 + f) * w0;
                        } else {
                            c = t0 + (1 - f) * (c - t0);
                            b = w0 + (1 - f) * (b - w0);
                        }
                    }
                    *value = static_cast<float>(c / b);
                } else {
                    *value = set->points[0].value;
                }
                return 0;
            }
        }
        if (set->depth > static_cast<int32_t>(set->points.size()))
            return kWideningTooDeep;
        if (uint32_t code = ExpandNeighbourhood(run, set))
            return code;
    }
}

} // namespace blend::nn
