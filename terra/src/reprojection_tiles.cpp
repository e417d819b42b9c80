// Tile resampling of a reprojection. Each tile of the source transforms a 3 x 3 lattice of
// points, approximates the transformation inside it by two biquadratic polynomials, checks
// them at the centres of its quarters and splits into four when the check fails. A tile whose
// approximation holds maps its source nodes with the polynomials, forms quadrilaterals from
// each 2 x 2 block of neighbouring nodes and gives every target node inside one a value
// interpolated from its four corners (numeric grids) or that of the nearest corner
// (classified grids).
#include "reprojection.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace terra {

namespace {

// The tile code passes results around as plain numbers, because codes from TransformPoints travel
// through the same return value.
constexpr uint32_t kFile = static_cast<uint32_t>(ReprojectResult::kFile);
constexpr uint32_t kTooDeep = static_cast<uint32_t>(ReprojectResult::kTooDeep);
constexpr uint32_t kCancelled = static_cast<uint32_t>(ReprojectResult::kCancelled);

// f(u, v) = (a0 + a1 u + a2 u^2) + v (a3 + a4 u + a5 u^2) + v^2 (a6 + a7 u + a8 u^2).
struct Biquadratic {
    // a[3 * m + k] is the factor of v^m u^k, so a[5] belongs to v u^2. Fit fills the array in this
    // order and AlongRow reads it the same way.
    double a[9];
    double operator()(double u, double v) const {
        return (a[0] + u * (a[1] + u * a[2])) +
               v * ((a[3] + u * (a[4] + u * a[5])) + v * (a[6] + u * (a[7] + u * a[8])));
    }
    // The quadratic in u along the line v.
    void AlongRow(double v, double out[3]) const {
        // Fixing v folds the nine coefficients into three, so MapRow pays for v once per source
        // row and evaluates only a quadratic in u per node.
        for (int k = 0; k < 3; ++k)
            out[k] = a[k] + v * (a[3 + k] + v * a[6 + k]);
    }
};

// Power coefficients of the quadratic through (0, f0), (h, f1), (2h, f2).
void Quadratic(double f0, double f1, double f2, double h, double out[3]) {
    // The step h must not be zero. With h = 1 and the values 0, 1, 4 the results are 0, (4 - 4) /
    // 2 = 0 and (0 - 2 + 4) / 2 = 1, which is the square function.
    out[0] = f0;
    out[1] = (-3 * f0 + 4 * f1 - f2) / (2 * h);
    out[2] = (f0 - 2 * f1 + f2) / (2 * h * h);
}

// The tensor-product interpolant of nine values given in the order j * 3 + i (j up, i right).
Biquadratic Fit(const double *values, int stride, double h) {
    // The first pass fits a quadratic in u through each of the three lattice rows; the second fits
    // each of its coefficients as a quadratic in v. A stride of 2 picks only the x or only the y
    // values out of interleaved pairs.
    double rows[3][3];
    for (int j = 0; j < 3; ++j)
        Quadratic(values[(j * 3) * stride], values[(j * 3 + 1) * stride],
                  values[(j * 3 + 2) * stride], h, rows[j]);
    Biquadratic f;
    for (int k = 0; k < 3; ++k) {
        double column[3];
        Quadratic(rows[0][k], rows[1][k], rows[2][k], h, column);
        for (int m = 0; m < 3; ++m)
            f.a[3 * m + k] = column[m];
    }
    return f;
}

// Twice the signed area of Pi, Pj, Q for each edge, positive when clockwise; the points are
// taken relative to Q, which keeps the products small where the coordinates are large.
bool Inside(const TargetNode p[4], double qx, double qy, double limit) {
    // The corners must run clockwise, as RasteriseTile supplies them. For each edge e reduces to
    // xj * yi - xi * yj, and one edge with Q on its outer side is enough to reject the point.
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double xi = p[i].x - qx, yi = p[i].y - qy, xj = p[j].x - qx, yj = p[j].y - qy;
        const double e = (xj - xi) * (yj + yi) + (-xj) * (yj) + (xi) * (yi);
        // The limit passed in is slightly negative, so a target node lying exactly on an edge is
        // accepted by the quadrilaterals on both sides and no gap opens between neighbours.
        if (e < limit)
            return false;
    }
    return true;
}

// Rounds half up into the 16-bit cell range: 12.5 becomes 13, negative values become 0, and
// anything above 65534.4999 is held at 65535 instead of overflowing the cast.
uint16_t Stored(double value) {
    if (value > 65534.4999)
        return 65535;
    return static_cast<uint16_t>(std::trunc(std::max(value, 0.0) + 0.5));
}

// P0 lower left, P1 upper left, P2 upper right, P3 lower right, in the source's sense.
double Interpolated(const TargetNode p[4], const double v[4], double X, double Y) {
    // An edge that barely advances in the direction measured gives no usable fraction, so its
    // middle is taken. The test uses <=, so an edge of zero length also takes 0.5 and is never
    // divided by zero.
    auto fraction = [](double num, double den, double across) {
        return std::fabs(den) <= 0.001 * std::fabs(across) ? 0.5 : num / den;
    };
    // These are the points where the horizontal line through Y meets the left and right edges, and
    // where the vertical line through X meets the top and bottom ones.
    const double tL = fraction(Y - p[0].y, p[1].y - p[0].y, p[1].x - p[0].x);
    const double tR = fraction(Y - p[3].y, p[2].y - p[3].y, p[2].x - p[3].x);
    const double sT = fraction(X - p[1].x, p[2].x - p[1].x, p[2].y - p[1].y);
    const double sB = fraction(X - p[0].x, p[3].x - p[0].x, p[3].y - p[0].y);
    // Corner values are interpolated along the four edges first. In a unit square with v = 10, 20,
    // 40, 30 and the point (0.25, 0.5) this gives vL = 15, vR = 35, vT = 25 and vB = 15.
    const double vL = v[0] + (v[1] - v[0]) * tL, vR = v[3] + (v[2] - v[3]) * tR;
    const double vT = v[1] + (v[2] - v[1]) * sT, vB = v[0] + (v[3] - v[0]) * sB;
    const double xL = p[0].x + tL * (p[1].x - p[0].x), xR = p[3].x + tR * (p[2].x - p[3].x);
    const double yB = p[0].y + sB * (p[3].y - p[0].y), yT = p[1].y + sT * (p[2].y - p[1].y);
    // s and t place the point between the opposite edge crossings. In the unit square example s =
    // 0.25 and t = 0.5, so across gives 15 + 20 * 0.25 = 20, upwards gives 15 + 10 * 0.5 = 20, and
    // their mean is 20.
    const double s = (X - xL) / (xR - xL), t = (Y - yB) / (yT - yB);
    double value;
    // Within one hundredth of an edge the value of that edge is used alone, so it depends on just
    // the two corners there, which the neighbouring quadrilateral shares.
    if (std::fabs(s) < 0.01)
        value = vL;
    else if (std::fabs(1 - s) < 0.01)
        value = vR;
    else if (std::fabs(t) < 0.01)
        value = vB;
    else if (std::fabs(1 - t) < 0.01)
        value = vT;
    else
        value = ((vL + (vR - vL) * s) + (vB + (vT - vB) * t)) / 2;
    // 0 marks a null cell, so a node inside four valid corners must not round down to it.
    if (!(value >= 1)) // a NaN from a degenerate quadrilateral as well
        value = 1;
    return value;
}

// Turns the offset from P0 so that the bottom edge becomes the first axis, then scales by the
// lengths of the bottom and left edges. The halves of a and b pick the corner, which treats the
// quadrilateral as nearly rectangular; exactly 0.5 goes to the right or upper side.
double Nearest(const TargetNode p[4], const double v[4], double X, double Y) {
    const double theta = std::atan2(p[3].y - p[0].y, p[3].x - p[0].x);
    const double dx = X - p[0].x, dy = Y - p[0].y;
    const double a = (dx * std::cos(theta) + dy * std::sin(theta)) /
                     std::hypot(p[3].x - p[0].x, p[3].y - p[0].y);
    const double b = (dy * std::cos(theta) - dx * std::sin(theta)) /
                     std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
    if (b < 0.5)
        return a < 0.5 ? v[0] : v[3];
    return a < 0.5 ? v[1] : v[2];
}

// Reads the cells of source row r, columns first to end - 1, widened to 16 bits.
bool ReadSourceRow(ReprojectionState *st, int32_t r, int32_t first, int32_t end, uint16_t *values) {
    // Needs end > first, which RasteriseTile ensures by requiring at least two columns.
    const size_t n = static_cast<size_t>(end - first);
    const size_t bytes = n * st->w;
    st->cellBytes.resize(bytes);
    // Cells start at byte 1024 and rows follow at sourceRowBytes. With 200 bytes per row and
    // 2-byte cells, row 3, column 5 lies at 1024 + 600 + 10 = 1634. The 64-bit arithmetic keeps
    // large files from overflowing.
    const auto offset =
        static_cast<off_t>(1024 + uint64_t(r) * st->sourceRowBytes + uint64_t(first) * st->w);
    // A short read counts as a failure, since the rest of the buffer would hold stale cells.
    if (pread(st->sourceFd, st->cellBytes.data(), bytes, offset) != static_cast<ssize_t>(bytes))
        return false;
    if (st->w == 1) {
        for (size_t i = 0; i < n; ++i)
            values[i] = st->cellBytes[i];
    } else {
        std::memcpy(values, st->cellBytes.data(), bytes);
    }
    return true;
}

// Target positions of the nodes of source row r; the row's smallest and largest target y.
void MapRow(const ReprojectionState &st, const Biquadratic &fx, const Biquadratic &fy, double x0,
            double yLow, int32_t r, int32_t first, int32_t end, TargetNode *nodes, double *lowY,
            double *highY) {
    // Source row 0 lies at ymax and rows run downwards, while the polynomials measure v upwards
    // from the tile's lower edge and u rightwards from x0, the same origin ProcessTile uses for
    // the lattice.
    const double v = (st.ymax - r * st.s) - yLow;
    double cx[3], cy[3];
    fx.AlongRow(v, cx);
    fy.AlongRow(v, cy);
    *lowY = 1e308;
    *highY = -1e308;
    for (int32_t col = first; col < end; ++col) {
        const double u = (st.xmin + col * st.s) - x0;
        TargetNode &n = nodes[col - first];
        n.x = cx[0] + u * (cx[1] + u * cx[2]);
        n.y = cy[0] + u * (cy[1] + u * cy[2]);
        *lowY = std::min(*lowY, n.y);
        *highY = std::max(*highY, n.y);
    }
}

// Writes only runs of non-zero cells. Strips of neighbouring row pairs and tiles overlap, so
// writing the zeros would erase values already placed by another strip. A row 0 0 5 6 0 7 gives
// two writes, one at left + 2 and one at left + 5.
bool WriteStrip(ReprojectionState *st, int32_t top, int32_t bottom, int32_t left, int32_t width) {
    for (int32_t R = top; R < bottom; ++R) {
        const uint16_t *row = st->strip.data() + size_t(R - top) * size_t(width);
        int32_t k = 0;
        while (k < width) {
            if (row[k] == 0) {
                ++k;
                continue;
            }
            int32_t end = k;
            while (end < width && row[end] != 0)
                ++end;
            const size_t n = size_t(end - k);
            st->run.resize(n * st->w);
            if (st->w == 1) {
                // One-byte grids keep just the low byte of each cell.
                for (size_t i = 0; i < n; ++i)
                    st->run[i] = static_cast<uint8_t>(row[k + static_cast<int32_t>(i)]);
            } else {
                std::memcpy(st->run.data(), row + k, n * 2);
            }
            const auto offset = static_cast<off_t>(1024 + uint64_t(R) * st->targetRowBytes +
                                                   uint64_t(left + k) * st->w);
            if (pwrite(st->targetFd, st->run.data(), st->run.size(), offset) !=
                static_cast<ssize_t>(st->run.size()))
                return false;
            k = end;
        }
    }
    return true;
}

// Walks the source rows of an accepted tile from top to bottom, holding two neighbouring rows at a
// time, and writes one strip of the target for each pair.
uint32_t RasteriseTile(ReprojectionState *st, const Biquadratic &fx, const Biquadratic &fy,
                       double x0, double y0, double t) {
    // The tile may reach beyond the source on the right and at the bottom; only the part inside
    // counts towards progress.
    const double dx = x0 + t > st->xmax ? st->xmax - x0 : t;
    const double dy = y0 - t < st->ymin ? y0 - st->ymin : t;
    const double s = st->s, c = st->c, yLow = y0 - t;
    // The range takes one extra column on each side, so blocks straddling the tile border are
    // complete. With x0 ten cells from xmin it starts at floor(9.0000000001) = 9, and a right edge
    // at 20 cells gives the exclusive end 22. The small offsets absorb rounding when a border
    // falls on a node.
    const int32_t cFirst =
        std::max(0, static_cast<int32_t>(std::floor((x0 - st->xmin) / s - 0.9999999999)));
    const int32_t cEnd = std::min<int32_t>(
        st->ncols, static_cast<int32_t>(std::ceil((x0 + t - st->xmin) / s + 1.0000000001)));
    int32_t r = std::max(0, static_cast<int32_t>(std::floor((st->ymax - y0) / s - 0.9999999999)));
    // A quadrilateral needs two columns, so a narrower slice has nothing to draw.
    if (cEnd - cFirst < 2 || r >= st->nrows)
        return st->sticky;
    const size_t n = static_cast<size_t>(cEnd - cFirst);
    st->previous.resize(n);
    st->current.resize(n);
    st->previousValues.resize(n);
    st->currentValues.resize(n);
    double currentLow, currentHigh;
    // The first row is loaded as the current one because the loop begins by making it the previous
    // one.
    MapRow(*st, fx, fy, x0, yLow, r, cFirst, cEnd, st->current.data(), &currentLow, &currentHigh);
    if (!ReadSourceRow(st, r, cFirst, cEnd, st->currentValues.data()))
        return kFile;
    const double limit = -c * c * 1e-10;
    double part = 0;
    while (r + 1 < st->nrows) {
        const double y = st->ymax - r * s;
        // The pair is drawn only while its upper row lies clearly above the lower edge of the tile
        // and of the source; the hundredth of a cell keeps rounding from adding a pair that
        // belongs to the tile below.
        if (!(y - yLow > 0.01 * s && y - st->ymin > 0.01 * s))
            break;
        // Swapping buffers lets the lower row of the last pair serve as the upper row of this one
        // without a second read. Its highest y must be saved before MapRow overwrites it.
        std::swap(st->previous, st->current);
        std::swap(st->previousValues, st->currentValues);
        const double previousHigh = currentHigh;
        ++r;
        MapRow(*st, fx, fy, x0, yLow, r, cFirst, cEnd, st->current.data(), &currentLow,
               &currentHigh);
        if (!ReadSourceRow(st, r, cFirst, cEnd, st->currentValues.data()))
            return kFile;

        // The strip covers both rows' extremes in x, so that rows which are not monotonic in
        // x still keep every quadrilateral inside it.
        double lowX = 1e308, highX = -1e308;
        for (size_t k = 0; k < n; ++k) {
            lowX = std::min({lowX, st->previous[k].x, st->current[k].x});
            highX = std::max({highX, st->previous[k].x, st->current[k].x});
        }
        // Target row R lies at maxY - R * c. The range starts at the first row not above the upper
        // source row's highest point and ends, exclusively, past the lower row's lowest: a lowest
        // point exactly 7 cells down gives ceil(7.0000000001) = 8, so row 7 is included.
        const int32_t top =
            static_cast<int32_t>(std::max(0.0, std::ceil((st->maxY - previousHigh) / c - 1e-10)));
        const int32_t bottom = static_cast<int32_t>(
            std::clamp(std::ceil((st->maxY - currentLow) / c + 1e-10), 0.0, double(st->rows)));
        const int32_t left = static_cast<int32_t>(std::max(0.0, std::floor((lowX - st->minX) / c)));
        const int32_t right = static_cast<int32_t>(
            std::clamp(std::ceil((highX - st->minX) / c + 0.0001), 0.0, double(st->cols)));
        const int32_t width = right - left;
        if (width > 0 && bottom > top) {
            // Zero means not yet set, which WriteStrip relies on to skip untouched cells.
            st->strip.assign(size_t(bottom - top + 1) * size_t(width), 0);
            for (size_t k = 1; k < n; ++k) {
                // The lower row is the current one, so this order runs lower left, upper left,
                // upper right, lower right: clockwise, as Inside requires.
                const TargetNode p[4] = {st->current[k - 1], st->previous[k - 1], st->previous[k],
                                         st->current[k]};
                const double v[4] = {double(st->currentValues[k - 1]),
                                     double(st->previousValues[k - 1]),
                                     double(st->previousValues[k]), double(st->currentValues[k])};
                // One null corner drops the whole block, so its target nodes stay null unless
                // another block covers them.
                if (v[0] == 0 || v[1] == 0 || v[2] == 0 || v[3] == 0)
                    continue;
                const double xlo = std::max(st->minX, std::min({p[0].x, p[1].x, p[2].x, p[3].x}));
                const double xhi = std::min(st->maxX, std::max({p[0].x, p[1].x, p[2].x, p[3].x}));
                const double ylo = std::max(st->minY, std::min({p[0].y, p[1].y, p[2].y, p[3].y}));
                const double yhi = std::min(st->maxY, std::max({p[0].y, p[1].y, p[2].y, p[3].y}));
                // The bounding box is limited to the strip as well as to the target, which keeps
                // the index into stripRow within its bounds.
                const int32_t rFirst = std::max<int32_t>(
                    top, static_cast<int32_t>(std::ceil((st->maxY - yhi) / c - 1e-10)));
                const int32_t rEnd = std::min<int32_t>(
                    bottom, static_cast<int32_t>(std::ceil((st->maxY - ylo) / c + 1e-10)));
                const int32_t kFirst = std::max<int32_t>(
                    left, static_cast<int32_t>(std::ceil((xlo - st->minX) / c - 1e-10)));
                const int32_t kEnd = std::min<int32_t>(
                    right, static_cast<int32_t>(std::ceil((xhi - st->minX) / c + 1e-10)));
                for (int32_t R = rFirst; R < rEnd; ++R) {
                    const double qy = st->maxY - R * c;
                    uint16_t *stripRow = st->strip.data() + size_t(R - top) * size_t(width);
                    for (int32_t K = kFirst; K < kEnd; ++K) {
                        const double qx = st->minX + K * c;
                        if (!Inside(p, qx, qy, limit))
                            continue;
                        const double value =
                            st->mode == 0 ? Interpolated(p, v, qx, qy) : Nearest(p, v, qx, qy);
                        stripRow[K - left] = Stored(value);
                    }
                }
            }
            if (!WriteStrip(st, top, bottom, left, width))
                return kFile;
        }
        // A full row height is added per pair, which overshoots at the tile borders; hence the cap
        // at 100 and the exact area added to processed once the tile is done.
        part += s * dx;
        if (st->progress) {
            const double percent =
                std::min(100.0, std::trunc(100 * (st->processed + part) / st->area + 0.5));
            // A callback that returns 0 cancels the run. Strips already written stay in the target
            // file.
            if (st->progress(static_cast<int32_t>(percent)) == 0)
                return kCancelled;
        }
    }
    st->processed += dx * dy;
    return st->sticky;
}

} // namespace

uint32_t ProcessTile(ReprojectionState *st, double x0, double y0, double t) {
    // The level counts halvings from t0: 8000 against 1000 gives log2(8) = 3. The added 0.01 keeps
    // a logarithm of 2.9999999 from dropping to level 2.
    const int level = static_cast<int>(std::floor(std::log2(st->t0 / t) + 0.01));
    st->deepest = std::max(st->deepest, level);
    // The test uses the deepest level reached so far, so once the limit is passed, later tiles
    // fail too, whatever their own size.
    if (st->deepest > st->maxLevel) {
        st->sticky = kTooDeep;
        return kTooDeep;
    }
    // The tolerance is relaxed once per newly reached level and stays relaxed for the tiles that
    // follow. With threshold 4 and tolerance 0.1, the first tile at level 5 raises them to 5 and
    // 0.2 if the ceiling allows; further tiles at level 5 change nothing.
    if (level > st->levelThreshold) {
        st->tolerance = std::min(2 * st->tolerance, st->ceiling);
        ++st->levelThreshold;
    }
    const double h = t / 2;
    double lattice[18];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Points run from the lower-left corner, x fastest and y upwards, the order Fit
            // expects.
            lattice[2 * (j * 3 + i)] = x0 + i * h;
            lattice[2 * (j * 3 + i) + 1] = y0 - t + j * h;
        }
    if (uint32_t rc = TransformPoints(st, lattice, 9)) {
        st->sticky = rc;
        return rc;
    }
    const Biquadratic fx = Fit(lattice, 2, h), fy = Fit(lattice + 1, 2, h);
    // The polynomials match the lattice points by construction, so the error can only be measured
    // between them.
    const double quarters[8] = {x0 + t / 4, y0 - 3 * t / 4, x0 + 3 * t / 4, y0 - 3 * t / 4,
                                x0 + t / 4, y0 - t / 4,     x0 + 3 * t / 4, y0 - t / 4};
    double check[8];
    // TransformPoints overwrites its input, and the source positions are still needed for u and v.
    std::memcpy(check, quarters, sizeof check);
    if (uint32_t rc = TransformPoints(st, check, 4)) {
        st->sticky = rc;
        return rc;
    }
    bool passes = true;
    for (int k = 0; k < 4 && passes; ++k) {
        const double u = quarters[2 * k] - x0, v = quarters[2 * k + 1] - (y0 - t);
        // Both coordinates must hold at all four centres. A NaN fails the comparison and so leads
        // to a split, not to an accepted tile.
        passes = std::fabs(fx(u, v) - check[2 * k]) <= st->tolerance &&
                 std::fabs(fy(u, v) - check[2 * k + 1]) <= st->tolerance;
    }
    if (passes)
        return RasteriseTile(st, fx, fy, x0, y0, t);
    // The quarters are handled upper pair first. Those starting at or beyond the source's lower or
    // right edge hold no source area and are left out.
    for (int j = 0; j < 2; ++j) {
        const double y = y0 - j * h;
        if (!(y > st->ymin))
            continue;
        for (int i = 0; i < 2; ++i) {
            const double x = x0 + i * h;
            if (!(x < st->xmax))
                continue;
            // A failure in one quarter ends the whole recursion, with its code passed up
            // unchanged.
            if (uint32_t rc = ProcessTile(st, x, y, h))
                return rc;
        }
    }
    return st->sticky;
}

} // namespace terra
