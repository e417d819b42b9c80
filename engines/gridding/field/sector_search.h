// The neighbour search of one node: the points strictly inside the search radius, spread
// over angular sectors, at most `capacity` per sector, the nearest kept. Plain jobs search
// the bucket index in normalised units; earth jobs measure every point in metres.
#pragma once
#include "search_index.h"

#include <cstdint>
#include <vector>

namespace field {

struct SearchSettings {
    double radius = 0;
    double displayRadius = 0;
    uint16_t sectors = 1;
    uint16_t minPoints = 0;
    uint32_t capacity = 1;   // slots per sector
    double orientation = 0;  // radians, already brought below the sector angle
    double sectorAngle = 0;  // 2 pi / sectors
    bool straight = true;    // straight-line distance, else Manhattan
};

struct Candidate {
    double distance;
    float z;       // normalised value
    int32_t point; // number in the point file, from 0
};

struct SectorRecord {
    uint32_t count;      // candidates kept
    uint32_t farSlot;    // slot of the farthest kept, within the sector
    double farDistance;
};

// Slots per sector when the job gives no maximum.
uint32_t DerivedCapacity(uint32_t pointCount, uint32_t largestBucketCount, uint16_t sectors);

class SectorSearch {
public:
    // Sizes the candidate store (sectors x capacity; for earth jobs one list for every point).
    // 0 or kCandidateMemory.
    ApiErrorCode Init(const SearchSettings &settings, uint32_t pointCount, bool earth);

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
    // Slot i of sector s is Slots()[s * capacity + i].
    const std::vector<Candidate> &Slots() const { return slots_; }
    uint32_t Capacity() const { return settings_.capacity; }
    double Nearest() const { return nearest_; }
    uint32_t Found() const { return found_; }
    // Earth jobs: the candidates in file order.
    uint32_t EarthCount() const { return earthCount_; }

private:
    void Reset();
    void ScanBucket(const SearchIndex &index, const float *z, int32_t bucket, double x, double y);
    void Take(double d, double dx, double dy, float zn, int32_t point);
    void Tighten();
    bool AllFull() const { return fullSectors_ == settings_.sectors; }

    SearchSettings settings_;
    bool earth_ = false;
    std::vector<SectorRecord> sectors_;
    std::vector<Candidate> slots_;
    double nearest_ = 0;
    uint32_t found_ = 0;
    uint32_t earthCount_ = 0;

    // Points at or beyond `bound_` cannot change the search's state: the radius while a
    // sector has room, then the farthest kept distance over the sectors.
    uint16_t fullSectors_ = 0;
    double bound_ = 0;
    double boundSquaredAbove_ = 0; // squared distances at or above this have d >= bound_
};

} // namespace field
