// Small f64 vectors and matrices over storage the caller provides, the Gauss-Jordan solver of
// the kriging systems and the bounded Hooke-Jeeves search of the variogram fit.
#pragma once
#include <cstdint>

#include "ovnumerics/export.h"

struct OV_NUMERICS_API vectN {
    int32_t n = 0;
    double *v = nullptr; // n elements, the caller's

    // Copies b.n elements of b into this vector's storage, which must hold them; n stays.
    vectN &operator=(const vectN &b);
    vectN() = default;
    vectN(const vectN &) = default;
    vectN(int32_t size, double *storage) : n(size), v(storage) {}
};

// a[i] += b[i], a[i] -= b[i], a[i] *= k for i < a.n.
OV_NUMERICS_API vectN &operator+=(vectN &a, const vectN &b);
OV_NUMERICS_API vectN &operator-=(vectN &a, const vectN &b);
OV_NUMERICS_API vectN &operator*=(vectN &a, double k);
// The dot product over a.n elements; 0 when a.n < 1.
OV_NUMERICS_API double operator*(const vectN &a, const vectN &b);

struct OV_NUMERICS_API matrNl_Nc {
    int32_t rows = 0;
    int32_t cols = 0;
    double **row = nullptr; // rows pointers to cols elements each, the caller's

    double &e(int i, int j) { return row[i][j]; }
    // Copies b.rows x b.cols elements into this matrix's storage.
    matrNl_Nc &operator=(const matrNl_Nc &b);
    matrNl_Nc() = default;
    matrNl_Nc(const matrNl_Nc &) = default;
    matrNl_Nc(int32_t r, int32_t c, double **storage) : rows(r), cols(c), row(storage) {}
};

// v becomes m x v. m must have v.n rows and at least v.n columns; otherwise v is left as it
// is.
OV_NUMERICS_API vectN &operator*=(vectN &v, const matrNl_Nc &m);

// Solves the N x C matrix m in place: the first N columns are the coefficients, the other
// C - N columns right-hand sides. Results:
//   0 solved: column N + k of row i holds unknown i of right-hand side k;
//   1 N >= C;  2 N <= 0;  3 no memory for the column scales;
//   4 a row whose absolute sum over the first N columns is below 1e-40;
//   5 a column whose absolute sum over the N rows is below 1e-12;
//   6 a pivot below 1e-40.
// On results 4 to 6 the matrix holds the partly eliminated system.
OV_NUMERICS_API int GaussJordan(matrNl_Nc &m);

// The objective of HookeJeeves: stores its value at x in f and returns nonzero to go on, 0 to
// stop the search.
using HookeJeevesObjective = int (*)(vectN &x, double &f);

// Bounded pattern search from start with the given steps inside [lo, hi] (each coordinate
// worked in its unit range). Returns 1 when it ran to an end: the step measure fell to eps,
// or maxIter iterations in a row passed without improvement; best and fbest are the best
// point and value met and iterations the number of iterations. Returns 0 when an argument is
// out of range (nothing evaluated: sizes differ, n < 1, eps < 1e-40, maxIter < 1, a start
// outside [lo, hi], a step below 0 or above hi - lo) or when the objective stopped the search
// (best and fbest then hold the best met so far).
OV_NUMERICS_API int HookeJeeves(HookeJeevesObjective objective, const vectN &start,
                                const vectN &step, const vectN &lo, const vectN &hi, vectN &best,
                                double eps, double &fbest, int maxIter, int &iterations);
