// The frame of a gridding run: the grid's nodes round the points' extents with two spare
// cells on every side, and the normalised coordinates in which every cell test is made.
#pragma once
#include "ovfacet/ovfacet.h"

#include <cstdint>

namespace facet {

struct GridFrame {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0; // outermost nodes, source units
    double scale = 1, centreX = 0, centreY = 0;
    double nx0 = 0, nx1 = 0, ny0 = 0, ny1 = 0; // the same edges, normalised
    double cell = 0;                           // cell size, normalised
    double eps = 0;                            // tolerance of every cell test
    uint32_t ncols = 0, nrows = 0;             // nodes across and up

    double X(int64_t i) const { return nx0 + static_cast<double>(i) * cell; }
    double Y(int64_t j) const { return ny0 + static_cast<double>(j) * cell; }
    double NormX(double x) const { return (x - centreX) / scale; }
    double NormY(double y) const { return (y - centreY) / scale; }
    double MapX(double x) const { return x * scale + centreX; }
    double MapY(double y) const { return y * scale + centreY; }
};

enum class FrameStatus { Ok, BadExtents, TooManyCells };

// The frame for cells of cellSize (> 0) round the head's extents. BadExtents when the
// extents are not finite or reversed; TooManyCells when a side would need more than 65535
// nodes.
FrameStatus MakeGridFrame(const TinFileHead &head, double cellSize, GridFrame *frame);

} // namespace facet
