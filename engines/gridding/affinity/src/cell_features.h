// Feature vectors of lattice cells: the three weighted composite statistics of the
// standardised grids (weighting modes 0 and 1), or the weighted standardised values
// themselves (mode 2).
#pragma once
#include <cstdint>
#include <vector>

#include "progress.h"
#include "stack_files.h"

namespace affinity {

enum WeightingMode : int32_t { kStatistical = 0, kUser = 1, kNone = 2 };

// Weights divided by the sum of their absolute values; 1/N each when that sum is 0.
void NormaliseWeights(int32_t count, double *weights);

struct CompositeStack {
    std::vector<double> s1, s2, s3; // per cell
};

// S1 = Σ w·z, S2 = Σ w·z², S3 = Σ_(g<h) w_g·w_h·z_g·z_h / P with P = Σ_(g<h) w_g·w_h. Mode 0
// makes the weights 1/N, mode 1 normalises them. Raises 917 (bad range), 916 (P is 0) and
// 256.
void CompositeFeatures(int32_t count, int32_t mode, double *weights,
                       const StandardizedStack &stack, CompositeStack *out, uint32_t start,
                       uint32_t end, ProgressCallback callback);

// The features of the cells as the classifier takes them.
class CellFeatures {
public:
    CellFeatures(int32_t mode, const double *weights, const StandardizedStack &stack,
                 const CompositeStack &composite)
        : mode_(mode), weights_(weights), stack_(stack), composite_(composite) {}
    int32_t Count() const { return mode_ == kNone ? stack_.grids : 3; }
    void Of(size_t cell, double *out) const;

private:
    int32_t mode_;
    const double *weights_;
    const StandardizedStack &stack_;
    const CompositeStack &composite_;
};

} // namespace affinity
