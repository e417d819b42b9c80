// Delimited text tables: a header line of column names, then one row a line, the fields parted
// by commas, semicolons or tabs. The host opens such files as tables and ovdemo reads its points
// from them; both split lines here, so a file reads the same in either.
#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tables {

// The delimiter of a text table: the one of comma, semicolon and tab that its header line holds
// most (outside quotes); a comma when it holds none.
inline char DelimiterOf(std::string_view header) {
    char best = ',';
    long most = 0;
    for (char c : {',', ';', '\t'}) {
        long n = 0;
        bool quoted = false;
        for (char h : header) {
            if (h == '"')
                quoted = !quoted;
            else if (h == c && !quoted)
                ++n;
        }
        if (n > most) {
            most = n;
            best = c;
        }
    }
    return best;
}

// The fields of one line. Blanks round a field and a line's closing carriage return are not
// part of it; a field in double quotes may hold the delimiter, and "" inside it is one quote.
inline std::vector<std::string> DelimitedFields(std::string_view line, char delimiter) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::vector<std::string> fields;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || (line[i] == '\t' && delimiter != '\t')))
            ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Whatever stands between the closing quote and the delimiter belongs to the field,
            // blanks aside.
            std::string rest;
            while (i < line.size() && line[i] != delimiter)
                rest += line[i++];
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.pop_back();
            field += rest;
        } else {
            while (i < line.size() && line[i] != delimiter)
                field += line[i++];
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
                field.pop_back();
        }
        fields.push_back(std::move(field));
        if (i >= line.size())
            return fields;
        ++i; // the delimiter
    }
}

// True when the path names a delimited text table (.csv or .txt, in any case).
inline bool IsDelimitedTextPath(std::string_view path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    return ext == "csv" || ext == "txt";
}

} // namespace tables
