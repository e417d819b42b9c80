// The grid-file writer of splicing and resizing: one row after the other, as the rows are
// composed, straight into a new grid file beside the caller's output name, followed by its
// .tab. The trailer holds the signed sum of every byte before it. A writer that does not
// succeed (failure or cancel) deletes the grid file and the .tab it created.
//
// Both return 1, or 0 with the last error set: 0x280001DF (a handle that fails the handle
// test), 0x28000102 (a file cannot be created), 0x28000109 (the spliced grid file cannot be
// given its full length), 0x28000106 (a write fails), 0x28000100 (the callback returned 0),
// or the code a row filler left.
#pragma once
#include "bvterra/bvterra.h"

#include <cstdint>
#include <string>
#include <vector>

namespace terra {

// The composed output names: an all-upper-case (or letterless) file name gets upper-case
// extensions.
struct LatticeGridNames {
    std::string grid;     // directory + name + ".grd"/".grc"
    std::string table;    // directory + name + ".tab"
    std::string gridFile; // name + extension, as the .tab refers to it
};
LatticeGridNames ComposeLatticeGridNames(const std::string &output, bool classified);

// One class of a classified result; classes are numbered 1 to n in list order.
struct LatticeClass {
    uint8_t red = 0, green = 0, blue = 0;
    std::string label;
    double value = 0;
};

// What a writer writes: the lattice, the header's fields and where the rows come from.
struct LatticeGridPlan {
    int32_t gridType = OV_GRID_NUMERIC;
    uint16_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, cellSize = 0;
    std::string coordSys;
    float zMin = 0, zMax = 0;
    uint8_t zUnitsCode = 0;
    std::string zUnitsText;
    uint16_t inflectionCount = 0;
    ColourInflection inflections[OV_MAX_INFLECTIONS] = {};
    bool valueClasses = false;
    std::vector<LatticeClass> classes;
};

// The callback is called after every row with trunc((row + 1) x 100 / nrows + 0.5).
int WriteSplicedGrid(uint32_t job, const char *output, ProgressCallback progress);
int WriteResampledGrid(uint32_t source, const char *output, ProgressCallback progress);

} // namespace terra
