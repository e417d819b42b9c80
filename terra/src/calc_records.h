// The linked list that the flat GridCalcRecord form of the grid calculator stands for,
// together with the slots it owns: one per temporary that the records name (the final
// result is temporary 0) and one per constant operand.
#pragma once
#include "bvterra/bvterra.h"

#include <cstddef>
#include <vector>

namespace terra {

class CalcRecordList {
public:
    // Builds the nodes, linked in array order; count must be at least 1. Throws
    // std::bad_alloc when memory runs out.
    void Build(const GridCalcRecord *records, int32_t count);
    GridCalcOperation *First() { return nodes_.empty() ? nullptr : nodes_.data(); }
    // The zero-filled slots of the temporaries, the final one included.
    size_t TemporaryCount() const { return temporaries_.size(); }

private:
    std::vector<GridCalcOperation> nodes_;
    std::vector<double> temporaries_;
    std::vector<double> constants_;
};

} // namespace terra
