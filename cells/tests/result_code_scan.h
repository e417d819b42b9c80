// The error numbers a library's sources can produce, read from the sources themselves, so
// that the message file is held against what the code says rather than against a copied list.
//
// A number is counted where the sources spell a result in one of the ways the libraries do:
// - a whole code written as eight hex digits with bit 29 set (0x2000011B, 0x2106A1DF),
//   comments included, because the headers document their codes that way;
// - the argument of OV_API_ERROR, OV_API_ERROR_K2 or FailNumber: a literal, one of the grid
//   library's OV_ERR_ numbers or a named constant of the library;
// - an enumerator of a list of codes: the grid library's OV_ERR_ numbers, an enumeration
//   whose name ends in "ErrorCode" (the table library's) or whose type is ApiErrorCode;
// - a named constant (kName = literal, not of a scoped enumeration) that is returned whole
//   or handed whole to Fail, Failed or FailNumber;
// - a return of a three-digit hex literal (return 0x191;);
// - in a .def list of forwarders, the result given for a missing entry (fourth argument);
// - an enumerator above 0xFFF of an enumeration whose name ends in "Result", scoped or not:
//   a plain number that is returned whole (the reprojection's 4300 to 4327).
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cells_test {

// Error number (code & 0xFFF), or a plain number above 0xFFF as it is, -> the files that
// produce it.
using ResultNumbers = std::map<uint32_t, std::set<std::string>>;

namespace scan {

struct Token {
    enum Kind { kWord, kNumber, kText, kMark } kind;
    std::string text;
};

inline bool WordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// C and C++ tokens without comments; strings and characters are one token each.
inline std::vector<Token> Tokens(const std::string &s) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            i = i == std::string::npos ? n : i;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (s.compare(i, 2, "R\"") == 0) {
            // A raw string (the forwarders' assembly): R"delim( ... )delim".
            size_t open = s.find('(', i + 2);
            if (open == std::string::npos)
                break;
            std::string close(1, ')');
            close.append(s, i + 2, open - i - 2).append(1, '"');
            size_t end = s.find(close, open);
            end = end == std::string::npos ? n : end + close.size();
            out.push_back({Token::kText, s.substr(i, end - i)});
            i = end;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < n && s[j] != c && s[j] != '\n')
                j += s[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, n);
            out.push_back({Token::kText, s.substr(i, j - i)});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < n &&
                   (WordChar(s[j]) || s[j] == '.' || s[j] == '\'' ||
                    ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
                ++j;
            out.push_back({Token::kNumber, s.substr(i, j - i)});
            i = j;
        } else if (WordChar(c)) {
            size_t j = i;
            while (j < n && WordChar(s[j]))
                ++j;
            out.push_back({Token::kWord, s.substr(i, j - i)});
            i = j;
        } else if (s.compare(i, 2, "::") == 0) {
            out.push_back({Token::kMark, "::"});
            i += 2;
        } else {
            out.push_back({Token::kMark, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

// The value of an integer literal (suffixes allowed), or nothing for any other token.
inline std::optional<uint64_t> Integer(const Token &t) {
    if (t.kind != Token::kNumber)
        return std::nullopt;
    std::string digits = t.text;
    while (!digits.empty() && std::strchr("uUlL", digits.back()))
        digits.pop_back();
    const bool hex = digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X');
    if (digits.find_first_of(hex ? ".'" : ".eE'") != std::string::npos)
        return std::nullopt;
    char *end = nullptr;
    uint64_t value = std::strtoull(digits.c_str(), &end, 0);
    if (end != digits.c_str() + digits.size())
        return std::nullopt;
    return value;
}

inline bool IsHex(const Token &t) {
    return t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X');
}

inline bool IsConstantName(const std::string &w) {
    return w.size() > 1 && w[0] == 'k' && std::isupper(static_cast<unsigned char>(w[1]));
}

inline bool EndsWith(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whole codes written as eight hex digits with bit 29 set, anywhere in the text.
inline void WholeCodes(const std::string &text, const std::string &file, ResultNumbers *out) {
    for (size_t i = text.find("0x"); i != std::string::npos; i = text.find("0x", i + 2)) {
        if (i > 0 && WordChar(text[i - 1]))
            continue;
        size_t j = i + 2;
        while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j - i != 10 || (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) &&
                                                !std::strchr("uUlL", text[j]))))
            continue;
        const uint64_t value = std::strtoull(text.substr(i + 2, 8).c_str(), nullptr, 16);
        // Bit 29 set and bits 30 and 31 clear, as in every code; f32 bit patterns and masks
        // such as 0xFCF0BDC2 or 0xFFFFFFFF are no codes.
        if ((value >> 29) == 1)
            (*out)[value & 0xFFF].insert(file);
    }
}

// Index after the qualifiers of a name (terra::kFieldMissing, cells::Fail).
inline size_t Unqualified(const std::vector<Token> &t, size_t i) {
    while (i + 2 < t.size() && t[i].kind == Token::kWord && t[i + 1].text == "::")
        i += 2;
    return i;
}

// What one library's files say, gathered before names are resolved.
struct LibraryText {
    std::multimap<std::string, uint64_t> constants;         // kName = literal
    std::vector<std::pair<std::string, std::string>> names; // names used as results, and file
    ResultNumbers numbers;
};

inline void AddNumber(uint64_t value, const std::string &file, ResultNumbers *out) {
    if (value & 0xFFF)
        (*out)[value & 0xFFF].insert(file);
    else if (value & 0x20000000u)
        (*out)[0].insert(file);
}

// The enumeration that starts at t[i] ("enum"): scoped ones give nothing, because their
// enumerators cannot be returned as a code, and neither do those with an underlying type other
// than ApiErrorCode (operation codes and the like, returned as their own type); the others give
// constants, or codes when the enumeration is a list of codes. Returns the index after its
// closing brace.
inline size_t Enumeration(const std::vector<Token> &t, size_t i, const std::string &file,
                          LibraryText *lib) {
    size_t j = i + 1;
    const bool scoped = j < t.size() && (t[j].text == "class" || t[j].text == "struct");
    std::string name;
    bool codeList = false;
    bool typed = false;
    for (; j < t.size() && t[j].text != "{" && t[j].text != ";"; ++j) {
        if (t[j].text == ":")
            typed = true;
        if (t[j].kind == Token::kWord && name.empty() && t[j].text != "class" &&
            t[j].text != "struct")
            name = t[j].text;
        if (t[j].text == "ApiErrorCode")
            codeList = true;
    }
    if (j >= t.size() || t[j].text != "{")
        return j;
    codeList = codeList || EndsWith(name, "ErrorCode");
    const bool ownType = typed && !codeList;
    const bool plainNumbers = EndsWith(name, "Result");
    std::optional<uint64_t> next = 0;
    for (++j; j < t.size() && t[j].text != "}"; ++j) {
        if (t[j].kind != Token::kWord)
            continue;
        const std::string enumerator = t[j].text;
        std::optional<uint64_t> value = next;
        if (j + 1 < t.size() && t[j + 1].text == "=") {
            // Only a literal standing alone is a value; an expression leaves it unknown.
            value = j + 3 < t.size() && (t[j + 3].text == "," || t[j + 3].text == "}")
                        ? Integer(t[j + 2])
                        : std::nullopt;
            j += 2;
        }
        while (j + 1 < t.size() && t[j + 1].text != "," && t[j + 1].text != "}")
            ++j;
        if (j + 1 < t.size() && t[j + 1].text == ",")
            ++j;
        next = value ? std::optional<uint64_t>(*value + 1) : std::nullopt;
        if (plainNumbers && value && *value > 0xFFF && *value <= 0xFFFF) {
            lib->numbers[static_cast<uint32_t>(*value)].insert(file);
            continue;
        }
        if (scoped || ownType || !value)
            continue;
        if (codeList || enumerator.rfind("OV_ERR_", 0) == 0)
            AddNumber(*value, file, &lib->numbers);
        else
            lib->constants.emplace(enumerator, *value);
    }
    return j;
}

inline void ScanFile(const std::string &text, const std::string &file, LibraryText *lib) {
    WholeCodes(text, file, &lib->numbers);
    const std::vector<Token> t = Tokens(text);
    const bool forwarderList = EndsWith(file, ".def");
    for (size_t i = 0; i < t.size(); ++i) {
        const Token &w = t[i];
        if (w.kind != Token::kWord)
            continue;
        if (w.text == "enum") {
            i = Enumeration(t, i, file, lib);
        } else if (IsConstantName(w.text) && i + 3 < t.size() && t[i + 1].text == "=" &&
                   (t[i + 3].text == ";" || t[i + 3].text == ",")) {
            if (std::optional<uint64_t> value = Integer(t[i + 2]))
                lib->constants.emplace(w.text, *value);
        } else if ((w.text == "OV_API_ERROR" || w.text == "OV_API_ERROR_K2" ||
                    w.text == "FailNumber" || w.text == "Fail" || w.text == "Failed") &&
                   i + 2 < t.size() && t[i + 1].text == "(") {
            const bool macro = w.text.rfind("OV_", 0) == 0 || w.text == "FailNumber";
            const size_t a = Unqualified(t, i + 2);
            // A macro takes any operand; Fail and Failed only a whole one.
            if (a + 1 >= t.size() || (!macro && t[a + 1].text != ")"))
                continue;
            if (std::optional<uint64_t> value = Integer(t[a]))
                AddNumber(macro ? (*value | 0x20000000u) : *value, file, &lib->numbers);
            else if (t[a].kind == Token::kWord)
                lib->names.emplace_back(t[a].text, file);
        } else if (w.text == "return" && i + 2 < t.size()) {
            const size_t a = Unqualified(t, i + 1);
            if (a + 1 >= t.size() || t[a + 1].text != ";")
                continue;
            if (std::optional<uint64_t> value = Integer(t[a])) {
                if (IsHex(t[a]) && *value >= 0x100 && *value <= 0xFFF)
                    AddNumber(*value, file, &lib->numbers);
            } else if (IsConstantName(t[a].text)) {
                lib->names.emplace_back(t[a].text, file);
            }
        } else if (forwarderList && w.text == "X" && i + 9 < t.size() && t[i + 1].text == "(" &&
                   t[i + 3].text == "," && t[i + 5].text == "," && t[i + 7].text == ",") {
            if (std::optional<uint64_t> value = Integer(t[i + 8]))
                AddNumber(*value, file, &lib->numbers);
        }
    }
}

inline std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace scan

// The grid library's OV_ERR_ numbers, which every library names in its codes.
inline std::map<std::string, uint64_t> GridLibraryNumbers(const std::filesystem::path &root) {
    const std::vector<scan::Token> t =
        scan::Tokens(scan::ReadText(root / "cells/include/bvcells/api_error.h"));
    std::map<std::string, uint64_t> numbers;
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i].text.rfind("OV_ERR_", 0) == 0 && t[i + 1].text == "=")
            if (std::optional<uint64_t> value = scan::Integer(t[i + 2]))
                numbers[t[i].text] = *value;
    return numbers;
}

// The numbers the sources under root/folders can produce (files .c, .cpp, .h, .def).
inline ResultNumbers ScanResultNumbers(const std::filesystem::path &root,
                                       const std::vector<std::string> &folders) {
    namespace fs = std::filesystem;
    scan::LibraryText lib;
    for (const std::string &folder : folders) {
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() ||
                (ext != ".c" && ext != ".cpp" && ext != ".h" && ext != ".def"))
                continue;
            scan::ScanFile(scan::ReadText(entry.path()),
                           fs::relative(entry.path(), root).generic_string(), &lib);
        }
    }
    const std::map<std::string, uint64_t> gridNumbers = GridLibraryNumbers(root);
    for (const auto &[name, file] : lib.names) {
        if (auto grid = gridNumbers.find(name); grid != gridNumbers.end())
            scan::AddNumber(grid->second, file, &lib.numbers);
        auto [first, last] = lib.constants.equal_range(name);
        for (auto it = first; it != last; ++it)
            scan::AddNumber(it->second, file, &lib.numbers);
    }
    return lib.numbers;
}

} // namespace cells_test
