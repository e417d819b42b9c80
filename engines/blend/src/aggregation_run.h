// The state of one aggregation stage: the bucket-sorted points being grouped (the work copy
// of ".BSO" and the status words, both mapped from scratch files), the grid and distances
// in normalised units, the counters and the tables; and the stages that work on it.
#pragma once
#include "aggregation_tables.h"
#include "bucket_grid.h"
#include "group_statistics.h"
#include "run_support.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace blend {

constexpr uint16_t kFree = 0;
constexpr uint16_t kTaken = 1;
// Where a point removed into a group goes, with this value.
constexpr double kRemovedPosition = -100000.0;
constexpr float kRemovedValue = -100000.0f;

struct GroupCounters {
    uint32_t aggregatedPoints = 0;
    uint32_t coincidentPoints = 0;
    uint32_t aggregationGroups = 0;
    uint32_t coincidentGroups = 0;
    uint32_t largestAggregation = 0;
    uint32_t largestCoincident = 0;
};

struct AggregationRun {
    AggregationRun(const AggregationFileHeader &h, Progress &p) : head(h), progress(p) {}

    const AggregationFileHeader &head;
    Progress &progress;
    BucketGrid grid;
    ZScale z{};
    BucketCounts buckets;
    uint32_t n = 0;
    double *xy = nullptr;   // x', y' per slot
    float *value = nullptr; // z' per slot
    uint16_t *status = nullptr;
    double *score = nullptr; // cluster technique only

    double d = 0;      // aggregation distance, normalised
    double c = 0;      // coincident distance, normalised
    double margin = 0; // of the neighbouring-bucket search
    // The bucket step is below 2d: searches reach past the neighbouring buckets.
    bool wide = false;
    bool merging = false;
    StatisticsSettings settings;
    uint32_t mask = 0, valueIndex = 0;
    AggregationTables *tables = nullptr;
    GroupCounters counters;

    // Scratch vectors reused by every group.
    std::vector<GroupMember> group, candidates, trimmed;

    double X(uint32_t i) const { return xy[2 * i]; }
    double Y(uint32_t i) const { return xy[2 * i + 1]; }
    bool Free(uint32_t i) const { return status[i] == kFree; }
    uint32_t First(uint32_t bucket) const { return buckets.start[bucket]; }
    uint32_t End(uint32_t bucket) const { return buckets.start[bucket] + buckets.count[bucket]; }
    uint32_t BucketOf(int32_t column, int32_t row) const {
        return static_cast<uint32_t>(column) + static_cast<uint32_t>(row) * grid.nx;
    }
    GroupMember Member(uint32_t i, double d2) const { return {i, X(i), Y(i), value[i], d2}; }
};

// ---- point_search.cpp
// The forward stepping group of the point in slot seed of bucket (column, row) into
// run.group, with its centre. Reads the store only.
void ForwardSteppingGroup(AggregationRun &run, uint32_t seed, int32_t column, int32_t row,
                          double *cx, double *cy);
// Merges the coincident points of every bucket of a row.
void MergeCoincidentRow(AggregationRun &run, int32_t row);
// Removes the members of run.group from the store and returns their statistics (mask, with
// the value statistic valueIndex).
GroupStatistics RemoveGroup(AggregationRun &run, double cx, double cy, uint32_t mask,
                            uint32_t valueIndex);

// ---- aggregation_techniques.cpp
// Forward stepping or square cell, row by row. 0, 0x28000100 or a table code.
uint32_t SteppingPass(AggregationRun &run);
// The cluster technique. 0, 0x28000100, 0x206b0105 or a table code.
uint32_t ClusterTechnique(AggregationRun &run);
// The surviving points in bucket order into the result file from byte 1024, and the counters
// at 268. Returns the number of points written, or -1 when the file cannot be written.
int64_t WriteResultPoints(AggregationRun &run, std::FILE *result);

} // namespace blend
