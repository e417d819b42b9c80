/*
 * Serves single cell values from a window of consecutive grid rows kept in memory. Load has to
 * come first, as it allocates the buffer; after that a read outside the window calls LoadFrom,
 * which replaces the window's contents and its position together.
 */
#include "class_band.h"

#include "bvcells/bvcells.h"

#include <algorithm>

namespace isoline {

ClassBand::ClassBand(GridHeader *grid, size_t bandBytes)
    : grid_(grid), cols_(grid->ncols), rows_(grid->nrows), width_(grid->bytesPerValue) {
    const size_t rowBytes = static_cast<size_t>(cols_) * width_;
    const size_t fit = rowBytes ? bandBytes / rowBytes : static_cast<size_t>(rows_);
    // With 1000 bytes and rows of 300 the band takes 3 rows. The lower bound of 2 gives way to the
    // grid's own row count.
    bandRows_ = static_cast<int32_t>(std::min<size_t>(std::max<size_t>(fit, 2), rows_));
}

ApiErrorCode ClassBand::Load() {
    bytes_.resize(static_cast<size_t>(bandRows_) * cols_ * width_);
    return LoadFrom(0);
}

ApiErrorCode ClassBand::LoadFrom(int32_t first) {
    // Callers may ask for a start outside the grid: with 100 rows and a band of 40, a start of 90
    // becomes 60 and -5 becomes 0.
    first = std::clamp(first, 0, std::max(0, rows_ - bandRows_));
    const auto rows = static_cast<uint16_t>(std::min(bandRows_, rows_ - first));
    const ApiErrorCode code =
        width_ == 1 ? ovGetRawNodeRows8(grid_, static_cast<uint16_t>(first), rows, bytes_.data())
                    : ovGetRawNodeRows16(grid_, static_cast<uint16_t>(first), rows,
                                         reinterpret_cast<uint16_t *>(bytes_.data()));
    if (code)
        return code;
    first_ = first;
    count_ = rows;
    return 0;
}

ApiErrorCode ClassBand::WalkValue(int32_t row, int32_t col, uint16_t *value) {
    if (row < first_ || row >= first_ + count_) {
        // A band of 40 rows at 0 asked for row 40 moves to 20, so a boundary that turns back finds
        // rows 20 to 39 still loaded.
        const int32_t half = std::max(1, bandRows_ / 2);
        int32_t first = first_;
        while (row < first)
            first -= half;
        while (row >= first + bandRows_)
            first += half;
        if (ApiErrorCode code = LoadFrom(first))
            return code;
    }
    *value = At(row, col);
    return 0;
}

ApiErrorCode ClassBand::FillValue(int32_t row, int32_t col, uint16_t *value) {
    // A negative start near the first rows is left to LoadFrom to clamp.
    if (row < first_ || row >= first_ + count_)
        if (ApiErrorCode code = LoadFrom(row - bandRows_ / 2))
            return code;
    *value = At(row, col);
    return 0;
}

ApiErrorCode ClassBand::RowValues(int32_t row, std::vector<uint16_t> *values) {
    values->resize(static_cast<size_t>(cols_));
    for (int32_t c = 0; c < cols_; ++c)
        if (ApiErrorCode code = FillValue(row, c, &(*values)[static_cast<size_t>(c)]))
            return code;
    return 0;
}

} // namespace isoline
