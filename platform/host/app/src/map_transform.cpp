/*
 * Fits the map's extent into the view by the smaller axis scale and converts points both ways,
 * each method inverting the other.
 */
#include "map_transform.h"

#include <algorithm>

namespace ovhostapp {

MapTransform::MapTransform(const MapGeometry &g, int widthPixels, int heightPixels)
    : g_(g), halfWidth_(widthPixels / 2.0), halfHeight_(heightPixels / 2.0) {
    scale_ = std::min(widthPixels / g.width, heightPixels / g.height);
    // Negated so that a NaN scale, too, becomes 1; ToMap divides by it.
    if (!(scale_ > 0))
        scale_ = 1;
}

void MapTransform::ToMap(double px, double py, double *x, double *y) const {
    *x = g_.centerX + (px - halfWidth_) / scale_;
    *y = g_.centerY - (py - halfHeight_) / scale_;
}

void MapTransform::ToPixel(double x, double y, double *px, double *py) const {
    *px = halfWidth_ + (x - g_.centerX) * scale_;
    *py = halfHeight_ - (y - g_.centerY) * scale_;
}

} // namespace ovhostapp
