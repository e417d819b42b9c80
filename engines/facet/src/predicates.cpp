// Exact signs by expansion arithmetic: a number is kept as a sum of non-overlapping doubles
// in increasing magnitude, and sums and products are formed without rounding. This file is
// built without floating-point contraction, which the error-free transformations rely on.
#include "predicates.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace facet {

namespace {

constexpr double kSplitter = 134217729.0; // 2^27 + 1

inline void TwoSum(double a, double b, double &x, double &y) {
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void FastTwoSum(double a, double b, double &x, double &y) {
    x = a + b;
    y = b - (x - a);
}

inline void TwoDiff(double a, double b, double &x, double &y) {
    x = a - b;
    const double bv = a - x;
    const double av = x + bv;
    y = (a - av) + (bv - b);
}

inline void Split(double a, double &hi, double &lo) {
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

inline void TwoProduct(double a, double b, double &x, double &y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    const double e1 = x - ahi * bhi;
    const double e2 = e1 - alo * bhi;
    const double e3 = e2 - ahi * blo;
    y = alo * blo - e3;
}

// An expansion of at most N components, held in place: the predicates make their numbers
// without the heap, each of a size bounded by how it is formed.
template <size_t N> struct Expansion {
    double c[N];
    size_t n = 0;
    void Push(double v) { c[n++] = v; }
};

// h = e + b, of the n components of e: n + 1 components or fewer.
size_t Grow(const double *e, size_t n, double b, double *h) {
    size_t out = 0;
    double q = b;
    for (size_t i = 0; i < n; ++i) {
        double sum, err;
        TwoSum(q, e[i], sum, err);
        if (err != 0)
            h[out++] = err;
        q = sum;
    }
    if (q != 0)
        h[out++] = q;
    return out;
}

Expansion<2> Difference(double a, double b) {
    double x, y;
    TwoDiff(a, b, x, y);
    Expansion<2> e;
    if (y != 0)
        e.Push(y);
    if (x != 0)
        e.Push(x);
    return e;
}

// An expansion of at most N components grown by one component at a time, each growth read
// from one buffer and written into the other.
template <size_t N> class Growing {
public:
    Growing() = default;
    Growing(const Growing &) = delete;
    Growing &operator=(const Growing &) = delete;
    template <size_t A> explicit Growing(const Expansion<A> &e) : n_(e.n) {
        std::copy(e.c, e.c + e.n, h_.c);
    }
    void Add(double b) {
        n_ = Grow(from_, n_, b, to_);
        std::swap(from_, to_);
    }
    Expansion<N> Done() {
        if (from_ != h_.c)
            std::copy(from_, from_ + n_, h_.c);
        h_.n = n_;
        return h_;
    }

private:
    Expansion<N> h_;
    double other_[N];
    double *from_ = h_.c, *to_ = other_;
    size_t n_ = 0;
};

// e + f, grown by f's components one after the other.
template <size_t A, size_t B> Expansion<A + B> Sum(const Expansion<A> &e, const Expansion<B> &f) {
    Growing<A + B> h(e);
    for (size_t i = 0; i < f.n; ++i)
        h.Add(f.c[i]);
    return h.Done();
}

template <size_t A> Expansion<A> Negate(Expansion<A> e) {
    for (size_t i = 0; i < e.n; ++i)
        e.c[i] = -e.c[i];
    return e;
}

template <size_t A> Expansion<2 * A> Scale(const Expansion<A> &e, double b) {
    Expansion<2 * A> h;
    if (e.n == 0 || b == 0)
        return h;
    double q, err;
    TwoProduct(e.c[0], b, q, err);
    if (err != 0)
        h.Push(err);
    for (size_t i = 1; i < e.n; ++i) {
        double high, low, sum;
        TwoProduct(e.c[i], b, high, low);
        TwoSum(q, low, sum, err);
        if (err != 0)
            h.Push(err);
        FastTwoSum(high, sum, q, err);
        if (err != 0)
            h.Push(err);
    }
    if (q != 0)
        h.Push(q);
    return h;
}

// e f, the sum of e scaled by each component of f, grown component by component.
template <size_t A, size_t B>
Expansion<2 * A * B> Product(const Expansion<A> &e, const Expansion<B> &f) {
    Growing<2 * A * B> h;
    for (size_t i = 0; i < f.n; ++i) {
        const Expansion<2 * A> scaled = Scale(e, f.c[i]);
        for (size_t k = 0; k < scaled.n; ++k)
            h.Add(scaled.c[k]);
    }
    return h.Done();
}

template <size_t A> int SignOf(const Expansion<A> &e) {
    return e.n == 0 ? 0 : (e.c[e.n - 1] > 0 ? 1 : -1);
}

} // namespace

int OrientExact(double ax, double ay, double bx, double by, double cx, double cy) {
    const auto acx = Difference(ax, cx), acy = Difference(ay, cy);
    const auto bcx = Difference(bx, cx), bcy = Difference(by, cy);
    return SignOf(Sum(Product(acx, bcy), Negate(Product(acy, bcx))));
}

int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy) {
    const auto adx = Difference(ax, dx), ady = Difference(ay, dy);
    const auto bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const auto cdx = Difference(cx, dx), cdy = Difference(cy, dy);
    const auto alift = Sum(Product(adx, adx), Product(ady, ady));
    const auto blift = Sum(Product(bdx, bdx), Product(bdy, bdy));
    const auto clift = Sum(Product(cdx, cdx), Product(cdy, cdy));
    const auto bc = Sum(Product(bdx, cdy), Negate(Product(cdx, bdy)));
    const auto ca = Sum(Product(cdx, ady), Negate(Product(adx, cdy)));
    const auto ab = Sum(Product(adx, bdy), Negate(Product(bdx, ady)));
    return SignOf(Sum(Sum(Product(alift, bc), Product(blift, ca)), Product(clift, ab)));
}

} // namespace facet
