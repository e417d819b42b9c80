// How the rings of a band pair become band polygons: their parity by nesting, the cutting of
// bands whose lower and upper rings run together, and the assembly of outer rings with their
// holes.
#pragma once
#include "ring_set.h"

#include <functional>
#include <vector>

namespace isoline {

// The tolerances of a pair of levels: d = 0.012 cs (Lu - Ll) / (zmax - zmin), the distance
// within which two rings on one grid line count as running together, and eps = d * 1e-5.
struct PairTolerance {
    double d = 0;
    double eps = 0;
    static PairTolerance Of(double lower, double upper, double zmin, double zmax, double cs);
};

// Gives every unclassified ring of the level (upper or lower) its parity, largest first: the
// nearest larger ring of the level that contains it is its parent and it takes the other
// parity; a ring without parent is even.
ApiErrorCode ClassifyNesting(RingSet *rings, bool upper, double eps, double height);

// Cuts the bands whose outer and inner rings share stretches into pieces between the
// stretches: first lower-even outer rings round upper-even inner rings, then upper-odd ones
// round lower-odd ones, each time from the smallest rings and from the start again after
// every ring that was cut.
ApiErrorCode SplitTouchingRings(RingSet *rings, const PairTolerance &tol, double cs, double height);

// The band polygons, outer rings from the smallest: every unused lower-even or upper-odd ring
// with the unused smaller rings it contains as holes (upper-even ones, and lower-odd ones
// that lie inside no upper-even ring between the two in area). band(outer, holes) writes
// each; its first nonzero result ends the assembly.
using BandSink = std::function<ApiErrorCode(int32_t outer, const std::vector<int32_t> &holes)>;
ApiErrorCode AssembleBands(RingSet *rings, double eps, double height, const BandSink &band);

// The ring of points p (dropping points equal to the one kept before) and twice its signed
// area, positive for clockwise rings.
double KeepRingPoints(const std::vector<Point> &p, std::vector<Point> *kept);

} // namespace isoline
