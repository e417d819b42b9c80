// Region rasterisation shared by trimming, region statistics and region to grid: the rings of
// a region, which of them are filled and which are holes, and the runs of node columns per
// grid row that lie inside the region.
//
// Two builds share the steps. The existing-grid build rasterises one region onto a grid that
// exists (inclusive span ends, edges limited to the node box); the new-grid build rasterises
// region after region onto the grid that region to grid creates around them (exclusive span
// ends). Tolerances are in a frame centred on the node box and scaled by half its larger side,
// so they do not depend on the grid's units.
#pragma once
#include "bvcells/api_error.h"
#include "bvcells/grid_records.h"
#include "bvtables32.h"

#include <cstdint>
#include <vector>

namespace terra {

enum class RegionBuild { kExistingGrid, kNewGrid };

struct RingInfo {
    double xmin, xmax, ymin, ymax;
    double area; // never negative after PrepareRings
    int32_t fill; // 1 filled area, 0 hole
};

struct RegionRings {
    std::vector<double> points; // x, y pairs, the rings one after another
    std::vector<int32_t> first; // per ring: index of its first point
    std::vector<int32_t> count; // per ring: its point count
    std::vector<RingInfo> info;
    std::vector<int32_t> order; // rings by decreasing area
    std::vector<double> scratch;

    int32_t RingCount() const { return static_cast<int32_t>(count.size()); }
    double *Ring(int32_t ring) { return points.data() + 2 * static_cast<size_t>(first[ring]); }
    const double *Ring(int32_t ring) const {
        return points.data() + 2 * static_cast<size_t>(first[ring]);
    }
};

// The node box in the normalised frame: x' = (x - cx) / s, y' = (y - cy) / s.
struct NodeFrame {
    double cx = 0, cy = 0, s = 1;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0; // normalised node box
    double spacing = 1;                            // node spacing in the frame
    int32_t rows = 0, cols = 0;

    static NodeFrame ForBox(double xmin, double xmax, double ymin, double ymax, double cellSize,
                            int32_t rows, int32_t cols);
    static NodeFrame ForGrid(const GridHeader &grid) {
        return ForBox(grid.xmin, grid.xmax, grid.ymin, grid.ymax, grid.cellSize, grid.nrows,
                      grid.ncols);
    }
    double X(double x) const { return (x - cx) / s; }
    double Y(double y) const { return (y - cy) / s; }
};

// Per grid row its spans; ends inclusive (existing-grid build) or exclusive (new-grid build).
struct SpanTable {
    std::vector<uint16_t> rowSpanCount;
    std::vector<int32_t> rowFirstSpan;
    std::vector<uint16_t> starts;
    std::vector<uint16_t> ends;

    int32_t SpanCount(int32_t row) const { return rowSpanCount[static_cast<size_t>(row)]; }
    uint16_t Start(int32_t row, int32_t k) const {
        return starts[static_cast<size_t>(rowFirstSpan[static_cast<size_t>(row)] + k)];
    }
    uint16_t End(int32_t row, int32_t k) const {
        return ends[static_cast<size_t>(rowFirstSpan[static_cast<size_t>(row)] + k)];
    }
};

// Replaces the rings by those of a region object. The table library hands rings without
// their closing point; each ring is closed here (a ring that already repeats its first point
// is taken as it is), so every ring's edges go round it. 0, or the build's memory code.
ApiErrorCode CopyRegionRings(const TableRegionObject &region, RegionBuild build,
                             RegionRings *rings);

// Opens the table, reads the region of row (from 1) and converts its points into the grid's
// system. The existing-grid build's loader; the table is closed before it returns.
ApiErrorCode LoadRegionRow(const char *tablePath, int32_t row, const GridHeader *grid,
                           RegionRings *rings);

// Bounding boxes and areas; every ring turned clockwise and started at its top vertex.
ApiErrorCode PrepareRings(RegionRings *rings, RegionBuild build);
// Rings by decreasing area, equal areas in their stored order.
void OrderRingsByArea(RegionRings *rings);
// Filled or hole by the parity of the larger rings around each ring's top vertex.
void ClassifyRings(RegionRings *rings);

// The union of the rings' boxes as PrepareRings found them (the existing-grid build: in grid
// units, also after normalising); xmin > xmax and ymin > ymax when there is no ring.
struct RegionExtent {
    double xmin, xmax, ymin, ymax;
};
RegionExtent ExtentOf(const RegionRings &rings);

// Maps every point into the frame; the new-grid build also moves points off the row lines.
void NormaliseRings(const NodeFrame &frame, RegionBuild build, RegionRings *rings);

// The crossings of the rings' edges with the row lines, made into spans. anyCrossing (may be
// null) tells whether the region met any row line at all. In the existing-grid build a row
// on which the region reaches past the grid's left edge starts at column 0; a span that
// begins and ends left of the grid starts at 1 and ends at 0.
ApiErrorCode BuildSpanTable(const RegionRings &rings, const NodeFrame &frame, RegionBuild build,
                            SpanTable *spans, bool *anyCrossing);

// Buffer routines of the library.
void FillZeroWords(uint16_t *buffer, int32_t n);
void FillNullFloats(float *buffer, int32_t n);
uint32_t SignedByteSum(const uint8_t *bytes, uint32_t n);

} // namespace terra
