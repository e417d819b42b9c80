// The calculator's expression parser: a table of named variables, each with its own f64
// slot, an expression text compiled into a list of operations over such values, and the
// evaluation of that list. The builder (pbuild.cpp) splits the text into terms; this unit
// owns the component, the operation record, the evaluation procedures, the function tables
// and the exceptions.
//
//   TParser parser;
//   parser.SetVariable("A", 10);
//   parser.SetExpression("A*2+1");     // compiles; throws EMathParserError on a bad text
//   double v = parser.Value();          // 21
//
// Slots: a variable's slot belongs to the variable list (and stays alive until the parser
// goes, also after its entry is deleted, so a list compiled before still reads it); every
// constant and result slot belongs to the compiled list. All arithmetic runs in long double
// and is stored back as f64.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ovdesk {

struct TOperation;
using TOperationProc = void (*)(TOperation &op);

// One compiled step; fields in the order of the record the calculator walks.
struct TOperation {
    double *Arg1 = nullptr;
    double *Arg2 = nullptr;   // empty for one-argument steps
    std::string Text1, Text2; // always empty
    double *Dest = nullptr;   // the result slot; a later step may read it as Arg1 or Arg2
    TOperation *Next = nullptr;
    TOperationProc Proc = nullptr;
    uint8_t Token = 0;
};

// Token codes of TOperation and of the builder's terms.
enum : uint8_t {
    kTokenOperand = 0,  // the whole expression is one variable or constant
    kTokenConstant = 1, // a term kind only
    kTokenNegate = 2,
    kTokenSum = 3,
    kTokenDifference = 4,
    kTokenProduct = 5,
    kTokenDivision = 6,
    kTokenMod = 7,
    kTokenDiv = 8,
    kTokenIntPower = 9,
    kTokenRealPower = 10,
    kTokenSquare = 11,
    kTokenCube = 12,
    kTokenFourth = 13,
    kTokenFunction1 = 14,
    kTokenFunction2 = 15,
};

// A new result slot holds this until its step runs.
inline constexpr double kUnsetResult = -99999.9;

// The message texts of the exceptions: variables, so that the calculator can put the
// translated texts in when its window is made.
struct ParserTexts {
    std::string ExpressionHasBlanks = "Expression has blanks";
    std::string MissingBrackets = "Missing brackets in expression";
    std::string ParseError = "Error parsing expression:";
    std::string TooManyNestings = "Expression contains too many nestings";
    std::string TooComplex = "Expression is too complex";
    std::string InternalError = "TParser internal error";
};
ParserTexts &ParserMessages();

class EMathParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ESyntaxError : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};
class EExpressionTooComplex : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};
class ETooManyNestings : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};
class EMissMatchingBracket : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};
class EBadName : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};
class EParserInternalError : public EMathParserError {
public:
    using EMathParserError::EMathParserError;
};

// A list of upper-case names kept sorted, each with an object. Depending on the list a
// name given twice is ignored or refused (std::invalid_argument).
template <class T> class TNameList {
public:
    enum class Duplicates { Ignore, Error };
    explicit TNameList(Duplicates duplicates) : duplicates_(duplicates) {}

    int Count() const { return int(items_.size()); }
    const std::string &Name(int index) const { return items_[index].first; }
    T Object(int index) const { return items_[index].second; }
    // -1 when absent; names compare as stored (upper case).
    int IndexOf(const std::string &name) const;
    int IndexOfObject(T object) const;
    // The index of the entry (the existing one for an ignored duplicate).
    int Add(const std::string &name, T object);
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }

private:
    Duplicates duplicates_;
    std::vector<std::pair<std::string, T>> items_;
};

class TCustomParser {
public:
    TCustomParser();
    virtual ~TCustomParser();
    TCustomParser(const TCustomParser &) = delete;
    TCustomParser &operator=(const TCustomParser &) = delete;

    const std::string &Expression() const { return expression_; }
    // Compiles the text (an empty one gives an empty list and Value 0). A failure leaves the
    // list empty and the variables as they were; it is handed to OnParserError when one is
    // assigned (the result is then false), otherwise thrown. True on success.
    bool SetExpression(const std::string &text);

    // Numbers in the fixed format with "." whatever the locale (default), or by the
    // locale's own conversion.
    bool DotNumberFormat = true;
    bool ParserError() const { return parserError_; }

    std::function<void(TCustomParser &sender, const EMathParserError &error)> OnParserError;

    // Runs the compiled list; the last step's result, or 0 when nothing is compiled.
    double Value();

    // A new slot holding value under the upper-cased name. The name must not be listed yet:
    // a caller changing a variable deletes its entry first.
    double *SetVariable(const std::string &name, double value);
    // Removes the name's entry when present; its slot stays readable until the parser goes.
    void DeleteVariable(const std::string &name);

    TOperation *FirstOperation() const { return first_; }

    TNameList<double *> &Variables() { return variables_; }
    // The variables the last compile referred to (every name a check recognised).
    TNameList<bool> &UsedVariables() { return used_; }
    TNameList<TOperationProc> &Functions1() { return functions1_; }
    TNameList<TOperationProc> &Functions2() { return functions2_; }

    // The compiled list's storage, filled by the builder.
    struct CompiledList {
        std::vector<std::unique_ptr<TOperation>> operations;
        std::vector<std::unique_ptr<double>> values;
        double *NewSlot(double value) {
            values.push_back(std::make_unique<double>(value));
            return values.back().get();
        }
    };

private:
    void Discard();

    std::string expression_;
    bool parserError_ = false;
    TOperation *first_ = nullptr;
    CompiledList compiled_;
    TNameList<double *> variables_{TNameList<double *>::Duplicates::Ignore};
    TNameList<bool> used_{TNameList<bool>::Duplicates::Ignore};
    TNameList<TOperationProc> functions1_{TNameList<TOperationProc>::Duplicates::Error};
    TNameList<TOperationProc> functions2_{TNameList<TOperationProc>::Duplicates::Error};
    std::vector<std::unique_ptr<double>> variableSlots_;
};

// The parser with the functions registered: TAN SIN COS ARCTAN ARCSIN ARCCOS COTAN LN LOG10
// SQR SQRT ABS NEG RADTODEG DEGTORAD with one argument, GRIDMATH POWER with two.
class TParser : public TCustomParser {
public:
    TParser();
};

// Shows "in gridop" for the GRIDMATH placeholder; the calculator points it at ovdesk's
// information box (by default nothing is shown).
void SetGridMathNotice(void (*notice)(const std::string &text));

// The builder: a new list for text from the parser's lists, or a thrown EMathParserError
// (the storage then holds nothing). Steps are chained deepest level first.
TOperation *BuildOperations(const std::string &text, TNameList<double *> &variables,
                            TNameList<bool> &used, const TNameList<TOperationProc> &functions1,
                            const TNameList<TOperationProc> &functions2, bool dotNumberFormat,
                            TCustomParser::CompiledList &storage, bool &errorFlag);

// The procedures of the steps by token (tokens 0 and 1 get the empty step).
TOperationProc ProcedureForToken(uint8_t token);

} // namespace ovdesk
