// Reducing a group of points to one: the ten statistics of the statistics word, computed on
// normalised values, and their row texts in world units.
#pragma once
#include "bucket_grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace blend {

// A point of a group being built: its slot, position and value, and its squared distance
// to the seed.
struct GroupMember {
    uint32_t index;
    double x, y;
    float z;
    double d2;
};

struct StatisticsSettings {
    ZScale z;
    double distance = 0;         // normalised aggregation distance
    double expectedExponent = 0; // weights of Expected
};

// The statistics of one group, stored as f32 as the file and the tables take them.
struct GroupStatistics {
    float value[OV_AGGREGATION_STATISTIC_COUNT] = {};
};

// The centroid of the members, summed in their order.
void Centroid(const std::vector<GroupMember> &members, double *x, double *y);

// Computes statistic k for every set bit 3 + k of mask, and statistic valueIndex as well;
// Norm_Coeff_Varn takes the standard deviation whether that was asked for or not.
GroupStatistics ComputeStatistics(const std::vector<GroupMember> &members, double cx, double cy,
                                  uint32_t mask, uint32_t valueIndex,
                                  const StatisticsSettings &settings);

// The statistics of a point that joined no group.
GroupStatistics SinglePointStatistics(float z);

// "%g\t" per statistic asked for by the statistics word, in ascending k: 0-6 in world
// units, 7-9 as computed.
std::string StatisticsText(const GroupStatistics &s, uint32_t statisticsWord, const ZScale &z);

// The statistics asked for by a statistics word (bits 3-12) as a mask of bits k.
inline uint32_t StatisticsMask(int16_t word) {
    return (static_cast<uint16_t>(word) >> 3) & 0x3FF;
}
inline uint32_t ValueIndex(int16_t word) {
    return static_cast<uint16_t>(word) & 7;
}

} // namespace blend
