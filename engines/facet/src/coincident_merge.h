// Reduction of every group of coincident points to one point.
#pragma once
#include "point_set.h"
#include "run_support.h"

namespace facet {

struct MergeRequest {
    double coincidentDistance = 0; // source units; 0: coincident points are an error
    int32_t statistic = kCoincidentAverage;
    int32_t span = 100; // progress runs from 0 to span
};

// Merges the points in place (their order is kept) and lowers their number. The group of a
// point i is i with every later point, in the order of the x-column buckets, of its own and
// the next column that lies strictly within the window of i in both x and y. On return
// request->coincidentDistance holds the distance in effect (raised to the smallest window
// the extents allow). Results: 0, 0x2800011C | ((i + 1) << 12) (or 0x2BFFF11C) in exact mode,
// 0x28000100 cancelled, 0x20137105 / 0x20138105 without memory.
ApiErrorCode MergeCoincidentPoints(PointSet *points, const PointMeasure &measure,
                                   MergeRequest *request, Progress *progress);

} // namespace facet
