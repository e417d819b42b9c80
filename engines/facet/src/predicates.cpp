// Exact signs by expansion arithmetic: a number is kept as a sum of non-overlapping doubles
// in increasing magnitude, and sums and products are formed without rounding. This file is
// built without floating-point contraction, which the error-free transformations rely on.
#include "predicates.h"

#include <vector>

namespace facet {

namespace {

using Expansion = std::vector<double>;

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

Expansion Difference(double a, double b) {
    double x, y;
    TwoDiff(a, b, x, y);
    Expansion e;
    if (y != 0)
        e.push_back(y);
    if (x != 0)
        e.push_back(x);
    return e;
}

Expansion Grow(const Expansion &e, double b) {
    Expansion h;
    h.reserve(e.size() + 1);
    double q = b;
    for (double component : e) {
        double sum, err;
        TwoSum(q, component, sum, err);
        if (err != 0)
            h.push_back(err);
        q = sum;
    }
    if (q != 0)
        h.push_back(q);
    return h;
}

Expansion Sum(const Expansion &e, const Expansion &f) {
    Expansion h = e;
    for (double component : f)
        h = Grow(h, component);
    return h;
}

Expansion Negate(Expansion e) {
    for (double &component : e)
        component = -component;
    return e;
}

Expansion Scale(const Expansion &e, double b) {
    Expansion h;
    if (e.empty() || b == 0)
        return h;
    h.reserve(2 * e.size());
    double q, err;
    TwoProduct(e[0], b, q, err);
    if (err != 0)
        h.push_back(err);
    for (size_t i = 1; i < e.size(); ++i) {
        double high, low, sum;
        TwoProduct(e[i], b, high, low);
        TwoSum(q, low, sum, err);
        if (err != 0)
            h.push_back(err);
        FastTwoSum(high, sum, q, err);
        if (err != 0)
            h.push_back(err);
    }
    if (q != 0)
        h.push_back(q);
    return h;
}

Expansion Product(const Expansion &e, const Expansion &f) {
    Expansion h;
    for (double component : f)
        h = Sum(h, Scale(e, component));
    return h;
}

int SignOf(const Expansion &e) {
    return e.empty() ? 0 : (e.back() > 0 ? 1 : -1);
}

} // namespace

int OrientExact(double ax, double ay, double bx, double by, double cx, double cy) {
    const Expansion acx = Difference(ax, cx), acy = Difference(ay, cy);
    const Expansion bcx = Difference(bx, cx), bcy = Difference(by, cy);
    return SignOf(Sum(Product(acx, bcy), Negate(Product(acy, bcx))));
}

int InCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy) {
    const Expansion adx = Difference(ax, dx), ady = Difference(ay, dy);
    const Expansion bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const Expansion cdx = Difference(cx, dx), cdy = Difference(cy, dy);
    const Expansion alift = Sum(Product(adx, adx), Product(ady, ady));
    const Expansion blift = Sum(Product(bdx, bdx), Product(bdy, bdy));
    const Expansion clift = Sum(Product(cdx, cdx), Product(cdy, cdy));
    const Expansion bc = Sum(Product(bdx, cdy), Negate(Product(cdx, bdy)));
    const Expansion ca = Sum(Product(cdx, ady), Negate(Product(adx, cdy)));
    const Expansion ab = Sum(Product(adx, bdy), Negate(Product(bdx, ady)));
    return SignOf(Sum(Sum(Product(alift, bc), Product(blift, ca)), Product(clift, ab)));
}

} // namespace facet
