// Groups of mutually correlated grids from a correlation matrix.
#pragma once
#include <vector>

#include "correlation.h"

namespace factor {

struct Grouping {
    std::vector<std::vector<int>> groups; // grid numbers in the order they joined
    std::vector<int> ungrouped;           // in grid order
};

// The pairs with |r| at or above the threshold are ranked by |r| (the later pair first among
// equals, |r| = 0 never); each group starts from the best free pair and takes the grids of
// later pairs with one of the seed's grids that reach the threshold with every member.
Grouping GroupGrids(const Matrix &matrix, double threshold);

} // namespace factor
