// The line routines of the Voronoi cells and a grid index over the edges of the boundary
// that cells are cut against. All in normalised units.
#pragma once
#include "point_set.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace facet {

inline XY operator+(const XY &a, const XY &b) {
    return {a.x + b.x, a.y + b.y};
}
inline XY operator-(const XY &a, const XY &b) {
    return {a.x - b.x, a.y - b.y};
}
inline XY operator*(double k, const XY &a) {
    return {k * a.x, k * a.y};
}
inline XY Mid(const XY &a, const XY &b) {
    return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
}
double Length(const XY &a);
// Within 1e-9 of each other in both coordinates.
bool Near(const XY &a, const XY &b, double tolerance = 1e-9);
inline bool Same(const XY &a, const XY &b) {
    return a.x == b.x && a.y == b.y;
}

// Foot of the perpendicular from q onto the line ab (a line within 1e-9 of vertical counts as
// vertical; a == b gives a).
XY PerpendicularFoot(const XY &a, const XY &b, const XY &q);
// Crossing of the lines ab and cd; none when they are parallel (slopes within 1e-9, a slope
// counting as 1.1e9 when |dx| <= 1e-9).
std::optional<XY> LineCrossing(const XY &a, const XY &b, const XY &c, const XY &d);
// The parameter of x along uv, taken on the coordinate that changes more.
double TAlong(const XY &x, const XY &u, const XY &v);
inline bool OnSegment(const std::optional<XY> &x, const XY &u, const XY &v) {
    if (!x)
        return false;
    const double t = TAlong(*x, u, v);
    return t >= 0 && t <= 1;
}
// Twice the clockwise area of an open ring: sum of (x[k+1] - x[k]) (y[k+1] + y[k]) over its
// edges, the closing one included.
double ClockwiseSum(const std::vector<XY> &ring);

// Edges i -> i + 1 of a point array whose rings end on a marker point (x >= 1e36), kept in a
// uniform grid so that a segment is tested only against the edges near it.
class EdgeIndex {
public:
    // Edges ending on a marker and edges shorter than 1e-9 in both x and y are left out.
    void Build(const std::vector<XY> &points);
    // The first edge, in the order startEdge, startEdge + 1, ..., last, then from the first,
    // whose crossing with segment ab lies on both and differs from both a and b by more than
    // 1e-9 in x or in y.
    std::optional<XY> FirstCrossing(const XY &a, const XY &b, size_t startEdge) const;

private:
    const std::vector<XY> *points_ = nullptr;
    std::vector<uint32_t> edges_; // all indexed edges, in array order
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int32_t nx_ = 0, ny_ = 0;
    std::vector<uint32_t> cellStart_, cellEdges_;
    bool Crossing(size_t e, const XY &a, const XY &b, XY *at) const;
};

} // namespace facet
