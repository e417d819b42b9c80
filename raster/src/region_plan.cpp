/*
 * Works out which source rows and columns fill the output of a region read, and maps a source row
 * back to its output row. MakeRegionPlan checks the rectangles, never plans more pixels than
 * cells, and lists the columns in advance, while rows are computed from the host's step on demand.
 * OutputRowOf must stay the inverse of SourceRow for the sampled rows, or rows would be served
 * from the wrong place.
 */
#include "region_plan.h"

#include "display_state.h"

#include <algorithm>
#include <cmath>

namespace ovraster {

namespace {

// Widened to 64 bits, since the difference of two 32-bit coordinates can overflow.
int64_t Extent(int32_t from, int32_t to) {
    return static_cast<int64_t>(to) - from;
}

} // namespace

bool RegionPlan::OutputRowOf(int32_t row, uint32_t *outputRow) const {
    int64_t offset = static_cast<int64_t>(row) - y0;
    if (offset < 0 || offset >= sourceHeight)
        return false;
    int64_t i = offset;
    if (thinRows) {
        // With a step of 2.5 the sampled offsets are 0, 2, 5, 7. Offset 2 gives floor(3 / 2.5) =
        // 1, its output row; without the added 1 it would give 0.
        double guess = std::floor((static_cast<double>(offset) + 1.0) / rowStep);
        if (!(guess >= 0.0) || guess > static_cast<double>(outputRows))
            return false;
        i = static_cast<int64_t>(guess);
        if (i < outputRows && SourceRow(static_cast<uint32_t>(i)) != static_cast<uint32_t>(row))
            --i;
        else if (i == outputRows)
            --i;
    }
    // The step back can reach -1: offset 1 at step 2.5 guesses 0, which shows offset 0.
    if (i < 0 || i >= outputRows)
        return false;
    *outputRow = static_cast<uint32_t>(i);
    return true;
}

uint32_t PlannedOutputWidth(const RasterRect *destination, const RasterRect *source) {
    if (!destination || !source)
        return 0;
    int64_t width =
        std::min(Extent(destination->x0, destination->x1), Extent(source->x0, source->x1));
    return width > 0 ? static_cast<uint32_t>(std::min<int64_t>(width, UINT32_MAX)) : 0;
}

PlanResult MakeRegionPlan(const RasterRect *destination, const RasterRect *source,
                          double verticalStep, uint32_t ncols, uint32_t nrows, RegionPlan *plan) {
    if (!destination || !source)
        return PlanResult::kBadRegion;
    int64_t dw = Extent(destination->x0, destination->x1);
    int64_t dh = Extent(destination->y0, destination->y1);
    int64_t sw = Extent(source->x0, source->x1);
    int64_t sh = Extent(source->y0, source->y1);
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || source->x0 < 0 || source->y0 < 0 ||
        source->x1 > static_cast<int64_t>(ncols) || source->y1 > static_cast<int64_t>(nrows))
        return PlanResult::kBadRegion;

    plan->x0 = static_cast<uint32_t>(source->x0);
    plan->y0 = static_cast<uint32_t>(source->y0);
    plan->sourceWidth = static_cast<uint32_t>(sw);
    plan->sourceHeight = static_cast<uint32_t>(sh);
    plan->outputColumns = static_cast<uint32_t>(std::min(dw, sw));
    plan->outputRows = static_cast<uint32_t>(std::min(dh, sh));
    plan->thinRows = dh < sh;
    plan->rowStep = verticalStep;
    plan->thinColumns = dw < sw;
    plan->columnStep = static_cast<double>(sw) / static_cast<double>(dw);

    if (plan->thinRows) {
        // The host's step must keep every sampled row inside the source.
        double last = std::floor((plan->outputRows - 1.0) * verticalStep);
        // Ten source rows cut to 4 at step 2.5 end at offset 7 and pass; step 4 would reach 12 and
        // is refused.
        if (!std::isfinite(verticalStep) || verticalStep <= 0.0 || !(last < sh))
            return PlanResult::kBadRegion;
    }

    plan->columns = TryAllocate<uint32_t>(plan->outputColumns);
    if (!plan->columns)
        return PlanResult::kOutOfMemory;
    // Ten source columns cut to 4 give a step of 2.5 and columns 0, 2, 5, 7.
    for (uint32_t j = 0; j < plan->outputColumns; ++j)
        plan->columns[j] = plan->thinColumns ? static_cast<uint32_t>(j * plan->columnStep) : j;
    return PlanResult::kReady;
}

} // namespace ovraster
