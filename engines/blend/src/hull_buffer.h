// The hull buffer: the traced data hull widened by the hull margin. Every hull edge is moved
// outward by the margin, a convex corner is rounded by an arc of the margin's radius drawn in
// steps of the corner angle, and a concave corner is cut where its two moved edges meet.
//
// The mask pass adds the midpoints of the moved edges and gives the mask polygon of a run
// without a bounding region; the frame pass, run once the margin is final, tags every vertex
// with the point store position of the hull point that made it.
#pragma once
#include "natural_neighbour_run.h"

#include <cstdint>
#include <span>
#include <vector>

namespace blend::nn {

constexpr uint32_t kHullBufferMemory = 0x2079e105;   // the buffer or its id list
constexpr uint32_t kHullRotationMemory = 0x2079f105; // the rotation buffer

enum class HullPass { kMask = 1, kFrame = 2 };

// The traced hull: count + 1 point store positions, clockwise (the interior on the right of
// each edge), the last repeating the first, with a flag per entry (1 convex, 0 concave).
struct HullTrace {
    std::span<const int32_t> points;
    std::span<const uint16_t> convex;
    int32_t Count() const { return points.empty() ? 0 : static_cast<int32_t>(points.size()) - 1; }
};

// The ring being built: normalised (x, y) pairs and, on the frame pass, the position of the
// hull point behind each vertex.
struct HullBuffer {
    std::vector<double> xy;
    std::vector<int32_t> ids;
    int32_t Count() const { return static_cast<int32_t>(xy.size() / 2); }
};

// What one corner is offset with: the hull, the positions, the margin m and the corner angle
// a (radians), both normalised.
struct HullOffset {
    HullTrace hull;
    const PointStore *store = nullptr;
    double margin = 0, angle = 0;
    HullPass pass = HullPass::kMask;
};

// The vertices that hull entry i (0 .. count - 1) adds to *out.
void OffsetHullCorner(const HullOffset &offset, int32_t i, HullBuffer *out);

// The closed buffer ring (its last vertex repeats its first), starting at its first vertex of
// smallest x; on the frame pass with its ids. 0, kHullBufferMemory or kHullRotationMemory.
uint32_t BuildHullBuffer(const HullOffset &offset, HullBuffer *out);

// The room the ring is given: trunc(2 pi / a) + 4 count + 8 vertices on the frame pass, the
// arcs once more for every concave entry on the mask pass.
size_t HullBufferCapacity(const HullOffset &offset);

} // namespace blend::nn
