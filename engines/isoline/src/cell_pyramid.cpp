/*
 * Builds a tree of value ranges over the node grid from the bottom up. Build first lays out the
 * levels and their offsets in one flat array, then fills level 0 from the grid's nodes and the
 * higher levels from the blocks under them. Visit can then drop a whole subtree after looking at
 * one pair of floats, so a block's range has to enclose the ranges of its children.
 */
#include "cell_pyramid.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <functional>
#include <new>

namespace isoline {

namespace {

// Rows of blocks a pool job works.
constexpr uint32_t kBandRows = 128;

} // namespace

ApiErrorCode CellRangePyramid::Build(const NodeGrid &grid, ApiErrorCode levelsCode,
                                     ApiErrorCode blocksCode) {
    width_ = grid.width;
    height_ = grid.height;
    size_t total = 0;
    try {
        levels_.clear();
        // ceil((W - 1) / 2) by ceil((H - 1) / 2) blocks of up to 2 x 2 cells.
        int32_t cols = grid.width / 2, rows = grid.height / 2;
        // With 7 x 7 nodes the levels are 3 x 3, 2 x 2 and 1 x 1 blocks at offsets 0, 18 and 26,
        // and total ends at 28 floats, two per block.
        for (;;) {
            levels_.push_back({cols, rows, total});
            total += 2 * static_cast<size_t>(cols) * static_cast<size_t>(rows);
            if (cols <= 1 || rows <= 1)
                break;
            cols = (cols + 1) / 2;
            rows = (rows + 1) / 2;
        }
    } catch (const std::bad_alloc &) {
        return levelsCode;
    }
    try {
        ranges_.resize(total);
    } catch (const std::bad_alloc &) {
        return blocksCode;
    }

    // Each level's rows of blocks in bands on the row pool, the level below finished before.
    const unsigned threads = win::RowThreads();
    auto forRows = [threads](int32_t rows, const std::function<void(uint32_t)> &row) {
        // Rounding up keeps the last short band: 300 rows give bands of 128, 128 and 44. A single
        // band asks for one thread.
        const uint32_t bands = (static_cast<uint32_t>(rows) + kBandRows - 1) / kBandRows;
        win::RunRows(
            bands, bands > 1 ? threads : 1,
            [&](uint32_t band, unsigned, unsigned) {
                const uint32_t end =
                    std::min<uint32_t>((band + 1) * kBandRows, static_cast<uint32_t>(rows));
                for (uint32_t i = band * kBandRows; i < end; ++i)
                    row(i);
            },
            [](uint32_t, unsigned) { return true; });
    };
    const Level &base = levels_[0];
    forRows(base.rows, [&](uint32_t i) {
        // Two cells need three nodes, hence the inclusive end 2i + 2. With 6 node rows the last
        // block would reach row 6 and is cut to rows 4 and 5.
        const int32_t r1 = std::min(2 * static_cast<int32_t>(i) + 2, grid.height - 1);
        for (int32_t j = 0; j < base.cols; ++j) {
            const int32_t c1 = std::min(2 * j + 2, grid.width - 1);
            float lo = grid.zmax, hi = grid.zmin;
            for (int32_t r = 2 * static_cast<int32_t>(i); r <= r1; ++r)
                for (int32_t c = 2 * j; c <= c1; ++c) {
                    const float v = grid.At(r, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            ranges_[Index(0, static_cast<int32_t>(i), j)] = lo;
            ranges_[Index(0, static_cast<int32_t>(i), j) + 1] = hi;
        }
    });
    for (size_t level = 1; level < levels_.size(); ++level) {
        const Level &here = levels_[level];
        const Level &below = levels_[level - 1];
        forRows(here.rows, [&](uint32_t row) {
            const int32_t i = static_cast<int32_t>(row);
            for (int32_t j = 0; j < here.cols; ++j) {
                float lo = grid.zmax, hi = grid.zmin;
                // An odd count leaves the last block one child row: with 3 rows below, block row 1
                // has just row 2.
                for (int32_t ci = 2 * i; ci <= 2 * i + 1 && ci < below.rows; ++ci)
                    for (int32_t cj = 2 * j; cj <= 2 * j + 1 && cj < below.cols; ++cj) {
                        lo = std::min(lo, ranges_[Index(level - 1, ci, cj)]);
                        hi = std::max(hi, ranges_[Index(level - 1, ci, cj) + 1]);
                    }
                ranges_[Index(level, i, j)] = lo;
                ranges_[Index(level, i, j) + 1] = hi;
            }
        });
    }
    return 0;
}

} // namespace isoline
