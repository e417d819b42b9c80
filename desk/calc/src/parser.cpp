/*
 * Compiles an expression into a chain of small steps and runs it, each step being a function that
 * reads its operands through pointers and writes to a result slot. SetExpression has the builder
 * fill the compiled storage, gives the operator steps their procedures and only then publishes the
 * chain, which Value walks in order. Variables live in slots of their own that outlast a compile,
 * while constants and results go with the compiled list. Arithmetic faults surface as standard
 * exceptions from Value, apart from the parser's own errors at compile time.
 */
#include "parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace ovdesk {

// One set of texts for the whole program, made on first use and handed out by reference so that a
// caller can replace them.
ParserTexts &ParserMessages() {
    static ParserTexts texts;
    return texts;
}

template <class T> int TNameList<T>::IndexOf(const std::string &name) const {
    auto at =
        std::lower_bound(items_.begin(), items_.end(), name,
                         [](const auto &item, const std::string &n) { return item.first < n; });
    return at != items_.end() && at->first == name ? int(at - items_.begin()) : -1;
}

// A linear search, since the entries are sorted by name and not by object.
template <class T> int TNameList<T>::IndexOfObject(T object) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].second == object)
            return int(i);
    return -1;
}

// The search that looks for the name also yields the place that keeps the list sorted. For an
// ignored duplicate the old object stays and the new one is dropped. An insertion moves up the
// index of each later entry, so indexes should not be kept across it.
template <class T> int TNameList<T>::Add(const std::string &name, T object) {
    auto at =
        std::lower_bound(items_.begin(), items_.end(), name,
                         [](const auto &item, const std::string &n) { return item.first < n; });
    if (at != items_.end() && at->first == name) {
        if (duplicates_ == Duplicates::Error)
            throw std::invalid_argument("String list does not allow duplicates");
        return int(at - items_.begin());
    }
    return int(items_.insert(at, {name, object}) - items_.begin());
}

// The member bodies are in this unit, so these instantiations are what other units link against; a
// list of another type needs its own line here.
template class TNameList<double *>;
template class TNameList<bool>;
template class TNameList<TOperationProc>;

namespace {

std::string Upper(std::string text) {
    // The cast matters because toupper is undefined for a negative char.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void (*gridMathNotice)(const std::string &) = nullptr;

using Real = long double;

// The platform's floating-point faults: a finite input that gives no number or an infinity.
double Checked(Real value, Real x, Real y = 0) {
    // Faults are raised only for finite operands: the square root of -1 throws, while an infinity
    // or NaN that was already in the input passes through to the result.
    if (std::isfinite(x) && std::isfinite(y)) {
        if (std::isnan(value))
            throw std::domain_error("Invalid floating point operation");
        if (std::isinf(value))
            throw std::overflow_error("Floating point overflow");
    }
    return double(value);
}

void Nothing(TOperation &) {}
void Negate(TOperation &op) {
    *op.Dest = double(-Real(*op.Arg1));
}
void Add(TOperation &op) {
    *op.Dest = Checked(Real(*op.Arg1) + Real(*op.Arg2), *op.Arg1, *op.Arg2);
}
void Subtract(TOperation &op) {
    *op.Dest = Checked(Real(*op.Arg1) - Real(*op.Arg2), *op.Arg1, *op.Arg2);
}
void Multiply(TOperation &op) {
    *op.Dest = Checked(Real(*op.Arg1) * Real(*op.Arg2), *op.Arg1, *op.Arg2);
}
void Divide(TOperation &op) {
    // Tested ahead of the division so that 0/0 is also reported as a division by zero and not as
    // an invalid operation.
    if (*op.Arg2 == 0 && std::isfinite(*op.Arg1))
        throw std::domain_error("Floating point division by zero");
    *op.Dest = Checked(Real(*op.Arg1) / Real(*op.Arg2), *op.Arg1, *op.Arg2);
}

// Both operands truncated toward zero to 64-bit integers.
int64_t Truncated(double value) {
    Real t = std::trunc(Real(value));
    // Written as a negated range test so that a NaN is refused too; converting such a value to an
    // integer would be undefined.
    if (!(t >= Real(std::numeric_limits<int64_t>::min()) &&
          t <= Real(std::numeric_limits<int64_t>::max())))
        throw std::overflow_error("Integer overflow");
    return int64_t(t);
}
void IntegerOperands(TOperation &op, int64_t &a, int64_t &b) {
    a = Truncated(*op.Arg1);
    b = Truncated(*op.Arg2);
    if (b == 0)
        throw std::domain_error("Division by zero");
    // The one quotient that does not fit in 64 bits, undefined in C++ for both / and %.
    if (a == std::numeric_limits<int64_t>::min() && b == -1)
        throw std::overflow_error("Integer overflow");
}
// The remainder takes the sign of the dividend: -7.5 mod 2 works on -7 and 2 and gives -1.
void Mod(TOperation &op) {
    int64_t a, b;
    IntegerOperands(op, a, b);
    *op.Dest = double(a % b);
}
void Div(TOperation &op) {
    int64_t a, b;
    IntegerOperands(op, a, b);
    *op.Dest = double(a / b);
}

// Raises to a whole power by repeated squaring; a fraction in the exponent is cut off. For 3 to
// the 5th, the bits 101 multiply in 3, skip 9 and multiply in 81, giving 243. An exponent of 0
// gives 1 for every base.
void IntPower(TOperation &op) {
    Real t = std::trunc(Real(*op.Arg2));
    if (!(t >= Real(INT32_MIN) && t <= Real(INT32_MAX)))
        throw std::overflow_error("Integer overflow");
    // Held in 64 bits so that the lowest 32-bit exponent can be negated.
    int64_t n = int64_t(t);
    bool negative = n < 0;
    uint64_t e = uint64_t(negative ? -n : n);
    Real base = *op.Arg1, result = 1;
    while (e) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    // A negative exponent is worked out as positive and inverted, 2 to the -3 being 1/8; a zero
    // result, as from base 0, cannot be inverted.
    if (negative) {
        if (result == 0)
            throw std::domain_error("Floating point division by zero");
        result = 1 / result;
    }
    *op.Dest = Checked(result, *op.Arg1);
}
// A negative base with a fractional exponent makes pow return NaN, which Checked turns into an
// exception.
void RealPower(TOperation &op) {
    *op.Dest = Checked(std::pow(Real(*op.Arg1), Real(*op.Arg2)), *op.Arg1, *op.Arg2);
}
void Square(TOperation &op) {
    Real x = *op.Arg1;
    *op.Dest = Checked(x * x, x);
}
void Cube(TOperation &op) {
    Real x = *op.Arg1;
    *op.Dest = Checked(x * (x * x), x);
}
void Fourth(TOperation &op) {
    Real x = *op.Arg1, s = x * x;
    *op.Dest = Checked(s * s, x);
}

void Tan(TOperation &op) {
    *op.Dest = Checked(std::tan(Real(*op.Arg1)), *op.Arg1);
}
void Sin(TOperation &op) {
    *op.Dest = Checked(std::sin(Real(*op.Arg1)), *op.Arg1);
}
void Cos(TOperation &op) {
    *op.Dest = Checked(std::cos(Real(*op.Arg1)), *op.Arg1);
}
void ArcTan(TOperation &op) {
    *op.Dest = Checked(std::atan2(Real(*op.Arg1), Real(1)), *op.Arg1);
}
// Uses the angle whose sine is x and whose cosine is sqrt(1 - x*x): 0.5 gives atan2(0.5, 0.866),
// about 0.524. Beyond -1 to 1 the root is NaN, so Checked throws.
void ArcSin(TOperation &op) {
    Real x = *op.Arg1;
    *op.Dest = Checked(std::atan2(x, std::sqrt(1 - x * x)), x);
}
void ArcCos(TOperation &op) {
    Real x = *op.Arg1;
    *op.Dest = Checked(std::atan2(std::sqrt(1 - x * x), x), x);
}
void CoTan(TOperation &op) {
    Real t = std::tan(Real(*op.Arg1));
    if (t == 0)
        throw std::domain_error("Floating point division by zero");
    *op.Dest = Checked(1 / t, *op.Arg1);
}
void Ln(TOperation &op) {
    // Refused before the call, since the logarithm of 0 is minus infinity and Checked would report
    // it as an overflow.
    if (*op.Arg1 <= 0)
        throw std::domain_error("Invalid floating point operation");
    *op.Dest = Checked(std::log(Real(*op.Arg1)), *op.Arg1);
}
void Log10(TOperation &op) {
    if (*op.Arg1 <= 0)
        throw std::domain_error("Invalid floating point operation");
    *op.Dest = Checked(std::log10(Real(*op.Arg1)), *op.Arg1);
}
void Sqrt(TOperation &op) {
    *op.Dest = Checked(std::sqrt(Real(*op.Arg1)), *op.Arg1);
}
void Abs(TOperation &op) {
    *op.Dest = double(std::fabs(Real(*op.Arg1)));
}
void RadToDeg(TOperation &op) {
    *op.Dest = Checked(Real(*op.Arg1) * 57.295779513082320877L, *op.Arg1);
}
void DegToRad(TOperation &op) {
    *op.Dest = Checked(Real(*op.Arg1) * 0.017453292519943295769L, *op.Arg1);
}
void GridMath(TOperation &) {
    if (gridMathNotice)
        gridMathNotice("in gridop");
}

} // namespace

void SetGridMathNotice(void (*notice)(const std::string &text)) {
    gridMathNotice = notice;
}

TOperationProc ProcedureForToken(uint8_t token) {
    switch (token) {
    case kTokenNegate:
        return Negate;
    case kTokenSum:
        return Add;
    case kTokenDifference:
        return Subtract;
    case kTokenProduct:
        return Multiply;
    case kTokenDivision:
        return Divide;
    case kTokenMod:
        return Mod;
    case kTokenDiv:
        return Div;
    case kTokenIntPower:
        return IntPower;
    case kTokenRealPower:
        return RealPower;
    case kTokenSquare:
        return Square;
    case kTokenCube:
        return Cube;
    case kTokenFourth:
        return Fourth;
    default:
        return Nothing;
    }
}

TCustomParser::TCustomParser() = default;

TCustomParser::~TCustomParser() {
    Discard();
}

void TCustomParser::Discard() {
    // first_ points into the operations, so it is cleared along with them. Variable slots are not
    // touched.
    first_ = nullptr;
    compiled_.operations.clear();
    compiled_.values.clear();
}

bool TCustomParser::SetExpression(const std::string &text) {
    Discard();
    expression_ = text;
    // The used list tells the calculator which variables this expression needs: names of an
    // earlier expression would be reported unresolved once their rows are gone.
    used_.Clear();
    if (text.empty()) {
        parserError_ = false;
        return true;
    }
    try {
        bool flag = false;
        TOperation *first = BuildOperations(text, variables_, used_, functions1_, functions2_,
                                            DotNumberFormat, compiled_, flag);
        parserError_ = false;
        // Function steps have higher tokens and keep the procedure they came with. Value calls
        // Proc without a test, so each step needs one by now.
        for (TOperation *op = first; op; op = op->Next)
            if (op->Token <= kTokenFourth)
                op->Proc = ProcedureForToken(op->Token);
        first_ = first;
        return true;
    } catch (const EMathParserError &error) {
        // first_ is still null here; this drops whatever was stored, so Value returns 0 after a
        // failure. The failed text stays in expression_.
        Discard();
        parserError_ = true;
        // Rethrows the original object, so a caller can still catch the derived type, such as
        // ESyntaxError.
        if (!OnParserError)
            throw;
        OnParserError(*this, error);
        return false;
    }
}

// Steps read variables through their slots at run time, so after a write to a slot the next call
// gives the new result without a compile. The order matters because a later step may read an
// earlier one's Dest. An exception from a step ends the run.
double TCustomParser::Value() {
    TOperation *last = nullptr;
    for (TOperation *op = first_; op; op = op->Next) {
        op->Proc(*op);
        last = op;
    }
    return last ? *last->Dest : 0;
}

double *TCustomParser::SetVariable(const std::string &name, double value) {
    std::string key = Upper(name);
    // Each slot is allocated separately, so its address holds when the vector grows. If the name
    // were still listed, Add would keep the old slot and the returned one would not be connected
    // to it.
    variableSlots_.push_back(std::make_unique<double>(value));
    double *slot = variableSlots_.back().get();
    variables_.Add(key, slot);
    return slot;
}

void TCustomParser::DeleteVariable(const std::string &name) {
    int index = variables_.IndexOf(Upper(name));
    if (index >= 0)
        variables_.Delete(index);
}

TParser::TParser() {
    // Names go in as upper case because the list compares them as stored. Both function lists
    // refuse duplicates, so registering a name twice throws from the constructor. SQR is the
    // square and SQRT the root.
    TNameList<TOperationProc> &one = Functions1();
    one.Add("TAN", Tan);
    one.Add("SIN", Sin);
    one.Add("COS", Cos);
    one.Add("ARCTAN", ArcTan);
    one.Add("ARCSIN", ArcSin);
    one.Add("ARCCOS", ArcCos);
    one.Add("COTAN", CoTan);
    one.Add("LN", Ln);
    one.Add("LOG10", Log10);
    one.Add("SQR", Square);
    one.Add("SQRT", Sqrt);
    one.Add("ABS", Abs);
    one.Add("NEG", Negate);
    one.Add("RADTODEG", RadToDeg);
    one.Add("DEGTORAD", DegToRad);
    Functions2().Add("GRIDMATH", GridMath);
    Functions2().Add("POWER", RealPower);
}

} // namespace ovdesk
