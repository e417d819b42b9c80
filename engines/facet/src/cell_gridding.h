// The two gridders of a TinFile: linear and fifth order.
#pragma once
#include "ovfacet/ovfacet.h"

namespace facet {

// Declares two gridding entry points that share their path, cell size, triangle MIF and progress
// parameters, and return an ApiErrorCode.
ApiErrorCode CellTriLinearRun(const char *tinFile, const char *outputPath, double cellSize,
                              int16_t writeTriangleMif, const char *triangleMifPath,
                              ProgressCallback progress);
// The cell size and both weighting values are adjacent doubles, so arguments passed in the wrong
// order still compile.
ApiErrorCode CellTriAkimaRun(const char *tinFile, const char *outputPath, double cellSize,
                             double weightingFactor, double weightingExponent,
                             int16_t writeTriangleMif, const char *triangleMifPath,
                             ProgressCallback progress);

} // namespace facet
