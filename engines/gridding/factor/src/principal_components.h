// Eigenvalues and eigenvectors of a correlation matrix by the threshold Jacobi method, and
// the principal-component tables made from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "correlation.h"
#include "progress.h"

namespace factor {

// a is changed in place; vectors[i][j] is component i of eigenvector j (columns), values[j]
// its eigenvalue. The rotation fixes the vectors' signs; none is imposed afterwards.
void JacobiEigen(double epsilon, Matrix &a, Matrix *vectors, std::vector<double> *values);

// values reordered from the largest down, equal values keeping their order; order[k] is the
// former index of values[k].
void SortDescending(std::vector<double> &values, std::vector<int> *order);

// The number of components kept: the requested count when it differs from n, else the
// fewest whose cumulative percentage is above `percentage` (all n when none is).
int KeptComponents(const std::vector<double> &cumulative, double percentage, int32_t requested);

struct ComponentSettings {
    double percentage = 90.0;
    int32_t components = 0;
    double cutOff = 1.0;
};

// The eigen, variance and weights tables (tables[0], [2], [1]) of a correlation matrix.
// Progress 90, 92, 94, 96 and the end; 0, or 497 when a table cannot be written (those
// before it stay).
int32_t PrincipalComponentTables(Matrix matrix, const std::vector<std::string> &gridNames,
                                 char **tables, double epsilon, const ComponentSettings &settings,
                                 const Progress &progress);

} // namespace factor
