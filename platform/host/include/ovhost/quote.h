// The one way a text becomes part of a host statement.
//
// Every literal the system inserts into a statement or expression goes through QuoteMB: the
// result is one string literal of the host language, whatever the text holds, so a text can
// never end the statement or add one. Names that stand bare in a statement (tables, columns)
// go through IsIdentifier, unit names through IsUnitName. Header-only: ovdesk and the other
// libraries that build statements include it without linking the host.
//
// A coordinate-system clause read from a file is never sent as it was read: it is parsed and
// written back (RewriteCoordClause in ovhost/host.h for the host's side; the system does the
// same through its own clause parser and writer).
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace ovhost {

// `"` + text with every `"` doubled + `"`. Refuses (nullopt) NUL, CR, LF and every other
// control character below 32 and 127; TAB is refused too, so that a text stays on one line of
// any file the host writes it to.
inline std::optional<std::string> QuoteMB(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127)
            return std::nullopt;
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

// The inverse of QuoteMB for one whole literal; nullopt when the text is not exactly one
// string literal.
inline std::optional<std::string> UnquoteMB(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return std::nullopt;
    std::string out;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '"') {
            if (i + 2 >= literal.size() || literal[i + 1] != '"')
                return std::nullopt;
            ++i;
        }
        out += literal[i];
    }
    return out;
}

// A name the host accepts bare as a table or column: letters of any script (bytes of 128 and
// above count as letters), digits and "_", not beginning with a digit, at most 31 bytes.
inline bool IsIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 31 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128;
        if (!letter && !(c >= '0' && c <= '9') && c != '_')
            return false;
    }
    return true;
}

// The distance-unit names the host knows in `Units "<u>"`, `XY Units "<u>"` and Distance.
inline bool IsUnitName(std::string_view unit) {
    static constexpr std::string_view kUnits[] = {"mi", "km", "in", "ft",        "yd",
                                                  "mm", "cm", "m",  "survey ft", "nmi",
                                                  "li", "ch", "rd", "degree"};
    for (std::string_view u : kUnits) {
        if (u == unit)
            return true;
    }
    return false;
}

} // namespace ovhost
