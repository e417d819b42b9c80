// Which triangles of a build go into the triangle file: not slivers, and no side longer than
// the file's limit. The triangles are judged in pairs, two lanes of the same arithmetic.
#pragma once
#include "delaunay.h"
#include "point_set.h"

#include <cstddef>
#include <cstdint>

namespace facet {

// A triangle is acceptable when it is not a sliver: its area exceeds the frame's minimum,
// its circumcircle exists and is smaller than the frame's limit, and its sides fit the frame.
// a, b, c are taken clockwise.
bool Acceptable(const XY &a, const XY &b, const XY &c, const WorkingFrame &f);

// Judges count faces given counter-clockwise, as the triangulation gives them, each taken
// clockwise (a, c, b) as the file's readers expect: keep[k] is 1 when face k is acceptable
// and its sides are within limitSquared (SidesWithin), else 0. Returns how many were
// acceptable, whatever their sides. Each answer is the one Acceptable and SidesWithin give.
size_t JudgeTriangles(const FaceCorners *faces, size_t count, const WorkingFrame &f,
                      double limitSquared, uint8_t *keep);

} // namespace facet
