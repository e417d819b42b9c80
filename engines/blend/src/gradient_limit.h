// The optional pass after the network build that keeps the plane of every data point's
// gradient from passing a neighbour's value before it reaches the edge of the point's cell:
// the gradients are scaled down in place in the SLOPE file, and a point with no higher or no
// lower neighbour (a peak, a pit or a flat spot) is flattened to (0, 0).
#pragma once
#include "natural_neighbour_run.h"
#include "neighbour_geometry.h"

#include <cstdint>

namespace blend::nn {

constexpr uint32_t kLimitMemory = 0x20788105; // the index buffer of the pass
constexpr uint32_t kBadScale = 0x207A91DF;    // a scale factor outside [-1e-10, 1.0000000001]

// With h = the rise a x gx + a y gy of the plane over the displacement (ax, ay): when zn lies
// strictly between z and z + h, sets *changed and scales G by (zn - z) / h, so that the plane
// reaches zn exactly at the end of the displacement. Anything else leaves G as it was.
// kBadScale (G unchanged) for a factor outside [-1e-10, 1.0000000001].
uint32_t ScaleGradientToValue(PlaneGradient *g, double ax, double ay, double z, double zn,
                              int *changed);

// The pass over every point of the network files; kLimitMemory, kBadScale (the pass stops,
// the gradients written so far stay) or a code of the files.
uint32_t LimitGradientOvershoot(NaturalNeighbourRun *run);

} // namespace blend::nn
