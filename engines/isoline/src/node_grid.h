// The node grid the tracer works on, read straight from a numeric grid file: the file's nodes
// surrounded by one ring of null nodes, south row first, every value pushed off the levels.
#pragma once
#include "levels.h"
#include "result_codes.h"
#include "uninitialised_allocator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace isoline {

struct NodeGrid {
    int32_t width = 0;  // W = ncols + 2
    int32_t height = 0; // H = nrows + 2
    double cellSize = 0;
    double x0 = 0, y0 = 0; // node (0, 0): one cell south-west of the file's first column and
                           // last row
    float zmin = 0, zmax = 0;
    // (zmin - 0.99 zmax) * 100, below zmin: the border ring and every null node. Compared
    // exactly.
    float pad = 0;
    std::vector<float, UninitialisedAllocator<float>> z; // row r, column c at r * W + c

    float At(int32_t r, int32_t c) const {
        return z[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)];
    }
    double Width() const { return (width - 1) * cellSize; }
    double Height() const { return (height - 1) * cellSize; }
};

struct GridRead {
    NodeGrid grid;
    LevelList levels;
    std::string coordSys; // up to 255 characters, cut at the first line end
};

// Reads the numeric grid file at path (2-byte codes decoded in single precision, 4-byte codes
// in double precision), keeps the caller's level values by the rule and pushes every node
// value off the kept levels. Fails with codes.gridOpen, codes.notGrid (no "DOZE1", another
// data kind, no usable extent or z range, cells missing from the file) or codes.gridMemory.
ApiErrorCode ReadNodeGrid(const char *path, const std::vector<float> &levelValues, LevelRule rule,
                          const TracerCodes &codes, GridRead *out);

} // namespace isoline
