// The learning core: products of Hermite polynomials of a feature vector as terms, one
// decision function per class but the last trained in a single pass over the samples, the
// cascade that classifies by them, and the fixed-seed shuffle of the samples.
//
// Feature vectors are held row after row in one array: vector i is values[i × F ... ].
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "progress.h"

namespace affinity {

// Physicists' Hermite polynomial H_k(x).
double Hermite(int32_t k, double x);

class TermTable {
public:
    // D^F terms; in term t feature f has the order floor(t / D^f) mod D (the first
    // feature's order changes fastest). 913 when D is below 2, F below 1, or the table does
    // not fit 32-bit counts or memory.
    static TermTable Build(int32_t features, int32_t degree);

    int32_t Terms() const { return terms_; }
    int32_t Features() const { return features_; }
    int32_t Degree() const { return degree_; }
    int32_t Order(int32_t term, int32_t feature) const {
        return orders_[static_cast<size_t>(term) * features_ + feature];
    }
    // Φ_t(x) for every term t into out (Terms() values); scratch holds F × D values.
    void Values(const double *x, double *out, std::vector<double> &scratch) const;

private:
    int32_t features_ = 0, degree_ = 0, terms_ = 0;
    std::vector<int32_t> orders_;
};

// Working room of one evaluation, so that a pass allocates nothing per vector.
struct TermRoom {
    explicit TermRoom(const TermTable &table)
        : values(static_cast<size_t>(table.Terms())),
          hermite(static_cast<size_t>(table.Features()) * table.Degree()) {}
    std::vector<double> values, hermite;
};

// K(x) = Σ a_t Φ_t(x).
double Potential(const TermTable &table, const double *coefficients, const double *x,
                 TermRoom &room);

// Trains decision function l on the samples in their order: it starts as the term values of
// the first sample of class l or higher, then s_1 ... s_(S−1) correct it once each. 923 when
// no sample has class l or higher. beforeStep runs before every sample of the pass.
void TrainFunction(const TermTable &table, int32_t l, size_t samples, const int32_t *classes,
                   const double *features, double *coefficients,
                   const std::function<void()> &beforeStep);

// The cascade's step l for a vector without a class yet (cls −1): class l on the
// non-negative side; for the last function (l = M − 2) class M − 1 otherwise.
void DecideClass(const TermTable &table, const double *x, int32_t l, int32_t classes,
                 const double *coefficients, int32_t *cls, TermRoom &room);

// Reorders the samples by `swaps` exchanges of two samples of different classes drawn by
// x ← 3125·x mod 2^26 from the seed 23. 923 when all samples share one class (no swap
// could be drawn).
void ShuffleSamples(int32_t features, size_t samples, int64_t swaps, int32_t *classes,
                    double *values);

// Trains M − 1 functions and classifies the items; stats gets M + 1 values. Progress in
// absolute percent: 2, 5, then up to 90 over the work, 100.
void RunPotentialFunctions(int32_t features, int32_t degree, int32_t classes, size_t samples,
                           const int32_t *sampleClasses, const double *sampleValues,
                           size_t items, const double *itemValues, int32_t *itemClasses,
                           double *stats, const Progress &progress);

// Trains M − 1 functions into coefficients ((M − 1) × T, row by row); progress over the
// part start ... end of the whole (917 for a bad range).
void TrainCoefficients(int32_t features, int32_t degree, int32_t classes, size_t samples,
                       const int32_t *sampleClasses, const double *sampleValues, int32_t *terms,
                       std::vector<double> *coefficients, uint32_t start, uint32_t end,
                       ProgressCallback callback);

} // namespace affinity
