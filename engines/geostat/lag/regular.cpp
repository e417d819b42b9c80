// The experimental variogram of a grid: from every cell, walks along each direction and pairs
// the cell with the value the walk meets at each step.
//
// Stepping (row 0 at ymin, so north is toward larger rows): with theta the azimuth in
// radians, a direction with |tan theta| <= dx/dy steps one row at a time, toward larger rows
// when cos theta > 0 and smaller ones otherwise, the column moving by sin theta / |cos theta|
// x dy/dx per step; its lag is |dy / cos theta|. Any other direction steps one column at a
// time, toward larger columns when sin theta > 0 and smaller ones otherwise, the row moving
// by cos theta / |sin theta| x dx/dy per step; its lag is |dx / sin theta|. Azimuths 0, 90,
// 180 and 270 move along one index only. At step k the walk stands at a fractional position
// between two cells of the row (or column) it reached; the value there is their linear
// interpolation (the cell itself at a whole position). The walk ends when it leaves the grid.
#include <cmath>
#include <new>
#include <vector>

#include "records.h"
#include "results.h"

using ovlag_detail::ClassSums;
using ovlag_detail::kNoValue;
using ovlag_detail::PairTerms;

VariogramRegularly::VariogramRegularly(int nDir, int nVar, const int *measures)
    : VariogramControl(nDir, nVar, measures) {}

VariogramRegularly::VariogramRegularly(int nVar, const int *measures)
    : VariogramControl(nVar, measures) {}

VariogramRegularly::~VariogramRegularly() {
    delete[] lagPerDirection;
}

void VariogramRegularly::FreeMembers() {
    delete[] lagPerDirection;
    lagPerDirection = nullptr;
    VariogramControl::FreeMembers();
}

float *VariogramRegularly::TakeLagPerDirection() {
    float *taken = lagPerDirection;
    lagPerDirection = nullptr;
    return taken;
}

namespace {

struct Walk {
    bool byRows;  // one row per step (else one column)
    int step;     // +1 or -1 along the stepping index
    double drift; // movement of the other index per step
    float lag;
};

Walk WalkOf(float azimuth, float dx, float dy) {
    const double theta = azimuth * M_PI / 180;
    double s = std::sin(theta), c = std::cos(theta);
    // On the axes the walk keeps to one index.
    const double a = std::fmod(std::fmod(static_cast<double>(azimuth), 360.0) + 360.0, 360.0);
    if (a == 0.0 || a == 180.0)
        s = 0.0;
    if (a == 90.0 || a == 270.0)
        c = 0.0;
    Walk w;
    if (c != 0.0 && std::fabs(s / c) <= static_cast<double>(dx) / dy) {
        w.byRows = true;
        w.step = c > 0 ? 1 : -1;
        w.drift = s / std::fabs(c) * dy / dx;
        w.lag = static_cast<float>(std::fabs(dy / c));
    } else {
        w.byRows = false;
        w.step = s > 0 ? 1 : -1;
        w.drift = c / std::fabs(s) * dx / dy;
        w.lag = static_cast<float>(std::fabs(dx / s));
    }
    return w;
}

} // namespace

int VariogramRegularly::VariogramBuilder(const TNet &net) {
    FreeMembers();
    try {
        const int cols = net.cols, rows = net.rows;
        if (!net.z || cols < 1 || rows < 1)
            return -1;
        float **z = net.z;
        float **w = net.second ? net.second : net.z;
        const float blank = net.blank;
        const float dx = static_cast<float>(net.dx), dy = static_cast<float>(net.dy);
        const int count = std::max(cols, rows);
        ClassSums sums(nDirections, nVariables, count);
        lagPerDirection = new float[nDirections];
        std::vector<Walk> walks;
        for (int a = 0; a < nDirections; ++a) {
            walks.push_back(WalkOf(azimuth[a], dx, dy));
            lagPerDirection[a] = walks.back().lag;
        }
        auto isBlank = [blank](float v) { return std::fabs(v - blank) < 1e-5f; };
        auto inLimits = [this](double v) { return v >= trimLow && v <= trimHigh; };
        PairTerms terms{};

        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const float z1 = z[r][c];
                if (isBlank(z1) || !inLimits(z1))
                    continue;
                const float w1 = w[r][c];
                for (int a = 0; a < nDirections; ++a) {
                    const Walk &walk = walks[static_cast<size_t>(a)];
                    for (int k = 1;; ++k) {
                        // The index stepped along, and the fractional position of the other.
                        const int along = (walk.byRows ? r : c) + walk.step * k;
                        const double across = (walk.byRows ? c : r) + walk.drift * k;
                        const int alongSize = walk.byRows ? rows : cols;
                        const int acrossSize = walk.byRows ? cols : rows;
                        if (along < 0 || along >= alongSize || !(across > -1.0))
                            break;
                        const double base = std::floor(across);
                        const int i0 = static_cast<int>(base);
                        const double t = across - base;
                        const int i1 = t > 0.0 ? i0 + 1 : i0;
                        if (i0 < 0 || i1 >= acrossSize)
                            break;
                        auto cell = [&](float **grid, int i) {
                            return walk.byRows ? grid[along][i] : grid[i][along];
                        };
                        const float a0 = cell(z, i0), a1 = cell(z, i1);
                        if (isBlank(a0) || isBlank(a1))
                            continue;
                        const double z2 = (1 - t) * a0 + t * a1;
                        if (!inLimits(z2))
                            continue;
                        const float b0 = cell(w, i0), b1 = cell(w, i1);
                        const double w2 = (1 - t) * b0 + t * b1;
                        ovlag_detail::MeasureTerms(measure, nVariables, z1, z2, w1, w2, true,
                                                   terms);
                        sums.Add(a, k < count ? k : count - 1, z1, z2, terms);
                    }
                }
            }
        }

        ovlag_detail::Finish(sums, measure, true, results, counts);
        for (int d = 0; d < nDirections; ++d)
            for (int v = 0; v < nVariables; ++v)
                for (int k = 0; k < count; ++k)
                    if (counts[d][k] == 0)
                        results[v][d][k] = kNoValue;
        nLags = count;
        return 0;
    } catch (const std::bad_alloc &) {
        FreeMembers();
        return -1;
    }
}
