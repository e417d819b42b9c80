// The neighbour search of one node: the points strictly inside the search radius, spread
// over angular sectors, at most `capacity` per sector, the nearest kept. Plain jobs search
// the bucket index in normalised units; earth jobs measure every point in metres.
//
// The search skips, by bounds formed with the same arithmetic as the distances, only points
// that could not change its state, so the kept points, their slots and the nearest distance
// are exactly those of a point-by-point scan in the bucket order.
#pragma once
#include "search_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace field {

struct SearchSettings {
    double radius = 0;
    double displayRadius = 0;
    uint16_t sectors = 1;
    uint16_t minPoints = 0;
    uint32_t capacity = 1;  // slots per sector
    double orientation = 0; // radians, already brought below the sector angle
    double sectorAngle = 0; // 2 pi / sectors
    bool straight = true;   // straight-line distance, else Manhattan
};

struct Candidate {
    double distance;
    float z;       // normalised value
    int32_t point; // number in the point file, from 0
};

struct SectorRecord {
    uint32_t count;   // candidates kept
    uint32_t farSlot; // slot of the farthest kept, within the sector
    double farDistance;
};

// Whether the strip scans use the processor's 512-bit vectors where it has them (the default);
// false keeps them to the portable steps. Both find the same points in the same order, so
// tests compare the two. Not to be changed while a search runs.
void UseWideScans(bool wide);

// Slots per sector when the job gives no maximum.
uint32_t DerivedCapacity(uint32_t pointCount, uint32_t largestBucketCount, uint16_t sectors);

class SectorSearch {
public:
    // Sizes the candidate store (sectors x capacity; for earth jobs one list for every point).
    // 0 or kCandidateMemory.
    ApiErrorCode Init(const SearchSettings &settings, uint32_t pointCount, bool earth);

    // Prepares the nodes of lattice row r (counted upward) at height y: the points of the
    // row's bucket rows that lie within the radius of the row, when the window is small.
    // Optional; 0 or kCandidateMemory.
    ApiErrorCode BeginRow(const SearchIndex &index, const float *z, double y, int32_t r);

    // Plain node at (x, y) of lattice column c, row r (counted upward).
    void VisitPlain(const SearchIndex &index, const float *z, double x, double y, int32_t c,
                    int32_t r);
    // Earth node at longitude lon, latitude lat (radians). lonLat holds the points in radians,
    // cosLat their cosines; earthRadius in metres. 0 or kEarthCosine.
    ApiErrorCode VisitEarth(const double *lonLat, const double *cosLat, const float *z,
                            uint32_t pointCount, double lon, double lat, double earthRadius);

    // Whether the last node visited gets a value at all.
    bool Qualifies() const;

    // The sector of a point at (dx, dy) from the node.
    uint16_t SectorOf(double dx, double dy) const;

    const SearchSettings &Settings() const { return settings_; }
    const std::vector<SectorRecord> &Sectors() const { return sectors_; }
    // Slot i of sector s is Slot(s * Capacity() + i); earth jobs keep their candidates in
    // file order in slots 0 to EarthCount() - 1.
    Candidate Slot(size_t i) const { return Candidate{distance_[i], value_[i], point_[i]}; }
    uint32_t Capacity() const { return settings_.capacity; }
    double Nearest() const { return nearest_; }
    uint32_t Found() const { return found_; }
    uint32_t EarthCount() const { return earthCount_; }

private:
    struct Strip;
    void Reset();
    template <typename Source> void Scan(const Source &source, uint32_t n, double x, double y);
    template <typename Source> void ScanOneSector(const Source &source, uint32_t n, double x);
    void VisitStripWide(const SearchIndex &index, double x, double y, int32_t r0, int32_t r1,
                        int32_t c0, int32_t c1);
    void ScanBucket(const SearchIndex &index, const float *z, int32_t bucket, double x, double y);
    void Take(double d, double dx, double dy, float zn, int32_t point);
    void Tighten();
    bool AllFull() const { return fullSectors_ == settings_.sectors; }

    SearchSettings settings_;
    bool earth_ = false;
    std::vector<SectorRecord> sectors_;
    // The candidate store, slot by slot.
    std::vector<double> distance_;
    std::vector<float> value_;
    std::vector<int32_t> point_;
    double nearest_ = 0;
    uint32_t found_ = 0;
    uint32_t earthCount_ = 0;

    // Points at or beyond `bound_` cannot change the search's state: the radius while a
    // sector has room, then the farthest kept distance over the sectors.
    uint16_t fullSectors_ = 0;
    double bound_ = 0;
    double boundSquaredAbove_ = 0; // squared distances at or above this have d >= bound_

    // Scratch of one bucket scan.
    std::vector<double> measure_;
    std::vector<uint32_t> pick_;

    // The current row's points within the radius vertically, bucket by bucket in slot order:
    // x, the offset dy from the row and its square, the point's number and value.
    int32_t rowStrip_ = -1; // lattice row prepared, or -1
    int32_t stripRow0_ = 0, stripRows_ = 0;
    std::vector<uint32_t> stripFirst_; // per bucket of the strip's rows, plus one
    std::vector<double> stripX_, stripDy_, stripDy2_;
    std::vector<int32_t> stripPoint_;
    std::vector<float> stripValue_;
};

} // namespace field
