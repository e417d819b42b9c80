// Opening, saving, creating, importing and closing tables. Host tables are the table
// library's files: the host reads a table whole through bvtables32 when it opens it and
// writes it whole through bvtables32 when it is saved, holding no handle in between, so the
// system's own libraries can open the same files at any time.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bvtables32.h"
#include "delimited_text.h"
#include "host_error.h"
#include "ovhost/quote.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "raster_layer.h"
#include "session.h"

namespace ovhost {
namespace {

// An empty file and one that cannot be opened both give "", so callers must test *exists and not
// the text. Binary mode keeps CR LF pairs, which the line scanners below strip themselves.
std::string ReadFile(const std::string &path, bool *exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    std::ostringstream s;
    if (in)
        s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so the stream state is read after it; a full disk
    // may show up only at this point.
    out.close();
    return static_cast<bool>(out);
}

std::string FileName(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a path's file name with its dot; "" when none.
std::string Extension(const std::string &path) {
    // Working on the file name keeps a dot in a folder from counting: "x.y/roads" has no
    // extension. A leading dot is part of the name too, so ".tab" gives "", while "a.b.tab" gives
    // ".tab".
    std::string name = FileName(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string WithoutExtension(const std::string &path) {
    return path.substr(0, path.size() - Extension(path).size());
}

// "<p>" with its extension replaced by ".tab".
std::string TabPathOf(const std::string &path) {
    return WithoutExtension(path) + ".tab";
}

// Reduces different spellings of a path to one key for comparing open tables. The weak form
// accepts a path whose last parts do not exist yet, which SaveTable and CreateTable need for files
// they are about to make. On an error the path stands as given.
std::string SamePathKey(const std::string &path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// Words a table library error for the user. The code comes from TableLastError, so callers fetch
// it before making another library call that might replace it.
std::string TableErrorText(int32_t code, const std::string &path) {
    switch (code) {
    case kTableNotFound:
        return "File not found: " + path + ".";
    case kTableDamagedDefinition:
    case kTableDamagedMap:
    case kTableDamagedRows:
        return "Table " + path + " is damaged (error " + std::to_string(code) + ").";
    case kTableNotNative:
    case kTableUnsupportedContent:
        return "Unsupported table: " + path + " (error " + std::to_string(code) + ").";
    case kTableBusy:
        return "Table " + path + " is in use.";
    case kTableWriteFailed:
        return "Cannot write table " + path + ".";
    case kTableBadValue:
        return "A value does not fit its column in table " + path + ".";
    case kTableBadObject:
        return "An object cannot be stored in table " + path + ".";
    default:
        return "Cannot use table " + path + " (error " + std::to_string(code) + ").";
    }
}

// A table name from a file name: letters of any script, digits and "_".
std::string NameFromFile(const std::string &path) {
    std::string base = WithoutExtension(FileName(path));
    std::string name;
    for (char ch : base) {
        unsigned char c = static_cast<unsigned char>(ch);
        // The test is by byte: 128 and above are kept because they belong to letters outside
        // ASCII, and spaces, dots and the like become "_".
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c >= 128;
        name += ok ? ch : '_';
    }
    // The "_" goes in before the cut, so the result stays within 31 bytes. "2020 roads.tab"
    // becomes "2020_roads" and then "_2020_roads"; an empty base becomes "_".
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        name.insert(name.begin(), '_');
    if (name.size() > 31)
        name.resize(31);
    return name;
}

// Turns one text field into a value of the column's type. LoadNative uses it for each column,
// LoadDelimited just for its numeric ones.
Value ValueOfField(const Column &col, std::string_view field) {
    switch (col.type) {
    case kColumnChar: {
        // One outer pair of quotes comes off and inner quotes stay. The length test keeps a lone
        // quote from being taken for both ends of a pair.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        return Value::String(std::string(field));
    }
    case kColumnDate: {
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = field.substr(1, field.size() - 2);
        Value v = Value::String(std::string(field));
        // A date is carried as its text, with only the type tag changed; nothing here checks that
        // it is a date.
        v.type = ValueType::Date;
        return v;
    }
    case kColumnLogical:
        return Value::Logical(!field.empty() && (field[0] == 'T' || field[0] == 't'));
    case kColumnFloat:
    case kColumnDecimal: {
        double d = 0;
        Variant::ParseNumber(field, &d);
        return Value::Float(d);
    }
    default: {
        double d = 0;
        Variant::ParseNumber(field, &d);
        // The cast drops the fraction toward zero: "3.9" is read as 3 and "-3.9" as -3.
        return Value::Integer(static_cast<int64_t>(d));
    }
    }
}

// The counterpart of ValueOfField, used by SaveTable to build the tab-separated text of a row.
std::string FieldOfValue(const Column &col, const Value &v) {
    switch (col.type) {
    case kColumnChar: {
        std::string t = ToText(v);
        for (char &c : t) {
            // Tabs separate the fields of a row, so one left inside a text would push the later
            // values into the wrong columns. The tab or line break is replaced by a space, which
            // means it does not survive a save.
            if (c == '\t' || c == '\r' || c == '\n')
                c = ' ';
        }
        // Inner quotes are not doubled, since ValueOfField strips just the outer pair: a"b goes
        // out as "a"b" and comes back as a"b.
        return "\"" + t + "\"";
    }
    case kColumnDate:
        return ToText(v);
    case kColumnLogical:
        return ToLogical(v) ? "T" : "F";
    case kColumnFloat:
    case kColumnDecimal:
        return Variant::RealText(ToNumber(v));
    default:
        return std::to_string(ToInteger(v));
    }
}

// What both loaders hand to OpenTable, and LoadNative to ImportMif. The system has a meaning only
// when mappable is true; LoadDelimited leaves both at their defaults.
struct LoadedTable {
    std::vector<Column> columns;
    std::vector<Row> rows;
    bool mappable = false;
    CoordSys system;
    // What the user is told once the table is open (empty: nothing).
    std::string notice;
};

// Reads a native table whole through the table library.
LoadedTable LoadNative(const std::string &path) {
    TableHandle h = TableOpen(path.c_str(), kTableModeRead);
    if (!h)
        throw HostError(TableErrorText(TableLastError(), path));
    // Closes the handle on each way out, including the throws below. Their messages are built
    // before unwinding starts, so TableLastError is read before TableClose runs.
    struct Closer {
        TableHandle h;
        ~Closer() { TableClose(h); }
    } closer{h};

    LoadedTable t;
    int32_t n = TableColumnCount(h, nullptr);
    // A table without columns is treated as an error, whereas a table without rows loads normally.
    if (n <= 0)
        throw HostError(TableErrorText(TableLastError(), path));
    std::vector<ColumnDescriptor> d(static_cast<size_t>(n));
    if (!TableColumnInfo(h, d.data()))
        throw HostError(TableErrorText(TableLastError(), path));
    for (const ColumnDescriptor &c : d) {
        Column col;
        // The length is bounded by the array, so a name that fills it with no terminator is still
        // read correctly.
        col.name = std::string(c.name, strnlen(c.name, sizeof c.name));
        col.type = c.type;
        col.width = c.width;
        col.decimals = c.decimals;
        t.columns.push_back(col);
    }
    CoordStruct cs{};
    // No coordinate system is not an error here: the table simply has no map, and no objects are
    // asked for in the row loop.
    if (TableCoordSys(h, &cs)) {
        t.mappable = true;
        t.system = CoordSys::FromStruct(cs);
    }
    int32_t rows = TableRowCount(h, nullptr);
    if (rows < 0)
        throw HostError(TableErrorText(TableLastError(), path));
    // Starts at 64 KB and grows fourfold when a row is too long: 65536, 262144, 1048576, 4194304,
    // 16777216. At the last size a further "too long" is thrown as an error. The grown buffer is
    // kept for the following rows.
    std::vector<char> buffer(1 << 16);
    for (int32_t r = 1; r <= rows; ++r) {
        TableObject object{};
        for (;;) {
            if (TableReadRowSized(h, r, buffer.data(), static_cast<int32_t>(buffer.size()),
                                  t.mappable ? &object : nullptr))
                break;
            if (TableLastError() != kTableRowTooLong || buffer.size() >= (1u << 24))
                throw HostError(TableErrorText(TableLastError(), path));
            buffer.resize(buffer.size() * 4);
        }
        Row row;
        // The view ends at the first NUL, so bytes left in the buffer by an earlier, longer row
        // are not seen. The fields point into this buffer and must become values before the next
        // read overwrites it.
        std::string_view text(buffer.data());
        size_t start = 0;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            size_t end = text.find('\t', start);
            std::string_view field =
                start > text.size()
                    ? std::string_view()
                    : text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                       : end - start);
            row.values.push_back(ValueOfField(t.columns[c], field));
            // A start one past the end marks the row as used up, so missing fields read as empty.
            // With "a\tb" and three columns start goes 0, 2, 4, and 4 is beyond the size of 3.
            // With "a\t" it is 2, equal to the size, which is still a valid empty field.
            start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        }
        if (t.mappable)
            row.object = FromTableObject(object, t.system);
        t.rows.push_back(std::move(row));
    }
    return t;
}

// A column name from a header field: letters, digits and "_", not led by a digit, at most 31
// bytes, and unique among the names before it.
std::string ColumnNameOf(std::string field, size_t index, const std::vector<Column> &before) {
    std::string name;
    for (unsigned char ch : field)
        name += std::isalnum(ch) || ch == '_' ? static_cast<char>(ch) : '_';
    // A header without a usable character is named by its position from 1: "%%" as the third field
    // turns into "__" and then "Col3".
    if (name.empty() || std::all_of(name.begin(), name.end(), [](char ch) { return ch == '_'; }))
        name = "Col" + std::to_string(index + 1);
    else if (std::isdigit(static_cast<unsigned char>(name[0])))
        name = "_" + name;
    name = name.substr(0, 31);
    auto taken = [&](const std::string &n) {
        return std::any_of(before.begin(), before.end(),
                           [&](const Column &c) { return SameWord(c.name, n); });
    };
    // Suffixes are put on the original name, not on the last attempt, so three headers "A" give A,
    // A_2 and A_3 and not A_2_3. The base is shortened to make room: a 31-byte name keeps 29 bytes
    // before "_2".
    std::string base = name;
    for (int i = 2; taken(name); ++i) {
        std::string suffix = "_" + std::to_string(i);
        name = base.substr(0, 31 - suffix.size()) + suffix;
    }
    return name;
}

// The first field that keeps a column from being numeric: a column most of whose filled fields
// are numbers, but not all, is most likely a numeric column with a mistake in it.
struct StrayField {
    size_t line = 0; // in the file, from 1 (the header)
    std::string text;
    // Filled fields that parse as numbers, and those that do not; empty fields count in neither.
    size_t numbers = 0, others = 0;
};

// Reads a delimited text table whole: the header line names the columns; a column whose every
// field is a number (or empty) is Float, any other Char as wide as its widest field. A column
// kept from Float by a few fields is named in the notice, with the first such field.
LoadedTable LoadDelimited(const std::string &path, const std::string &text) {
    // These are views into text, which must stay unchanged while they are used. Blank lines are
    // dropped but still numbered, so that a notice points at the right line: a header, a blank
    // line and a row give the numbers 1 and 3.
    std::vector<std::string_view> lines;
    std::vector<size_t> lineNumbers;
    size_t start = 0;
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
            lines.push_back(line);
            lineNumbers.push_back(number);
        }
        start = end + 1;
    }
    if (lines.empty())
        throw HostError("Table " + path + " has no header line.");
    const char delimiter = tables::DelimiterOf(lines[0]);
    std::vector<std::string> header = tables::DelimitedFields(lines[0], delimiter);
    LoadedTable t;
    for (size_t c = 0; c < header.size(); ++c) {
        Column col;
        // Each name is made unique against the columns already added, so the name and the push
        // have to alternate.
        col.name = ColumnNameOf(header[c], c, t.columns);
        // Each column starts as Float and becomes Char at its first filled field that is not a
        // number; it never changes back. A column with nothing but empty fields therefore stays
        // Float.
        col.type = kColumnFloat;
        t.columns.push_back(col);
    }
    std::vector<std::vector<std::string>> fields;
    // The subtraction cannot wrap, because an empty list of lines has been refused above.
    fields.reserve(lines.size() - 1);
    std::vector<size_t> widest(t.columns.size(), 1);
    std::vector<StrayField> stray(t.columns.size());
    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string> row = tables::DelimitedFields(lines[l], delimiter);
        // Gives the row exactly one field per header column: short rows are padded with empty
        // fields, and surplus fields are dropped.
        row.resize(t.columns.size());
        for (size_t c = 0; c < row.size(); ++c) {
            double v = 0;
            if (!row[c].empty() && Variant::ParseNumber(row[c], &v)) {
                ++stray[c].numbers;
            } else if (!row[c].empty()) {
                t.columns[c].type = kColumnChar;
                // The count goes up for each stray field, but line and text are stored for the
                // first alone.
                if (stray[c].others++ == 0) {
                    stray[c].line = lineNumbers[l];
                    stray[c].text = row[c];
                }
            }
            widest[c] = std::max(widest[c], row[c].size());
        }
        fields.push_back(std::move(row));
    }
    // The earliest line among such columns, and on it the first column.
    const StrayField *first = nullptr;
    size_t firstColumn = 0;
    for (size_t c = 0; c < stray.size(); ++c) {
        const StrayField &f = stray[c];
        // Only a column with more numbers than strays is reported. Nine numbers and one text make
        // a likely mistake; five of each look like a real text column.
        if (f.others == 0 || f.others >= f.numbers)
            continue;
        // Lines are compared strictly, so a later column with its first stray field on the same
        // line does not displace an earlier one.
        if (!first || f.line < first->line) {
            first = &f;
            firstColumn = c;
        }
    }
    // The notice quotes the header as it stands in the file, not the adjusted column name, so the
    // user can find it there.
    if (first)
        t.notice = "Table " + path + ": line " + std::to_string(first->line) + ", column \"" +
                   header[firstColumn] + "\": \"" + first->text +
                   "\" is not a number. The column opens as text.";
    for (size_t c = 0; c < t.columns.size(); ++c) {
        // The width is stored in one byte, so it is capped before the cast: a widest field of 300
        // bytes gives 254, and longer fields are cut to that below. Widths can be set only now,
        // after all rows have been measured.
        if (t.columns[c].type == kColumnChar)
            t.columns[c].width = static_cast<uint8_t>(std::min<size_t>(widest[c], 254));
    }
    t.rows.reserve(fields.size());
    for (std::vector<std::string> &row : fields) {
        Row r;
        r.values.reserve(row.size());
        for (size_t c = 0; c < row.size(); ++c) {
            const Column &col = t.columns[c];
            // Text fields are moved in directly, because ValueOfField would take another pair of
            // quotes off them.
            if (col.type == kColumnChar) {
                std::string &f = row[c];
                if (f.size() > col.width)
                    f.resize(col.width);
                r.values.push_back(Value::String(std::move(f)));
            } else {
                r.values.push_back(ValueOfField(col, row[c]));
            }
        }
        t.rows.push_back(std::move(r));
    }
    return t;
}

// Looks for a line that holds nothing but the word, apart from blanks around it. The search stops
// where the metadata begins, so a line reading "readonly" in there does not lock the table.
bool HasReadOnlyLine(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (SameWord(line, "begin_metadata"))
            return false;
        if (SameWord(line, "readonly"))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Tries the plain name first and then numbers it from 2: "Roads" becomes "Roads_2", then
// "Roads_3". The base is cut so that name and suffix fit in 31 bytes, leaving 29 for "_2" and 28
// for "_10".
std::string Session::UniqueTableName(std::string base) const {
    if (!FindTable(base))
        return base;
    for (int i = 2;; ++i) {
        std::string suffix = std::string(1, '_').append(std::to_string(i));
        std::string name = base.substr(0, 31 - suffix.size()) + suffix;
        if (!FindTable(name))
            return name;
    }
}

// Picks the table with the highest serial in openOrder_. OpenTable also gives a new serial to a
// table that was open already, so opening it again makes it the last one. Returns null when no
// such table is open.
Table *Session::LastOpened() const {
    Table *best = nullptr;
    uint64_t serial = 0;
    for (const auto &t : tables_) {
        auto it = openOrder_.find(t.get());
        if (t->kind != TableKind::Query && it != openOrder_.end() && it->second >= serial) {
            best = t.get();
            serial = it->second;
        }
    }
    return best;
}

// Opens a raster, delimited text or native table and registers it, or returns the one already open
// on the same file. The kind is decided by content first (IsRasterTab), then by the path; anything
// else goes to the table library.
Table &Session::OpenTable(const std::string &given, const std::string &alias) {
    std::string path = given;
    if (path.empty())
        throw HostError("File not found: .");
    // "roads" is looked up as "roads.tab", whereas "roads.txt" stays as given.
    if (Extension(path).empty())
        path += ".tab";
    // The host knows its tables by their whole path, whatever folder it was started in.
    if (std::error_code ec; !std::filesystem::path(path).is_absolute()) {
        std::filesystem::path whole = std::filesystem::absolute(path, ec);
        if (!ec)
            path = whole.lexically_normal().string();
    }
    if (!alias.empty() && !IsIdentifier(alias))
        throw HostError("Invalid table name: " + alias + ".");
    // A file is open at most once through here: a second request gets the existing table and
    // renews its serial. Asking for it under a different alias is an error, since the table has
    // just one name.
    std::string key = SamePathKey(path);
    for (const auto &t : tables_) {
        if (t->kind != TableKind::Query && SamePathKey(t->path) == key) {
            if (!alias.empty() && !SameWord(alias, t->name))
                throw HostError("Table " + path + " is already open as " + t->name + ".");
            openOrder_[t.get()] = ++openSerial_;
            return *t;
        }
    }
    bool exists = false;
    std::string text = ReadFile(path, &exists);
    if (!exists)
        throw HostError("File not found: " + path + ".");
    if (!alias.empty() && FindTable(alias))
        throw HostError("Table " + alias + " is already open.");

    auto t = std::make_unique<Table>();
    std::string notice;
    // A derived name gives way to names in use, but an alias is used exactly or refused.
    t->name = alias.empty() ? UniqueTableName(NameFromFile(path)) : alias;
    t->path = path;
    if (IsRasterTab(text)) {
        RasterTab tab = ParseRasterTab(text);
        t->kind = TableKind::Raster;
        t->mappable = true;
        t->system = CoordSys::Parse(tab.clause);
        t->metadata = tab.metadata;
        t->readOnly = tab.readOnly;
        // The plug-in opens the grid now, and may call back into the host before it returns.
        t->raster = RasterLayer::Open(*handlers_, path, tab);
    } else if (tables::IsDelimitedTextPath(path)) {
        // A text table is read, never written: Commit Table … As makes a native copy of it.
        LoadedTable loaded = LoadDelimited(path, text);
        t->kind = TableKind::Base;
        t->columns = std::move(loaded.columns);
        t->rows = std::move(loaded.rows);
        t->readOnly = true;
        notice = std::move(loaded.notice);
    } else {
        LoadedTable loaded = LoadNative(path);
        t->kind = TableKind::Base;
        t->columns = std::move(loaded.columns);
        t->rows = std::move(loaded.rows);
        t->mappable = loaded.mappable;
        if (loaded.mappable)
            t->system = loaded.system;
        // The rows came through the library; the text read earlier serves for what the host takes
        // from the .tab itself, the metadata and the read-only line. A write-protected file makes
        // the table read-only as well.
        t->metadata = Metadata::FromTabText(text);
        t->readOnly = HasReadOnlyLine(text) || win::IsReadOnly(path);
    }
    // Every table carries the host's own key.
    if (!t->metadata.Find("\\IsReadOnly")) {
        ::ovhost::Metadata m;
        m.Set("\\IsReadOnly", "FALSE");
        for (const auto &e : t->metadata.Entries())
            m.Set(e.first, e.second);
        t->metadata = std::move(m);
    }
    // A nested call may have opened a table of the same name meanwhile.
    if (FindTable(t->name)) {
        if (!alias.empty())
            throw HostError("Table " + alias + " is already open.");
        t->name = UniqueTableName(t->name);
    }
    // The reference is to the Table itself, which stays where it is when its pointer moves into
    // tables_ or the vector grows.
    Table &ref = *t;
    openOrder_[t.get()] = ++openSerial_;
    tables_.push_back(std::move(t));
    // Shown last, when the table is fully registered, so whatever runs while the box is up finds
    // it in tables_.
    if (!notice.empty())
        win::MessageBox(nullptr, notice, "Open Table", win::MB_OK | win::MB_ICONINFORMATION);
    return ref;
}

// Removes the table from the session and destroys it, so a reference to it must not be used
// afterwards. A table that is not in tables_ once Detach has run is left alone.
void Session::CloseTable(Table &t) {
    Detach(t);
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [&](const std::unique_ptr<Table> &p) { return p.get() == &t; });
    if (it == tables_.end())
        return;
    // Ownership is taken out before the erase, so the destructor does not run inside the vector
    // operation. It runs at the end, when tables_, openOrder_ and traversals no longer mention the
    // table.
    std::unique_ptr<Table> owned = std::move(*it);
    tables_.erase(it);
    openOrder_.erase(owned.get());
    for (auto tr = traversals.begin(); tr != traversals.end();) {
        // Traversals refer to their table by name, so they would otherwise carry over to a later
        // table of the same name.
        if (SameWord(tr->second.table, owned->name))
            tr = traversals.erase(tr);
        else
            ++tr;
    }
    // Destroying the table closes a raster through its plug-in, which may call back.
    owned.reset();
}

// Closes a table and deletes its files; a query has none and is only closed. Delimited text tables
// are opened read-only, so they are refused here.
void Session::DropTable(Table &t) {
    if (t.kind == TableKind::Query) {
        CloseTable(t);
        return;
    }
    if (t.readOnly && t.kind == TableKind::Base)
        throw HostError("Table " + t.name + " is read-only.");
    // CloseTable destroys t, so path and kind are copied first. If a deletion fails later, the
    // table is nevertheless closed.
    std::string path = t.path;
    TableKind kind = t.kind;
    CloseTable(t);
    if (kind == TableKind::Raster) {
        // The grid file is the grid's; the table is its .tab.
        win::DeleteFile(path);
        return;
    }
    std::string base = WithoutExtension(path);
    bool ok = true;
    for (const char *ext : {".tab", ".dat", ".map", ".id", ".ind"}) {
        std::string file = base + ext;
        // The call stands left of "&&" so that an earlier failure does not keep the remaining
        // files from being tried.
        if (win::FileExists(file))
            ok = win::DeleteFile(file) && ok;
    }
    // Covers a path whose extension is not spelled ".tab", such as "ROADS.TAB" where case matters.
    // Otherwise the loop has normally removed the file already.
    if (win::FileExists(path))
        ok = win::DeleteFile(path) && ok;
    if (!ok)
        throw HostError("Cannot delete the files of table " + path + ".");
}

// Writes the table or query as a new native table, converting the objects to the given system, or
// keeping the table's own when system is null. The extension is replaced, so "roads.txt" is
// written as "roads.tab".
void Session::SaveTable(const Table &t, const std::string &given, const CoordSys *system) {
    if (given.empty())
        throw HostError("Invalid file name.");
    if (t.kind == TableKind::Raster)
        throw HostError("Cannot save raster table " + t.name + ".");
    if (t.columns.empty())
        throw HostError("Table " + t.name + " has no columns.");
    std::string path = TabPathOf(given);
    std::string key = SamePathKey(path);
    for (const auto &other : tables_) {
        // A table may be written over its own file, which is how RewriteTable works, and a query
        // over the file of its root table. The file of another open table is refused.
        if (other.get() != &t.Root() && other->kind != TableKind::Query &&
            SamePathKey(other->path) == key)
            throw HostError("File " + path + " is in use by table " + other->name + ".");
    }
    std::vector<ColumnDescriptor> d;
    for (const Column &c : t.columns) {
        ColumnDescriptor cd{};
        // The descriptor starts zeroed and at most size - 1 bytes are copied, so the name stays
        // terminated even when it is cut.
        std::memcpy(cd.name, c.name.c_str(), std::min(c.name.size(), sizeof cd.name - 1));
        cd.type = c.type;
        cd.width = c.width;
        cd.decimals = c.decimals;
        d.push_back(cd);
    }
    CoordSys target = system ? *system : t.system;
    TableHandle h = TableCreate(path.c_str(), d.data(), static_cast<int32_t>(d.size()),
                                t.mappable ? &target.cs : nullptr, kTableCreateOption);
    if (!h)
        throw HostError(TableErrorText(TableLastError(), path));
    // Declared outside the loop so that their memory is reused from row to row and outlives each
    // TableAppendRow call.
    std::vector<double> storage;
    std::vector<TablePart> parts;
    for (size_t r = 0; r < t.RowCount(); ++r) {
        std::string attributes;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (c > 0)
                attributes += '\t';
            attributes += FieldOfValue(t.columns[c], t.At(r, c));
        }
        TableObject object{};
        GeometryPtr g = t.mappable ? t.ObjectAt(r) : nullptr;
        // Kept until the row is written: a text object's text stays in it.
        GeometryPtr stored;
        bool hasObject = false;
        if (g) {
            try {
                stored = InSystem(g, target);
                hasObject = ToTableObject(*stored, &object, &storage, &parts);
            } catch (...) {
                // The half-written table is discarded before the error goes on to the caller.
                TableDrop(h);
                throw;
            }
        }
        // A row without an object, or whose object ToTableObject does not convert, is still
        // written, with a null object, so the row count is kept.
        if (!TableAppendRow(h, attributes.c_str(), hasObject ? &object : nullptr, nullptr)) {
            // The code is saved first because TableDrop is a library call too and might replace
            // it.
            int32_t code = TableLastError();
            TableDrop(h);
            throw HostError(TableErrorText(code, path));
        }
    }
    if (!TableClose(h))
        throw HostError(TableErrorText(TableLastError(), path));
    // The metadata is that of the root table, so a saved query carries it along. It is added by
    // path, after the library has closed the file.
    const Metadata &metadata = t.Root().metadata;
    if (!metadata.Entries().empty())
        metadata.WriteToTab(path);
}

void Session::RewriteTable(Table &t) {
    SaveTable(t, t.path, nullptr);
    // Reached only when the save succeeded; if SaveTable throws, the table stays marked as
    // changed.
    t.dirty = false;
    TableChanged(t);
}

// Changes the table in memory only; the file follows when the table is saved. The row should hold
// one value per column, which is not checked here.
void Session::AppendRow(Table &t, Row row) {
    t.rows.push_back(std::move(row));
    t.dirty = true;
    TableChanged(t);
}

// Writes an empty native table and then opens it through OpenTable, so a new table is set up in
// the same way as an existing one. It is created without a coordinate system and so starts without
// a map.
Table &Session::CreateTable(const std::string &name, const std::vector<Column> &columns,
                            const std::string &given) {
    if (given.empty())
        throw HostError("Create Table " + name + " has no File clause.");
    if (FindTable(name))
        throw HostError("Table " + name + " is already open.");
    std::string path = TabPathOf(given);
    std::string key = SamePathKey(path);
    // Unlike SaveTable this makes no exception, because the new table is not open yet and a match
    // must be some other table.
    for (const auto &other : tables_) {
        if (other->kind != TableKind::Query && SamePathKey(other->path) == key)
            throw HostError("File " + path + " is in use by table " + other->name + ".");
    }
    std::vector<ColumnDescriptor> d;
    for (const Column &c : columns) {
        ColumnDescriptor cd{};
        std::memcpy(cd.name, c.name.c_str(), std::min(c.name.size(), sizeof cd.name - 1));
        cd.type = c.type;
        cd.width = c.width;
        cd.decimals = c.decimals;
        d.push_back(cd);
    }
    TableHandle h = TableCreate(path.c_str(), d.data(), static_cast<int32_t>(d.size()), nullptr,
                                kTableCreateOption);
    if (!h)
        throw HostError(TableErrorText(TableLastError(), path));
    if (!TableClose(h))
        throw HostError(TableErrorText(TableLastError(), path));
    return OpenTable(path, name);
}

Table &Session::MakeQuery(Table &base, const std::vector<size_t> &rows,
                          const std::vector<size_t> &columns, const std::string &given) {
    std::string name = given;
    if (name.empty()) {
        // The counter belongs to the session and is not reset here, so automatic names go on from
        // Query1 and skip those in use.
        do {
            name = "Query" + std::to_string(++queryCount_);
        } while (FindTable(name));
    }
    if (Table *existing = FindTable(name)) {
        // An existing query of that name is replaced, but an ordinary table is not. Nor is the
        // query being selected from, since closing it would destroy the base of the new one.
        if (existing->kind != TableKind::Query || existing == &base)
            throw HostError("Table " + name + " is already open.");
        CloseTable(*existing);
    }
    auto q = std::make_unique<Table>();
    q->name = name;
    q->kind = TableKind::Query;
    // A query copies no rows: it points to its base and keeps row and column indexes into it, so
    // the base has to outlive it. Only the column descriptions are copied, and at() throws on an
    // index out of range.
    q->base = &base;
    q->baseRows = rows;
    q->baseColumns = columns;
    for (size_t c : columns)
        q->columns.push_back(base.columns.at(c));
    q->mappable = base.mappable;
    q->system = base.system;
    q->readOnly = base.readOnly;
    q->charset = base.charset;
    Table &ref = *q;
    tables_.push_back(std::move(q));
    return ref;
}

std::string Session::TempFileName(const std::string &dir) {
    std::string folder = dir.empty() ? win::GetTempPath() : dir;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    std::string path;
    // The name is made by creating the file exclusively, so that no two calls (nor anyone
    // else) get the same one.
    if (folder.empty() || !win::GetTempFileName(folder, "ov", &path))
        throw HostError("Cannot make a temporary file name in " + folder + ".");
    // The file now exists, so its path is recorded with the session as a reservation.
    tempReservations.push_back(path);
    return path;
}

// Imports a MIF/MID pair in stages: it reads the header, stages temporary files for LoadNative,
// saves the result as a .tab beside the source and opens that. An open table on that .tab makes
// SaveTable refuse.
Table &Session::ImportMif(const std::string &mifPath) {
    bool exists = false;
    std::string mif = ReadFile(mifPath, &exists);
    if (!exists)
        throw HostError("File not found: " + mifPath + ".");
    std::string base = WithoutExtension(mifPath);
    std::string mid;
    // The spellings matter where file names are case-sensitive. The first that exists wins, and
    // exists keeps the outcome of the last attempt for the test after the loop.
    for (const char *ext : {".mid", ".MID", ".Mid"}) {
        mid = ReadFile(base + ext, &exists);
        if (exists)
            break;
    }
    if (!exists)
        throw HostError("File not found: " + base + ".mid.");

    // The header: columns, delimiter and coordinate system, up to "Data".
    std::vector<std::string> columnLines;
    std::string clause;
    bool data = false;
    {
        std::istringstream in(mif);
        std::string line;
        while (std::getline(in, line)) {
            // getline splits at LF only, so the CR of a CR LF line is still there.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            TokenCursor c(line);
            if (c.AtEnd())
                continue;
            if (c.AcceptWord("delimiter")) {
                // Only an explicit delimiter other than a comma is refused; a header without this
                // line is accepted.
                if (c.Peek().kind != TokenKind::String || c.Peek().text != ",")
                    throw HostError("Unsupported MIF delimiter in " + mifPath + ".");
            } else if (c.IsWord("coordsys")) {
                clause = line;
            } else if (c.AcceptWord("columns")) {
                if (c.Peek().kind != TokenKind::Number)
                    c.Unexpected("column count");
                double n = c.Next().number;
                // The range is tested on the double, before the cast to int.
                if (n < 1 || n > 4000)
                    throw HostError("Invalid MIF column count in " + mifPath + ".");
                for (int i = 0; i < static_cast<int>(n); ++i) {
                    // Column lines are taken raw by count, so a column called "Data" or "Columns"
                    // is not mistaken for a keyword.
                    if (!std::getline(in, line))
                        throw HostError("Damaged MIF file " + mifPath + ".");
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    columnLines.push_back(line);
                }
            } else if (c.AcceptWord("data")) {
                data = true;
                // Stops at the geometry, which is left for the table library to read.
                break;
            }
        }
    }
    if (!data || columnLines.empty())
        throw HostError("Damaged MIF file " + mifPath + ".");
    if (clause.empty()) {
        // A MIF file without a CoordSys line is in longitude/latitude.
        clause = "CoordSys Earth Projection 1, 0";
        // The position is found in a lower-case copy but used on mif, so Lower must keep the
        // length. Inserting at + 1 puts the clause on a line of its own just before "Columns".
        size_t at = Lower(mif).find("\ncolumns");
        if (at == std::string::npos)
            throw HostError("Damaged MIF file " + mifPath + ".");
        mif.insert(at + 1, clause + "\r\n");
    }
    // The clause becomes a line of the staged definition, where a stray control character could
    // break the line up. Tabs are allowed.
    for (char ch : clause) {
        if (static_cast<unsigned char>(ch) < 32 && ch != '\t')
            throw HostError("Damaged MIF file " + mifPath + ".");
    }
    // Ends the last row like the others; an empty MID stays empty.
    if (!mid.empty() && mid.back() != '\n')
        mid += "\r\n";

    // The pair is staged as a table of the table library's (the .map is MIF, the .dat MID) and
    // read through it, so that one reader serves both.
    std::string tempDir = win::GetTempPath();
    std::string reservation;
    if (tempDir.empty() || !win::GetTempFileName(tempDir, "ovi", &reservation))
        throw HostError("Cannot import " + mifPath + ": no temporary folder.");
    // The reserved file makes the base name unique, and the staged files share it. The definition
    // names its siblings without a folder.
    std::string stage = WithoutExtension(reservation);
    std::string stageName = FileName(stage);
    std::string tab = "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
                      "  Type NATIVE Charset \"WindowsLatin1\"\r\n  " +
                      clause + "\r\n  Map \"" + stageName + ".map\"\r\n  Fields " +
                      std::to_string(columnLines.size()) + "\r\n";
    for (const std::string &c : columnLines)
        tab += "    " + c + " ;\r\n";
    tab += "  File \"" + stageName + ".dat\"\r\n";
    LoadedTable loaded;
    std::string failure;
    // The writes stop at the first failure, and the clean-up below still runs.
    if (!WriteFile(stage + ".tab", tab) || !WriteFile(stage + ".map", mif) ||
        !WriteFile(stage + ".dat", mid)) {
        failure = "Cannot import " + mifPath + ": the temporary files cannot be written.";
    } else {
        try {
            loaded = LoadNative(stage + ".tab");
        } catch (const HostError &e) {
            // The error is held as text and thrown later, so that the temporary files are deleted
            // first.
            failure = "Cannot import " + mifPath + ": " + e.what();
        }
    }
    // ".tmp" covers the reservation itself. Files that were never written are tried too, and the
    // results are ignored.
    for (const char *ext : {".tab", ".map", ".dat", ".tmp"})
        win::DeleteFile(stage + ext);
    if (!failure.empty())
        throw HostError(failure);

    // A local table that never enters tables_; it exists only to pass the rows to SaveTable.
    Table staged;
    staged.name = NameFromFile(mifPath);
    staged.columns = std::move(loaded.columns);
    staged.rows = std::move(loaded.rows);
    staged.mappable = loaded.mappable;
    staged.system = loaded.system;
    std::string out = base + ".tab";
    SaveTable(staged, out, nullptr);
    // Reading the saved file back registers it as an ordinary native table. The empty alias lets
    // the name come from the file and be numbered if it is taken.
    return OpenTable(out, "");
}

} // namespace ovhost
