// Shared checks and the row loop of the cell writers.
#pragma once
#include "bvcells/grid_records.h"

#include <cstdint>
#include <functional>

namespace cells {

// ovValidateGrid plus a record whose sizes and cell width agree with its data kind.
bool WritableRecord(const GridHeader *grid);

// Writes rowCount rows of colCount cells from (firstRow, firstCol), each filled into one
// buffer by fill(row index within the block, buffer) and written with one write. 0,
// 0x20000106 (file not opened or not written) or 0x20000105.
uint32_t WriteCellRows(GridHeader &grid, uint32_t firstRow, uint32_t firstCol, uint32_t rowCount,
                       uint32_t colCount, const std::function<void(uint32_t, uint8_t *)> &fill);

} // namespace cells
