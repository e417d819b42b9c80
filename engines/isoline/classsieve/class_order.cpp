#include "class_order.h"

#include <algorithm>
#include <map>
#include <utility>

namespace classsieve {

bool ClassDistribution(const T_net_parm &grid, int32_t classCount, const StepProgress &progress,
                       std::vector<ClassPosition> *positions) {
    // One histogram replaces the repeated minimum and folding passes: folding the smallest
    // value into the largest leaves every other count as it was.
    std::map<int16_t, int64_t> histogram;
    int64_t all = 0;
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.cols; ++c) {
            const int16_t v = grid.At(c, r);
            if (v == grid.blank)
                continue;
            ++histogram[v];
            ++all;
        }
    positions->clear();
    auto next = histogram.begin();
    for (int32_t i = 0; i <= classCount; ++i) {
        const int32_t percent =
            classCount > 0 ? static_cast<int32_t>(int64_t{100} * i / classCount) : 100;
        if (progress && !progress(percent))
            return false;
        if (histogram.empty()) {
            positions->push_back({0, 0});
            continue;
        }
        if (std::next(next) == histogram.end()) {
            positions->push_back({histogram.rbegin()->first, all});
            continue;
        }
        positions->push_back({next->first, next->second});
        ++next;
    }
    return true;
}

void OrderPositions(std::vector<ClassPosition> *positions) {
    std::vector<ClassPosition> &p = *positions;
    for (ClassPosition &position : p)
        if (position.value == 0)
            position.count = 0;
    const int64_t n = static_cast<int64_t>(p.size());
    int64_t gap = n;
    while (gap > 1) {
        gap = (gap + 1) / 2;
        int64_t j = 0;
        while (j + gap < n) {
            if (p[j].count > p[j + gap].count) {
                std::swap(p[j], p[j + gap]);
                // Restarting at 0 would find every pair before j - gap in order again: the
                // swap changed only elements j and j + gap.
                j = std::max<int64_t>(0, j - gap);
                continue;
            }
            ++j;
        }
    }
}

} // namespace classsieve
