// The state of one grid reprojection and the tile resampling that fills the new grid. The
// source grid file is read and the new one written with plain file I/O at cell offsets; the
// new file is filled with nulls first, so cells can be written in any order.
#pragma once
#include "bvterra/bvterra.h"

#include <cstdint>
#include <vector>

namespace terra {

// Plain results of the reprojection (no ApiErrorCode bits).
enum class ReprojectResult : uint32_t {
    kCancelled = 256,
    kTooLargeEstimate = 4300,
    kFile = 4301,
    kNullRowMemory = 4312,
    kRowMemory = 4313,
    kTileMemory = 4314,
    kWalkMemory = 4311,
    kBorderMemory = 4315,
    kTooDeep = 4321,
    kBadSystem = 4322,
    kTooLarge = 4327
};

struct TargetNode {
    double x, y;
};

struct ReprojectionState {
    // The source, from its own file header.
    bool classified = false;
    uint16_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double s = 0, area = 0;
    uint32_t w = 2;
    uint64_t sourceRowBytes = 0;
    CoordStruct from{}, to{};
    // The target.
    double c = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    uint32_t cols = 0, rows = 0;
    uint64_t targetRowBytes = 0;
    int mode = 0; // 0 interpolate, 1 nearest node
    double t0 = 0;
    int maxLevel = 0, levelThreshold = 0, deepest = 0;
    double tolerance = 0, ceiling = 0;
    double processed = 0;
    ProgressCallback progress = nullptr;
    int sourceFd = -1, targetFd = -1;
    uint32_t sticky = 0;
    // What running out of memory means at the current step.
    ReprojectResult memoryFailure = ReprojectResult::kRowMemory;
    // Working rows of the tile in hand: target positions and cell values of two source rows.
    std::vector<TargetNode> previous, current;
    std::vector<uint16_t> previousValues, currentValues;
    std::vector<uint8_t> cellBytes;
    std::vector<uint16_t> strip;
    std::vector<uint8_t> run;
};

// Converts n points in place from the source to the target system; 0, or 4322 when the
// converter refuses them.
uint32_t TransformPoints(ReprojectionState *state, double *points, int32_t n);

// Processes the tile with upper-left corner (x0, y0) and size t (source coordinates): 0, the
// sticky error, 256 when cancelled, 4301 for a failed read or write, or 4322 for points the
// converter refuses.
uint32_t ProcessTile(ReprojectionState *state, double x0, double y0, double t);

} // namespace terra
