// The facade's own numeric writers. They differ from the grid library's in one way: a value
// outside the grid's z range is brought to the nearer end of the range instead of being
// stored as null (blocks) or refusing the call (rows), so no value of a producer is lost to
// a range that came out a little too narrow. The checks and the encoding are the grid
// library's own source, built into this library; the record is validated by the grid library
// itself through the facade's forwarder.
#include "bvcells/bvcells.h"
#include "cell_encoding.h"
#include "result.h"
#include "twins.h"

using namespace cells;

namespace {

// 0 when the record may take cells in this rectangle, else the code to report.
ApiErrorCode CheckBlock(GridHeader *grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                        uint32_t colCount, const float *values) {
    if (!ovValidateGrid(grid) || !LayoutUsable(*grid))
        return OV_API_ERROR(OV_ERR_INVALID);
    if (!BlockInside(*grid, firstRow, firstCol, rowCount, colCount))
        return OV_API_ERROR(OV_ERR_OUTSIDE);
    if (!NumericCells(*grid) || (rowCount && colCount && !values))
        return OV_API_ERROR(OV_ERR_INVALID);
    return 0;
}

} // namespace

extern "C" {

BVCELLS_API ApiErrorCode ovWriteGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount, float *values) {
    if (ApiErrorCode rc = CheckBlock(grid, firstRow, firstCol, rowCount, colCount, values))
        return Fail(rc);
    uint32_t rc =
        WriteValueBlock(*grid, firstRow, firstCol, rowCount, colCount, values, OutOfRange::Clamp);
    return rc ? Fail(rc) : 0;
}

// The block writer for one row. Its values come read-only, so the clamped values reach the
// file but not the caller's array.
BVCELLS_API ApiErrorCode ovWriteGRDRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                       uint16_t count, const float *values) {
    if (ApiErrorCode rc = CheckBlock(grid, row, firstCol, 1, count, values))
        return Fail(rc);
    uint32_t rc = WriteClampedRow(*grid, row, firstCol, count, values);
    return rc ? Fail(rc) : 0;
}

} // extern "C"

BVCELLS_TWIN(ovWriteGRDBlockStdCall, ovWriteGRDBlock)
BVCELLS_TWIN(ovWriteGRDRowStdCall, ovWriteGRDRow)
