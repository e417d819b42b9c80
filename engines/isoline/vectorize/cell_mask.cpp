#include "cell_mask.h"

namespace vectorize {

BitMask::BitMask(int rows, int cols)
    : rows_(rows), cols_(cols), bits_(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0) {}

BitMask::BitMask(int rows, int cols, const uint8_t *bytes) : BitMask(rows, cols) {
    const int64_t cells = static_cast<int64_t>(rows) * cols;
    for (int64_t k = 0; k < cells; ++k)
        bits_[static_cast<size_t>(k)] = (bytes[k >> 3] >> (7 - (k & 7))) & 1;
}

bool BitMask::Get(Cell c) const { return Inside(c) && bits_[static_cast<size_t>(Index(c))]; }

bool BitMask::FirstSet(Cell &found, int64_t &from) const {
    const int64_t cells = static_cast<int64_t>(rows_) * cols_;
    for (; from < cells; ++from) {
        if (bits_[static_cast<size_t>(from)]) {
            found = {static_cast<int>(from % cols_), static_cast<int>(from / cols_)};
            return true;
        }
    }
    return false;
}

namespace {

// Rows: the side neighbours set, in the order none, left, up, right, down, left+up, up+right,
// right+down, left+down, left+right, up+down. Columns: the corner neighbours set (1 up-left,
// 2 up-right, 4 down-right, 8 down-left).
constexpr int kClassTable[11][16] = {
    {-1, -5, -5, -2, -5, -2, -2, -3, -5, -2, -2, -3, -2, -3, -3, -4},
    {-5, 1, -2, 3, -2, 3, -3, 4, 1, 1, 3, 3, 3, 3, 4, 4},
    {-5, 1, 1, 1, -2, 3, 3, 3, -2, 3, 3, 3, -3, 4, 4, 4},
    {-5, -2, 1, 3, 1, 3, 1, 3, -2, -3, 3, 4, 3, 4, 3, 4},
    {-5, -2, -2, -3, 1, 3, 3, 4, 1, 3, 3, 4, 1, 3, 3, 4},
    {1, 1, 1, 1, 3, 3, 3, 3, 1, 1, 1, 1, 3, 3, 3, 3},
    {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3},
    {1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3},
    {1, 1, 3, 3, 1, 1, 3, 3, 1, 1, 3, 3, 1, 1, 3, 3},
    {-2, 3, 3, 2, 3, 2, 3, 2, 3, 3, 2, 2, 2, 2, 2, 2},
    {-2, 3, 3, 3, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2},
};

// Table row of each combination of side bits (1 left, 2 up, 4 right, 8 down) with at most two
// bits; the others never reach the table.
constexpr int kSideRow[16] = {0, 1, 2, 5, 3, 9, 6, -1, 4, 8, 10, -1, 7, -1, -1, -1};

} // namespace

int CellClass(const BitMask &mask, Cell cell) {
    if (!mask.Get(cell))
        return 0;
    auto at = [&](int direction) { return mask.Get(Step(cell, direction)) ? 1 : 0; };
    const int sides = at(7) | at(1) << 1 | at(3) << 2 | at(5) << 3;
    const int setSides = at(7) + at(1) + at(3) + at(5);
    if (setSides == 4)
        return 0;
    if (setSides == 3)
        return 1;
    const int corners = at(0) | at(2) << 1 | at(4) << 2 | at(6) << 3;
    return kClassTable[kSideRow[sides]][corners];
}

} // namespace vectorize
