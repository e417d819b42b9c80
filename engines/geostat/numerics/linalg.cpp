// Vector and matrix operators, the Gauss-Jordan solver and the Hooke-Jeeves search.
#include "ovnumerics/linalg.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

vectN &vectN::operator=(const vectN &b) {
    if (this != &b)
        for (int i = 0; i < b.n; ++i)
            v[i] = b.v[i];
    return *this;
}

vectN &operator+=(vectN &a, const vectN &b) {
    for (int i = 0; i < a.n; ++i)
        a.v[i] += b.v[i];
    return a;
}

vectN &operator-=(vectN &a, const vectN &b) {
    for (int i = 0; i < a.n; ++i)
        a.v[i] -= b.v[i];
    return a;
}

vectN &operator*=(vectN &a, double k) {
    for (int i = 0; i < a.n; ++i)
        a.v[i] *= k;
    return a;
}

double operator*(const vectN &a, const vectN &b) {
    double total = 0.0;
    for (int i = 0; i < a.n; ++i)
        total += a.v[i] * b.v[i];
    return total;
}

matrNl_Nc &matrNl_Nc::operator=(const matrNl_Nc &b) {
    if (this != &b)
        for (int i = 0; i < b.rows; ++i)
            for (int j = 0; j < b.cols; ++j)
                row[i][j] = b.row[i][j];
    return *this;
}

vectN &operator*=(vectN &v, const matrNl_Nc &m) {
    const int n = v.n;
    if (n < 1 || m.rows != n || m.cols < n)
        return v;
    std::unique_ptr<double[]> product(new (std::nothrow) double[n]);
    if (!product)
        return v;
    for (int i = 0; i < n; ++i) {
        double total = 0.0;
        for (int j = 0; j < n; ++j)
            total += m.row[i][j] * v.v[j];
        product[i] = total;
    }
    for (int i = 0; i < n; ++i)
        v.v[i] = product[i];
    return v;
}

namespace {

// Column scales of systems up to this size live on the stack.
constexpr int kStackScales = 64;

// row[j] -= f * top[j] for j in [from, to): two distinct rows, so the loop vectorises.
void SubtractRow(double *__restrict row, const double *__restrict top, double f, int from, int to) {
    for (int j = from; j < to; ++j)
        row[j] -= f * top[j];
}

} // namespace

int GaussJordan(matrNl_Nc &m) {
    const int n = m.rows;
    const int c = m.cols;
    if (n >= c)
        return 1;
    if (n <= 0)
        return 2;
    double stackScales[kStackScales];
    std::unique_ptr<double[]> heapScales;
    double *scale = stackScales;
    if (n > kStackScales) {
        heapScales.reset(new (std::nothrow) double[n]);
        if (!heapScales)
            return 3;
        scale = heapScales.get();
    }
    double **a = m.row;

    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += std::fabs(a[i][j]);
        if (s < 1e-40)
            return 4;
        for (int j = 0; j < c; ++j)
            a[i][j] /= s;
    }
    // The column sums are gathered row by row (each in the order of its rows) and applied row
    // by row; a column whose sum is too small ends the scaling there, the columns before it
    // divided.
    for (int j = 0; j < n; ++j)
        scale[j] = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            scale[j] += std::fabs(a[i][j]);
    int scaled = 0;
    while (scaled < n && !(scale[scaled] < 1e-12))
        ++scaled;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < scaled; ++j)
            a[i][j] /= scale[j];
    if (scaled < n)
        return 5;

    for (int i = 0; i < n; ++i) {
        int pivotRow = i;
        double largest = std::fabs(a[i][i]);
        for (int r = i + 1; r < n; ++r) {
            const double size = std::fabs(a[r][i]);
            if (size > largest) {
                largest = size;
                pivotRow = r;
            }
        }
        if (largest < 1e-40)
            return 6;
        // Columns before i are zero in the pivot row and in every row but their own pivot's,
        // so the division, the exchange and the elimination start at column i.
        double *pivot = a[pivotRow];
        const double p = pivot[i];
        for (int j = i; j < c; ++j)
            pivot[j] /= p;
        if (pivotRow != i) {
            double *target = a[i];
            for (int j = i; j < c; ++j) {
                const double keep = target[j];
                target[j] = pivot[j];
                pivot[j] = keep;
            }
        }
        const double *top = a[i];
        for (int r = 0; r < n; ++r) {
            if (r == i)
                continue;
            const double f = a[r][i];
            if (f != 0.0)
                SubtractRow(a[r], top, f, i, c);
        }
    }

    for (int r = 0; r < n; ++r)
        for (int j = n; j < c; ++j)
            a[r][j] /= scale[r];
    return 0;
}

namespace {

// The search's working vectors in one block: x, t, s, r, the explored point e and the base b.
struct SearchState {
    explicit SearchState(int n) : n(n), storage(new (std::nothrow) double[6 * n]) {}
    bool ok() const { return storage != nullptr; }
    double *part(int k) { return storage.get() + k * n; }
    int n;
    std::unique_ptr<double[]> storage;
};

} // namespace

int HookeJeeves(HookeJeevesObjective objective, const vectN &start, const vectN &step,
                const vectN &lo, const vectN &hi, vectN &best, double eps, double &fbest,
                int maxIter, int &iterations) {
    const int n = start.n;
    if (!objective || n <= 0 || step.n != n || lo.n != n || hi.n != n || best.n < n ||
        !(eps >= 1e-40) || maxIter <= 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        if (!(lo.v[i] <= start.v[i] && start.v[i] <= hi.v[i]))
            return 0;
        if (!(step.v[i] >= 0.0 && step.v[i] <= hi.v[i] - lo.v[i]))
            return 0;
    }
    SearchState state(n);
    if (!state.ok())
        return 0;
    double *t = state.part(1);
    double *s = state.part(2);
    double *r = state.part(3);
    vectN x(n, state.part(0));
    vectN e(n, state.part(4));
    vectN b(n, state.part(5));

    double measure = 0.0;
    for (int i = 0; i < n; ++i) {
        r[i] = hi.v[i] - lo.v[i];
        if (r[i] > 1e-40) {
            t[i] = (start.v[i] - lo.v[i]) / r[i];
            s[i] = step.v[i] / r[i];
        } else {
            t[i] = 1.0;
            s[i] = 0.0;
        }
        measure += s[i] * s[i];
    }
    measure = std::sqrt(measure);

    x = start;
    if (!objective(x, fbest))
        return 0;
    best = x;
    b = x;
    iterations = 0;
    int sinceImprovement = 0;

    // Every evaluation: a value below the best so far becomes the best.
    auto evaluate = [&](double &f) {
        if (!objective(x, f))
            return false;
        if (f < fbest) {
            fbest = f;
            best = x;
            sinceImprovement = 0;
        }
        return true;
    };

    while (sinceImprovement < maxIter && measure > eps) {
        double current;
        if (!evaluate(current))
            return 0;
        for (int i = 0; i < n; ++i) {
            const double f0 = current;
            const double t0 = t[i];
            const double x0 = x.v[i];
            double f;
            t[i] = std::min(t0 + s[i], 1.0);
            x.v[i] = t[i] * r[i] + lo.v[i];
            if (!evaluate(f))
                return 0;
            if (f > f0) {
                t[i] = std::max(t0 - s[i], 0.0);
                x.v[i] = t[i] * r[i] + lo.v[i];
                if (!evaluate(f))
                    return 0;
                if (f > f0) {
                    t[i] = t0;
                    x.v[i] = x0;
                    f = f0;
                }
            }
            current = f;
        }
        e = x;
        double moved = 0.0;
        for (int i = 0; i < n; ++i)
            moved += std::fabs(e.v[i] - b.v[i]);
        if (moved < 1e-40) {
            // From here on the measure is the sum of squares of the steps, not its root.
            measure = 0.0;
            for (int i = 0; i < n; ++i) {
                s[i] /= 2;
                measure += s[i] * s[i];
            }
        }
        // The pattern move leaves the positions t alone: the next exploration sets each
        // coordinate from its t again unless both of its trial moves fail.
        for (int i = 0; i < n; ++i)
            x.v[i] = std::clamp(2 * e.v[i] - b.v[i], lo.v[i], hi.v[i]);
        b = e;
        ++iterations;
        ++sinceImprovement;
    }
    return 1;
}
