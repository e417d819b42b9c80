// The points of one run: read from a PointFile, measured, merged and normalised in place.
#pragma once
#include "bvterra/point_file.h"
#include "ovfacet/ovfacet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace facet {

struct XY {
    double x, y;
};

struct PointSet {
    std::vector<XY> xy;
    std::vector<float> z;
    size_t Size() const { return xy.size(); }
    void Resize(size_t n) {
        xy.resize(n);
        z.resize(n);
    }
};

// An open PointFile. Open reads the header (0x20000102 / 0x20000103); ReadPoints checks the
// count against the file's size before it allocates (0x20000103 when the file is shorter
// than its count, 0x20000105 without memory) and refuses a damaged record with 0x20000103: a
// coordinate or value that is not a finite number, or a point outside the header's extents.
class PointFileReader {
public:
    PointFileReader() = default;
    ~PointFileReader();
    PointFileReader(const PointFileReader &) = delete;
    PointFileReader &operator=(const PointFileReader &) = delete;

    ApiErrorCode Open(const std::string &path);
    const PointFileHeader &Header() const { return header_; }
    bool MagicValid() const;
    ApiErrorCode ReadPoints(PointSet *points);

private:
    std::FILE *file_ = nullptr;
    int64_t size_ = 0;
    PointFileHeader header_{};
};

// Extents of the points and the z range they are normalised with (widened when the values
// are flat, so that zRange is never 0 for finite values).
struct PointMeasure {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    float zmin = 0, zmax = 0, zRange = 1;
};
PointMeasure MeasurePoints(const PointSet &points);

// The normalised frame of a run: map coordinates minus the centre, divided by the scale.
struct WorkingFrame {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0; // normalised corners
    double scale = 1, centreX = 0, centreY = 0;
    double cellStep = 0;    // normalised
    double coincident = 0;  // normalised merge distance, at least 1e-7
    double searchLimit = 0; // twice the frame's diagonal, normalised
    double circumLimit = 0; // 100 x searchLimit
    double minArea = 0;     // smallest triangle area accepted
};

// Builds the frame round the measured points and normalises x, y and z in place.
// *coincidentDistance (source units) is raised to the frame's minimum when smaller.
WorkingFrame NormalisePoints(PointSet *points, const PointMeasure &measure,
                             double *coincidentDistance);

// x = x' S + Cx, y = y' S + Cy, z = z' R + zmin.
inline XY RestoreXY(const XY &p, const WorkingFrame &f) {
    return {p.x * f.scale + f.centreX, p.y * f.scale + f.centreY};
}
inline float RestoreZ(float z, const PointMeasure &m) {
    return static_cast<float>(static_cast<double>(z) * m.zRange + m.zmin);
}

// Copies a text field of a record (not necessarily terminated) into a terminated buffer of
// the given capacity, cutting it to fit.
void CopyField(char *to, size_t toSize, const char *from, size_t fromSize);

} // namespace facet
