#include "viewshed_sweep.h"

#include "earth_geometry.h"

#include <algorithm>
#include <cmath>

namespace terra {

namespace {

constexpr int32_t kCancelled = 256;
constexpr int32_t kPointOnNull = 300;
constexpr double kNoHorizon = -1e37;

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

class Sweep {
public:
    Sweep(const SweepSetup &setup, const ElevationBuffer &elevations, SweepOutput *out)
        : s_(setup), g_(setup.grid), w_(setup.window), z_(elevations), out_(out),
          radius_(CurvatureRadius(setup.curvatureModel)) {
        const size_t cells = static_cast<size_t>(w_.nc) * static_cast<size_t>(w_.nr);
        if (s_.complex) {
            out_->values.assign(cells, kNoSightValue);
            pairs_.Clear();
        } else {
            out_->classes.assign(cells, 0);
            visited_.assign((cells + 63) / 64, 0);
        }
    }

    void StartPoint(const SweepPoint &p, int32_t col, int32_t row, double ground) {
        p_ = p;
        colV_ = col;
        rowV_ = row;
        zv_ = ground;
        eye_ = ground + p.viewpointHeight;
        heightCap_ = static_cast<float>(p.viewpointHeight);
        if (!s_.complex)
            std::fill(visited_.begin(), visited_.end(), 0);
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
    SweepOutput *out_;
    const double radius_;
    std::vector<uint64_t> visited_;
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
    if (s_.complex) {
        const auto v = static_cast<float>(value);
        out_->values[index] = v;
        out_->minimum = std::min(out_->minimum, v);
        out_->maximum = std::max(out_->maximum, v);
        return;
    }
    uint64_t &word = visited_[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    uint16_t &cell = out_->classes[index];
    if (!(word & bit)) {
        if (!visible && cell == 0)
            cell = 1;
        else if (visible)
            cell = static_cast<uint16_t>(cell == 0 ? 2 : cell + 1);
    } else if (visible && cell == 1) {
        cell = 2;
    }
    word |= bit;
    std::vector<uint16_t> &distinct = out_->distinct;
    if (std::find(distinct.begin(), distinct.end(), cell) == distinct.end())
        distinct.push_back(cell);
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
            Store(static_cast<size_t>(index), visible, value);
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
    Sweep sweep(setup, elevations, out);
    LineProgress lines(progress, 2 * (int64_t{w.nc} + w.nr) * static_cast<int64_t>(points.size()));
    const int32_t last = w.c0 + w.nc - 1, bottom = w.r0 + w.nr - 1;
    for (const SweepPoint &p : points) {
        const int32_t col = NearestColumn(setup.grid, p.x), row = NearestRow(setup.grid, p.y);
        const uint32_t code =
            elevations.Code(static_cast<size_t>(row) * static_cast<size_t>(setup.grid.ncols) +
                            static_cast<size_t>(col));
        if (code == 0)
            return kPointOnNull;
        sweep.StartPoint(p, col, row, elevations.Decode(code));
        auto line = [&](int32_t c, int32_t r) {
            if (!lines.Next())
                return false;
            sweep.Trace(c, r);
            return true;
        };
        for (int32_t c = w.c0; c <= last; ++c)
            if (!line(c, w.r0))
                return kCancelled;
        for (int32_t r = w.r0 + 1; r <= bottom - 1; ++r)
            if (!line(w.c0, r))
                return kCancelled;
        for (int32_t c = w.c0; c <= last; ++c)
            if (!line(c, bottom))
                return kCancelled;
        for (int32_t r = w.r0 + 1; r <= bottom - 1; ++r)
            if (!line(last, r))
                return kCancelled;
    }
    return 0;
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
        const double cross =
            (a.distance - o.distance) * (p.height - o.height) -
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
        const bool settled = (n.height - v.height) * (x - v.distance) <=
                             (y - v.height) * (n.distance - v.distance);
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
