// The tables one experimental variogram fills: per direction and class the pair count, the
// sums of the pairs' two values and of their squares, and one sum per variable; and the
// finishing of those sums into class values.
#pragma once
#include <cstdint>
#include <vector>

#include "ovlag/ovlag.h"

namespace ovlag_detail {

constexpr float kNoValue = -100000.0f;

// The per-pair terms of the measures for first values z1, z2 and second values w1, w2.
struct PairTerms {
    double value[6];
    bool usable[6];
};

struct ClassSums {
    ClassSums(int nDirections, int nVariables, int nLags);

    // Index of (direction, class).
    size_t At(int d, int k) const { return static_cast<size_t>(d) * nLags + k; }
    void Add(int d, int k, double z1, double z2, const PairTerms &terms) {
        const size_t i = At(d, k);
        ++count[i];
        sum1[i] += z1;
        sum2[i] += z2;
        square1[i] += z1 * z1;
        square2[i] += z2 * z2;
        for (int v = 0; v < nVariables; ++v) {
            double &total = term[i * nVariables + v];
            if (terms.usable[v])
                total += terms.value[v];
            else
                ++unusable[i * nVariables + v];
        }
    }

    int nDirections, nVariables, nLags;
    std::vector<int32_t> count;
    std::vector<double> sum1, sum2, square1, square2;
    std::vector<double> term;        // [direction][class][variable]
    std::vector<int32_t> unusable;   // pairs a measure could not use, same layout
};

// The terms of each variable's measure for one pair.
void MeasureTerms(const int32_t *measure, int nVariables, double z1, double z2, double w1,
                  double w2, bool wUsable, PairTerms &terms);

// New results[variable][direction][class] and counts[direction][class] tables from the sums;
// with `byUsable` measures 6 and 7 divide by the pairs they could use.
void Finish(const ClassSums &sums, const int32_t *measure, bool byUsable, float ***&results,
            int32_t **&counts);

} // namespace ovlag_detail
