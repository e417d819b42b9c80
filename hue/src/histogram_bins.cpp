/*
 * Turns the histogram counters into running sums, so that a percentile becomes a bin by binary
 * search and a bin becomes a percentile by one lookup. Set has to run first; until then the
 * histogram counts as empty.
 */
#include "histogram_bins.h"

#include <algorithm>
#include <cmath>

namespace hue {

void HistogramBins::Set(const uint32_t* counters) {
    sums_.assign(kBinCount + 1, 0);
    if (!counters)
        return;
    for (int b = 1; b <= kBinCount; ++b)
        sums_[b] = sums_[b - 1] + counters[b];
}

uint64_t HistogramBins::SumUpTo(int64_t bin) const {
    if (sums_.empty() || bin <= 0)
        return 0;
    return sums_[static_cast<size_t>(std::min<int64_t>(bin, kBinCount))];
}

int HistogramBins::PercentileToBin(double percentile) const {
    if (percentile <= 0)
        return 1;
    if (percentile >= 100)
        return kBinCount;
    const uint64_t total = Total();
    if (total == 0)
        return 0;
    // The float 0.01f lies just below 0.01, so a half can round down: 10 cells at 25 percent give
    // 2.
    const double target = std::trunc(double(total) * percentile * double(0.01f) + 0.5);
    // A share that rounds to no cell still lies in the first bin.
    if (target <= 0)
        return 1;
    const auto first = std::lower_bound(sums_.begin() + 1, sums_.end(), uint64_t(target));
    return first == sums_.end() ? kBinCount : int(first - sums_.begin());
}

double HistogramBins::BinToPercentile(int64_t bin) const {
    const uint64_t total = Total();
    if (total == 0)
        return 0;
    return 100.0 * double(SumUpTo(bin)) / double(total);
}

// Positions are held to -2..2, which bounds the product; 0.5 gives bin 32768.
int64_t HistogramBins::BinOfPosition(double position) {
    const double bin = 1 + std::trunc(std::clamp(position, -2.0, 2.0) * 65534);
    return int64_t(bin);
}

}  // namespace hue
