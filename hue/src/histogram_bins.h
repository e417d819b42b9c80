// The 65,535 bins of a grid's data histogram between zMin and zMax (counters 1 to 65,535 of a
// 65,536-entry array) and the conversions between bins and percentiles of the grid's cells.
#pragma once

#include <cstdint>
#include <vector>

namespace hue {

constexpr int kBinCount = 65535;

class HistogramBins {
public:
    // counters may be null: an empty histogram.
    void Set(const uint32_t* counters);
    uint64_t Total() const { return sums_.empty() ? 0 : sums_.back(); }
    // The count of counters 1 to bin (bins outside 1..65,535 are cut to that range).
    uint64_t SumUpTo(int64_t bin) const;
    // 1 for p <= 0, 65,535 for p >= 100; else the first bin whose running sum reaches the
    // rounded share of the total, at least bin 1; 0 only for an empty histogram.
    int PercentileToBin(double percentile) const;
    // 0 for an empty histogram; else 100 x (sum of counters 1 to bin) / total.
    double BinToPercentile(int64_t bin) const;
    // The bin of a position (0 at zMin, 1 at zMax) as the stops count it: 1 + trunc(p x 65534).
    static int64_t BinOfPosition(double position);

private:
    std::vector<uint64_t> sums_;  // sums_[b] = counters 1..b; sums_[0] = 0
};

}  // namespace hue
