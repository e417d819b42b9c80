// The stages of a natural-neighbour run that decide the interpolation area: the output names
// (stages 2 and 6), the data hull with the hull table and the frame of the network (stage 3,
// after the buckets and the point store), and the interpolation mask (stage 7).
//
// Stage 3 leaves the area in NaturalNeighbourRun::area (the grown data hull as one outer ring,
// or the rings of the bounding region), hullMode (1 grown hull, 0 region), the final hull
// margin, and the hull range of the store with its size H (region_expansion.h).
#pragma once
#include "natural_neighbour_run.h"

#include <cstdint>

namespace blend::nn {

constexpr uint32_t kHullArraysMemory = 0x20783105; // the hull working arrays

// Stages 2 and 6: the hull table's name when the table is asked for. 0.
uint32_t PrepareOutputNames(NaturalNeighbourRun *run);

// Stage 3 after EnterHullStage: the point set, the area, the hull table (and the end of the run
// when only the hull is asked for), the final trace with the frame-pass buffer, the first ring's
// lists and the region hull expansion. 0 or the first failing step's code.
uint32_t BuildDataHull(NaturalNeighbourRun *run);

// Stage 7: run->mask from the area over the grid's node lattice. 0, 0x207a4105 or 0x207c81df.
uint32_t BuildMaskStage(NaturalNeighbourRun *run);

} // namespace blend::nn
