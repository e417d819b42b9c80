#include "sector_search.h"

#include "gridding_job.h"
#include "ovwin/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace field {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The diagonal of the normalised square: no plain point can be farther.
const double kPlainNearestStart = 2.0 * std::sqrt(2.0);
constexpr double kEarthNearestStart = 1e37;

// Squared distances at or above this give a distance at or above the bound; without a safe
// square (tiny, huge or not a number) every distance is taken and tested exactly.
inline double SquaredAbove(double bound) {
    if (bound >= 1e-100 && bound <= 1e100)
        return bound * bound * (1.0 + 1e-9);
    return std::numeric_limits<double>::infinity();
}


bool g_wide = win::HasAvx512();

// Fills a vector with n values, with room for a cache line to spare after them. The searches
// of a job are made one after another on one thread, so their small vectors lie side by side;
// each is written for every point taken, on a thread of its own, and two of them sharing a
// cache line would make their threads wait on each other.
template <typename T> void AssignPadded(std::vector<T> *v, size_t n, const T &value) {
    constexpr size_t kSpare = (64 + sizeof(T) - 1) / sizeof(T);
    if (v->capacity() < n + kSpare) {
        std::vector<T> fresh;
        fresh.reserve(n + kSpare);
        v->swap(fresh);
    }
    v->assign(n, value);
}

} // namespace

void UseWideScans(bool wide) {
    g_wide = wide && win::HasAvx512();
}

uint32_t DerivedCapacity(uint32_t pointCount, uint32_t largestBucketCount, uint16_t sectors) {
    uint32_t reach = largestBucketCount >= 16384 ? 65535u : 4u * largestBucketCount;
    return std::min(pointCount, reach) / std::max<uint16_t>(sectors, 1) + 1;
}

ApiErrorCode SectorSearch::Init(const SearchSettings &settings, uint32_t pointCount, bool earth) {
    settings_ = settings;
    earth_ = earth;
    if (settings_.sectors < 1)
        settings_.sectors = 1;
    try {
        if (earth) {
            settings_.sectors = 1;
            settings_.capacity = std::max<uint32_t>(pointCount, 1);
        }
        settings_.capacity = std::max<uint32_t>(settings_.capacity, 1);
        AssignPadded(&sectors_, settings_.sectors, SectorRecord{});
        const size_t slots = size_t{settings_.sectors} * settings_.capacity;
        AssignPadded(&distance_, slots, 0.0);
        AssignPadded(&value_, slots, 0.0f);
        AssignPadded(&point_, slots, int32_t{0});
    } catch (const std::bad_alloc &) {
        return kCandidateMemory;
    }
    rowStrip_ = -1;
    return 0;
}

void SectorSearch::Reset() {
    std::fill(sectors_.begin(), sectors_.end(), SectorRecord{0, 0, 0.0});
    nearest_ = kPlainNearestStart;
    found_ = 0;
    fullSectors_ = 0;
    Tighten();
}

void SectorSearch::Tighten() {
    double bound = settings_.radius;
    if (AllFull()) {
        double farthest = 0;
        for (const SectorRecord &s : sectors_)
            farthest = std::max(farthest, s.farDistance);
        bound = std::min(bound, farthest);
    }
    bound_ = bound;
    boundSquaredAbove_ = SquaredAbove(bound);
}

uint16_t SectorSearch::SectorOf(double dx, double dy) const {
    const uint16_t n = settings_.sectors;
    if (n == 4 && settings_.orientation < 0.0001) {
        if (dy >= 0)
            return dx >= 0 ? 0 : 1;
        return dx < 0 ? 2 : 3;
    }
    // A point on an axis through the node is moved off it, so that atan2 never sees two
    // zeros: a point at the node counts as lying just west of it.
    if (std::fabs(dx) < 1e-5 || std::fabs(dy) < 1e-5) {
        if (std::fabs(dx) >= 1e-5)
            dy = dy > 0 ? dy + 1e-5 : dy - 1e-5;
        else
            dx = dx > 0 ? dx + 1e-5 : dx - 1e-5;
    }
    double angle = std::atan2(dy, dx) - settings_.orientation;
    if (angle < 0)
        angle += 2.0 * kPi;
    double s = std::floor(angle / settings_.sectorAngle);
    if (!(s < n) || !(s >= 0))
        return 0;
    return static_cast<uint16_t>(s);
}

namespace {

// The first of n slots holding the largest distance, and that distance.
inline uint32_t FirstFarthest(const double *dist, uint32_t n, double *farthest) {
    uint32_t far = 0;
    double m = dist[0];
    for (uint32_t i = 1; i < n; ++i) {
        const bool beyond = dist[i] > m;
        far = beyond ? i : far;
        m = beyond ? dist[i] : m;
    }
    *farthest = m;
    return far;
}

} // namespace

inline __attribute__((always_inline)) void SectorSearch::Take(double d, double dx, double dy,
                                                              float zn, int32_t point) {
    nearest_ = std::min(nearest_, d);
    const uint32_t cap = settings_.capacity;
    const uint16_t s = settings_.sectors == 1 ? 0 : SectorOf(dx, dy);
    SectorRecord &rec = sectors_[s];
    const size_t base = size_t{s} * cap;
    if (rec.count < cap) {
        const size_t at = base + rec.count;
        distance_[at] = d;
        value_[at] = zn;
        point_[at] = point;
        if (d > rec.farDistance) {
            rec.farDistance = d;
            rec.farSlot = rec.count;
        }
        ++rec.count;
        ++found_;
        if (rec.count == cap && ++fullSectors_ == settings_.sectors)
            Tighten();
    } else if (d < rec.farDistance) {
        // The farthest gives way; among equal distances the first slot counts as farthest.
        const size_t at = base + rec.farSlot;
        distance_[at] = d;
        value_[at] = zn;
        point_[at] = point;
        rec.farSlot = FirstFarthest(distance_.data() + base, cap, &rec.farDistance);
        if (AllFull())
            Tighten();
    }
}

namespace {

// The points of one bucket straight from the index.
struct BucketPoints {
    const double *x, *y;
    const int32_t *order;
    const float *z;
    double nodeY;
    double X(uint32_t k) const { return x[k]; }
    double Dy(uint32_t k) const { return y[k] - nodeY; }
    double Dy2(uint32_t k) const {
        const double dy = y[k] - nodeY;
        return dy * dy;
    }
    int32_t Point(uint32_t k) const { return order[k]; }
    float Value(uint32_t k) const { return z[order[k]]; }
};

// The points of one bucket that lie within the radius of the row, with dy worked out and
// their numbers and values beside them.
struct StripPoints {
    const double *x, *dy, *dy2;
    const int32_t *point;
    const float *value;
    double X(uint32_t k) const { return x[k]; }
    double Dy(uint32_t k) const { return dy[k]; }
    double Dy2(uint32_t k) const { return dy2[k]; }
    int32_t Point(uint32_t k) const { return point[k]; }
    float Value(uint32_t k) const { return value[k]; }
};

} // namespace

namespace {

// Phase one of a strip scan: every point's squared distance from the node, dx x dx + dy2 as
// in the one-by-one scan, and those below the limit written in order at measure and pick.
// Both take sixteen places past the last one picked. The count picked.
uint32_t PickPortable(const double *x, const double *dy2, uint32_t n, double nodeX, double limit,
                      double *measure, uint32_t *pick) {
    uint32_t picked = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const double dx = x[k] - nodeX;
        const double m = dx * dx + dy2[k];
        measure[picked] = m;
        pick[picked] = k;
        picked += m < limit;
    }
    return picked;
}

#if defined(__x86_64__)
// The same eight points at a time. Each operation is rounded on its own (the explicit rounding
// forms are never fused into a multiply-add), so the squares are those of PickPortable.
__attribute__((target("avx512f"))) uint32_t PickWide(const double *x, const double *dy2, uint32_t n,
                                                     double nodeX, double limit, double *measure,
                                                     uint32_t *pick) {
    constexpr int kRound = _MM_FROUND_CUR_DIRECTION;
    const __m512d vx = _mm512_set1_pd(nodeX), vl = _mm512_set1_pd(limit);
    __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i eight = _mm512_set1_epi32(8);
    uint32_t picked = 0;
    for (uint32_t k = 0; k < n; k += 8) {
        const uint32_t left = n - k;
        const __mmask8 in = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
        const __m512d dx =
            _mm512_maskz_sub_round_pd(in, _mm512_maskz_loadu_pd(in, x + k), vx, kRound);
        const __m512d m =
            _mm512_maskz_add_round_pd(in, _mm512_maskz_mul_round_pd(in, dx, dx, kRound),
                                      _mm512_maskz_loadu_pd(in, dy2 + k), kRound);
        const __mmask8 keep = _mm512_mask_cmp_pd_mask(in, m, vl, _CMP_LT_OQ);
        _mm512_storeu_pd(measure + picked, _mm512_maskz_compress_pd(keep, m));
        _mm512_storeu_si512(pick + picked, _mm512_maskz_compress_epi32(keep, index));
        picked += static_cast<uint32_t>(__builtin_popcount(keep));
        index = _mm512_add_epi32(index, eight);
    }
    return picked;
}
#endif

inline uint32_t Pick(const double *x, const double *dy2, uint32_t n, double nodeX, double limit,
                     double *measure, uint32_t *pick) {
#if defined(__x86_64__)
    if (g_wide)
        return PickWide(x, dy2, n, nodeX, limit, measure, pick);
#endif
    return PickPortable(x, dy2, n, nodeX, limit, measure, pick);
}

// Phase one over any source: a strip's points through Pick, others one by one, each point
// written at the next place and kept by counting it.
template <typename Source>
inline uint32_t PickFrom(const Source &points, uint32_t n, double nodeX, double limit,
                         double *measure, uint32_t *pick) {
    if constexpr (std::is_same_v<Source, StripPoints>) {
        return Pick(points.x, points.dy2, n, nodeX, limit, measure, pick);
    } else {
        uint32_t picked = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const double dx = points.X(k) - nodeX;
            const double m = dx * dx + points.Dy2(k);
            measure[picked] = m;
            pick[picked] = k;
            picked += m < limit;
        }
        return picked;
    }
}

#if defined(__x86_64__)
// The farthest of up to sixteen distances held in two registers, lanes past the capacity
// holding -1: the first lane holding the largest, and that distance.
__attribute__((target("avx512f"))) inline uint32_t FirstFarthestWide(__m512d low, __m512d high,
                                                                     double *farthest) {
    __m512d m = _mm512_maskz_max_pd(0xFF, low, high);
    m = _mm512_maskz_max_pd(0xFF, m, _mm512_maskz_shuffle_f64x2(0xFF, m, m, 0x4E));
    m = _mm512_maskz_max_pd(0xFF, m, _mm512_maskz_shuffle_f64x2(0xFF, m, m, 0xB1));
    m = _mm512_maskz_max_pd(0xFF, m, _mm512_maskz_permute_pd(0xFF, m, 0x55));
    const uint32_t hits = uint32_t{_mm512_cmp_pd_mask(low, m, _CMP_EQ_OQ)} |
                          uint32_t{_mm512_cmp_pd_mask(high, m, _CMP_EQ_OQ)} << 8;
    *farthest = _mm512_cvtsd_f64(m);
    return static_cast<uint32_t>(__builtin_ctz(hits));
}
#endif

} // namespace

template <typename Source>
void SectorSearch::ScanOneSector(const Source &points, uint32_t n, double x) {
    // The same steps as Scan and Take for a single sector, with the state held in locals.
    double *measure = measure_.data();
    uint32_t *pick = pick_.data();
    uint32_t picked = 0;
    double limit = boundSquaredAbove_;
    picked = PickFrom(points, n, x, limit, measure, pick);
    if (picked == 0)
        return;

    double *__restrict dist = distance_.data();
    float *__restrict value = value_.data();
    int32_t *__restrict point = point_.data();
    const uint32_t cap = settings_.capacity;
    const double radius = settings_.radius;
    SectorRecord rec = sectors_[0];
    double nearest = nearest_, bound = bound_;
    uint32_t found = found_;
    for (uint32_t i = 0; i < picked; ++i) {
        if (measure[i] >= limit)
            continue;
        const double d = std::sqrt(measure[i]);
        if (!(d < bound))
            continue;
        const uint32_t k = pick[i];
        const int32_t p = points.Point(k);
        nearest = std::min(nearest, d);
        if (rec.count < cap) {
            dist[rec.count] = d;
            value[rec.count] = points.Value(k);
            point[rec.count] = p;
            if (d > rec.farDistance) {
                rec.farDistance = d;
                rec.farSlot = rec.count;
            }
            ++rec.count;
            ++found;
            if (rec.count < cap)
                continue;
        } else {
            // Below the bound is below the farthest: it gives way, and the first slot among
            // equal distances counts as farthest.
            dist[rec.farSlot] = d;
            value[rec.farSlot] = points.Value(k);
            point[rec.farSlot] = p;
            rec.farSlot = FirstFarthest(dist, cap, &rec.farDistance);
        }
        bound = std::min(radius, rec.farDistance);
        limit = SquaredAbove(bound);
    }
    sectors_[0] = rec;
    nearest_ = nearest;
    found_ = found;
    fullSectors_ = rec.count == cap ? 1 : 0;
    bound_ = bound;
    boundSquaredAbove_ = limit;
}

template <typename Source>
void SectorSearch::Scan(const Source &points, uint32_t n, double x, double y) {
    (void)y;
    // Phase one may write sixteen places past the last point.
    if (measure_.size() < size_t{n} + 16) {
        measure_.resize(size_t{n} + 16);
        pick_.resize(size_t{n} + 16);
    }
    if (settings_.sectors == 1 && settings_.straight) {
        ScanOneSector(points, n, x);
        return;
    }
    double *measure = measure_.data();
    uint32_t *pick = pick_.data();

    // First every point's squared (or Manhattan) distance against the bound as it stands, in
    // one pass without branches; then, in scan order, the few that may count, against the
    // bound as it shrinks.
    uint32_t picked = 0;
    if (settings_.straight) {
        const double limit = boundSquaredAbove_;
        picked = PickFrom(points, n, x, limit, measure, pick);
        for (uint32_t i = 0; i < picked; ++i) {
            const uint32_t k = pick[i];
            if (measure[i] >= boundSquaredAbove_)
                continue;
            // The bound never exceeds the radius, so a point below it is inside the radius.
            const double d = std::sqrt(measure[i]);
            if (!(d < bound_))
                continue;
            Take(d, points.X(k) - x, points.Dy(k), points.Value(k), points.Point(k));
        }
    } else {
        const double limit = bound_;
        for (uint32_t k = 0; k < n; ++k) {
            const double manhattan = std::fabs(points.X(k) - x) + std::fabs(points.Dy(k));
            measure[k] = manhattan;
            pick[picked] = k;
            picked += manhattan < limit;
        }
        for (uint32_t i = 0; i < picked; ++i) {
            const uint32_t k = pick[i];
            const double d = measure[k];
            if (!(d < bound_))
                continue;
            Take(d, points.X(k) - x, points.Dy(k), points.Value(k), points.Point(k));
        }
    }
}

// True when no point of the box can lie nearer than the bound. The box's nearest corner or
// edge is formed with the same operations as a point's distance.
static inline bool BoxBeyond(const SearchIndex::Box &box, double x, double y, bool straight,
                             double bound, double boundSquaredAbove) {
    const double bx = std::max(0.0, std::max(box.x0 - x, x - box.x1));
    const double by = std::max(0.0, std::max(box.y0 - y, y - box.y1));
    return straight ? bx * bx + by * by >= boundSquaredAbove : bx + by >= bound;
}

#if defined(__x86_64__)
// A whole node of a prepared row for one sector of at most sixteen slots, straight-line
// distances: the window's buckets in order, each skipped by its box, its points picked eight
// at a time and taken in order, as ScanBucket and ScanOneSector do. The sector's distances
// live in two registers meanwhile, lanes past the capacity holding -1, and the state in
// locals; both go back at the end.
__attribute__((target("avx512f"))) void SectorSearch::VisitStripWide(const SearchIndex &index,
                                                                     double x, double y, int32_t r0,
                                                                     int32_t r1, int32_t c0,
                                                                     int32_t c1) {
    const int32_t nbx = index.BucketsX();
    double *measure = measure_.data();
    uint32_t *pick = pick_.data();
    float *__restrict value = value_.data();
    int32_t *__restrict point = point_.data();
    double *dist = distance_.data();
    const double *sx = stripX_.data(), *sdy2 = stripDy2_.data();
    const int32_t *points = stripPoint_.data();
    const float *values = stripValue_.data();
    const uint32_t cap = settings_.capacity;
    const double radius = settings_.radius;
    const uint32_t valid = (1u << cap) - 1;
    const __m512d none = _mm512_set1_pd(-1.0);
    __m512d low = _mm512_mask_loadu_pd(none, __mmask8(valid & 0xFF), dist);
    __m512d high = _mm512_mask_loadu_pd(none, __mmask8(valid >> 8), dist + 8);
    SectorRecord rec = sectors_[0];
    double nearest = nearest_, bound = bound_, limit = boundSquaredAbove_;
    uint32_t found = found_;
    for (int32_t row = r0; row <= r1; ++row) {
        const size_t first = size_t(row - stripRow0_) * nbx;
        for (int32_t col = c0; col <= c1; ++col) {
            const uint32_t from = stripFirst_[first + col];
            const uint32_t n = stripFirst_[first + col + 1] - from;
            if (n == 0 || BoxBeyond(index.BucketBox(row * nbx + col), x, y, true, bound, limit))
                continue;
            const uint32_t picked = PickWide(sx + from, sdy2 + from, n, x, limit, measure, pick);
            for (uint32_t i = 0; i < picked; ++i) {
                if (measure[i] >= limit)
                    continue;
                const double d = std::sqrt(measure[i]);
                if (!(d < bound))
                    continue;
                const uint32_t k = from + pick[i];
                nearest = std::min(nearest, d);
                const uint32_t at = rec.count < cap ? rec.count : rec.farSlot;
                const uint32_t lane = 1u << at;
                const __m512d dd = _mm512_set1_pd(d);
                low = _mm512_mask_mov_pd(low, __mmask8(lane & 0xFF), dd);
                high = _mm512_mask_mov_pd(high, __mmask8(lane >> 8), dd);
                value[at] = values[k];
                point[at] = points[k];
                if (rec.count < cap) {
                    if (d > rec.farDistance) {
                        rec.farDistance = d;
                        rec.farSlot = rec.count;
                    }
                    ++rec.count;
                    ++found;
                    if (rec.count < cap)
                        continue;
                } else {
                    // Below the bound is below the farthest: it gives way, and the first slot
                    // among equal distances counts as farthest.
                    rec.farSlot = FirstFarthestWide(low, high, &rec.farDistance);
                }
                bound = std::min(radius, rec.farDistance);
                limit = SquaredAbove(bound);
            }
        }
    }
    _mm512_mask_storeu_pd(dist, __mmask8(valid & 0xFF), low);
    _mm512_mask_storeu_pd(dist + 8, __mmask8(valid >> 8), high);
    sectors_[0] = rec;
    nearest_ = nearest;
    found_ = found;
    fullSectors_ = rec.count == cap ? 1 : 0;
    bound_ = bound;
    boundSquaredAbove_ = limit;
}
#endif

void SectorSearch::ScanBucket(const SearchIndex &index, const float *z, int32_t bucket, double x,
                              double y) {
    const uint32_t n = index.Count(bucket);
    if (n == 0 ||
        BoxBeyond(index.BucketBox(bucket), x, y, settings_.straight, bound_, boundSquaredAbove_))
        return;
    const int32_t first = index.First(bucket);
    Scan(BucketPoints{index.SlotX() + first, index.SlotY() + first, index.Order().data() + first, z,
                      y},
         n, x, y);
}

namespace {

// The points of n slots within the radius of the row at height y, in slot order: x, the
// offset dy and its square, the point's number. Every slot is written at the next place and
// kept by counting it; the outputs take sixteen places past the last one kept. The count kept.
uint32_t StripPortable(const double *sx, const double *sy, const int32_t *order, uint32_t n,
                       double y, double radius, double *outX, double *outDy, double *outDy2,
                       int32_t *outPoint) {
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const double dy = sy[k] - y;
        outX[kept] = sx[k];
        outDy[kept] = dy;
        outDy2[kept] = dy * dy;
        outPoint[kept] = order[k];
        // A point's distance is never below its offset across the row.
        kept += std::fabs(dy) < radius;
    }
    return kept;
}

#if defined(__x86_64__)
// The same eight slots at a time, each operation rounded on its own.
__attribute__((target("avx512f"))) uint32_t StripWide(const double *sx, const double *sy,
                                                      const int32_t *order, uint32_t n, double y,
                                                      double radius, double *outX, double *outDy,
                                                      double *outDy2, int32_t *outPoint) {
    constexpr int kRound = _MM_FROUND_CUR_DIRECTION;
    const __m512d vy = _mm512_set1_pd(y), vr = _mm512_set1_pd(radius);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; k += 8) {
        const uint32_t left = n - k;
        const __mmask8 in = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
        const __m512d dy =
            _mm512_maskz_sub_round_pd(in, _mm512_maskz_loadu_pd(in, sy + k), vy, kRound);
        const __mmask8 keep = _mm512_mask_cmp_pd_mask(in, _mm512_abs_pd(dy), vr, _CMP_LT_OQ);
        _mm512_storeu_pd(outX + kept,
                         _mm512_maskz_compress_pd(keep, _mm512_maskz_loadu_pd(in, sx + k)));
        _mm512_storeu_pd(outDy + kept, _mm512_maskz_compress_pd(keep, dy));
        _mm512_storeu_pd(outDy2 + kept, _mm512_maskz_compress_pd(
                                            keep, _mm512_maskz_mul_round_pd(in, dy, dy, kRound)));
        _mm512_storeu_si512(outPoint + kept, _mm512_maskz_compress_epi32(
                                                 keep, _mm512_maskz_loadu_epi32(in, order + k)));
        kept += static_cast<uint32_t>(__builtin_popcount(keep));
    }
    return kept;
}
#endif

inline uint32_t StripRow(const double *sx, const double *sy, const int32_t *order, uint32_t n,
                         double y, double radius, double *outX, double *outDy, double *outDy2,
                         int32_t *outPoint) {
#if defined(__x86_64__)
    if (g_wide)
        return StripWide(sx, sy, order, n, y, radius, outX, outDy, outDy2, outPoint);
#endif
    return StripPortable(sx, sy, order, n, y, radius, outX, outDy, outDy2, outPoint);
}

} // namespace

ApiErrorCode SectorSearch::BeginRow(const SearchIndex &index, const float *z, double y, int32_t r) {
    rowStrip_ = -1;
    const int32_t g = index.Reach();
    if (g >= 3)
        return 0;
    const int32_t nbx = index.BucketsX(), nby = index.BucketsY();
    const int32_t br = index.NodeBucket(r);
    stripRow0_ = std::max(0, br - g);
    stripRows_ = std::min(br + g, nby - 1) - stripRow0_ + 1;
    // The strip's buckets are whole rows of buckets, so their slots follow one another.
    const size_t buckets = size_t(stripRows_) * nbx;
    const int32_t bucket0 = stripRow0_ * nbx;
    const int32_t lastBucket = bucket0 + static_cast<int32_t>(buckets) - 1;
    const int32_t slot0 = index.First(bucket0);
    const size_t room =
        size_t(index.First(lastBucket)) + index.Count(lastBucket) - static_cast<size_t>(slot0) + 16;
    try {
        stripFirst_.resize(buckets + 1);
        // The arrays only grow: a row reuses what earlier rows left.
        const size_t scratch = size_t{index.LargestCount()} + 16;
        if (measure_.size() < scratch) {
            measure_.resize(scratch);
            pick_.resize(scratch);
        }
        if (stripX_.size() < room) {
            stripX_.resize(room);
            stripDy_.resize(room);
            stripDy2_.resize(room);
            stripPoint_.resize(room);
            stripValue_.resize(room);
        }
    } catch (const std::bad_alloc &) {
        return kCandidateMemory;
    }
    const double *sy = index.SlotY(), *sx = index.SlotX();
    const int32_t *order = index.Order().data();
    uint32_t n = 0;
    int32_t slot = slot0;
    for (size_t i = 0; i < buckets; ++i) {
        stripFirst_[i] = n;
        const uint32_t count = index.Count(bucket0 + static_cast<int32_t>(i));
        n += StripRow(sx + slot, sy + slot, order + slot, count, y, settings_.radius,
                      stripX_.data() + n, stripDy_.data() + n, stripDy2_.data() + n,
                      stripPoint_.data() + n);
        slot += static_cast<int32_t>(count);
    }
    stripFirst_[buckets] = n;
    for (uint32_t k = 0; k < n; ++k)
        stripValue_[k] = z[stripPoint_[k]];
    rowStrip_ = r;
    return 0;
}

void SectorSearch::VisitPlain(const SearchIndex &index, const float *z, double x, double y,
                              int32_t c, int32_t r) {
    Reset();
    const int32_t g = index.Reach(), nbx = index.BucketsX(), nby = index.BucketsY();
    const int32_t bc = index.NodeBucket(c), br = index.NodeBucket(r);
    const int32_t c0 = std::max(0, bc - g), c1 = std::min(bc + g, nbx - 1);
    const int32_t r0 = std::max(0, br - g), r1 = std::min(br + g, nby - 1);

    if (g < 3) {
        const bool strip = rowStrip_ == r;
#if defined(__x86_64__)
        if (strip && g_wide && settings_.sectors == 1 && settings_.straight &&
            settings_.capacity <= 16) {
            VisitStripWide(index, x, y, r0, r1, c0, c1);
            return;
        }
#endif
        for (int32_t row = r0; row <= r1; ++row) {
            for (int32_t col = c0; col <= c1; ++col) {
                const int32_t bucket = row * nbx + col;
                if (!strip) {
                    ScanBucket(index, z, bucket, x, y);
                    continue;
                }
                const size_t i = size_t(row - stripRow0_) * nbx + col;
                const uint32_t from = stripFirst_[i], n = stripFirst_[i + 1] - from;
                if (n == 0 || BoxBeyond(index.BucketBox(bucket), x, y, settings_.straight, bound_,
                                        boundSquaredAbove_))
                    continue;
                Scan(StripPoints{stripX_.data() + from, stripDy_.data() + from,
                                 stripDy2_.data() + from, stripPoint_.data() + from,
                                 stripValue_.data() + from},
                     n, x, y);
            }
        }
        return;
    }

    // Rings of buckets around the node's own, until one ring after every sector is full or
    // the window is covered.
    auto scan = [&](int32_t row, int32_t col) { ScanBucket(index, z, row * nbx + col, x, y); };
    int32_t rc0 = bc, rc1 = bc, rr0 = br, rr1 = br;
    scan(br, bc);
    bool previousFull = AllFull();
    for (;;) {
        const int32_t nc0 = std::max(c0, rc0 - 1), nc1 = std::min(c1, rc1 + 1);
        const int32_t nr0 = std::max(r0, rr0 - 1), nr1 = std::min(r1, rr1 + 1);
        if (nr0 < rr0)
            for (int32_t col = nc0; col <= nc1; ++col)
                scan(nr0, col);
        if (nr1 > rr1)
            for (int32_t col = nc0; col <= nc1; ++col)
                scan(nr1, col);
        if (nc0 < rc0)
            for (int32_t row = rr0; row <= rr1; ++row)
                scan(row, nc0);
        if (nc1 > rc1)
            for (int32_t row = rr0; row <= rr1; ++row)
                scan(row, nc1);
        rc0 = nc0, rc1 = nc1, rr0 = nr0, rr1 = nr1;
        if (rc0 == c0 && rc1 == c1 && rr0 == r0 && rr1 == r1)
            break;
        if (previousFull)
            break;
        previousFull = AllFull();
    }
}

ApiErrorCode SectorSearch::VisitEarth(const double *lonLat, const double *cosLat, const float *z,
                                      uint32_t pointCount, double lon, double lat,
                                      double earthRadius) {
    found_ = 0;
    earthCount_ = 0;
    nearest_ = kEarthNearestStart;
    const double cosNode = std::cos(lat);
    const double radius = settings_.radius;
    for (uint32_t p = 0; p < pointCount; ++p) {
        const double pLon = lonLat[2 * p], pLat = lonLat[2 * p + 1];
        double d;
        if (settings_.straight) {
            double c = std::cos(pLat - lat) - cosNode * cosLat[p] * (1.0 - std::cos(pLon - lon));
            if (c > 1)
                return kEarthCosine;
            d = earthRadius * std::acos(c);
        } else {
            double cosHigher = lat > pLat ? cosNode : cosLat[p];
            d = earthRadius * (std::fabs(pLat - lat) + std::fabs(pLon - lon) * cosHigher);
        }
        if (d < radius) {
            nearest_ = std::min(nearest_, d);
            distance_[earthCount_] = d;
            value_[earthCount_] = z[p];
            point_[earthCount_] = static_cast<int32_t>(p);
            ++earthCount_;
        }
    }
    found_ = earthCount_;
    return 0;
}

bool SectorSearch::Qualifies() const {
    if (earth_ || settings_.minPoints == 0)
        return found_ != 0 && !(nearest_ > settings_.displayRadius);
    if (nearest_ > settings_.displayRadius)
        return false;
    for (const SectorRecord &s : sectors_)
        if (s.count < settings_.minPoints)
            return false;
    return true;
}

} // namespace field
