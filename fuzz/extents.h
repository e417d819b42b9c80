// Sizes a caller would choose for a file of points, taken from the extents the file's own
// header gives, as the interpolation wizard proposes them: a grid of about 16 cells across.
#pragma once
#include "point_file_writer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ovfuzz {

struct Extents {
    double width = 1, height = 1;

    // The extents of a header; a header whose extents are not finite, reversed or empty gives
    // a unit square, so that the library's own checks are what refuses the file.
    static Extents Of(double xmin, double xmax, double ymin, double ymax) {
        Extents e;
        const double w = xmax - xmin, h = ymax - ymin;
        if (std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0 && (w > 0 || h > 0)) {
            e.width = w;
            e.height = h;
        }
        return e;
    }
    // The extents of the head of a point file, from its bytes; too few bytes give a unit
    // square.
    static Extents OfPointFile(const uint8_t *data, size_t size) {
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        if (!ovtest::ReadPointFileExtents(data, size, &xmin, &xmax, &ymin, &ymax))
            return {};
        return Of(xmin, xmax, ymin, ymax);
    }
    // As the engines measure it.
    double Diagonal() const { return std::sqrt(width * width + height * height); }
    double Cell() const { return std::fmax(width, height) / 16; }
};

} // namespace ovfuzz
