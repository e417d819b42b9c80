// The modelling wizard's pictures, drawn here rather than loaded: the start page's three
// methods (100 x 100) and the "Curves" page's two charts of the curves a list offers.
#pragma once
#include <QPixmap>

#include "decay_curves.h"

namespace ovdesk {

inline constexpr int kModellingPictureSide = 100;

// 0 location profiler, 1 single site, 2 multiple sites; an empty pixmap for another index.
QPixmap ModellingPicture(int index);

// The first six curves of a list, numbered, over the distance ratio (X) 0 to 1 and the
// decay factor (Y) 0 to 1: falling from 1 to 0 (towards the search radius) or rising from 0
// to 1 (towards the exclusion radius), each through its (X, Y) with its slope there.
QPixmap CurveChart(const CurveList &curves, bool falling);

// The height of a drawn curve at t in 0..1: two cubic pieces meeting at (x, y) with the
// slope there, flat at both ends, kept within 0..1.
double CurveHeight(const CurveValues &curve, bool falling, double t);

} // namespace ovdesk
