/*
 * Prepares the level values of a contour run and picks the style record for a line or band. Keep
 * filters the caller's values in one pass and then derives the tolerances, on which PushOff
 * depends to move node values off the levels. The two record functions are independent of the list
 * and search the caller's records from the lowest up.
 */
#include "levels.h"

#include <algorithm>
#include <cmath>

namespace isoline {

LevelList LevelList::Keep(const std::vector<float> &values, float zmin, float zmax,
                          LevelRule rule) {
    LevelList list;
    const float range = zmax - zmin;
    for (size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        if (i == 0) {
            // With zmin 0 and zmax 100 a first value of 0 becomes -0.001.
            list.value_.push_back(v <= zmin ? zmin - range * 1e-5f : v);
            continue;
        }
        if (!(v > list.value_.back()))
            continue;
        if (v < zmax) {
            list.value_.push_back(v);
            continue;
        }
        // With the same range, 100.0005 is off by a relative 5e-6 and is kept as 100.
        if (rule == LevelRule::kPolyline && std::fabs((v - zmax) / range) < 1e-5f)
            list.value_.push_back(zmax);
        break;
    }
    list.SetTolerances(zmin, zmax);
    return list;
}

void LevelList::SetTolerances(float zmin, float zmax) {
    const size_t n = value_.size();
    tolerance_.assign(n, 0.0f);
    if (n == 1) {
        // A lone level 0.0 would get no tolerance at all and nodes lying exactly on it would
        // never be crossed; the grid's range gives it one.
        float tol = std::fabs(value_[0]) * 0.001f;
        tolerance_[0] = tol != 0.0f ? tol : (zmax - zmin) * 0.001f;
    }
    // A thousandth of the gap to the next level; the last level copies its neighbour. Levels 10,
    // 20 and 40 get 0.01, 0.02 and 0.02.
    for (size_t k = 0; k + 1 < n; ++k)
        tolerance_[k] = (value_[k + 1] - value_[k]) * 0.001f;
    if (n > 1)
        tolerance_[n - 1] = tolerance_[n - 2];

    ordered_ = true;
    widestTolerance_ = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!std::isfinite(value_[k]) || !std::isfinite(tolerance_[k]) || tolerance_[k] < 0)
            ordered_ = false;
        else
            widestTolerance_ = std::max(widestTolerance_, tolerance_[k]);
    }
}

float LevelList::PushOff(float v) const {
    const size_t n = value_.size();
    size_t k = 0;
    if (ordered_ && std::isfinite(v)) {
        // Levels far below v neither move it nor end the walk; start at the first that may.
        const double floor = static_cast<double>(v) - 2.0 * widestTolerance_ -
                             std::fabs(static_cast<double>(v)) * 1e-6 - 1e-30;
        // k stays an index into the full list, so the tests for the first and last level below
        // still hold.
        k = static_cast<size_t>(
            std::lower_bound(value_.begin(), value_.end(), floor,
                             [](float level, double f) { return static_cast<double>(level) < f; }) -
            value_.begin());
    }
    for (; k < n && value_[k] - v <= tolerance_[k]; ++k) {
        // With levels 10, 20 and 40, a node at 20 moves to 20.02 and one at 19.995 to 19.975.
        if (std::fabs(value_[k] - v) < tolerance_[k])
            v = (v >= value_[k] || k == 0 || k == n - 1) ? v + tolerance_[k] : v - tolerance_[k];
    }
    return v;
}

size_t PenRecord(const ContourLevel *levels, size_t count, float level) {
    if (count <= 1)
        return 0;
    const double l = level;
    if (l <= levels[0].value)
        return 0;
    if (l > levels[count - 1].value)
        return count - 1;
    const double tol = (levels[1].value - levels[0].value) * 1e-5;
    for (size_t t = 0; t < count; ++t)
        if (l - levels[t].value < tol)
            return t;
    return count - 1;
}

size_t BandStyleRecord(const ContourLevel *levels, size_t count, float lower, float upper) {
    if (count <= 1)
        return 0;
    const double ll = lower, lu = upper;
    if (ll <= levels[0].value)
        return 0;
    if (ll > levels[count - 1].value)
        return count - 1;
    const float tol = static_cast<float>(levels[1].value - levels[0].value) * 1e-5f;
    for (size_t t = 0; t < count; ++t) {
        if (ll - levels[t].value < tol)
            return t;
        // With records 0, 10 and 20, the band from 5 to 10 takes record 0 here, where PenRecord
        // would give 1 for level 5.
        if (t + 1 < count && lu - levels[t + 1].value < tol)
            return t;
    }
    return count - 1;
}

} // namespace isoline
