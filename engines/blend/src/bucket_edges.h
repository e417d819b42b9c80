// The bucket file's edge rule in two steps: a quick look at where a point lies in its bucket,
// before the exact remainder that decides a point near an edge.
#pragma once
#include <cmath>

namespace blend::nn {

// True only when the remainder of d by cell (std::fmod) lies between 1e-13 and cell - 1e-13
// for certain; false leaves the question to the exact remainder. The fraction of the rounded
// quotient is off by a few units in the last place of d, which the margin dwarfs. Most points
// lie well inside their bucket, and the exact remainder takes many steps.
inline bool ClearOfBucketEdges(double d, double cell) {
    const double t = d / cell;
    const double near = (t - std::floor(t)) * cell;
    const double margin = 1e-6 * (std::fabs(d) + cell) + 1e-13;
    return d >= 0 && near > margin && near < cell - margin;
}

} // namespace blend::nn
