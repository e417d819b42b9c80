// The frame of the natural-neighbour network around the data: the grown hull extended wherever
// the Voronoi cell of a point near the boundary reaches beyond it, closed by a ring of 16 far
// points, and put into the point store as the hull range that the searches scan in hull mode.
//
// What the data-hull stage leaves for the bucket file and the network build:
// - the hull range at store positions 8 .. 8 + H - 1 (value -1), H = NaturalNeighbourRun::
//   hullFramePoints = kept polygon vertices + 16, NetworkGeometry::hullFirst / hullCount;
// - the data points moved up to 8 + H .. 8 + H + N - 1 (in file order), the bucket marks of
//   loaded cells raised by H, the fill mark 8 + H + N, the triangulation made afresh over them;
// - the traced boundary, the reversed ring and the ring lists renumbered to the moved positions,
//   the lists of the ring the last pass looked at in NetworkGeometry::current;
// - the search rules left length-limited ({sqrt 8, 141.42135623730951}) and the hull-mode flag
//   as the last pass left it: the network build sets its own search radius and clears it;
// - the bucket file (stage 4) then holds N + H points: the data and the hull range (value -1),
//   row by row in the bucket file's frame; stage 8 loads them all and scans no hull range.
#pragma once
#include "hull_buffer.h"
#include "natural_neighbour_run.h"
#include "neighbour_geometry.h"

#include <cstdint>
#include <vector>

namespace blend::nn {

constexpr uint32_t kRegionWorkMemory = 0x20785105; // the extended polygon's blocks
constexpr uint32_t kStoreGrowMemory = 0x2078e105;  // the point store cannot be grown
constexpr int32_t kFarRingPoints = 16;

// A region polygon's edges by vertical slab of its x range (IndexRegionEdges): the edge ending
// at vertex h is listed in every slab its x range meets. Used only while it was made for
// `vertices` vertices.
struct RegionSlabs {
    double x0 = 0, scale = 0;
    int32_t count = 0;
    size_t vertices = 0;
    std::vector<size_t> start;
    std::vector<int32_t> edges;
};
// The polygon the crossings are sought on (open: no closing copy), with the edge where the last
// crossing was found (the edge ending at vertex `cursor`) and its slabs when made.
struct RegionPolygon {
    std::vector<Point2> v;
    int32_t cursor = 0;
    RegionSlabs slabs;
};

// Lists the edges of region->v by slab, so that AddRegionCrossing tests only the edges whose x
// range may meet the segment's and still finds the edge the walk finds. Made again after v
// changes; left empty (the walk is used) when a vertex is not finite or without memory.
void IndexRegionEdges(RegionPolygon *region);

// The extended polygon: vertices with the store position of the point behind each, and the
// number of vertices it may hold.
struct ExtendedPolygon {
    std::vector<Point2> v;
    std::vector<int32_t> owner;
    size_t capacity = 0;
};

// Where the segment from A to the circle centre z first crosses an edge of the region polygon,
// walking its edges backwards from the cursor: the foot of the perpendicular from A on that edge
// is appended with owner `owner`, unless a vertex lies within 1e-10 of it in both x and y or
// the polygon is full, and the cursor moves to that edge. True when a vertex was appended.
bool AddRegionCrossing(RegionPolygon *region, ExtendedPolygon *out, Point2 a, int32_t owner,
                       Point2 z);

// The extension over the rings inwards from the boundary ring whose lists the caller has built,
// with `frame` the closed second-pass buffer (its ids the owners), then the merge, the far ring
// and the insertion of the hull range. 0, kRegionWorkMemory, kStoreGrowMemory or the codes of
// the ring lists.
uint32_t ExpandHullToRegion(NaturalNeighbourRun *run, const HullBuffer &frame);

// Puts `vertices` into the store at positions 8 .. 8 + H - 1 with the value -1, moving the
// points of the set up by H, as said above. 0, kStoreGrowMemory or kStoreMemory.
uint32_t InsertHullRange(NaturalNeighbourRun *run, const std::vector<Point2> &vertices);

} // namespace blend::nn
