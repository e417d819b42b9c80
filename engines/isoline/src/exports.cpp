// The library's entry points: the last error, nothing thrown across the boundary.
#include "ovisoline/ovisoline.h"

#include "class_regions.h"
#include "contour_runs.h"
#include "grc_contour.h"
#include "result_codes.h"

#include <exception>

// Gives a function a second exported name for the same code. The decltype keeps both signatures
// equal, and the alias takes the target's name as a string, which matches the symbol because the
// targets have C linkage.
#define OVISOLINE_TWIN(twin, target)                                                               \
    extern "C" OVISOLINE_API decltype(target) twin __attribute__((alias(#target)));

namespace {

// What escapes a run can only be the standard library running out of memory; it is reported
// as the run's stores not being allocated.
template <typename Run> ApiErrorCode Guarded(ApiErrorCode memory, Run run) noexcept {
    // The catch-all must stay: an exception leaving this noexcept function would end the process.
    // Success and failure alike go out through Fail.
    ApiErrorCode code;
    try {
        code = run();
    } catch (...) {
        code = memory;
    }
    return isoline::Fail(code);
}

} // namespace

extern "C" {

OVISOLINE_API ApiErrorCode ovPlineContour(const GridHeader *grid, const char *outTab,
                                          int32_t nLevels, const ContourLevel *levels,
                                          ProgressCallback progress) {
    return Guarded(isoline::kPolylineCodes.storeMemory, [&] {
        // A null grid is passed on as a null path, so the record is not dereferenced here.
        return isoline::PlineContour(grid ? grid->path : nullptr, outTab, nLevels, levels,
                                     progress);
    });
}

OVISOLINE_API ApiErrorCode ovRegionContour(const GridHeader *grid, const char *outTab,
                                           int32_t nLevels, const ContourLevel *levels,
                                           int32_t largeRegions, ProgressCallback progress) {
    return Guarded(isoline::kBandCodes.storeMemory, [&] {
        return isoline::RegionContour(grid ? grid->path : nullptr, outTab, nLevels, levels,
                                      largeRegions, progress);
    });
}

OVISOLINE_API ApiErrorCode ovSortRegions(const char *bandFile, const char *outTab, int32_t nLevels,
                                         const ContourLevel *levels, const char *coordSys,
                                         uint32_t largeRegions, ProgressCallback progress) {
    // Each entry point hands over its own memory code, so running out of memory is reported under
    // the operation that was called.
    return Guarded(isoline::kSortStoreMemory, [&] {
        return isoline::SortRegions(bandFile, outTab, nLevels, levels, coordSys, largeRegions,
                                    progress);
    });
}

OVISOLINE_API ApiErrorCode ovGRCContour(const GridHeader *grid, const char *outTab,
                                        ProgressCallback progress) {
    // The whole record goes on, not just its path, because the class dictionary, the cell size and
    // the coordinate clause are read from it.
    return Guarded(isoline::kGrcMemory,
                   [&] { return isoline::GRCContour(grid, outTab, progress); });
}

} // extern "C"

// The twins stand after the definitions because an alias needs its target defined in the same
// translation unit.
OVISOLINE_TWIN(ovPlineContourStdCall, ovPlineContour)
OVISOLINE_TWIN(ovRegionContourStdCall, ovRegionContour)
OVISOLINE_TWIN(ovGRCContourStdCall, ovGRCContour)
