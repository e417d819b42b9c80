// Delaunay triangulation of a point set by incremental insertion: points go in a biased
// randomised order (rounds of doubling size, each sorted along a Hilbert curve), each is
// found by a walk from the last triangle made and joined by edge flips. Three far corners
// enclose the data during the build; the triangles that touch them are left out of the
// result, and with them only hull triangles whose circumcircles are immense.
#pragma once
#include "point_set.h"

#include "ovwin/large_pages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace facet {

struct Triangle {
    uint32_t v[3];
};

// The counter-clockwise corners of a face being judged for the result.
struct FaceCorners {
    const XY *a, *b, *c;
};

class Delaunay {
public:
    // Called after every insertion with the number of points inserted so far; false stops
    // the build.
    using Progress = std::function<bool(size_t inserted)>;

    // Chooses the triangles of the result, a run of faces at a time: sets keep[k] to 1 for
    // each of the count faces that goes into it, else to 0.
    using Keep = std::function<void(const FaceCorners *faces, size_t count, uint8_t *keep)>;

    // Triangulates the points (finite; no two equal). Triangles come out counter-clockwise
    // with x east and y north, each as three indices into points, in the order of their
    // faces; with keep, only those it accepts (it sees them while their corners are still
    // close in memory). False when stopped. At most kMaxPoints points: more throw
    // std::bad_alloc, as their faces could not be linked.
    bool Build(const std::vector<XY> &points, const Progress &progress, size_t progressStep,
               const Keep &keep = nullptr);
    static constexpr size_t kMaxPoints = (size_t{1} << 28) - 8;

    // Triangulates as Build(points) does, without progress and without a result: the n points
    // (finite) given as x, y pairs at xy. Its triangles are visited with ForEachTriangle. False (and
    // nothing to visit or move) as soon as a point coincides with one inserted before, and for
    // fewer than three points, which it does not compare.
    bool Triangulate(const double *xy, size_t n);
    // Calls visit(a, b, c) with the corners of each triangle that Build without keep puts in
    // its result, in the same order: the triangles of the last Build or Triangulate, before
    // any Move.
    template <class Visit> void ForEachTriangle(Visit &&visit) const {
        const uint32_t c0 = firstCorner_;
        for (const Face &f : faces_)
            if (f.v[0] < c0 && f.v[1] < c0 && f.v[2] < c0)
                visit(order_[f.v[0]], order_[f.v[1]], order_[f.v[2]]);
    }

    // Makes the triangulation Build(points) would make out of the one the last Build made,
    // when that can be shown: from[j] names the point of the last Build that points[j] is (now
    // at a new place), or is -1 for a point that Build did not have. Every point of the last
    // Build must be named once. The faces are moved to the new places, the new points inserted
    // and the far corners set as Build would set them; then, when every face turns strictly
    // counter-clockwise and every inner edge is strictly locally Delaunay, the triangulation
    // is the only Delaunay one of its points, which Build would make too, and the result holds
    // its triangles (in another order). False (no result, nothing left to move) otherwise.
    bool Move(const std::vector<XY> &points, const std::vector<int32_t> &from);

    const std::vector<Triangle> &Result() const { return result_; }
    // Hands the result over, leaving none.
    std::vector<Triangle> TakeResult() { return std::move(result_); }
    // Points left out because they coincided with a vertex already inserted.
    size_t Skipped() const { return skipped_; }

private:
    // A link names the face across an edge together with that edge's place in it: face * 4 +
    // the index of the vertex opposite the shared edge there; -1 outside. So a flip writes
    // each neighbour's link back without looking through the neighbour first.
    struct Face {
        uint32_t v[3];
        int32_t n[3]; // the link across the edge opposite v[i]
    };

    // The faces of the points (Build without its result). False when stopped, or with
    // stopOnCoincident at the first point skipped.
    template <class Points>
    bool MakeFaces(const Points &points, const Progress &progress, size_t step,
                   bool stopOnCoincident);
    void Insert(uint32_t p);
    int32_t Locate(uint32_t p, int *onEdge, bool *onVertex);
    void SplitFace(int32_t t, uint32_t p);
    void SplitEdge(int32_t t, int edge, uint32_t p);
    // Checks the edges (face * 4 + edge) from the last to the first, each with the flips it
    // leads to before the one below it: as one check of each edge after the other would.
    void Legalise(const uint32_t *edges, size_t count);
    static uint32_t Edge(int32_t face, int edge) {
        return static_cast<uint32_t>(face) << 2 | static_cast<uint32_t>(edge);
    }
    // Points the link `link` back at edge `edge` of face `face`.
    void LinkBack(int32_t link, int32_t face, int edge) {
        if (link >= 0)
            faces_[static_cast<uint32_t>(link) >> 2].n[link & 3] = face << 2 | edge;
    }
    int OrientOf(uint32_t a, uint32_t b, uint32_t c) const;
    int32_t NewFace();

    // Read and written all over while points go in: in large pages.
    std::vector<XY, win::LargePageAllocator<XY>> pts_;
    std::vector<Face, win::LargePageAllocator<Face>> faces_;
    std::vector<uint32_t> stack_; // Legalise's edges to check
    std::vector<Triangle> result_;
    std::vector<uint32_t> order_; // the index in the points given of each point held
    bool movable_ = false;        // faces_ hold the whole triangulation of the last Build
    int32_t hint_ = 0;
    uint32_t random_ = 0x9E3779B9u;
    size_t skipped_ = 0;
    uint32_t firstCorner_ = 0;
};

// The order in which points are inserted: rounds of doubling size drawn at random (from a
// hash of the point's index, so runs repeat), each sorted along a Hilbert curve over the
// points' box.
std::vector<uint32_t> InsertionOrder(const std::vector<XY> &points);

} // namespace facet
