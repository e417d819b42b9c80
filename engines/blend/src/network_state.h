// The state the natural-neighbour geometry keeps for one point set of a run: the point set
// in the point store with its triangulation, the search rules and modes, the traced boundary,
// the neighbour lists of the current and the previous ring, and the three bit sets of store
// positions.
//
// Stage 3 works on the AggregationFile's points, stage 8 on the bucket file's; each loads its
// whole point set with LoadPointSet before the first trace. The eight frame points (store
// positions 0 to 7, at radius 102) stay outside the triangulation: only the closing of the
// first ring's lists reaches them.
#pragma once
#include "natural_neighbour_run.h"
#include "neighbour_geometry.h"
#include "third_point.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace blend::nn {

// ---- Result codes of the boundary trace and the ring lists ----------------------------------
constexpr uint32_t kBoundaryRingMemory = 0x20799105; // the boundary ring
constexpr uint32_t kReversedRingMemory = 0x2079A105; // the reversed ring or its flags
constexpr uint32_t kFanRunaway = 0x207BC1DF;         // the fan round a point runs away
constexpr uint32_t kBoundaryRingFull = 0x207BD1DF;   // more boundary points than it holds
constexpr uint32_t kNoStartEdge = 0x207BF1DF;        // no start edge (100 turns, or none left)
constexpr uint32_t kFirstRingMemory = 0x2079B105;    // the first ring's ring arrays
constexpr uint32_t kFirstListMemory = 0x2079C105;    // the first ring's list arrays
constexpr uint32_t kNextRingMemory = 0x2079D105;     // a later ring's arrays
constexpr uint32_t kNeighbourNotInRing = 0x207BE1DF; // a classified neighbour missing
constexpr uint32_t kOuterPartTooLong = 0x207C01DF;   // the outer part: cap or walk exceeded
constexpr uint32_t kOuterPartNoSource = 0x207C21DF;  // no previous-ring list holds the point
constexpr uint32_t kOuterPartTooShort = 0x207C31DF;  // fewer than two outer entries
constexpr uint32_t kOuterPartNoRing = 0x207C41DF;    // the first entry is in neither ring
constexpr uint32_t kInnerPartNoThird = 0x207CA1DF;   // the inner part finds no third point
constexpr uint32_t kInnerPartRepeats = 0x207CB1DF;   // the inner part repeats itself
constexpr uint32_t kTriangleBudget = 0x207CC1DF;     // more triangles than the budget
constexpr uint32_t kPreviousRingMemory = 0x20793105; // the hand-over to the previous ring
constexpr uint32_t kCurrentRingMemory = 0x20794105;  // the fresh flags of the new ring

// Entry kinds of a neighbour list: a point of the ring before (for the first ring: a frame
// point), of the ring itself, of the next ring.
constexpr uint16_t kPreviousRing = 0;
constexpr uint16_t kCurrentRing = 1;
constexpr uint16_t kNextRing = 2;

// The bit sets of store positions, indices into NaturalNeighbourRun::pointBits. The invalid
// set is the one whose bits past the last point are set when the store is made.
constexpr int kPositionInvalidBits = 0;
constexpr int kRingTakenBits = 1;
constexpr int kNextRingTakenBits = 2;

// The neighbour lists of one ring. Every ring point's list is closed (its last entry repeats
// the first) and runs clockwise round the point; an entry names the neighbour's store
// position, its kind and its index within its ring (for a frame point: its frame index 0-7).
struct RingLists {
    std::vector<int32_t> ring;  // store positions in ring order
    std::vector<int32_t> start; // per ring point: its first entry
    std::vector<int32_t> count; // per ring point: its entries, the closing one included
    std::vector<uint16_t> flag; // per ring point, for the region hull expansion
    std::vector<int32_t> entry; // neighbour positions
    std::vector<uint16_t> kind;
    std::vector<int32_t> index;
    std::vector<int32_t> next; // the next ring, in the order the fans first met its points

    int32_t Last() const { return static_cast<int32_t>(ring.size()) - 1; }
    int32_t NextLast() const { return static_cast<int32_t>(next.size()) - 1; }
    // The list of ring point i: entries start[i] .. start[i] + count[i] - 1.
    int32_t EntryOf(int32_t i, int32_t j) const {
        return entry[static_cast<size_t>(start[static_cast<size_t>(i)] + j)];
    }
};

struct RingIndex; // ring_lists.cpp

struct NetworkGeometry {
    // The point set: store positions first .. first + count - 1, triangulated.
    NeighbourTriangulation triangulation;
    int32_t first = kFramePoints, count = 0;
    int32_t fill = kFramePoints; // next free store position

    // The search radius S, FlatRadius and length-limited mode of the searches.
    ThirdPointRules rules;
    bool hullMode = false;                // the hull range is scanned besides the triangulation
    bool startEdgeSearch = false;         // set while the start edge is sought
    bool boundaryClosed = false;          // set when a trace has closed its ring
    int32_t hullFirst = 0, hullCount = 0; // the hull range of the store

    // The start edge A -> B that FindStartEdge chose (B is the first boundary point).
    int32_t startA = -1, startB = -1;

    // The traced boundary (counter-clockwise, from the start point), its capacity, the closed
    // boundary reversed (first point, then from the last traced point back to the first) and
    // the convexity flag of each reversed vertex (the last repeats the first).
    std::vector<int32_t> boundary;
    int32_t boundaryCapacity = 0;
    std::vector<int32_t> reversed;
    std::vector<uint16_t> convex;
    std::vector<int32_t> fan; // the points met round one boundary point

    RingLists current, previous;
    int64_t triangleCount = -1, triangleBudget = 0;
    // The index of where each point stands in the last ring whose lists were made, with that
    // ring, for the lists of the ring after it (ring_lists.cpp).
    std::shared_ptr<RingIndex> lastRingIndex;
    // Per store position: scratch of the ring lists, -1 between their uses (ring_lists.cpp).
    std::vector<int32_t> ringSlots;
};

// The geometry state of the run, made on first use and freed with the run.
NetworkGeometry &Geometry(NaturalNeighbourRun *run);

// Reads the n point records at byte 1024 of file and their values at run->valueOffset into
// store positions 8 .. 8 + n - 1 (the store grows to hold them), marks every non-empty bucket
// with its first position, sizes the bit sets for every position, and triangulates the set.
// The triangle count starts at -1 and the budget at 4 x (n + 8). 0x207AB1DF when the file
// ends early, 0x20781105 without memory.
uint32_t LoadPointSet(NaturalNeighbourRun *run, std::FILE *file, uint32_t n);
// The same for points already in memory (x, y pairs and their values).
uint32_t PlacePointSet(NaturalNeighbourRun *run, const std::vector<double> &xy,
                       const std::vector<float> &values);
// Triangulates store positions first .. first + count - 1 afresh, as after points of the set
// moved in the store; with earlier, perhaps by moving the triangulation held (as
// NeighbourTriangulation::Build). 0x20781105 without memory.
uint32_t TriangulatePointSet(NaturalNeighbourRun *run, int32_t first, int32_t count,
                             const std::vector<int32_t> *earlier = nullptr);

// The third-point search with the run's rules (1 found, 0 none). Inline: the ring lists ask
// it for every step round every point.
inline uint32_t SearchThirdPoint(NaturalNeighbourRun *run, int32_t a, int32_t b, int32_t *c,
                                 CircleRecord *circle) {
    const NetworkGeometry &g = run->geometry ? *run->geometry : Geometry(run);
    return FindThirdPoint(run->store, g.triangulation, g.rules, a, b, c, circle);
}

// ---- Bit sets of store positions ------------------------------------------------------------
// Positions beyond a set are neither taken nor invalid; marking them does nothing. Inline:
// the ring lists ask for every neighbour they meet.
namespace detail {
inline bool TestBit(const std::vector<uint16_t> &bits, int32_t p) {
    if (p < 0 || static_cast<size_t>(p / 16) >= bits.size())
        return false;
    return (bits[static_cast<size_t>(p / 16)] >> (p % 16) & 1) != 0;
}
inline void SetBit(std::vector<uint16_t> *bits, int32_t p) {
    if (p >= 0 && static_cast<size_t>(p / 16) < bits->size())
        (*bits)[static_cast<size_t>(p / 16)] |= static_cast<uint16_t>(1u << (p % 16));
}
} // namespace detail
inline bool IsRingTaken(const NaturalNeighbourRun &run, int32_t p) {
    return detail::TestBit(run.pointBits[kRingTakenBits], p);
}
inline bool IsNextRingTaken(const NaturalNeighbourRun &run, int32_t p) {
    return detail::TestBit(run.pointBits[kNextRingTakenBits], p);
}
inline bool IsPositionInvalid(const NaturalNeighbourRun &run, int32_t p) {
    return detail::TestBit(run.pointBits[kPositionInvalidBits], p);
}
inline void MarkRingTaken(NaturalNeighbourRun *run, int32_t p) {
    detail::SetBit(&run->pointBits[kRingTakenBits], p);
}
inline void MarkNextRingTaken(NaturalNeighbourRun *run, int32_t p) {
    detail::SetBit(&run->pointBits[kNextRingTakenBits], p);
}
// Marks every point of `ring` in RingTaken, then clears all of NextRingTaken.
void TakeNextRing(NaturalNeighbourRun *run, const std::vector<int32_t> &ring);
// Clears all three bits of count positions from first.
void ClearPositionBits(NaturalNeighbourRun *run, int32_t first, int32_t count);

} // namespace blend::nn
