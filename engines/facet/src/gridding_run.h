// The state of one gridding run (linear or fifth order) and the reading of its TinFile.
#pragma once
#include "delaunay.h"
#include "grid_frame.h"
#include "point_set.h"
#include "run_support.h"

#include <string>
#include <vector>

namespace facet {

// The codes and progress values by which the two methods differ while reading.
struct TinReadCodes {
    ApiErrorCode openFailed;
    ApiErrorCode damaged;
    ApiErrorCode noPointMemory;
    ApiErrorCode noTriangleMemory;
    int32_t afterPoints, afterTriangles, afterFrame;
};

struct GriddingRun {
    explicit GriddingRun(ProgressCallback callback) : progress(callback) {}

    TinFileHead head{};
    std::string coordSys;
    std::vector<XY> xy;   // vertices in the frame's normalised coordinates
    std::vector<float> z; // normalised values as stored
    std::vector<Triangle> triangles;
    GridFrame frame;
    uint32_t spanCells = 0; // cells across the widest triangle, plus 2
    uint64_t boxCells = 0;  // cells of the largest triangle's box with a margin
    Progress progress;
};

// Reads the TinFile, lays out the frame for cellSize and moves the vertices into it. A
// TinFile without triangles gives 0x2000015D. The head's scale and centre are replaced by
// the frame's.
ApiErrorCode ReadTinForGridding(const std::string &path, double cellSize, const TinReadCodes &codes,
                                GriddingRun *run);

// The z range the grid gets: R z' + zmin restored, R and zmin from the head.
inline double RestoreValue(const GriddingRun &run, double normalised) {
    return static_cast<double>(run.head.zRange) * normalised + run.head.zmin;
}

} // namespace facet
