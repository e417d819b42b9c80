// The expression parser and its builder: values, grouping, the step list, the limits and
// the errors.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "parser.h"

namespace ovdesk {
namespace {

// Checks the parser from expression text to compiled step list to value. Parsed supplies a parser
// with A=10, B=3, C=2 and X=0.5; Eval compiles a text and then runs it, and Tokens follows the
// linked steps of the latest compile in running order. The free functions build long, deep or wide
// expressions that sit just inside or beyond the parser's limits. Several tests reuse one parser
// on purpose, to show that a new compile replaces the steps, variables and error state of the
// last.
struct Parsed {
    TParser parser;
    Parsed() {
        parser.SetVariable("A", 10);
        parser.SetVariable("B", 3);
        parser.SetVariable("C", 2);
        parser.SetVariable("X", 0.5);
    }
    double Eval(const std::string &text) {
        parser.SetExpression(text);
        return parser.Value();
    }
    std::vector<int> Tokens() {
        std::vector<int> tokens;
        for (TOperation *op = parser.FirstOperation(); op; op = op->Next)
            tokens.push_back(op->Token);
        return tokens;
    }
};

// Puts operands - 1 operators between the A's: three operands and "+" give A+A+A.
std::string Joined(const std::string &op, int operands) {
    std::string text = "A";
    for (int i = 1; i < operands; ++i)
        text += op + "A";
    return text;
}
// Two calls give SIN(SIN(X)), so the nesting depth equals the count.
std::string NestedSin(int calls) {
    std::string text = "X";
    for (int i = 0; i < calls; ++i)
        text = "SIN(" + text + ")";
    return text;
}
// Halves the operand count at each level, so 5 splits into 2 and 3, and the depth grows only with
// the logarithm. The count must be at least 1, since 0 never reaches the base case.
std::string BalancedSum(int operands) {
    if (operands == 1)
        return "A";
    return "(" + BalancedSum(operands / 2) + "+" + BalancedSum(operands - operands / 2) + ")";
}

// Several cases pin grouping and precedence. A-B-C is 5, where grouping to the right would give 9;
// 8/4/2 is 1 and not 4; -A^2 is -100, because the power binds before the sign. MOD keeps the sign
// of the left operand, and an empty text evaluates to 0.
TEST(Parser, Values) {
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"7 MOD 2", 1},
        {"-7 MOD 2", -1},
        {"7.9 DIV 2", 3},
        {"2^-2", 0.25},
        {"8/4/2", 1},
        {"A-B-C", 5},
        {"POWER(2,3)", 8},
        {"7 MOD 4 MOD 2", 1},
        {"2+3", 5},
        {"(A)", 10},
        {"((A+B))", 13},
        {"A*B/C", 15},
        {"A/B*C", 10.0 / 3 * 2},
        {"-A+B", -7},
        {"-A^2", -100},
        {"A+(-B)", 7},
        {"A*-2", -20},
        {"2*PI", 2 * M_PI},
        {"2^0.5", std::sqrt(2.0)},
        {"a+b", 13},
        {"DEGTORAD(180)", M_PI},
        {"A-B-C-1", 4},
        {"2^3", 8},
        {"SQR(B)+SQRT(4)", 11},
        {"ARCCOS(1)", 0},
        {"ABS(-2)", 2},
        {"NEG(A)", -10},
        {"", 0},
    };
    for (const Case &c : cases) {
        Parsed p;
        EXPECT_NEAR(p.Eval(c.text), c.value, 1e-12) << c.text;
    }
    Parsed p;
    EXPECT_NEAR(p.Eval("RADTODEG(PI)"), 180, 1e-12);
}

// The builder picks the step by the exponent: 3 has a cube step of its own, a whole number such as
// -2 an integer power, and a fraction a real power.
TEST(Parser, StepsAndSlots) {
    Parsed p;
    p.Eval("2^3");
    EXPECT_EQ(p.Tokens(), std::vector<int>{kTokenCube});
    p.Eval("2^0.5");
    EXPECT_EQ(p.Tokens(), std::vector<int>{kTokenRealPower});
    p.Eval("A^-2");
    EXPECT_EQ(p.Tokens(), std::vector<int>{kTokenIntPower});
    // A+B+C groups to the right: the inner sum runs first and feeds the outer one.
    p.Eval("A+B+C");
    ASSERT_EQ(p.Tokens(), (std::vector<int>{kTokenSum, kTokenSum}));
    // The inner step adds B and C, and the outer one reads that result through Arg2 while its Arg1
    // points at A's 10. The ASSERT above guarantees that Next exists before it is followed.
    TOperation *inner = p.parser.FirstOperation();
    EXPECT_EQ(inner->Next->Arg2, inner->Dest);
    EXPECT_EQ(*inner->Next->Arg1, 10);
    // A lone variable: one step whose result is the variable's own slot.
    p.Eval("x");
    TOperation *only = p.parser.FirstOperation();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->Next, nullptr);
    EXPECT_EQ(only->Token, kTokenOperand);
    EXPECT_EQ(only->Dest, p.parser.Variables().Object(p.parser.Variables().IndexOf("X")));
    *only->Dest = 42;
    // There is no compile between the write and this call, so Value has to read the slot afresh to
    // return 42.
    EXPECT_EQ(p.parser.Value(), 42);
    // The used list names this compile's variables only.
    p.Eval("A+B");
    ASSERT_EQ(p.parser.UsedVariables().Count(), 2);
    p.Eval("C*2");
    ASSERT_EQ(p.parser.UsedVariables().Count(), 1);
    EXPECT_EQ(p.parser.UsedVariables().Name(0), "C");
}

TEST(Parser, GridMathPlaceholderLeavesItsResultUnset) {
    // Static, so that the lambda below can reach it without a capture.
    static std::vector<std::string> notices;
    SetGridMathNotice([](const std::string &text) { notices.push_back(text); });
    Parsed p;
    EXPECT_EQ(p.Eval("GRIDMATH(1,2)"), kUnsetResult);
    EXPECT_EQ(notices, std::vector<std::string>{"in gridop"});
    // The notice is set outside any one parser, so it is taken back here to keep it from later
    // tests.
    SetGridMathNotice(nullptr);
}

// A literal may carry its own minus after an operator, as A*-2 does in the Values test, but a
// variable may not: A*-B is refused and needs brackets. Of the bracket mistakes only the unclosed
// "(A" counts as a missing bracket; "()" and ")A(" are syntax errors.
TEST(Parser, Errors) {
    struct Case {
        const char *text;
        enum { Syntax, Bracket } kind;
    } cases[] = {
        {"A+-B", Case::Syntax}, {")A(", Case::Syntax},   {"POWER(2)", Case::Syntax},
        {"A*-B", Case::Syntax}, {"A^B^C", Case::Syntax}, {"SIN 0", Case::Syntax},
        {"(A", Case::Bracket},  {"()", Case::Syntax},    {"A B", Case::Syntax},
    };
    for (const Case &c : cases) {
        Parsed p;
        if (c.kind == Case::Syntax)
            EXPECT_THROW(p.parser.SetExpression(c.text), ESyntaxError) << c.text;
        else
            EXPECT_THROW(p.parser.SetExpression(c.text), EMissMatchingBracket) << c.text;
        // A refused text leaves the parser usable but empty: the error flag is set, there are no
        // steps, and Value gives 0 instead of throwing.
        EXPECT_TRUE(p.parser.ParserError());
        EXPECT_EQ(p.parser.FirstOperation(), nullptr);
        EXPECT_EQ(p.parser.Value(), 0);
    }
    Parsed p;
    try {
        p.parser.SetExpression("A+-B");
        FAIL();
    } catch (const ESyntaxError &error) {
        // The parts on either side of the minus each follow a carriage return, and the minus
        // itself does not appear.
        EXPECT_EQ(std::string(error.what()), "Error parsing expression:\rA+\rB");
    }
    try {
        p.parser.SetExpression("Q");
        FAIL();
    } catch (const ESyntaxError &error) {
        EXPECT_EQ(std::string(error.what()), "Error parsing expression:\rQ");
    }
    // A variable called SIN0 makes the blank-free reading valid.
    p.parser.SetVariable("SIN0", 4);
    EXPECT_EQ(p.Eval("SIN 0"), 4);
    // Evaluation faults of the platform.
    EXPECT_THROW(p.Eval("A/0"), std::domain_error);
    EXPECT_THROW(p.Eval("A MOD 0"), std::domain_error);
    EXPECT_THROW(p.Eval("LN(0)"), std::domain_error);
    // A second function under one name is refused.
    EXPECT_THROW(p.parser.Functions1().Add("SIN", nullptr), std::invalid_argument);
}

TEST(Parser, HandlerTakesTheFailure) {
    Parsed p;
    std::string seen;
    // With a handler set, the failure goes to it and SetExpression returns false instead of
    // throwing. The next text that compiles clears the error flag.
    p.parser.OnParserError = [&](TCustomParser &, const EMathParserError &error) {
        seen = error.what();
    };
    EXPECT_NO_THROW(EXPECT_FALSE(p.parser.SetExpression("(A")));
    EXPECT_EQ(seen, "Missing brackets in expression");
    EXPECT_TRUE(p.parser.ParserError());
    EXPECT_TRUE(p.parser.SetExpression("A"));
    EXPECT_FALSE(p.parser.ParserError());
}

// A+A+... groups to the right, so 21 operands nest 20 sums and pass, while 22 operands are
// refused. Function calls meet the same edge at 20 and 21.
TEST(Parser, Limits) {
    Parsed p;
    EXPECT_NO_THROW(p.Eval(Joined("+", 21)));
    EXPECT_EQ(p.parser.Value(), 210);
    EXPECT_THROW(p.Eval(Joined("+", 22)), ETooManyNestings);
    EXPECT_NO_THROW(p.Eval(NestedSin(20)));
    EXPECT_THROW(p.Eval(NestedSin(21)), ETooManyNestings);
    // Only seven levels deep, so the refusal is about width: the deepest level holds 64 sums.
    // Together with the 32 accepted below, this places the limit between the two without fixing it
    // exactly.
    EXPECT_THROW(p.Eval(BalancedSum(128)), EExpressionTooComplex);
    // 64 operands: 32 operations on the deepest level, accepted.
    EXPECT_EQ(p.Eval(BalancedSum(64)), 640);
}

// Chains of "-" and "/" group to the left over all 21 operands (their compile time is
// measured by bench/parser_bench.cpp).
TEST(Parser, LongLeftChains) {
    Parsed p;
    // 10 less twenty times 10 is -190; grouped to the right, the same chain would give 10.
    EXPECT_EQ(p.Eval(Joined("-", 21)), -190);
    p.parser.SetVariable("D", 2);
    std::string quotient = "1024";
    // Twenty divisions by 2, which makes 1024 / 2^20.
    for (int i = 1; i < 21; ++i)
        quotient += "/D";
    EXPECT_DOUBLE_EQ(p.Eval(quotient), 1024.0 / (1 << 20));
}

TEST(Parser, FixedNumberFormatIgnoresTheLocale) {
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    Parsed p;
    EXPECT_EQ(p.Eval("1.5E3"), 1500);
    // From here the decimal sign follows the locale: the comma is read and the dot is refused.
    p.parser.DotNumberFormat = false;
    EXPECT_EQ(p.Eval("1,5"), 1.5);
    EXPECT_THROW(p.parser.SetExpression("1.5"), ESyntaxError);
    // The checks above are EXPECTs, so a failed one does not return before the locale is put back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
} // namespace ovdesk
