// Pixels of a map view and points of the map window's own coordinate system, as the host's
// renderer lays the window's extent into a picture: one scale for both axes, the window's
// centre in the middle of the picture, y growing northwards.
#pragma once
#include "host_session.h"

namespace ovhostapp {

class MapTransform {
public:
    MapTransform() = default;
    MapTransform(const MapGeometry &g, int widthPixels, int heightPixels);

    // Pixel positions (the centre of pixel (i, j) is i + 0.5, j + 0.5).
    void ToMap(double px, double py, double *x, double *y) const;
    void ToPixel(double x, double y, double *px, double *py) const;
    // Map units per pixel.
    double UnitsPerPixel() const { return 1 / scale_; }
    const MapGeometry &Geometry() const { return g_; }

private:
    MapGeometry g_;
    double scale_ = 1; // pixels per map unit
    double halfWidth_ = 0, halfHeight_ = 0;
};

} // namespace ovhostapp
