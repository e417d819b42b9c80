// The library's entry points: the last error, and nothing thrown across the boundary.
#include "ovblend/ovblend.h"

#include "complex_aggregation.h"
#include "natural_neighbour_export.h"
#include "natural_neighbour_run.h"

#include "ovwin/last_error.h"

namespace {

// Anything else that escapes a run is the standard library running out of memory.
constexpr uint32_t kUnexpectedMemory = 0x206af105;
constexpr uint32_t kUnexpectedRunMemory = 0x20000105;

} // namespace

extern "C" {

OVBLEND_API uint32_t ovComplexAggregation(ComplexAggregationParams params) {
    win::SetLastError(0);
    uint32_t code;
    try {
        code = blend::ComplexAggregation(params);
    } catch (...) {
        code = kUnexpectedMemory;
    }
    win::SetLastError(code);
    return code;
}

OVBLEND_API uint32_t ovblend(const char *aggregationFile, const char *outputGrid, int16_t useRegion,
                             double maxTriangleSide, double hullMargin, double cornerIncrement,
                             int16_t writeHullTable, int16_t stopAfterHull, const char *regionTable,
                             int32_t regionRowId, double cellSize, int16_t solutionMethod,
                             double skewness, int16_t hermitianSmoothing, double slopeWeight,
                             double slopeExponent, int16_t noOvershoot, ProgressCallback progress) {
    blend::nn::NaturalNeighbourArgs args;
    args.aggregationFile = aggregationFile;
    args.outputGrid = outputGrid;
    args.useRegion = useRegion;
    args.maxTriangleSide = maxTriangleSide;
    args.hullMargin = hullMargin;
    args.cornerIncrement = cornerIncrement;
    args.writeHullTable = writeHullTable;
    args.stopAfterHull = stopAfterHull;
    args.regionTable = regionTable;
    args.regionRowId = regionRowId;
    args.cellSize = cellSize;
    args.solutionMethod = solutionMethod;
    args.skewness = skewness;
    args.hermitianSmoothing = hermitianSmoothing;
    args.slopeWeight = slopeWeight;
    args.slopeExponent = slopeExponent;
    args.noOvershoot = noOvershoot;
    args.progress = progress;
    try {
        return blend::nn::NaturalNeighbourExport(args);
    } catch (...) {
        blend::nn::ReleaseRunResources();
        win::SetLastError(kUnexpectedRunMemory);
        return kUnexpectedRunMemory;
    }
}

} // extern "C"

extern "C" OVBLEND_API decltype(ovComplexAggregation) ovComplexAggregationStdCall
    __attribute__((alias("ovComplexAggregation")));
extern "C" OVBLEND_API decltype(ovblend) ovblendStdCall __attribute__((alias("ovblend")));
