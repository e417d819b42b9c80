// Creating a grid file, finishing it with its header, dictionary, trailer and .tab, or
// abandoning it.
#include "grid_create.h"
#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "coordsys_units.h"
#include "open_grid_table.h"
#include "paths.h"
#include "result.h"
#include "tab_companion.h"
#include "temp_files.h"
#include "twins.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

namespace cells {

namespace {

// The records made by ovCreateGrid and not yet finished or cancelled. Finishing frees the
// record on some failures and keeps it on others, and callers cancel after a failed finish;
// finish and cancel therefore act only on a record that is still in this set, so a second
// call on a record that is gone is refused instead of touching freed memory.
std::mutex createdMutex;
std::set<const GridHeader *> &CreatedRecords() {
    static std::set<const GridHeader *> records;
    return records;
}

bool IsCreated(const GridHeader *grid) {
    std::lock_guard<std::mutex> lock(createdMutex);
    return CreatedRecords().count(grid) != 0;
}

void SetCreated(const GridHeader *grid, bool created) {
    std::lock_guard<std::mutex> lock(createdMutex);
    if (created)
        CreatedRecords().insert(grid);
    else
        CreatedRecords().erase(grid);
}

constexpr uint64_t kCreateSpareBytes = 10000;

bool SquareCells(double xmin, double xmax, double ymin, double ymax, uint16_t ncols,
                 uint16_t nrows) {
    double a = (xmax - xmin) * (nrows - 1);
    double b = (ymax - ymin) * (ncols - 1);
    return a == b || std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) < 1e-10;
}

// Writes the header and, for a classified grid, the dictionary after the cells.
uint32_t WriteHeaderAndDictionary(int fd, const GridHeader &grid, bool trailer) {
    GridFileHeader header;
    BuildFileHeader(grid, &header);
    if (!WriteAt(fd, &header, sizeof header, 0))
        return OV_API_ERROR(OV_ERR_WRITE);
    if (grid.gridType != OV_GRID_CLASSIFIED)
        return 0;
    if (!grid.classDictionary)
        return OV_API_ERROR(OV_ERR_INVALID);
    std::vector<uint8_t> bytes = SerializeDictionary(grid);
    if (trailer)
        bytes.insert(bytes.end(), 4, 0);
    if (!WriteAt(fd, bytes.data(), bytes.size(), kHeaderSize + CellAreaBytes(grid)))
        return trailer ? OV_API_ERROR(OV_ERR_WRITE) : OV_API_ERROR(OV_ERR_READ);
    return 0;
}

// The checks that finishing and the header rewrite share; 0 or a code.
uint32_t CheckRecordForHeader(const GridHeader &grid) {
    if (!(grid.xmax > grid.xmin) || !(grid.ymax > grid.ymin))
        return OV_API_ERROR(OV_ERR_INVALID);
    if (grid.gridType == OV_GRID_NUMERIC) {
        if (!NumericKindValid(grid.dataKind) || !grid.numericInfo)
            return OV_API_ERROR(OV_ERR_INVALID);
        if (!(grid.numericInfo->zMin <= grid.numericInfo->zMax))
            return OV_API_ERROR(OV_ERR_Z_RANGE);
    } else if (!ClassifiedKindValid(grid.dataKind)) {
        return OV_API_ERROR(OV_ERR_INVALID);
    }
    return 0;
}

void DiscardCreated(GridHeader *grid) {
    SetCreated(grid, false);
    CloseHandle(*grid);
    if (grid->path && *grid->path)
        ::unlink(grid->path);
    FreeGridRecord(grid);
}

} // namespace

uint32_t RewriteHeader(GridHeader &grid) {
    if (!ovValidateGrid(&grid))
        return OV_API_ERROR(OV_ERR_INVALID);
    if (uint32_t rc = CheckRecordForHeader(grid))
        return rc;
    FileDescriptor fd;
    if (!fd.Open(grid.path, OpenMode::ReadWrite))
        return OV_API_ERROR(OV_ERR_OPEN);
    if (uint32_t rc = WriteHeaderAndDictionary(fd.Get(), grid, true))
        return rc;
    if (!fd.Close())
        return OV_API_ERROR(OV_ERR_WRITE);
    grid.dirty = 0;
    return 0;
}

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovCreateGrid(GridHeader **out, const char *tabName, const char *coordSys,
                                      double xmin, double xmax, double ymin, double ymax,
                                      uint16_t ncols, uint16_t nrows, int32_t gridType,
                                      uint8_t dataKind, const char *description) {
    if (gridType != OV_GRID_NUMERIC && gridType != OV_GRID_CLASSIFIED)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    if (!out || !tabName || !*tabName || ncols < 2 || nrows < 2 || !(xmax > xmin) || !(ymax > ymin))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    *out = nullptr;
    if (gridType == OV_GRID_NUMERIC ? !NumericKindValid(dataKind) : !ClassifiedKindValid(dataKind))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    std::string tab = tabName;
    std::string path = ReplaceExtension(tab, gridType == OV_GRID_NUMERIC ? ".grd" : ".grc");
    // A tab name that already names the grid file would have finishing write the .tab text
    // over the finished cells.
    if (path == tab)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // Texts that would not fit the file header or would break a line of the .tab.
    std::string cs = coordSys ? coordSys : "";
    if (cs.size() > OV_COORDSYS_CAPACITY || cs.find_first_of("\r\n") != std::string::npos ||
        !QuotableText(BaseName(path)))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!SquareCells(xmin, xmax, ymin, ymax, ncols, nrows))
        return Fail(OV_API_ERROR(OV_ERR_NOT_SQUARE));
    uint8_t width = BytesPerValue(dataKind);
    uint64_t cellBytes = static_cast<uint64_t>(ncols) * nrows * width;
    if (!CheckForDiskSpace(tab, cellBytes + kCreateSpareBytes))
        return Fail(OV_API_ERROR(OV_ERR_DISK_SPACE));

    GridRecordPtr grid = NewGridRecord();
    if (!grid)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    std::string units = UnitsFromCoordSys(cs);
    if (!CELLS_SET_TEXT(grid->tabPath, OV_PATH_CAPACITY, tab, false) ||
        !CELLS_SET_TEXT(grid->path, OV_PATH_CAPACITY, path, false) ||
        !CELLS_SET_TEXT(grid->coordSys, OV_COORDSYS_CAPACITY, cs, true) ||
        !CELLS_SET_TEXT(grid->description, OV_DESCRIPTION_CAPACITY, description ? description : "",
                        true) ||
        !CELLS_SET_TEXT(grid->unitsName, OV_UNITS_NAME_CAPACITY, units, true))
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    grid->unitsCode = UnitsCodeOfName(units);
    grid->xmin = xmin;
    grid->xmax = xmax;
    grid->ymin = ymin;
    grid->ymax = ymax;
    grid->ncols = ncols;
    grid->nrows = nrows;
    grid->cellSize = (xmax - xmin) / (ncols - 1);
    grid->version = kFormatVersion;
    grid->dataKind = dataKind;
    grid->bytesPerValue = width;
    grid->gridType = gridType;
    if (gridType == OV_GRID_NUMERIC) {
        if (!(grid->numericInfo = NewNumericInfo()))
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    } else {
        if (!(grid->classDictionary = NewClassDictionary()))
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        // The file stores values for such a dictionary, so its classes must carry them.
        grid->classDictionary->valueFlag = dataKind & OV_KIND_VALUE_DICT ? 1 : 0;
    }

    FileDescriptor fd;
    if (!fd.Open(path, OpenMode::Create))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    if (!FillWithZeros(fd.Get(), kHeaderSize + cellBytes)) {
        fd.Close();
        ::unlink(path.c_str());
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    }
    KeepHandle(*grid, std::move(fd));
    SetCreated(grid.get(), true);
    *out = grid.release();
    return 0;
}

BVCELLS_API ApiErrorCode ovCancelGridCreate(GridHeader *grid) {
    if (!grid || !IsCreated(grid) || SlotOf(grid) != 0)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    DiscardCreated(grid);
    return 0;
}

BVCELLS_API ApiErrorCode ovAddChecksum(GridHeader *grid) {
    if (!grid || !grid->path)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    CloseHandle(*grid);
    FileDescriptor fd;
    if (!fd.Open(grid->path, OpenMode::ReadWrite))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    int64_t size = SizeOf(fd.Get());
    if (size < 0)
        return Fail(OV_API_ERROR(OV_ERR_READ));
    static const uint8_t kTrailer[4] = {0, 0, 0, 0};
    if (!WriteAt(fd.Get(), kTrailer, sizeof kTrailer, static_cast<uint64_t>(size)) || !fd.Close())
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    return 0;
}

BVCELLS_API ApiErrorCode ovUpdateChecksum(GridHeader *) {
    return 0;
}

BVCELLS_API ApiErrorCode ovFinishGridCreate(GridHeader *grid) {
    if (!grid || !IsCreated(grid) || SlotOf(grid) != 0)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (grid->gridType != OV_GRID_NUMERIC && grid->gridType != OV_GRID_CLASSIFIED) {
        DiscardCreated(grid);
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    }
    if (uint32_t rc = CheckRecordForHeader(*grid)) {
        DiscardCreated(grid);
        return Fail(rc);
    }
    if (uint32_t rc = WriteTabCompanion(*grid))
        return Fail(rc);
    // From here a failure takes the new .tab away again, so that the caller's cancel leaves
    // nothing behind.
    auto failAfterTab = [&](uint32_t rc) {
        ::unlink(grid->tabPath);
        return Fail(rc);
    };
    if (!ovValidateGrid(grid))
        return failAfterTab(OV_API_ERROR(OV_ERR_INVALID));
    CallFile file(*grid, OpenMode::ReadWrite);
    if (!file.Valid())
        return failAfterTab(OV_API_ERROR(OV_ERR_WRITE));
    if (uint32_t rc = WriteHeaderAndDictionary(file.Get(), *grid, false))
        return failAfterTab(rc);
    if (uint32_t rc = ovAddChecksum(grid))
        return failAfterTab(rc);
    SetCreated(grid, false);
    FreeGridRecord(grid);
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovCreateGridStdCall, ovCreateGrid)
BVCELLS_TWIN(ovFinishGridCreateStdCall, ovFinishGridCreate)
BVCELLS_TWIN(ovCancelGridCreateStdCall, ovCancelGridCreate)
