// The bounding region of a natural-neighbour run: one region object of a host table row,
// brought into the points' coordinate system and the run's normalised frame, its rings
// ordered and told apart as outer rings and holes, and the hull margin that keeps the
// network's frame around the whole region.
#pragma once
#include "natural_neighbour_run.h"
#include "neighbour_geometry.h"

#include <cstdint>
#include <span>

namespace blend::nn {

constexpr uint32_t kRegionRowMissing = 0x2000011e; // | (row << 12): out of range or unreadable
constexpr uint32_t kRegionNotRegion = 0x201af11d;  // the row's object is not a region
constexpr uint32_t kRegionMemory = 0x207a5105;     // the vertex and ring arrays
constexpr uint32_t kRegionRingMemory = 0x207a6105; // the scratch arrays of the ring order
constexpr double kInsideRegionMargin = 0.01;       // normalised

// Reads row run->regionRowId of run->regionTable into run->area: every ring closed (its last
// vertex repeats its first), all flagged outer for now, in the head's CoordString and then
// normalised; run->regionXmin .. regionYmax get the extents in world units. 0, or
// 0x20000191 | (table library error << 12) when the table does not open or has no
// coordinate system, kRegionRowMissing | (row << 12), kRegionNotRegion, kRegionMemory, or the
// result of ovReProjectPoints when the region cannot be brought into the points' system.
// The table is closed on every path after it opened.
uint32_t ReadBoundingRegion(NaturalNeighbourRun *run);

// Orders the rings of an area: each turned to start and end at its top vertex and made
// clockwise (a non-negative ring sum of (x2 - x1)(y1 + y2)), the rings by area, largest first,
// and each flagged 1 (outer ring) or 0 (hole) by how many larger rings lie around it.
// 0 or kRegionRingMemory.
uint32_t OrderRegionRings(AreaPolygons *area);

// ReadBoundingRegion, then OrderRegionRings.
uint32_t PrepareRegionRings(NaturalNeighbourRun *run);

// The hull margin of a region run: the largest distance from the data hull of a region vertex
// outside it, or kInsideRegionMargin when none lies outside. hull is the traced data hull as
// a closed ring of normalised positions. Sets run->hullMargin (normalised) and
// run->hullMarginReal (world units). 0.
uint32_t RegionHullMargin(NaturalNeighbourRun *run, std::span<const Point2> hull);

// How many edges of the closed ring the upward vertical ray from (x, y) crosses; odd when
// the point lies inside the ring.
int32_t UpwardRayCrossings(const double *ring, int32_t count, double x, double y);

} // namespace blend::nn
