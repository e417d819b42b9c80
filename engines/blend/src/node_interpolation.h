// The natural-neighbour value of grid nodes (stage 9): every data point in turn loads its
// neighbourhood from the network files, the nodes of its cell are found row by row, and each
// node is inserted, in thought, into the loaded part of the Delaunay network. The cells of
// the node's natural neighbours lose to the node's new cell the areas that become its weights
// (Sibson's coordinates); when the loaded triangles do not cover the node's cavity, the
// neighbourhood is widened by one layer of triangles and the node computed again.
//
// Everything is in normalised frame units and normalised values; the network's layout is in
// network_files.h. A node of row r and column c lies at (gridX0 + c cs, gridY1 - r cs).
#pragma once
#include "cell_polygons.h"
#include "natural_neighbour_run.h"
#include "network_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace blend::nn {

constexpr uint32_t kNeighbourhoodMemory = 0x20789105; // the working set, also when it grows
constexpr uint32_t kIdTableMemory = 0x20795105;       // the id-to-slot table
constexpr uint32_t kRowBufferMemory = 0x20796105;     // the row buffer of a cell
constexpr uint32_t kCavityLists = 0x20798105; // the cavity lists: no memory, or past 5000 triangles
constexpr uint32_t kBrokenCavity = 0x207B31DF;       // the cavity's boundary does not chain
constexpr uint32_t kNegativeStolenArea = 0x207B41DF; // a neighbour lost a negative area
constexpr uint32_t kWideningTooDeep = 0x207B51DF;    // widened more often than points are loaded
constexpr uint32_t kSkewnessWithoutOwn = 0x207B61DF; // the own point has no weight
constexpr uint32_t kSkewnessRayMissed = 0x207B71DF;  // the ray meets no edge of the own cell
constexpr uint32_t kBadExitEdge = 0x207BA1DF; // no exit from an old cell, or none inside it at all
constexpr uint32_t kOldCellInside = 0x207BB1DF;          // a whole old cell inside the node's cell
constexpr uint32_t kPointWithoutNeighbours = 0x207CD1DF; // a data point with an empty list
constexpr uint32_t kCellTooLong = 0x207CE1DF; // a cell with more edges than the edge buffer
constexpr size_t kTriangleLimit = 5000;
constexpr size_t kOuterLayerLimit = 256;

// A point of the neighbourhood: its file index, position, value, gradient (method 2) and
// its old cell (vertexCount 0 for a point without one, as the frame points are).
struct NeighbourPoint {
    int32_t id = 0;
    Point2 p;
    float value = 0;
    PlaneGradient slope;
    size_t vertexStart = 0, vertexCount = 0;
    bool closes = false; // the old cell's last vertex repeats its first (and it has two or more)
};

// A loaded triangle: its circle and its ids, rotated so that the smallest comes first.
struct NeighbourTriangle {
    double cx = 0, cy = 0, r = 0;
    int32_t ids[3] = {0, 0, 0};
};

struct CavityEdge {
    int32_t from = 0, to = 0;
};

// The directed edge a -> b as one number.
inline uint64_t EdgeKey(int32_t a, int32_t b) {
    return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
}

// A set of edge keys, open-addressed, that tells at once whether an edge is held; emptied in
// the time its keys took to enter.
class EdgeSet {
public:
    void Clear() {
        // The fields are read once: the slots' stores could be theirs, for all the compiler knows.
        uint64_t *slots = slots_.data();
        const uint32_t *used = used_.data();
        for (size_t k = 0, count = count_; k < count; ++k)
            slots[used[k]] = kEmpty;
        count_ = 0;
        repeated_ = false;
    }
    // Enters key (a key held already stays once); std::bad_alloc when the table cannot grow.
    void Insert(uint64_t key) {
        if (count_ >= limit_)
            Grow();
        repeated_ |= Place(key, slots_.data(), mask_, shift_, used_.data(), &count_);
    }
    // Enters three keys, as Insert does one after the other.
    void InsertThree(uint64_t a, uint64_t b, uint64_t c) {
        while (count_ + 3 > limit_)
            Grow();
        // The fields are read once, as in Clear.
        uint64_t *slots = slots_.data();
        uint32_t *used = used_.data();
        const size_t mask = mask_;
        const int shift = shift_;
        size_t count = count_;
        bool again = Place(a, slots, mask, shift, used, &count);
        again |= Place(b, slots, mask, shift, used, &count);
        again |= Place(c, slots, mask, shift, used, &count);
        count_ = count;
        repeated_ |= again;
    }
    // Whether a key entered again since the set was last emptied.
    bool Repeated() const { return repeated_; }
    bool Contains(uint64_t key) const {
        if (slots_.empty())
            return false;
        for (size_t at = Home(key);; at = (at + 1) & mask_) {
            if (slots_[at] == key)
                return true;
            if (slots_[at] == kEmpty)
                return false;
        }
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t{0}; // no edge has two negative ids
    // Puts key into its slot unless it is held, noting the slot taken; true when it was held.
    static size_t HomeOf(uint64_t key, int shift) {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    static bool Place(uint64_t key, uint64_t *slots, size_t mask, int shift, uint32_t *used,
                      size_t *count) {
        size_t at = HomeOf(key, shift);
        for (; slots[at] != kEmpty; at = (at + 1) & mask)
            if (slots[at] == key)
                return true;
        slots[at] = key;
        used[(*count)++] = static_cast<uint32_t>(at);
        return false;
    }
    size_t Home(uint64_t key) const { return HomeOf(key, shift_); }
    // Doubles the table; the keys held enter it again in the order they entered. The first
    // table is large for the sets of a few dozen triangles it mostly holds, so that a key
    // seldom meets another in its home slot.
    void Grow() {
        const size_t size = std::max<size_t>(1024, 2 * slots_.size());
        std::vector<uint64_t> grown(size, kEmpty);
        std::vector<uint32_t> used(size / 2);
        const int shift = 64 - __builtin_ctzll(size);
        for (size_t k = 0; k < count_; ++k) {
            const uint64_t key = slots_[used_[k]];
            size_t at = HomeOf(key, shift);
            while (grown[at] != kEmpty)
                at = (at + 1) & (size - 1);
            grown[at] = key;
            used[k] = static_cast<uint32_t>(at);
        }
        slots_.swap(grown);
        used_.swap(used);
        shift_ = shift;
        mask_ = size - 1;
        limit_ = size / 2;
    }
    std::vector<uint64_t> slots_;
    // The slots taken, in the order their keys entered: the first count_ entries, room for as
    // many as the table may hold before it grows (half its slots).
    std::vector<uint32_t> used_;
    size_t count_ = 0;
    size_t mask_ = 0, limit_ = 0; // the slots less one; the keys it holds before it grows
    int shift_ = 64;
    bool repeated_ = false;
};

// An edge a -> b of the node's cell as its tests use it: the x range it covers, a, b.y, the
// extents b - a, whether it counts as flat, its slope as CrossWithSlopeLine takes it, and dy/dx.
struct CellEdge {
    double lo = 0, hi = 0;
    double ax = 0, ay = 0, by = 0, dx = 0, dy = 0;
    double slope = 0;
    double rise = 0;   // dy / dx, for a first look at the edge's height
    double margin = 0; // how near that look may come to a point's y and still decide
    bool flat = false;
};

// The rows of NeighbourhoodSet::cellTerms.
enum CellTerm : size_t {
    kCellLo,
    kCellHi,
    kCellAx,
    kCellAy,
    kCellBy,
    kCellRise,
    kCellMargin,
    kCellSlope,
    kCellTermCount
};

// The working set around the data point being processed (point slot 0), rebuilt for every
// data point and kept between the nodes of that point.
struct NeighbourhoodSet {
    // The run's options as the nodes use them.
    int16_t method = 0, hermitian = 0;
    double skewness = 0; // transformed: 0 none, its sign chooses which weights are raised
    size_t edgeCapacity = 0;
    int32_t rings = 0;
    size_t largestRing = 0;

    std::vector<NeighbourPoint> points;
    size_t loadedData = 0;               // slots whose PNT, VAL and SLOPE are read
    size_t layerBegin = 0, layerEnd = 0; // the slots the most recent layer added
    std::vector<int32_t> slotOfId;       // from idBase on; -1 for an id not loaded
    int32_t idBase = 0, idLowest = 0, idHighest = -1;
    std::vector<Point2> vertices; // the old cells, back to back
    std::vector<NeighbourTriangle> triangles;
    EdgeSet heldEdges; // the triangles' directed edges (EdgeKey)
    std::vector<double> circleX, circleY, circleR; // the triangles' circles again, side by side

    // The own cell: its closed polygon from the vertex of smallest x, per edge dx/dy.
    std::vector<Point2> own;
    std::vector<double> ownSlopes;
    std::vector<double> crossings;
    std::vector<float> row;

    // The node's cavity.
    std::vector<size_t> destroyed;
    size_t tested = 0, traced = 0, listCapacity = 0;
    std::vector<CavityEdge> boundary;
    // The node cell's buffers keep their size from node to node; the cell uses the first
    // cellCount entries (cellCount + 1 of cell).
    std::vector<int32_t> boundarySlots; // the slot of each boundary edge's first point
    int32_t depth = 1;
    std::vector<Point2> cell; // the node's cell, closed
    std::vector<CellEdge> cellEdges; // edge k - 1 runs from cell[k - 1] to cell[k]
    // The edges' x ranges and the terms of their first look again, each term's row of
    // cellStride values side by side (kCellLo .. kCellSlope); the rows are padded to a multiple
    // of eight edges, the ranges with NaN (a range that holds no x) and the other terms with 0,
    // so that vector loads need no mask. Bit k of cellFlat for a flat edge k.
    std::vector<double> cellTerms;
    size_t cellCount = 0, cellStride = 0;
    // The rows of cellTerms laid out for paddedStride hold padding from paddedFrom on.
    size_t paddedStride = 0, paddedFrom = 0;
    uint64_t cellFlat = 0;
    const double *CellRow(size_t term) const { return cellTerms.data() + term * cellStride; }
    double cellXmin = 0, cellXmax = 0, cellYmin = 0, cellYmax = 0;
    double cellRingSum = 0; // twice the cell's signed area, clockwise positive
    double t1 = 1e-10, t2 = 1e-13; // the stolen-area tolerances, doubled on each repeat

    std::vector<int32_t> neighbourIds; // the own point's neighbours while they are loaded
    std::vector<CentreRecord> scratchCentres;
    // A bit per network point whose ring ViewRing found to hold only ids of the network, kept
    // from one data point to the next.
    std::vector<uint64_t> ringsChecked;
    // The ring a widening reads (AddPoint uses the scratch arrays above meanwhile).
    std::vector<int32_t> ringIds;
    std::vector<CentreRecord> ringCentres;
    std::vector<CavityEdge> boundaryCopy;

    // Blocks of the temporary grid held while their nodes are written, each slot with the
    // block it holds (-1 none), the values read from the file and the written range.
    std::vector<float> gridBlocks;
    std::vector<int64_t> blockInSlot;
    std::vector<size_t> dirtyBegin, dirtyEnd;
};

// Whether the node of row r, column c is to be computed (the interpolation mask).
using NodeMask = std::function<bool(int32_t row, int32_t column)>;

// The skewness as the nodes use it: 1 (within 1e-10) becomes 0, s > 1 becomes s - 1 and any
// other s becomes 1 - 1/s.
double TransformSkewness(double s);

// Takes the options of the run and the first capacities; kNeighbourhoodMemory.
uint32_t AllocNeighbourhood(const NaturalNeighbourRun &run, NeighbourhoodSet *set);
// Empties the set for the next data point (its arrays stay).
void ClearNeighbourhood(NeighbourhoodSet *set);
// Loads data point id: slot 0 with its own cell, one triangle per fan entry, and its
// neighbours with their old cells. kPointWithoutNeighbours for an empty list.
uint32_t LoadOwnRegion(const NaturalNeighbourRun &run, NeighbourhoodSet *set, uint32_t id);
// Reads position, value and (method 2) gradient of the slots added since the last call.
uint32_t LoadPointData(const NaturalNeighbourRun &run, NeighbourhoodSet *set);

// Loads, as one more layer, the triangles across every side of a loaded triangle whose
// neighbour is not loaded, in the order of the loaded triangles and their sides, with their far
// points; widening then starts from that layer. Most nodes near the rim of the own cell have
// cavities that reach past the own point's triangles, and need not be widened into. A set of
// more than kOuterLayerLimit triangles is left as it is, far from the cavity lists' limit.
uint32_t LoadOuterLayer(const NaturalNeighbourRun &run, NeighbourhoodSet *set);
// Whether the node tests may work eight edges at a time where the processor has 512-bit vectors,
// four at a time where it has AVX2 (the default); off, they take the portable path, which gives
// the same values.
void UseWideVectors(bool on);
// The node tests on vectors of 512 or 256 bits, or 0 for the portable path; false (and nothing
// changed) when the processor lacks them.
bool UseVectorBits(int bits);
// The node's cavity state back to a fresh node.
void ResetCavity(NeighbourhoodSet *set);
// Adds the edges of the destroyed triangles not traced yet to the node's cavity boundary (an
// edge and its reverse cancel) and chains it from its first edge; *incomplete when it is no
// single loop yet; kBrokenCavity when the chain cannot go on.
uint32_t TraceCavityBoundary(NeighbourhoodSet *set, bool *incomplete);
// The value at node from the loaded neighbourhood (widening it as needed); the codes above.
uint32_t InterpolateNode(const NaturalNeighbourRun &run, NeighbourhoodSet *set, Point2 node,
                         float *value);
// Whether v lies inside the node's cell (strictly inside its box, then by crossings).
bool InsideNodeCell(const NeighbourhoodSet &set, Point2 v);
// Where the ray from p0 through node leaves the closed polygon, as the ratio of the node's
// distance to the exit's; false when no edge is met.
bool SkewnessRayPosition(Point2 p0, Point2 node, const std::vector<Point2> &polygon, double *ratio);

// Rotates the own cell to start at its vertex of smallest x and stores the edges' dx/dy
// (1e20 for an edge without extent, 1e10 for a horizontal one); kCellTooLong.
uint32_t PrepareRegionEdges(NeighbourhoodSet *set);
// The x of the own cell's crossings with the row at y, into set->crossings.
void RowCrossings(NeighbourhoodSet *set, double y);
// What the nodes of one data point's cell leave, in their order: the values the run's
// minimum and maximum take in (every value given to a node inside the mask) and the row
// pieces for the temporary grid.
struct PointNodes {
    std::vector<float> ranged;
    std::vector<float> values; // the pieces back to back
    struct Piece {
        uint64_t cell;
        size_t count;
    };
    std::vector<Piece> pieces;
    uint32_t code = 0; // the failure that ended the point, after what it left
    void Clear() {
        ranged.clear();
        values.clear();
        pieces.clear();
        code = 0;
    }
};
// Computes the nodes of the own cell into out (on any thread); 0 or the failure, what came
// before it kept.
uint32_t RasteriseRegion(const NaturalNeighbourRun &run, NeighbourhoodSet *set,
                         const NodeMask &mask, PointNodes *out);
// Writes the grid blocks still held by the set into the temporary grid; kDiskSpace.
uint32_t FlushGridBlocks(NaturalNeighbourRun *run, NeighbourhoodSet *set);
// Stage 9 over every data point of the network files, with progress before every point. The
// points are worked out on any thread, each with a set of its own, and their nodes go into
// the temporary grid in the points' order.
uint32_t InterpolateRegions(NaturalNeighbourRun *run, const NodeMask &mask);
// Stage 9 of the driver: InterpolateRegions over the nodes of the run's mask (stage 7).
uint32_t InterpolateMaskedNodes(NaturalNeighbourRun *run);

// ---- Shared by the loading and the widening -------------------------------------------
// The slot of a loaded id, or -1.
inline int32_t SlotOf(const NeighbourhoodSet &set, int32_t id) {
    const int64_t at = int64_t{id} - set.idBase;
    if (set.idHighest < set.idLowest || at < 0 || at >= int64_t(set.slotOfId.size()))
        return -1;
    return set.slotOfId[static_cast<size_t>(at)];
}
// A point's NS record and, where asked, its IN ids (checked against the network) and CENTRE
// records.
uint32_t ReadRing(const NaturalNeighbourRun &run, uint32_t id, NeighbourSpan *span,
                  std::vector<int32_t> *ids, std::vector<CentreRecord> *centres);
// A point's ring as ReadRing gives it, its ids and circles where the mapped files show them
// (valid until the next read), else read into the set's ring arrays.
struct RingView {
    const int32_t *ids = nullptr;
    size_t count = 0;
    const unsigned char *mappedCentres = nullptr;
    const CentreRecord *readCentres = nullptr;
    CentreRecord Centre(size_t j) const {
        if (readCentres)
            return readCentres[j];
        CentreRecord c;
        std::memcpy(&c, mappedCentres + j * sizeof c, sizeof c);
        return c;
    }
};
// The ring of point id with the same checks and result codes as ReadRing. Inline: the loading
// views seven rings per data point, each costing about as much as a call.
__attribute__((always_inline)) inline uint32_t ViewRing(const NaturalNeighbourRun &run,
                                                        NeighbourhoodSet *set, uint32_t id,
                                                        RingView *view) {
    NeighbourSpan span;
    if (uint32_t code = ReadSpan(run, id, &span))
        return code;
    const unsigned char *ids =
        MappedNetworkRecords(run, kInFile, span.start, sizeof(int32_t), span.count);
    const unsigned char *centres =
        MappedNetworkRecords(run, kCentreFile, span.start, sizeof(CentreRecord), span.count);
    if (ids && centres && reinterpret_cast<uintptr_t>(ids) % alignof(int32_t) == 0) {
        view->ids = reinterpret_cast<const int32_t *>(ids);
        view->count = span.count;
        // The files stay as they are for the whole stage: a ring found whole once is not
        // looked at again. Without room for the marks every ring is looked at.
        std::vector<uint64_t> &checked = set->ringsChecked;
        if (checked.empty() && run.networkPoints != 0) {
            try {
                checked.assign((size_t{run.networkPoints} + 63) / 64, 0);
            } catch (const std::bad_alloc &) {
            }
        }
        const size_t word = id / 64;
        const uint64_t bit = uint64_t{1} << (id % 64);
        if (word >= checked.size() || !(checked[word] & bit)) {
            for (size_t j = 0; j < span.count; ++j)
                if (view->ids[j] < 0 || static_cast<uint32_t>(view->ids[j]) >= run.networkPoints)
                    return kNetworkFileRead;
            if (word < checked.size())
                checked[word] |= bit;
        }
        view->mappedCentres = centres;
        view->readCentres = nullptr;
        return 0;
    }
    if (uint32_t code = ReadRing(run, id, &span, &set->ringIds, &set->ringCentres))
        return code;
    view->ids = set->ringIds.data();
    view->count = set->ringIds.size();
    view->mappedCentres = nullptr;
    view->readCentres = set->ringCentres.data();
    return 0;
}
// A new point slot with its old cell; its data comes with the next LoadPointData.
uint32_t AddPoint(const NaturalNeighbourRun &run, NeighbourhoodSet *set, int32_t id);
// A triangle of ids a, b, c in that cyclic order, with its circle. Inline: the loading adds
// a dozen triangles per data point, each costing about as much as a call.
__attribute__((always_inline)) inline uint32_t
AddTriangle(NeighbourhoodSet *set, int32_t a, int32_t b, int32_t c, const CentreRecord &circle) {
    // The smallest id first; the turn keeps the orientation.
    int32_t i0 = a, i1 = b, i2 = c;
    if (b < a && b <= c) {
        i0 = b, i1 = c, i2 = a;
    } else if (c < a && c < b) {
        i0 = c, i1 = a, i2 = b;
    }
    // The triangle is written in place: one built aside and copied over would be read back
    // in pieces wider than the pieces it was written in, which stalls the copy.
    const double cx = circle.cx, cy = circle.cy, r = circle.r;
    try {
        NeighbourTriangle &t = set->triangles.emplace_back();
        t.cx = cx;
        t.cy = cy;
        t.r = r;
        t.ids[0] = i0;
        t.ids[1] = i1;
        t.ids[2] = i2;
        set->heldEdges.InsertThree(EdgeKey(i0, i1), EdgeKey(i1, i2), EdgeKey(i2, i0));
        set->circleX.push_back(cx);
        set->circleY.push_back(cy);
        set->circleR.push_back(r);
    } catch (const std::bad_alloc &) {
        // The triangle goes again with whatever of it was stored.
        set->triangles.resize(set->circleR.size());
        set->circleX.resize(set->triangles.size());
        set->circleY.resize(set->triangles.size());
        return kNeighbourhoodMemory;
    }
    return 0;
}

} // namespace blend::nn
