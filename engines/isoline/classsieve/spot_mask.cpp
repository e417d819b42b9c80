/*
 * Turns a spot's outline into the set of cells it covers and the values that surround it.
 * AnalyseSpot takes the bounding box, marks the vertex cells, fills the inside by an even-odd scan
 * over the outline thinned by ReduceCollinear, and last gathers the ring. The ring comes last
 * because it leaves out marked cells, and it walks the full vertex list, not the thinned one.
 */
#include "spots.h"

#include <algorithm>
#include <cmath>

namespace classsieve {

namespace {

bool Same(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

} // namespace

std::vector<Corner> ReduceCollinear(const T_net_parm &grid, const ovblocks::BlkArr<Corner> &v) {
    const int32_t n = v.Count();
    std::vector<Corner> out;
    if (n == 0)
        return out;
    auto X = [&](const Corner &p) { return grid.xmin + p.c * grid.dx; };
    // Rows are scaled by dx as well, which ShapeLike sets to the same cell size as dy.
    auto Y = [&](const Corner &p) { return grid.ymin + p.r * grid.dx; };
    double x0 = X(v[0]), x1 = x0, y0 = Y(v[0]), y1 = y0;
    for (int32_t i = 1; i < n; ++i) {
        x0 = std::min(x0, X(v[i]));
        x1 = std::max(x1, X(v[i]));
        y0 = std::min(y0, Y(v[i]));
        y1 = std::max(y1, Y(v[i]));
    }
    const double m = (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1)) / 4;
    // For a mean magnitude of 500000 the logarithm floors to 5 and the tolerance is 10^-3 map
    // units. A magnitude of 0 has no logarithm, so positions must then match exactly.
    const double tolerance = m > 0 ? std::pow(10.0, std::floor(std::log10(m)) - 8) : 0.0;
    int32_t i = 0;
    while (i < n) {
        // The longest run from i on one vertical line, then on one horizontal line.
        int32_t vertical = i + 1;
        while (vertical < n && Same(X(v[vertical]), X(v[i]), tolerance))
            ++vertical;
        int32_t horizontal = i + 1;
        while (horizontal < n && Same(Y(v[horizontal]), Y(v[i]), tolerance))
            ++horizontal;
        out.push_back(v[i]);
        int32_t end = i + 1;
        // The vertical run is tested first and wins when both are long enough. Five vertices on
        // one column keep the first and the fifth, and the scan resumes at the sixth, so runs
        // share no vertex.
        if (vertical - i >= 4)
            end = vertical;
        else if (horizontal - i >= 3)
            end = horizontal;
        if (end > i + 1) {
            out.push_back(v[end - 1]);
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

bool AnalyseSpot(const T_net_parm &grid, const Spot &spot, SpotMask *mask) {
    const ovblocks::BlkArr<Corner> &v = spot.vertices;
    const int32_t n = v.Count();
    if (n == 0)
        return false;
    int32_t c0 = v[0].c, c1 = c0, r0 = v[0].r, r1 = r0;
    for (int32_t i = 0; i < n; ++i) {
        const Corner &p = v[i];
        // Vertices are used as cell indices below, and a corner on the far right or bottom border
        // has no cell of its own.
        if (p.c < 0 || p.r < 0 || p.c >= grid.cols || p.r >= grid.rows)
            return false;
        c0 = std::min(c0, p.c);
        c1 = std::max(c1, p.c);
        r0 = std::min(r0, p.r);
        r1 = std::max(r1, p.r);
    }
    mask->c0 = c0;
    mask->r0 = r0;
    mask->width = c1 - c0 + 1;
    mask->height = r1 - r0 + 1;
    mask->marked.assign(static_cast<size_t>(mask->width) * mask->height, 0);
    auto Mark = [&](int c, int r) {
        mask->marked[static_cast<size_t>(r - r0) * mask->width + (c - c0)] = 1;
    };
    // A lone cell at (5, 5) has the vertices (5, 5), (6, 5), (6, 6) and (5, 6), so four cells are
    // marked and counted.
    for (int32_t i = 0; i < n; ++i)
        Mark(v[i].c, v[i].r);

    // Crossings of the line at r + 1/3 with the reduced outline, gathered per row of the box.
    const std::vector<Corner> outline = ReduceCollinear(grid, v);
    std::vector<std::vector<double>> crossings(static_cast<size_t>(mask->height));
    for (size_t i = 0; i < outline.size(); ++i) {
        const Corner &a = outline[i];
        const Corner &b = outline[(i + 1) % outline.size()];
        if (a.r == b.r)
            continue;
        const int lo = std::min(a.r, b.r), hi = std::max(a.r, b.r);
        for (int r = lo; r < hi; ++r) {
            // A third of a row never coincides with a corner, so an edge is crossed once in each
            // row it spans: one from row 2 to row 5 at column 7 adds x = 7 to rows 2, 3 and 4.
            const double y = r + 1.0 / 3.0;
            const double x = a.c + (b.c - a.c) * (y - a.r) / (b.r - a.r);
            crossings[static_cast<size_t>(r - r0)].push_back(x);
        }
    }
    for (int r = r0; r <= r1; ++r) {
        std::vector<double> &xs = crossings[static_cast<size_t>(r - r0)];
        std::sort(xs.begin(), xs.end());
        size_t passed = 0;
        for (int k = c0; k <= c1; ++k) {
            // With crossings at 3 and 6, columns 3, 4 and 5 have passed one and are marked; at 6
            // the count is even again, so the right edge is left out.
            while (passed < xs.size() && xs[passed] <= k)
                ++passed;
            if (passed % 2 == 1)
                Mark(k, r);
        }
    }
    mask->cellCount = std::count(mask->marked.begin(), mask->marked.end(), uint8_t{1});

    mask->ring.clear();
    for (int32_t i = 0; i < n; ++i)
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                // A cell is added once for every vertex it touches, which gives it more weight in
                // the share. Well inside the grid, the lone cell above yields 5 entries per
                // vertex, 20 in all, from 12 distinct cells.
                const int c = v[i].c + dc, r = v[i].r + dr;
                if ((dc == 0 && dr == 0) || !grid.Inside(c, r) || mask->Marked(c, r))
                    continue;
                mask->ring.push_back(grid.At(c, r));
            }
    return true;
}

} // namespace classsieve
