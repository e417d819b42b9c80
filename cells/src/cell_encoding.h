// Encoding numeric cells and writing rows of cells into a grid file. The grid library's
// writers and the facade's own block writer both build this file, so that a value gets the
// same code whichever library stores it.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>
#include <functional>

namespace cells {

// A record whose sizes and cell width agree with its data kind (ovValidateGrid is the
// caller's first test; the facade makes it through the grid library).
bool LayoutUsable(const GridHeader &grid);
// A numeric grid with its numeric part and 2- or 4-byte codes.
bool NumericCells(const GridHeader &grid);
bool BlockInside(const GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                 uint32_t colCount);

// Non-null values outside [zMin, zMax] (NaN is null and never outside). The limits are the
// floats nearest inside the range, so that the test in single precision gives what the test
// in double precision gives.
struct RangeTest {
    float lo, hi;
    explicit RangeTest(const NumericGridInfo &info);
    bool Outside(float v) const;
    bool AnyOutside(const float *values, uint32_t count) const;
};

// Codes of count values at the grid's cell width into out; every value must be null or
// inside the z range.
void EncodeValues(const GridHeader &grid, const float *values, uint32_t count, uint8_t *out);

// Writes rowCount rows of colCount cells from (firstRow, firstCol), each filled into one
// buffer by fill(row index within the block, buffer) and written with one write. 0,
// 0x20000106 (file not opened or not written) or 0x20000105.
uint32_t WriteCellRows(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                       uint32_t colCount, const std::function<void(uint32_t, uint8_t *)> &fill);

// What a block writer does with a value outside the z range: the grid library stores it as
// null, the facade brings it to the nearer end of the range. Either way the caller's array
// is changed to what was stored.
enum class OutOfRange { StoreNull, Clamp };

// The cell work of a numeric block writer after its checks (record, bounds, numeric grid):
// 0, 0x20000106 or 0x20000105 (not set as the last error).
uint32_t WriteValueBlock(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                         uint32_t colCount, float *values, OutOfRange policy);
// The same for values the caller gives read-only: a value outside the range is brought into
// it in the encoded codes only.
uint32_t WriteClampedRow(GridHeader &grid, uint32_t row, uint32_t firstCol, uint32_t count,
                         const float *values);

} // namespace cells
