// The library's entry points: argument forms of the callers, the last error, and nothing
// thrown across the boundary.
#include "ovfacet/ovfacet.h"

#include "cell_gridding.h"
#include "run_support.h"
#include "simple_aggregation.h"
#include "temp_files.h"
#include "triangulation_run.h"
#include "voronoi_run.h"

#include <cstdio>
#include <cstring>
#include <exception>

// Makes the twin a second exported name for the target's own code, so a call through either name
// reaches the same function. The alias is given as the text of the target's name, which matches
// its symbol because the targets have C linkage.
#define OVFACET_TWIN(twin, target)                                                                 \
    extern "C" OVFACET_API decltype(target) twin __attribute__((alias(#target)));

namespace {

// Anything that escapes a run is reported as running out of memory, which is all the
// standard library throws here.
template <typename Run> ApiErrorCode Guarded(Run run) {
    // Calls the run in place and returns its code, with 0 meaning success. The lambdas below
    // capture their arguments by reference, which holds because the run is finished before this
    // function returns.
    ApiErrorCode code;
    try {
        code = run();
    } catch (const std::exception &) {
        code = OV_API_ERROR(OV_ERR_MEMORY);
    }
    // A non-zero code, whether returned by the run or made from an exception, is passed to Fail
    // here; after a success Fail is not called from here.
    if (code)
        facet::Fail(code);
    return code;
}

// Size in bytes, terminator included, that a caller's buffer for a temporary name must have.
constexpr size_t kTempNameCapacity = 260;

} // namespace

extern "C" {

OVFACET_API ApiErrorCode ovGetTriangles(const char *pointFile, const char *tinFile, double maxSide,
                                        double coincidentDistance, int32_t statistic,
                                        ProgressCallback progress) {
    // A missing name is answered with the open error before the run begins, for the output file as
    // well as for the input.
    if (!pointFile || !tinFile)
        return facet::Fail(OV_API_ERROR(OV_ERR_OPEN));
    return Guarded([&] {
        return facet::GetTriangles(pointFile, tinFile, maxSide, coincidentDistance, statistic,
                                   progress);
    });
}

OVFACET_API ApiErrorCode ovSimpleAggregation(const char *pointFile, char *outName,
                                             double coincidentDistance, int16_t statistic,
                                             int32_t outputKind, ProgressCallback progress) {
    return Guarded([&] {
        return facet::SimpleAggregation(pointFile, outName, coincidentDistance, statistic,
                                        outputKind, progress);
    });
}

OVFACET_API ApiErrorCode ovCellTriLinearRun(const char *tinFile, const char *outputPath,
                                            double cellSize, int16_t writeTriangleMif,
                                            const char *triangleMifPath,
                                            ProgressCallback progress) {
    return Guarded([&] {
        return facet::CellTriLinearRun(tinFile, outputPath, cellSize, writeTriangleMif,
                                       triangleMifPath, progress);
    });
}

OVFACET_API ApiErrorCode ovCellTriAkimaRun(const char *tinFile, const char *outputPath,
                                           double cellSize, double weightingFactor,
                                           double weightingExponent, int16_t writeTriangleMif,
                                           const char *triangleMifPath, ProgressCallback progress) {
    return Guarded([&] {
        return facet::CellTriAkimaRun(tinFile, outputPath, cellSize, weightingFactor,
                                      weightingExponent, writeTriangleMif, triangleMifPath,
                                      progress);
    });
}

OVFACET_API ApiErrorCode ovVoronoi(const char *tinFile, const char *outputTable,
                                   const char *sourceTable, int16_t hullWidthMode,
                                   double hullWidth, int16_t areaMode, int32_t orderEqualValues,
                                   double smoothness, const RegionStyle *style,
                                   const char *boundingTable, int32_t boundingRow,
                                   ProgressCallback progress) {
    return Guarded([&] {
        return facet::Voronoi(tinFile, outputTable, sourceTable, hullWidthMode, hullWidth,
                              areaMode, orderEqualValues, smoothness, style, boundingTable,
                              boundingRow, progress);
    });
}

// Answers 1 or 0 instead of an error code and does not report a failure through Fail. The buffer
// is written only on success, so after a 0 its old contents still stand.
OVFACET_API uint32_t ovGetTmpFileName(char *buffer) {
    if (!buffer)
        return 0;
    std::string path;
    if (!cells::GetTmpFileName(&path))
        return 0;
    // The longest name let through has 259 characters, which with the terminator fills the 260
    // bytes exactly.
    if (path.size() >= kTempNameCapacity) {
        // The caller never learns a name that is too long and could not delete the file, so it is
        // removed here.
        std::remove(path.c_str());
        return 0;
    }
    // The extra byte copies the terminator along with the name.
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

OVFACET_API int32_t ovCheckForDiskSpace(const char *path, uint32_t bytes) {
    // A null path gives 0 without reaching the disk check, since the && is evaluated before the
    // choice between 1 and 0.
    return path && cells::CheckForDiskSpace(path, bytes) ? 1 : 0;
}

} // extern "C"

// An alias needs its target defined in the same translation unit, so these lines have to stay in
// the file that holds the functions.
OVFACET_TWIN(ovGetTrianglesStdCall, ovGetTriangles)
OVFACET_TWIN(ovSimpleAggregationStdCall, ovSimpleAggregation)
OVFACET_TWIN(ovCellTriLinearRunStdCall, ovCellTriLinearRun)
OVFACET_TWIN(ovCellTriAkimaRunStdCall, ovCellTriAkimaRun)
OVFACET_TWIN(ovVoronoiStdCall, ovVoronoi)
