// The interpolation mask of a natural-neighbour run: for every row of the node lattice, the
// column spans whose nodes lie inside the interpolation area (the grown data hull, or the
// outer rings and holes of a bounding region).
//
// The mask polygons are the run's area rings in normalised units, closed (the last vertex
// repeats the first) and all oriented clockwise with y up, so that along an outer ring an edge
// going up is a left boundary and along a hole a right one.
#pragma once
#include "natural_neighbour_run.h"

#include <cstdint>
#include <vector>

namespace blend::nn {

constexpr uint32_t kMaskMemory = 0x207a4105;   // the crossing lists or the mask itself
constexpr uint32_t kMaskUnpaired = 0x207c81df; // span starts and ends do not pair up

// The node lattice, normalised: row 0 lies at ytop, the last row at ybottom; column 0 at x0,
// the last column at xright; cs is the node spacing.
struct MaskLattice {
    double cs = 0, ytop = 0, ybottom = 0, x0 = 0, xright = 0;
    int32_t rows = 0;
};

// The lattice of the run's grid frame (rows counted from the top).
MaskLattice LatticeOfRun(const NaturalNeighbourRun &run);

// InterpolationMask (natural_neighbour_run.h): per row its first entry and its number of spans.

// Replaces *mask with the spans of the rings over the lattice. 0, kMaskMemory, or
// kMaskUnpaired when the crossings of the rings do not pair up (in all, or in a row from row 1
// on). The rings themselves are left as they are; a failed build leaves *mask empty.
uint32_t BuildInterpolationMask(const AreaPolygons &rings, const MaskLattice &lattice,
                                InterpolationMask *mask);

// True when the node lies strictly inside a span: with the span start s and end e, the columns
// s + 1 .. e - 1. A row outside the mask holds no node.
bool NodeInMask(const InterpolationMask &mask, int32_t row, int32_t column);

} // namespace blend::nn
