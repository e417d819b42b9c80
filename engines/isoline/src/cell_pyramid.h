// The min/max pyramid over the node grid's cells, through which a level finds the cells it
// crosses without visiting the rest of the grid.
#pragma once
#include "node_grid.h"

#include <cstdint>
#include <vector>

namespace isoline {

class CellRangePyramid {
public:
    // Level 0 holds one block per 2 x 2 cells (neighbouring blocks share their border nodes);
    // each level above halves both counts, rounding up, until a level has at most one block
    // column or one block row. Every block starts with minimum zmax and maximum zmin.
    // Fails with levelsCode or blocksCode when memory runs out.
    ApiErrorCode Build(const NodeGrid &grid, ApiErrorCode levelsCode, ApiErrorCode blocksCode);

    // Calls cell(r, c) for every cell of every level-0 block whose range holds L strictly,
    // reached from the top level's blocks row by row from the south and west, each block's
    // children in the order (2i, 2j), (2i, 2j + 1), (2i + 1, 2j), (2i + 1, 2j + 1) and the cells
    // of a level-0 block in the same order. The order decides the saddles, the order of the
    // lines and the direction of their points. Stops as soon as cell returns false; returns
    // false then.
    template <typename Cell> bool Visit(float L, Cell &&cell) const {
        const Level &top = levels_.back();
        for (int32_t i = 0; i < top.rows; ++i)
            for (int32_t j = 0; j < top.cols; ++j)
                if (!Descend(levels_.size() - 1, i, j, L, cell))
                    return false;
        return true;
    }

    size_t LevelCount() const { return levels_.size(); }
    int32_t BlockColumns(size_t level) const { return levels_[level].cols; }
    int32_t BlockRows(size_t level) const { return levels_[level].rows; }
    // The (minimum, maximum) of a block.
    float Minimum(size_t level, int32_t i, int32_t j) const { return ranges_[Index(level, i, j)]; }
    float Maximum(size_t level, int32_t i, int32_t j) const {
        return ranges_[Index(level, i, j) + 1];
    }

private:
    struct Level {
        int32_t cols, rows;
        size_t offset; // of the first block's pair in ranges_
    };

    size_t Index(size_t level, int32_t i, int32_t j) const {
        const Level &l = levels_[level];
        return l.offset +
               2 * (static_cast<size_t>(i) * static_cast<size_t>(l.cols) + static_cast<size_t>(j));
    }

    template <typename Cell>
    bool Descend(size_t level, int32_t i, int32_t j, float L, Cell &cell) const {
        const size_t at = Index(level, i, j);
        if (!(ranges_[at] < L && L < ranges_[at + 1]))
            return true;
        if (level == 0) {
            for (int32_t r = 2 * i; r <= 2 * i + 1; ++r)
                for (int32_t c = 2 * j; c <= 2 * j + 1; ++c)
                    if (r < height_ - 1 && c < width_ - 1 && !cell(r, c))
                        return false;
            return true;
        }
        const Level &below = levels_[level - 1];
        for (int32_t ci = 2 * i; ci <= 2 * i + 1 && ci < below.rows; ++ci)
            for (int32_t cj = 2 * j; cj <= 2 * j + 1 && cj < below.cols; ++cj)
                if (!Descend(level - 1, ci, cj, L, cell))
                    return false;
        return true;
    }

    std::vector<Level> levels_;
    // Every entry written by Build, each band of rows by the thread that works it.
    std::vector<float, UninitialisedAllocator<float>> ranges_;
    int32_t width_ = 0, height_ = 0;
};

} // namespace isoline
