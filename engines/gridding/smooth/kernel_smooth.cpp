// Kernel smoothing: ovKernelValue and ovKernelSmooth with its passes, the adaptive bandwidth
// and the bias.
#include "kernel_frame.h"

#include "field_units.h"
#include "grid_metadata.h"
#include "point_reader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace smooth {

namespace {

// Stands for "no value" in results of ovKernelValue. Callers compare it in double, before the
// result is narrowed to float.
constexpr double kNone = -3.4028235e38;

// Expects u from 0 to 1, which ovKernelValue ensures. Apart from the Gaussian, each factor makes
// the kernel integrate to 1 over the unit circle: the triangular cone has volume pi / 3, hence 3 /
// pi = 0.9549. The Gaussian is scaled for the whole plane but is cut off at u = 1 here.
double Kernel(int32_t kernel, double u) {
    switch (kernel) {
    case kKernelUnit:
        return 0.31830987732601135;
    case kKernelGaussian:
        return std::exp(-u * u / 2) * 0.15915493866300567;
    case kKernelTriangular:
        return (1 - u) * 0.954929631978034;
    case kKernelEpanechnikov:
        return (1 - u * u) * 0.6366197546520227;
    case kKernelBiWeight:
        return (1 - u * u) * (1 - u * u) * 0.954929631978034;
    case kKernelTriWeight:
        return (1 - u * u) * (1 - u * u) * (1 - u * u) * 1.2732395093040454;
    default:
        return 0;
    }
}

// This table and the two after it are indexed by the kernel code, so KnownKernel must be asked
// first.
constexpr double kVarianceConstant[6] = {0.101321176, 0.050302535, 0.47746482,
                                         0.42441317,  0.57295775,  0.7275654};
const double kBiasConstant[6] = {0.5, 2 * (1 - 3 / (2 * std::sqrt(2.71828))), 0.3, 1.0 / 3,
                                 1.0 / 6, 0.2};
const char *const kKernelName[6] = {"Unit",         "Gaussian",  "Triangular",
                                    "Epanechnikov", "Bi-Weight", "Tri-weight"};

bool KnownKernel(int32_t kernel) { return kernel >= 0 && kernel < 6; }

// The pilot densities of the records from W2 and their bandwidth factors.
void AdaptiveFactors(const T_net_parm &w2, const Points &points, double alpha,
                     SelectedPoint *records, int32_t count) {
    // Works in two steps, because each factor depends on the geometric mean of all the selected
    // densities: first interpolate a density at each record's own point, then derive the factors.
    alpha = std::clamp(alpha, 0.0, 1.0);
    double product = 1;
    int withDensity = 0;
    for (int32_t k = 0; k < count; ++k) {
        SelectedPoint &p = records[k];
        const double xp = points.xy[2 * p.pointNumber], yp = points.xy[2 * p.pointNumber + 1];
        // The lattice may end short of the points' extent, so a point past the last node is held
        // to the last column or row.
        const int c = std::clamp(ovnumerics_detail::TruncToInt((xp - w2.xmin) / w2.dx), 0, w2.cols - 1);
        const int r = std::clamp(ovnumerics_detail::TruncToInt((yp - w2.ymin) / w2.dy), 0, w2.rows - 1);
        const int c1 = std::min(c + 1, w2.cols - 1), r1 = std::min(r + 1, w2.rows - 1);
        const double x0 = w2.xmin + c * w2.dx, y0 = w2.ymin + r * w2.dy;
        // Without a further column or row the fraction is 0, and the point takes the values of the
        // border nodes.
        const double fx = c1 > c ? (xp - x0) / w2.dx : 0, fy = r1 > r ? (yp - y0) / w2.dy : 0;
        const float v00 = w2.z[r][c], v10 = w2.z[r][c1], v01 = w2.z[r1][c], v11 = w2.z[r1][c1];
        const bool ok00 = v00 != w2.blank, ok10 = v10 != w2.blank, ok01 = v01 != w2.blank,
                   ok11 = v11 != w2.blank;
        const int valid = ok00 + ok10 + ok01 + ok11;
        // Marks a record without density; it keeps the factor 1 that the selection gave it.
        p.pilotDensity = -1;
        if (valid < 3)
            continue;
        double f;
        // Bilinear with four valid corners. With three, the plane through them is used, also in
        // the half of the cell next to the blank corner.
        if (valid == 4) {
            f = v00 * (1 - fx) * (1 - fy) + v10 * fx * (1 - fy) + v01 * (1 - fx) * fy + v11 * fx * fy;
        } else if (!ok11) { // the triangle of the lower-left corner's three neighbours
            f = v00 + (v10 - v00) * fx + (v01 - v00) * fy;
        } else if (!ok00) {
            // With v11 = 4, v01 = 2 and v10 = 3, the middle of the cell gets 4 - 1 - 0.5 = 2.5.
            f = v11 + (v01 - v11) * (1 - fx) + (v10 - v11) * (1 - fy);
        } else if (!ok10) {
            f = v01 + (v11 - v01) * fx + (v00 - v01) * (1 - fy);
        } else {
            f = v10 + (v00 - v10) * (1 - fx) + (v11 - v10) * fy;
        }
        p.pilotDensity = static_cast<float>(f);
        product *= p.pilotDensity;
        ++withDensity;
    }
    // The reference is the geometric mean, or 1 when no density was found or the product is not
    // above 0. Densities 2 and 8 give g = 4; with alpha 0.5 their factors are 1.41 and 0.71, so
    // sparse places get a wider bandwidth and dense ones a narrower one.
    const double g = (withDensity > 0 && product > 0) ? std::pow(product, 1.0 / withDensity) : 1;
    for (int32_t k = 0; k < count; ++k)
        if (records[k].pilotDensity > 0)
            records[k].bandwidthFactor = static_cast<float>(std::pow(records[k].pilotDensity / g, -alpha));
}

// Takes the second differences of the first-pass estimate in both directions. At a border the
// missing neighbour is replaced by the node itself, and one blank among the five cells makes the
// result blank. With steps of 1, h = 1, constant 0.5, a node of 2 and four neighbours of 3, the
// sum is 4 and the bias 1.
float NodeBias(const T_net_parm &w1, int c, int r, double h, double biasConstant) {
    const float right = w1.z[r][std::min(c + 1, w1.cols - 1)];
    const float left = w1.z[r][std::max(c - 1, 0)];
    const float above = w1.z[std::min(r + 1, w1.rows - 1)][c];
    const float below = w1.z[std::max(r - 1, 0)][c];
    const float v = w1.z[r][c];
    for (float n : {right, left, above, below, v})
        if (n == w1.blank)
            return w1.blank;
    const double laplace = (above + below - 2.0 * v) / (w1.dy * w1.dy) +
                           (right + left - 2.0 * v) / (w1.dx * w1.dx);
    return static_cast<float>(0.5 * h * h * biasConstant * laplace);
}

struct Arguments {
    const char *pointFile;
    std::string output;
    double cellSize, radius, adaptive;
    int32_t mode, minimum, n, kernel, useValues, variance, bias;
    ProgressCallback progress;
};

// The first pass gives the estimate with a fixed bandwidth per node. A second one runs for
// adaptive bandwidths, which need that estimate as pilot density, or for the bias, which needs its
// neighbouring cells. Nothing is written until the passes are done, so cancelling leaves no
// output.
ApiErrorCode Smooth(const Arguments &a) {
    Points points;
    if (ApiErrorCode rc = ReadPointsSingle(a.pointFile, points))
        return rc;
    const bool earth = IsEarthPointFile(points.header);
    // Without useValues each point weighs 1 and the result is a density of points; otherwise the
    // absolute value is the weight. The change is made in place, and the selector copies these
    // weights into the records.
    for (float &z : points.z)
        z = a.useValues ? std::fabs(z) : 1.0f;
    std::unique_ptr<SelectedPoint[]> records(new (std::nothrow) SelectedPoint[std::max<uint32_t>(points.Count(), 1)]);
    if (!records)
        return kNoMemory;
    const float radius = static_cast<float>(a.radius);
    // Holds for all nodes of a radius search; a nearest search replaces it at each node, as its
    // circle varies.
    double area = SearchAreaTerm(points.header, radius, earth);

    T_net_parm estimate, variance, bias, w1, w2;
    if (ApiErrorCode rc = LayOutGrid(points.header, a.cellSize, estimate))
        return rc;
    // Copied while the estimate is still blank, so that nodes never filled stay blank in these
    // grids too.
    if ((a.variance && !CopyGridDeep(estimate, variance)) || (a.bias && !CopyGridDeep(estimate, bias)))
        return kNoMemory;

    const bool adaptive = a.adaptive > 0;
    const int passes = (adaptive || a.bias) ? 2 : 1;
    // An unknown kernel takes 1 here, but Kernel gives 0 for it, so no node gets a value.
    const double varianceConstant = KnownKernel(a.kernel) ? kVarianceConstant[a.kernel] : 1;
    const double biasConstant = KnownKernel(a.kernel) ? kBiasConstant[a.kernel] : 1;
    PointSelector selector(points, earth);
    // In-radius search: the bandwidth is the radius; closest points: the n-th distance, whose
    // circle in great-circle metres has the area pi h^2.
    auto areaOf = [&](float h) { return earth ? static_cast<double>(3.1415927f) * h * h
                                              : SearchAreaTerm(points.header, h, false); };

    for (int r = 0; r < estimate.rows; ++r) {
        if (ApiErrorCode rc = ReportRowProgress(estimate, passes, 1, r, a.progress))
            return rc;
        for (int c = 0; c < estimate.cols; ++c) {
            // A nearest search writes the n-th distance into h, so each node starts again from the
            // radius.
            float h = radius;
            const int32_t count = selector.Select(NodeX(estimate, c), NodeY(estimate, r), h,
                                                  static_cast<uint32_t>(a.minimum),
                                                  static_cast<uint32_t>(a.n), a.mode, records.get());
            if (count <= 0)
                continue;
            if (a.mode == 0)
                area = areaOf(h);
            const double value = ovKernelValue(a.kernel, h, static_cast<float>(area), records.get(), count);
            estimate.z[r][c] = static_cast<float>(value);
            // Uses the estimate as computed, before Normalize. In an adaptive run this waits for
            // the second pass, which yields the final estimate.
            if (!adaptive && a.variance && value != kNone)
                variance.z[r][c] = static_cast<float>(value * varianceConstant / (count * static_cast<double>(h) * h));
        }
    }
    estimate.minZmax();
    estimate.Normalize();
    if (a.variance && !adaptive) {
        variance.minZmax();
        variance.Normalize();
    }
    // The copies are taken before the second pass because an adaptive run overwrites the estimate
    // cell by cell. Reading it directly would mix old and new values in the bias and the pilot
    // densities.
    if (a.bias && !CopyGridDeep(estimate, w1))
        return kNoMemory;
    if (adaptive) {
        if (!CopyGridDeep(estimate, w2))
            return kNoMemory;
        w2.minZmax();
        w2.Normalize();
    }

    if (passes == 2) {
        for (int r = 0; r < estimate.rows; ++r) {
            if (ApiErrorCode rc = ReportRowProgress(estimate, passes, 2, r, a.progress))
                return rc;
            for (int c = 0; c < estimate.cols; ++c) {
                float h = radius;
                // The selection is repeated since records holds one node at a time.
                const int32_t count = selector.Select(NodeX(estimate, c), NodeY(estimate, r), h,
                                                      static_cast<uint32_t>(a.minimum),
                                                      static_cast<uint32_t>(a.n), a.mode, records.get());
                if (count > 0 && adaptive) {
                    if (a.mode == 0)
                        area = areaOf(h);
                    // Must stand between the two calls: Select resets the factors to 1 and
                    // ovKernelValue reads them.
                    AdaptiveFactors(w2, points, a.adaptive, records.get(), count);
                    const double value = ovKernelValue(a.kernel, h, static_cast<float>(area), records.get(), count);
                    estimate.z[r][c] = static_cast<float>(value);
                    if (a.variance && value != kNone)
                        variance.z[r][c] = static_cast<float>(value * varianceConstant / (count * static_cast<double>(h) * h));
                }
                // Here h is the node's own bandwidth, which in a nearest search is the n-th
                // distance. Where the first pass left a blank, NodeBias gives a blank.
                if (a.bias)
                    bias.z[r][c] = NodeBias(w1, c, r, h, biasConstant);
            }
        }
        // The new cells need their range and normalisation again; with the bias alone the estimate
        // has not changed since the first pass.
        if (adaptive) {
            estimate.minZmax();
            estimate.Normalize();
            if (a.variance) {
                variance.minZmax();
                variance.Normalize();
            }
        }
        if (a.bias) {
            bias.minZmax();
            bias.Normalize();
        }
    }

    if (ApiErrorCode rc = WriteSmoothGrid(a.output, points.header, estimate))
        return rc;
    field::Metadata meta(CompanionName(a.output), "Kernel Smoothing (3.0)", points.header);
    meta.Text(7, field::FieldText(points.header.zColumn, sizeof points.header.zColumn));
    meta.Real(8, static_cast<float>(a.cellSize));
    meta.Text(2300, a.mode == 1 ? "Radius Search" : "Nearest Neighbors");
    meta.Text(2301, KnownKernel(a.kernel) ? kKernelName[a.kernel] : "");
    meta.Integer(14, a.minimum);
    if (a.mode == 1)
        meta.Real(9, a.radius);
    else
        meta.Integer(15, a.n);
    if (adaptive)
        meta.Real(2302, a.adaptive);
    meta.Close();
    // The estimate and its metadata are already written at this point and stay in place if one of
    // the extra grids fails.
    if (a.variance)
        if (ApiErrorCode rc = WriteSmoothGrid(SuffixedOutputName(a.output, "_Variance"), points.header, variance))
            return rc;
    if (a.bias)
        if (ApiErrorCode rc = WriteSmoothGrid(SuffixedOutputName(a.output, "_Bias"), points.header, bias))
            return rc;
    return 0;
}

} // namespace

} // namespace smooth

// Averages the kernel weights over the records that contribute, not over count, and divides by the
// area term. A record at distance 5 with h = 10 and factor 2 has e = 0.25; the triangular kernel
// gives 0.716, and dividing by the factor squared leaves 0.179. Null records count as none.
double ovKernelValue(int32_t kernel, float h, float areaTerm, const SelectedPoint *records,
                     int32_t count) {
    double sum = 0;
    int contributing = 0;
    for (int32_t k = 0; records && k < count; ++k) {
        const double factor = records[k].bandwidthFactor;
        const double e = records[k].distance / (static_cast<double>(h) * factor);
        // The negated form also drops NaN, which arises when the n nearest points all coincide
        // with the node: distance and h are then both 0.
        if (!(e <= 1))
            continue;
        sum += smooth::Kernel(kernel, e) * records[k].z / (factor * factor);
        ++contributing;
    }
    // A sum this small counts as no value at all. The test also catches NaN and keeps the division
    // from meeting a zero count.
    if (contributing == 0 || !(sum > 1e-35))
        return smooth::kNone;
    return sum / (contributing * static_cast<double>(areaTerm));
}

ApiErrorCode ovKernelSmooth(const char *pointFile, const char *output, double cellSize,
                            double radius, double adaptiveExponent, int32_t mode,
                            int32_t minimumPoints, int32_t N, int32_t kernel, int32_t useValues,
                            int32_t varianceGrid, int32_t biasGrid, ProgressCallback progress) {
    ApiErrorCode rc;
    // A null output name becomes an empty string, as a std::string must not be built from null;
    // running out of memory is turned into a code.
    try {
        rc = smooth::Smooth({pointFile, output ? output : "", cellSize, radius, adaptiveExponent,
                             mode, minimumPoints, N, kernel, useValues, varianceGrid, biasGrid,
                             progress});
    } catch (const std::bad_alloc &) {
        rc = smooth::kNoMemory;
    }
    return smooth::Report(rc);
}

// Distances are planar here, whatever the coordinates mean. In mode 0 the n-th distance is written
// back to radius and selected needs room for N records; in other modes it needs room for
// pointCount.
int32_t ovSelectPoints(float x, float y, const float *xy, const float *z, uint32_t pointCount,
                       float *radius, uint32_t minimum, uint32_t N, int32_t mode,
                       SelectedPoint *selected) {
    if (!xy || !z || !radius || !selected)
        return -1;
    return smooth::SelectByScan(x, y, xy, z, pointCount, false, *radius, minimum, N, mode, selected);
}
