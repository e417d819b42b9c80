// The frame every point wizard follows: the head of a point file read back, the grid-size
// check of a cell size over the points' extents, the mean point spacing, the numbers shown
// in messages, and one engine library loaded by name for one run.
#pragma once
#include <cstdint>
#include <string>

namespace ovdesk {

// What a wizard reads back from the head of a PointFile (698 bytes) and its last 8 bytes.
struct PointFileHead {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float zmin = 0, zmax = 0;
    uint32_t count = 0;
    std::string coordSys; // trimmed
    std::string units;
    double meanZ = 0;

    double Width() const { return xmax - xmin; }
    double Height() const { return ymax - ymin; }
    double Diagonal() const;
    // sqrt(width x height / count); 0 without points.
    double MeanSpacing() const;
};

inline constexpr size_t kPointFileHeadSize = 698;
inline constexpr size_t kTinFileHeadSize = 488;

// Reads the head and the mean of z; false with *error set when the file is too short or
// cannot be read.
bool ReadPointFileHead(const std::string &path, PointFileHead *head, std::string *error);
// Reads the extents, z range and point count from the first 488 bytes of a triangle file.
bool ReadTinFileHead(const std::string &path, PointFileHead *head);

// A number as shown in messages and panels: grouped thousands, at most 15 significant
// digits, the decimal places of the preferences.
std::string NumberText(double value);

// The grid a cell size gives over width x height: cols = ceil(width / cell + 1), rows alike.
struct GridSize {
    bool accepted = false;
    std::string refusal; // English, before translation; the number appended
    int64_t cols = 0, rows = 0;
    std::string Dimensions() const; // "101 x 51"
    std::string FileSize() const;   // "11 k"
};
inline constexpr int64_t kMaxGridSide = 32000;
GridSize GridSizeCheck(double width, double height, double cell);
// The smoothing wizards' variant: cols = trunc(width / cell + 1), rows alike, so that a cell
// wider than a side gives one column.
GridSize TruncGridSizeCheck(double width, double height, double cell);
// The inverse-distance page's variant: the grid reaches the display radius r beyond the
// extents on every side.
GridSize IdwGridSizeCheck(double width, double height, double cell, double displayRadius);

// The most points the inverse-distance engine takes per cell: its maximum-points argument
// is 16 bits wide.
inline constexpr int32_t kMaxSearchPoints = 65535;
// The upper end of a maximum-points spin: the point count, at least 1 and at most what the
// engine takes.
int32_t MaxPointsLimit(uint32_t pointCount);

// The extents' diagonal in metres: the host's Distance() from (xmax, ymax) to (xmin, ymin),
// read exactly whatever number format the host is left in.
double DiagonalMetres(const PointFileHead &head);

} // namespace ovdesk
