// Class sums and their finishing into variogram values.
#include "results.h"

#include <algorithm>
#include <cmath>

namespace ovlag_detail {

ClassSums::ClassSums(int nDir, int nVar, int n)
    : nDirections(nDir), nVariables(nVar), nLags(n),
      count(static_cast<size_t>(nDir) * n), sum1(count.size()), sum2(count.size()),
      square1(count.size()), square2(count.size()), term(count.size() * nVar),
      unusable(count.size() * nVar) {}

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
        case 3:
        case 4:
            t = z1 * z2;
            break;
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
            const size_t i = s.At(d, k);
            const int32_t n = s.count[i];
            counts[d][k] = n;
            if (n == 0)
                continue;
            const double m1 = s.sum1[i] / n, m2 = s.sum2[i] / n;
            const double sd1 = std::sqrt(std::max(s.square1[i] / n - m1 * m1, 0.0));
            const double sd2 = std::sqrt(std::max(s.square2[i] / n - m2 * m2, 0.0));
            for (int v = 0; v < s.nVariables; ++v) {
                const size_t t = i * s.nVariables + v;
                int32_t divisor = n;
                if (byUsable && (measure[v] == 6 || measure[v] == 7))
                    divisor = n - s.unusable[t];
                double value = divisor > 0 ? s.term[t] / divisor : 0.0;
                switch (measure[v]) {
                case 3:
                    value -= m1 * m2;
                    break;
                case 4:
                    value = sd1 * sd2 < 1e-5 ? 0.0 : (value - m1 * m2) / (sd1 * sd2);
                    break;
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
