// Writing cells by row and by block, nulls and raw codes.
#include "grid_write.h"

#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace cells {

bool WritableRecord(const GridHeader *grid) {
    // The order matters: LayoutUsable takes a reference, so the pointer must have passed
    // ovValidateGrid first.
    return ovValidateGrid(grid) && LayoutUsable(*grid);
}

namespace {

bool IsClassified(const GridHeader &g) {
    return g.gridType == OV_GRID_CLASSIFIED;
}

// Lays the indices out at the grid's own cell width: with two-byte cells, index i lands at byte 2
// * i. The buffer must hold count * bytesPerValue bytes.
void IndicesInto(const GridHeader &g, const uint16_t *indices, uint32_t count, uint8_t *out) {
    for (uint32_t i = 0; i < count; ++i)
        StoreCode(out + i * g.bytesPerValue, g.bytesPerValue, indices[i]);
}

// Copies whole rows of ready codes to the file without encoding or range checks. It uses the
// handle kept in the record and opens nothing itself, so a grid without one is refused.
uint32_t WriteRaw(GridHeader *g, uint8_t width, uint16_t firstRow, uint16_t rowCount,
                  const void *codes) {
    if (!g)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // Ties each entry point to its cell width; otherwise the size computed below would not match
    // the caller's array.
    if (g->bytesPerValue != width)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    if (!HasHandle(*g))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    // Added in 32 bits so that two large 16-bit numbers cannot wrap. In a grid of 10 rows,
    // firstRow 8 with rowCount 3 gives 11 and is refused.
    if (static_cast<uint32_t>(firstRow) + rowCount > g->nrows || (rowCount && !codes))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    // Needs 64 bits: 40000 rows of 40000 four-byte cells are 6.4 billion bytes.
    uint64_t size = static_cast<uint64_t>(rowCount) * g->ncols * width;
    if (!WriteAt(HandleOf(*g), codes, size, CellOffset(*g, firstRow, 0)))
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    return 0;
}

// A null is code 0 at every cell width, so zeroed bytes serve numeric and classified grids alike.
// The callers have already checked the record and the block.
uint32_t WriteNulls(GridHeader *g, uint16_t firstRow, uint16_t firstCol, uint16_t rowCount,
                    uint16_t colCount) {
    uint32_t rc =
        WriteCellRows(*g, firstRow, firstCol, rowCount, colCount, [&](uint32_t, uint8_t *buffer) {
            std::memset(buffer, 0, static_cast<size_t>(colCount) * g->bytesPerValue);
        });
    return rc ? Fail(rc) : 0;
}

// The numeric flag names the grid type that the caller requires. The block is checked before the
// type, so a bad block on a grid of the wrong type reports OV_ERR_OUTSIDE.
uint32_t WriteNullBlock(GridHeader *g, bool numeric, uint16_t firstRow, uint16_t firstCol,
                        uint16_t rowCount, uint16_t colCount) {
    if (!WritableRecord(g))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!BlockInside(*g, firstRow, firstCol, rowCount, colCount))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (numeric ? g->gridType != OV_GRID_NUMERIC : !IsClassified(*g))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    return WriteNulls(g, firstRow, firstCol, rowCount, colCount);
}

} // namespace

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovWriteGRDRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                       uint16_t count, const float *values) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // The 16-bit operands are added as int, so 65535 + 10 is 65545 and does not wrap to a small
    // column.
    if (row >= grid->nrows || firstCol + count > grid->ncols)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (!NumericCells(*grid) || (count && !values))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // An empty row succeeds without opening the file, and values may then be null.
    if (count == 0)
        return 0;
    // Encoded before the file is touched, so that one value outside the range leaves the row
    // as it was.
    // A row of up to 32 KiB is encoded on the stack, a longer one in memory of its own.
    const size_t rowBytes = static_cast<size_t>(count) * grid->bytesPerValue;
    // Enough for 8192 four-byte or 16384 two-byte cells.
    alignas(8) uint8_t nearBytes[32768];
    std::unique_ptr<uint8_t[]> farBytes;
    uint8_t *buffer = nearBytes;
    if (rowBytes > sizeof nearBytes) {
        // The nothrow form turns a failed allocation into an error code instead of an exception
        // leaving a C function.
        farBytes.reset(new (std::nothrow) uint8_t[rowBytes]);
        if (!farBytes)
            return Fail(OV_API_ERROR(OV_ERR_MEMORY));
        buffer = farBytes.get();
    }
    // A single value outside the z range refuses the whole row, whereas ovWriteGRDBlock asks for
    // such values to be stored as nulls.
    if (RangeTest(*grid->numericInfo).AnyOutside(values, count))
        return Fail(OV_API_ERROR(OV_ERR_Z_RANGE));
    EncodeValues(*grid, values, count, buffer);
    CallFile file(*grid, OpenMode::ReadWrite);
    if (!file.Valid())
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    // The cells of one row lie side by side in the file, so a single write covers them.
    if (!WriteAt(file.Get(), buffer, rowBytes, CellOffset(*grid, row, firstCol)))
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    return 0;
}

BVCELLS_API ApiErrorCode ovWriteGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount, float *values) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!BlockInside(*grid, firstRow, firstCol, rowCount, colCount))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    // A block with no rows or no columns has no cells, so values may be null for it.
    if (!NumericCells(*grid) || (rowCount && colCount && !values))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    uint32_t rc = WriteValueBlock(*grid, firstRow, firstCol, rowCount, colCount, values,
                                  OutOfRange::StoreNull);
    return rc ? Fail(rc) : 0;
}

BVCELLS_API ApiErrorCode ovWriteGRCRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                       uint16_t count, const uint16_t *indices) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (row >= grid->nrows || firstCol + count > grid->ncols)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (!IsClassified(*grid) || (count && !indices))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // Handled as a block one row high. Indices are not compared with the dictionary; one without
    // an entry is later reported by ovGetGridValue as OV_VALUE_BAD_CLASS.
    uint32_t rc = WriteCellRows(*grid, row, firstCol, 1, count, [&](uint32_t, uint8_t *buffer) {
        IndicesInto(*grid, indices, count, buffer);
    });
    return rc ? Fail(rc) : 0;
}

BVCELLS_API ApiErrorCode ovWriteGRCBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount,
                                         const uint16_t *indices) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!BlockInside(*grid, firstRow, firstCol, rowCount, colCount))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (!IsClassified(*grid) || (rowCount && colCount && !indices))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    uint32_t rc = WriteCellRows(
        *grid, firstRow, firstCol, rowCount, colCount, [&](uint32_t i, uint8_t *buffer) {
            // The caller's array is packed by the width of the block, not of the grid: with
            // colCount 5, block row 2 starts at element 10.
            IndicesInto(*grid, indices + static_cast<size_t>(i) * colCount, colCount, buffer);
        });
    return rc ? Fail(rc) : 0;
}

// Does not test the grid type, because zero bytes mean null in both. WriteNulls gets the full
// width, from column 0 to ncols.
BVCELLS_API ApiErrorCode ovWriteGRDNullRow(GridHeader *grid, uint16_t row) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (row >= grid->nrows)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    return WriteNulls(grid, row, 0, 1, grid->ncols);
}

BVCELLS_API ApiErrorCode ovWriteGRDNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount) {
    // The true requires a numeric grid; ovWriteGRCNullBlock passes false to require a classified
    // one.
    return WriteNullBlock(grid, true, firstRow, firstCol, rowCount, colCount);
}

BVCELLS_API ApiErrorCode ovWriteGRCNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount) {
    return WriteNullBlock(grid, false, firstRow, firstCol, rowCount, colCount);
}

// In the three raw writers codes must hold rowCount * ncols elements, since partial rows cannot be
// written. The grid's handle must already be open.
BVCELLS_API ApiErrorCode ovSetRawNodeRows8(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                           const uint8_t *codes) {
    return WriteRaw(grid, 1, firstRow, rowCount, codes);
}
BVCELLS_API ApiErrorCode ovSetRawNodeRows16(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            const uint16_t *codes) {
    return WriteRaw(grid, 2, firstRow, rowCount, codes);
}
BVCELLS_API ApiErrorCode ovSetRawNodeRows32(GridHeader *grid, uint16_t firstRow, uint16_t rowCount,
                                            const uint32_t *codes) {
    return WriteRaw(grid, 4, firstRow, rowCount, codes);
}

} // extern "C"

// One body can serve both names since ovWriteGRDNullRow accepts either grid type. The null block
// writers do check the type and therefore have separate bodies.
BVCELLS_TWIN(ovWriteGRCNullRow, ovWriteGRDNullRow)
BVCELLS_TWIN(ovSetRawNodeRows, ovSetRawNodeRows32)
BVCELLS_TWIN(ovWriteGRDRowStdCall, ovWriteGRDRow)
BVCELLS_TWIN(ovWriteGRDBlockStdCall, ovWriteGRDBlock)
BVCELLS_TWIN(ovWriteGRCRowStdCall, ovWriteGRCRow)
BVCELLS_TWIN(ovWriteGRCBlockStdCall, ovWriteGRCBlock)
BVCELLS_TWIN(ovWriteGRDNullRowStdCall, ovWriteGRDNullRow)
BVCELLS_TWIN(ovWriteGRCNullRowStdCall, ovWriteGRDNullRow)
BVCELLS_TWIN(ovWriteGRDNullBlockStdCall, ovWriteGRDNullBlock)
BVCELLS_TWIN(ovWriteGRCNullBlockStdCall, ovWriteGRCNullBlock)
