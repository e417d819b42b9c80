#include "correlation.h"

#include <cmath>

#include "factor_codes.h"
#include "result_tables.h"
#include "work_files.h"

namespace factor {
namespace {

// A dot product in four running sums, which the processor keeps going side by side.
double Dot(const double *a, const double *b, size_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

} // namespace

int32_t CorrelationMatrix(GridStack &stack, const Progress &progress, Matrix *matrix) {
    const size_t n = static_cast<size_t>(stack.Count());
    const size_t ncols = static_cast<size_t>(stack.Columns());
    const int32_t nrows = stack.Rows();
    std::vector<double> values(n * ncols);
    std::vector<uint8_t> mask(ncols);
    std::vector<double> weight(ncols); // 1 where every grid has a value, else 0
    progress.Report(2);

    // The sums are taken of the values less each grid's first valid value: the same mean and
    // variance, without the loss of digits that large values with small differences would
    // suffer, and exactly 0 for a constant grid. Each row is summed on its own first.
    std::vector<double> shift(n, 0.0), sum(n, 0.0), squares(n, 0.0);
    bool shifted = false;
    int64_t valid = 0;
    for (int32_t r = 0; r < nrows; ++r) {
        if (const int32_t failed = stack.ReadRow(r, values.data(), mask.data()))
            return failed;
        for (size_t i = 0; i < ncols; ++i) {
            weight[i] = mask[i];
            valid += mask[i];
            if (!shifted && mask[i]) {
                for (size_t g = 0; g < n; ++g)
                    shift[g] = values[g * ncols + i];
                shifted = true;
            }
        }
        for (size_t g = 0; g < n; ++g) {
            const double *v = values.data() + g * ncols;
            const double k = shift[g];
            double rowSum = 0, rowSquares = 0;
            for (size_t i = 0; i < ncols; ++i) {
                const double d = (v[i] - k) * weight[i];
                rowSum += d;
                rowSquares += d * d;
            }
            sum[g] += rowSum;
            squares[g] += rowSquares;
        }
        progress.Report(r * 60 / nrows + 2);
    }
    if (valid == 0)
        return kNoVariance;
    std::vector<double> mean(n), deviation(n);
    for (size_t g = 0; g < n; ++g) {
        const double m = sum[g] / static_cast<double>(valid);
        const double variance = squares[g] / static_cast<double>(valid) - m * m;
        if (!(variance > 0))
            return kNoVariance;
        mean[g] = m + shift[g];
        deviation[g] = std::sqrt(variance);
    }

    Matrix &a = *matrix;
    a.assign(n, std::vector<double>(n, 0.0));
    for (size_t g = 0; g < n; ++g)
        a[g][g] = 1.0;
    // Standardised values, 0 where a grid lacks a value, so that those cells add nothing.
    std::vector<double> z(n * ncols);
    for (int32_t r = 0; r < nrows; ++r) {
        if (const int32_t failed = stack.ReadRow(r, values.data(), mask.data()))
            return failed;
        for (size_t i = 0; i < ncols; ++i)
            weight[i] = mask[i];
        for (size_t g = 0; g < n; ++g) {
            const double *v = values.data() + g * ncols;
            double *out = z.data() + g * ncols;
            const double m = mean[g], scale = 1 / deviation[g];
            for (size_t i = 0; i < ncols; ++i)
                out[i] = (v[i] - m) * scale * weight[i];
        }
        for (size_t g = 0; g < n; ++g) {
            const double *zg = z.data() + g * ncols;
            for (size_t h = g + 1; h < n; ++h) {
                a[g][h] += Dot(zg, z.data() + h * ncols, ncols);
            }
        }
        progress.Report(r * 40 / nrows + 65);
    }
    for (size_t g = 0; g < n; ++g) {
        for (size_t h = g + 1; h < n; ++h) {
            a[g][h] /= static_cast<double>(valid);
            a[h][g] = a[g][h];
        }
    }
    return kOk;
}

int32_t CorrelationPass(GridStack &stack, const std::vector<std::string> &gridPaths,
                        const char *outTab, const Progress &progress) {
    Matrix matrix;
    if (const int32_t failed = CorrelationMatrix(stack, progress, &matrix))
        return failed;
    std::vector<std::string> names;
    for (const std::string &path : gridPaths)
        names.push_back(GridNameOf(path));
    names = TableColumnNames(names);
    std::vector<std::string> columns = {"#"};
    columns.insert(columns.end(), names.begin(), names.end());
    // The grids are let go before the table is written, so that a table of the same name as
    // a grid's companion is never written while that grid is open.
    if (const int32_t failed = stack.Release())
        return failed;
    if (const int32_t failed = WriteMatrixTable(columns, outTab, names, matrix))
        return failed;
    progress.Report(97);
    progress.Report(100);
    return kOk;
}

int32_t ReadCorrelationMatrix(TableHandle table, Matrix *matrix, std::vector<std::string> *names) {
    const int32_t n = TableRowCount(table, nullptr);
    if (n < 0 || !ReadValueColumnNames(table, names) || static_cast<int32_t>(names->size()) < n)
        return kCorrelationTableNotOpened;
    names->resize(static_cast<size_t>(n));
    matrix->assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadRowNumbers(table, i + 1, 1, n, (*matrix)[i].data()))
            return kCorrelationTableNotOpened;
    }
    return kOk;
}

} // namespace factor
