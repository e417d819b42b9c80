// Expressions of the host language as trees, and the token cursor the statement parser and
// the expression parser share.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer.h"
#include "value.h"

namespace ovhost {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

struct Expr {
    enum class Kind { Literal, Identifier, Call, Unary, Binary, Member };
    Kind kind = Kind::Literal;
    Value literal;             // Literal
    std::string name;          // Identifier, Call (function name), Member (the table's name)
    std::string member;        // Member: "obj", a column name
    std::string op;            // Unary / Binary, lower case ("+", "and", "mod" ...)
    std::vector<ExprPtr> args; // Call arguments; Unary: 1; Binary: 2
    ExprPtr target;            // Member: an expression naming the table (when not a name)
    size_t offset = 0;
};

class TokenCursor {
public:
    explicit TokenCursor(std::string_view text) : text_(text), tokens_(Tokenize(text)) {}

    const Token &Peek(size_t ahead = 0) const {
        size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[i];
    }
    const Token &Next() {
        const Token &t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return t;
    }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    size_t Position() const { return pos_; }
    void Reset(size_t pos) { pos_ = pos; }
    std::string_view Text() const { return text_; }

    bool IsWord(std::string_view word, size_t ahead = 0) const {
        const Token &t = Peek(ahead);
        return t.kind == TokenKind::Identifier && SameWord(t.text, word);
    }
    bool IsPunct(std::string_view p, size_t ahead = 0) const {
        const Token &t = Peek(ahead);
        return t.kind == TokenKind::Punct && t.text == p;
    }
    bool AcceptWord(std::string_view word) {
        if (!IsWord(word))
            return false;
        Next();
        return true;
    }
    bool AcceptPunct(std::string_view p) {
        if (!IsPunct(p))
            return false;
        Next();
        return true;
    }
    void ExpectWord(std::string_view word);
    void ExpectPunct(std::string_view p);
    std::string ExpectIdentifier(std::string_view what);
    std::string ExpectString(std::string_view what);
    // The host's text for a token that is not what the grammar needs.
    [[noreturn]] void Unexpected(std::string_view wanted) const;

    // The source text from token `from` up to (not including) the current token.
    std::string SourceFrom(size_t from) const;

private:
    std::string_view text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// Parses one expression at the cursor; stops at the first token that cannot continue it.
ExprPtr ParseExpression(TokenCursor &c);

// The words that are operators (never the end of an expression).
bool IsOperatorWord(std::string_view word);

} // namespace ovhost
