/*
 * Turns the text of a .tab into a TableDefinition and back, and does the same for the header of
 * the map text. Both parsers read one line at a time through a Cursor, which tries keywords in
 * turn without regard to case. They set the general damage code first and replace it only on
 * success or for a more exact cause. The writers use the same rule for quoting names as the
 * parsers, so a written column line reads back as the same column. The work is done on strings in
 * memory; callers move them to and from disk.
 */
#include "table_files.h"

#include <charconv>
#include <cstring>

namespace ovtables {
namespace {

// Both parsers accept versions 0 to 1500; a higher one is reported as unsupported content, not as
// damage.
constexpr int kHighestVersion = 1500;

// The views point into text, which must outlive them. "a\r\n\nb" gives "a", "" and "b"; a line end
// at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // "\r\n" counts as one line end. Taken as two, it would put an extra empty line after
            // each metadata line, and those lines are kept and written back.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Reads one line from left to right without owning it. Is() and Quoted() consume nothing but
// blanks when they fail, so alternatives can be tried in turn; a failed Int() may have passed its
// digits, so callers give up then.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    void Skip() {
        while (p_ < s_.size() && IsSpace(s_[p_]))
            ++p_;
    }
    bool AtEnd() {
        Skip();
        return p_ >= s_.size();
    }
    // Does not move past what it returns, so AtEnd() stays false afterwards unless the rest was
    // empty.
    std::string_view Rest() {
        Skip();
        std::string_view r = s_.substr(p_);
        while (!r.empty() && IsSpace(r.back()))
            r.remove_suffix(1);
        return r;
    }
    // A word of letters, digits, '_' and '!' (the .tab's own lines begin with "!").
    std::string_view Word() {
        // Whatever is not a blank, bracket, comma, semicolon or quote belongs to the word:
        // "Char(20)" gives "Char" and leaves "(20)". Standing on such a sign, the word is empty.
        Skip();
        size_t b = p_;
        while (p_ < s_.size() && !IsSpace(s_[p_]) && s_[p_] != '(' && s_[p_] != ')' &&
               s_[p_] != ',' && s_[p_] != ';' && s_[p_] != '"')
            ++p_;
        return s_.substr(b, p_ - b);
    }
    // Compares the whole word, so "indexed" does not match "index". Only the line's letters are
    // folded, so keyword must be given in lower case.
    bool Is(const char *keyword) {
        size_t save = p_;
        std::string_view w = Word();
        if (w.size() == std::strlen(keyword)) {
            bool same = true;
            for (size_t i = 0; i < w.size(); ++i) {
                char c = w[i];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                same = same && c == keyword[i];
            }
            if (same)
                return true;
        }
        p_ = save;
        return false;
    }
    bool Sign(char c) {
        Skip();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // There is no escape: the text ends at the next quote and may be empty. Without a closing
    // quote *out stays as it was.
    bool Quoted(std::string *out) {
        Skip();
        if (p_ >= s_.size() || s_[p_] != '"')
            return false;
        size_t e = s_.find('"', p_ + 1);
        if (e == std::string_view::npos)
            return false;
        out->assign(s_.substr(p_ + 1, e - p_ - 1));
        p_ = e + 1;
        return true;
    }
    // Takes digits only, so a minus sign fails. In "12x" the 12 is taken and the "x" is left for
    // the caller's next check to refuse.
    bool Int(int64_t low, int64_t high, int64_t *v) {
        Skip();
        size_t b = p_;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9')
            ++p_;
        if (b == p_)
            return false;
        // A run of digits too long for 64 bits gives an error here instead of wrapping, and *v is
        // then not set, so the error is tested before the range.
        auto r = std::from_chars(s_.data() + b, s_.data() + p_, *v);
        return r.ec == std::errc() && *v >= low && *v <= high;
    }

private:
    std::string_view s_;
    size_t p_ = 0;
};

// A column name: a bare word or, for names with blanks, signs or a leading digit, the name in
// double quotes.
bool ColumnNameAt(Cursor &c, std::string *name) {
    c.Skip();
    if (c.Quoted(name))
        return GoodColumnName(*name);
    *name = std::string(c.Word());
    return PlainColumnName(*name);
}

// The same test that ColumnNameAt applies to bare words decides about the quotes, so a name
// written bare is also accepted bare.
std::string ColumnNameText(const std::string &name) {
    return PlainColumnName(name) ? name : "\"" + name + "\"";
}

bool SameWord(std::string_view w, const char *keyword) {
    Cursor c(w);
    return c.Is(keyword) && c.AtEnd();
}

// "Char (20)", "Decimal (10, 2)", "Integer", ... with an optional "Index n" and ";".
bool ParseColumnType(Cursor &c, Column *column) {
    int64_t w = 0, d = 0;
    if (c.Is("char")) {
        // The limit of 254 keeps the width within the uint8_t it is stored in.
        if (!c.Sign('(') || !c.Int(1, 254, &w) || !c.Sign(')'))
            return false;
        column->type = kColumnChar;
        column->width = static_cast<uint8_t>(w);
    } else if (c.Is("decimal")) {
        // The width is read first and then bounds the decimals: "(10, 2)" passes, "(2, 3)" fails.
        if (!c.Sign('(') || !c.Int(1, 20, &w) || !c.Sign(',') || !c.Int(0, w, &d) || !c.Sign(')'))
            return false;
        column->type = kColumnDecimal;
        column->width = static_cast<uint8_t>(w);
        column->decimals = static_cast<uint8_t>(d);
    } else if (c.Is("integer")) {
        column->type = kColumnInteger;
    } else if (c.Is("largeint")) {
        column->type = kColumnLargeInt;
    } else if (c.Is("smallint")) {
        column->type = kColumnSmallInt;
    } else if (c.Is("date")) {
        column->type = kColumnDate;
    } else if (c.Is("logical")) {
        column->type = kColumnLogical;
    } else if (c.Is("float")) {
        column->type = kColumnFloat;
    } else {
        return false;
    }
    int64_t index = 0;
    // The index number is checked and then dropped; a definition written again no longer has it.
    if (c.Is("index") && !c.Int(0, 1000000, &index))
        return false;
    // Optional because the .tab writer ends its columns with ";" and the map header writer does
    // not.
    c.Sign(';');
    return c.AtEnd();
}

// mif only removes the blank before the bracket, "Char(20)" instead of "Char (20)";
// ParseColumnType reads both.
std::string ColumnTypeText(const Column &c, bool mif) {
    const char *open = mif ? "(" : " (";
    switch (c.type) {
    case kColumnChar:
        return "Char" + std::string(open) + std::to_string(c.width) + ")";
    case kColumnDecimal:
        return "Decimal" + std::string(open) + std::to_string(c.width) + "," +
               std::to_string(c.decimals) + ")";
    case kColumnInteger:
        return "Integer";
    case kColumnLargeInt:
        return "Largeint";
    case kColumnSmallInt:
        return "Smallint";
    case kColumnDate:
        return "Date";
    case kColumnLogical:
        return "Logical";
    default:
        return "Float";
    }
}

// Names may differ in the case of ASCII letters only; other bytes must be equal, as must type,
// width and decimals.
bool SameColumn(const Column &a, const Column &b) {
    if (a.type != b.type || a.width != b.width || a.decimals != b.decimals ||
        a.name.size() != b.name.size())
        return false;
    for (size_t i = 0; i < a.name.size(); ++i) {
        char x = a.name[i], y = b.name[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The size is optional; without it *bytes keeps the value the caller had there.
bool ParseFileLine(Cursor &c, std::string *name, int64_t *bytes) {
    if (!c.Quoted(name) || !GoodFileName(*name))
        return false;
    if (c.Is("bytes")) {
        if (!c.Int(0, INT64_MAX, bytes))
            return false;
    }
    return c.AtEnd();
}

} // namespace

// Accepts a bare name only, never a path, so the name cannot lead to another folder. A quote is
// refused because the writers put names in quotes without escaping.
bool GoodFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (char ch : name) {
        // Where char is signed, a byte such as 0xE9 would be -23 and be refused as a control
        // character.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == '/' || c == '\\' || c == '"' || c == ':' || c == 127)
            return false;
    }
    return true;
}

// Works in two stages: up to "Definition Table" only the version and character set may appear,
// after it the table's own lines in any order. On failure *def may be partly filled and must not
// be used.
bool ParseDefinition(std::string_view text, TableDefinition *def, int32_t *code) {
    *def = TableDefinition();
    *code = kTableDamagedDefinition;
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::vector<std::string_view> lines = SplitLines(text);
    size_t i = 0;
    // Skips blank lines and shares i with the metadata loop below, which goes on at the line after
    // the one returned here.
    auto nextLine = [&](std::string_view *line) {
        while (i < lines.size()) {
            Cursor c(lines[i++]);
            if (!c.AtEnd()) {
                *line = lines[i - 1];
                return true;
            }
        }
        return false;
    };
    std::string_view line;
    if (!nextLine(&line) || !SameWord(line, "!table"))
        return false;
    bool definition = false, type = false, fields = false, file = false;
    while (nextLine(&line)) {
        Cursor c(line);
        if (!definition) {
            if (c.Is("!version")) {
                int64_t v = 0;
                if (!c.Int(0, INT32_MAX, &v) || !c.AtEnd())
                    return false;
                if (v > kHighestVersion) {
                    *code = kTableUnsupportedContent;
                    return false;
                }
            } else if (c.Is("!charset")) {
                def->charset = std::string(c.Rest());
                if (def->charset.empty())
                    return false;
            } else if (c.Is("definition")) {
                if (!c.Is("table") || !c.AtEnd())
                    return false;
                definition = true;
            } else {
                return false;
            }
            continue;
        }
        if (c.Is("type")) {
            std::string quoted;
            bool native = c.Is("native") || (c.Quoted(&quoted) && SameWord(quoted, "native"));
            if (!native) {
                *code = kTableNotNative;
                return false;
            }
            // Replaces the character set of the "!charset" line; without this part the earlier one
            // stays.
            if (c.Is("charset")) {
                if (!c.Quoted(&def->charset))
                    return false;
            }
            if (!c.AtEnd())
                return false;
            type = true;
        } else if (c.Is("coordsys")) {
            // c has already passed the keyword, so a new Cursor takes the whole line: the writers
            // put the clause out as a complete line, "CoordSys" included.
            def->coordClause = std::string(Cursor(line).Rest());
        } else if (c.Is("map")) {
            if (!ParseFileLine(c, &def->mapFile, &def->mapBytes))
                return false;
            def->mappable = true;
        } else if (c.Is("file")) {
            if (!ParseFileLine(c, &def->dataFile, &def->dataBytes))
                return false;
            file = true;
        } else if (c.Is("fields")) {
            int64_t n = 0;
            // A second Fields line is refused, as its columns would be added to the first ones.
            if (fields || !c.Int(1, 4000, &n) || !c.AtEnd())
                return false;
            // The next n lines that are not blank are read as columns whatever they begin with, so
            // a column named "File" is not taken for the File line.
            for (int64_t k = 0; k < n; ++k) {
                std::string_view fieldLine;
                if (!nextLine(&fieldLine))
                    return false;
                Cursor f(fieldLine);
                Column column;
                if (!ColumnNameAt(f, &column.name) || !ParseColumnType(f, &column))
                    return false;
                def->columns.push_back(column);
            }
            std::vector<Column> check;
            std::vector<ColumnDescriptor> descriptors;
            for (const Column &col : def->columns)
                descriptors.push_back(col.Descriptor());
            // Only the verdict of MakeColumns is used; the columns it builds are dropped.
            if (!MakeColumns(descriptors.data(), static_cast<int32_t>(descriptors.size()), &check))
                return false;
            fields = true;
        } else if (c.Is("readonly")) {
            if (!c.AtEnd())
                return false;
            def->readOnly = true;
            def->trailer.emplace_back(line);
        } else if (c.Is("begin_metadata")) {
            // The block is kept line by line as it stands, blank lines and end line included, so
            // keywords inside it have no effect and it can be written back.
            def->trailer.emplace_back(line);
            bool ended = false;
            while (i < lines.size()) {
                def->trailer.emplace_back(lines[i]);
                Cursor m(lines[i++]);
                if (m.Is("end_metadata")) {
                    ended = true;
                    break;
                }
            }
            if (!ended)
                return false;
        } else {
            return false;
        }
    }
    if (!definition || !type || !fields) {
        return false;
    }
    if (!file) {
        // A native table whose rows are not in this library's text form.
        *code = kTableNotNative;
        return false;
    }
    // Map and CoordSys lines must both be there or both be missing. The clause contains its
    // keyword, so it is empty only when there was no such line.
    if (def->mappable != !def->coordClause.empty())
        return false;
    *code = kTableOk;
    return true;
}

std::string WriteDefinition(const TableDefinition &def) {
    std::string s = "!table\r\n!version 300\r\n!charset " + def.charset + "\r\n\r\n";
    s += "Definition Table\r\n";
    s += "  Type NATIVE Charset \"" + def.charset + "\"\r\n";
    if (def.mappable) {
        s += "  " + def.coordClause + "\r\n";
        s += "  Map \"" + def.mapFile + "\" Bytes " + std::to_string(def.mapBytes) + "\r\n";
    }
    s += "  Fields " + std::to_string(def.columns.size()) + "\r\n";
    for (const Column &c : def.columns)
        s += "    " + ColumnNameText(c.name) + " " + ColumnTypeText(c, false) + " ;\r\n";
    // The data file comes last, so that a .tab cut anywhere lacks it or its size.
    s += "  File \"" + def.dataFile + "\" Bytes " + std::to_string(def.dataBytes) + "\r\n";
    // Kept lines follow the File line wherever they stood when read; the parser accepts them in
    // either place.
    for (const std::string &line : def.trailer)
        s += line + "\r\n";
    return s;
}

// Columns and the clause must come before "Data", or ParseMapHeader refuses the header.
std::string WriteMapHeader(const TableDefinition &def) {
    std::string s = "Version 300\r\nCharset \"" + def.charset + "\"\r\nDelimiter \",\"\r\n";
    s += def.coordClause + "\r\n";
    s += "Columns " + std::to_string(def.columns.size()) + "\r\n";
    for (const Column &c : def.columns)
        s += "  " + ColumnNameText(c.name) + " " + ColumnTypeText(c, true) + "\r\n";
    s += "Data\r\n\r\n";
    return s;
}

// Finds line ends as it goes and stops at "Data", leaving the objects uncut. *objects is a view
// into text and is set only on success; the clause is handed back without being compared with the
// one in def.
bool ParseMapHeader(std::string_view text, const TableDefinition &def, std::string *coordClause,
                    std::string_view *objects, int32_t *code) {
    *code = kTableDamagedMap;
    size_t pos = 0;
    bool columns = false;
    coordClause->clear();
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::string_view line = text.substr(pos, end - pos);
        if (end < text.size() && text[end] == '\r')
            ++end;
        if (end < text.size() && text[end] == '\n')
            ++end;
        // For "Data" at 100, end is 106 with "\r\n" and exceeds 104; where the text stops after
        // the word, end is 104 and the line counts as cut off.
        bool complete = end > pos + line.size(); // the line has its line end
        pos = end;
        Cursor c(line);
        if (c.AtEnd())
            continue;
        if (!complete)
            return false;
        if (c.Is("version")) {
            int64_t v = 0;
            if (!c.Int(0, INT32_MAX, &v) || !c.AtEnd())
                return false;
            if (v > kHighestVersion) {
                *code = kTableUnsupportedContent;
                return false;
            }
        } else if (c.Is("charset")) {
            std::string cs;
            if (!c.Quoted(&cs) || !c.AtEnd())
                return false;
        } else if (c.Is("delimiter")) {
            std::string d;
            if (!c.Quoted(&d) || d != "," || !c.AtEnd())
                return false;
        } else if (c.Is("unique") || c.Is("index")) {
            // column numbers the host keeps for its own use
        } else if (c.Is("coordsys")) {
            *coordClause = std::string(Cursor(line).Rest());
        } else if (c.Is("columns")) {
            int64_t n = 0;
            // The count must equal that of the definition, which also keeps def.columns[k] below
            // within range.
            if (columns || !c.Int(1, 4000, &n) || !c.AtEnd() ||
                static_cast<size_t>(n) != def.columns.size())
                return false;
            for (int64_t k = 0; k < n; ++k) {
                size_t e = pos;
                while (e < text.size() && text[e] != '\r' && text[e] != '\n')
                    ++e;
                Cursor f(text.substr(pos, e - pos));
                // A column line without a line end means the header was cut. Blank lines are not
                // skipped here, unlike in the .tab, and fail as columns.
                if (e >= text.size())
                    return false;
                pos = e + 1;
                if (text[e] == '\r' && pos < text.size() && text[pos] == '\n')
                    ++pos;
                Column column;
                if (!ColumnNameAt(f, &column.name) || !ParseColumnType(f, &column) ||
                    !SameColumn(column, def.columns[k]))
                    return false;
            }
            columns = true;
        } else if (c.Is("data")) {
            // Only the header, up to the end of this line, is searched for zero bytes; the objects
            // after it are not.
            if (!c.AtEnd() || !columns || coordClause->empty() ||
                text.substr(0, pos).find('\0') != std::string_view::npos)
                return false;
            *objects = text.substr(pos);
            *code = kTableOk;
            return true;
        } else {
            return false;
        }
    }
    // The text ended without a "Data" line, so *code still says the map is damaged.
    return false;
}

} // namespace ovtables
