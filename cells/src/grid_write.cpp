// Writing cells by row and by block, nulls and raw codes.
#include "grid_write.h"

#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace cells {

bool WritableRecord(const GridHeader *grid) {
    return ovValidateGrid(grid) && grid->ncols >= 2 && grid->nrows >= 2 &&
           grid->bytesPerValue == BytesPerValue(grid->dataKind);
}

uint32_t WriteCellRows(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                       uint32_t colCount, const std::function<void(uint32_t, uint8_t *)> &fill) {
    if (rowCount == 0 || colCount == 0)
        return 0;
    CallFile file(grid, OpenMode::ReadWrite);
    if (!file.Valid())
        return OV_API_ERROR(OV_ERR_WRITE);
    const size_t rowBytes = static_cast<size_t>(colCount) * grid.bytesPerValue;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[rowBytes]);
    if (!buffer)
        return OV_API_ERROR(OV_ERR_MEMORY);
    for (uint32_t i = 0; i < rowCount; ++i) {
        fill(i, buffer.get());
        if (!WriteAt(file.Get(), buffer.get(), rowBytes, CellOffset(grid, firstRow + i, firstCol)))
            return OV_API_ERROR(OV_ERR_WRITE);
    }
    return 0;
}

namespace {

bool IsNumeric(const GridHeader &g) {
    return g.gridType == OV_GRID_NUMERIC && g.numericInfo &&
           (g.bytesPerValue == 2 || g.bytesPerValue == 4);
}
bool IsClassified(const GridHeader &g) {
    return g.gridType == OV_GRID_CLASSIFIED;
}

bool BlockInside(const GridHeader &g, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                 uint32_t colCount) {
    return firstRow < g.nrows && firstRow + rowCount <= g.nrows && firstCol + colCount <= g.ncols;
}

// Counting instead of stopping at the first keeps the loop free of branches.
uint32_t CountOutside(const float *values, uint32_t count, float lo, float hi) {
    uint32_t outside = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float v = values[i];
        outside += static_cast<uint32_t>(v > kNullF) &
                   (static_cast<uint32_t>(v < lo) | static_cast<uint32_t>(v > hi));
    }
    return outside;
}

// Non-null values outside [zMin, zMax] (NaN is null and never outside). The limits are the
// floats nearest inside the range, so that the test in single precision gives what the test
// in double precision gives.
struct RangeTest {
    float lo, hi;
    explicit RangeTest(const NumericGridInfo &info) {
        double zMin = info.zMin, zMax = info.zMax;
        lo = static_cast<float>(zMin);
        if (static_cast<double>(lo) < zMin)
            lo = std::nextafter(lo, std::numeric_limits<float>::infinity());
        hi = static_cast<float>(zMax);
        if (static_cast<double>(hi) > zMax)
            hi = std::nextafter(hi, -std::numeric_limits<float>::infinity());
        // A range of non-numbers lets no value in.
        if (std::isnan(zMin) || std::isnan(zMax)) {
            lo = std::numeric_limits<float>::infinity();
            hi = -lo;
        }
    }
    bool Outside(float v) const { return v > kNullF && (v < lo || v > hi); }
    bool AnyOutside(const float *values, uint32_t count) const {
        return CountOutside(values, count, lo, hi) != 0;
    }
};

// A loop the compiler can vectorise.
void EncodeCodes16(const float *values, uint32_t n, double zMin, double factor, uint16_t *codes) {
    for (uint32_t i = 0; i < n; ++i) {
        float v = values[i];
        double d = factor * (static_cast<double>(v) - zMin) + 1.5;
        d = d > 0.0 ? d : 0.0;
        d = d < 65535.0 ? d : 65535.0;
        int32_t code = static_cast<int32_t>(d);
        codes[i] = static_cast<uint16_t>(v > kNullF ? code : 0);
    }
}

void EncodeInto(const GridHeader &g, const float *values, uint32_t count, uint8_t *out) {
    CodeEncoder encode(g.numericInfo->zMin, g.numericInfo->zMax, g.bytesPerValue);
    if (g.bytesPerValue == 2) {
        // The same codes as CodeEncoder, in a form the compiler can vectorise: values are
        // inside the range or null here, so the 16-bit limit is never reached by a number.
        const double zMin = encode.zMin, factor = encode.factor;
        EncodeCodes16(values, count, zMin, factor, reinterpret_cast<uint16_t *>(out));
    } else {
        for (uint32_t i = 0; i < count; ++i)
            StoreCode(out + 4 * i, 4, encode(values[i]));
    }
}

void IndicesInto(const GridHeader &g, const uint16_t *indices, uint32_t count, uint8_t *out) {
    for (uint32_t i = 0; i < count; ++i)
        StoreCode(out + i * g.bytesPerValue, g.bytesPerValue, indices[i]);
}

uint32_t WriteRaw(GridHeader *g, uint8_t width, uint16_t firstRow, uint16_t rowCount,
                  const void *codes) {
    if (!g)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (g->bytesPerValue != width)
        return Fail(OV_API_ERROR(OV_ERR_WRONG_KIND));
    if (!HasHandle(*g))
        return Fail(OV_API_ERROR(OV_ERR_OPEN));
    if (static_cast<uint32_t>(firstRow) + rowCount > g->nrows || (rowCount && !codes))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    uint64_t size = static_cast<uint64_t>(rowCount) * g->ncols * width;
    if (!WriteAt(HandleOf(*g), codes, size, CellOffset(*g, firstRow, 0)))
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    return 0;
}

uint32_t WriteNulls(GridHeader *g, uint16_t firstRow, uint16_t firstCol, uint16_t rowCount,
                    uint16_t colCount) {
    uint32_t rc =
        WriteCellRows(*g, firstRow, firstCol, rowCount, colCount, [&](uint32_t, uint8_t *buffer) {
            std::memset(buffer, 0, static_cast<size_t>(colCount) * g->bytesPerValue);
        });
    return rc ? Fail(rc) : 0;
}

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
    if (row >= grid->nrows || firstCol + count > grid->ncols)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (!IsNumeric(*grid) || (count && !values))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (count == 0)
        return 0;
    // Encoded before the file is touched, so that one value outside the range leaves the row
    // as it was.
    const size_t rowBytes = static_cast<size_t>(count) * grid->bytesPerValue;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[rowBytes]);
    if (!buffer)
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    if (RangeTest(*grid->numericInfo).AnyOutside(values, count))
        return Fail(OV_API_ERROR(OV_ERR_Z_RANGE));
    EncodeInto(*grid, values, count, buffer.get());
    CallFile file(*grid, OpenMode::ReadWrite);
    if (!file.Valid())
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    if (!WriteAt(file.Get(), buffer.get(), rowBytes, CellOffset(*grid, row, firstCol)))
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    return 0;
}

BVCELLS_API ApiErrorCode ovWriteGRDBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                         uint16_t rowCount, uint16_t colCount, float *values) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!BlockInside(*grid, firstRow, firstCol, rowCount, colCount))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (!IsNumeric(*grid) || (rowCount && colCount && !values))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    RangeTest range(*grid->numericInfo);
    uint32_t rc = WriteCellRows(*grid, firstRow, firstCol, rowCount, colCount,
                                [&](uint32_t i, uint8_t *buffer) {
                                    float *row = values + static_cast<size_t>(i) * colCount;
                                    for (uint32_t c = 0; c < colCount; ++c)
                                        if (range.Outside(row[c]))
                                            row[c] = static_cast<float>(OV_NULL_LIMIT);
                                    EncodeInto(*grid, row, colCount, buffer);
                                });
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
            IndicesInto(*grid, indices + static_cast<size_t>(i) * colCount, colCount, buffer);
        });
    return rc ? Fail(rc) : 0;
}

BVCELLS_API ApiErrorCode ovWriteGRDNullRow(GridHeader *grid, uint16_t row) {
    if (!WritableRecord(grid))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (row >= grid->nrows)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    return WriteNulls(grid, row, 0, 1, grid->ncols);
}

BVCELLS_API ApiErrorCode ovWriteGRDNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount) {
    return WriteNullBlock(grid, true, firstRow, firstCol, rowCount, colCount);
}

BVCELLS_API ApiErrorCode ovWriteGRCNullBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                             uint16_t rowCount, uint16_t colCount) {
    return WriteNullBlock(grid, false, firstRow, firstCol, rowCount, colCount);
}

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
