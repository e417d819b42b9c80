// The builder: every term is classified by a fixed sequence of checks, each splitting the
// term at an operator and validating both parts by the kinds it accepts on either side; the
// order of the checks and those kinds give the operators their precedence and grouping.
// Terms form a tree walked depth first; each operator term's operation goes into a table by
// nesting level and position, and the list is chained deepest level first.
//
// The checks re-validate the same substrings again and again (a chain of "-" or "/" would
// cost 2^n part checks), so one build remembers the outcome of every text it classified. A
// check's only side effect, naming a recognised variable as used, happens on the first
// classification, and the used list ignores repeats, so remembering changes no result.
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "parser.h"

namespace ovdesk {

namespace {

// Level 0 is taken by the placeholder made in Build, so both limits count from 1. In A+B+C+... a
// further sum is the right operand of the one before it, one level deeper: 20 plus signs fit, the
// 21st is refused.
constexpr int kMaxLevel = 20;
constexpr int kMaxPosition = 50;

enum class Kind {
    None,
    Variable,
    Constant,
    Unary,
    Sum,
    Difference,
    Product,
    IntQuotient,
    Remainder,
    Division,
    Power,
    Function1,
    Function2,
    Bracketed, // "(" valid term ")": a part only, never a term of its own
};

struct Check {
    Kind kind = Kind::None;
    uint8_t token = 0;
    std::string left, right; // the parts taken (enclosing brackets removed)
    double value = 0;        // a constant's value
    // The parts of the last split tried, for the message of a term that is nothing.
    bool splitTried = false;
    std::string triedLeft, triedRight;
};

using KindSet = std::initializer_list<Kind>;

bool In(Kind kind, KindSet set) {
    for (Kind k : set)
        if (k == kind)
            return true;
    return false;
}

// Compares totals, not order, so ")(" passes too. That is enough for a quick filter ahead of the
// recursive checks, which look at the parts themselves.
bool Balanced(const std::string &text) {
    int depth = 0;
    for (char c : text)
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    return depth == 0;
}

// Optional sign, digits with an optional fraction, an optional exponent: the whole text.
bool FixedNumberShape(const std::string &text, char separator) {
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    // At least one digit must come before the separator: "5" and "5." have the shape, ".5" and a
    // lone "-" do not.
    if (i == digits)
        return false;
    if (i < n && text[i] == separator) {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    // Build has turned the text to upper case, so a small e does not occur. Digits must follow:
    // "2E-3" passes, "2E" and "2E+" fail.
    if (i < n && text[i] == 'E') {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponent = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == n;
}

// Holds the state of one build; the objects it refers to must outlive it. The remembered checks
// depend on the variable and function lists and on the number format, so a Builder must not be
// kept across a change in them.
class Builder {
public:
    Builder(TNameList<double *> &variables, TNameList<bool> &used,
            const TNameList<TOperationProc> &functions1,
            const TNameList<TOperationProc> &functions2, bool dotNumberFormat,
            TCustomParser::CompiledList &storage, bool &errorFlag)
        : variables_(variables), used_(used), functions1_(functions1), functions2_(functions2),
          dotNumberFormat_(dotNumberFormat), storage_(storage), errorFlag_(errorFlag) {}

    TOperation *Build(const std::string &input);

private:
    const Check &Classify(const std::string &text);
    Check Compute(const std::string &text);
    Kind KindOf(const std::string &text) { return text.empty() ? Kind::None : Classify(text).kind; }
    // A part as it becomes a term: enclosing brackets around a valid term removed.
    std::string Inside(std::string text);
    bool Constant(const std::string &text, double &value);
    // Splits at the occurrences of a one-character operator or keyword, left to right.
    bool Split(const std::string &text, const std::string &op, KindSet leftKinds,
               KindSet rightKinds, bool edgesEndSearch, bool skipFirst, Check &check);
    bool PowerSplit(const std::string &text, Check &check);
    bool FunctionCall(const std::string &text, Check &check);

    void Visit(const std::string &text, int level, int position, int argument);
    [[noreturn]] void Fail(const std::exception_ptr &error);

    TNameList<double *> &variables_;
    TNameList<bool> &used_;
    const TNameList<TOperationProc> &functions1_;
    const TNameList<TOperationProc> &functions2_;
    bool dotNumberFormat_;
    TCustomParser::CompiledList &storage_;
    bool &errorFlag_;

    std::unordered_map<std::string, Check> checked_;
    TOperation *table_[kMaxLevel + 1][kMaxPosition + 1] = {};
    int count_[kMaxLevel + 1] = {};
};

const KindSet kAnyButSum = {Kind::Variable, Kind::Constant,    Kind::Unary,     Kind::Difference,
                            Kind::Product,  Kind::IntQuotient, Kind::Remainder, Kind::Division,
                            Kind::Power,    Kind::Function1,   Kind::Function2, Kind::Bracketed};
// Right of +. A Unary is refused, so A+-B has no valid split and is an error, while A+-2 passes
// because -2 is a Constant.
const KindSet kAnyButUnary = {Kind::Variable, Kind::Constant,    Kind::Sum,       Kind::Difference,
                              Kind::Product,  Kind::IntQuotient, Kind::Remainder, Kind::Division,
                              Kind::Power,    Kind::Function1,   Kind::Function2, Kind::Bracketed};
// Right of -. Leaving out Sum and Difference makes subtraction group to the left: in 9-4-2 the
// first minus leaves 4-2 on its right and is passed over, the second gives (9-4)-2 = 3.
const KindSet kDifferenceRight = {
    Kind::Variable,  Kind::Constant, Kind::Bracketed, Kind::Product,   Kind::IntQuotient,
    Kind::Remainder, Kind::Division, Kind::Power,     Kind::Function1, Kind::Function2};
// Left of *, DIV, MOD and /. Unary is accepted, so -A*B becomes (-A)*B; a Sum, Difference or
// Product needs brackets to stand here.
const KindSet kFactorLeft = {Kind::Variable,    Kind::Constant,  Kind::Bracketed, Kind::Unary,
                             Kind::IntQuotient, Kind::Remainder, Kind::Division,  Kind::Power,
                             Kind::Function1,   Kind::Function2};
const KindSet kProductRight = kDifferenceRight;
// Right of DIV, MOD and /. Quotients are refused without brackets, so 8/4/2 is split at its second
// slash: (8/4)/2 = 1.
const KindSet kQuotientRight = {Kind::Variable, Kind::Constant,  Kind::Bracketed,
                                Kind::Power,    Kind::Function1, Kind::Function2};
// Power is missing here and among the exponents PowerSplit accepts, so A^B^C is refused; brackets
// must say which power comes first.
const KindSet kPowerBase = {Kind::Variable, Kind::Constant, Kind::Bracketed, Kind::Function1,
                            Kind::Function2};

// Compute comes back here for shorter pieces of the text, which ends the recursion but adds
// entries meanwhile, so the result is stored after it returns. The returned reference stays good
// while more entries go in, since an unordered_map does not move its elements.
const Check &Builder::Classify(const std::string &text) {
    auto found = checked_.find(text);
    if (found != checked_.end())
        return found->second;
    Check check = Compute(text);
    return checked_.emplace(text, std::move(check)).first->second;
}

// A loop, because brackets may be nested: ((A)) gives A. Going by kind rather than by the end
// characters keeps (A)+(B) whole, since that text is a Sum.
std::string Builder::Inside(std::string text) {
    while (!text.empty() && KindOf(text) == Kind::Bracketed)
        text = text.substr(1, text.size() - 2);
    return text;
}

bool Builder::Constant(const std::string &text, double &value) {
    if (text == "PI" || text == "-PI") {
        value = text[0] == '-' ? -3.141592653589793 : 3.141592653589793;
        return true;
    }
    // from_chars reads a point whatever the locale, but does not accept a leading plus, so that is
    // stepped over. A number outside the range of a double comes back as an error and is not a
    // Constant.
    if (dotNumberFormat_) {
        if (!FixedNumberShape(text, '.'))
            return false;
        const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
        auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    }
    // strtod follows the program's current locale, so the shape is checked with the same decimal
    // sign; a point is assumed if the locale names none.
    const char *point = std::localeconv()->decimal_point;
    char separator = point && point[0] ? point[0] : '.';
    if (!FixedNumberShape(text, separator))
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool Builder::Split(const std::string &text, const std::string &op, KindSet leftKinds,
                    KindSet rightKinds, bool edgesEndSearch, bool skipFirst, Check &check) {
    size_t at = text.find(op, skipFirst ? 1 : 0);
    for (; at != std::string::npos; at = text.find(op, at + 1)) {
        bool keyword = op.size() > 1;
        // For +, * and / an occurrence at either end gives up the whole operator, not just that
        // position: "A+B+" is abandoned at its second plus.
        if (edgesEndSearch && (at == 0 || at + op.size() == text.size()))
            return false;
        // Spaces are gone, so a keyword can be part of a name. With variables DIVX and Y,
        // "DIVXDIVY" passes over the DIV at index 0 and splits at the second one.
        if (keyword && (at == 0 || at + op.size() == text.size()))
            continue;
        std::string left = text.substr(0, at), right = text.substr(at + op.size());
        check.splitTried = true;
        check.triedLeft = left;
        check.triedRight = right;
        if (!Balanced(left) || !Balanced(right))
            continue;
        if (!In(KindOf(left), leftKinds) || !In(KindOf(right), rightKinds))
            continue;
        check.left = Inside(left);
        check.right = Inside(right);
        return true;
    }
    return false;
}

bool Builder::PowerSplit(const std::string &text, Check &check) {
    for (size_t at = text.find('^'); at != std::string::npos; at = text.find('^', at + 1)) {
        std::string left = text.substr(0, at), right = text.substr(at + 1);
        check.splitTried = true;
        check.triedLeft = left;
        check.triedRight = right;
        if (!Balanced(left) || !Balanced(right) || !In(KindOf(left), kPowerBase))
            continue;
        Kind exponent = KindOf(right);
        // A plain constant exponent picks the operation: 2, 3 and 4 have their own tokens, 5 or -2
        // takes the whole-number one, 2.5 the real one. A bracketed exponent is not looked into,
        // so A^(2) gets kTokenRealPower.
        if (exponent == Kind::Constant) {
            double c = Classify(right).value;
            check.token = c == 2               ? kTokenSquare
                          : c == 3             ? kTokenCube
                          : c == 4             ? kTokenFourth
                          : c == std::trunc(c) ? kTokenIntPower
                                               : kTokenRealPower;
        } else if (In(exponent,
                      {Kind::Variable, Kind::Bracketed, Kind::Function1, Kind::Function2})) {
            check.token = kTokenRealPower;
        } else {
            continue;
        }
        check.left = Inside(left);
        check.right = Inside(right);
        return true;
    }
    return false;
}

bool Builder::FunctionCall(const std::string &text, Check &check) {
    size_t open = text.find('(');
    if (open == std::string::npos || open == 0)
        return false;
    std::string name = text.substr(0, open), rest = text.substr(open);
    if (functions1_.IndexOf(name) >= 0) {
        if (KindOf(rest) != Kind::Bracketed)
            return false;
        check.kind = Kind::Function1;
        check.token = kTokenFunction1;
        check.left = Inside(rest.substr(1, rest.size() - 2));
        return true;
    }
    // The closing bracket also protects the length below: with ")" last and "(" at open,
    // text.size() - open - 2 cannot drop below zero.
    if (functions2_.IndexOf(name) < 0 || text.back() != ')')
        return false;
    std::string between = text.substr(open + 1, text.size() - open - 2);
    // Commas of nested calls have to be passed over: for F(G(A,B),C) the first comma leaves "G(A"
    // and fails, the second leaves G(A,B) and C.
    for (size_t comma = between.find(','); comma != std::string::npos;
         comma = between.find(',', comma + 1)) {
        std::string left = between.substr(0, comma), right = between.substr(comma + 1);
        if (left.empty() || right.empty())
            continue;
        check.splitTried = true;
        check.triedLeft = left;
        check.triedRight = right;
        if (KindOf(left) == Kind::None || KindOf(right) == Kind::None)
            continue;
        check.kind = Kind::Function2;
        check.token = kTokenFunction2;
        check.left = Inside(left);
        check.right = Inside(right);
        return true;
    }
    return false;
}

Check Builder::Compute(const std::string &text) {
    Check check;
    // Names come first, so a variable hides the constant PI and a keyword inside its own name:
    // "ADIVB" is a variable if one is registered, otherwise A DIV B.
    if (variables_.IndexOf(text) >= 0) {
        used_.Add(text, true);
        check.kind = Kind::Variable;
        return check;
    }
    if (Constant(text, check.value)) {
        check.kind = Kind::Constant;
        check.token = kTokenConstant;
        return check;
    }
    if (text[0] == '-' && text.size() > 1) {
        std::string rest = text.substr(1);
        Kind kind = KindOf(rest);
        // The minus is taken as a sign if the rest is a single factor or power: -A^2 is -(A^2). In
        // -A*B and -A-B the rest is a Product or Difference, and the splits below take -A as their
        // left part.
        if (In(kind,
               {Kind::Bracketed, Kind::Variable, Kind::Power, Kind::Function1, Kind::Function2})) {
            check.kind = Kind::Unary;
            check.token = kTokenNegate;
            check.left = Inside(rest);
            return check;
        }
    }
    struct Operator {
        const char *text;
        Kind kind;
        uint8_t token;
        KindSet left, right;
        bool edgesEndSearch, skipFirst;
    };
    const Operator operators[] = {
        {"+", Kind::Sum, kTokenSum, kAnyButSum, kAnyButUnary, true, false},
        {"-", Kind::Difference, kTokenDifference, kAnyButSum, kDifferenceRight, false, true},
        {"*", Kind::Product, kTokenProduct, kFactorLeft, kProductRight, true, false},
        {"DIV", Kind::IntQuotient, kTokenDiv, kFactorLeft, kQuotientRight, false, false},
        {"MOD", Kind::Remainder, kTokenMod, kFactorLeft, kQuotientRight, false, false},
        {"/", Kind::Division, kTokenDivision, kFactorLeft, kQuotientRight, true, false},
    };
    // The first operator that splits becomes the root of the term, so the table runs from the
    // loosest binding to the tightest: A+B*C is a Sum before the * is looked at.
    for (const Operator &op : operators)
        if (Split(text, op.text, op.left, op.right, op.edgesEndSearch, op.skipFirst, check)) {
            check.kind = op.kind;
            check.token = op.token;
            return check;
        }
    if (PowerSplit(text, check)) {
        check.kind = Kind::Power;
        return check;
    }
    if (FunctionCall(text, check))
        return check;
    if (text.size() > 2 && text.front() == '(' && text.back() == ')' &&
        KindOf(text.substr(1, text.size() - 2)) != Kind::None) {
        check.kind = Kind::Bracketed;
        return check;
    }
    check.kind = Kind::None;
    return check;
}

void Builder::Visit(const std::string &text, int level, int position, int argument) {
    const Check &check = Classify(text);
    TOperation *parent = table_[level][position];
    double *&slot = argument == 1 ? parent->Arg1 : parent->Arg2;
    switch (check.kind) {
    // Parts were validated when their term was split, so None can come up just for the whole text,
    // before this build has stored an operation. Inside has already removed enclosing brackets, so
    // Bracketed is not expected.
    case Kind::None:
    case Kind::Bracketed: {
        errorFlag_ = true;
        std::string message = ParserMessages().ParseError;
        if (check.splitTried)
            message += "\r" + check.triedLeft + "\r" + check.triedRight;
        else
            message += "\r" + text;
        throw ESyntaxError(message);
    }
    case Kind::Variable:
        slot = variables_.Object(variables_.IndexOf(text));
        return;
    case Kind::Constant:
        slot = storage_.NewSlot(check.value);
        return;
    default:
        break;
    }
    int childLevel = level + 1;
    if (childLevel > kMaxLevel) {
        errorFlag_ = true;
        throw ETooManyNestings(ParserMessages().TooManyNestings);
    }
    int childPosition = count_[childLevel] + 1;
    // The limit is per level and adds up separate branches: A*B+C*D uses two positions on level 2.
    if (childPosition > kMaxPosition) {
        errorFlag_ = true;
        throw EExpressionTooComplex(ParserMessages().TooComplex);
    }
    // The strings are copied: visiting the children adds to the remembered checks.
    std::string left = check.left, right = check.right;
    uint8_t token = check.token;
    auto op = std::make_unique<TOperation>();
    op->Token = token;
    if (token == kTokenFunction1 || token == kTokenFunction2) {
        const TNameList<TOperationProc> &list =
            token == kTokenFunction1 ? functions1_ : functions2_;
        op->Proc = list.Object(list.IndexOf(text.substr(0, text.find('('))));
    }
    // Operations are linked by address: the parent's argument is this operation's result cell.
    // Chaining deeper levels first puts this operation ahead of the parent that needs it.
    op->Dest = storage_.NewSlot(kUnsetResult);
    slot = op->Dest;
    table_[childLevel][childPosition] = op.get();
    storage_.operations.push_back(std::move(op));
    // Square, cube and fourth power carry the exponent in the token, so the right part is not
    // visited; the other powers keep it as Arg2.
    bool oneOperand = token == kTokenNegate || token == kTokenSquare || token == kTokenCube ||
                      token == kTokenFourth || token == kTokenFunction1;
    if (oneOperand)
        ++count_[childLevel];
    Visit(left, childLevel, childPosition, 1);
    if (!oneOperand) {
        ++count_[childLevel];
        Visit(right, childLevel, childPosition, 2);
    }
}

TOperation *Builder::Build(const std::string &input) {
    std::string text = input;
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
    text = from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
    // Inner spaces go too, which makes "A DIV B" into "ADIVB"; this is why keywords are searched
    // for as plain substrings.
    if (text.find(' ') != std::string::npos) {
        std::string squeezed;
        for (char c : input)
            if (c != ' ')
                squeezed += char(std::toupper(static_cast<unsigned char>(c)));
        text = squeezed;
    }
    if (!Balanced(text))
        throw EMissMatchingBracket(ParserMessages().MissingBrackets);
    text = Inside(text);
    if (text.empty()) {
        errorFlag_ = true;
        throw ESyntaxError(ParserMessages().ParseError + "\r" + input);
    }

    // Gives Visit a parent at level 0 for the outermost term. It is dropped at the end if there
    // are operators; a lone variable or constant turns it into the single operation returned.
    auto placeholder = std::make_unique<TOperation>();
    placeholder->Token = kTokenOperand;
    table_[0][1] = placeholder.get();
    count_[0] = 1;
    Visit(text, 0, 1, 1);

    int deepest = 0;
    for (int level = 1; level <= kMaxLevel; ++level)
        if (count_[level] > 0)
            deepest = level;
    if (deepest == 0) {
        placeholder->Dest = placeholder->Arg1;
        storage_.operations.push_back(std::move(placeholder));
        return storage_.operations.back().get();
    }
    // For A*B+C/D level 2 holds the product and the division and level 1 the sum, so the chain is
    // product, division, sum. The root at table_[1][1] comes last.
    TOperation *first = nullptr, *last = nullptr;
    for (int level = deepest; level >= 1; --level)
        for (int position = 1; position <= count_[level]; ++position) {
            TOperation *op = table_[level][position];
            if (!op)
                throw EParserInternalError(ParserMessages().InternalError);
            (last ? last->Next : first) = op;
            last = op;
        }
    return first;
}

} // namespace

// A new Builder for each call means that nothing remembered survives a change to the lists. The
// returned pointer belongs to storage, so the caller must not delete it.
TOperation *BuildOperations(const std::string &text, TNameList<double *> &variables,
                            TNameList<bool> &used, const TNameList<TOperationProc> &functions1,
                            const TNameList<TOperationProc> &functions2, bool dotNumberFormat,
                            TCustomParser::CompiledList &storage, bool &errorFlag) {
    Builder builder(variables, used, functions1, functions2, dotNumberFormat, storage, errorFlag);
    return builder.Build(text);
}

} // namespace ovdesk
