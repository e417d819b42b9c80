/*
 * Turns a triangle mesh with a value at each vertex into a smooth surface, one fifth-degree
 * polynomial per triangle. The stages must run in order: first the triangles round each vertex are
 * listed, then each triangle's plane slopes, centroid and signed area are measured, then the
 * planes are blended by weight into derivatives at the vertices. BuildPatch and Evaluate need only
 * those finished vertices. Threads work in chunks, while progress, cancelling and failed weights
 * are handled in index order on the calling thread.
 */
#include "quintic_surface.h"

#include "ovwin/large_pages.h"
#include "ovwin/row_pool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace facet {

namespace {

constexpr ApiErrorCode kNoCountMemory = 0x20265105;
constexpr ApiErrorCode kNoListMemory = 0x20266105;
constexpr ApiErrorCode kNoWorkMemory = 0x2026C105;
constexpr ApiErrorCode kFirstPassWeights = 0x2026D1DF;
constexpr ApiErrorCode kSecondPassWeights = 0x2026E1DF;
constexpr double kSteep = 1e9;
// Triangles or vertices worked out together on one thread.
constexpr size_t kChunk = 4096;
constexpr size_t kNoFailure = std::numeric_limits<size_t>::max();

// Rounds up so that a partly filled last chunk counts: 4096 items give 1 chunk, 4097 give 2, and 0
// give none.
uint32_t Chunks(size_t count) {
    return static_cast<uint32_t>((count + kChunk - 1) / kChunk);
}

// numerator / d, or 1e9 for a plane that is (nearly) vertical.
double Bounded(double numerator, double d) {
    // Zero needs its own test: with numerator and d both zero the comparison is 0 > 0, which is
    // false, and the division would give a NaN.
    if (d == 0 || std::fabs(numerator) > kSteep * std::fabs(d))
        return kSteep;
    return numerator / d;
}

// The slope of the line from (x, y) by (run, rise); 1e9 for one (nearly) vertical.
double Slope(double run, double rise) {
    if (run == 0 || std::fabs(run) < 1e-9 * std::fabs(rise))
        return kSteep;
    return rise / run;
}

} // namespace

// A factor of exactly 1 would put the reach at the farthest centroid and give that triangle no
// weight, so a vertex with a single triangle would have a total of zero to divide by.
QuinticSurface::QuinticSurface(GriddingRun &run, double factor, double exponent)
    : run_(run), factor_(std::fabs(factor - 1.0) <= 0.001 ? 1.001 : factor), exponent_(exponent) {}

// A counting sort: count the triangles at each vertex, turn the counts into offsets, then place
// each triangle's index. Vertex v owns counts_[v] entries of lists_ from starts_[v] on. Corner
// indices must be below the number of points.
ApiErrorCode QuinticSurface::BuildVertexTriangleLists() {
    const size_t n = run_.xy.size();
    try {
        win::ReserveLarge(&vertices_, n);
        vertices_.resize(n);
        counts_.assign(n, 0);
        starts_.assign(n, 0);
    } catch (const std::bad_alloc &) {
        return kNoCountMemory;
    }
    for (size_t i = 0; i < n; ++i) {
        vertices_[i].x = run_.xy[i].x;
        vertices_[i].y = run_.xy[i].y;
        vertices_[i].z = run_.z[i];
    }
    for (const Triangle &t : run_.triangles)
        for (uint32_t v : t.v)
            ++counts_[v];
    // Counts of 2, 0 and 3 give starts of 0, 2 and 2 and a list of 5 entries. largestCount_ later
    // sizes each thread's work space.
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        starts_[i] = sum;
        sum += counts_[i];
        largestCount_ = std::max(largestCount_, counts_[i]);
    }
    try {
        lists_.resize(sum);
    } catch (const std::bad_alloc &) {
        return kNoListMemory;
    }
    // The counts serve as fill positions in the next loop and are back at their former values once
    // every corner is placed.
    std::fill(counts_.begin(), counts_.end(), 0);
    for (size_t k = 0; k < run_.triangles.size(); ++k)
        for (uint32_t v : run_.triangles[k].v)
            lists_[starts_[v] + counts_[v]++] = static_cast<uint32_t>(k);
    return 0;
}

ApiErrorCode QuinticSurface::MeasureTriangles() {
    const size_t T = run_.triangles.size();
    // Left unset here: each measure is first touched by the thread that works it out.
    measures_ = win::LargeArray<Measure>(T);
    // The measures are worked out in chunks on any thread; the calling thread reports one
    // progress value per triangle and takes the smallest area, both in the triangles' order.
    ApiErrorCode result = 0;
    win::RunRows(
        Chunks(T), win::RowThreads(),
        [&](uint32_t chunk, unsigned, unsigned) {
            const size_t end = std::min(T, (chunk + size_t{1}) * kChunk);
            for (size_t i = chunk * kChunk; i < end; ++i)
                MeasureTriangle(i);
        },
        [&](uint32_t chunk, unsigned) {
            const size_t end = std::min(T, (chunk + size_t{1}) * kChunk);
            for (size_t i = chunk * kChunk; i < end; ++i) {
                // Progress runs from 4 to 10: with 7 triangles, i = 3 gives 4 + floor(18 / 6) = 7.
                // A single triangle goes straight to 10, as T - 1 would be a zero divisor.
                const int32_t value =
                    T > 1 ? 4 + static_cast<int32_t>(std::floor(6.0 * static_cast<double>(i) /
                                                                static_cast<double>(T - 1)))
                          : 10;
                if (!run_.progress.Report(value)) {
                    result = kCancelled;
                    return false;
                }
                smallestArea_ = std::min(smallestArea_, measures_[i].area);
            }
            return true;
        });
    return result;
}

void QuinticSurface::MeasureTriangle(size_t i) {
    const Triangle &t = run_.triangles[i];
    const VertexDerivatives &p0 = vertices_[t.v[0]];
    const VertexDerivatives &p1 = vertices_[t.v[1]];
    const VertexDerivatives &p2 = vertices_[t.v[2]];
    const double dx1 = p1.x - p0.x, dx2 = p2.x - p0.x;
    const double dy1 = p1.y - p0.y, dy2 = p2.y - p0.y;
    const double dz1 = static_cast<double>(p1.z) - p0.z, dz2 = static_cast<double>(p2.z) - p0.z;
    // Twice the signed area, the divisor of both plane slopes. For corners (0, 0, 0), (0, 1, 3)
    // and (1, 0, 2) it is 1, which gives gx = 2 and gy = 3.
    const double d = dy1 * dx2 - dy2 * dx1;
    Measure &m = measures_[i];
    m.gx = Bounded(dz2 * dy1 - dz1 * dy2, d);
    m.gy = Bounded(dz1 * dx2 - dz2 * dx1, d);

    // The centroid as the crossing of the medians from P0 and from P1.
    const double s0 = Slope(0.5 * (p1.x + p2.x) - p0.x, 0.5 * (p1.y + p2.y) - p0.y);
    const double s1 = Slope(0.5 * (p0.x + p2.x) - p1.x, 0.5 * (p0.y + p2.y) - p1.y);
    // Medians of almost equal slope belong to a sliver, where the crossing would divide by nearly
    // zero; the middle of side P0P1 is taken instead.
    if (std::fabs(s0 - s1) < 1e-9) {
        m.cx = 0.5 * (p0.x + p1.x);
        m.cy = 0.5 * (p0.y + p1.y);
    } else {
        m.cx = ((p1.y - p0.y) + s0 * p0.x - s1 * p1.x) / (s0 - s1);
        // The flatter median gives y, because a slope near 1e9 would magnify the rounding error in
        // cx as much.
        m.cy =
            std::fabs(s0) <= std::fabs(s1) ? p0.y + s0 * (m.cx - p0.x) : p1.y + s1 * (m.cx - p1.x);
    }
    // Trapezoids under the sides, positive when the corners run clockwise with y up. The triangles
    // must have that order: Weight raises the area to the power 1.75, which gives a NaN for a
    // negative base.
    m.area = 0.5 * ((p0.y + p1.y) * (p1.x - p0.x) + (p1.y + p2.y) * (p2.x - p1.x) +
                    (p2.y + p0.y) * (p0.x - p2.x));
}

double QuinticSurface::Weight(size_t triangle, double distance, double reach) const {
    return std::pow((reach - distance) / reach, exponent_) *
           std::pow(measures_[triangle].area, kAreaExponent);
}

// Takes two passes, since the reach depends on the farthest centroid and must be known before the
// first weight. Distances 1 and 2 with a factor of 1.5 give a reach of 3 and distance terms of 2/3
// and 1/3 before the exponent.
double QuinticSurface::Weigh(size_t v, double *distances, double *weights) const {
    const uint32_t count = counts_[v];
    const uint32_t *list = &lists_[starts_[v]];
    double reach = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const Measure &m = measures_[list[k]];
        distances[k] = std::hypot(m.cx - vertices_[v].x, m.cy - vertices_[v].y);
        reach = std::max(reach, distances[k]);
    }
    reach *= factor_;
    double total = 0;
    for (uint32_t k = 0; k < count; ++k) {
        weights[k] = Weight(list[k], distances[k], reach);
        total += weights[k];
    }
    return total;
}

bool QuinticSurface::FirstDerivatives(size_t v, double g, double *distances, double *weights) {
    const uint32_t count = counts_[v];
    // A vertex without triangles keeps its zero derivatives. Its total would be a zero divisor,
    // and its start may lie at the end of lists_.
    if (count == 0)
        return true;
    const uint32_t *list = &lists_[starts_[v]];
    const double total = Weigh(v, distances, weights);
    if (total < g)
        return false;
    double zx = 0, zy = 0, rise = 0;
    for (uint32_t k = 0; k < count; ++k) {
        zx += weights[k] * measures_[list[k]].gx;
        zy += weights[k] * measures_[list[k]].gy;
        for (uint32_t corner : run_.triangles[list[k]].v)
            rise = std::max(rise,
                            std::fabs(static_cast<double>(vertices_[v].z) - vertices_[corner].z));
    }
    zx /= total;
    zy /= total;
    // No corner may be pushed beyond what its neighbours' values allow.
    const double limit = std::min(kLimiterFactor * rise, kLimiterCap);
    // Limits how far the tangent plane may rise between the vertex and each centroid. With a rise
    // of 0.1 the limit is 0.2, and q = 0.5 scales both slopes by 0.4, which keeps their direction.
    // The slopes only shrink, so centroids already checked stay within the limit.
    for (uint32_t k = 0; k < count; ++k) {
        const Measure &m = measures_[list[k]];
        const double q = std::fabs((m.cx - vertices_[v].x) * zx + (m.cy - vertices_[v].y) * zy);
        if (q > limit + 1e-10) {
            zx *= limit / q;
            zy *= limit / q;
        }
    }
    vertices_[v].zx = zx;
    vertices_[v].zy = zy;
    return true;
}

// Fits planes as MeasureTriangle does, but through the corners' zx and zy instead of their
// heights, so the plane slopes are second derivatives. It reads no second derivatives, so vertices
// can be worked out at the same time.
bool QuinticSurface::SecondDerivatives(size_t v, double g, double *distances, double *weights) {
    const uint32_t count = counts_[v];
    if (count == 0)
        return true;
    const uint32_t *list = &lists_[starts_[v]];
    const double total = Weigh(v, distances, weights);
    if (total < g)
        return false;
    double sxx = 0, syy = 0, sxy = 0, syx = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const Triangle &t = run_.triangles[list[k]];
        const VertexDerivatives &p0 = vertices_[t.v[0]];
        const VertexDerivatives &p1 = vertices_[t.v[1]];
        const VertexDerivatives &p2 = vertices_[t.v[2]];
        const double dx1 = p1.x - p0.x, dx2 = p2.x - p0.x;
        const double dy1 = p1.y - p0.y, dy2 = p2.y - p0.y;
        const double d = dy1 * dx2 - dy2 * dx1;
        const double w = weights[k];
        sxx += w * Bounded((p2.zx - p0.zx) * dy1 - (p1.zx - p0.zx) * dy2, d);
        sxy += w * Bounded((p1.zx - p0.zx) * dx2 - (p2.zx - p0.zx) * dx1, d);
        syx += w * Bounded((p2.zy - p0.zy) * dy1 - (p1.zy - p0.zy) * dy2, d);
        syy += w * Bounded((p1.zy - p0.zy) * dx2 - (p2.zy - p0.zy) * dx1, d);
    }
    vertices_[v].zxx = sxx / total;
    vertices_[v].zyy = syy / total;
    // The slope of zx along y and that of zy along x both estimate the mixed derivative and need
    // not agree, so their mean is stored.
    vertices_[v].zxy = (syx + sxy) * 0.5 / total;
    return true;
}

ApiErrorCode QuinticSurface::EstimateVertexDerivatives() {
    // The least total a vertex with triangles can reach: its farthest centroid lies at reach /
    // factor, so a factor of 1.5 gives a distance term of 0.5 / 1.5 = 1/3 before the exponent.
    // Taking off 1e-13 allows for rounding, and only where g stays clearly above zero.
    double g =
        std::pow((factor_ - 1.0) / factor_, exponent_) * std::pow(smallestArea_, kAreaExponent);
    if (g > 2e-13)
        g -= 1e-13;
    const unsigned threads = win::RowThreads();
    const unsigned slots = win::RowSlots(threads);
    // Distances and weights of the triangles round one vertex, for each thread.
    std::vector<double> scratch;
    std::vector<size_t> failed;
    const size_t n = vertices_.size();
    try {
        // Each thread gets one block, distances in the first half and weights in the second, each
        // half as long as the longest list.
        scratch.resize(size_t{2} * largestCount_ * threads);
        failed.resize(slots);
    } catch (const std::bad_alloc &) {
        return kNoWorkMemory;
    }

    // Each pass works out the vertices in chunks on any thread, a chunk stopping at a vertex
    // whose weights are too small; the calling thread reports one progress value per vertex
    // in the vertices' order and meets the failure where the vertex comes. A vertex's
    // derivatives are written by one thread only; the first pass reads the coordinates,
    // values and measures, the second also the first derivatives of every vertex, so it
    // starts when the first has ended.
    auto pass = [&](int32_t base, bool second, ApiErrorCode weightsFailed) {
        ApiErrorCode result = 0;
        win::RunRows(
            Chunks(n), threads,
            [&](uint32_t chunk, unsigned slot, unsigned worker) {
                double *distances = scratch.data() + size_t{2} * largestCount_ * worker;
                double *weights = distances + largestCount_;
                failed[slot] = kNoFailure;
                const size_t end = std::min(n, (chunk + size_t{1}) * kChunk);
                for (size_t v = chunk * kChunk; v < end; ++v) {
                    const bool ok = second ? SecondDerivatives(v, g, distances, weights)
                                           : FirstDerivatives(v, g, distances, weights);
                    if (!ok) {
                        failed[slot] = v;
                        return;
                    }
                }
            },
            [&](uint32_t chunk, unsigned slot) {
                const size_t end = std::min(n, (chunk + size_t{1}) * kChunk);
                for (size_t v = chunk * kChunk; v < end; ++v) {
                    const int32_t value =
                        base + static_cast<int32_t>(std::floor(5.0 * static_cast<double>(v + 1) /
                                                               static_cast<double>(n)));
                    if (!run_.progress.Report(value)) {
                        result = kCancelled;
                        return false;
                    }
                    // The vertices after v in this chunk were not worked out, so the run has to
                    // end here. Progress is reported first, so a cancel at this vertex wins over
                    // the failure.
                    if (failed[slot] == v) {
                        result = weightsFailed;
                        return false;
                    }
                }
                return true;
            });
        return result;
    };
    if (ApiErrorCode code = pass(10, false, kFirstPassWeights))
        return code;
    if (ApiErrorCode code = pass(15, true, kSecondPassWeights))
        return code;
    measures_.reset();
    lists_.clear();
    lists_.shrink_to_fit();
    return 0;
}

// Maps the triangle to (u, v) with P0 at (0, 0), P1 at (1, 0) and P2 at (0, 1). Six values at each
// corner give 18 conditions for the 21 coefficients; the other three hold the slope across each
// side to third degree along it, so that neighbouring patches meet without a crease. The triangle
// must have an area, as dlt is a divisor.
QuinticPatch QuinticSurface::BuildPatch(const Triangle &t) const {
    const VertexDerivatives *c[3] = {&vertices_[t.v[0]], &vertices_[t.v[1]], &vertices_[t.v[2]]};
    const double A = c[1]->x - c[0]->x, B = c[2]->x - c[0]->x;
    const double C = c[1]->y - c[0]->y, D = c[2]->y - c[0]->y;
    const double dlt = A * D - B * C;
    QuinticPatch q;
    q.x0 = c[0]->x;
    q.y0 = c[0]->y;
    q.ap = D / dlt;
    q.bp = -B / dlt;
    q.cp = -C / dlt;
    q.dp = A / dlt;
    double zu[3], zv[3], zuu[3], zuv[3], zvv[3];
    for (int k = 0; k < 3; ++k) {
        const VertexDerivatives &v = *c[k];
        // The chain rule for x = x0 + A u + B v and y = y0 + C u + D v: with A = 2 and C = 0, zu
        // is 2 zx and zuu is 4 zxx.
        zu[k] = A * v.zx + C * v.zy;
        zv[k] = B * v.zx + D * v.zy;
        zuu[k] = A * A * v.zxx + 2 * A * C * v.zxy + C * C * v.zyy;
        zuv[k] = A * B * v.zxx + (A * D + B * C) * v.zxy + C * D * v.zyy;
        zvv[k] = B * B * v.zxx + 2 * B * D * v.zxy + D * D * v.zyy;
    }
    const double p00 = c[0]->z, p10 = zu[0], p01 = zv[0];
    const double p20 = 0.5 * zuu[0], p11 = zuv[0], p02 = 0.5 * zvv[0];
    // What the value, slope and second derivative at P1 still lack after the terms known from P0.
    // For h1 alone the coefficients are 10, -15 and 6: they add 1 to the value, while the slope 30
    // - 60 + 30 stays 0.
    double h1 = c[1]->z - p00 - p10 - p20, h2 = zu[1] - p10 - zuu[0], h3 = zuu[1] - zuu[0];
    const double p30 = 10 * h1 - 4 * h2 + 0.5 * h3;
    const double p40 = -15 * h1 + 7 * h2 - h3;
    const double p50 = 6 * h1 - 3 * h2 + 0.5 * h3;
    h1 = c[2]->z - p00 - p01 - p02;
    h2 = zv[2] - p01 - zvv[0];
    h3 = zvv[2] - zvv[0];
    const double p03 = 10 * h1 - 4 * h2 + 0.5 * h3;
    const double p04 = -15 * h1 + 7 * h2 - h3;
    const double p05 = 6 * h1 - 3 * h2 + 0.5 * h3;
    const double lu = std::sqrt(A * A + C * C), lv = std::sqrt(B * B + D * D);
    const double thxu = std::atan2(C, A), thuv = std::atan2(D, B) - thxu;
    const double csuv = std::cos(thuv);
    // These two cancel the fourth-degree term of the slope across sides P0P1 and P0P2.
    const double p41 = 5 * lv * csuv / lu * p50;
    const double p14 = 5 * lu * csuv / lv * p05;
    h1 = zv[1] - p01 - p11 - p41;
    h2 = zuv[1] - p11 - 4 * p41;
    const double p21 = 3 * h1 - h2, p31 = -2 * h1 + h2;
    h1 = zu[2] - p10 - p11 - p14;
    h2 = zuv[2] - p11 - 4 * p14;
    const double p12 = 3 * h1 - h2, p13 = -2 * h1 + h2;
    // Differences of atan2 results may leave the range from -pi to pi, which does not matter
    // because only their sines and cosines are used.
    const double thus = std::atan2(D - C, B - A) - thxu, thsv = thuv - thus;
    const double aa = std::sin(thsv) / lu, bb = -std::cos(thsv) / lu;
    const double cc = std::sin(thus) / lv, dd = std::cos(thus) / lv;
    const double ac = aa * cc, ad = aa * dd, bc = bb * cc;
    const double g1 = aa * ac * (3 * bc + 2 * ad), g2 = cc * ac * (3 * ad + 2 * bc);
    h1 = -aa * aa * aa * (5 * aa * bb * p50 + (4 * bc + ad) * p41) -
         cc * cc * cc * (5 * cc * dd * p05 + (4 * ad + bc) * p14);
    h2 = 0.5 * zvv[1] - p02 - p12;
    h3 = 0.5 * zuu[2] - p20 - p21;
    // h2 is p22 + p32 and h3 is p22 + p23. Put into the slope condition for side P1P2, g1 p32 + g2
    // p23 = h1, they leave p22 as the only unknown.
    const double p22 = (g1 * h2 + g2 * h3 - h1) / (g1 + g2);
    const double p32 = h2 - p22, p23 = h3 - p22;
    // Evaluate picks coefficients by position, so this order and its indices must change together.
    q.p = {p00, p01, p02, p03, p04, p05, p10, p11, p12, p13, p14,
           p20, p21, p22, p23, p30, p31, p32, p40, p41, p50};
    return q;
}

// Nested multiplication, in v within each power of u. At P0 both u and v are 0 and the result is
// that corner's value. The point is not held to the triangle; outside it the polynomial simply
// continues.
double QuinticPatch::Evaluate(double X, double Y) const {
    const double dx = X - x0, dy = Y - y0;
    const double u = ap * dx + bp * dy, v = cp * dx + dp * dy;
    const auto &P = p;
    // P index: 0..5 P0k, 6..10 P1k, 11..14 P2k, 15..17 P3k, 18..19 P4k, 20 P50.
    return P[0] + v * (P[1] + v * (P[2] + v * (P[3] + v * (P[4] + v * P[5])))) +
           u * (P[6] + v * (P[7] + v * (P[8] + v * (P[9] + v * P[10]))) +
                u * (P[11] + v * (P[12] + v * (P[13] + v * P[14])) +
                     u * (P[15] + v * (P[16] + v * P[17]) + u * (P[18] + v * P[19] + u * P[20]))));
}

} // namespace facet
