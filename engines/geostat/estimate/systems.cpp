// The kriging systems: the model forms, the block terms, the neighbour search and the node
// loops of simple, ordinary and universal kriging.
#include "systems.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ovnumerics/linalg.h"
#include "ovwin/row_pool.h"

namespace estimate {

namespace {

constexpr double kTiny = 1e-5;
constexpr int kMaxBlockPoints = 100;

} // namespace

double StructureValue(int type, double a, double c, double h) {
    const double x = h / a;
    switch (type) {
    case 1:
        return x < 1 ? c * x * (1.5 - 0.5 * x * x) : c;
    case 2:
        return c * (1 - std::exp(-x));
    case 3:
        return c * (1 - std::exp(-x * x));
    case 4:
        return c * std::pow(h, a < 2 ? a : 2.0);
    case 5:
        return x >= 1e-10 ? c * (1 - std::sin(x) / x) : 0.0;
    case 6:
        return x < 1 ? c * (2 * x - x * x) : c;
    case 7:
        return c * x * x / (1 + x * x);
    default:
        return 0.0;
    }
}

KrigModel::KrigModel(const VariogramModel &m) {
    n = std::clamp(m.nStructures, 0, VariogramModel::kMaxStructures);
    nugget = m.nugget;
    anisotropic = m.anisotropic != 0;
    double total = nugget;
    for (int k = 0; k < n; ++k) {
        type[k] = m.type[k];
        range[k] = m.range[k];
        sill[k] = m.sill[k];
        const double theta = (90.0 - static_cast<double>(m.angle[k])) * kDegree;
        cosT[k] = std::cos(theta);
        sinT[k] = std::sin(theta);
        ratio[k] = m.ratio[k];
        total += type[k] == 4 ? 9999.0 : sill[k];
    }
    cMax = 1.1 * total;
}

double KrigModel::AnisDistance2(double dx, double dy, int k) const {
    if (!anisotropic || k >= n)
        return dx * dx + dy * dy;
    const double u = dx * cosT[k] + dy * sinT[k];
    const double v = (-dx * sinT[k] + dy * cosT[k]) / ratio[k];
    return u * u + v * v;
}

double KrigModel::KrigVariogram(double dx, double dy) const {
    if (AnisDistance2(dx, dy, 0) < kTiny)
        return 0.0;
    double g = nugget;
    for (int k = 0; k < n; ++k)
        g += StructureValue(type[k], range[k], sill[k], std::sqrt(AnisDistance2(dx, dy, k)));
    return g;
}

double KrigModel::KrigCovariance(double dx, double dy) const {
    if (dx * dx + dy * dy < kTiny)
        return cMax;
    double c = cMax - nugget;
    for (int k = 0; k < n; ++k) {
        const double d2 = AnisDistance2(dx, dy, k);
        c -= StructureValue(type[k], range[k], sill[k], d2 <= kTiny ? 0.0 : std::sqrt(d2));
    }
    return c;
}

// ---- Neighbour search ----

namespace {

// The bucket of position v (in buckets from the grid's origin) among count: the nearest one
// for a position outside the grid, the first for one that is no number (a node far beyond
// points whose box is nearly empty gives such positions).
int BucketOf(double v, int count) {
    if (!(v > 0))
        return 0;
    return v < count ? static_cast<int>(v) : count - 1;
}

} // namespace

NeighbourSearch::NeighbourSearch(const BlkArr<T_point_XY> &points,
                                 const std::vector<uint8_t> &usable, int maxKept)
    : usable_(usable), maxKept_(maxKept) {
    const int n = points.count;
    px_.resize(static_cast<size_t>(n));
    py_.resize(static_cast<size_t>(n));
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        px_[i] = points[i].x;
        py_[i] = points[i].y;
        if (!usable_[i])
            continue;
        if (used++ == 0) {
            x0 = x1 = px_[i];
            y0 = y1 = py_[i];
        }
        x0 = std::min(x0, px_[i]);
        x1 = std::max(x1, px_[i]);
        y0 = std::min(y0, py_[i]);
        y1 = std::max(y1, py_[i]);
    }
    // About two usable points a bucket, at most 2048 buckets a side, and no more than about
    // twice the root of the points a side: a search that widens its ring over a thin box
    // walks a row per ring, so the rings times the rows stay a few times the points.
    const double w = x1 - x0, h = y1 - y0;
    const double area = std::max(w * h, std::max(w, h) * std::max(w, h) * 1e-6);
    side_ = used > 0 && area > 0 ? std::sqrt(area * 2.0 / used) : 1.0;
    side_ = std::max({side_, w / 2048, h / 2048,
                      used > 0 ? std::max(w, h) / (2 * std::sqrt(double(used))) : 0.0});
    if (!(side_ > 0))
        side_ = 1.0;
    x0_ = x0;
    y0_ = y0;
    // Points farther apart than the doubles reach share one bucket.
    const bool spanned = std::isfinite(w) && std::isfinite(h) && std::isfinite(side_);
    cols_ = spanned ? BucketOf(w / side_, 2049) + 1 : 1;
    rows_ = spanned ? BucketOf(h / side_, 2049) + 1 : 1;
    const size_t buckets = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
    start_.assign(buckets + 1, 0);
    std::vector<int32_t> cell(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        if (!usable_[i])
            continue;
        const int c = BucketOf((px_[i] - x0_) / side_, cols_);
        const int r = BucketOf((py_[i] - y0_) / side_, rows_);
        cell[i] = r * cols_ + c;
        ++start_[static_cast<size_t>(cell[i]) + 1];
    }
    for (size_t b = 0; b < buckets; ++b)
        start_[b + 1] += start_[b];
    order_.assign(static_cast<size_t>(used), 0);
    std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < n; ++i) // in point order, so each bucket lists its points ascending
        if (cell[i] >= 0)
            order_[static_cast<size_t>(fill[static_cast<size_t>(cell[i])]++)] = i;
}

// The scan's rule: behind every kept point at an equal or smaller distance; when the list is
// full a point farther than the last is dropped, else it takes the last place.
void NeighbourSearch::Keep(int i, double d2, int &count, int *index, double *dist2) const {
    int pos;
    if (count < maxKept_) {
        pos = count++;
    } else {
        if (maxKept_ < 1 || d2 > dist2[maxKept_ - 1])
            return;
        pos = maxKept_ - 1;
    }
    while (pos > 0 && dist2[pos - 1] > d2) {
        dist2[pos] = dist2[pos - 1];
        index[pos] = index[pos - 1];
        --pos;
    }
    dist2[pos] = d2;
    index[pos] = i;
}

int NeighbourSearch::Find(double x, double y, double radius, bool literal, int *index,
                          double *dist2) {
    return Find(x, y, radius, literal, index, dist2, scratch_);
}

int NeighbourSearch::Find(double x, double y, double radius, bool literal, int *index,
                          double *dist2, Scratch &scratch) const {
    std::vector<std::pair<int32_t, double>> &found = scratch.found;
    std::vector<double> &heap = scratch.heap;
    const double r2 = radius * radius;
    int count = 0;
    if (literal) {
        for (size_t i = 0; i < px_.size(); ++i) {
            if (!usable_[i])
                continue;
            const double dx = px_[i] - x, dy = py_[i] - y;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= r2)
                Keep(static_cast<int>(i), d2, count, index, dist2);
        }
        return count;
    }
    if (order_.empty() || maxKept_ < 1)
        return 0;
    // Rings of buckets around the node's bucket until nothing unvisited can be nearer than
    // the maxKept-th point found, or lie within the radius.
    found.clear();
    heap.clear();
    const int cc = BucketOf(std::floor((x - x0_) / side_), cols_);
    const int cr = BucketOf(std::floor((y - y0_) / side_), rows_);
    for (int k = 0;; ++k) {
        const int c0 = cc - k, c1 = cc + k, r0 = cr - k, r1 = cr + k;
        for (int r = std::max(r0, 0); r <= std::min(r1, rows_ - 1); ++r) {
            const bool edgeRow = r == r0 || r == r1;
            for (int c = std::max(c0, 0); c <= std::min(c1, cols_ - 1);
                 c += (edgeRow || c == c1) ? 1 : std::max(c1 - c, 1)) {
                if (!edgeRow && c != c0 && c != c1)
                    continue;
                const size_t b =
                    static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
                for (int32_t s = start_[b]; s < start_[b + 1]; ++s) {
                    const int i = order_[static_cast<size_t>(s)];
                    const double dx = px_[static_cast<size_t>(i)] - x;
                    const double dy = py_[static_cast<size_t>(i)] - y;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 > r2)
                        continue;
                    found.emplace_back(i, d2);
                    if (static_cast<int>(heap.size()) < maxKept_) {
                        heap.push_back(d2);
                        std::push_heap(heap.begin(), heap.end());
                    } else if (d2 < heap.front()) {
                        std::pop_heap(heap.begin(), heap.end());
                        heap.back() = d2;
                        std::push_heap(heap.begin(), heap.end());
                    }
                }
            }
        }
        // The nearest a point outside the visited buckets can be.
        const bool allDone = c0 <= 0 && r0 <= 0 && c1 >= cols_ - 1 && r1 >= rows_ - 1;
        if (allDone)
            break;
        double bound = 1e300;
        if (c0 > 0)
            bound = std::min(bound, x - (x0_ + c0 * side_));
        if (c1 < cols_ - 1)
            bound = std::min(bound, x0_ + (c1 + 1) * side_ - x);
        if (r0 > 0)
            bound = std::min(bound, y - (y0_ + r0 * side_));
        if (r1 < rows_ - 1)
            bound = std::min(bound, y0_ + (r1 + 1) * side_ - y);
        if (bound > 0) {
            const double b2 = bound * bound * (1 - 1e-9);
            if (b2 > r2)
                break;
            if (static_cast<int>(heap.size()) == maxKept_ && b2 > heap.front())
                break;
        }
    }
    // Only the points at or within the maxKept-th distance can stay; in point order.
    if (static_cast<int>(found.size()) > maxKept_) {
        const double limit = heap.front();
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [limit](const auto &f) { return f.second > limit; }),
                    found.end());
    }
    std::sort(found.begin(), found.end());
    for (const auto &[i, d2] : found)
        Keep(i, d2, count, index, dist2);
    return count;
}

// ---- The node loops ----

namespace {

// The work arrays of one run, allocated once.
struct Work {
    std::vector<int> index;
    std::vector<double> dist2, nx, ny, nz, rhs, sx, sy;
    std::vector<double> storage;
    std::vector<double *> rowPtr;

    bool Allocate(int maxKept, int maxRows, int blockPoints) {
        try {
            index.resize(static_cast<size_t>(maxKept));
            dist2.resize(static_cast<size_t>(maxKept));
            nx.resize(static_cast<size_t>(maxKept));
            ny.resize(static_cast<size_t>(maxKept));
            nz.resize(static_cast<size_t>(maxKept));
            rhs.resize(static_cast<size_t>(maxRows));
            sx.resize(static_cast<size_t>(blockPoints));
            sy.resize(static_cast<size_t>(blockPoints));
            storage.resize(static_cast<size_t>(maxRows) * static_cast<size_t>(maxRows + 1));
            rowPtr.resize(static_cast<size_t>(maxRows));
        } catch (const std::bad_alloc &) {
            return false;
        }
        for (int i = 0; i < maxRows; ++i)
            rowPtr[static_cast<size_t>(i)] =
                storage.data() + static_cast<size_t>(i) * (maxRows + 1);
        return true;
    }
};

// What one node gives: both grid values and, when solved, the estimate the sums take.
struct NodeResult {
    float est = kNodeBlank, var = kNodeBlank;
    double value = 0;
    bool solved = false;
};

// One row of nodes and the radius each node's search began from and the row left.
struct RowResult {
    std::vector<NodeResult> nodes;
    std::vector<double> entry;
    double exit = 0;
};

enum class System { kSimple, kOrdinary, kUniversal };

struct Run {
    const BlkArr<T_point_XY> &points;
    const BlkArr<float> &values;
    float blank;
    T_net_parm &grid;
    T_net_Krig *krig;
    const VariogramModel &model;
    ProgressCallback progress;
    bool literal;
    System system;
};

// The drift terms at (x, y) in the order x, y, xy, x*x, y*y.
double DriftTerm(int t, double x, double y) {
    switch (t) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return x * y;
    case 3:
        return x * x;
    default:
        return y * y;
    }
}

// Whether every chosen drift term's lower terms are chosen too (x and y for xy, x for x*x, y
// for y*y): such a set spans the same functions at any origin.
bool ClosedUnderTranslation(const int *drifts, int nDrift) {
    bool chosen[5] = {};
    for (int d = 0; d < nDrift; ++d)
        chosen[drifts[d]] = true;
    return (!chosen[2] || (chosen[0] && chosen[1])) && (!chosen[3] || chosen[0]) &&
           (!chosen[4] || chosen[1]);
}

int Krige(const Run &run) {
    KrigParm &p = *run.krig->parm;
    Deviation &dev = run.krig->deviation;
    T_net_parm &grid = run.grid;
    const bool universal = run.system == System::kUniversal;
    const int nxb = p.xBlock[0], nyb = p.yBlock[0];
    if (nxb < 1 || nyb < 1 || nxb > kMaxBlockPoints || nyb > kMaxBlockPoints ||
        nxb * nyb > kMaxBlockPoints)
        return -1;
    const int nBlock = nxb * nyb;
    const KrigModel m(run.model);
    const double cMax = m.cMax;
    const int nPoints = run.points.count;
    const int maxKept = std::max(std::min(p.maxPoints[0], nPoints), 0);
    const int minWanted = std::min(p.minPoints[0], nPoints);
    int drifts[5];
    int nDrift = 0;
    if (universal && p.driftSwitch == 1)
        for (int t = 0; t < 5; ++t)
            if (p.drift[t] == 1)
                drifts[nDrift++] = t;
    const int conditions = universal ? 1 + nDrift : (run.system == System::kOrdinary ? 1 : 0);
    // Quadratic terms at projected coordinates (northings near 5e6) span many orders of
    // magnitude and lose the solve's accuracy; a set that spans the same model at any origin
    // takes its terms about the centre of the data's extent. Other sets keep the absolute
    // coordinates, whose model they would change.
    double driftX0 = 0, driftY0 = 0;
    if (nDrift > 0 && ClosedUnderTranslation(drifts, nDrift) && run.points.count > 0) {
        double x0 = run.points[0].x, x1 = x0, y0 = run.points[0].y, y1 = y0;
        for (int i = 1; i < run.points.count; ++i) {
            x0 = std::min(x0, run.points[i].x);
            x1 = std::max(x1, run.points[i].x);
            y0 = std::min(y0, run.points[i].y);
            y1 = std::max(y1, run.points[i].y);
        }
        driftX0 = x0 + (x1 - x0) / 2;
        driftY0 = y0 + (y1 - y0) / 2;
    }
    const int maxRows = maxKept + (universal ? 7 : 1);

    Work w;
    if (!w.Allocate(std::max(maxKept, 1), maxRows, nBlock))
        return -1;
    const double dx = grid.dx, dy = grid.dy;
    {
        const double sx = dx / (nxb < 2 ? 1 : nxb), sy = dy / (nyb < 2 ? 1 : nyb);
        int k = 0;
        for (int i = 0; i < nxb; ++i)
            for (int j = 0; j < nyb; ++j, ++k) {
                w.sx[static_cast<size_t>(k)] = (i + 0.5) * sx - dx / 2;
                w.sy[static_cast<size_t>(k)] = (j + 0.5) * sy - dy / 2;
            }
    }

    // The block-to-block term.
    double cBB;
    if (nBlock == 1) {
        cBB = universal ? cMax : cMax - m.KrigVariogram(0, 0);
    } else {
        double total = 0;
        for (int a = 0; a < nBlock; ++a)
            for (int b = 0; b < nBlock; ++b) {
                const double ddx = w.sx[static_cast<size_t>(a)] - w.sx[static_cast<size_t>(b)];
                const double ddy = w.sy[static_cast<size_t>(a)] - w.sy[static_cast<size_t>(b)];
                if (universal)
                    total += a == b ? cMax - m.nugget : m.KrigCovariance(ddx, ddy);
                else
                    total += a == b ? m.nugget : m.KrigVariogram(ddx, ddy);
            }
        cBB = universal ? total / (nBlock * nBlock) : cMax - total / (nBlock * nBlock);
    }
    p.cMax = cMax;
    p.blockTerm = cBB;

    // Usable points, and the data's mean for the ordinary system.
    std::vector<uint8_t> usable(static_cast<size_t>(nPoints), 0);
    double total = 0;
    int counted = 0;
    for (int i = 0; i < nPoints; ++i) {
        const float v = run.values[i];
        if (std::fabs(static_cast<double>(v) - run.blank) < kTiny)
            continue;
        total += v;
        ++counted;
        if (!universal && (v < grid.zmin || v > grid.zmax))
            continue;
        usable[static_cast<size_t>(i)] = 1;
    }
    const double dataMean = counted > 0 ? total / counted : 0.0;
    const double simpleMean = p.mean[0];
    NeighbourSearch search(run.points, usable, maxKept);

    // Point-to-block term of a neighbour at displacement (ex, ey) from the node.
    auto pointBlock = [&](double ex, double ey) {
        if (nBlock == 1)
            return universal ? m.KrigCovariance(ex, ey) : cMax - m.KrigVariogram(ex, ey);
        double t = 0;
        for (int b = 0; b < nBlock; ++b) {
            const double fx = ex - w.sx[static_cast<size_t>(b)];
            const double fy = ey - w.sy[static_cast<size_t>(b)];
            const bool same = fx * fx + fy * fy < kTiny;
            if (universal)
                t += m.KrigCovariance(fx, fy) - (same ? m.nugget : 0.0);
            else
                t += same ? m.nugget : m.KrigVariogram(fx, fy);
        }
        return universal ? t / nBlock : cMax - t / nBlock;
    };
    double scale = 1;
    double r0 = p.radius[0];
    if (universal) {
        const double t = r0 * r0 >= 1 ? 4 * r0 * r0 : 2 * r0;
        scale = std::max(cMax, 0.0001) / t;
    }
    // Every usable point lies within the frame's diagonal of any node.
    const double xw = (grid.cols - 1) * dx, yw = (grid.rows - 1) * dy;
    double reach = std::sqrt(xw * xw + yw * yw);
    {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int i = 0; i < nPoints; ++i) {
            x0 = std::min(x0, run.points[i].x);
            x1 = std::max(x1, run.points[i].x);
            y0 = std::min(y0, run.points[i].y);
            y1 = std::max(y1, run.points[i].y);
        }
        if (nPoints > 0) {
            const double fx = std::max(x1, grid.xmin + xw) - std::min(x0, grid.xmin);
            const double fy = std::max(y1, grid.ymin + yw) - std::min(y0, grid.ymin);
            reach = std::max(reach, std::sqrt(fx * fx + fy * fy));
        }
    }

    // One node from the radius the search starts with, which it widens for the next node
    // when it had to retry and resets otherwise.
    auto krigeNode = [&](int r, int c, double &radius, Work &t, NeighbourSearch::Scratch &found,
                         NodeResult &out) {
        const double y = grid.ymin + r * dy;
        const double x = grid.xmin + c * dx;
        out.solved = false;
        out.est = kNodeBlank;
        out.var = kNodeBlank;
        int n = 0;
        bool retried = false, enough = false;
        for (;;) {
            n = search.Find(x, y, radius, run.literal, t.index.data(), t.dist2.data(), found);
            const bool shortOf =
                universal ? (n < minWanted || n <= conditions)
                          : (n < minWanted || (run.system == System::kOrdinary && n == 0));
            if (!shortOf) {
                enough = true;
                break;
            }
            if (radius >= reach)
                break;
            radius *= 2;
            retried = true;
        }
        if (!retried)
            radius = r0;
        if (!enough)
            return;
        for (int i = 0; i < n; ++i) {
            const int k = t.index[static_cast<size_t>(i)];
            t.nx[static_cast<size_t>(i)] = run.points[k].x;
            t.ny[static_cast<size_t>(i)] = run.points[k].y;
            t.nz[static_cast<size_t>(i)] = run.values[k];
        }
        const int rows = n + conditions;
        matrNl_Nc mat(0, 0, t.rowPtr.data());
        mat.rows = rows;
        mat.cols = rows + 1;
        double **a = t.rowPtr.data();
        for (int i = 0; i < rows; ++i)
            std::fill(a[i], a[i] + rows + 1, 0.0);
        for (int i = 0; i < n; ++i) {
            const double xi = t.nx[static_cast<size_t>(i)], yi = t.ny[static_cast<size_t>(i)];
            a[i][i] = universal ? m.KrigCovariance(0, 0) : cMax - m.KrigVariogram(0, 0);
            for (int j = i + 1; j < n; ++j) {
                const double ex = xi - t.nx[static_cast<size_t>(j)];
                const double ey = yi - t.ny[static_cast<size_t>(j)];
                const double v =
                    universal ? m.KrigCovariance(ex, ey) : cMax - m.KrigVariogram(ex, ey);
                a[i][j] = v;
                a[j][i] = v;
            }
            a[i][rows] = (universal && p.mode == 2) ? 0.0 : pointBlock(xi - x, yi - y);
        }
        if (conditions > 0) {
            for (int i = 0; i < n; ++i) {
                a[n][i] = cMax;
                a[i][n] = cMax;
            }
            a[n][rows] = cMax;
            for (int d = 0; d < nDrift; ++d) {
                const int row = n + 1 + d;
                for (int i = 0; i < n; ++i) {
                    const double v =
                        scale * DriftTerm(drifts[d], t.nx[static_cast<size_t>(i)] - driftX0,
                                          t.ny[static_cast<size_t>(i)] - driftY0);
                    a[row][i] = v;
                    a[i][row] = v;
                }
                double term = 0;
                for (int b = 0; b < nBlock; ++b)
                    term += DriftTerm(drifts[d], x - driftX0 + w.sx[static_cast<size_t>(b)],
                                      y - driftY0 + w.sy[static_cast<size_t>(b)]);
                a[row][rows] = scale * term / nBlock;
            }
        }
        for (int i = 0; i < rows; ++i)
            t.rhs[static_cast<size_t>(i)] = a[i][rows];
        if (GaussJordan(mat) != 0)
            return;
        double estimate = 0, weights = 0, explained = 0;
        for (int i = 0; i < n; ++i) {
            estimate += a[i][rows] * t.nz[static_cast<size_t>(i)];
            weights += a[i][rows];
        }
        for (int i = 0; i < rows; ++i)
            explained += a[i][rows] * t.rhs[static_cast<size_t>(i)];
        if (run.system == System::kSimple)
            estimate += (1 - weights) * simpleMean;
        else if (run.system == System::kOrdinary)
            estimate += (1 - weights) * dataMean;
        out.est = static_cast<float>(estimate);
        out.var = static_cast<float>(cBB - explained);
        out.value = estimate;
        out.solved = true;
    };

    // Rows on the row pool. A worker starts its row from the radius the search starts with
    // and notes the radius each node began from; the calling thread, which knows the radius
    // the previous row left, works again the row's first nodes until their radius is the
    // noted one, from where the row is the serial run's. Sums are added in node order.
    const unsigned threads = win::RowThreads();
    const unsigned slots = win::RowSlots(threads);
    const size_t cols = static_cast<size_t>(std::max(grid.cols, 0));
    std::vector<Work> works;
    std::vector<NeighbourSearch::Scratch> scratch;
    std::vector<RowResult> rowsOut;
    try {
        works.resize(threads + 1);
        scratch.resize(threads + 1);
        rowsOut.resize(slots);
        for (RowResult &row : rowsOut) {
            row.nodes.resize(cols);
            row.entry.resize(cols);
        }
    } catch (const std::bad_alloc &) {
        return -1;
    }
    for (Work &t : works)
        if (!t.Allocate(std::max(maxKept, 1), maxRows, nBlock))
            return -1;
    double sum = 0, sumSquares = 0;
    int solved = 0;
    double carried = r0; // the radius the previous row left
    bool stopped = false;
    auto workRow = [&](int r, double radius, RowResult &row, Work &t,
                       NeighbourSearch::Scratch &found) {
        for (size_t c = 0; c < cols; ++c) {
            row.entry[c] = radius;
            krigeNode(r, static_cast<int>(c), radius, t, found, row.nodes[c]);
        }
        row.exit = radius;
    };
    win::RunRows(
        static_cast<uint32_t>(std::max(grid.rows, 0)), threads,
        [&](uint32_t r, unsigned slot, unsigned worker) {
            // One thread commits each row just before the next is worked: it knows the radius.
            workRow(static_cast<int>(r), threads <= 1 ? carried : r0, rowsOut[slot], works[worker],
                    scratch[worker]);
        },
        [&](uint32_t r, unsigned slot) {
            if (run.progress && run.progress(static_cast<int32_t>(100.0 * r / grid.rows)) == 0) {
                stopped = true;
                return false;
            }
            RowResult &row = rowsOut[slot];
            double radius = carried;
            size_t c = 0;
            for (; c < cols && radius != row.entry[c]; ++c) {
                row.entry[c] = radius;
                krigeNode(static_cast<int>(r), static_cast<int>(c), radius, works[threads],
                          scratch[threads], row.nodes[c]);
            }
            if (c == cols)
                row.exit = radius;
            carried = row.exit;
            float *est = grid.z[r];
            float *var = dev.z[r];
            for (size_t k = 0; k < cols; ++k) {
                const NodeResult &node = row.nodes[k];
                est[k] = node.est;
                var[k] = node.var;
                if (!node.solved)
                    continue;
                sum += node.value;
                sumSquares += node.value * node.value;
                ++solved;
            }
            return true;
        });
    if (stopped)
        return -1;
    p.solvedNodes = solved;
    if (!universal && solved > 0) {
        const double mean = sum / solved;
        dev.meanValue = static_cast<float>(mean);
        dev.variance = static_cast<float>((sumSquares - sum * sum / solved) / solved);
    }
    return 0;
}

} // namespace

int KrigSimpleOrdinary(const BlkArr<T_point_XY> &points, BlkArr<float> **values, float blank,
                       T_net_parm &grid, T_net_Krig *krig, int nVariables,
                       const VariogramModel *const *models, ProgressCallback progress,
                       bool literal) {
    if (!krig || !krig->parm || !values || !values[0] || nVariables < 1 || !models || !models[0])
        return -1;
    const System system = krig->parm->method == 0 ? System::kSimple : System::kOrdinary;
    return Krige(Run{points, *values[0], blank, grid, krig, *models[0], progress, literal, system});
}

int KrigUniversal(const BlkArr<T_point_XY> &points, const BlkArr<float> &values, float blank,
                  T_net_parm &grid, T_net_Krig *krig, const VariogramModel &model,
                  float **externalDrift, ProgressCallback progress, bool literal) {
    if (!krig || !krig->parm || externalDrift)
        return -1;
    return Krige(
        Run{points, values, blank, grid, krig, model, progress, literal, System::kUniversal});
}

} // namespace estimate
