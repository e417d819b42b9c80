/*
 * Turns normalised weights and standardised grid values into the numbers a classifier sees for a
 * cell. CompositeFeatures fills three per-cell sums for the whole stack in advance, and
 * CellFeatures then only looks them up, or in mode 2 multiplies on demand. Both work on the
 * caller's own weight array, which is changed in place, so the weights must be normalised before
 * features are read.
 */
#include "cell_features.h"

#include <cmath>

#include "affinity_codes.h"

namespace affinity {

void NormaliseWeights(int32_t count, double *weights) {
    double sum = 0;
    for (int32_t g = 0; g < count; ++g)
        sum += std::fabs(weights[g]);
    // Signs survive: 2, -1, 1 become 0.5, -0.25, 0.25.
    for (int32_t g = 0; g < count; ++g)
        weights[g] = sum == 0 ? 1.0 / count : weights[g] / sum;
}

void CompositeFeatures(int32_t count, int32_t mode, double *weights,
                       const StandardizedStack &stack, CompositeStack *out, uint32_t start,
                       uint32_t end, ProgressCallback callback) {
    const Progress progress = Progress::Part(callback, start, end);
    if (count < 1)
        Raise(kNoPairWeight);
    if (mode == kStatistical) {
        for (int32_t g = 0; g < count; ++g)
            weights[g] = 1.0 / count;
    } else {
        NormaliseWeights(count, weights);
    }
    progress.Report(30);
    const size_t cells = stack.cells;
    out->s1.assign(cells, 0.0);
    out->s2.assign(cells, 0.0);
    out->s3.assign(cells, 0.0);
    for (int32_t g = 0; g < count; ++g) {
        const double *z = stack.Grid(g);
        const double w = weights[g];
        for (size_t k = 0; k < cells; ++k) {
            if (stack.Valid(k)) {
                out->s1[k] += w * z[k];
                out->s2[k] += w * z[k] * z[k];
            }
        }
    }
    progress.Report(60);
    double pairs = 0;
    for (int32_t g = 0; g < count; ++g) {
        for (int32_t h = g + 1; h < count; ++h)
            pairs += weights[g] * weights[h];
    }
    // Happens with a single grid, or with weights such as 1 and 0; the division below needs a
    // nonzero sum.
    if (pairs == 0)
        Raise(kNoPairWeight);
    for (int32_t g = 0; g < count; ++g) {
        for (int32_t h = g + 1; h < count; ++h) {
            // Three equal weights of 1/3 give P = 3/9, so each pair weighs (1/9) / (1/3) = 1/3 and
            // the pair weights add up to 1.
            const double w = weights[g] * weights[h] / pairs;
            const double *zg = stack.Grid(g), *zh = stack.Grid(h);
            for (size_t k = 0; k < cells; ++k)
                out->s3[k] += w * zg[k] * zh[k];
        }
    }
    progress.Report(100);
}

void CellFeatures::Of(size_t cell, double *out) const {
    if (mode_ == kNone) {
        for (int32_t g = 0; g < stack_.grids; ++g)
            out[g] = stack_.Grid(g)[cell] * weights_[g];
        return;
    }
    out[0] = composite_.s1[cell];
    out[1] = composite_.s2[cell];
    out[2] = composite_.s3[cell];
}

} // namespace affinity
