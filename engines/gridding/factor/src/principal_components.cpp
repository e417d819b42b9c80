/*
 * Turns a correlation matrix into three tables: eigenvectors with their eigenvalues, explained
 * variance, and weights. PrincipalComponentTables runs JacobiEigen, which leaves the eigenvalues
 * on the diagonal of its matrix and collects the rotations as eigenvectors. SortDescending then
 * yields the order by which the vector columns are rearranged to match the values. KeptComponents
 * needs the cumulative percentages of the sorted values, and its count cuts all three tables to
 * the same columns.
 */
#include "principal_components.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "factor_codes.h"
#include "result_tables.h"

namespace factor {
namespace {

double Sign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }

// Applies one plane rotation to a that brings a[p][q] to zero up to rounding, and the same
// rotation to the columns of v. At equal diagonal elements x is fixed at -1, so s = -1/sqrt(2)
// whatever the sign of a[p][q]; with diagonal 1, 1 and a[p][q] = 0.6 the new diagonal is 1.6, 0.4.
void Rotate(Matrix &a, Matrix &v, size_t p, size_t q) {
    const size_t n = a.size();
    // The old values are needed together: a[p][p] is overwritten before a[q][q] and a[p][q] are
    // computed from them.
    const double app = a[p][p], aqq = a[q][q], apq = a[p][q];
    const double t = (app - aqq) * (app - aqq) / 4;
    const double x = t == 0 ? -1.0 : Sign(aqq - app) * apq / std::sqrt(apq * apq + t);
    const double s = x / std::sqrt(2 * (1 + std::sqrt(1 - x * x)));
    const double c = std::sqrt(1 - s * s);
    for (size_t i = 0; i < n; ++i) {
        if (i != p && i != q) {
            const double aip = a[i][p], aiq = a[i][q];
            a[i][p] = a[p][i] = c * aip - s * aiq;
            a[i][q] = a[q][i] = s * aip + c * aiq;
        }
        const double vip = v[i][p], viq = v[i][q];
        v[i][p] = c * vip - s * viq;
        v[i][q] = s * vip + c * viq;
    }
    a[p][p] = c * c * app + s * s * aqq - 2 * c * s * apq;
    a[q][q] = s * s * app + c * c * aqq + 2 * c * s * apq;
    a[p][q] = a[q][p] = (c * c - s * s) * apq + c * s * (app - aqq);
}

} // namespace

// epsilon must be above 0: with last at 0 the threshold would sink to 0 and the loop would not
// end.
void JacobiEigen(double epsilon, Matrix &a, Matrix *vectors, std::vector<double> *values) {
    const size_t n = a.size();
    Matrix &v = *vectors;
    v.assign(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        v[i][i] = 1.0;
    double offDiagonal = 0;
    for (size_t q = 1; q < n; ++q) {
        for (size_t p = 0; p < q; ++p)
            offDiagonal += 2 * a[q][p] * a[q][p];
    }
    // A diagonal matrix skips the sweeps, since threshold and last would both be 0 and the loop
    // endless.
    if (n > 1 && offDiagonal > 0) {
        double threshold = std::sqrt(offDiagonal);
        const double last = epsilon * threshold / static_cast<double>(n);
        do {
            // One sweep per threshold, the final one already below last: with n = 2 and epsilon
            // 1e-6 that makes 21 sweeps.
            threshold /= static_cast<double>(n);
            for (size_t q = 1; q < n; ++q) {
                for (size_t p = 0; p < q; ++p) {
                    if (std::fabs(a[p][q]) > threshold)
                        Rotate(a, v, p, q);
                }
            }
        } while (threshold >= last);
    }
    values->resize(n);
    for (size_t i = 0; i < n; ++i)
        (*values)[i] = a[i][i];
}

void SortDescending(std::vector<double> &values, std::vector<int> *order) {
    order->resize(values.size());
    std::iota(order->begin(), order->end(), 0);
    // The indices are compared through values, which must therefore stay as it is until sorted is
    // filled.
    std::stable_sort(order->begin(), order->end(),
                     [&](int x, int y) { return values[x] > values[y]; });
    std::vector<double> sorted;
    for (int i : *order)
        sorted.push_back(values[i]);
    values = sorted;
}

int KeptComponents(const std::vector<double> &cumulative, double percentage, int32_t requested) {
    const int n = static_cast<int>(cumulative.size());
    if (requested != n)
        return requested;
    for (int i = 0; i < n; ++i) {
        if (cumulative[i] > percentage)
            return i + 1;
    }
    return n;
}

int32_t PrincipalComponentTables(Matrix matrix, const std::vector<std::string> &gridNames,
                                 char **tables, double epsilon, const ComponentSettings &settings,
                                 const Progress &progress) {
    const size_t n = matrix.size();
    progress.Report(0);
    Matrix vectors;
    std::vector<double> values;
    JacobiEigen(epsilon, matrix, &vectors, &values);
    progress.Report(90);
    std::vector<int> order;
    SortDescending(values, &order);
    progress.Report(92);
    Matrix sortedVectors(n, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            sortedVectors[i][j] = vectors[i][static_cast<size_t>(order[j])];
    }
    progress.Report(94);

    std::vector<double> explained(n), cumulative(n);
    for (size_t i = 0; i < n; ++i) {
        // The diagonal of a correlation matrix sums to n and rotations keep that sum, so 1.6 for 2
        // grids is 80 percent.
        explained[i] = values[i] * 100 / static_cast<double>(n);
        cumulative[i] = explained[i] + (i ? cumulative[i - 1] : 0.0);
    }
    // settings.components must lie in 0 ... n: a count other than n comes back unchecked and
    // becomes the length of the slices below.
    const size_t kept =
        static_cast<size_t>(KeptComponents(cumulative, settings.percentage, settings.components));

    std::vector<std::string> eigenColumns = {"#"}, componentColumns = {"#"};
    for (size_t k = 0; k < kept; ++k) {
        eigenColumns.push_back("EVec#" + std::to_string(k));
        componentColumns.push_back("PC#" + std::to_string(k));
    }
    std::vector<std::string> labels;
    Matrix rows;
    for (size_t i = 0; i < n; ++i) {
        labels.push_back("elem#" + std::to_string(i));
        rows.emplace_back(sortedVectors[i].begin(), sortedVectors[i].begin() + kept);
    }
    labels.emplace_back("Eigen_Value");
    rows.emplace_back(values.begin(), values.begin() + kept);
    if (WriteMatrixTable(eigenColumns, tables[0], labels, rows))
        return kTableNotCreated;
    progress.Report(96);

    const Matrix variance = {std::vector<double>(explained.begin(), explained.begin() + kept),
                             std::vector<double>(cumulative.begin(), cumulative.begin() + kept)};
    if (WriteMatrixTable(componentColumns, tables[2], {"Exp_Var", "Cum_Var"}, variance))
        return kTableNotCreated;

    Matrix weights(n, std::vector<double>(kept));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < kept; ++j) {
            // The absolute value keeps the root defined when rounding leaves a tiny negative
            // eigenvalue. An eigenvalue of 1.6 and a vector element of 0.70710678 give 0.89442719.
            double w = std::sqrt(std::fabs(values[j])) * sortedVectors[i][j];
            // A cut-off of 1 or more switches the cut off.
            if (settings.cutOff < 1 && std::fabs(w) < settings.cutOff)
                w = 0;
            weights[i][j] = w;
        }
    }
    if (WriteMatrixTable(componentColumns, tables[1], gridNames, weights))
        return kTableNotCreated;
    progress.Report(100);
    return kOk;
}

} // namespace factor
