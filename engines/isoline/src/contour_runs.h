// The two contour operations behind the exports, and the first stage of the band regions on
// its own, for the nesting stage's callers and the tests.
#pragma once
#include "ovisoline/ovisoline.h"

#include <string>
#include <vector>

namespace isoline {

// The caller's level values as the f32 array the engine works with: nLevels records taken as
// an unsigned 16-bit count. False when the array cannot be allocated.
bool CopyLevelValues(int32_t nLevels, const ContourLevel *levels, std::vector<float> *values);

ApiErrorCode PlineContour(const char *gridPath, const char *outTab, int32_t nLevels,
                          const ContourLevel *levels, ProgressCallback progress);

// Traces the bands' rings of gridPath into the ContourBandFile at bandPath (which exists and
// is overwritten), reporting progress 1 to 50; the grid's clause goes to *coordSys.
ApiErrorCode WriteContourBandFile(const char *gridPath, const std::string &bandPath,
                                  int32_t nLevels, const ContourLevel *levels,
                                  ProgressCallback progress, std::string *coordSys);

ApiErrorCode RegionContour(const char *gridPath, const char *outTab, int32_t nLevels,
                           const ContourLevel *levels, int32_t largeRegions,
                           ProgressCallback progress);

ApiErrorCode SortRegions(const char *bandFile, const char *outTab, int32_t nLevels,
                         const ContourLevel *levels, const char *coordSys, uint32_t largeRegions,
                         ProgressCallback progress);

} // namespace isoline
