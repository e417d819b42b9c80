#include "sector_search.h"

#include "gridding_job.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace field {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The diagonal of the normalised square: no plain point can be farther.
const double kPlainNearestStart = 2.0 * std::sqrt(2.0);
constexpr double kEarthNearestStart = 1e37;

} // namespace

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
        sectors_.assign(settings_.sectors, SectorRecord{});
        slots_.assign(size_t{settings_.sectors} * std::max<uint32_t>(settings_.capacity, 1),
                      Candidate{});
    } catch (const std::bad_alloc &) {
        return kCandidateMemory;
    }
    return 0;
}

void SectorSearch::Reset() {
    std::fill(sectors_.begin(), sectors_.end(), SectorRecord{0, 0, 0.0});
    nearest_ = kPlainNearestStart;
    found_ = 0;
    fullSectors_ = 0;
    bound_ = settings_.radius;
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
    // Squared distances at or above this give a distance at or above the bound; without a
    // safe square (tiny, huge or not a number) every distance is taken and tested exactly.
    if (bound >= 1e-100 && bound <= 1e100)
        boundSquaredAbove_ = bound * bound * (1.0 + 1e-9);
    else
        boundSquaredAbove_ = std::numeric_limits<double>::infinity();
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

void SectorSearch::Take(double d, double dx, double dy, float zn, int32_t point) {
    nearest_ = std::min(nearest_, d);
    const uint32_t cap = settings_.capacity;
    const uint16_t s = settings_.sectors == 1 ? 0 : SectorOf(dx, dy);
    SectorRecord &rec = sectors_[s];
    Candidate *slots = slots_.data() + size_t{s} * cap;
    if (rec.count < cap) {
        slots[rec.count] = Candidate{d, zn, point};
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
        slots[rec.farSlot] = Candidate{d, zn, point};
        uint32_t far = 0;
        for (uint32_t i = 1; i < cap; ++i)
            if (slots[i].distance > slots[far].distance)
                far = i;
        rec.farSlot = far;
        rec.farDistance = slots[far].distance;
        if (AllFull())
            Tighten();
    }
}

void SectorSearch::ScanBucket(const SearchIndex &index, const float *z, int32_t bucket, double x,
                              double y) {
    const uint32_t n = index.Count(bucket);
    if (n == 0)
        return;
    // The box's nearest corner or edge is formed with the same operations as a point's
    // distance, so a box at or beyond the bound holds no point nearer than it.
    const SearchIndex::Box &box = index.BucketBox(bucket);
    const double bx = std::max(0.0, std::max(box.x0 - x, x - box.x1));
    const double by = std::max(0.0, std::max(box.y0 - y, y - box.y1));
    const bool straight = settings_.straight;
    if (straight ? bx * bx + by * by >= boundSquaredAbove_ : bx + by >= bound_)
        return;

    const int32_t first = index.First(bucket);
    const double *sx = index.SlotX() + first;
    const double *sy = index.SlotY() + first;
    const int32_t *order = index.Order().data() + first;
    const double radius = settings_.radius;
    for (uint32_t k = 0; k < n; ++k) {
        const double dx = sx[k] - x;
        const double dy = sy[k] - y;
        double d;
        if (straight) {
            const double squared = dx * dx + dy * dy;
            if (squared >= boundSquaredAbove_)
                continue;
            d = std::sqrt(squared);
        } else {
            d = std::fabs(dx) + std::fabs(dy);
        }
        if (!(d < radius) || !(d < bound_))
            continue;
        Take(d, dx, dy, z[order[k]], order[k]);
    }
}

void SectorSearch::VisitPlain(const SearchIndex &index, const float *z, double x, double y,
                              int32_t c, int32_t r) {
    Reset();
    const int32_t g = index.Reach(), nbx = index.BucketsX(), nby = index.BucketsY();
    const int32_t bc = index.NodeBucket(c), br = index.NodeBucket(r);
    const int32_t c0 = std::max(0, bc - g), c1 = std::min(bc + g, nbx - 1);
    const int32_t r0 = std::max(0, br - g), r1 = std::min(br + g, nby - 1);
    auto scan = [&](int32_t row, int32_t col) { ScanBucket(index, z, row * nbx + col, x, y); };

    if (g < 3) {
        for (int32_t row = r0; row <= r1; ++row)
            for (int32_t col = c0; col <= c1; ++col)
                scan(row, col);
        return;
    }

    // Rings of buckets around the node's own, until one ring after every sector is full or
    // the window is covered.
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
            slots_[earthCount_++] = Candidate{d, z[p], static_cast<int32_t>(p)};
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
