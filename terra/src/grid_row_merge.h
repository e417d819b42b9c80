// Stretches of a row written into a new grid in a given order, collected in memory and
// written once a row. A new grid's file starts with every node null (code 0), so a row's
// stretches merged over nulls, later ones over earlier ones, and written from the first
// node touched to the last, leave the file as the writes one by one would have left it.
#pragma once
#include "bvcells/bvcells.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace terra {

class GridRowMerge {
public:
    // Whether the touched rows of a grid of this many rows and columns may be held in memory.
    static bool Fits(uint32_t rows, uint32_t cols);

    // numeric: values (float) for a numeric grid, else class indices (uint16_t).
    GridRowMerge(GridHeader *grid, bool numeric);

    // Sets nodes [first, first + count) of the row to the value or class index. With
    // throughLibrary, or where the grid library would refuse the stretch (outside the grid),
    // the stretch is also written through the library at once and a code it gives returned:
    // a caller that does so for the first stretch of each region sees a value or a write
    // refused at the region it always was.
    ApiErrorCode SetValue(uint16_t row, uint16_t first, uint16_t count, float value,
                          bool throughLibrary);
    ApiErrorCode SetIndex(uint16_t row, uint16_t first, uint16_t count, uint16_t index,
                          bool throughLibrary);

    // Writes every touched row, in row order; 0 or the first code of a write.
    ApiErrorCode Flush();

private:
    struct Row {
        std::unique_ptr<float[]> values;
        std::unique_ptr<uint16_t[]> indices;
        uint16_t first = UINT16_MAX, last = 0; // touched nodes [first, last)
    };
    bool Inside(uint16_t row, uint16_t first, uint16_t count) const;
    Row &Touch(uint16_t row, uint16_t first, uint16_t count);

    GridHeader *grid_;
    bool numeric_;
    std::vector<Row> rows_;
    std::vector<float> values_;
    std::vector<uint16_t> indices_;
};

} // namespace terra
