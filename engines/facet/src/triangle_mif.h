// The triangles of a gridding run as a MIF/MID pair: one region per triangle, and the centre
// of its circumscribed circle as the two attributes.
#pragma once
#include "gridding_run.h"

#include <string>

namespace facet {

struct MifCodes {
    ApiErrorCode mifFailed; // the MIF file cannot be created (or written)
    ApiErrorCode midFailed; // the MID file cannot be created (or written)
};

// Writes the run's triangles in source units (restored from the frame's coordinates) with
// the run's CoordString; the MID path is the MIF path with the file name's extension
// replaced by ".mid".
ApiErrorCode WriteTriangleMif(const GriddingRun &run, const std::string &mifPath,
                              const MifCodes &codes);

// The MID path of a MIF path.
std::string MidPathOf(const std::string &mifPath);

// The centre of the circle through the three corners (frame coordinates); a degenerate
// triangle gets (200, y of the first corner).
XY MifCircumcentre(const XY &p0, const XY &p1, const XY &p2);

} // namespace facet
