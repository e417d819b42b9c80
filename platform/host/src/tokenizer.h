// The host language's tokens: identifiers (letters of any script, digits, "_", an optional
// trailing "$"), numbers, string literals with "" inside for a quote, and punctuation.
// Keywords are identifiers compared without regard to case; where a statement ends is
// decided by the grammar, never by the tokenizer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ovhost {

enum class TokenKind { Identifier, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // identifier or punctuation as written; a string's value
    double number = 0;
    size_t offset = 0; // where the token starts in the text
};

// Splits a text; throws HostError for a character outside the language or an unterminated
// string.
std::vector<Token> Tokenize(std::string_view text);

// Comparison without regard to case (ASCII letters).
bool SameWord(std::string_view a, std::string_view b);
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);

} // namespace ovhost
