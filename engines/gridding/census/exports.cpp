// The exports of ovcensus: each runs its body with nothing escaping it, and leaves its
// result as the thread's last error.
#include "ovcensus/ovcensus.h"

#include "class_window.h"
#include "engine_frame.h"
#include "exception_table.h"
#include "polygon_overlay.h"
#include "region_value_grid.h"

#include <new>

namespace {

// Runs one export's body at once, so everything it captures by reference is still alive, and
// passes the code through FinishEngineCall on the normal path and both exception paths alike. It
// is noexcept because an exception must not cross the C interface; one thrown by FinishEngineCall
// itself would end the process.
template <typename Body> ApiErrorCode Guarded(Body body) noexcept {
    ApiErrorCode rc;
    try {
        rc = body();
    } catch (const std::bad_alloc &) {
        // Running out of memory keeps a code of its own because this handler stands before the
        // catch-all; handlers are tried in order.
        rc = OV_API_ERROR(OV_ERR_MEMORY);
    } catch (...) {
        rc = OV_API_ERROR(census::kCensusInvalid);
    }
    return census::FinishEngineCall(rc);
}

} // namespace

extern "C" {

// The request holds the caller's own string pointers, not copies, so both paths must stay valid
// until the call returns. Columns are counted from 1, and an update column outside its table is
// refused before any grid is made.
OVCENSUS_API ApiErrorCode ovPolygonOverlay(const char *updateTable, const char *dataTable,
                                           int32_t dataColumn, int32_t updateColumn, double xmin,
                                           double ymin, double xmax, double ymax, double cellSize,
                                           ProgressCallback progress) {
    return Guarded([&] {
        census::OverlayRequest request;
        request.updateTable = updateTable;
        request.dataTable = dataTable;
        request.dataColumn = dataColumn;
        request.updateColumn = updateColumn;
        request.xmin = xmin;
        request.ymin = ymin;
        request.xmax = xmax;
        request.ymax = ymax;
        request.cellSize = cellSize;
        request.progress = progress;
        return census::RunPolygonOverlay(request);
    });
}

// The extent picks a window of the lattice and does not shift it, since cells are counted from the
// lower left corner of the regions themselves. Parts whose circularity is not above
// sliverTolerance add nothing to the grid.
OVCENSUS_API ApiErrorCode ovPolygonsGrid(const char *regionTable, const char *outputTab,
                                         const char *coordSys, int32_t valueColumn, double xmin,
                                         double ymin, double xmax, double ymax, double cellSize,
                                         double sliverTolerance, ProgressCallback progress) {
    return Guarded([&] {
        census::PolygonsGridRequest request;
        request.tablePath = regionTable;
        request.outputPath = outputTab;
        request.coordSys = coordSys;
        request.valueColumn = valueColumn;
        request.xmin = xmin;
        request.ymin = ymin;
        request.xmax = xmax;
        request.ymax = ymax;
        request.cellSize = cellSize;
        request.sliverTolerance = sliverTolerance;
        request.progress = progress;
        return census::MakeRegionValueGrid(request);
    });
}

OVCENSUS_API ApiErrorCode ovDemographicAnalysis(GridHeader *numericGrid, GridHeader *classGrid,
                                                const char *resultTable, int32_t regions,
                                                int32_t densities, ProgressCallback progress) {
    return Guarded([&] {
        census::DemographicRequest request;
        request.numericGrid = numericGrid;
        request.classGrid = classGrid;
        request.resultTable = resultTable;
        // Any nonzero value switches the flag on, so -1 works as well as 1.
        request.regions = regions != 0;
        request.densities = densities != 0;
        request.progress = progress;
        return census::RunDemographicAnalysis(request);
    });
}

// No extent is taken here: parts are judged by cellSize and sliverTolerance alone, wherever they
// lie.
OVCENSUS_API ApiErrorCode ovPolygonsException(const char *regionTable, const char *exceptionTable,
                                              const char *coordSys, int32_t valueColumn,
                                              int32_t nameColumn, double cellSize,
                                              double sliverTolerance, ProgressCallback progress) {
    return Guarded([&] {
        census::ExceptionRequest request;
        request.regionTable = regionTable;
        request.exceptionTable = exceptionTable;
        request.coordSys = coordSys;
        request.valueColumn = valueColumn;
        request.nameColumn = nameColumn;
        request.cellSize = cellSize;
        request.sliverTolerance = sliverTolerance;
        request.progress = progress;
        return census::RunPolygonsException(request);
    });
}

} // extern "C"
