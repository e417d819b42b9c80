// The raw class indices of a classified grid, held as a band of whole rows that is moved or
// reloaded on demand. The band only bounds memory: every read gives the stored value.
#pragma once
#include "bvcells/grid_records.h"
#include "result_codes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isoline {

// 256 MiB of cells at most.
constexpr size_t kClassBandBytes = 268435456;

class ClassBand {
public:
    // grid: a private record with an open file handle, 1- or 2-byte cells. bandBytes bounds
    // the band (at least two rows; the whole grid when it fits).
    ClassBand(GridHeader *grid, size_t bandBytes);

    // 0 or the reader's code. Reads the first rows.
    ApiErrorCode Load();
    int32_t Cols() const { return cols_; }
    int32_t Rows() const { return rows_; }
    int64_t Cells() const { return int64_t{cols_} * rows_; }

    // The value of cell (row, col) as the boundary walk reads it: a row outside the band
    // moves the band by half its height towards the row.
    ApiErrorCode WalkValue(int32_t row, int32_t col, uint16_t *value);
    // As the fill reads it: the band is reloaded to start half a band above the row.
    ApiErrorCode FillValue(int32_t row, int32_t col, uint16_t *value);
    // For the census: whole rows in order.
    ApiErrorCode RowValues(int32_t row, std::vector<uint16_t> *values);

private:
    ApiErrorCode LoadFrom(int32_t first);
    uint16_t At(int32_t row, int32_t col) const {
        const size_t i = static_cast<size_t>(row - first_) * cols_ + col;
        return width_ == 1 ? bytes_[i] : static_cast<uint16_t>(bytes_[2 * i] | bytes_[2 * i + 1] << 8);
    }

    GridHeader *grid_;
    int32_t cols_, rows_, width_, bandRows_;
    int32_t first_ = 0, count_ = 0;
    std::vector<uint8_t> bytes_;
};

} // namespace isoline
