#include "viewshed_sweep.h"

#include "earth_geometry.h"

#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace terra {

namespace {

constexpr int32_t kCancelled = 256;
constexpr int32_t kPointOnNull = 300;
constexpr double kNoHorizon = -1e37;
// The passes of the points swept at once stay below this.
constexpr size_t kPassBudget = size_t{1} << 30;

int32_t Clamp(double v, int32_t count) {
    if (!(v > 0))
        return 0;
    if (v > count - 1)
        return count - 1;
    return static_cast<int32_t>(v);
}

// Progress by lines started: each whole percentage once.
class LineProgress {
public:
    LineProgress(ProgressCallback callback, int64_t total) : callback_(callback), total_(total) {}
    bool Next() {
        ++count_;
        const auto p = static_cast<int32_t>((count_ * 200 / total_ + 1) / 2);
        if (p == last_)
            return true;
        last_ = p;
        return !callback_ || callback_(p) != 0;
    }

private:
    ProgressCallback callback_;
    int64_t total_;
    int64_t count_ = 0;
    int32_t last_ = 0;
};

// A line a x + b y = c through two points of the cross-section.
struct Line2 {
    double a = 0, b = 0, c = 0;
    static Line2 Through(double x1, double y1, double x2, double y2) {
        Line2 l;
        l.a = y2 - y1;
        l.b = x1 - x2;
        l.c = l.a * x1 + l.b * y1;
        return l;
    }
};

// What one view point's lines stored: for the simple method per cell whether a line reached
// it, whether the first line to reach it saw it and whether a later one did; for the complex
// method the cells stored, their last values and the running range of every value stored.
// The points are swept apart and their passes merged in point order, which gives the cells
// and the range the points give swept one after another into one output. A pass covers the
// cells of the window within the point's radius (in the flat geometry) or, as whole, the
// window itself; a store beyond the part covered marks the pass to be swept again whole.
// Each pass, like each sweep, has cache lines of its own: a worker writes its pass's range
// and its sweep's line state at every sample, and lines shared with another worker's would
// pass between their cores at every write.
struct alignas(64) PointPass {
    static constexpr uint8_t kReached = 1, kFirstSeen = 2, kLaterSeen = 4;
    bool whole = true;
    bool beyond = false;
    ViewWindow part; // columns c0.., rows r0.. counted in the window
    std::vector<uint8_t> marks;
    std::vector<uint64_t> stored;
    std::vector<float> values;
    float minimum = 1e37f, maximum = -1e37f;
};

// The cells of the window a point's pass covers at first (see Sweep::StartPoint).
size_t PartCells(const SweepSetup &setup, const SweepPoint &p) {
    const ViewWindow &w = setup.window;
    const double reach = p.radius / setup.grid.cellSize + 2;
    if (setup.geographic || !(reach < std::max(w.nc, w.nr)))
        return static_cast<size_t>(w.nc) * static_cast<size_t>(w.nr);
    const int64_t side = 2 * int64_t{static_cast<int32_t>(reach)} + 1;
    return static_cast<size_t>(std::min<int64_t>(w.nc, side)) *
           static_cast<size_t>(std::min<int64_t>(w.nr, side));
}

class alignas(64) Sweep {
public:
    Sweep(const SweepSetup &setup, const ElevationBuffer &elevations)
        : s_(setup), g_(setup.grid), w_(setup.window), z_(elevations),
          radius_(CurvatureRadius(setup.curvatureModel)) {}

    void StartPoint(const SweepPoint &p, int32_t col, int32_t row, double ground, bool whole,
                    PointPass *pass) {
        p_ = p;
        colV_ = col;
        rowV_ = row;
        zv_ = ground;
        eye_ = ground + p.viewpointHeight;
        heightCap_ = static_cast<float>(p.viewpointHeight);
        pass_ = pass;
        // A sample at distance d lies at most d / cell cells from the point along its line's
        // major axis and no more along the minor one, the rounding to a cell aside.
        const double reach = p.radius / g_.cellSize + 2;
        pass->whole = whole || s_.geographic || !(reach < std::max(w_.nc, w_.nr));
        pass->beyond = false;
        if (pass->whole) {
            pass->part = {0, 0, w_.nc, w_.nr};
        } else {
            const auto r = static_cast<int32_t>(reach);
            const int32_t c0 = std::clamp(col - w_.c0 - r, 0, w_.nc);
            const int32_t c1 = std::clamp(col - w_.c0 + r + 1, 0, w_.nc);
            const int32_t r0 = std::clamp(row - w_.r0 - r, 0, w_.nr);
            const int32_t r1 = std::clamp(row - w_.r0 + r + 1, 0, w_.nr);
            pass->part = {c0, r0, c1 - c0, r1 - r0};
        }
        const size_t cells =
            static_cast<size_t>(pass->part.nc) * static_cast<size_t>(pass->part.nr);
        if (s_.complex) {
            pass->values.resize(cells);
            pass->stored.assign((cells + 63) / 64, 0);
            pass->minimum = 1e37f;
            pass->maximum = -1e37f;
            pairs_.Clear();
        } else {
            pass->marks.assign(cells, 0);
        }
    }

    void Trace(int32_t colT, int32_t rowT);

private:
    // The elevation between the two cells lo and hi of the minor axis, false over a null.
    bool Sample(size_t loIndex, size_t hiIndex, double frac, double *z) const {
        const uint32_t lo = z_.Code(loIndex), hi = z_.Code(hiIndex);
        if (lo == 0 || hi == 0)
            return false;
        *z = z_.Decode(hi) * frac + (1 - frac) * z_.Decode(lo);
        return true;
    }
    double FlatTest(double z, double d, double dstep, bool *visible);
    double GeographicTest(double z, double xs, double ys, bool *visible, double *theta);
    void Store(size_t index, bool visible, double value);

    const SweepSetup &s_;
    const SweepGrid g_;
    const ViewWindow w_;
    const ElevationBuffer &z_;
    const double radius_;
    PointPass *pass_ = nullptr;
    SightPairs pairs_;

    SweepPoint p_;
    int32_t colV_ = 0, rowV_ = 0;
    double zv_ = 0, eye_ = 0;
    float heightCap_ = 0;

    // The line's state.
    double horizon_ = kNoHorizon;
    bool tested_ = false;
    Line2 horizonLine_;
    double prevTop_ = 0, prevDistance_ = 0;
};

double Sweep::FlatTest(double z, double d, double dstep, bool *visible) {
    double zt = z + p_.offset, zc = z;
    if (s_.curvatureModel != 0) {
        const double drop = std::sqrt(d * d + radius_ * radius_) - radius_;
        zt -= drop;
        zc -= drop;
    }
    *visible = (zt - eye_) / d >= horizon_;
    if (*visible)
        horizon_ = std::max(horizon_, (zc - eye_) / d);
    double value = 0;
    if (s_.complex) {
        if (*visible) {
            double h = std::max(0.0, (eye_ - zt) - (prevTop_ - zt) * d / dstep);
            double reach;
            if (pairs_.HighestReach(d, zt, &reach)) {
                const double least = eye_ - reach;
                h = least <= 0 ? 0.0 : std::min(h, least);
            }
            value = std::min(h, static_cast<double>(heightCap_));
        } else {
            value = -std::max(0.0, eye_ - zt + d * horizon_);
        }
        prevDistance_ = d - dstep;
        pairs_.Add(static_cast<float>(prevTop_), static_cast<float>(prevDistance_));
        prevTop_ = zc;
    }
    return value;
}

double Sweep::GeographicTest(double z, double xs, double ys, bool *visible, double *theta) {
    const double t = GetCentralAngle(p_.x, p_.y, xs, ys) * kDegreesToRadians;
    *theta = t;
    const double sinT = std::sin(t), cosT = std::cos(t);
    const double X = (radius_ + z) * sinT;
    const double Y = (radius_ + z) * cosT - radius_;
    const double Yt = (radius_ + z + p_.offset) * cosT - radius_;
    double value = 0;
    if (!tested_) {
        tested_ = true;
        *visible = true;
        horizonLine_ = Line2::Through(0, eye_, X, Y);
        value = p_.viewpointHeight;
    } else {
        const Line2 radial = Line2::Through(0, -radius_, X, Y);
        const double det = horizonLine_.a * radial.b - radial.a * horizonLine_.b;
        double iy = 0;
        if (std::fabs(det) < 1e-4) {
            *visible = false;
        } else {
            iy = (horizonLine_.a * radial.c - radial.a * horizonLine_.c) / det;
            *visible = !(iy > Yt);
        }
        if (!*visible) {
            value = (Yt - iy) / cosT;
        } else {
            if (iy <= Y)
                horizonLine_ = Line2::Through(0, eye_, X, Y);
            if (s_.complex) {
                const double last = std::fabs(X - prevDistance_) < 1e-10
                                        ? Yt
                                        : Yt + (prevTop_ - Yt) * X / (X - prevDistance_);
                double reach = 0;
                if (!pairs_.HighestReach(X, Yt, &reach) || reach < 0)
                    reach = 0;
                value = std::min(eye_ - std::max(last, reach), static_cast<double>(heightCap_));
            }
        }
    }
    if (s_.complex) {
        pairs_.Add(static_cast<float>(prevTop_), static_cast<float>(prevDistance_));
        prevTop_ = Y;
        prevDistance_ = X;
    }
    return value;
}

void Sweep::Store(size_t index, bool visible, double value) {
    PointPass &pass = *pass_;
    if (s_.complex) {
        const auto v = static_cast<float>(value);
        pass.values[index] = v;
        pass.stored[index / 64] |= uint64_t{1} << (index % 64);
        pass.minimum = std::min(pass.minimum, v);
        pass.maximum = std::max(pass.maximum, v);
        return;
    }
    uint8_t &mark = pass.marks[index];
    if (!(mark & PointPass::kReached))
        mark = visible ? PointPass::kReached | PointPass::kFirstSeen : PointPass::kReached;
    else if (visible)
        mark |= PointPass::kLaterSeen;
}

// A point's pass into the output, as its lines would have stored into it one by one: a cell
// a line reached first becomes 1 (unseen, from 0) or counts the point (seen); a later line
// that sees a cell still at 1 makes it 2. seen marks every class value a cell ever took.
void MergePass(const PointPass &pass, bool complex, int32_t windowColumns, SweepOutput *out,
               std::vector<uint8_t> *seen) {
    const ViewWindow &part = pass.part;
    const size_t pnc = static_cast<size_t>(part.nc);
    // The window index of the first cell of the part's row pr.
    auto rowStart = [&](size_t pr) {
        return (static_cast<size_t>(part.r0) + pr) * static_cast<size_t>(windowColumns) +
               static_cast<size_t>(part.c0);
    };
    if (complex) {
        for (size_t w = 0; w < pass.stored.size(); ++w) {
            for (uint64_t bits = pass.stored[w]; bits; bits &= bits - 1) {
                const size_t at = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                out->values[rowStart(at / pnc) + at % pnc] = pass.values[at];
            }
        }
        out->minimum = std::min(out->minimum, pass.minimum);
        out->maximum = std::max(out->maximum, pass.maximum);
        return;
    }
    auto note = [&](uint16_t value) {
        if (!(*seen)[value]) {
            (*seen)[value] = 1;
            out->distinct.push_back(value);
        }
    };
    for (size_t pr = 0; pr < static_cast<size_t>(part.nr); ++pr) {
        const uint8_t *marks = pass.marks.data() + pr * pnc;
        uint16_t *cells = out->classes.data() + rowStart(pr);
        for (size_t pc = 0; pc < pnc; ++pc) {
            const uint8_t mark = marks[pc];
            if (!mark)
                continue;
            uint16_t &cell = cells[pc];
            if (mark & PointPass::kFirstSeen)
                cell = static_cast<uint16_t>(cell == 0 ? 2 : cell + 1);
            else if (cell == 0)
                cell = 1;
            note(cell);
            if ((mark & PointPass::kLaterSeen) && cell == 1) {
                cell = 2;
                note(cell);
            }
        }
    }
}

void Sweep::Trace(int32_t colT, int32_t rowT) {
    const double cs = g_.cellSize;
    const double xt = g_.xmin + colT * cs, yt = g_.ymax - rowT * cs;
    const double dx = p_.x - xt, dy = p_.y - yt;
    const double slope = std::fabs(dx) <= 1e-10 ? 1e10 : dy / dx;
    const bool byColumns = std::fabs(dy) < std::fabs(dx);
    int32_t k;
    double xstep = 0, ystep = 0;
    if (byColumns) {
        if (colV_ == colT)
            return;
        k = colT >= colV_ ? 1 : -1;
        xstep = k * cs;
        ystep = xstep * slope;
    } else {
        if (rowV_ == rowT)
            return;
        k = rowT < rowV_ ? 1 : -1;
        ystep = k * cs;
        xstep = ystep / slope;
    }
    const double dstep = std::sqrt(xstep * xstep + ystep * ystep);
    double nx = 0, ny = 0, nz = 0;
    if (s_.geographic)
        GetGeodesicNormal(&nx, &ny, &nz, p_.x, p_.y, xt, yt);

    horizon_ = kNoHorizon;
    tested_ = false;
    prevTop_ = zv_;
    prevDistance_ = 0;
    if (s_.complex)
        pairs_.Clear();
    bool haveTheta = false;
    double theta = 0;
    const int64_t windowCells = int64_t{w_.nc} * w_.nr;
    const size_t stride = static_cast<size_t>(g_.ncols);

    for (int32_t j = 1;; ++j) {
        double xs, ys;
        int32_t major;
        if (byColumns) {
            xs = p_.x + j * xstep;
            major = colV_ + j * k;
            ys = s_.geographic ? GetGeodesicLatitude(xs, p_.x, p_.y, xt, yt, nx, ny, nz)
                               : p_.y + j * ystep;
        } else {
            ys = p_.y + j * ystep;
            major = rowV_ - j * k;
            xs = s_.geographic ? GetGeodesicLongitude(ys, p_.x, p_.y, xt, yt, nx, ny, nz)
                               : p_.x + j * xstep;
        }
        double d;
        if (!s_.geographic) {
            d = j * dstep;
        } else if (haveTheta) {
            d = theta * radius_;
        } else {
            d = GetGreatCircleDistance(ys, xs, p_.y, p_.x);
            if (j == 1)
                prevDistance_ = d;
        }
        if (d > p_.radius)
            return;

        // The minor axis: the two cells around the sample and the nearest.
        const double off = byColumns ? (g_.ymax - ys) : (xs - g_.xmin);
        const int32_t count = byColumns ? g_.nrows : g_.ncols;
        const double u = off / cs;
        const int32_t nearest = Clamp(std::floor(u + 0.5), count);
        const int32_t lo = Clamp(std::floor(u), count);
        const double frac = (off - lo * cs) / cs;
        const int32_t hi = std::min(lo + 1, count - 1);
        size_t loIndex, hiIndex;
        int64_t index;
        if (byColumns) {
            loIndex = static_cast<size_t>(lo) * stride + static_cast<size_t>(major);
            hiIndex = static_cast<size_t>(hi) * stride + static_cast<size_t>(major);
            index = int64_t{nearest - w_.r0} * w_.nc + (major - w_.c0);
        } else {
            loIndex = static_cast<size_t>(major) * stride + static_cast<size_t>(lo);
            hiIndex = static_cast<size_t>(major) * stride + static_cast<size_t>(hi);
            index = int64_t{major - w_.r0} * w_.nc + (nearest - w_.c0);
        }
        double z;
        if (Sample(loIndex, hiIndex, frac, &z)) {
            bool visible;
            double value;
            if (s_.geographic) {
                value = GeographicTest(z, xs, ys, &visible, &theta);
                haveTheta = true;
            } else {
                value = FlatTest(z, d, dstep, &visible);
            }
            if (index < 0 || index >= windowCells)
                return;
            if (pass_->whole) {
                Store(static_cast<size_t>(index), visible, value);
            } else {
                const ViewWindow &part = pass_->part;
                const int32_t pc = (byColumns ? major : nearest) - w_.c0 - part.c0;
                const int32_t pr = (byColumns ? nearest : major) - w_.r0 - part.r0;
                if (pc < 0 || pc >= part.nc || pr < 0 || pr >= part.nr) {
                    pass_->beyond = true;
                    return;
                }
                Store(static_cast<size_t>(pr) * static_cast<size_t>(part.nc) +
                          static_cast<size_t>(pc),
                      visible, value);
            }
        }
        if (major == (byColumns ? colT : rowT))
            return;
    }
}

} // namespace

int32_t NearestColumn(const SweepGrid &g, double x) {
    return Clamp(std::floor((x - g.xmin) / g.cellSize + 0.5), g.ncols);
}

int32_t NearestRow(const SweepGrid &g, double y) {
    return Clamp(std::floor((g.ymax - y) / g.cellSize + 0.5), g.nrows);
}

double CurvatureRadius(int curvatureModel) {
    return curvatureModel == 2 ? 8489926.2094 : kNormalEarthRadius;
}

int32_t SweepViewshed(const SweepSetup &setup, const ElevationBuffer &elevations,
                      const std::vector<SweepPoint> &points, ProgressCallback progress,
                      SweepOutput *out) {
    const ViewWindow &w = setup.window;
    const size_t cells = static_cast<size_t>(w.nc) * static_cast<size_t>(w.nr);
    if (setup.complex)
        out->values.assign(cells, kNoSightValue);
    else
        out->classes.assign(cells, 0);
    std::vector<uint8_t> seen(size_t{1} << 16, 0);
    const int64_t linesPerPoint = 2 * (int64_t{w.nc} + w.nr);
    LineProgress lines(progress, linesPerPoint * static_cast<int64_t>(points.size()));
    const int32_t last = w.c0 + w.nc - 1, bottom = w.r0 + w.nr - 1;

    // The points on the row pool, each swept on a worker into a pass taken from a pool of
    // them (made when none is free) and merged, in point order, into the output, which gives
    // the pass back. The progress counts each point's lines when its pass is merged, so that
    // it runs, and stops, where sweeping the points one by one would.
    size_t partCells = 0;
    for (const SweepPoint &p : points)
        partCells = std::max(partCells, PartCells(setup, p));
    const size_t passBytes =
        std::max<size_t>(setup.complex ? partCells * 4 + partCells / 8 : partCells, 1);
    unsigned threads = static_cast<unsigned>(std::clamp<size_t>(
        std::min<size_t>(win::RowThreads(), points.size()), 1, win::RowThreads()));
    // A pass waits for its merge in each slot at most.
    while (threads > 1 && win::RowSlots(threads) * passBytes > kPassBudget)
        --threads;
    const unsigned slots = win::RowSlots(threads);
    std::mutex poolMutex;
    std::vector<std::unique_ptr<PointPass>> pool;
    std::vector<std::unique_ptr<PointPass>> slotPass(slots);
    std::vector<Sweep> sweeps;
    sweeps.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        sweeps.emplace_back(setup, elevations);
    std::vector<uint8_t> onNull(slots, 0);
    std::vector<int32_t> cols(slots), rows(slots);
    auto sweepPoint = [&](Sweep &sweep, const SweepPoint &p, unsigned slot, bool whole) {
        sweep.StartPoint(p, cols[slot], rows[slot],
                         elevations.Decode(elevations.Code(
                             static_cast<size_t>(rows[slot]) *
                                 static_cast<size_t>(setup.grid.ncols) +
                             static_cast<size_t>(cols[slot]))),
                         whole, slotPass[slot].get());
        for (int32_t c = w.c0; c <= last; ++c)
            sweep.Trace(c, w.r0);
        for (int32_t r = w.r0 + 1; r <= bottom - 1; ++r)
            sweep.Trace(w.c0, r);
        for (int32_t c = w.c0; c <= last; ++c)
            sweep.Trace(c, bottom);
        for (int32_t r = w.r0 + 1; r <= bottom - 1; ++r)
            sweep.Trace(last, r);
    };

    int32_t result = 0;
    win::RunRows(
        static_cast<uint32_t>(points.size()), threads,
        [&](uint32_t k, unsigned slot, unsigned worker) {
            const SweepPoint &p = points[k];
            cols[slot] = NearestColumn(setup.grid, p.x);
            rows[slot] = NearestRow(setup.grid, p.y);
            onNull[slot] = elevations.Code(static_cast<size_t>(rows[slot]) *
                                               static_cast<size_t>(setup.grid.ncols) +
                                           static_cast<size_t>(cols[slot])) == 0;
            if (onNull[slot])
                return;
            {
                std::lock_guard lock(poolMutex);
                if (!pool.empty()) {
                    slotPass[slot] = std::move(pool.back());
                    pool.pop_back();
                }
            }
            if (!slotPass[slot])
                slotPass[slot] = std::make_unique<PointPass>();
            sweepPoint(sweeps[worker], p, slot, false);
        },
        [&](uint32_t k, unsigned slot) {
            if (onNull[slot]) {
                result = kPointOnNull;
                return false;
            }
            // The lines of the point, as many as the window's border has cells.
            const int64_t traced = int64_t{w.nc} * 2 + std::max<int64_t>(w.nr - 2, 0) * 2;
            for (int64_t i = 0; i < traced; ++i)
                if (!lines.Next()) {
                    result = kCancelled;
                    return false;
                }
            // The workers go on with later points meanwhile, so the calling thread sweeps
            // again with a sweep of its own; no worker uses this slot's pass until it is
            // merged.
            if (slotPass[slot]->beyond) {
                Sweep again(setup, elevations);
                sweepPoint(again, points[k], slot, true);
            }
            MergePass(*slotPass[slot], setup.complex, w.nc, out, &seen);
            std::lock_guard lock(poolMutex);
            pool.push_back(std::move(slotPass[slot]));
            return true;
        });
    return result;
}

// ---- Gap filling -------------------------------------------------------------------------

void FillClassGaps(std::vector<uint16_t> *cells, int32_t nc, int32_t nr, int threshold) {
    std::vector<uint16_t> &v = *cells;
    for (int32_t r = 0; r < nr; ++r)
        for (int32_t c = 0; c < nc; ++c) {
            uint16_t &cell = v[static_cast<size_t>(r) * nc + c];
            if (cell != 0)
                continue;
            int16_t sum = 0;
            int count = 0;
            for (int32_t rr = std::max(0, r - 1); rr <= std::min(nr - 1, r + 1); ++rr)
                for (int32_t cc = std::max(0, c - 1); cc <= std::min(nc - 1, c + 1); ++cc) {
                    const uint16_t n = v[static_cast<size_t>(rr) * nc + cc];
                    if (n != 0) {
                        sum = static_cast<int16_t>(sum + n);
                        ++count;
                    }
                }
            if (count >= threshold)
                cell = static_cast<uint16_t>(sum / count);
        }
}

void FillHeightGaps(std::vector<float> *cells, int32_t nc, int32_t nr, int threshold) {
    std::vector<float> &v = *cells;
    for (int32_t r = 0; r < nr; ++r)
        for (int32_t c = 0; c < nc; ++c) {
            float &cell = v[static_cast<size_t>(r) * nc + c];
            if (cell != kNoSightValue)
                continue;
            double below = 0, above = 0;
            int nBelow = 0, nAbove = 0;
            for (int32_t rr = std::max(0, r - 1); rr <= std::min(nr - 1, r + 1); ++rr)
                for (int32_t cc = std::max(0, c - 1); cc <= std::min(nc - 1, c + 1); ++cc) {
                    const float n = v[static_cast<size_t>(rr) * nc + cc];
                    if (n == kNoSightValue)
                        continue;
                    if (n < 0) {
                        below += n;
                        ++nBelow;
                    } else {
                        above += n;
                        ++nAbove;
                    }
                }
            if (nBelow + nAbove < threshold)
                continue;
            cell = nAbove > nBelow ? static_cast<float>(above / nAbove)
                                   : static_cast<float>(below / nBelow);
        }
}

// ---- Pairs of a line ---------------------------------------------------------------------

void SightPairs::Clear() {
    all_.clear();
    hull_.clear();
    stragglers_.clear();
    count_ = 0;
}

void SightPairs::Add(float height, float distance) {
    const Pair p{distance, height};
    all_.push_back(p);
    ++count_;
    if (!hull_.empty() && p.distance < hull_.back().distance) {
        stragglers_.push_back(p);
        return;
    }
    if (!hull_.empty() && p.distance == hull_.back().distance) {
        if (p.height <= hull_.back().height)
            return;
        hull_.pop_back();
    }
    while (hull_.size() >= 2) {
        const Pair &o = hull_[hull_.size() - 2], &a = hull_.back();
        const double cross = (a.distance - o.distance) * (p.height - o.height) -
                             (a.height - o.height) * (p.distance - o.distance);
        if (cross < 0)
            break;
        hull_.pop_back();
    }
    hull_.push_back(p);
}

bool SightPairs::LiteralReach(const std::vector<Pair> &pairs, double x, double y,
                              double *reach) const {
    bool any = false;
    for (const Pair &p : pairs) {
        if (p.distance == x)
            continue;
        const double r = Reach(p, x, y);
        if (!any || r > *reach)
            *reach = r;
        any = true;
    }
    return any;
}

bool SightPairs::HighestReach(double x, double y, double *reach) const {
    if (count_ == 0)
        return false;
    // Pairs at or beyond the target are no tangent problem: weigh every pair.
    if (hull_.back().distance >= x)
        return LiteralReach(all_, x, y, reach);
    // The pair whose line to the target is the least steep decides. Along the upper hull the
    // test "the next edge is no steeper than the line from this vertex to the target" turns
    // from false to true once, at that vertex.
    size_t lo = 0, hi = hull_.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const Pair &v = hull_[mid], &n = hull_[mid + 1];
        const bool settled =
            (n.height - v.height) * (x - v.distance) <= (y - v.height) * (n.distance - v.distance);
        if (settled)
            hi = mid;
        else
            lo = mid + 1;
    }
    double best = Reach(hull_[lo], x, y);
    if (lo > 0)
        best = std::max(best, Reach(hull_[lo - 1], x, y));
    if (lo + 1 < hull_.size())
        best = std::max(best, Reach(hull_[lo + 1], x, y));
    double straggling = 0;
    if (LiteralReach(stragglers_, x, y, &straggling))
        best = std::max(best, straggling);
    *reach = best;
    return true;
}

} // namespace terra
