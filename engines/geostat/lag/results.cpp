// Class sums and their finishing into variogram values.
#include "results.h"

#include <algorithm>
#include <cmath>

namespace ovlag_detail {

// Each slot is 5 shared cells plus two per variable. With nVar = 2 the stride is 9: cells 5 and 6
// sum the terms, 7 and 8 count the unusable pairs. `slots` is sized from `stride`, so `stride`
// must stay declared before it.
ClassSums::ClassSums(int nDir, int nVar, int n, int spare)
    : nDirections(nDir), nVariables(nVar), nLags(n), stride(5 + 2 * static_cast<size_t>(nVar)),
      slots(static_cast<size_t>(nDir + spare) * n * stride) {}

// Yields raw terms; halving, centring and normalising wait for Finish, since they need class
// totals. nVariables may not exceed 6, the size of the PairTerms arrays.
void MeasureTerms(const int32_t *measure, int nVariables, double z1, double z2, double w1,
                  double w2, bool wUsable, PairTerms &terms) {
    for (int v = 0; v < nVariables; ++v) {
        double t = 0.0;
        bool usable = true;
        switch (measure[v]) {
        case 2:
            usable = wUsable;
            t = (z2 - z1) * (w2 - w1);
            break;
        // Both measures sum the plain product; Finish subtracts the product of the means and, for
        // 4, divides by the deviations.
        case 3:
        case 4:
            t = z1 * z2;
            break;
        // The difference is taken relative to the pair's mean, so a sum near zero has to be
        // rejected. For z1 = 3 and z2 = 1, r = 4 / 4 = 1.
        case 6:
            usable = std::fabs(z1 + z2) > 1e-5;
            if (usable) {
                const double r = 2 * (z1 - z2) / (z1 + z2);
                t = r * r;
            }
            break;
        case 7:
            usable = z1 > 1e-5 && z2 > 1e-5;
            if (usable) {
                const double r = std::log(z1) - std::log(z2);
                t = r * r;
            }
            break;
        case 8:
            t = std::sqrt(std::fabs(z1 - z2));
            break;
        case 9:
            t = std::fabs(z1 - z2);
            break;
        default: // 1 and 5, and any other code
            t = (z1 - z2) * (z1 - z2);
            break;
        }
        terms.value[v] = t;
        terms.usable[v] = usable;
    }
}

// The caller receives ownership of every new[] array. The extra entry in the outer tables stays
// null and marks their end.
void Finish(const ClassSums &s, const int32_t *measure, bool byUsable, float ***&results,
            int32_t **&counts) {
    results = new float **[s.nVariables + 1]();
    for (int v = 0; v < s.nVariables; ++v) {
        results[v] = new float *[s.nDirections]();
        for (int d = 0; d < s.nDirections; ++d)
            results[v][d] = new float[s.nLags]();
    }
    counts = new int32_t *[s.nDirections + 1]();
    for (int d = 0; d < s.nDirections; ++d) {
        counts[d] = new int32_t[s.nLags];
        for (int k = 0; k < s.nLags; ++k) {
            const double *slot = s.Slot(d, k);
            const int32_t n = static_cast<int32_t>(slot[0]);
            counts[d][k] = n;
            // An empty class keeps the zeros its results were allocated with, and the divisions
            // below never see n = 0.
            if (n == 0)
                continue;
            const double m1 = slot[1] / n, m2 = slot[2] / n;
            // Rounding can push the variance of nearly equal values slightly below zero, which
            // would make the root NaN.
            const double sd1 = std::sqrt(std::max(slot[3] / n - m1 * m1, 0.0));
            const double sd2 = std::sqrt(std::max(slot[4] / n - m2 * m2, 0.0));
            for (int v = 0; v < s.nVariables; ++v) {
                // With 10 pairs of which 3 were unusable, the divisor is 7; when it reaches 0 the
                // value becomes 0.
                int32_t divisor = n;
                if (byUsable && (measure[v] == 6 || measure[v] == 7))
                    divisor = n - static_cast<int32_t>(slot[5 + s.nVariables + v]);
                double value = divisor > 0 ? slot[5 + v] / divisor : 0.0;
                switch (measure[v]) {
                case 3:
                    value -= m1 * m2;
                    break;
                case 4:
                    value = sd1 * sd2 < 1e-5 ? 0.0 : (value - m1 * m2) / (sd1 * sd2);
                    break;
                // Half the mean squared difference over the squared class mean: m1 = 2, m2 = 4 and
                // a mean square of 1.8 give 1.8 / (2 * 9) = 0.1.
                case 5: {
                    const double middle = (m1 + m2) / 2;
                    value = middle * middle < 1e-5 ? 0.0 : value / (2 * middle * middle);
                    break;
                }
                default:
                    value /= 2;
                    break;
                }
                results[v][d][k] = static_cast<float>(value);
            }
        }
    }
}

} // namespace ovlag_detail
