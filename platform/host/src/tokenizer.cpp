/*
 * Turns source text into a flat token list in a single left-to-right pass. The first byte of each
 * token picks the branch that reads it, and that branch moves the shared index past what it
 * consumed. Malformed input throws HostError, so a caller gets the complete list or none.
 * Identifiers keep their written spelling, leaving case to the comparison and conversion helpers,
 * which fold ASCII letters only.
 */
#include "tokenizer.h"

#include <charconv>

#include "host_error.h"

namespace ovhost {
namespace {

// Every byte from 128 up counts as a letter, so a multi-byte UTF-8 character stays inside one
// identifier without being decoded. The parameter must be unsigned: where plain char is signed,
// such bytes would be negative and fail this test.
bool IsIdentStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 128;
}
bool IsIdentChar(unsigned char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Folds byte by byte without allocating. Bytes outside A-Z must match exactly, so accented letters
// that differ in case are different words.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        Token t;
        t.offset = i;
        unsigned char u = static_cast<unsigned char>(c);
        if (IsIdentStart(u)) {
            size_t b = i;
            while (i < text.size() && IsIdentChar(static_cast<unsigned char>(text[i])))
                ++i;
            // A "$" can only close an identifier: "a$b" gives "a$" and then "b".
            if (i < text.size() && text[i] == '$')
                ++i;
            t.kind = TokenKind::Identifier;
            t.text = std::string(text.substr(b, i - b));
        } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
            size_t b = i;
            // A sign is never part of the number, so "-5" gives "-" and 5. Only one decimal point
            // is taken: "1.2.3" gives 1.2 and then .3.
            while (i < text.size() && IsDigit(text[i]))
                ++i;
            if (i < text.size() && text[i] == '.') {
                ++i;
                while (i < text.size() && IsDigit(text[i]))
                    ++i;
            }
            if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                // Looks ahead with a separate index, so the "e" is consumed only when digits
                // follow. "2em" gives the number 2 and the identifier "em".
                size_t e = i + 1;
                if (e < text.size() && (text[e] == '+' || text[e] == '-'))
                    ++e;
                if (e < text.size() && IsDigit(text[e])) {
                    i = e;
                    while (i < text.size() && IsDigit(text[i]))
                        ++i;
                }
            }
            t.kind = TokenKind::Number;
            t.text = std::string(text.substr(b, i - b));
            // Works on a copy so that the token text keeps its written form: "5." is parsed as "5"
            // and ".5" as "0.5".
            std::string digits = t.text;
            if (!digits.empty() && digits.back() == '.')
                digits.pop_back();
            if (!digits.empty() && digits.front() == '.')
                digits.insert(digits.begin(), '0');
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
            // Also reached when the value doesn't fit a double, as with 1e999.
            if (r.ec != std::errc())
                throw HostError("Invalid number: " + t.text);
        } else if (c == '"') {
            ++i;
            t.kind = TokenKind::String;
            for (;;) {
                if (i >= text.size())
                    throw HostError("Unterminated string.");
                if (text[i] == '"') {
                    // A doubled quote adds one quote and the string goes on, so "a""b" yields a"b.
                    // Line breaks inside a string are kept as they are.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        t.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += text[i++];
            }
        } else {
            static constexpr std::string_view kTwo[] = {"<>", "<=", ">="};
            t.kind = TokenKind::Punct;
            // Pairs are tried before single characters; otherwise "<=" would split into "<" and
            // "=". At the last byte substr returns one character, which matches no pair.
            for (std::string_view two : kTwo) {
                if (text.substr(i, 2) == two) {
                    t.text = std::string(two);
                    break;
                }
            }
            if (t.text.empty()) {
                static constexpr std::string_view kOne = "(),.=<>+-*/\\&^:;";
                if (kOne.find(c) == std::string_view::npos)
                    throw HostError("Found [" + std::string(1, c) +
                                    "] while searching for a statement.");
                t.text = std::string(1, c);
            }
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    // The closing token keeps the default kind, End, so even empty text yields one token.
    Token end;
    end.offset = text.size();
    tokens.push_back(end);
    return tokens;
}

} // namespace ovhost
