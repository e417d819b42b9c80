// Resizing: a copy of an open grid on the lattice of another cell size anchored at (0, 0),
// read through a resampled source over a second opening of the grid file (so that the grid is
// read as stored on disk) and written by the lattice grid writer.
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "lattice_grid_writer.h"
#include "resampled_source.h"
#include "step_failure.h"

#include <new>

using namespace terra;

extern "C" {

BVTERRA_API ApiErrorCode ovResizeGrid(GridHeader *grid, double cellSize, const char *output,
                                      ProgressCallback progress) {
    win::SetLastError(0);
    if (!grid || !grid->path)
        return Fail(OV_API_ERROR_K2(kStepHandle));
    const uint32_t source = OpenResampledSource(grid->gridType, grid->path, cellSize, 0.0, 0.0, 0);
    if (!source) {
        const ApiErrorCode code = win::GetLastError();
        return code ? code : Fail(OV_API_ERROR_K2(kStepHandle));
    }
    bool written = false;
    try {
        written = WriteResampledGrid(source, output, progress) != 0;
    } catch (const std::bad_alloc &) {
        win::SetLastError(OV_API_ERROR_K2(kStepMemory));
    }
    ApiErrorCode code = written ? 0 : win::GetLastError();
    if (!written && code == 0)
        code = OV_API_ERROR_K2(kStepHandle);
    CloseResampledSource(source);
    win::SetLastError(code);
    return code;
}

} // extern "C"

BVTERRA_TWIN(ovResizeGridStdCall, ovResizeGrid)
