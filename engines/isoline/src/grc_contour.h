// The class regions of a classified grid as region rows of a new host table: one object per
// 4-connected area of one class, its outline first and the outlines of the areas directly
// inside it as holes, filled with the class colour and labelled with the class.
#pragma once
#include "class_band.h"

#include "bvcells/grid_records.h"
#include "ovisoline/ovisoline.h"

#include <cstddef>

namespace isoline {

// grid: an open classified grid of data kind 0 or 2 (it is not changed; a file this call opens
// it closes again). bandBytes bounds the rows held in memory.
ApiErrorCode GRCContour(const GridHeader *grid, const char *outTab, ProgressCallback progress,
                        size_t bandBytes = kClassBandBytes);

} // namespace isoline
