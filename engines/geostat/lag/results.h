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

// One slot per (direction, class): the pair count, the sums of the two values and of their
// squares, then per variable the sum of its terms and the number of pairs it could not use.
struct ClassSums {
    // `spare` more direction rows take what no direction keeps (the pair loop adds into them
    // instead of branching); they are not finished.
    ClassSums(int nDirections, int nVariables, int nLags, int spare = 0);

    double *Slot(int d, int k) {
        return slots.data() + (static_cast<size_t>(d) * nLags + k) * stride;
    }
    const double *Slot(int d, int k) const {
        return slots.data() + (static_cast<size_t>(d) * nLags + k) * stride;
    }
    void Add(int d, int k, double z1, double z2, const PairTerms &terms) {
        double *s = Slot(d, k);
        s[0] += 1;
        s[1] += z1;
        s[2] += z2;
        s[3] += z1 * z1;
        s[4] += z2 * z2;
        for (int v = 0; v < nVariables; ++v) {
            if (terms.usable[v])
                s[5 + v] += terms.value[v];
            else
                s[5 + nVariables + v] += 1;
        }
    }

    int nDirections, nVariables, nLags;
    size_t stride;
    std::vector<double> slots;
};

// The terms of each variable's measure for one pair.
void MeasureTerms(const int32_t *measure, int nVariables, double z1, double z2, double w1,
                  double w2, bool wUsable, PairTerms &terms);

// New results[variable][direction][class] and counts[direction][class] tables from the sums;
// with `byUsable` measures 6 and 7 divide by the pairs they could use.
void Finish(const ClassSums &sums, const int32_t *measure, bool byUsable, float ***&results,
            int32_t **&counts);

} // namespace ovlag_detail
