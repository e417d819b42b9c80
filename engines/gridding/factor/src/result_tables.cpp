/*
 * Writes result tables as tab-separated row texts and reads numbers and column names back from
 * them. Both writers build column descriptors and row texts in memory first and hand them to
 * WriteRows, which creates, fills and closes the table within one library job. The readers start
 * no job and open nothing: they work on a handle the caller has open.
 */
#include "result_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace factor {
namespace {

constexpr uint8_t kMatrixLabelWidth = 21;
constexpr uint8_t kTextWidth = 25;
constexpr size_t kNameBytes = 31;

// The descriptor starts zero-filled and at most 31 bytes of the name are copied, so a longer name
// is cut here without a check for duplicates; TableColumnNames has to run before.
ColumnDescriptor Column(const std::string &name, uint8_t type, uint8_t width) {
    ColumnDescriptor d{};
    std::memcpy(d.name, name.data(), std::min(name.size(), kNameBytes));
    d.type = type;
    d.width = width;
    return d;
}

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string Folded(const std::string &s) {
    std::string f = s;
    for (char &c : f) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return f;
}

// A label or cell as one field of a row text: no TAB may split it.
std::string Field(const std::string &text) {
    std::string f = text;
    for (char &c : f) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return f;
}

int32_t WriteRows(const std::vector<ColumnDescriptor> &columns, const char *path,
                  const std::vector<std::string> &rows) {
    // Declared before the table handle is made, so the close or drop in each return below runs
    // before the library is ended.
    TableJob job;
    const TableHandle table =
        path ? TableCreate(path, columns.data(), static_cast<int32_t>(columns.size()), nullptr,
                           kTableCreateOption)
             : 0;
    // A null path ends here too, as it leaves the handle at 0.
    if (!table)
        return 497;
    int32_t counter = 0;
    for (const std::string &row : rows) {
        if (!TableAppendRow(table, row.c_str(), nullptr, &counter)) {
            // Drops the half-written table, so a failed append leaves no partial result behind.
            TableDrop(table);
            return 497;
        }
    }
    return TableClose(table) ? 0 : 497;
}

} // namespace

std::string Number8(double value) {
    // Trailing zeros are not written: 0.447213595 becomes "0.4472136", and 0.6 stays "0.6".
    char text[40];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

std::vector<std::string> TableColumnNames(const std::vector<std::string> &names) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string &raw : names) {
        std::string name = raw.substr(0, kNameBytes);
        for (char &c : name) {
            // Where char is signed, bytes from 0x80 up would be negative and count as control
            // characters without this cast.
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || c == '"')
                c = '_';
        }
        if (name.empty())
            name.assign(1, '_');
        std::string unique = name;
        // The insert both tests and records the name. After "Grid", the name "grid" becomes
        // "grid~2", and a further "GRID" becomes "GRID~3".
        for (int n = 2; !seen.insert(Folded(unique)).second; ++n) {
            std::string ending(1, '~');
            ending += std::to_string(n);
            // The name is shortened to make room for the ending: a repeated 31-byte name keeps 29
            // bytes before "~2".
            unique = name.substr(0, kNameBytes - ending.size()) + ending;
        }
        out.push_back(unique);
    }
    return out;
}

int32_t WriteMatrixTable(const std::vector<std::string> &columnNames, const char *path,
                         const std::vector<std::string> &rowLabels,
                         const std::vector<std::vector<double>> &values) {
    std::vector<ColumnDescriptor> columns;
    for (size_t c = 0; c < columnNames.size(); ++c)
        columns.push_back(c == 0 ? Column(columnNames[c], kColumnChar, kMatrixLabelWidth)
                                 : Column(columnNames[c], kColumnFloat, 0));
    std::vector<std::string> rows;
    for (size_t r = 0; r < rowLabels.size(); ++r) {
        std::string text = Field(rowLabels[r]) + "\t";
        // The numbers in a row are not counted against the columns, so the caller must match them;
        // a label without a row of values makes at() throw.
        for (double v : values.at(r))
            text += Number8(v) + "\t";
        rows.push_back(std::move(text));
    }
    return WriteRows(columns, path, rows);
}

int32_t WriteTextTable(const std::vector<std::string> &columnNames, const char *path,
                       const std::vector<std::vector<std::string>> &cells) {
    std::vector<ColumnDescriptor> columns;
    for (const std::string &name : columnNames)
        columns.push_back(Column(name, kColumnChar, kTextWidth));
    std::vector<std::string> rows;
    for (const std::vector<std::string> &row : cells) {
        std::string text;
        for (const std::string &cell : row)
            text += Field(cell) + "\t";
        rows.push_back(std::move(text));
    }
    return WriteRows(columns, path, rows);
}

// out needs room for last - first + 1 numbers, with field first going to out[0]. It may be partly
// filled when the result is false.
bool ReadRowNumbers(TableHandle table, int32_t row, int32_t first, int32_t last, double *out) {
    const int32_t columns = TableColumnCount(table, nullptr);
    if (columns < 1 || last >= columns || first > last)
        return false;
    // A number in its shortest exact form takes at most 24 bytes, a text column 254 and its
    // quotes; the first column is the widest a result table has.
    const int32_t size = 260 + 32 * columns;
    std::vector<char> text(static_cast<size_t>(size));
    if (!TableReadRowSized(table, row, text.data(), size, nullptr))
        return false;
    // Blanks in place of quotes let strtod skip to a quoted number; text that is no number reads
    // as 0.
    for (char &c : text) {
        if (c == '"')
            c = ' ';
    }
    const char *p = text.data();
    for (int32_t field = 0; field <= last; ++field) {
        if (field >= first)
            out[field - first] = std::strtod(p, nullptr);
        const char *tab = std::strchr(p, '\t');
        // The last wanted field may end the text without a TAB; an earlier one may not.
        if (!tab && field < last)
            return false;
        p = tab ? tab + 1 : p;
    }
    return true;
}

bool ReadValueColumnNames(TableHandle table, std::vector<std::string> *names) {
    const int32_t columns = TableColumnCount(table, nullptr);
    if (columns < 1)
        return false;
    std::vector<ColumnDescriptor> info(static_cast<size_t>(columns));
    if (!TableColumnInfo(table, info.data()))
        return false;
    // Cleared only after the column information was read, so a failure leaves the caller's list as
    // it was.
    names->clear();
    for (int32_t c = 1; c < columns; ++c)
        names->emplace_back(info[c].name);
    return true;
}

} // namespace factor
