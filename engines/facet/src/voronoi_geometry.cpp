/*
 * Computes line crossings, perpendicular feet and ring areas, and finds where a segment first
 * meets a set of boundary edges. EdgeIndex::Build must run before FirstCrossing and keeps only a
 * pointer to the points, so that array has to stay alive and unchanged while the index is used.
 * With enough edges they are filed in a grid; otherwise nx_ stays 0 and FirstCrossing scans the
 * plain list. Either way Crossing tests each candidate, and the winner is the first in edge order,
 * not the one nearest to a.
 */
#include "voronoi_geometry.h"

#include <algorithm>
#include <cmath>

namespace facet {

namespace {
// Above the 1e9 limit in LineCrossing, so a line given this slope is handled as vertical there,
// and two such lines differ by 0 and count as parallel.
constexpr double kVerticalSlope = 1.1e9;
constexpr double kMarker = 1e36;

// The column or row of a grid position, clamped to the grid.
int32_t Slot(double at, int32_t count) {
    // Negated so that NaN goes to slot 0 too. The upper bound is tested before the cast because
    // converting a double too large for int32_t is undefined: with count 4, 2.7 gives 2 and 1e300
    // gives 3.
    if (!(at >= 0))
        return 0;
    return at < count - 1 ? static_cast<int32_t>(at) : count - 1;
}
} // namespace

double Length(const XY &a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}

bool Near(const XY &a, const XY &b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

XY PerpendicularFoot(const XY &a, const XY &b, const XY &q) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0)
        return a;
    if (std::fabs(dx) * 1e9 < std::fabs(dy))
        return {a.x, q.y};
    const double m = dy / dx;
    const double x = ((m * b.x + q.y - b.y) * m + q.x) / (m * m + 1);
    return {x, b.y - (b.x - x) * m};
}

std::optional<XY> LineCrossing(const XY &a, const XY &b, const XY &c, const XY &d) {
    const double dx1 = b.x - a.x, dx2 = d.x - c.x;
    const double m1 = std::fabs(dx1) <= 1e-9 ? kVerticalSlope : (b.y - a.y) / dx1;
    const double m2 = std::fabs(dx2) <= 1e-9 ? kVerticalSlope : (d.y - c.y) / dx2;
    if (!(std::fabs(m1 - m2) >= 1e-9))
        return std::nullopt;
    XY x;
    // The steep line fixes x and the other line's slope gives y, which keeps a slope near 1e9 from
    // magnifying rounding errors in the general formula.
    if (std::fabs(m2) > 1e9) {
        x.x = c.x;
        x.y = a.y + (x.x - a.x) * m1;
    } else if (std::fabs(m1) > 1e9) {
        x.x = a.x;
        x.y = c.y + (x.x - c.x) * m2;
    } else {
        x.x = (m2 * c.x + (a.y - c.y) - m1 * a.x) / (m2 - m1);
        x.y = a.y + (x.x - a.x) * m1;
    }
    if (!std::isfinite(x.x) || !std::isfinite(x.y))
        return std::nullopt;
    return x;
}

double TAlong(const XY &x, const XY &u, const XY &v) {
    // Dividing by the larger change keeps the quotient stable. When u equals v the result is NaN
    // or infinite, and OnSegment rejects both.
    if (std::fabs(v.x - u.x) <= std::fabs(v.y - u.y))
        return (x.y - u.y) / (v.y - u.y);
    return (x.x - u.x) / (v.x - u.x);
}

double ClockwiseSum(const std::vector<XY> &ring) {
    double sum = 0;
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
        const XY &a = ring[k], &b = ring[k + 1 == n ? 0 : k + 1];
        // The square (0,0), (0,1), (1,1), (1,0) gives 0 + 2 + 0 + 0 = 2, twice its area; the
        // reverse order gives -2.
        sum += (b.x - a.x) * (b.y + a.y);
    }
    return sum;
}

void EdgeIndex::Build(const std::vector<XY> &points) {
    points_ = &points;
    edges_.clear();
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const XY &a = points[i], &b = points[i + 1];
        if (a.x >= kMarker || b.x >= kMarker)
            continue;
        if (std::fabs(b.x - a.x) < 1e-9 && std::fabs(b.y - a.y) < 1e-9)
            continue;
        // Indices go in ascending order, which the binary search in FirstCrossing relies on.
        edges_.push_back(static_cast<uint32_t>(i));
        xmin = std::min({xmin, a.x, b.x});
        xmax = std::max({xmax, a.x, b.x});
        ymin = std::min({ymin, a.y, b.y});
        ymax = std::max({ymax, a.y, b.y});
    }
    nx_ = ny_ = 0;
    cellStart_.clear();
    cellEdges_.clear();
    if (edges_.size() < 64)
        return; // a plain scan is as fast
    const double w = std::max(xmax - xmin, 1e-12), h = std::max(ymax - ymin, 1e-12);
    // Aims at about one cell per edge: a 10 by 10 box with 100 edges gets cells of side 1 and 11
    // by 11 slots, the extra one taking the far border. The next line limits a long thin box to
    // 4097 slots a side.
    cell_ = std::sqrt(w * h / static_cast<double>(edges_.size()));
    cell_ = std::max({cell_, w / 4096, h / 4096});
    if (!std::isfinite(w * h) || !(cell_ > 0) || !std::isfinite(cell_))
        return; // points too far apart for a grid: the plain scan
    x0_ = xmin;
    y0_ = ymin;
    nx_ = Slot(w / cell_, 4097) + 1;
    ny_ = Slot(h / cell_, 4097) + 1;
    const size_t cells = static_cast<size_t>(nx_) * static_cast<size_t>(ny_);
    auto range = [&](uint32_t e, int32_t *c0, int32_t *c1, int32_t *r0, int32_t *r1) {
        const XY &a = points[e], &b = points[e + 1];
        *c0 = Slot((std::min(a.x, b.x) - x0_) / cell_, nx_);
        *c1 = Slot((std::max(a.x, b.x) - x0_) / cell_, nx_);
        *r0 = Slot((std::min(a.y, b.y) - y0_) / cell_, ny_);
        *r1 = Slot((std::max(a.y, b.y) - y0_) / cell_, ny_);
    };
    std::vector<uint32_t> counts(cells + 1, 0);
    for (uint32_t e : edges_) {
        int32_t c0, c1, r0, r1;
        range(e, &c0, &c1, &r0, &r1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                ++counts[static_cast<size_t>(r) * nx_ + c + 1];
    }
    // Turns counts into start offsets: cells holding 2, 0 and 3 edges give 0, 2, 2, 5, so the
    // third cell owns entries 2 to 4.
    for (size_t i = 1; i <= cells; ++i)
        counts[i] += counts[i - 1];
    // Copied before the second pass, which advances counts as write positions.
    cellStart_ = counts;
    cellEdges_.resize(counts[cells]);
    for (uint32_t e : edges_) {
        int32_t c0, c1, r0, r1;
        range(e, &c0, &c1, &r0, &r1);
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                cellEdges_[counts[static_cast<size_t>(r) * nx_ + c]++] = e;
    }
}

bool EdgeIndex::Crossing(size_t e, const XY &a, const XY &b, XY *at) const {
    const XY &c = (*points_)[e], &d = (*points_)[e + 1];
    if (std::max(a.x, b.x) < std::min(c.x, d.x) - 1e-9 ||
        std::min(a.x, b.x) > std::max(c.x, d.x) + 1e-9 ||
        std::max(a.y, b.y) < std::min(c.y, d.y) - 1e-9 ||
        std::min(a.y, b.y) > std::max(c.y, d.y) + 1e-9)
        return false;
    const std::optional<XY> x = LineCrossing(a, b, c, d);
    if (!OnSegment(x, a, b) || !OnSegment(x, c, d))
        return false;
    if (Near(*x, a) || Near(*x, b))
        return false;
    *at = *x;
    return true;
}

std::optional<XY> EdgeIndex::FirstCrossing(const XY &a, const XY &b, size_t startEdge) const {
    if (!points_)
        return std::nullopt;
    const size_t size = points_->size();
    XY at;
    if (nx_ == 0) {
        // Edges in the order from startEdge on, then from the first.
        const auto from = std::lower_bound(edges_.begin(), edges_.end(), startEdge);
        for (auto it = from; it != edges_.end(); ++it)
            if (Crossing(*it, a, b, &at))
                return at;
        for (auto it = edges_.begin(); it != from; ++it)
            if (Crossing(*it, a, b, &at))
                return at;
        return std::nullopt;
    }
    const int32_t c0 = Slot((std::min(a.x, b.x) - x0_) / cell_, nx_);
    const int32_t c1 = Slot((std::max(a.x, b.x) - x0_) / cell_, nx_);
    const int32_t r0 = Slot((std::min(a.y, b.y) - y0_) / cell_, ny_);
    const int32_t r1 = Slot((std::max(a.y, b.y) - y0_) / cell_, ny_);
    // Each thread that cuts cells keeps its own candidates.
    thread_local std::vector<uint32_t> found;
    found.clear();
    // Only the cells the segment passes: per column, the rows between the segment's heights
    // at the column's two sides.
    const double dx = b.x - a.x;
    for (int32_t c = c0; c <= c1; ++c) {
        int32_t lo = r0, hi = r1;
        if (c1 > c0 && dx != 0) {
            // Clips the segment to this column, widened by 1e-9 so that rounding at a cell border
            // does not skip a row.
            const double xl = std::max(std::min(a.x, b.x), x0_ + c * cell_) - 1e-9;
            const double xr = std::min(std::max(a.x, b.x), x0_ + (c + 1) * cell_) + 1e-9;
            const double yl = a.y + (xl - a.x) * (b.y - a.y) / dx;
            const double yr = a.y + (xr - a.x) * (b.y - a.y) / dx;
            lo = std::clamp(Slot((std::min(yl, yr) - 1e-9 - y0_) / cell_, ny_), r0, r1);
            hi = std::clamp(Slot((std::max(yl, yr) + 1e-9 - y0_) / cell_, ny_), r0, r1);
        }
        for (int32_t r = lo; r <= hi; ++r) {
            const size_t cell = static_cast<size_t>(r) * nx_ + c;
            found.insert(found.end(), cellEdges_.begin() + cellStart_[cell],
                          cellEdges_.begin() + cellStart_[cell + 1]);
        }
    }
    // The first in the order of the plain scan: from startEdge round to the edge before it.
    auto key = [&](uint32_t e) { return e >= startEdge ? e - startEdge : e + size - startEdge; };
    // Lower keys win: with 10 points and startEdge 7, edge 8 has key 1 and edge 2 has key 5.
    size_t bestKey = SIZE_MAX;
    std::optional<XY> best;
    for (uint32_t e : found) {
        const size_t k = key(e);
        // An edge can be listed by several cells; comparing keys first avoids recomputing the
        // accepted edge or one that could not win.
        if (k < bestKey && Crossing(e, a, b, &at)) {
            bestKey = k;
            best = at;
        }
    }
    return best;
}

} // namespace facet
