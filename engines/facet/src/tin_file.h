// The TinFile (ovfacet.h has the layout): written at the end of a triangulation, read by the
// gridders. The reader checks every count and index against the file before it uses them.
#pragma once
#include "delaunay.h"
#include "point_set.h"

#include <cstdio>
#include <string>
#include <vector>

namespace facet {

// Writes head, CoordString, points and the triangles whose sides are all at most
// head.maxSide (squared normalised lengths against (maxSide / scale)^2; sidesChecked when
// the caller has kept only those already). A NonEarth CoordString gets its bounds widened to
// the frame first. Triangles are given clockwise.
// 0x2012D102 when the file cannot be created, 0x2012D106 when writing fails; either way no
// file remains.
ApiErrorCode WriteTinFile(const std::string &path, const TinFileHead &head,
                          const std::string &coordSys, const WorkingFrame &frame,
                          const PointSet &points, const std::vector<Triangle> &triangles,
                          bool sidesChecked = false);
// Whether all three sides are at most the limit, compared squared: a side exactly as long is
// kept.
bool SidesWithin(const XY &a, const XY &b, const XY &c, double limitSquared);

class TinReader {
public:
    enum class Status { Ok, OpenFailed, Damaged, NoMemory, NoTriangles };

    TinReader() = default;
    ~TinReader();
    TinReader(const TinReader &) = delete;
    TinReader &operator=(const TinReader &) = delete;

    // Opens the file and reads its head and CoordString (a text shorter than 2 characters
    // becomes "CoordSys Earth Projection 1, 0").
    Status Open(const std::string &path);
    const TinFileHead &Head() const { return head_; }
    const std::string &CoordSys() const { return coordSys_; }

    // The n points as stored (normalised with the head's scale and centre); Damaged when the
    // file is too short for them or a coordinate is not finite.
    Status ReadPoints(std::vector<XY> *xy, std::vector<float> *z);
    // The triangles; NoTriangles for a count of 0 when refuseEmpty is set, Damaged when the
    // file is too short or an index lies beyond the points.
    Status ReadTriangles(std::vector<Triangle> *triangles, bool refuseEmpty);
    void Close();

private:
    std::FILE *file_ = nullptr;
    uint64_t size_ = 0;
    TinFileHead head_{};
    std::string coordSys_;
};

} // namespace facet
