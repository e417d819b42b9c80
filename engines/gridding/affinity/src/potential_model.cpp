/*
 * Learns to separate classes by a series of two-sided decisions and applies them to feature
 * vectors. TermTable turns a vector into term values, Potential weighs these with coefficients,
 * TrainFunction moves the coefficients according to the sign of that sum, and DecideClass reads
 * the same sign to settle a class. RunPotentialFunctions does all of this with one coefficient
 * buffer, so each function is applied before the next is trained, whereas TrainCoefficients keeps
 * a row for each function. Sample classes are indices 0 ... classes − 1.
 */
#include "potential_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "affinity_codes.h"

namespace affinity {

// Climbs from H_0 = 1 and H_1 = 2x by H_(n+1) = 2x·H_n − 2n·H_(n−1), keeping just the last two
// values. For k = 2 and x = 1 the single round gives 2·1·2 − 2·1·1 = 2. A negative k is answered
// like 0.
double Hermite(int32_t k, double x) {
    double previous = 1.0, current = 2.0 * x;
    if (k <= 0)
        return previous;
    for (int32_t n = 1; n < k; ++n) {
        const double next = 2.0 * x * current - 2.0 * n * previous;
        previous = current;
        current = next;
    }
    return current;
}

TermTable TermTable::Build(int32_t features, int32_t degree) {
    if (degree < 2 || features < 1)
        Raise(kNoTerms);
    int64_t terms = 1;
    for (int32_t f = 0; f < features; ++f) {
        // The limit is tested after each factor, so both operands stay below 2^31 and the 64-bit
        // product cannot overflow. With a degree of at least 2 the loop also ends within 31
        // rounds, however large features is.
        terms *= degree;
        if (terms > std::numeric_limits<int32_t>::max())
            Raise(kNoTerms);
    }
    if (terms * features > std::numeric_limits<int32_t>::max())
        Raise(kNoTerms);
    TermTable table;
    table.features_ = features;
    table.degree_ = degree;
    table.terms_ = static_cast<int32_t>(terms);
    try {
        table.orders_.resize(static_cast<size_t>(terms) * features);
    } catch (const std::bad_alloc &) {
        Raise(kNoTerms);
    }
    for (int64_t t = 0; t < terms; ++t) {
        // The orders are the digits of t in base degree, lowest first: with degree 3 and 2
        // features, t = 5 gives 5 mod 3 = 2, then 1. Term 0 has order 0 for every feature and so
        // is the constant 1.
        int64_t rest = t;
        for (int32_t f = 0; f < features; ++f) {
            table.orders_[static_cast<size_t>(t) * features + f] = static_cast<int32_t>(rest % degree);
            rest /= degree;
        }
    }
    return table;
}

void TermTable::Values(const double *x, double *out, std::vector<double> &scratch) const {
    // H_0 ... H_(D−1) of every feature once, by the recurrence.
    for (int32_t f = 0; f < features_; ++f) {
        double *h = scratch.data() + static_cast<size_t>(f) * degree_;
        h[0] = 1.0;
        if (degree_ > 1)
            h[1] = 2.0 * x[f];
        for (int32_t k = 1; k + 1 < degree_; ++k)
            h[k + 1] = 2.0 * x[f] * h[k] - 2.0 * k * h[k - 1];
    }
    // The same H_k of a feature recurs in many terms, so the factors are looked up in scratch
    // instead of being computed again.
    for (int32_t t = 0; t < terms_; ++t) {
        const int32_t *order = orders_.data() + static_cast<size_t>(t) * features_;
        double product = 1.0;
        for (int32_t f = 0; f < features_; ++f)
            product *= scratch[static_cast<size_t>(f) * degree_ + order[f]];
        out[t] = product;
    }
}

double Potential(const TermTable &table, const double *coefficients, const double *x,
                 TermRoom &room) {
    // The term values stay in room.values after the return; TrainFunction adds them to its
    // coefficients, so the room must not be used for another vector in between.
    table.Values(x, room.values.data(), room.hermite);
    double k = 0.0;
    for (int32_t t = 0; t < table.Terms(); ++t)
        k += coefficients[t] * room.values[t];
    return k;
}

void TrainFunction(const TermTable &table, int32_t l, size_t samples, const int32_t *classes,
                   const double *features, double *coefficients,
                   const std::function<void()> &beforeStep) {
    const size_t f = static_cast<size_t>(table.Features());
    const int32_t terms = table.Terms();
    size_t first = 0;
    // Classes below l were settled by earlier functions of the cascade, so they neither start nor
    // correct this one.
    while (first < samples && classes[first] < l)
        ++first;
    if (first == samples)
        Raise(kEmptyClass);
    TermRoom room(table);
    table.Values(features + first * f, coefficients, room.hermite);
    for (size_t s = 1; s < samples; ++s) {
        // Runs for skipped samples too, which gives samples − 1 steps per function whatever the
        // classes are; callers size their progress by that.
        if (beforeStep)
            beforeStep();
        if (classes[s] < l)
            continue;
        const double k = Potential(table, coefficients, features + s * f, room);
        double sign = 0.0;
        // Zero belongs to the side of class l, as in DecideClass. A sample of class l with k = −3
        // gets its term values added, which raises k at that same vector by the sum of their
        // squares, at least 1 because term 0 is 1.
        if (classes[s] == l && k < 0)
            sign = 1.0;
        else if (classes[s] > l && k >= 0)
            sign = -1.0;
        if (sign != 0.0) {
            for (int32_t t = 0; t < terms; ++t)
                coefficients[t] += sign * room.values[t];
        }
    }
}

void DecideClass(const TermTable &table, const double *x, int32_t l, int32_t classes,
                 const double *coefficients, int32_t *cls, TermRoom &room) {
    if (*cls != -1)
        return;
    const bool nonNegative = Potential(table, coefficients, x, room) >= 0;
    // With 4 classes, functions 0 and 1 can only claim their own class or leave −1 for the next
    // one; function 2 settles the rest as 2 or 3, so no vector leaves the full cascade undecided.
    if (l < classes - 2) {
        if (nonNegative)
            *cls = l;
    } else {
        *cls = nonNegative ? classes - 2 : classes - 1;
    }
}

namespace {

class Generator {
public:
    double Draw() {
        constexpr double kModulus = 67108864.0; // 2^26
        // The product stays below 2^26 · 3125, far under 2^53, so the double arithmetic is exact
        // and the sequence repeats on every platform. The first draw is 23 · 3125 = 71875, or
        // about 0.00107.
        const double product = x_ * 3125.0;
        x_ = product - std::floor(product / kModulus) * kModulus;
        return x_ / kModulus;
    }

private:
    double x_ = 23.0;
};

} // namespace

void ShuffleSamples(int32_t features, size_t samples, int64_t swaps, int32_t *classes,
                    double *values) {
    if (samples == 0 || std::all_of(classes, classes + samples,
                                    [&](int32_t c) { return c == classes[0]; })) {
        // With a single class the search below for two different classes would not end; asking for
        // no swaps is still accepted.
        if (swaps > 0)
            Raise(kEmptyClass);
        return;
    }
    Generator random;
    const size_t f = static_cast<size_t>(features);
    const double count = static_cast<double>(samples);
    for (int64_t swap = 0; swap < swaps; ++swap) {
        size_t i = 0, j = 0;
        do {
            i = std::min(samples - 1, static_cast<size_t>(random.Draw() * count));
            j = std::min(samples - 1, static_cast<size_t>(random.Draw() * count));
        } while (classes[i] == classes[j]);
        // Class and feature row move together, so every vector keeps its class and only the order
        // changes. Differing classes imply i ≠ j, so the two ranges cannot overlap.
        std::swap(classes[i], classes[j]);
        std::swap_ranges(values + i * f, values + (i + 1) * f, values + j * f);
    }
}

void RunPotentialFunctions(int32_t features, int32_t degree, int32_t classes, size_t samples,
                           const int32_t *sampleClasses, const double *sampleValues,
                           size_t items, const double *itemValues, int32_t *itemClasses,
                           double *stats, const Progress &progress) {
    std::fill(stats, stats + classes + 1, 0.0);
    // −1 marks a vector as undecided; DecideClass leaves anything else alone.
    std::fill(itemClasses, itemClasses + items, -1);
    std::vector<int32_t> decided(samples, -1);
    std::vector<int64_t> errors(static_cast<size_t>(classes), 0);

    progress.Absolute(2);
    const TermTable table = TermTable::Build(features, degree);
    progress.Absolute(5);

    const size_t f = static_cast<size_t>(features);
    std::vector<double> coefficients;
    try {
        coefficients.resize(static_cast<size_t>(table.Terms()));
    } catch (const std::bad_alloc &) {
        Raise(kNoTerms);
    }
    // An upper bound: each function visits the samples once to train and at most all items and
    // samples once to decide. With 10 items, 20 samples and 3 classes this is 50 · 2 = 100, a step
    // of 0.85 percent.
    const double work = (static_cast<double>(items) + 2.0 * static_cast<double>(samples)) *
                        static_cast<double>(classes - 1);
    SteppedProgress stepped(progress, 5.0, work > 0 ? 85.0 / work : 0.0);
    TermRoom room(table);
    for (int32_t l = 0; l + 1 < classes; ++l) {
        TrainFunction(table, l, samples, sampleClasses, sampleValues, coefficients.data(),
                      [&] { stepped.Next(); });
        for (size_t i = 0; i < items; ++i) {
            if (itemClasses[i] != -1)
                continue;
            stepped.Next();
            DecideClass(table, itemValues + i * f, l, classes, coefficients.data(),
                        &itemClasses[i], room);
        }
        for (size_t s = 0; s < samples; ++s) {
            if (decided[s] != -1)
                continue;
            stepped.Next();
            DecideClass(table, sampleValues + s * f, l, classes, coefficients.data(), &decided[s],
                        room);
        }
    }
    int64_t all = 0;
    for (size_t s = 0; s < samples; ++s) {
        if (decided[s] != sampleClasses[s]) {
            // Errors are counted under the true class, which must therefore lie in 0 ... classes −
            // 1.
            ++errors[static_cast<size_t>(sampleClasses[s])];
            ++all;
        }
    }
    // A class gets its share of all errors, not its own error rate: with 50 samples and 4 errors,
    // 3 of them in class 0, stats[0] is 75 while the last value is 8.
    for (int32_t c = 0; c < classes; ++c)
        stats[c] = all == 0 ? 0.0 : static_cast<double>(errors[c]) * 100.0 / static_cast<double>(all);
    stats[classes] = samples == 0 ? 0.0 : static_cast<double>(all) * 100.0 / static_cast<double>(samples);
    progress.Absolute(100);
}

void TrainCoefficients(int32_t features, int32_t degree, int32_t classes, size_t samples,
                       const int32_t *sampleClasses, const double *sampleValues, int32_t *terms,
                       std::vector<double> *coefficients, uint32_t start, uint32_t end,
                       ProgressCallback callback) {
    const Progress part = Progress::Part(callback, start, end);
    part.Report(2);
    const TermTable table = TermTable::Build(features, degree);
    *terms = table.Terms();
    part.Report(5);
    const size_t t = static_cast<size_t>(table.Terms());
    try {
        coefficients->assign(t * static_cast<size_t>(std::max(classes - 1, 0)), 0.0);
    } catch (const std::bad_alloc &) {
        Raise(kNoTerms);
    }
    // Already a percentage of the whole, so the steps go through an unscaled Progress; scaling
    // them again would shift them. For start 20 and end 70, At(5) is 20 + trunc(2.5) = 22, which
    // leaves 48 percent for the training.
    const double from = part.At(5);
    const double work = static_cast<double>(samples) * static_cast<double>(classes - 1);
    const Progress whole(callback);
    SteppedProgress stepped(whole, from, work > 0 ? (static_cast<double>(end) - from) / work : 0);
    for (int32_t l = 0; l + 1 < classes; ++l)
        TrainFunction(table, l, samples, sampleClasses, sampleValues,
                      coefficients->data() + static_cast<size_t>(l) * t, [&] { stepped.Next(); });
    // The steps stop short of the end, so the end is reported explicitly.
    whole.Absolute(static_cast<int32_t>(end));
}

} // namespace affinity
