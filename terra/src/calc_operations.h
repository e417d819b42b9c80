// The operation codes of the grid calculator, for one value and for a row of values. Both
// forms expand the same per-value code, so that an expression evaluated node by node over a
// row gives every cell exactly what the evaluation cell by cell gives it.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace terra::calc {

// A value at or below this has no value: the single-precision -1e37 that producers write,
// widened (the double -1e37 lies just below it).
constexpr double kNullLimit = static_cast<double>(-1e37f);
// What a node writes for "no value".
constexpr double kNoValue = -2e37;

inline bool IsNull(double v) {
    return v <= kNullLimit;
}

enum Op : int32_t {
    kAdd = 101,
    kSubtract = 102,
    kMultiply = 103,
    kDivide = 104,
    kSine = 105,
    kCosine = 106,
    kTangent = 107,
    kArcTangent = 108,
    kLog10 = 109,
    kLn = 110,
    kAbsolute = 111,
    kPower = 112,
    kSquare = 113,
    kSquareRoot = 114,
    kToDegrees = 115,
    kToRadians = 116,
    kNothing = 117, // also 118, 120 and every code outside 101..122
    kNegate = 119,
    kArcSine = 121,
    kArcCosine = 122,
};

// The code as the evaluator treats it: every code that computes nothing becomes kNothing.
inline int32_t Effective(int32_t op) {
    if (op < kAdd || op > kArcCosine || op == 117 || op == 118 || op == 120)
        return kNothing;
    return op;
}

// Codes that read their second operand.
inline bool ReadsSecond(int32_t op) {
    op = Effective(op);
    return op == kAdd || op == kSubtract || op == kMultiply || op == kDivide || op == kPower;
}

// Codes that write their result slot at every cell (kNothing writes only for a null first
// operand).
inline bool AlwaysWrites(int32_t op) {
    return Effective(op) != kNothing;
}

// A result that is no finite number (the square root of a negative value, an arc sine beyond
// 1, an overflow) has no value.
inline double Finite(double v) {
    return std::isfinite(v) ? v : kNoValue;
}

// One code applied to a first operand that has a value, before results that are no finite
// number lose their value. keep is what the result slot holds (kNothing returns it); badLog
// is set when a logarithm meets a value at or below 0.
template <int32_t Code> inline double Raw(double x, double y, double keep, bool &badLog) {
    if constexpr (Code == kAdd) {
        return IsNull(y) ? kNoValue : x + y;
    } else if constexpr (Code == kSubtract) {
        return IsNull(y) ? kNoValue : x - y;
    } else if constexpr (Code == kMultiply) {
        return IsNull(y) ? kNoValue : x * y;
    } else if constexpr (Code == kDivide) {
        return IsNull(y) || std::fabs(y) < 1e-10 ? kNoValue : x / y;
    } else if constexpr (Code == kSine) {
        return std::sin(x);
    } else if constexpr (Code == kCosine) {
        return std::cos(x);
    } else if constexpr (Code == kTangent) {
        return std::tan(x);
    } else if constexpr (Code == kArcTangent) {
        return std::atan(x);
    } else if constexpr (Code == kLog10 || Code == kLn) {
        if (x <= 0) {
            badLog = true;
            return kNoValue;
        }
        return Code == kLog10 ? std::log10(x) : std::log(x);
    } else if constexpr (Code == kAbsolute) {
        return std::fabs(x);
    } else if constexpr (Code == kPower) {
        return IsNull(y) ? kNoValue : std::pow(x, y);
    } else if constexpr (Code == kSquare) {
        return x * x;
    } else if constexpr (Code == kSquareRoot) {
        return std::sqrt(x);
    } else if constexpr (Code == kToDegrees) {
        return x * 57.2958279;
    } else if constexpr (Code == kToRadians) {
        return x * 0.01745327778045773;
    } else if constexpr (Code == kNegate) {
        return -x;
    } else if constexpr (Code == kArcSine) {
        return std::asin(x);
    } else if constexpr (Code == kArcCosine) {
        return std::acos(x);
    } else {
        return keep;
    }
}

// The same with results that are no finite number turned into "no value".
template <int32_t Code> inline double Apply(double x, double y, double keep, bool &badLog) {
    if constexpr (Code == kNothing)
        return keep;
    else
        return Finite(Raw<Code>(x, y, keep, badLog));
}

// Calls f.template operator()<Code>() for the effective code of op.
template <typename F> inline auto Dispatch(int32_t op, F &&f) {
    switch (Effective(op)) {
    case kAdd:
        return f.template operator()<kAdd>();
    case kSubtract:
        return f.template operator()<kSubtract>();
    case kMultiply:
        return f.template operator()<kMultiply>();
    case kDivide:
        return f.template operator()<kDivide>();
    case kSine:
        return f.template operator()<kSine>();
    case kCosine:
        return f.template operator()<kCosine>();
    case kTangent:
        return f.template operator()<kTangent>();
    case kArcTangent:
        return f.template operator()<kArcTangent>();
    case kLog10:
        return f.template operator()<kLog10>();
    case kLn:
        return f.template operator()<kLn>();
    case kAbsolute:
        return f.template operator()<kAbsolute>();
    case kPower:
        return f.template operator()<kPower>();
    case kSquare:
        return f.template operator()<kSquare>();
    case kSquareRoot:
        return f.template operator()<kSquareRoot>();
    case kToDegrees:
        return f.template operator()<kToDegrees>();
    case kToRadians:
        return f.template operator()<kToRadians>();
    case kNegate:
        return f.template operator()<kNegate>();
    case kArcSine:
        return f.template operator()<kArcSine>();
    case kArcCosine:
        return f.template operator()<kArcCosine>();
    default:
        return f.template operator()<kNothing>();
    }
}

// One node over n cells of a row: result[i] from first[i] and second[i] as the node gives it
// at each cell. The arrays may be the same. False when a logarithm met a value at or below 0.
// The loop body has no branches, and each code gets a function of its own, so that the compiler
// vectorises every loop it can.
template <int32_t Code>
[[gnu::noinline]] bool RowOf(const double *first, const double *second, double *result,
                             uint32_t n) {
    bool badLog = false;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = first[i];
        bool bad = false;
        const double r = Apply<Code>(x, second[i], result[i], bad);
        badLog = badLog | (bad & !IsNull(x));
        result[i] = IsNull(x) ? kNoValue : r;
    }
    return !badLog;
}

inline bool ApplyRow(int32_t op, const double *first, const double *second, double *result,
                     uint32_t n) {
    return Dispatch(op, [&]<int32_t Code>() { return RowOf<Code>(first, second, result, n); });
}

// One node at one cell; false when a logarithm met a value at or below 0.
inline bool ApplyOne(int32_t op, double x, double y, double *result) {
    return Dispatch(op, [&]<int32_t Code>() {
        bool badLog = false;
        *result = IsNull(x) ? kNoValue : Apply<Code>(x, y, *result, badLog);
        return !badLog;
    });
}

// A cell value in single precision; a value beyond its range has no value.
inline float ToCell(double v) {
    if (IsNull(v) || !(std::fabs(v) <= FLT_MAX))
        return static_cast<float>(kNoValue);
    return static_cast<float>(v);
}

// The one-step path: a node of one grid and one constant over a row of single-precision
// cells, in place. The constant keeps its side (constant - cell when the grid is second); a
// cell without a value is left as it is; one-operand codes apply to the cell. False when a
// logarithm met a value at or below 0. Built like RowOf for the same reason.
template <int32_t Code, bool GridFirst>
[[gnu::noinline]] bool OneStepRowOf(double constant, float *cells, uint32_t n) {
    constexpr bool kCellFirst =
        GridFirst || !(Code == kAdd || Code == kSubtract || Code == kMultiply || Code == kDivide ||
                       Code == kPower);
    bool badLog = false;
    for (uint32_t i = 0; i < n; ++i) {
        const float cell = cells[i];
        const double v = cell;
        const double x = kCellFirst ? v : constant;
        const double y = GridFirst ? constant : v;
        bool bad = false;
        // ToCell gives no value to a result that is no finite number, as Apply would. Where
        // the cell is the first operand it has a value whenever out is taken.
        const double r = Raw<Code>(x, y, v, bad);
        const float out = ToCell(kCellFirst || !IsNull(x) ? r : kNoValue);
        badLog = badLog | (bad & !IsNull(v));
        cells[i] = cell <= static_cast<float>(kNullLimit) ? cell : out;
    }
    return !badLog;
}

inline bool ApplyOneStepRow(int32_t op, bool gridFirst, double constant, float *cells, uint32_t n) {
    return Dispatch(op, [&]<int32_t Code>() {
        return gridFirst ? OneStepRowOf<Code, true>(constant, cells, n)
                         : OneStepRowOf<Code, false>(constant, cells, n);
    });
}

// Folds the smallest and the largest of the values above -1e36 into *low and *high, four
// lanes at a time.
inline void FoldRange(const float *values, uint32_t n, float *low, float *high) {
    typedef float Lanes __attribute__((vector_size(16)));
    const Lanes floor = {-1e36f, -1e36f, -1e36f, -1e36f};
    const Lanes above = {1e37f, 1e37f, 1e37f, 1e37f}, below = -above;
    Lanes lo = {*low, *low, *low, *low}, hi = {*high, *high, *high, *high};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes x;
        __builtin_memcpy(&x, values + i, sizeof x);
        const auto in = x > floor;
        const Lanes a = in ? x : above, b = in ? x : below;
        lo = a < lo ? a : lo;
        hi = b > hi ? b : hi;
    }
    float l = *low, h = *high;
    for (int k = 0; k < 4; ++k) {
        l = lo[k] < l ? lo[k] : l;
        h = hi[k] > h ? hi[k] : h;
    }
    for (; i < n; ++i) {
        if (values[i] > -1e36f) {
            l = values[i] < l ? values[i] : l;
            h = values[i] > h ? values[i] : h;
        }
    }
    *low = l;
    *high = h;
}

} // namespace terra::calc
