// The boundary of the natural-neighbour point set, traced along Delaunay edges, and the
// linear searches over a range of store positions (the hull range, the frame points).
//
// The trace runs in one of two modes (NetworkGeometry::rules.lengthLimited). Length-limited,
// as in the network build and the data hull's final trace, it follows the convex hull: a fan
// round a boundary point stops only where no triangle is left or it would turn too far.
// Otherwise (the data hull's first trace) it also stops before an edge longer than the search
// radius and so enters notches of the point set.
#pragma once
#include "network_state.h"

#include <cstdint>

namespace blend::nn {

// Chooses the start edge A -> B (NetworkGeometry::startA, startB): B is the top-most point of
// the rows of the bucket grid loaded from the top, A its neighbour such that no point lies on
// the right of A -> B. Sets the start-edge flag while it runs. 0x207BF1DF after 100 turns, or
// when no point is left that starts an edge with a triangle beside it (all points on a line).
uint32_t FindStartEdge(NaturalNeighbourRun *run);

// Traces the boundary from the start edge into NetworkGeometry::boundary (counter-clockwise,
// the interior on the left of each boundary edge, from the start point), then builds the
// reversed ring with its convexity flags and sets the closed flag. The boundary ring's capacity
// is set on the first trace of a run and kept. Codes: 0x207BC1DF (a fan runs away),
// 0x207BD1DF (the ring is full), 0x20799105 / 0x2079A105 (memory), those of FindStartEdge.
uint32_t TraceBoundary(NaturalNeighbourRun *run);

// The boundary ring's capacity, 2 x the whole number part of (width + height) / max(g, 0.2 x
// sqrt(width x height / n)) over the normalised frame, g the aggregation distance.
int32_t BoundaryRingCapacity(const NaturalNeighbourRun &run, int32_t n);

// Of store positions first .. first + count - 1 other than a and b: the point strictly on
// the right of a -> b (signed area above 1e-10) whose circle through a and b holds no other
// such point; a point on the circle wins by BreakTieByAngle unless the start edge is sought.
// 1 with *c and *circle, 0 (both unchanged) when none lies on the right.
uint32_t FindInHullRange(NaturalNeighbourRun *run, int32_t first, int32_t count, int32_t a,
                         int32_t b, int32_t *c, CircleRecord *circle);
// Refines a found third point *c of a -> b against the same range: a point on the right
// strictly inside the circle takes its place (and the scan starts again), a point on it goes to
// BreakTieByAngle unless the start edge is sought. Returns 1.
uint32_t RescanHullRange(NaturalNeighbourRun *run, int32_t first, int32_t count, int32_t a,
                         int32_t b, int32_t *c, CircleRecord *circle);
// Of two points C and P on one circle through A and B: true when P is met first turning
// clockwise from A -> B round A (P should then replace C).
bool BreakTieByAngle(Point2 a, Point2 b, Point2 c, Point2 p);

} // namespace blend::nn
