/*
 * Gathers the stretches set in a new grid into one buffer a row, so that Flush can hand each
 * touched row to the grid library in a single call. SetValue and SetIndex both go through Touch,
 * which allocates the row on first use and widens its touched range. The numeric flag given at
 * construction decides which of the two may be called, as only that kind of buffer is allocated.
 */
#include "grid_row_merge.h"

#include <algorithm>
#include <cstring>

namespace terra {

namespace {

// Touched rows are held up to this many bytes of values.
constexpr uint64_t kMostBytes = uint64_t{512} << 20;

} // namespace

bool GridRowMerge::Fits(uint32_t rows, uint32_t cols) {
    // The product is formed in 64 bits, as 65535 x 65535 x 4 would overflow 32. Class grids need
    // half of this, so the float size is an upper bound for both kinds.
    return uint64_t{rows} * cols * sizeof(float) <= kMostBytes;
}

GridRowMerge::GridRowMerge(GridHeader *grid, bool numeric)
    : grid_(grid), numeric_(numeric), rows_(grid->nrows) {}

bool GridRowMerge::Inside(uint16_t row, uint16_t first, uint16_t count) const {
    return row < grid_->nrows && uint32_t{first} + count <= grid_->ncols;
}

GridRowMerge::Row &GridRowMerge::Touch(uint16_t row, uint16_t first, uint16_t count) {
    Row &r = rows_[row];
    const size_t cols = grid_->ncols;
    if (numeric_ && !r.values) {
        r.values = std::make_unique<float[]>(cols);
        std::fill(r.values.get(), r.values.get() + cols, OV_NULL_READ);
    } else if (!numeric_ && !r.indices) {
        r.indices = std::make_unique<uint16_t[]>(cols); // index 0: no class, code 0
    }
    // The range spans all stretches of the row: [2, 5) and then [9, 12) give [2, 12), and nodes 5
    // to 8 are written as null.
    r.first = std::min(r.first, first);
    r.last = std::max<uint16_t>(r.last, static_cast<uint16_t>(first + count));
    return r;
}

ApiErrorCode GridRowMerge::SetValue(uint16_t row, uint16_t first, uint16_t count, float value,
                                    bool throughLibrary) {
    if (count == 0)
        return 0;
    if (throughLibrary || !Inside(row, first, count)) {
        values_.assign(count, value);
        if (ApiErrorCode r = ovWriteGRDRow(grid_, row, first, count, values_.data()))
            return r;
    }
    Row &r = Touch(row, first, count);
    std::fill(r.values.get() + first, r.values.get() + first + count, value);
    return 0;
}

ApiErrorCode GridRowMerge::SetIndex(uint16_t row, uint16_t first, uint16_t count,
                                    uint16_t index, bool throughLibrary) {
    if (count == 0)
        return 0;
    if (throughLibrary || !Inside(row, first, count)) {
        indices_.assign(count, index);
        if (ApiErrorCode r = ovWriteGRCRow(grid_, row, first, count, indices_.data()))
            return r;
    }
    Row &r = Touch(row, first, count);
    std::fill(r.indices.get() + first, r.indices.get() + first + count, index);
    return 0;
}

ApiErrorCode GridRowMerge::Flush() {
    for (size_t row = 0; row < rows_.size(); ++row) {
        Row &r = rows_[row];
        // An untouched row keeps first at 65535 and last at 0, and so is skipped.
        if (r.first >= r.last)
            continue;
        const auto at = static_cast<uint16_t>(row);
        const auto count = static_cast<uint16_t>(r.last - r.first);
        const ApiErrorCode written =
            numeric_ ? ovWriteGRDRow(grid_, at, r.first, count, r.values.get() + r.first)
                     : ovWriteGRCRow(grid_, at, r.first, count, r.indices.get() + r.first);
        // Frees the buffer and empties the range even when the write failed. A row touched again
        // later starts from nulls, not from what was written here.
        r = Row{};
        if (written)
            return written;
    }
    return 0;
}

} // namespace terra
