// The filter pass and the whole run of the filter, from the source grid to the output grid.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "class_order.h"
#include "sieve_grid.h"

#include "bvcells/grid_records.h"

namespace classsieve {

constexpr int32_t kDone = 0;
constexpr int32_t kCancelled = 256;
constexpr int32_t kNotOpened = 258;
constexpr int32_t kFailed = 5000;

// The filter's two-argument report: percent and the pass's text; false cancels.
using FilterProgress = std::function<bool(int32_t percent, const char *text)>;

struct FilterSettings {
    int32_t areaCells = 0;
    double uniformityPercent = 0;
};

// Filters the spots of each position's class in order, replacements written into the grid at
// once; progress(trunc(100 * i / n), text) after each position i. False when cancelled.
bool FilterPass(T_net_parm *grid, const std::vector<ClassPosition> &positions,
                const FilterSettings &settings, const FilterProgress &progress,
                const char *text);

// The texts of the two passes and whether the caption and progress(0) come between them.
struct RunTexts {
    const char *distribution = "";
    const char *filter = "";
    const char *between = nullptr; // shown through the caption report, then progress(0)
};

// The whole run: read, distribution, order, filter, output. One of the results above.
int32_t RunFilter(const GridHeader &source, const char *outName, const FilterSettings &settings,
                  const FilterProgress &progress, const std::function<bool(const char *)> &caption,
                  const RunTexts &texts);

// The output grid: rows whole, the source's dictionary by index, the three metadata keys.
int32_t WriteOutput(const GridHeader &source, const T_net_parm &grid, const char *outName,
                    const FilterSettings &settings);

} // namespace classsieve
