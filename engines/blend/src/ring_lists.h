// The neighbour lists of the natural-neighbour network, one ring of points at a time.
//
// The first ring is the traced boundary (NetworkGeometry::boundary), whose points the caller
// has marked in RingTaken. Each ring point's list (RingLists, network_state.h) is closed and
// runs clockwise round the point; the points its fan meets that no ring holds yet form the next
// ring, in the order the fans first meet them. AdvanceRing hands a finished ring over, and the
// lists of every later ring take their outer part from the lists of the ring before, so that
// both sides of a shared edge see the same triangles.
#pragma once
#include "network_state.h"

#include <cstdint>

namespace blend::nn {

// The lists of the boundary ring into NetworkGeometry::current, and its next ring. A list
// starts with the ring predecessor and turns clockwise through the point's neighbours; in
// length-limited mode a list left open at the hull is closed over the frame points (kind 0,
// index 0-7) and the first entry again. Counts a triangle per fan step towards the ring
// successor or a next-ring point. Codes: 0x2079B105 / 0x2079C105 (memory), 0x207BE1DF (a
// classified neighbour is missing from its ring), 0x207BC1DF (a fan runs away).
uint32_t BuildFirstRingLists(NaturalNeighbourRun *run);

// The lists of the current ring from the previous ring's lists (the outer part) and the
// third-point search (the inner part), and its next ring. Codes: 0x2079D105 (memory),
// 0x207C01DF, 0x207C21DF, 0x207C31DF, 0x207C41DF (the outer part), 0x207CA1DF, 0x207CB1DF,
// 0x207CC1DF (the inner part: no third point, repeats, the triangle budget), 0x207BE1DF.
uint32_t BuildNextRingLists(NaturalNeighbourRun *run);

// The current lists become the previous ones, the next ring becomes the current ring with
// fresh flags, and its points are marked in RingTaken (TakeNextRing).
uint32_t AdvanceRing(NaturalNeighbourRun *run);

// The sizes the ring arrays are made with for a ring of m points.
struct RingSizes {
    int32_t ring = 0, list = 0, next = 0;
};
RingSizes FirstRingSizes(int32_t m);
RingSizes NextRingSizes(int32_t m);

} // namespace blend::nn
