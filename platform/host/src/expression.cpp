/*
 * Turns the tokens of a statement into expression trees and supplies the cursor's checks and error
 * text. Parsing is recursive descent with one function per precedence level, each calling the next
 * tighter level for its operands: `or`, `and`, `not`, comparisons, sums, products, powers, signs,
 * then single values. They share one cursor, which is left on the first token that cannot continue
 * the expression. Errors leave as exceptions from Unexpected, so a tree that is returned is never
 * null.
 */
#include "expression.h"

#include "host_error.h"

namespace ovhost {

void TokenCursor::ExpectWord(std::string_view word) {
    if (!AcceptWord(word))
        Unexpected(word);
}

void TokenCursor::ExpectPunct(std::string_view p) {
    if (!AcceptPunct(p))
        Unexpected(p);
}

// Any identifier passes, reserved words included; `what` only serves the error message.
std::string TokenCursor::ExpectIdentifier(std::string_view what) {
    if (Peek().kind != TokenKind::Identifier)
        Unexpected(what);
    return Next().text;
}

std::string TokenCursor::ExpectString(std::string_view what) {
    if (Peek().kind != TokenKind::String)
        Unexpected(what);
    return Next().text;
}

// Strings are shown in their quotes and the end token gets a phrase of its own. A missing bracket
// at the end reads: Found [end of statement] while searching for [)].
void TokenCursor::Unexpected(std::string_view wanted) const {
    const Token &t = Peek();
    std::string found;
    switch (t.kind) {
    case TokenKind::End:
        found = "end of statement";
        break;
    case TokenKind::String:
        found = "\"" + t.text + "\"";
        break;
    default:
        found = t.text;
    }
    throw HostError("Found [" + found + "] while searching for [" + std::string(wanted) + "].");
}

// The text runs to the start of the current token, so the blanks before that token must be
// trimmed. With "a + 1 into t" and the cursor on `into`, characters 0 to 5 are cut out and become
// "a + 1".
std::string TokenCursor::SourceFrom(size_t from) const {
    size_t b = tokens_[from].offset;
    size_t e = Peek().offset;
    if (Peek().kind == TokenKind::End)
        e = text_.size();
    std::string s(text_.substr(b, e - b));
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// Keywords of the statements around expressions: never a name inside one.
bool IsReservedWord(std::string_view word) {
    static constexpr std::string_view kWords[] = {"into", "from", "where", "noselect", "values",
                                                  "as",   "to",   "units", "type",     "set"};
    for (std::string_view w : kWords) {
        if (SameWord(word, w))
            return true;
    }
    return false;
}

bool IsOperatorWord(std::string_view word) {
    return SameWord(word, "and") || SameWord(word, "or") || SameWord(word, "not") ||
           SameWord(word, "mod");
}

namespace {

// `offset` is the operator's position, not that of the left operand.
ExprPtr MakeBinary(std::string op, ExprPtr a, ExprPtr b, size_t offset) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Kind::Binary;
    e->op = std::move(op);
    e->args = {std::move(a), std::move(b)};
    e->offset = offset;
    return e;
}

ExprPtr MakeUnary(std::string op, ExprPtr a, size_t offset) {
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Kind::Unary;
    e->op = std::move(op);
    e->args = {std::move(a)};
    e->offset = offset;
    return e;
}

ExprPtr ParseOr(TokenCursor &c);

ExprPtr ParsePrimary(TokenCursor &c) {
    const Token &t = c.Peek();
    auto e = std::make_shared<Expr>();
    e->offset = t.offset;
    switch (t.kind) {
    case TokenKind::Number: {
        bool whole = t.text.find_first_of(".eE") == std::string::npos;
        // 2^53 is the limit up to which a double holds every whole number exactly; larger literals
        // stay Float. `5` gives an Integer but `5.0` a Float, which later decides the type of
        // sums.
        if (whole && t.number <= 9007199254740992.0)
            e->literal = Value::Integer(static_cast<int64_t>(t.number));
        else
            e->literal = Value::Float(t.number);
        c.Next();
        return e;
    }
    case TokenKind::String:
        e->literal = Value::String(t.text);
        c.Next();
        return e;
    case TokenKind::Identifier: {
        // Without this check `a + into` would take the keyword `into` for a name.
        if (IsOperatorWord(t.text) || IsReservedWord(t.text))
            c.Unexpected("expression");
        std::string name = c.Next().text;
        if (c.AcceptPunct("(")) {
            e->kind = Expr::Kind::Call;
            // Evaluate compares function names in lower case, so the name is folded here.
            e->name = Lower(name);
            if (!c.AcceptPunct(")")) {
                for (;;) {
                    e->args.push_back(ParseOr(c));
                    if (c.AcceptPunct(")"))
                        break;
                    c.ExpectPunct(",");
                }
            }
            return e;
        }
        // Only the name before the dot was checked for reserved words, so a column called `type`
        // can still be reached as `t.type`.
        if (c.IsPunct(".") && c.Peek(1).kind == TokenKind::Identifier) {
            c.Next();
            e->kind = Expr::Kind::Member;
            e->name = name;
            e->member = c.Next().text;
            return e;
        }
        e->kind = Expr::Kind::Identifier;
        e->name = name;
        return e;
    }
    case TokenKind::Punct:
        if (t.text == "(") {
            c.Next();
            // Brackets leave no node of their own; the inner tree is returned as it is.
            ExprPtr inner = ParseOr(c);
            c.ExpectPunct(")");
            return inner;
        }
        break;
    case TokenKind::End:
        break;
    }
    c.Unexpected("expression");
}

// A plus sign adds no node. A minus binds tighter than `^`, so `-2 ^ 2` is (-2) ^ 2, which is 4.
ExprPtr ParseUnary(TokenCursor &c) {
    size_t offset = c.Peek().offset;
    if (c.AcceptPunct("-"))
        return MakeUnary("-", ParseUnary(c), offset);
    if (c.AcceptPunct("+"))
        return ParseUnary(c);
    return ParsePrimary(c);
}

// The loop groups from the left: `2 ^ 3 ^ 2` is (2 ^ 3) ^ 2 = 64.
ExprPtr ParsePower(TokenCursor &c) {
    ExprPtr a = ParseUnary(c);
    while (c.IsPunct("^")) {
        size_t offset = c.Next().offset;
        a = MakeBinary("^", a, ParseUnary(c), offset);
    }
    return a;
}

ExprPtr ParseProduct(TokenCursor &c) {
    ExprPtr a = ParsePower(c);
    for (;;) {
        size_t offset = c.Peek().offset;
        if (c.IsPunct("*") || c.IsPunct("/") || c.IsPunct("\\")) {
            std::string op = c.Next().text;
            a = MakeBinary(op, a, ParsePower(c), offset);
        } else if (c.IsWord("mod")) {
            c.Next();
            a = MakeBinary("mod", a, ParsePower(c), offset);
        } else {
            return a;
        }
    }
}

ExprPtr ParseSum(TokenCursor &c) {
    ExprPtr a = ParseProduct(c);
    while (c.IsPunct("+") || c.IsPunct("-") || c.IsPunct("&")) {
        size_t offset = c.Peek().offset;
        std::string op = c.Next().text;
        a = MakeBinary(op, a, ParseProduct(c), offset);
    }
    return a;
}

ExprPtr ParseComparison(TokenCursor &c) {
    ExprPtr a = ParseSum(c);
    static constexpr std::string_view kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    for (;;) {
        bool found = false;
        for (std::string_view op : kOps) {
            // IsPunct compares the whole token, so `<` does not match a `<=` token and the order
            // of kOps does not matter.
            if (c.IsPunct(op)) {
                size_t offset = c.Next().offset;
                a = MakeBinary(std::string(op), a, ParseSum(c), offset);
                found = true;
                break;
            }
        }
        if (!found)
            return a;
    }
}

// `not` sits above comparisons, so `not a = b` negates the whole comparison.
ExprPtr ParseNot(TokenCursor &c) {
    if (c.IsWord("not")) {
        size_t offset = c.Next().offset;
        return MakeUnary("not", ParseNot(c), offset);
    }
    return ParseComparison(c);
}

ExprPtr ParseAnd(TokenCursor &c) {
    ExprPtr a = ParseNot(c);
    while (c.IsWord("and")) {
        size_t offset = c.Next().offset;
        a = MakeBinary("and", a, ParseNot(c), offset);
    }
    return a;
}

ExprPtr ParseOr(TokenCursor &c) {
    ExprPtr a = ParseAnd(c);
    while (c.IsWord("or")) {
        size_t offset = c.Next().offset;
        a = MakeBinary("or", a, ParseAnd(c), offset);
    }
    return a;
}

} // namespace

ExprPtr ParseExpression(TokenCursor &c) {
    return ParseOr(c);
}

} // namespace ovhost
