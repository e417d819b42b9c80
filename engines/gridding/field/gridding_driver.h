// The shared driver: lays out the grid around the job's points, normalises them, searches
// and estimates every node row by row through a temporary row file, and writes the grid.
#pragma once
#include "gridding_job.h"

namespace field {

// Runs the job and releases its point arrays and every buffer before it returns. 0 or a
// frame code, or a code of the grid library passed through. A failure leaves no grid file
// and no temporary file behind.
ApiErrorCode RunGriddingJob(GriddingJob &job);

// Brings the z range of the points apart when all values are equal: by a tenth of their
// magnitude each way, or to -1e-6 .. 1e-6 for values of magnitude below 1e-6.
void WidenEqualRange(double *zMin, double *zMax);

// Widens the range of the node values: by 1e-5 of the span, or by 1e-6 for spans below 0.1.
void WidenNodeRange(double *zMin, double *zMax);

} // namespace field
