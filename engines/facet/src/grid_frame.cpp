/*
 * Lays out a grid's nodes round the extents of a TinFile, snapped to multiples of the cell size,
 * and derives the normalised edges, tolerance and node counts from them.
 */
#include "grid_frame.h"

#include <algorithm>
#include <cmath>

namespace facet {

FrameStatus MakeGridFrame(const TinFileHead &head, double c, GridFrame *f) {
    const double values[] = {head.xmin, head.xmax, head.ymin, head.ymax};
    for (double v : values)
        if (!std::isfinite(v))
            return FrameStatus::BadExtents;
    if (head.xmax < head.xmin || head.ymax < head.ymin)
        return FrameStatus::BadExtents;
    // With c = 10 and x from 3 to 47 the nodes run from -20 to 70.
    f->x0 = (std::floor(head.xmin / c) - 2) * c;
    f->x1 = (std::ceil(head.xmax / c) + 2) * c;
    f->y0 = (std::floor(head.ymin / c) - 2) * c;
    f->y1 = (std::ceil(head.ymax / c) + 2) * c;
    f->scale = 0.5 * std::max(f->x1 - f->x0, f->y1 - f->y0);
    f->centreX = 0.5 * (f->x0 + f->x1);
    f->centreY = 0.5 * (f->y0 + f->y1);
    if (!std::isfinite(f->scale) || !(f->scale > 0))
        return FrameStatus::TooManyCells;
    // NormX and NormY read the scale and centre, so those must be set first.
    f->nx0 = f->NormX(f->x0);
    f->nx1 = f->NormX(f->x1);
    f->ny0 = f->NormY(f->y0);
    f->ny1 = f->NormY(f->y1);
    f->cell = c / f->scale;
    f->eps = f->cell * 0.0001;
    // The 0.1 adds the closing node and absorbs rounding: 9 cells give 10 nodes.
    const double cols = std::ceil((f->nx1 - f->nx0) / f->cell + 0.1);
    const double rows = std::ceil((f->ny1 - f->ny0) / f->cell + 0.1);
    // Checked before the casts, and worded so that NaN fails.
    if (!(cols >= 2 && cols <= 65535 && rows >= 2 && rows <= 65535))
        return FrameStatus::TooManyCells;
    f->ncols = static_cast<uint32_t>(cols);
    f->nrows = static_cast<uint32_t>(rows);
    return FrameStatus::Ok;
}

} // namespace facet
