// Training regions read from a host table, and the geometry the classification runs on
// them: boxes, lattice counts, overlaps and the point-in-region test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace affinity {

struct TrainingRegion {
    int32_t code = 0;
    uint8_t red = 0, green = 0, blue = 0;
    // The nodes of the first ring, without a closing repeat of the first.
    std::vector<double> xs, ys;
};

struct RegionSet {
    std::vector<TrainingRegion> regions; // in table order
    std::vector<int32_t> classes;        // distinct codes in the order of their first region
};

struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The rows with a region object and a nonzero class value (classColumn from 1). Raises 928
// (the table cannot be opened), 935 (fewer than 2 rows), 929 (no column), 934 (fewer than
// 2 distinct codes).
RegionSet ReadTrainingRegions(const std::string &table, int32_t classColumn);

// The box of the nodes, with its whole cells across and up: 0, or 926 when either is 0 or
// less (the box is still given).
int32_t RegionBox(const TrainingRegion &region, double cell, Box *box, int32_t *columns,
                  int32_t *rows);

// Points of the region's own lattice (anchored at its box's south-west corner, both ends
// included) inside or on the boundary. Raises 926 (box narrower or lower than one cell) and
// 925 (broken region).
int64_t CountLatticePoints(const TrainingRegion &region, double cell);

// Whether two regions count as overlapping: their boxes overlap or touch, and the common box
// is less than a cell wide or high, or one of its lattice points lies in either region.
bool RegionsOverlap(const TrainingRegion &a, const TrainingRegion &b, double cell);

// 1 inside, 0 on the boundary, −1 outside, −10 broken region (tolerance 1e-8).
int32_t PointInRegion(double x, double y, const TrainingRegion &region);

// The position of the code in the class table; raises 933 when it is not there.
int32_t ClassIndexOf(int32_t code, const std::vector<int32_t> &classes);

} // namespace affinity
