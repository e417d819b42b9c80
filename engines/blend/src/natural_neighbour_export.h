// The export `ovblend` inside the engine: its arguments as one record, in the export's order.
#pragma once
#include "ovblend/ovblend.h"

#include <cstdint>

namespace blend::nn {

struct NaturalNeighbourArgs {
    const char *aggregationFile = nullptr;
    const char *outputGrid = nullptr;
    int16_t useRegion = 0;
    double maxTriangleSide = 0;
    double hullMargin = 0;
    double cornerIncrement = 0;
    int16_t writeHullTable = 0;
    int16_t stopAfterHull = 0;
    const char *regionTable = nullptr;
    int32_t regionRowId = 0;
    double cellSize = 0;
    int16_t solutionMethod = 0;
    double skewness = 0;
    int16_t hermitianSmoothing = 0;
    double slopeWeight = 0;
    double slopeExponent = 0;
    int16_t noOvershoot = 0;
    ProgressCallback progress = nullptr;
};

// Checks and completes the options, stores them in the AggregationFile's head, runs the
// stages and labels the grid; the results are those of `ovblend`. Leaves the result as the
// thread's last error.
uint32_t NaturalNeighbourExport(NaturalNeighbourArgs args);

} // namespace blend::nn
