// The plan of one region read: which grid rows and columns fill the output that the host
// asked for. The plug-in never magnifies: a destination larger than the source gets one
// pixel per cell and the host scales.
#pragma once
#include "ovhost/raster_handler.h"

#include <cstdint>
#include <memory>

namespace ovraster {

struct RegionPlan {
    uint32_t x0 = 0, y0 = 0;
    uint32_t sourceWidth = 0, sourceHeight = 0;
    uint32_t outputRows = 0, outputColumns = 0;
    bool thinRows = false;
    double rowStep = 1.0; // the host's vertical step
    bool thinColumns = false;
    double columnStep = 1.0; // source width / destination width
    // Source column of each output column, relative to x0.
    std::unique_ptr<uint32_t[]> columns;

    uint32_t SourceRow(uint32_t outputRow) const {
        return y0 + (thinRows ? static_cast<uint32_t>(outputRow * rowStep) : outputRow);
    }
    // The output row that shows source row `row`; false for a row the region does not hold.
    bool OutputRowOf(int32_t row, uint32_t *outputRow) const;
};

enum class PlanResult { kReady, kBadRegion, kOutOfMemory };

// Plans a read of `source` (cells) into `destination` (pixels) over a grid of ncols x nrows.
// A source that is empty or reaches outside the grid, an empty destination, or a vertical
// step that would leave the source are refused.
PlanResult MakeRegionPlan(const RasterRect *destination, const RasterRect *source,
                          double verticalStep, uint32_t ncols, uint32_t nrows, RegionPlan *plan);

// The output width stored by a begin read, also when it fails.
uint32_t PlannedOutputWidth(const RasterRect *destination, const RasterRect *source);

} // namespace ovraster
