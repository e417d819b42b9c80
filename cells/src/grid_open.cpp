// Opening grid files (directly or through their .tab), closing them, rewriting headers, and
// reading a header without opening the grid.
#include "bvcells/bvcells.h"
#include "call_outs.h"
#include "colour.h"
#include "grid_create.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "open_grid_table.h"
#include "paths.h"
#include "result.h"
#include "tab_companion.h"
#include "twins.h"

#include <algorithm>
#include <cstring>

namespace cells {

namespace {

bool SizesUsable(const GridFileHeader &h) {
    if (h.ncols < 2 || h.nrows < 2)
        return false;
    return h.typeChar == kTypeNumeric ? NumericKindValid(h.dataKind)
                                      : ClassifiedKindValid(h.dataKind);
}

// Reads the grid file into a new record; 0 or a code.
uint32_t LoadGrid(const std::string &gridPath, const std::string &passedPath, void *rasterHandle,
                  GridRecordPtr *out) {
    FileDescriptor fd;
    if (!fd.Open(gridPath, OpenMode::Read))
        return OV_API_ERROR(OV_ERR_OPEN);
    GridFileHeader header;
    if (!ReadAt(fd.Get(), &header, sizeof header, 0))
        return OV_API_ERROR(OV_ERR_READ);
    // The magic and version test comes before SizesUsable, which treats every type character other
    // than numeric as a classified grid.
    if (uint32_t rc = CheckFileHeader(header))
        return rc;
    // Sizes and data kinds that no writer produces would make every cell position wrong.
    if (!SizesUsable(header))
        return OV_API_ERROR(OV_ERR_NOT_GRID);
    GridRecordPtr grid = NewGridRecord();
    // RecordFromFileHeader runs first because the cell area and dictionary steps below read the
    // record it fills. path is the file really opened, while tabPath comes from the name the
    // caller passed: opening "dem.grd" gives "dem.tab", and opening through a .tab keeps that .tab
    // even when the grid file has another name.
    if (!grid || !RecordFromFileHeader(header, grid.get()) ||
        !CELLS_SET_TEXT(grid->path, OV_PATH_CAPACITY, gridPath, false) ||
        !CELLS_SET_TEXT(grid->tabPath, OV_PATH_CAPACITY, ReplaceExtension(passedPath, ".tab"),
                        false))
        return OV_API_ERROR(OV_ERR_MEMORY);
    grid->rasterHandle = rasterHandle;
    if (grid->gridType == OV_GRID_CLASSIFIED) {
        // The dictionary sits directly behind the cells, so its offset depends on the sizes
        // already in the record.
        if (uint32_t rc = ReadDictionary(fd.Get(), kHeaderSize + CellAreaBytes(*grid), grid.get()))
            return rc;
    }
    *out = std::move(grid);
    return 0;
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

// Returns one of two kinds of value: the slot id when a raster handle was given, otherwise the
// record's address. ovCloseGrid takes either. 0 means failure, with the reason left through Fail.
BVCELLS_API intptr_t ovOpenGrid(const char *path, void *rasterHandle) {
    if (!path || !*path) {
        Fail(OV_API_ERROR(OV_ERR_INVALID));
        return 0;
    }
    std::string passed = path;
    std::string gridPath = passed;
    if (Lower(FileExtension(passed)) == ".tab") {
        std::string text;
        // Reading the .tab first separates two failures: one that cannot be read reports
        // OV_ERR_OPEN, one that leads to no grid file reports OV_ERR_NOT_GRID.
        if (!ReadWholeFile(passed, &text)) {
            Fail(OV_API_ERROR(OV_ERR_OPEN));
            return 0;
        }
        if (!ResolveTabGridFile(passed, &gridPath)) {
            Fail(OV_API_ERROR(OV_ERR_NOT_GRID));
            return 0;
        }
    }
    GridRecordPtr grid;
    if (uint32_t rc = LoadGrid(gridPath, passed, rasterHandle, &grid)) {
        Fail(rc);
        return 0;
    }
    // The slot is taken while the smart pointer still owns the record, so each failure from here
    // on must give the slot back before returning, or the table would point at a freed record.
    int32_t id = TakeSlot(grid.get());
    if (id == 0) {
        Fail(OV_API_ERROR(OV_ERR_MEMORY));
        return 0;
    }
    grid->gridId = id;
    // Only a numeric grid stored without inflections gets a ramp made for it; one that has its own
    // keeps it.
    if (grid->gridType == OV_GRID_NUMERIC && grid->numericInfo->inflectionCount == 0) {
        if (MakeDefaultRamp(*grid) != 0) {
            ReleaseSlot(id);
            Fail(OV_API_ERROR(OV_ERR_RAMP));
            return 0;
        }
        // The new ramp is kept in the file at once; a read-only grid simply keeps it in memory.
        RewriteHeader(*grid);
        // Leaves the new grid without a kept handle, so the file is not held open until a caller
        // asks for that.
        CloseHandle(*grid);
        const NumericGridInfo &info = *grid->numericInfo;
        if (DisplaySetInflections(rasterHandle, info.inflectionCount, info.inflections))
            RefreshHost();
    }
    // From here the open-grid table and the caller refer to the record, and ovCloseGrid is what
    // frees it.
    GridHeader *record = grid.release();
    return rasterHandle ? static_cast<intptr_t>(id) : reinterpret_cast<intptr_t>(record);
}

BVCELLS_API ApiErrorCode ovCloseGrid(intptr_t value) {
    int32_t id;
    // Slot ids never exceed the table's capacity, so a larger value is taken as a record address.
    // It is looked up in the table before anything is read through it, and an address the table
    // does not hold counts as already closed and returns 0.
    if (value > TableCapacity()) {
        id = SlotOf(reinterpret_cast<const GridHeader *>(value));
        if (id == 0)
            return 0;
        if (!ovValidateGrid(ovGetGridHeaderFromID(id)))
            return Fail(OV_API_ERROR(OV_ERR_INVALID));
    } else {
        id = static_cast<int32_t>(value);
        if (id < 1 || !ovGetGridHeaderFromID(id))
            return Fail(OV_API_ERROR(OV_ERR_INVALID));
    }
    GridHeader *grid = ovGetGridHeaderFromID(id);
    // The header is written only when the record was changed. The slot and the record go even if
    // that write fails, so the caller gets the error code but must not use the grid again.
    uint32_t rc = grid->dirty ? RewriteHeader(*grid) : 0;
    ReleaseSlot(id);
    FreeGridRecord(grid);
    return rc ? Fail(rc) : 0;
}

// Writes the header whether or not the record is marked dirty, unlike ovCloseGrid.
BVCELLS_API ApiErrorCode UpdateGridFile(GridHeader *grid) {
    if (!grid)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    uint32_t rc = RewriteHeader(*grid);
    return rc ? Fail(rc) : 0;
}

// Reads the fixed header only and takes no slot. Any output pointer may be null, and the outputs
// are written after the last check, so a failed call leaves them as they were.
BVCELLS_API ApiErrorCode ovGetGridInfo(const char *path, double *xmin, double *xmax, double *ymin,
                                       double *ymax, double *zMin, double *zMax, uint16_t *ncols,
                                       uint16_t *nrows, char *coordSys, char *description,
                                       char *zUnits) {
    if (!path)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    FileDescriptor fd;
    if (!fd.Open(path, OpenMode::Read))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    GridFileHeader h;
    // Cleared so that the comparison after a failed read looks at defined bytes.
    std::memset(&h, 0, sizeof h);
    // A file too short for a header is reported as a read error if it at least starts like a grid,
    // and as not a grid otherwise.
    if (!ReadAt(fd.Get(), &h, sizeof h, 0))
        return Fail(std::memcmp(&h, "DOZE1", 5) == 0 ? OV_API_ERROR(OV_ERR_READ)
                                                     : OV_API_ERROR(OV_ERR_NOT_GRID));
    if (std::memcmp(h.magic, "DOZE", 4) != 0 || h.typeChar != kTypeNumeric)
        return Fail(OV_API_ERROR(OV_ERR_NOT_GRID));
    auto put = [](auto *out, auto value) {
        if (out)
            *out = value;
    };
    put(xmin, h.xmin);
    put(xmax, h.xmax);
    put(ymin, h.ymin);
    put(ymax, h.ymax);
    put(zMin, static_cast<double>(h.zMin));
    put(zMax, static_cast<double>(h.zMax));
    put(ncols, h.ncols);
    put(nrows, h.nrows);
    // Each text is cut to leave its terminator within the caller's buffer.
    auto copy = [](char *out, size_t size, const std::string &text) {
        if (!out)
            return;
        size_t n = std::min(text.size(), size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    std::string cs = FieldText(h.coordSys, sizeof h.coordSys - 1);
    // The caller's coordSys buffer must hold 256 bytes and the two texts below 32 each, so at most
    // 255 and 31 characters arrive. A coordinate system text of 0 or 1 characters is replaced by
    // "Unknown", quotes included.
    copy(coordSys, 256, cs.size() < 2 ? std::string("\"Unknown\"") : cs);
    copy(description, 32, FieldText(h.description, sizeof h.description));
    copy(zUnits, 32, FieldText(h.zUnitsText, sizeof h.zUnitsText));
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovOpenGridStdCall, ovOpenGrid)
BVCELLS_TWIN(ovCloseGridStdCall, ovCloseGrid)
BVCELLS_TWIN(ovGetGridInfoStdCall, ovGetGridInfo)
BVCELLS_TWIN(GetGridInfo, ovGetGridInfo)
