// The rings of the two levels of a band pair: their points, monotone chains and flags, the
// order list by area, and the containment test the nesting is built on.
#pragma once
#include "line_store.h"
#include "result_codes.h"
#include "scratch_file.h"

#include "ovisoline/ovisoline.h"

#include <cstdint>
#include <vector>

namespace isoline {

// A run of a ring's points along which x only rises (or only falls); offsets from the ring's
// first point. Neighbouring chains share their end point.
struct MonotoneChain {
    int32_t from, to;
    bool rising;
};

struct ContourRing {
    int32_t first = 0; // in the point store; the ring's points follow each other
    int32_t count = 0; // the first point repeated at the end
    int32_t chainFirst = 0, chainCount = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    double area = 0; // always positive
    bool classified = false;
    bool even = false; // nesting depth 0, 2, ...: the ring bounds an area above its level
    bool chainsBuilt = false;
    bool used = false;    // taken into a band, or consumed by a cut
    bool upper = false;   // of the upper level of the pair
    bool cutDone = false; // matched as the inner ring of a cut
    bool piece = false;   // made by a cut

    bool LowerEven() const { return classified && !upper && even; }
    bool LowerOdd() const { return classified && !upper && !even; }
    bool UpperEven() const { return classified && upper && even; }
    bool UpperOdd() const { return classified && upper && !even; }
};

class RingSet {
public:
    // Growth limits: rings at most this many; points at most 10 W H; at most 12 enlargements
    // through the ScratchFile per operation.
    static constexpr size_t kMaxRings = 1048560;
    static constexpr int kMaxScratchUses = 12;

    explicit RingSet(ScratchFile *scratch) : scratch_(scratch) {}

    // Capacities from the band file's header: rings twice its pair line count (1048560 above
    // 524280, at least 10), points twice its pair point count, chains a fifth of the points
    // (at least 100); none beyond what recordBytes of level records can fill.
    // kSortStoreMemory or kSortChainMemory.
    ApiErrorCode Allocate(const ContourBandFileHeader &header, uint64_t recordBytes);

    // A ring from a line's kept points p[0..k-1] (the last normally repeating the first) with
    // twice its signed area S: it is rewritten to start and end at its first leftmost point,
    // clockwise. Rings of a level that is read must fit the ring capacity
    // (kSortRingCapacity); pieces of cuts enlarge the stores.
    ApiErrorCode AddRing(const std::vector<Point> &p, double S, bool upper, bool piece,
                         int32_t *index);
    // Puts the rings added since the last call into the order list: by area, largest first,
    // equal areas in the order they came.
    void Sort();

    size_t RingCount() const { return rings_.size(); }
    ContourRing &Ring(int32_t i) { return rings_[static_cast<size_t>(i)]; }
    const ContourRing &Ring(int32_t i) const { return rings_[static_cast<size_t>(i)]; }
    const std::vector<int32_t> &Order() const { return order_; }
    const Point &PointOf(const ContourRing &ring, int64_t offset) const {
        return points_[static_cast<size_t>(ring.first + offset)];
    }

    // Whether ring s contains ring r: r's box strictly inside s's, r's area strictly smaller,
    // and r's first point with s's nearest boundary above rising and nearest below falling.
    // Builds s's chains on first need; a failure there comes back in *code.
    bool Contains(int32_t s, int32_t r, double eps, double height, ApiErrorCode *code);

    // After a pair: the upper rings become the lower rings of the next pair, keeping
    // classified, even and their chains; pieces and the lower rings go; the points and chains
    // that stay move to the front of their stores.
    void KeepUpperAsLower();

private:
    ApiErrorCode BuildChains(ContourRing *ring);
    ApiErrorCode Reserve(size_t morePoints, bool growRings);

    ScratchFile *scratch_;
    std::vector<Point> points_;
    size_t pointCount_ = 0;
    size_t pointLimit_ = 0;
    std::vector<ContourRing> rings_;
    size_t ringCapacity_ = 0;
    std::vector<MonotoneChain> chains_;
    size_t chainCount_ = 0;
    std::vector<int32_t> order_;
    size_t sorted_ = 0; // rings already in the order list
};

} // namespace isoline
