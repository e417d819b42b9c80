// The positions of the filter pass: the class distribution of the grid and the order in which
// the classes are filtered.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "sieve_grid.h"

namespace classsieve {

struct ClassPosition {
    int16_t value;
    int64_t count;
};

// Answers false to cancel; receives trunc(100 * i / classCount) before each step i.
using StepProgress = std::function<bool(int32_t percent)>;

// classCount + 1 positions. Step i takes the smallest value left with its cell count and
// folds those cells into the largest value, so with every class present the values come in
// ascending order with their counts, except that the largest value counts every cell; once a
// single value is left, each further step repeats it with the count of every cell. The grid
// itself is left as it is. False when progress cancels.
bool ClassDistribution(const T_net_parm &grid, int32_t classCount, const StepProgress &progress,
                       std::vector<ClassPosition> *positions);

// The null class gets count 0; then the positions are sorted by ascending count with halving
// gaps, each gap scanned from the start again after every swap, which fixes the order of
// equal counts.
void OrderPositions(std::vector<ClassPosition> *positions);

} // namespace classsieve
