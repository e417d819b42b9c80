// The working masks of one Vectorize call and the classes of their cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vectorize {

struct Cell {
    int col = 0;
    int row = 0;
    bool operator==(const Cell &) const = default;
};

// Directions numbered clockwise on the screen from up-left; rows grow downwards.
constexpr int kColStep[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kRowStep[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

inline int Turn(int direction, int steps) { return ((direction + steps) % 8 + 8) % 8; }
// Up, right, down and left; the others are diagonal.
inline bool IsSide(int direction) { return direction % 2 == 1; }
inline Cell Step(Cell cell, int direction) {
    return {cell.col + kColStep[direction], cell.row + kRowStep[direction]};
}

// One bit per cell of a rows x cols lattice. Cells outside the lattice read as not set.
class BitMask {
public:
    BitMask(int rows, int cols);
    // Takes the caller's layout: bit r * cols + c from the most significant bit of byte 0.
    BitMask(int rows, int cols, const uint8_t *bytes);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    bool Inside(Cell c) const { return c.col >= 0 && c.row >= 0 && c.col < cols_ && c.row < rows_; }
    bool Get(Cell c) const;
    void Set(Cell c) { bits_[Index(c)] = 1; }
    void Clear(Cell c) { bits_[Index(c)] = 0; }
    // The first set cell in row-major order after (or at) from; false when there is none.
    bool FirstSet(Cell &found, int64_t &from) const;

private:
    int64_t Index(Cell c) const { return static_cast<int64_t>(c.row) * cols_ + c.col; }

    int rows_, cols_;
    std::vector<uint8_t> bits_; // a byte a cell: the masks are working storage, not kept
};

// The class of a cell against the mask as it stands: 0 not set or interior; 1 to 4 boundary
// cells (2 passed twice, 3 and 4 with corner contacts the tracer must not cut across); -1 to -5
// cells joined to others only through corners or lying on a bare one-cell-wide line.
int CellClass(const BitMask &mask, Cell cell);

} // namespace vectorize
