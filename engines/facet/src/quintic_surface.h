// The fifth-order surface: one bivariate quintic per triangle (Akima's coefficients) from
// the value and the first and second derivatives at its corners. The derivatives are
// weighted means over the triangles round each corner, with a slope limit. Coordinates are
// those of the gridding frame, values the TinFile's normalised ones.
#pragma once
#include "gridding_run.h"

#include <array>
#include <memory>
#include <vector>

namespace facet {

struct VertexDerivatives {
    double x = 0, y = 0;
    double zx = 0, zy = 0;
    double zxx = 0, zyy = 0, zxy = 0;
    float z = 0;
};

struct QuinticPatch {
    double ap = 0, bp = 0, cp = 0, dp = 0; // cell offsets to (u, v)
    double x0 = 0, y0 = 0;
    // P00 P01 P02 P03 P04 P05 P10 P11 P12 P13 P14 P20 P21 P22 P23 P30 P31 P32 P40 P41 P50
    std::array<double, 21> p{};
    double Evaluate(double X, double Y) const;
};

class QuinticSurface {
public:
    // weightingFactor above 1 (within 0.001 of 1 it is taken as 1.001), exponent above 0.
    QuinticSurface(GriddingRun &run, double weightingFactor, double weightingExponent);

    // The stages in the order the run calls them; each returns the run's code.
    ApiErrorCode BuildVertexTriangleLists();
    ApiErrorCode MeasureTriangles();
    ApiErrorCode EstimateVertexDerivatives();

    const std::vector<VertexDerivatives> &Vertices() const { return vertices_; }
    QuinticPatch BuildPatch(const Triangle &t) const;

private:
    struct Measure {
        double gx, gy, cx, cy, area;
    };
    double Weight(size_t triangle, double distance, double reach) const;
    // The measures of triangle i.
    void MeasureTriangle(size_t i);
    // The distances to the centroids and the weights of the triangles round vertex v; W.
    double Weigh(size_t v, double *distances, double *weights) const;
    // The derivatives of vertex v; false when its weights add up to less than g.
    bool FirstDerivatives(size_t v, double g, double *distances, double *weights);
    bool SecondDerivatives(size_t v, double g, double *distances, double *weights);

    GriddingRun &run_;
    const double factor_, exponent_;
    std::vector<VertexDerivatives> vertices_;
    std::vector<uint32_t> counts_, starts_, lists_;
    uint32_t largestCount_ = 0;
    std::unique_ptr<Measure[]> measures_;
    double smallestArea_ = 1.0;
};

// Constants of the method.
constexpr double kAreaExponent = 1.75;
constexpr double kLimiterFactor = 2.0;
constexpr double kLimiterCap = 0.3;
constexpr float kClampMargin = 0.3f;

} // namespace facet
