// Fitting a single-structure model with a nugget to an experimental variogram: fourteen
// bounded pattern searches (seven shapes, the nugget held at 0 or free), the best misfit wins.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "ovnumerics/linalg.h"
#include "records.h"
#include "results.h"

namespace {

// The data of the fit in progress, for the objective: one fit at a time in the process.
struct FitData {
    std::vector<double> x, y;
    double yMean = 0;
    int type = 1;
};
FitData g_fit;

// The shape of `type` at distance h for the parameter `range` (the exponent of the power
// type, lowered to 2 when above).
double FitShape(int type, double h, double range) {
    if (type == 4)
        return std::pow(h, std::min(range, 2.0));
    const double x = h / range;
    switch (type) {
    case 1:
        return x < 1 ? x * (3 - x * x) / 2 : 1;
    case 2:
        return 1 - std::exp(-x);
    case 3:
        return 1 - std::exp(-x * x);
    case 5:
        return x >= 1e-10 ? 1 - std::sin(x) / x : 0;
    case 6:
        return x < 1 ? 2 * x - x * x : 1;
    case 7:
        return x * x / (1 + x * x);
    default:
        return 0;
    }
}

// A fitted candidate: nugget, sill, range and misfit.
struct Candidate {
    double p[3];
    double misfit;
};

} // namespace

// misfit = sum of squared differences / (n - 1) / yMean^2; always goes on.
int FitObjective(vectN &p, double &misfit) {
    const size_t n = g_fit.x.size();
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double model = p.v[0] + p.v[1] * FitShape(g_fit.type, g_fit.x[i], p.v[2]);
        total += (model - g_fit.y[i]) * (model - g_fit.y[i]);
    }
    misfit = total / static_cast<double>(n - 1) / (g_fit.yMean * g_fit.yMean);
    return 1;
}

// Runs the fourteen searches into candidates[2 (type - 1) + case]; 1 when at least one ran. A
// search that HookeJeeves refuses (its start outside its bounds: the power shape's start sill
// yMax / xLast lies above its bound yMax / xLast^0.1 when xLast is below 1, the lower range
// bound 0.1 of types 4 to 7 above a small xPrev) leaves its candidate out with an infinite
// misfit, so that small coordinate extents still get a model from the other shapes.
int FitStructures(const std::vector<double> &x, const std::vector<double> &y,
                  Candidate *candidates) {
    const size_t n = y.size();
    if (n < 2)
        return 0;
    g_fit.x = x;
    g_fit.y = y;
    double yMax = 0, total = 0;
    for (double v : y) {
        yMax = std::max(yMax, v);
        total += v;
    }
    g_fit.yMean = total / static_cast<double>(n);
    const double xLast = x[n - 1], xPrev = x[n - 2];
    const double tolerance = static_cast<double>(0.001f);
    int fitted = 0;
    for (int type = 1; type <= 7; ++type) {
        const bool power = type == 4;
        const double s0 = power ? yMax / xLast : yMax / 2;
        const double r0 = power ? 1.0 : xPrev;
        for (int freeNugget = 0; freeNugget <= 1; ++freeNugget) {
            double start[3] = {0, s0, r0};
            double step[3] = {freeNugget ? yMax / 64 : 0, s0 / 64, r0 / 64};
            double lo[3] = {0, 0, type >= 4 ? 0.1 : r0 / 4};
            double hi[3] = {freeNugget ? yMax / 2 : 0, power ? yMax / std::pow(xLast, 0.1) : yMax,
                            power ? 2.0 : xLast};
            Candidate &slot = candidates[2 * (type - 1) + freeNugget];
            vectN best(3, slot.p);
            int iterations = 0;
            g_fit.type = type;
            if (HookeJeeves(FitObjective, vectN(3, start), vectN(3, step), vectN(3, lo),
                            vectN(3, hi), best, tolerance, slot.misfit, 4, iterations))
                ++fitted;
            else
                slot.misfit = std::numeric_limits<double>::infinity();
        }
    }
    return fitted > 0 ? 1 : 0;
}

VariogramModel::VariogramModel(float ***values, int, int count, float l) {
    Allocate();
    nStructures = 1;
    nugget = 0.05f;
    type[0] = 1;
    range[0] = 10;
    sill[0] = 32;
    angle[0] = 0;
    ratio[0] = 1;
    anisotropic = 0;
    status = 2;
    // Class i lies at distance i x lag; classes without a value are left out.
    std::vector<double> x, y;
    if (values && values[0] && values[0][0])
        for (int i = 1; i < count; ++i)
            if (values[0][0][i] != ovlag_detail::kNoValue) {
                x.push_back(static_cast<double>(i) * l);
                y.push_back(values[0][0][i]);
            }
    Candidate candidates[14] = {};
    if (x.size() < 2 || !FitStructures(x, y, candidates))
        return;
    // The Gaussian shape without a nugget keeps a small one.
    if (std::isfinite(candidates[4].misfit))
        candidates[4].p[0] = 0.01 * candidates[4].p[1];
    int winner = 0;
    for (int c = 1; c < 14; ++c)
        if (candidates[c].misfit < candidates[winner].misfit)
            winner = c;
    nugget = static_cast<float>(candidates[winner].p[0]);
    sill[0] = static_cast<float>(candidates[winner].p[1]);
    range[0] = static_cast<float>(candidates[winner].p[2]);
    type[0] = winner / 2 + 1;
    status = 0;
}

OVDataFitted *VariogramModeling(float ***values, const VCData *data) {
    if (!data)
        return nullptr;
    try {
        VariogramModel model(values, data->nDirections, data->nLags, data->lag);
        if (model.sill[0] < 0.0001f)
            model.sill[0] = 0.0001f;
        auto *fitted = new OVDataFitted();
        OVDFromModel(&model, fitted);
        return fitted;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
