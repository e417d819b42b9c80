// Evaluation of expressions: operators, names, columns and the host's functions.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "host_error.h"
#include "ovwin/files.h"
#include "raster_layer.h"
#include "session.h"

namespace ovhost {
namespace {

using Args = std::vector<ExprPtr>;

// Runs before a function evaluates its arguments, so a call with the wrong count has no side
// effects.
void Count(const Args &a, size_t n, const std::string &name) {
    if (a.size() != n)
        throw HostError("Wrong number of arguments to " + name + "().");
}

// 9e15 lies just under 2^53, so a number that passes converts to int64_t without loss. Infinity
// and NaN fail the first test.
bool Whole(double d) {
    return std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15;
}

// Coordinates and measures stay Float even when they happen to be whole, unlike the results of
// Arithmetic.
Value Number(double d) {
    return Value::Float(d);
}

// The three argument helpers evaluate in the caller's row context and then convert, so an argument
// may be any expression, column references included.
std::string TextArg(Session &s, const ExprPtr &e, const RowContext &row) {
    Value v = s.Evaluate(e, row);
    return ToText(v);
}

double NumberArg(Session &s, const ExprPtr &e, const RowContext &row) {
    return ToNumber(s.Evaluate(e, row));
}

int64_t IntArg(Session &s, const ExprPtr &e, const RowContext &row) {
    return ToInteger(s.Evaluate(e, row));
}

// Compares lower-case copies, so "Oslo" and "OSLO" are equal. The result is -1, 0 or 1.
int CompareText(const std::string &a, const std::string &b) {
    std::string x = Lower(a), y = Lower(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The session system's view of a point of an object.
XY PointIn(const Geometry &g, size_t part, size_t node) {
    // Both indices count from 0 here, while the language counts from 1. The part is tested first
    // because the node test reads that part.
    if (part >= g.parts.size() || node >= g.parts[part].size())
        throw HostError("Node out of range.");
    return g.parts[part][node];
}

// Keeps the closing separator, so cutting this many characters off the path leaves the file name.
// "C:\data\roads.tab" gives "C:\data\"; a bare file name gives an empty string.
std::string DirectoryOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// Looks up the lower-case name, so case does not matter. Null means there is no such variable,
// which callers use to decide whether a bare name means something else.
Variable *Session::FindVariable(std::string_view name) {
    auto it = variables.find(Lower(name));
    return it == variables.end() ? nullptr : &it->second;
}

// A number selects by position: 0 is the table LastOpened returns, and 1 is the first entry of
// tables_. Anything that is not a number is read as a table name. It throws instead of returning
// when nothing matches.
Table &Session::TableByValue(const Value &v) {
    if (v.IsNumber()) {
        int64_t i = ToInteger(v);
        if (i == 0) {
            Table *t = LastOpened();
            if (!t)
                throw HostError("No table is open.");
            return *t;
        }
        // The test for values below 1 comes first, since a negative number cast to size_t would
        // become huge.
        if (i < 1 || static_cast<size_t>(i) > tables_.size())
            throw HostError("Table number " + std::to_string(i) + " is not open.");
        return *tables_[static_cast<size_t>(i - 1)];
    }
    std::string name = ToText(v);
    Table *t = FindTable(name);
    if (!t)
        throw HostError("Table " + name + " is not open.");
    return *t;
}

// Lets a table be named without quotes. A variable of the same name wins: if `roads` is a
// variable, its value picks the table, by number or by name.
Table &Session::TableOf(const ExprPtr &e, const RowContext &row) {
    if (e->kind == Expr::Kind::Identifier && !FindVariable(e->name)) {
        Table *t = FindTable(e->name);
        if (!t)
            throw HostError("Table " + e->name + " is not open.");
        return *t;
    }
    return TableByValue(Evaluate(e, row));
}

// Throws when no window has the number, so callers can use the reference at once. Callers that
// need a map's layers, centre or coordinate system pass mapOnly to refuse the other kinds.
Window &Session::WindowByValue(const Value &v, bool mapOnly) {
    int64_t id = ToInteger(v);
    Window *w = FindWindow(static_cast<int32_t>(id));
    if (!w)
        throw HostError("Invalid window: " + std::to_string(id) + ".");
    if (mapOnly && w->kind != WindowKind::Map)
        throw HostError("Window " + std::to_string(id) + " is not a map window.");
    return *w;
}

namespace {

// `row` counts from 0. The words obj, object and rowid are tested before the columns, so a column
// with one of these names is hidden by them.
Value ColumnValue(const Table &t, size_t row, const std::string &member) {
    if (SameWord(member, "obj") || SameWord(member, "object")) {
        GeometryPtr g = t.ObjectAt(row);
        return Value::Object(g);
    }
    if (SameWord(member, "rowid"))
        return Value::Integer(static_cast<int64_t>(t.RowId(row)));
    int c = t.FindColumn(member);
    if (c < 0)
        throw HostError("Variable or Field " + t.name + "." + member + " not defined.");
    return t.At(row, static_cast<size_t>(c));
}

// Joining is settled before any conversion to numbers: `&` joins whatever it gets, and `+` joins
// as soon as one side is text.
Value Arithmetic(const std::string &op, const Value &a, const Value &b) {
    if (op == "&" || (op == "+" && (a.IsText() || b.IsText())))
        return Value::String(ToText(a) + ToText(b));
    double x = ToNumber(a), y = ToNumber(b);
    // Two Integer operands give an Integer result for +, - and *; one Float operand makes the
    // result Float.
    bool integers = a.type == ValueType::Integer && b.type == ValueType::Integer;
    double r = 0;
    if (op == "+")
        r = x + y;
    else if (op == "-")
        r = x - y;
    else if (op == "*")
        r = x * y;
    else if (op == "/") {
        // Plain division gives a Float even for integers, so 4 / 2 is 2.0 and 7 / 2 is 3.5.
        if (y == 0)
            throw HostError("Division by zero.");
        return Value::Float(x / y);
    } else if (op == "\\" || op == "mod") {
        double ix = std::trunc(x), iy = std::trunc(y);
        if (iy == 0)
            throw HostError("Division by zero.");
        r = op == "mod" ? std::fmod(ix, iy) : std::trunc(ix / iy);
        // The result is whole by construction, so it may become an Integer even when the operands
        // were Float.
        integers = true;
    } else if (op == "^") {
        return Value::Float(std::pow(x, y));
    }
    if (!std::isfinite(r))
        throw HostError("Number out of range.");
    // An integer result outside the range of Whole falls back to Float: 5000000000000000 added to
    // itself gives 1e16 as a Float.
    if (integers && Whole(r))
        return Value::Integer(static_cast<int64_t>(r));
    return Value::Float(r);
}

// Reduces the pair to a sign in `c`, from which the six operators are read. Numbers and logicals
// compare by value, and if one side is a number the other is converted to one. What is left, such
// as a logical against text, compares as text without regard to case.
Value Compare(const std::string &op, const Value &a, const Value &b) {
    int c = 0;
    if ((a.IsNumber() || a.type == ValueType::Logical) &&
        (b.IsNumber() || b.type == ValueType::Logical)) {
        double x = ToNumber(a), y = ToNumber(b);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (a.IsNumber() || b.IsNumber()) {
        double x = ToNumber(a), y = ToNumber(b);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else if (a.type == ValueType::Object || b.type == ValueType::Object) {
        throw HostError("Objects cannot be compared.");
    } else {
        c = CompareText(ToText(a), ToText(b));
    }
    // Evaluate passes only the six comparison operators, so the last branch stands for `>=`.
    bool r = op == "="    ? c == 0
             : op == "<>" ? c != 0
             : op == "<"  ? c < 0
             : op == ">"  ? c > 0
             : op == "<=" ? c <= 0
                          : c >= 0;
    return Value::Logical(r);
}

} // namespace

// Walks the tree recursively, passing the same row context to each operand and argument. Operators
// and names return from inside the switch; only calls leave it and go on to the chain of function
// names below.
Value Session::Evaluate(const ExprPtr &e, const RowContext &row) {
    switch (e->kind) {
    case Expr::Kind::Literal:
        return e->literal;
    case Expr::Kind::Identifier: {
        // Variables come before columns, so a variable hides a column of the same name. The form
        // `table.column` avoids the clash.
        if (Variable *v = FindVariable(e->name))
            return v->value;
        // Without a table in the context a bare name can only be a variable.
        if (row.table) {
            if (SameWord(e->name, "obj") || SameWord(e->name, "object") ||
                SameWord(e->name, "rowid") || row.table->FindColumn(e->name) >= 0)
                return ColumnValue(*row.table, row.row, e->name);
        }
        throw HostError("Variable or Field " + e->name + " not defined.");
    }
    case Expr::Kind::Member: {
        Table *t = FindTable(e->name);
        if (!t)
            throw HostError("Table " + e->name + " is not open.");
        // For the table being scanned, the row under evaluation counts, not the table's cursor.
        // Other tables are read at their cursor.
        if (row.table == t)
            return ColumnValue(*t, row.row, e->member);
        // The cursor counts from 1 and 0 means no current row. A cursor of 3 therefore reads row
        // index 2, and one beyond the last row is refused.
        if (t->cursor == 0 || t->cursor > t->RowCount())
            throw HostError("No current row in table " + t->name + ".");
        return ColumnValue(*t, t->cursor - 1, e->member);
    }
    case Expr::Kind::Unary: {
        Value a = Evaluate(e->args[0], row);
        // The parser builds unary nodes only for `not` and `-`, so whatever passes this test is a
        // minus.
        if (e->op == "not")
            return Value::Logical(!ToLogical(a));
        if (a.type == ValueType::Integer)
            return Value::Integer(-a.integer);
        return Value::Float(-ToNumber(a));
    }
    case Expr::Kind::Binary: {
        // `and` and `or` evaluate the right side only if the left one does not settle the result.
        // A test such as `n > 0 and SearchInfo(n, 1) = "roads"` relies on this, since SearchInfo
        // throws for 0.
        if (e->op == "and") {
            if (!ToLogical(Evaluate(e->args[0], row)))
                return Value::Logical(false);
            return Value::Logical(ToLogical(Evaluate(e->args[1], row)));
        }
        if (e->op == "or") {
            if (ToLogical(Evaluate(e->args[0], row)))
                return Value::Logical(true);
            return Value::Logical(ToLogical(Evaluate(e->args[1], row)));
        }
        // The left side is evaluated first. The order matters when operands are calls with
        // effects, such as SearchPoint, which replaces the stored hits.
        Value a = Evaluate(e->args[0], row);
        Value b = Evaluate(e->args[1], row);
        if (e->op == "=" || e->op == "<>" || e->op == "<" || e->op == ">" || e->op == "<=" ||
            e->op == ">=")
            return Compare(e->op, a, b);
        return Arithmetic(e->op, a, b);
    }
    case Expr::Kind::Call:
        break;
    }

    // Functions.
    const std::string &f = e->name;
    // The helpers below evaluate an argument at each use, not in advance. A branch should
    // therefore ask for an argument once and keep the value if evaluating it twice could matter.
    const Args &a = e->args;
    auto num = [&](size_t i) { return NumberArg(*this, a.at(i), row); };
    auto integer = [&](size_t i) { return IntArg(*this, a.at(i), row); };
    auto text = [&](size_t i) { return TextArg(*this, a.at(i), row); };
    auto object = [&](size_t i) { return ToObject(Evaluate(a.at(i), row)); };
    // Converts an object to the session's coordinate system, so the coordinates read from it match
    // those the program works in.
    auto inSession = [&](size_t i) { return InSystem(object(i), sessionSystem_); };

    if (f == "systeminfo") {
        Count(a, 1, f);
        switch (integer(0)) {
        case 1:
            return Value::Integer(2); // the platform: Windows
        case 3:
            return Value::Integer(options_.version);
        case 5:
            return Value::String("WindowsLatin1");
        case 9:
            return Value::Integer(options_.mainWindow);
        default:
            throw HostError("Invalid SystemInfo code.");
        }
    }
    if (f == "applicationdirectory$") {
        Count(a, 0, f);
        return Value::String(options_.applicationDirectory);
    }
    if (f == "programdirectory$") {
        Count(a, 0, f);
        return Value::String(options_.programDirectory);
    }
    if (f == "numtables") {
        Count(a, 0, f);
        return Value::Integer(static_cast<int64_t>(tables_.size()));
    }
    if (f == "tableinfo") {
        Count(a, 2, f);
        Table &t = TableOf(a[0], row);
        int64_t k = integer(1);
        // Gives one side of the table's extent in session coordinates: `which` is 0 for xmin, 1
        // for ymin, 2 for xmax and 3 for ymax. A mappable table with an empty extent gives 0.
        auto extentIn = [&](int which) {
            if (!t.mappable)
                throw HostError("Table " + t.name + " is not mappable.");
            Bounds b = t.Extent();
            if (b.empty)
                return 0.0;
            // All four corners are converted, not just two, because the box may come out turned or
            // skewed in the other system. The result is the upright box around the converted
            // corners.
            double xy[8] = {b.xmin, b.ymin, b.xmax, b.ymin, b.xmin, b.ymax, b.xmax, b.ymax};
            ConvertPoints(t.system, sessionSystem_, xy, 4);
            Bounds s;
            for (int i = 0; i < 4; ++i)
                s.Add(xy[2 * i], xy[2 * i + 1]);
            double v[4] = {s.xmin, s.ymin, s.xmax, s.ymax};
            return v[which];
        };
        switch (k) {
        case 1:
            return Value::String(t.name);
        // The position counts from 1 and can be handed back as a table number. 0 means the table
        // is not in the list.
        case 2: {
            for (size_t i = 0; i < tables_.size(); ++i) {
                if (tables_[i].get() == &t)
                    return Value::Integer(static_cast<int64_t>(i + 1));
            }
            return Value::Integer(0);
        }
        case 3:
            return Value::Integer(static_cast<int64_t>(t.kind));
        case 4:
            return Value::Integer(static_cast<int64_t>(t.columns.size()));
        case 5:
            return Value::Logical(t.mappable);
        case 6:
            return Value::Logical(t.readOnly);
        case 7:
            return Value::Logical(t.kind == TableKind::Query);
        case 8:
            return Value::Integer(static_cast<int64_t>(t.RowCount()));
        // The changed flag and the path are taken from the table that Root returns, while name,
        // columns and row count are those of the table itself.
        case 9:
            return Value::Logical(t.Root().dirty);
        case 19:
            return Value::String(t.Root().path);
        case 20:
        case 21:
        case 22:
        case 23:
            // Codes 20 to 23 map to indices 0 to 3 of the extent, so code 22 gives xmax.
            return Number(extentIn(static_cast<int>(k - 20)));
        case 29:
            // A table that is not mappable gives empty text here, whereas the extent codes throw
            // for it.
            return Value::String(t.mappable ? t.system.clause : std::string());
        default:
            throw HostError("Invalid TableInfo code: " + std::to_string(k) + ".");
        }
    }
    if (f == "columninfo") {
        Count(a, 3, f);
        Table &t = TableOf(a[0], row);
        int c = -1;
        // Follows the rule of TableOf: a bare word is the column's name unless a variable has that
        // name, in which case the variable's text is used.
        if (a[1]->kind == Expr::Kind::Identifier && !FindVariable(a[1]->name))
            c = t.FindColumn(a[1]->name);
        else
            c = t.FindColumn(TextArg(*this, a[1], row));
        if (c < 0)
            throw HostError("Column " +
                            (a[1]->kind == Expr::Kind::Identifier ? a[1]->name : text(1)) +
                            " does not exist in table " + t.name + ".");
        const Column &col = t.columns[static_cast<size_t>(c)];
        switch (integer(2)) {
        case 1:
            return Value::String(col.name);
        case 2:
            // FindColumn counts from 0, the language from 1.
            return Value::Integer(c + 1);
        case 3:
            return Value::Integer(col.type);
        case 4:
            return Value::Integer(col.width);
        case 5:
            return Value::Integer(col.decimals);
        case 6:
            return Value::Logical(false);
        case 7:
            return Value::Logical(!t.readOnly);
        default:
            throw HostError("Invalid ColumnInfo code.");
        }
    }
    // Having no selection is not an error: the names come back empty and the row count is 0.
    if (f == "selectioninfo") {
        Count(a, 1, f);
        int64_t k = integer(0);
        if (k == 1)
            return Value::String(selection && selection->base ? selection->base->name : "");
        if (k == 2)
            return Value::String(selection ? selection->name : "");
        if (k == 3)
            return Value::Integer(selection ? static_cast<int64_t>(selection->RowCount()) : 0);
        throw HostError("Invalid SelectionInfo code.");
    }
    if (f == "searchpoint") {
        Count(a, 3, f);
        Window &w = WindowByValue(Evaluate(a[0], row), true);
        double xy[2] = {num(1), num(2)};
        // The arguments are session coordinates, but the search works in those of the window.
        ConvertPoints(sessionSystem_, w.system, xy, 1);
        // The hits replace those of the previous search and stay in the session, where SearchInfo
        // reads them. SearchPoint must therefore run first, and its return value is the highest
        // index SearchInfo accepts.
        searchHits = SearchAt(w, xy[0], xy[1]);
        return Value::Integer(static_cast<int64_t>(searchHits.size()));
    }
    if (f == "searchinfo") {
        Count(a, 2, f);
        int64_t i = integer(0);
        // Hits are numbered from 1. After a search that found nothing, every index is refused.
        if (i < 1 || static_cast<size_t>(i) > searchHits.size())
            throw HostError("Invalid search result: " + std::to_string(i) + ".");
        const SearchHit &h = searchHits[static_cast<size_t>(i - 1)];
        int64_t k = integer(1);
        if (k == 1)
            return Value::String(h.table);
        if (k == 2)
            return Value::Integer(static_cast<int64_t>(h.rowId));
        throw HostError("Invalid SearchInfo code.");
    }
    if (f == "commandinfo") {
        Count(a, 1, f);
        int64_t k = integer(0);
        // The values exist only while the command record is marked valid; otherwise each code
        // throws.
        if (!command.valid)
            throw HostError("CommandInfo is not available.");
        // Code 1 has two meanings: the object if the command carries one, otherwise the x
        // coordinate. This test must stay ahead of the coordinate branch.
        if (k == 1 && command.object)
            return Value::Object(command.object);
        if (k == 1 || k == 2 || k == 5 || k == 6) {
            // Both points are converted together from the command's system. Codes 1 and 2 then
            // read the first point, 5 and 6 the second.
            double xy[4] = {command.x, command.y, command.x2, command.y2};
            ConvertPoints(command.system, sessionSystem_, xy, 2);
            return Number(k == 1 ? xy[0] : k == 2 ? xy[1] : k == 5 ? xy[2] : xy[3]);
        }
        if (k == 3 || k == 4)
            return Value::Logical(false);
        throw HostError("Invalid CommandInfo code.");
    }
    if (f == "str$") {
        Count(a, 1, f);
        return Value::String(ToText(Evaluate(a[0], row)));
    }
    if (f == "objectinfo") {
        Count(a, 2, f);
        GeometryPtr g = object(0);
        int64_t k = integer(1);
        switch (k) {
        case 1:
            return Value::Integer(KindNumber(g->kind));
        // The style returned depends on the kind: a symbol for points, a font for texts and a pen
        // for the rest.
        case 2:
            if (g->kind == GeometryKind::Point)
                return Value::OfSymbol(g->symbol);
            if (g->kind == GeometryKind::Text)
                return Value::OfFont(g->font);
            return Value::OfPen(g->pen);
        // The text of a text object, or the brush of a closed shape. Other kinds have neither and
        // throw.
        case 3:
            if (g->kind == GeometryKind::Text)
                return Value::String(g->text);
            if (g->kind == GeometryKind::Region || g->kind == GeometryKind::Rect ||
                g->kind == GeometryKind::Ellipse)
                return Value::OfBrush(g->brush);
            throw HostError("Invalid ObjectInfo code for this object.");
        case 20:
            return Value::Integer(static_cast<int64_t>(g->NodeCount()));
        case 21:
            return Value::Integer(static_cast<int64_t>(g->parts.size()));
        default:
            // Codes from 22 on give the node count of a single part: 22 is the first part, at
            // index 0. With two parts 23 is the last valid code, since 23 - 21 = 2. Testing k > 21
            // first keeps negative values out of the cast.
            if (k > 21 && static_cast<size_t>(k - 21) <= g->parts.size())
                return Value::Integer(
                    static_cast<int64_t>(g->parts[static_cast<size_t>(k - 22)].size()));
            throw HostError("Invalid ObjectInfo code.");
        }
    }
    if (f == "objectgeography") {
        Count(a, 2, f);
        GeometryPtr g = inSession(0);
        int64_t k = integer(1);
        if (k < 1 || k > 8)
            throw HostError("Invalid ObjectGeography code.");
        if (g->kind == GeometryKind::Point) {
            // A point answers like a box without size: codes 1 and 3 give x, 2 and 4 give y.
            XY p = PointIn(*g, 0, 0);
            if (k == 1 || k == 3)
                return Number(p.x);
            if (k == 2 || k == 4)
                return Number(p.y);
        } else if (g->kind == GeometryKind::Line) {
            // A line reports its first and second node, not the smaller and larger coordinates, so
            // its direction is kept.
            XY p = PointIn(*g, 0, 0), q = PointIn(*g, 0, 1);
            double v[4] = {p.x, p.y, q.x, q.y};
            if (k <= 4)
                return Number(v[k - 1]);
        } else if (g->kind == GeometryKind::Text && k >= 5) {
            // For texts, codes 5 and 7 give the x of the stored point, 6 and 8 its y. Codes 1 to 4
            // fall through to the extent below.
            XY p = PointIn(*g, 0, 0);
            return Number(k == 5 || k == 7 ? p.x : p.y);
        } else if (k <= 4) {
            // The remaining kinds answer codes 1 to 4 from their extent as xmin, ymin, xmax and
            // ymax.
            Bounds b = g->Extent();
            double v[4] = {b.xmin, b.ymin, b.xmax, b.ymax};
            return Number(v[k - 1]);
        }
        throw HostError("Invalid ObjectGeography code for this object.");
    }
    if (f == "objectnodex" || f == "objectnodey") {
        Count(a, 3, f);
        GeometryPtr g = inSession(0);
        int64_t p = integer(1), n = integer(2);
        // Parts and nodes are numbered from 1. Only the lower limit is tested here; PointIn
        // refuses numbers that are too high.
        if (p < 1 || n < 1)
            throw HostError("Node out of range.");
        XY xy = PointIn(*g, static_cast<size_t>(p - 1), static_cast<size_t>(n - 1));
        return Number(f == "objectnodex" ? xy.x : xy.y);
    }
    if (f == "objectlen") {
        Count(a, 2, f);
        GeometryPtr g = inSession(0);
        // The second argument is text passed on to Length, and Distance below takes its fifth
        // argument in the same way.
        return Number(Length(*g, text(1)));
    }
    if (f == "distance") {
        Count(a, 5, f);
        return Number(Distance(sessionSystem_, num(0), num(1), num(2), num(3), text(4)));
    }
    if (f == "format$") {
        Count(a, 2, f);
        return Value::String(numberFormat.Format(num(0), text(1)));
    }
    if (f == "formatnumber$") {
        Count(a, 1, f);
        return Value::String(numberFormat.FormatNumber(num(0)));
    }
    if (f == "deformatnumber$") {
        Count(a, 1, f);
        return Value::String(numberFormat.Deformat(text(0)));
    }
    if (f == "tempfilename$") {
        Count(a, 1, f);
        return Value::String(TempFileName(text(0)));
    }
    if (f == "pathtodirectory$") {
        Count(a, 1, f);
        return Value::String(DirectoryOf(text(0)));
    }
    if (f == "pathtofilename$") {
        Count(a, 1, f);
        std::string p = text(0);
        // With "C:\data\roads.tab" the directory is 8 characters long, which leaves "roads.tab".
        return Value::String(p.substr(DirectoryOf(p).size()));
    }
    if (f == "pathtotablename$") {
        Count(a, 1, f);
        std::string p = text(0);
        // The directory goes first, so a dot in a folder name cannot be mistaken for the
        // extension. Only the last dot counts: "a.b.tab" gives "a.b".
        std::string n = p.substr(DirectoryOf(p).size());
        size_t dot = n.find_last_of('.');
        return Value::String(dot == std::string::npos ? n : n.substr(0, dot));
    }
    if (f == "frontwindow") {
        Count(a, 0, f);
        return Value::Integer(front_);
    }
    if (f == "windowinfo") {
        Count(a, 2, f);
        Window &w = WindowByValue(Evaluate(a[0], row), false);
        switch (integer(1)) {
        case 1:
            // A map is titled after its first layer's table, a browser after its own table. The
            // plain word is used when there is no layer or no table, which also avoids reading a
            // missing one.
            return Value::String(w.kind == WindowKind::Map
                                     ? (w.layers.empty() ? "Map" : w.layers[0].table->name + " Map")
                                     : (w.table ? w.table->name + " Browser" : "Browser"));
        case 3:
            return Value::Integer(static_cast<int64_t>(w.kind));
        case 4:
            return Number(w.widthInches);
        case 5:
            return Number(w.heightInches);
        case 10:
            return Value::String(w.kind == WindowKind::Browser && w.table ? w.table->name : "");
        case 12:
            return Value::Integer(w.id);
        default:
            throw HostError("Invalid WindowInfo code.");
        }
    }
    if (f == "mapperinfo") {
        Count(a, 2, f);
        Window &w = WindowByValue(Evaluate(a[0], row), true);
        int64_t k = integer(1);
        Bounds b = w.MapExtent();
        // x and y are converted as a pair even if only one is wanted, because in a change of
        // projection each result can depend on both.
        auto session = [&](double x, double y, bool wantX) {
            double xy[2] = {x, y};
            ConvertPoints(w.system, sessionSystem_, xy, 1);
            return wantX ? xy[0] : xy[1];
        };
        switch (k) {
        case 1:
            return Number(w.ZoomIn(w.distanceUnits));
        case 3:
            return Number(session(w.centerX, w.centerY, true));
        case 4:
            return Number(session(w.centerX, w.centerY, false));
        case 5:
            return Number(session(b.xmin, b.ymin, true));
        case 6:
            return Number(session(b.xmin, b.ymin, false));
        case 7:
            return Number(session(b.xmax, b.ymax, true));
        case 8:
            return Number(session(b.xmax, b.ymax, false));
        case 9:
            return Value::Integer(static_cast<int64_t>(w.layers.size()));
        case 11:
            return Value::String(w.xyUnits);
        case 12:
            return Value::String(w.distanceUnits);
        case 21:
            return Value::Logical(options_.displayDms);
        default:
            throw HostError("Invalid MapperInfo code.");
        }
    }
    if (f == "layerinfo") {
        Count(a, 3, f);
        Window &w = WindowByValue(Evaluate(a[0], row), true);
        int64_t i = integer(1);
        // Layers are numbered from 1, so layer 1 is layers[0], the one that gives the window its
        // title.
        if (i < 1 || static_cast<size_t>(i) > w.layers.size())
            throw HostError("Invalid layer: " + std::to_string(i) + ".");
        const Layer &l = w.layers[static_cast<size_t>(i - 1)];
        switch (integer(2)) {
        case 1:
            return Value::String(l.table->name);
        case 5:
            return Value::Logical(l.editable);
        case 8:
            return Value::String(l.table->Root().path);
        case 24:
            return Value::Integer(l.table->kind == TableKind::Raster ? 2 : 0);
        default:
            throw HostError("Invalid LayerInfo code.");
        }
    }
    if (f == "buttonpadinfo") {
        Count(a, 2, f);
        std::string name = text(0);
        // Pads are looked up by their upper-case name, unlike variables, which use lower case.
        auto it = pads.find(Upper(name));
        if (it == pads.end())
            throw HostError("ButtonPad " + name + " does not exist.");
        const ButtonPad &p = it->second;
        switch (integer(1)) {
        case 1:
            return Value::Logical(p.floating);
        case 2:
            return Value::String(p.width);
        case 3: {
            // Buttons are kept in one list for all pads, so the count comes from comparing each
            // button's pad name; every match adds 1.
            int64_t n = 0;
            for (const auto &[id, b] : buttons)
                n += SameWord(b.pad, p.name);
            return Value::Integer(n);
        }
        case 4:
            return Value::String(p.x);
        case 5:
            return Value::String(p.y);
        default:
            throw HostError("Invalid ButtonPadInfo code.");
        }
    }
    // These functions report the session's current styles. New points take the current symbol, new
    // lines the current pen and new texts the current font.
    if (f == "currentpen") {
        Count(a, 0, f);
        return Value::OfPen(currentPen);
    }
    if (f == "currentborderpen") {
        Count(a, 0, f);
        return Value::OfPen(currentBorderPen);
    }
    if (f == "currentbrush") {
        Count(a, 0, f);
        return Value::OfBrush(currentBrush);
    }
    if (f == "currentfont") {
        Count(a, 0, f);
        return Value::OfFont(currentFont);
    }
    if (f == "currentsymbol") {
        Count(a, 0, f);
        return Value::OfSymbol(currentSymbol);
    }
    if (f == "makepen") {
        Count(a, 3, f);
        // Values in braces are evaluated from left to right, so the arguments are read in the
        // order written.
        Pen p{static_cast<int32_t>(integer(0)), static_cast<int32_t>(integer(1)),
              static_cast<int32_t>(integer(2))};
        CheckPen(p);
        return Value::OfPen(p);
    }
    if (f == "makebrush") {
        // Two or three arguments are allowed. For other counts, Count(a, 3, f) is certain to throw
        // and supplies the usual message.
        if (a.size() != 2 && a.size() != 3)
            Count(a, 3, f);
        // -1 marks a third value that was not given.
        Brush b{static_cast<int32_t>(integer(0)), static_cast<int32_t>(integer(1)),
                a.size() == 3 ? static_cast<int32_t>(integer(2)) : -1};
        CheckBrush(b);
        return Value::OfBrush(b);
    }
    if (f == "makefont") {
        // The same pattern as MakeBrush: four or five arguments, with -1 in place of a missing
        // fifth.
        if (a.size() != 4 && a.size() != 5)
            Count(a, 5, f);
        Font font{text(0), static_cast<int32_t>(integer(1)), static_cast<int32_t>(integer(2)),
                  static_cast<int32_t>(integer(3)),
                  a.size() == 5 ? static_cast<int32_t>(integer(4)) : -1};
        CheckFont(font);
        return Value::OfFont(font);
    }
    if (f == "makesymbol") {
        Count(a, 3, f);
        return Value::OfSymbol(Symbol{static_cast<int32_t>(integer(0)),
                                      static_cast<int32_t>(integer(1)),
                                      static_cast<int32_t>(integer(2))});
    }
    if (f == "createpoint") {
        Count(a, 2, f);
        auto g = std::make_shared<Geometry>();
        g->kind = GeometryKind::Point;
        // One part with one node is the layout ObjectGeography expects of a point.
        g->parts = {{{num(0), num(1)}}};
        g->symbol = currentSymbol;
        // The numbers were given in session coordinates, so the object records that system; a
        // later conversion starts from it.
        g->system = sessionSystem_;
        return Value::Object(g);
    }
    if (f == "createline") {
        Count(a, 4, f);
        auto g = std::make_shared<Geometry>();
        g->kind = GeometryKind::Line;
        // One part with two nodes, which ObjectGeography reads as the start and the end.
        g->parts = {{{num(0), num(1)}, {num(2), num(3)}}};
        g->pen = currentPen;
        g->system = sessionSystem_;
        return Value::Object(g);
    }
    if (f == "createtext") {
        Count(a, 7, f);
        // The window is needed only for its scale, to turn the font size into a height on the map.
        Window &w = WindowByValue(Evaluate(a[0], row), true);
        auto g = std::make_shared<Geometry>();
        g->kind = GeometryKind::Text;
        g->parts = {{{num(1), num(2)}}};
        g->text = text(3);
        g->angle = num(4);
        g->anchor = static_cast<int32_t>(integer(5));
        g->font = currentFont;
        g->system = sessionSystem_;
        // The letters' height at the window's scale, in the session system's units.
        double unitsPerInch = w.zoom / std::max(w.widthInches, 1e-9);
        // Font sizes are points, 72 to the inch. With a zoom of 10 units across 5 inches, one inch
        // covers 2 units, and a size of 12 gives 12 / 72 * 2 = 0.33 units. The lower limit on the
        // width above prevents a division by zero.
        double height = currentFont.size / 72.0 * unitsPerInch;
        // The height is in the window's units, so an upright segment of that length at the map's
        // centre is converted and measured again in the session system. Its length is taken with
        // hypot because it may no longer be upright.
        double xy[4] = {w.centerX, w.centerY, w.centerX, w.centerY + height};
        ConvertPoints(w.system, sessionSystem_, xy, 2);
        g->textHeight = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        return Value::Object(g);
    }
    // Texts and numbers.
    if (f == "val") {
        Count(a, 1, f);
        double d = 0;
        std::string t = text(0);
        // Text that is not a number gives 0 instead of an error.
        return Value::Float(Variant::ParseNumber(t, &d) ? d : 0);
    }
    if (f == "len") {
        Count(a, 1, f);
        // The length is the number of bytes in the string; Left$, Right$ and Mid$ cut by the same
        // measure.
        return Value::Integer(static_cast<int64_t>(text(0).size()));
    }
    if (f == "ucase$" || f == "lcase$") {
        Count(a, 1, f);
        return Value::String(f == "ucase$" ? Upper(text(0)) : Lower(text(0)));
    }
    if (f == "ltrim$" || f == "rtrim$") {
        Count(a, 1, f);
        std::string t = text(0);
        // Only spaces are removed, not tabs. If the text is all spaces, the search finds nothing
        // and the whole text is erased; the same holds for the right side below.
        if (f == "ltrim$")
            t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size()
                                                                     : t.find_first_not_of(' '));
        else
            t.erase(t.find_last_not_of(' ') == std::string::npos ? 0 : t.find_last_not_of(' ') + 1);
        return Value::String(t);
    }
    if (f == "left$" || f == "right$") {
        Count(a, 2, f);
        std::string t = text(0);
        // Limiting the count to the text's length keeps the subtraction for Right$ from wrapping.
        // Left$("abc", 10) gives "abc", Right$("abc", 2) gives "bc", and a negative count gives
        // empty text.
        int64_t n = std::clamp<int64_t>(integer(1), 0, static_cast<int64_t>(t.size()));
        return Value::String(f == "left$" ? t.substr(0, static_cast<size_t>(n))
                                          : t.substr(t.size() - static_cast<size_t>(n)));
    }
    if (f == "mid$") {
        Count(a, 3, f);
        std::string t = text(0);
        // Positions count from 1, and lower ones are raised to 1. A negative length becomes 0.
        int64_t start = std::max<int64_t>(integer(1), 1);
        int64_t n = std::max<int64_t>(integer(2), 0);
        // substr throws when the start lies beyond the end, so such a start gives empty text
        // instead. A length that is too long is cut by substr itself: Mid$("abcd", 3, 9) gives
        // "cd".
        if (static_cast<size_t>(start) > t.size())
            return Value::String("");
        return Value::String(t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
    }
    if (f == "int" || f == "fix" || f == "abs" || f == "sqr") {
        Count(a, 1, f);
        double d = num(0);
        // Int rounds down and Fix cuts towards zero, so -2.5 gives -3 and -2.
        double r = f == "int"   ? std::floor(d)
                   : f == "fix" ? std::trunc(d)
                   : f == "abs" ? std::fabs(d)
                                : std::sqrt(d);
        // The square root of a negative number is NaN and ends here as an error.
        if (!std::isfinite(r))
            throw HostError("Number out of range.");
        // Whole results become Integer, except that Sqr stays Float: Abs(-4) is the Integer 4,
        // Sqr(16) the Float 4.0.
        if (f != "sqr" && Whole(r))
            return Value::Integer(static_cast<int64_t>(r));
        return Value::Float(r);
    }
    if (f == "round") {
        Count(a, 2, f);
        double step = num(1);
        if (step == 0)
            throw HostError("Division by zero.");
        // Rounds to the nearest multiple of the step, with halves going away from zero. Round(17,
        // 5) is 3.4 steps, so 3 * 5 = 15; Round(12.5, 5) is 2.5 steps, so 3 * 5 = 15 as well.
        return Value::Float(std::round(num(0) / step) * step);
    }
    if (f == "minimum" || f == "maximum") {
        Count(a, 2, f);
        double x = num(0), y = num(1);
        // The result is Float even when both arguments are integers.
        return Value::Float(f == "minimum" ? std::min(x, y) : std::max(x, y));
    }
    // Reached when no name above matched. The message shows the name in lower case, as the parser
    // stored it.
    throw HostError("Unrecognized function: " + f + "().");
}

} // namespace ovhost
