// What kernel smoothing and the custom estimator share: the points of the file in single
// precision, the selection around a node (through an index of buckets that gives exactly the
// records of a scan over every point), the area term, the grid's geometry and writing, output
// names and row progress.
#pragma once
#include "ovsmooth/ovsmooth.h"
#include "smooth_grid.h"

#include "bvterra/point_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace smooth {

constexpr ApiErrorCode kPointFileFailure = 0x20270103;
constexpr ApiErrorCode kNoMemory = 0x20000105;
constexpr ApiErrorCode kBadCellSize = 0x20000183;
constexpr ApiErrorCode kCancelled = 256;

// The 6367444.65705 m sphere of this library.
constexpr double kEarthRadius = 6367444.65705;

// The central angle in degrees between two points given in degrees, and its length on a sphere.
double GreatCircleDegrees(double lon1, double lat1, double lon2, double lat2);
double GreatCircleLength(double lon1, double lat1, double lon2, double lat2, double radius);

struct Points {
    PointFileHeader header{};
    std::vector<float> xy; // x, y pairs
    std::vector<float> z;
    uint32_t Count() const { return static_cast<uint32_t>(z.size()); }
};

// The point file into single precision. 0 or kPointFileFailure for every reading failure.
ApiErrorCode ReadPointsSingle(const char *path, Points &points);

// True when the header's CoordString reads as "<word> Earth <word> 1": distances of the call
// are then great-circle metres.
bool IsEarthPointFile(const PointFileHeader &header);

// Selection as ovSelectPoints gives it, with the points bucketed once for all nodes of a call.
class PointSelector {
public:
    PointSelector(const Points &points, bool earth);
    // The records at (x, y) into selected (room for every point); the number, or -1.
    int32_t Select(float x, float y, float &radius, uint32_t minimum, uint32_t n, int32_t mode,
                   SelectedPoint *selected);

private:
    float Distance(float x, float y, uint32_t point) const;
    void Cell(float x, float y, int &col, int &row) const;
    int32_t InRadius(float x, float y, float radius, uint32_t minimum, SelectedPoint *selected);
    int32_t Nearest(float x, float y, float &radius, uint32_t n, SelectedPoint *selected);

    const Points &points_;
    bool earth_;
    bool indexed_ = false;
    double x0_ = 0, y0_ = 0, side_ = 1;
    int cols_ = 0, rows_ = 0;
    std::vector<uint32_t> first_; // per bucket, into order_; one more entry at the end
    std::vector<uint32_t> order_; // point numbers, ascending within a bucket
    std::vector<std::pair<float, uint32_t>> scratch_;
};

// The selection of one point over all points, the way the frame defines it (no index).
int32_t SelectByScan(float x, float y, const float *xy, const float *z, uint32_t count,
                     bool earth, float &radius, uint32_t minimum, uint32_t n, int32_t mode,
                     SelectedPoint *selected);

// The area term of a search circle of radius r (pi taken as the f32 3.1415927): pi r^2; with
// earth points, pi e n, e and n the great-circle lengths of r degrees east and north from
// the middle of the extent.
double SearchAreaTerm(const PointFileHeader &header, double r, bool earth);

// The grid's lattice from the header's extent: columns = trunc(width / cell + 1), rows alike,
// nodes from xmin, ymin at steps of cell; every cell blank. kBadCellSize for a cell size not
// above 0 or a lattice past 65535 columns or rows, kNoMemory without room.
ApiErrorCode LayOutGrid(const PointFileHeader &header, double cellSize, T_net_parm &grid);

// The node (c, r) in single precision.
inline float NodeX(const T_net_parm &grid, int c) {
    return static_cast<float>(grid.xmin + c * grid.dx);
}
inline float NodeY(const T_net_parm &grid, int r) {
    return static_cast<float>(grid.ymin + r * grid.dy);
}

// The output name's companion: its extension made ".tab" (added when there is none).
std::string CompanionName(const std::string &output);
// The suffix between the file name and its extension.
std::string SuffixedOutputName(const std::string &output, const std::string &suffix);

// Writes the grid (2-byte codes, "Kernel Smoothing Grid", the point file's coordinate system
// and z units) with companion CompanionName(output). A grid without any value gets the range
// 0 ... 0. 0 or the grid library's code; nothing is left behind on a failure.
ApiErrorCode WriteSmoothGrid(const std::string &output, const PointFileHeader &header,
                             const T_net_parm &grid);

// Calls progress (when given) for the row: trunc(row / rows x 100 / passes + pass x 50 - 50).
// 0 to go on, kCancelled when the answer is 0.
ApiErrorCode ReportRowProgress(const T_net_parm &grid, int passes, int pass, int row,
                               ProgressCallback progress);

// Leaves a non-zero code as the thread's last error and returns it.
ApiErrorCode Report(ApiErrorCode code);

} // namespace smooth
