// Opening and closing grids for display: the grid library's functions of the same names,
// reached by name because bvterra exports these names itself, plus the display name of the
// coordinate system and the Grid Manager's list of displayed grids.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"

#include <vector>

namespace {

constexpr intptr_t kNoCellsOpen = 258;
constexpr ApiErrorCode kNoCellsClose = 257;

using GridManagerFn = int32_t (*)(GridHeader *);

// The open grid a value names: a GridHeader of the open-grid table or a grid id. Pointers
// are compared with the table's records, never read before they are known to be records.
GridHeader *OpenGridOf(intptr_t value) {
    int32_t open = ovGetNumGridsOpen();
    if (open > 0) {
        std::vector<GridHeader *> grids(static_cast<size_t>(open));
        ovGetOpenGridStructs(grids.data());
        for (GridHeader *grid : grids) {
            if (reinterpret_cast<intptr_t>(grid) == value)
                return grid;
        }
    }
    if (value >= 1 && value <= INT32_MAX)
        return ovGetGridHeaderFromID(static_cast<int32_t>(value));
    return nullptr;
}

} // namespace

extern "C" {

BVTERRA_API intptr_t ovOpenGrid(const char *path, void *rasterHandle) {
    auto open = terra::CellsEntry<ovOpenGridFn>("ovOpenGrid");
    if (!open)
        return kNoCellsOpen;
    intptr_t result = open(path, rasterHandle);
    GridHeader *grid =
        rasterHandle ? (result ? ovGetGridHeaderFromID(static_cast<int32_t>(result)) : nullptr)
                     : reinterpret_cast<GridHeader *>(result);
    if (!grid)
        return 0;
    ovGetCoordSysName(grid->coordSys, grid->coordSysName);
    if (rasterHandle) {
        if (auto addGrid = terra::DeskEntry<GridManagerFn>("addGrid"))
            addGrid(grid);
    }
    return result;
}

BVTERRA_API ApiErrorCode ovCloseGrid(intptr_t value) {
    GridHeader *grid = OpenGridOf(value);
    if (!grid || !ovValidateGrid(grid))
        return terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (grid->rasterHandle) {
        if (auto removeGrid = terra::DeskEntry<GridManagerFn>("removeGrid"))
            removeGrid(grid);
    }
    auto close = terra::CellsEntry<ovCloseGridFn>("ovCloseGrid");
    if (!close)
        return kNoCellsClose;
    return close(value);
}

} // extern "C"
