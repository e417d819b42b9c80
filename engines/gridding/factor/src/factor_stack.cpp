// ovfactor's build of the stack preparation: its own result numbers and progress points,
// nulls as 0.0 with the mask of the cells valid in all grids, and no cancel.
#include "factor_codes.h"
#include "grid_stack.h"

namespace factor {

int32_t PrepareGridStack(int32_t count, GridHeader **grids, const ExtentRect *rect,
                         int32_t cellRule, const Progress &progress, GridStack *stack) {
    static const StackRules rules = {
        kTooFewGrids, kOtherCoordSys, kOtherUnits, kWorkFileNotMade, kNoOverlap, kRectOutside,
        kWorkFileNotPositioned, kWorkFileNotDeleted, kOk,
        2, 5, 7, 12,
        20, 100,
        false};
    return PrepareGridStack(count, grids, rect, cellRule, rules,
                            [&](int32_t percent) {
                                progress.Report(percent);
                                return true;
                            },
                            stack);
}

} // namespace factor
