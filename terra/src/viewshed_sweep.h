// The computing core of the viewshed: lines of sight from each view point to every border
// cell of the view window, sampled one cell at a time, each sample tested against everything
// nearer on its line. Flat geometry for grids in lengths (with an optional earth-curvature
// drop), a vertical cross-section of the sphere for grids in degrees. Everything here is in
// the scaled units of the run: positions in metres (degrees for geographic grids), heights
// and radii in metres.
#pragma once
#include "bvterra/bvterra.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace terra {

// The null value of the complex method's output.
constexpr float kNoSightValue = -1e37f;

// Every cell of the input grid as its stored code, row by row from the top, decoded on
// access: a code c >= 1 is zMin + (c - 1) / perMetre metres, 0 is null.
struct ElevationBuffer {
    std::vector<uint16_t> narrow; // 2-byte grids
    std::vector<uint32_t> wide;   // 4-byte grids
    double zMin = 0;
    double perMetre = 1;
    uint32_t Code(size_t index) const { return wide.empty() ? narrow[index] : wide[index]; }
    double Decode(uint32_t code) const { return zMin + (code - 1.0) / perMetre; }
};

// The scaled lattice of the input grid.
struct SweepGrid {
    double xmin = 0, ymax = 0, cellSize = 1;
    int32_t ncols = 0, nrows = 0;
};

// The cells that get a result: columns c0.., rows r0.. (rows from the top).
struct ViewWindow {
    int32_t c0 = 0, r0 = 0, nc = 0, nr = 0;
};

struct SweepPoint {
    double x = 0, y = 0;
    double viewpointHeight = 0, offset = 0, radius = 0;
};

struct SweepSetup {
    SweepGrid grid;
    ViewWindow window;
    bool geographic = false;
    bool complex = false; // false: the simple method
    int curvatureModel = 0;
};

// The window's results: simple method class values (0 never reached, 1 seen by none,
// 1 + the points that saw it) with the list of distinct values stored; complex method
// heights above (>= 0) or below (< 0) the line of sight, kNoSightValue where none came, and
// their running range.
struct SweepOutput {
    std::vector<uint16_t> classes;
    std::vector<uint16_t> distinct;
    std::vector<float> values;
    float minimum = 1e37f, maximum = -1e37f;
};

// The nearest node of a position, rounding half up, clamped into the lattice.
int32_t NearestColumn(const SweepGrid &g, double x);
int32_t NearestRow(const SweepGrid &g, double y);

// The curvature radius of a model: four thirds of the normal earth for model 2, else the
// normal earth (which the flat geometry uses only when the model is not 0).
double CurvatureRadius(int curvatureModel);

// Sizes out's arrays for the window and sweeps every point: on the row pool's threads, a
// pass per point, merged in point order into what sweeping the points one after another
// gives (distinct holds each class value once, in the order the merge met it). 0 when done,
// 256 when the callback refused to go on, 300 when a point's cell has no value; progress
// runs, and stops, as for the points swept in order.
int32_t SweepViewshed(const SweepSetup &setup, const ElevationBuffer &elevations,
                      const std::vector<SweepPoint> &points, ProgressCallback progress,
                      SweepOutput *out);

// One pass over the window in row order filling null cells that have at least threshold
// valued cells around them (3 x 3, clipped at the edges); a cell filled counts for the cells
// after it. Class values take the truncated mean, heights the mean of the larger group of
// those below 0 and those at or above 0 (a tie goes to those below).
void FillClassGaps(std::vector<uint16_t> *cells, int32_t nc, int32_t nr, int threshold);
void FillHeightGaps(std::vector<float> *cells, int32_t nc, int32_t nr, int threshold);

// The earlier samples of one line as (distance, height) pairs of single-precision values,
// answering for a target beyond them the highest point at distance 0 of the lines from the
// target through each pair. An upper convex hull of the pairs finds the deciding pair by a
// tangent search in O(log n); pairs that come out of distance order are weighed one by one.
class SightPairs {
public:
    void Clear();
    void Add(float height, float distance);
    bool Empty() const { return count_ == 0; }
    // The largest y + (height - y) * x / (x - distance) over the pairs whose distance is not
    // x; false when there is none.
    bool HighestReach(double x, double y, double *reach) const;

private:
    struct Pair {
        double distance, height;
    };
    static double Reach(const Pair &p, double x, double y) {
        return y + (p.height - y) * x / (x - p.distance);
    }
    bool LiteralReach(const std::vector<Pair> &pairs, double x, double y, double *reach) const;
    std::vector<Pair> all_;
    std::vector<Pair> hull_;
    std::vector<Pair> stragglers_;
    size_t count_ = 0;
};

} // namespace terra
