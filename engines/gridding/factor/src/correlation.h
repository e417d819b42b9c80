// The correlation matrix of a grid stack and its table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "grid_stack.h"
#include "progress.h"

namespace factor {

using Matrix = std::vector<std::vector<double>>;

// Two passes over the stack: the means and deviations over the cells valid in all grids
// (914 for a grid without variance), then the mean products of the standardised values.
// The matrix is symmetric with a diagonal of exactly 1. Progress 2, 2 + r × 60 / rows,
// 65 + r × 40 / rows.
int32_t CorrelationMatrix(GridStack &stack, const Progress &progress, Matrix *matrix);

// CorrelationMatrix, then the table: "#" and the grid names; then the stack is released
// (915 when a working file stays). Progress as above, then 97 and the end.
int32_t CorrelationPass(GridStack &stack, const std::vector<std::string> &gridPaths,
                        const char *outTab, const Progress &progress);

// The matrix of an open correlation table (rows of fields 1 ... N) and its grid names (the
// names of columns 2 ... N + 1): 0, or 924 when the table is not one.
int32_t ReadCorrelationMatrix(TableHandle table, Matrix *matrix, std::vector<std::string> *names);

} // namespace factor
