// Vectorize: traces the set cells of a one-bit-per-cell mask into closed chains of cell
// coordinates.
//
// The mask holds rows x cols cells, row after row; the cell of row r, column c is bit number
// r * cols + c counted from the most significant bit of the first byte, so the mask is
// (rows * cols - 1) / 8 + 1 bytes long. Rows grow downwards, columns to the right. The call
// uses the mask as working storage: its content afterwards is unspecified.
//
// Modes: 0 traces regions only (cells that touch the rest only through corners, and bare
// one-cell-wide lines, are dropped); 1 traces everything in one pass, one-cell-wide lines out
// and back within their chain; 2 traces regions first and then the dropped cells in a second
// pass.
//
// Result arrays: xs and ys of count entries each. Entry k is a cell (column, row, both from 0)
// or a separator (xs[k] = -1, ys[k] = tag). Chains come first in the order traced, each but
// the first preceded by a separator whose tag is +1 for an outer boundary and -1 for the
// boundary of a hole; a chain does not repeat its first cell at its end. Cells standing alone
// follow, each as (-1, +1) then the cell.
//
// Results:
//   0     done; with something traced, xs and ys point to new arrays of count entries (release
//         them with delete_xy_bounds); with nothing traced count is -1 and xs, ys are untouched
//   -1    memory ran out, or the mask yields single cells but no chain
//   -2    a start cell without any way to continue
//   -3    no set neighbour where a boundary must continue
//   -5    the chain list cannot be written (a hole first, or a chain of one cell before another)
//   -100, -200, -300  inner inconsistencies of the tracer
//   -10   rows or cols below 1, a null mask or an unknown mode (nothing is read)
// On any failure xs, ys and count are left as they were.
#pragma once

#define OV_VECTORIZE_API extern "C" __attribute__((visibility("default")))

OV_VECTORIZE_API int Vectorize(int rows, int cols, char *mask, int mode, int **xs, int **ys,
                               int *count);

// Releases both arrays of a successful Vectorize and sets both pointers to null.
OV_VECTORIZE_API void delete_xy_bounds(int **xs, int **ys);

using VectorizeFn = int (*)(int rows, int cols, char *mask, int mode, int **xs, int **ys,
                            int *count);
using delete_xy_boundsFn = void (*)(int **xs, int **ys);
