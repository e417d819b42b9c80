/*
 * Reduces a group of points to one position and a set of statistics. Centroid gives the position,
 * which ComputeStatistics then takes as cx and cy for the distance weights. A point without a
 * group gets its figures from SinglePointStatistics, and StatisticsText turns either result into a
 * table row. Location statistics stay normalised until the text is made, while the standard
 * deviation is already multiplied by the range.
 */
#include "group_statistics.h"

#include "ovwin/crt.h"

#include <algorithm>
#include <cmath>

namespace blend {

void Centroid(const std::vector<GroupMember> &members, double *x, double *y) {
    double sx = 0, sy = 0;
    for (const GroupMember &m : members) {
        sx += m.x;
        sy += m.y;
    }
    const double n = static_cast<double>(members.size());
    *x = sx / n;
    *y = sy / n;
}

// Needs at least one member, since members[0] starts the extremes. Bit k of mask stands for
// statistic k, as StatisticsMask returns it; statistics not wanted stay 0.
GroupStatistics ComputeStatistics(const std::vector<GroupMember> &members, double cx, double cy,
                                  uint32_t mask, uint32_t valueIndex,
                                  const StatisticsSettings &settings) {
    const uint32_t wanted = mask | (1u << valueIndex);
    const size_t n = members.size();
    const double count = static_cast<double>(n);
    double sum = 0, smallest = members[0].z, largest = members[0].z;
    for (const GroupMember &m : members) {
        sum += m.z;
        smallest = std::min(smallest, static_cast<double>(m.z));
        largest = std::max(largest, static_cast<double>(m.z));
    }
    const double mean = sum / count;
    const double range = settings.z.range;
    auto deviation = [&] {
        // The divisor is count - 1, so a single member has no spread to measure and gives 0.
        if (n < 2)
            return 0.0;
        double squares = 0;
        for (const GroupMember &m : members)
            squares += (m.z - mean) * (m.z - mean);
        return range * std::sqrt(squares / (count - 1));
    };

    double v[OV_AGGREGATION_STATISTIC_COUNT] = {};
    if (wanted & (1u << kStatisticMinimum))
        v[kStatisticMinimum] = smallest;
    if (wanted & (1u << kStatisticAverage))
        v[kStatisticAverage] = mean;
    if (wanted & (1u << kStatisticMaximum))
        v[kStatisticMaximum] = largest;
    if (wanted & (1u << kStatisticMedian)) {
        std::vector<double> sorted;
        sorted.reserve(n);
        for (const GroupMember &m : members)
            sorted.push_back(m.z);
        std::sort(sorted.begin(), sorted.end());
        v[kStatisticMedian] = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    if (wanted & (1u << kStatisticAvgMinMax))
        v[kStatisticAvgMinMax] = (smallest + largest) / 2;
    // The extra term makes the later conversion to world units come out right. If world = range *
    // z + zmin, with zmin 10 and range 4, the values 0, 0.5 and 1 store 1.5 + 2 * 10 / 4 = 6.5,
    // and 4 * 6.5 + 10 = 36 = 10 + 12 + 14.
    if (wanted & (1u << kStatisticSum))
        v[kStatisticSum] = range == 0 ? sum : sum + (count - 1) * settings.z.zmin / range;
    if (wanted & (1u << kStatisticExpected)) {
        // Weights from each member's distance to the centroid, relative to the distance.
        const double d = settings.distance;
        double weighted = 0, weights = 0;
        for (const GroupMember &m : members) {
            const double r = std::hypot(m.x - cx, m.y - cy);
            // The floor on r keeps a negative exponent finite for a member at the centroid. With d
            // = 10, r = 5 and exponent -2 the weight is 4; with d = 0 the result is the plain
            // mean.
            const double w =
                d > 0 ? std::pow(std::max(r, 0.0001 * d) / d, settings.expectedExponent) : 1.0;
            weighted += w * m.z;
            weights += w;
        }
        v[kStatisticExpected] = weighted / weights;
    }
    if (wanted & (1u << kStatisticNumber))
        v[kStatisticNumber] = count;
    double stdDev = 0;
    if (wanted & ((1u << kStatisticStdDev) | (1u << kStatisticNormCoeffVarn)))
        stdDev = deviation();
    if (wanted & (1u << kStatisticStdDev))
        v[kStatisticStdDev] = stdDev;
    // Dividing by range undoes the factor in stdDev, leaving a percentage of the normalised mean.
    if (wanted & (1u << kStatisticNormCoeffVarn))
        v[kStatisticNormCoeffVarn] = mean > 1e-13 && range != 0 ? stdDev / mean * 100 / range : 0;

    GroupStatistics s;
    for (int k = 0; k < OV_AGGREGATION_STATISTIC_COUNT; ++k)
        s.value[k] = static_cast<float>(v[k]);
    return s;
}

// Number is 1, and the statistics after it keep their initial 0.
GroupStatistics SinglePointStatistics(float z) {
    GroupStatistics s;
    for (int k = 0; k <= kStatisticExpected; ++k)
        s.value[k] = z;
    s.value[kStatisticNumber] = 1;
    return s;
}

std::string StatisticsText(const GroupStatistics &s, uint32_t statisticsWord, const ZScale &z) {
    // Word 0x408 gives mask 0x81, so statistic 0 is printed in world units and statistic 7
    // unconverted.
    const uint32_t mask = StatisticsMask(static_cast<int16_t>(statisticsWord));
    std::string text;
    for (int k = 0; k < OV_AGGREGATION_STATISTIC_COUNT; ++k) {
        if (!(mask & (1u << k)))
            continue;
        const double v = s.value[k];
        text += crt::Format("%g\t", k <= kStatisticExpected ? z.World(v) : v);
    }
    return text;
}

} // namespace blend
