// The cells of a written numeric grid, row by row from the north; empty when it cannot be
// opened.
#pragma once
#include "bvcells/bvcells.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ingest_test {

inline std::vector<float> GridCells(const std::string &grd, int cols, int rows) {
    std::vector<float> cells(size_t(cols) * rows);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
    if (!grid)
        return {};
    for (int r = 0; r < rows; ++r)
        ovReadGRDRow(grid, uint16_t(r), 0, uint16_t(cols), &cells[size_t(r) * cols]);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return cells;
}

} // namespace ingest_test
