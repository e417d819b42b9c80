// The host's statements: parsed one at a time from the `do` text and carried out at once,
// so that the statements before a refused one stay done.
#include <algorithm>
#include <cmath>

#include "delimited_text.h"
#include "host_error.h"
#include "ovhost/quote.h"
#include "raster_layer.h"
#include "statements.h"

namespace ovhost {

// Parsing and execution are interleaved: a method reads its words from c_ and acts on s_ as soon
// as it has what it needs. Both are references, so the session and the cursor must outlive this
// object, and whatever has to survive a statement lives in the session. The methods down to Assign
// are the shared clause readers; the rest carry out one command each, with the command word
// already consumed by Run1. A method stops at the first token it does not know and leaves it in
// the cursor for the caller.
Statements::Statements(Session &s, TokenCursor &c) : s_(s), c_(c) {}

// Only builds the tree. Statements that need a value for each row keep the tree and evaluate it
// later with a RowContext; the others go through Evaluate, which parses and computes in one step
// without a row.
ExprPtr Statements::Expression() {
    return ParseExpression(c_);
}

Value Statements::Evaluate() {
    return s_.Evaluate(Expression());
}

double Statements::Number() {
    return ToNumber(Evaluate());
}

std::string Statements::Text() {
    return ToText(Evaluate());
}

// Accepts either the bare name of an open table or an expression whose value identifies one. The
// name is tried first, so an open table hides a variable of the same name.
Table &Statements::TableRef() {
    const Token &t = c_.Peek();
    if (t.kind == TokenKind::Identifier && !IsOperatorWord(t.text)) {
        if (Table *table = s_.FindTable(t.text)) {
            c_.Next();
            return *table;
        }
        // A following "(" or "." means a function call or a member, and a known variable may hold
        // a table reference, so those go on to the expression below. Any other bare word is
        // reported here as a table that is not open, which tells the user more than an undefined
        // name would.
        if (!c_.IsPunct("(", 1) && !c_.IsPunct(".", 1) && !s_.FindVariable(t.text))
            throw HostError("Table " + t.text + " is not open.");
    }
    return s_.TableByValue(Evaluate());
}

// A quoted name is returned as written and may hold characters that an identifier cannot, so
// callers that need an identifier check the result with IsIdentifier.
std::string Statements::Name(std::string_view what) {
    if (c_.Peek().kind == TokenKind::String)
        return c_.Next().text;
    return c_.ExpectIdentifier(what);
}

bool Statements::OnOff() {
    if (c_.AcceptWord("on"))
        return true;
    if (c_.AcceptWord("off"))
        return false;
    // No return follows, so this relies on Unexpected leaving by an exception. The same holds for
    // the other places where it closes a chain of choices.
    c_.Unexpected("On or Off");
}

// Reads "(x, y)" with an expression for each coordinate. The pair carries no coordinate system;
// the caller decides which one it is in.
XY Statements::PointPair() {
    c_.ExpectPunct("(");
    XY p;
    p.x = Number();
    c_.ExpectPunct(",");
    p.y = Number();
    c_.ExpectPunct(")");
    return p;
}

// The name is checked here, before a caller hands it to UnitFactor or stores it in a window.
std::string Statements::Unit() {
    std::string u = c_.ExpectString("units name");
    if (!IsUnitName(u))
        throw HostError("Invalid units: \"" + u + "\".");
    return u;
}

// A number as written in a clause, with its sign.
static std::string ClauseNumber(TokenCursor &c) {
    // The sign is a token of its own, so it is joined to the number's text here: "-" followed by
    // "12.5" gives "-12.5", while a "+" is dropped. The digits are copied as text and not passed
    // through a double, so no precision is lost.
    std::string sign;
    if (c.AcceptPunct("-"))
        sign = "-";
    else
        c.AcceptPunct("+");
    if (c.Peek().kind != TokenKind::Number)
        c.Unexpected("number");
    return sign + c.Next().text;
}

// After "CoordSys": the text of an Earth or NonEarth clause rebuilt from its tokens.
// "Earth" alone gives "CoordSys Earth".
std::string CollectClauseText(TokenCursor &c) {
    // The rebuilt text has fixed spacing and fixed case for its keywords, whatever the statement
    // used: nonearth units "m" bounds (0,0) (10,10) becomes CoordSys NonEarth Units "m" Bounds (0,
    // 0) (10, 10). Callers depend on that form when they compare it with "CoordSys Earth" or
    // append a Bounds part.
    std::string text = "CoordSys ";
    if (c.AcceptWord("nonearth")) {
        text += "NonEarth Units \"";
        c.ExpectWord("units");
        text += c.ExpectString("units name") + "\"";
    } else if (c.AcceptWord("earth")) {
        // Plain Earth returns at once, so a Bounds after it is not read and stays in the cursor.
        if (!c.AcceptWord("projection"))
            return "CoordSys Earth";
        text += "Earth Projection ";
        // The projection's parameters are a comma list of numbers and strings, for instance a
        // units name among numbers. Their count and meaning are not checked here; that is left to
        // CoordSys::Parse.
        for (bool first = true;; first = false) {
            if (!first)
                text += ", ";
            if (c.Peek().kind == TokenKind::String)
                text += "\"" + c.Next().text + "\"";
            else
                text += ClauseNumber(c);
            if (!c.AcceptPunct(","))
                break;
        }
    } else {
        c.Unexpected("Earth or NonEarth");
    }
    // Bounds is two parenthesised pairs. Each number is appended together with the punctuation
    // that follows it in the output, while the same punctuation is demanded from the input, so the
    // text and the cursor advance in step.
    if (c.AcceptWord("bounds")) {
        text += " Bounds (";
        c.ExpectPunct("(");
        text += ClauseNumber(c) + ", ";
        c.ExpectPunct(",");
        text += ClauseNumber(c) + ") (";
        c.ExpectPunct(")");
        c.ExpectPunct("(");
        text += ClauseNumber(c) + ", ";
        c.ExpectPunct(",");
        text += ClauseNumber(c) + ")";
        c.ExpectPunct(")");
    }
    return text;
}

// Consumes the word CoordSys itself, so callers must test for it with IsWord and not AcceptWord.
// The result either points at an open table or window or holds a system of its own; SystemOf turns
// both into a system.
CoordClause Statements::Clause() {
    c_.ExpectWord("coordsys");
    CoordClause r;
    if (c_.AcceptWord("table")) {
        r.kind = CoordClause::Kind::Table;
        r.table = &TableRef();
        return r;
    }
    if (c_.AcceptWord("window")) {
        r.kind = CoordClause::Kind::Window;
        r.window = &s_.WindowByValue(Evaluate(), true);
        return r;
    }
    std::string text = CollectClauseText(c_);
    // CollectClauseText returns exactly this text when Earth stands without a projection. It names
    // no projection to parse, so plain longitude and latitude are used.
    if (text == "CoordSys Earth") {
        r.kind = CoordClause::Kind::Earth;
        r.system = CoordSys::LatLong();
        return r;
    }
    r.kind = CoordClause::Kind::Clause;
    r.system = CoordSys::Parse(text);
    return r;
}

// Turns a clause into the form CoordSys::Parse stores, without a session. The Table and Window
// forms need open tables and windows and are not handled here. On false, *out is empty.
bool RewriteCoordClause(std::string_view clause, std::string *out) {
    out->clear();
    try {
        // Built inside the try, so that a HostError raised while the text is being read also ends
        // in false and does not reach the caller.
        TokenCursor c(clause);
        c.ExpectWord("coordsys");
        std::string text = CollectClauseText(c);
        // Leftover tokens mean that the string was more than one clause. Plain Earth is refused
        // too, since there is no projection text to rewrite.
        if (!c.AtEnd() || text == "CoordSys Earth")
            return false;
        *out = CoordSys::Parse(text).clause;
        return true;
    } catch (const HostError &) {
        out->clear();
        return false;
    }
}

// Returns a copy, so the result stays valid if the table or window is changed or closed later. The
// clause's pointers must still be good at the time of the call.
CoordSys Statements::SystemOf(const CoordClause &clause) const {
    switch (clause.kind) {
    case CoordClause::Kind::Table:
        if (!clause.table->mappable)
            throw HostError("Table " + clause.table->name + " is not mappable.");
        return clause.table->system;
    case CoordClause::Kind::Window:
        return clause.window->system;
    default:
        return clause.system;
    }
}

// Takes either a list (width, pattern, colour) or an expression that yields a pen. A leading
// parenthesis is always read as the list, so a pen expression cannot begin with one. The list is
// checked by CheckPen once it is complete; an expression's value is checked for its type.
Pen Statements::PenClause() {
    if (c_.IsPunct("(")) {
        c_.Next();
        Pen p;
        p.width = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        p.pattern = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        p.colour = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(")");
        CheckPen(p);
        return p;
    }
    Value v = Evaluate();
    if (v.type != ValueType::Pen)
        throw HostError("Expression does not evaluate to a pen.");
    return v.pen;
}

// Works like PenClause, with (pattern, foreground[, background]) as the list.
Brush Statements::BrushClause() {
    if (c_.IsPunct("(")) {
        c_.Next();
        Brush b;
        b.pattern = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        b.fore = static_cast<int32_t>(ToInteger(Evaluate()));
        // The background is optional and is stored as -1 when it is left out: (2, 255) gives
        // pattern 2, fore 255, back -1.
        b.back = -1;
        if (c_.AcceptPunct(","))
            b.back = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(")");
        CheckBrush(b);
        return b;
    }
    Value v = Evaluate();
    if (v.type != ValueType::Brush)
        throw HostError("Expression does not evaluate to a brush.");
    return v.brush;
}

// Works like PenClause, with (name, style, size, foreground[, background]) as the list. An omitted
// background is stored as -1, as for a brush.
Font Statements::FontClause() {
    if (c_.IsPunct("(")) {
        c_.Next();
        Font f;
        f.name = Text();
        c_.ExpectPunct(",");
        f.style = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        f.size = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        f.fore = static_cast<int32_t>(ToInteger(Evaluate()));
        f.back = -1;
        if (c_.AcceptPunct(","))
            f.back = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(")");
        CheckFont(f);
        return f;
    }
    Value v = Evaluate();
    if (v.type != ValueType::Font)
        throw HostError("Expression does not evaluate to a font.");
    return v.font;
}

// The list is (shape, colour, size): the size comes last, whereas a pen's width comes first.
Symbol Statements::SymbolClause() {
    if (c_.IsPunct("(")) {
        c_.Next();
        Symbol sy;
        sy.shape = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        sy.colour = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(",");
        sy.size = static_cast<int32_t>(ToInteger(Evaluate()));
        c_.ExpectPunct(")");
        return sy;
    }
    Value v = Evaluate();
    if (v.type != ValueType::Symbol)
        throw HostError("Expression does not evaluate to a symbol.");
    return v.symbol;
}

// Stores a value under the variable's declared type, which an assignment does not change. Scalars
// are converted, so 3 assigned to a String variable becomes text; objects and styles must already
// have the right type. A conversion or check that throws does so before the variable is touched,
// so the old value remains.
void Statements::Assign(const std::string &name, Value value) {
    Variable *v = s_.FindVariable(name);
    if (!v)
        throw HostError("Variable or Field " + name + " not defined.");
    switch (v->declared) {
    case ValueType::Integer:
        value = Value::Integer(ToInteger(value));
        break;
    case ValueType::Float:
        value = Value::Float(ToNumber(value));
        break;
    case ValueType::String:
        value = Value::String(ToText(value));
        break;
    case ValueType::Logical:
        value = Value::Logical(ToLogical(value));
        break;
    case ValueType::Object:
        if (value.type != ValueType::Object)
            throw HostError("Expression does not evaluate to an object.");
        break;
    case ValueType::Pen:
    case ValueType::Brush:
    case ValueType::Font:
    case ValueType::Symbol:
        if (value.type != v->declared)
            throw HostError("Type mismatch in assignment to " + name + ".");
        break;
    default:
        break;
    }
    // The only write to the variable, reached once the switch has accepted or converted the value.
    v->value = std::move(value);
}

// --- Statements ---

void Statements::Dim() {
    std::vector<std::string> names;
    do {
        names.push_back(c_.ExpectIdentifier("variable name"));
    } while (c_.AcceptPunct(","));
    c_.ExpectWord("as");
    std::string type = c_.ExpectIdentifier("type");
    ValueType t;
    Value initial;
    // The three integer names share one ValueType, so a SmallInt variable is not held to 16 bits.
    // Ranges are enforced for table columns, in ColumnValue.
    if (SameWord(type, "integer") || SameWord(type, "smallint") || SameWord(type, "largeint")) {
        t = ValueType::Integer;
        initial = Value::Integer(0);
    } else if (SameWord(type, "float")) {
        t = ValueType::Float;
        initial = Value::Float(0);
    } else if (SameWord(type, "string")) {
        t = ValueType::String;
        initial = Value::String("");
    } else if (SameWord(type, "logical")) {
        t = ValueType::Logical;
        initial = Value::Logical(false);
    } else if (SameWord(type, "object")) {
        t = ValueType::Object;
        initial = Value::Object(nullptr);
    } else if (SameWord(type, "pen")) {
        t = ValueType::Pen;
        initial = Value::OfPen(Pen{});
    } else if (SameWord(type, "brush")) {
        t = ValueType::Brush;
        initial = Value::OfBrush(Brush{});
    } else if (SameWord(type, "font")) {
        t = ValueType::Font;
        initial = Value::OfFont(Font{});
    } else if (SameWord(type, "symbol")) {
        t = ValueType::Symbol;
        initial = Value::OfSymbol(Symbol{});
    } else {
        throw HostError("Unrecognized type: " + type + ".");
    }
    // The whole list is checked before the first variable is made, so Dim a, b As Float with b
    // already defined leaves a undefined as well.
    for (const std::string &n : names) {
        if (!IsIdentifier(n))
            throw HostError("Invalid variable name: " + n + ".");
        if (s_.FindVariable(n))
            throw HostError("Variable " + n + " already defined.");
    }
    // Keys are lower case, which makes variable names independent of case. UnDim must build its
    // key in the same way.
    for (const std::string &n : names)
        s_.variables[Lower(n)] = Variable{t, initial};
}

void Statements::UnDim() {
    std::vector<std::string> names;
    do {
        names.push_back(c_.ExpectIdentifier("variable name"));
    } while (c_.AcceptPunct(","));
    // As in Dim, the list is checked first: one unknown name and no variable is removed.
    for (const std::string &n : names) {
        if (!s_.FindVariable(n))
            throw HostError("Variable or Field " + n + " not defined.");
    }
    for (const std::string &n : names)
        s_.variables.erase(Lower(n));
}

// The branches that use AcceptWord have taken their keyword before the helper runs. CoordSys is
// only peeked at, because Clause expects to read that word itself.
void Statements::SetStatement() {
    if (c_.AcceptWord("format")) {
        c_.ExpectWord("number");
        s_.numberFormat.Set(c_.ExpectString("number format"));
        return;
    }
    if (c_.AcceptWord("progressbars")) {
        s_.progressBars = OnOff();
        return;
    }
    if (c_.AcceptWord("application")) {
        c_.ExpectWord("window");
        // The handle stays a 64-bit value so that a wide window handle is not cut. Zero is
        // accepted; negative values are refused.
        int64_t handle = ToInteger(Evaluate());
        if (handle < 0)
            throw HostError("Invalid window handle.");
        s_.dialogOwner = handle;
        return;
    }
    if (c_.AcceptWord("window")) {
        SetWindow();
        return;
    }
    if (c_.AcceptWord("map")) {
        SetMap();
        return;
    }
    if (c_.IsWord("coordsys")) {
        CoordClause clause = Clause();
        // From here on, the points of Create and Set Map Center are read in this system. Objects
        // that already exist keep the system stored in them.
        s_.sessionSystem_ = SystemOf(clause);
        return;
    }
    if (c_.AcceptWord("style")) {
        // These become the defaults that Create and Create Points give to new objects; existing
        // objects are not changed.
        if (c_.AcceptWord("pen")) {
            s_.currentPen = PenClause();
        } else if (c_.AcceptWord("brush")) {
            s_.currentBrush = BrushClause();
        } else if (c_.AcceptWord("font")) {
            s_.currentFont = FontClause();
        } else if (c_.AcceptWord("symbol")) {
            s_.currentSymbol = SymbolClause();
        } else {
            c_.Unexpected("Pen, Brush, Font or Symbol");
        }
        return;
    }
    c_.Unexpected("Set option");
}

// Width, Height and Front may come in any order and be repeated. Each takes effect as it is read,
// so those before a refused one stay in force.
void Statements::SetWindow() {
    Window &w = s_.WindowByValue(Evaluate(), false);
    bool any = false;
    for (;;) {
        if (c_.AcceptWord("width") || (c_.IsWord("height"))) {
            bool height = c_.AcceptWord("height");
            double v = Number();
            if (c_.AcceptWord("units")) {
                std::string u = Unit();
                // Sizes are kept in inches. With 25.4 and units "cm", the ratio of the two factors
                // is 1/2.54 and the window becomes 10 inches wide.
                v = v * UnitFactor(u) / UnitFactor("in");
            }
            // Written as a negated test so that a NaN, for which v > 0 is false, is refused
            // together with zero and negative sizes.
            if (!(v > 0) || v > 1000)
                throw HostError("Invalid window size.");
            (height ? w.heightInches : w.widthInches) = v;
            s_.MarkChanged(w);
        } else if (c_.AcceptWord("front")) {
            s_.front_ = w.id;
        } else {
            break;
        }
        any = true;
    }
    if (!any)
        c_.Unexpected("Width, Height or Front");
}

// Works on the named window, or on the front one without a Window clause. Options are applied in
// the order written, and that order matters: Center uses the map's system as it stands then, and a
// Zoom without units uses the distance units set so far.
void Statements::SetMap() {
    Window *w = nullptr;
    if (c_.AcceptWord("window"))
        w = &s_.WindowByValue(Evaluate(), true);
    else
        w = s_.Front();
    if (!w || w->kind != WindowKind::Map)
        throw HostError("No map window is in front.");
    bool any = false;
    // The loop sets any after each recognised option and leaves by break at the first unknown
    // word, so an empty Set Map is an error while a word after a valid option is left to the
    // caller.
    for (;; any = true) {
        if (c_.IsWord("coordsys")) {
            CoordClause clause = Clause();
            CoordSys system = SystemOf(clause);
            // The view is carried over to the new system: the centre is converted from the old
            // one, and the ground width in metres is read while the old system is still in place.
            // It is set again after the new system and centre are stored, so the map goes on
            // showing the same place at the same width.
            double xy[2] = {w->centerX, w->centerY};
            ConvertPoints(w->system, system, xy, 1);
            double distance = w->ZoomIn("m");
            w->system = system;
            w->centerX = xy[0];
            w->centerY = xy[1];
            // The old coordinate units may make no sense in the new system, such as degrees on a
            // map in metres, so they are reset to the new system's own.
            w->xyUnits = system.UnitsName();
            w->SetZoom(distance, "m");
        } else if (c_.IsWord("xy") && c_.IsWord("units", 1)) {
            c_.Next();
            c_.Next();
            std::string u = Unit();
            // Degrees belong to longitude/latitude maps and to no others: the test refuses
            // "degree" on a projected map and also "m" on a longitude/latitude map.
            if (w->system.IsLatLong() != (u == "degree"))
                throw HostError("Invalid XY units for this map: \"" + u + "\".");
            w->xyUnits = u;
        } else if (c_.IsWord("distance") && c_.IsWord("units", 1)) {
            c_.Next();
            c_.Next();
            std::string u = Unit();
            // A distance on the ground is a length, and a degree has no fixed length, so it is
            // refused here although Unit accepts the name.
            if (u == "degree")
                throw HostError("Invalid distance units: \"degree\".");
            w->distanceUnits = u;
        } else if (c_.IsWord("display") && c_.IsWord("position", 1)) {
            c_.Next();
            c_.Next();
            w->displayPosition = true;
        } else if (c_.AcceptWord("center") || c_.AcceptWord("centre")) {
            XY p = PointPair();
            // The point is given in the session's system, not the map's, and is converted before
            // it is stored.
            double xy[2] = {p.x, p.y};
            ConvertPoints(s_.sessionSystem_, w->system, xy, 1);
            w->centerX = xy[0];
            w->centerY = xy[1];
        } else if (c_.AcceptWord("zoom")) {
            if (c_.AcceptWord("entire")) {
                s_.ZoomEntire(*w);
            } else {
                double d = Number();
                // The window's distance units apply unless the clause names its own, which hold
                // for this zoom alone and do not change the window's setting.
                std::string u = w->distanceUnits;
                if (c_.AcceptWord("units"))
                    u = Unit();
                w->SetZoom(d, u);
            }
        } else if (c_.AcceptWord("scale")) {
            double paper = Number();
            c_.ExpectWord("units");
            std::string paperUnit = Unit();
            c_.ExpectWord("for");
            double ground = Number();
            std::string groundUnit = w->distanceUnits;
            if (c_.AcceptWord("units"))
                groundUnit = Unit();
            // Scale says how much paper stands for how much ground. The zoom is the ground width
            // of the whole window, so a window 6 inches wide with 1 "in" for 2 "mi" gets 6 / 1 * 2
            // = 12 miles.
            double paperInches = paper * UnitFactor(paperUnit) / UnitFactor("in");
            if (!(paperInches > 0))
                throw HostError("Invalid map scale.");
            w->SetZoom(w->widthInches / paperInches * ground, groundUnit);
        } else if (c_.AcceptWord("layer")) {
            int64_t n = ToInteger(Evaluate());
            // Layers are numbered from 1 in the statement and from 0 in the vector. The n < 1 test
            // must come first, since a negative number cast to size_t would turn into a huge one.
            if (n < 1 || static_cast<size_t>(n) > w->layers.size())
                throw HostError("Invalid layer: " + std::to_string(n) + ".");
            Layer &l = w->layers[static_cast<size_t>(n - 1)];
            bool clause = false;
            for (;; clause = true) {
                if (c_.AcceptWord("editable")) {
                    bool on = OnOff();
                    // Making one layer editable first clears the flag on the others, so this
                    // statement leaves at most one editable layer. Create relies on the flag to
                    // find the table for a new object.
                    if (on) {
                        for (Layer &other : w->layers)
                            other.editable = false;
                    }
                    l.editable = on;
                } else if (c_.AcceptWord("arrows")) {
                    l.arrows = OnOff();
                } else if (c_.AcceptWord("selectable")) {
                    // The On or Off must be read so that the cursor moves past it, but no state is
                    // kept for it.
                    OnOff();
                } else if (c_.IsWord("display") && !c_.IsWord("position", 1)) {
                    // Display followed by Position is an option of the map and not of the layer,
                    // so it was excluded above and goes back to the outer loop. The display mode
                    // itself is checked and not stored.
                    c_.Next();
                    if (!c_.AcceptWord("graphic") && !c_.AcceptWord("off") &&
                        !c_.AcceptWord("global") && !c_.AcceptWord("value") && !c_.AcceptWord("on"))
                        c_.Unexpected("Off, Graphic, Global or Value");
                } else {
                    break;
                }
            }
            if (!clause)
                c_.Unexpected("layer option");
        } else {
            break;
        }
        s_.MarkChanged(*w);
    }
    if (!any)
        c_.Unexpected("map option");
}

// Table and Points have methods of their own, and Map is handled in place. What remains is a
// single object, which is built completely and then goes either into a variable or, as a new row,
// into the editable layer of a map.
void Statements::Create() {
    if (c_.AcceptWord("table")) {
        CreateTable();
        return;
    }
    if (c_.AcceptWord("points")) {
        CreatePoints();
        return;
    }
    if (c_.AcceptWord("map")) {
        c_.ExpectWord("for");
        Table &t = TableRef();
        // The session's system is the default; a CoordSys clause replaces it for this table only.
        CoordSys system = s_.sessionSystem_;
        if (c_.IsWord("coordsys"))
            system = SystemOf(Clause());
        if (t.kind != TableKind::Base)
            throw HostError("Table " + t.name + " cannot be made mappable.");
        if (t.readOnly)
            throw HostError("Table " + t.name + " is read-only.");
        if (t.mappable)
            throw HostError("Table " + t.name + " is already mappable.");
        t.mappable = true;
        t.system = system;
        s_.RewriteTable(t);
        return;
    }
    GeometryKind kind;
    if (c_.AcceptWord("rect"))
        kind = GeometryKind::Rect;
    else if (c_.AcceptWord("ellipse"))
        kind = GeometryKind::Ellipse;
    else if (c_.AcceptWord("line"))
        kind = GeometryKind::Line;
    else if (c_.AcceptWord("point"))
        kind = GeometryKind::Point;
    else
        c_.Unexpected("Table, Map, Rect, Ellipse, Line or Point");

    // Into Window <w> | Into Variable <v>; without Into: the front window.
    Window *window = nullptr;
    std::string variable;
    // Only the destination is noted here. The front window is looked up after the object has been
    // read, so Into Variable works with no map open.
    if (c_.AcceptWord("into")) {
        if (c_.AcceptWord("variable"))
            variable = c_.ExpectIdentifier("variable name");
        else if (c_.AcceptWord("window"))
            window = &s_.WindowByValue(Evaluate(), true);
        else
            c_.Unexpected("Window or Variable");
    }
    auto g = std::make_shared<Geometry>();
    g->kind = kind;
    // The object keeps the system its coordinates were read in, which may differ from that of the
    // map or table it ends up in.
    g->system = s_.sessionSystem_;
    XY a = PointPair();
    if (kind == GeometryKind::Point) {
        g->parts = {{a}};
        g->symbol = s_.currentSymbol;
    } else {
        XY b = PointPair();
        // A line, rectangle or ellipse is stored as one part with two points: the ends of the
        // line, or two opposite corners of the frame. The kind decides how the pair is to be read.
        g->parts = {{a, b}};
        if (kind == GeometryKind::Line) {
            g->pen = s_.currentPen;
        } else {
            // Rectangles and ellipses take the border pen, which is separate from the pen that
            // lines use, so Set Style Pen does not alter their outline.
            g->pen = s_.currentBorderPen;
            g->brush = s_.currentBrush;
        }
    }
    // A style clause is accepted only where the kind can use it: Pen for all but points, Brush for
    // rectangles and ellipses, Symbol for points. A clause that does not fit ends the loop and is
    // left in the cursor.
    for (;;) {
        if (kind != GeometryKind::Point && c_.AcceptWord("pen"))
            g->pen = PenClause();
        else if ((kind == GeometryKind::Rect || kind == GeometryKind::Ellipse) &&
                 c_.AcceptWord("brush"))
            g->brush = BrushClause();
        else if (kind == GeometryKind::Point && c_.AcceptWord("symbol"))
            g->symbol = SymbolClause();
        else
            break;
    }
    if (!variable.empty()) {
        Assign(variable, Value::Object(g));
        return;
    }
    if (!window)
        window = s_.Front();
    if (!window || window->kind != WindowKind::Map)
        throw HostError("No map window is in front.");
    Table *target = nullptr;
    // The loop does not stop at the first hit, so if several layers are editable the last one in
    // the list is used.
    for (Layer &l : window->layers) {
        if (l.editable)
            target = l.table;
    }
    if (!target)
        throw HostError("The map window has no editable layer.");
    if (target->kind != TableKind::Base || target->readOnly)
        throw HostError("Table " + target->name + " is read-only.");
    Row row;
    // The new row has an object but no data, and a row must hold one value for each column, so
    // each gets the empty value of its type.
    row.values.resize(target->columns.size());
    for (size_t i = 0; i < target->columns.size(); ++i)
        row.values[i] = EmptyValue(target->columns[i]);
    row.object = g;
    s_.AppendRow(*target, std::move(row));
    s_.MarkChanged(*window);
}

// "Char(10)", "Float", "Integer", "SmallInt", "Decimal(10, 2)", "Logical", "Date".
Column Statements::ColumnType(const std::string &name) {
    // The caller has read the name; this reads the type and its numbers from the cursor.
    // CreateTable and Alter share it, so both enforce the same widths and names.
    Column col;
    col.name = name;
    std::string t = c_.ExpectIdentifier("column type");
    if (SameWord(t, "char")) {
        c_.ExpectPunct("(");
        int64_t w = ToInteger(Evaluate());
        c_.ExpectPunct(")");
        // The width is checked as a 64-bit number before it is narrowed to uint8_t; without that,
        // 300 would wrap to 44.
        if (w < 1 || w > 254)
            throw HostError("Invalid column width: " + std::to_string(w) + ".");
        col.type = kColumnChar;
        col.width = static_cast<uint8_t>(w);
    } else if (SameWord(t, "decimal")) {
        c_.ExpectPunct("(");
        int64_t w = ToInteger(Evaluate());
        c_.ExpectPunct(",");
        int64_t d = ToInteger(Evaluate());
        c_.ExpectPunct(")");
        // The width may be 1 to 20, and the decimals may not exceed it: Decimal(10, 2) passes,
        // Decimal(2, 3) does not.
        if (w < 1 || w > 20 || d < 0 || d > w)
            throw HostError("Invalid decimal column.");
        col.type = kColumnDecimal;
        col.width = static_cast<uint8_t>(w);
        col.decimals = static_cast<uint8_t>(d);
    } else if (SameWord(t, "float")) {
        col.type = kColumnFloat;
    } else if (SameWord(t, "integer")) {
        col.type = kColumnInteger;
    } else if (SameWord(t, "smallint")) {
        col.type = kColumnSmallInt;
    } else if (SameWord(t, "largeint")) {
        col.type = kColumnLargeInt;
    } else if (SameWord(t, "logical")) {
        col.type = kColumnLogical;
    } else if (SameWord(t, "date")) {
        col.type = kColumnDate;
    } else {
        throw HostError("Unrecognized column type: " + t + ".");
    }
    if (!IsIdentifier(name))
        throw HostError("Invalid column name: " + name + ".");
    return col;
}

void Statements::CreateTable() {
    std::string name = Name("table name");
    // Name also accepts a quoted string, so the result need not be an identifier yet.
    if (!IsIdentifier(name))
        throw HostError("Invalid table name: " + name + ".");
    std::vector<Column> columns;
    c_.ExpectPunct("(");
    do {
        std::string col = c_.ExpectIdentifier("column name");
        columns.push_back(ColumnType(col));
    } while (c_.AcceptPunct(","));
    c_.ExpectPunct(")");
    // Stays empty without a File clause and is passed on like that; the session decides where the
    // table goes. Type and CharSet are read for their syntax and have no effect on the call.
    std::string path;
    for (;;) {
        if (c_.AcceptWord("file")) {
            path = Text();
        } else if (c_.AcceptWord("type")) {
            if (!c_.AcceptWord("native"))
                c_.Unexpected("NATIVE");
        } else if (c_.AcceptWord("charset")) {
            c_.ExpectString("character set");
        } else {
            break;
        }
    }
    s_.CreateTable(name, columns, path);
}

// Gives the value of a column nobody has filled: empty text, an empty date, false or zero. Create,
// Insert and Alter use it so that a row has a value of the right type in each column.
Value Statements::EmptyValue(const Column &col) {
    switch (col.type) {
    case kColumnChar:
        return Value::String("");
    // A date keeps its content in the text member like a string; only the type tag differs.
    // ColumnValue builds its dates in the same way.
    case kColumnDate: {
        Value v = Value::String("");
        v.type = ValueType::Date;
        return v;
    }
    case kColumnLogical:
        return Value::Logical(false);
    case kColumnFloat:
    case kColumnDecimal:
        return Value::Float(0);
    default:
        return Value::Integer(0);
    }
}

// Converts a value to what the column can hold. Text that is too long is cut without an error,
// while a whole number that does not fit is refused, because a cut number would be a different
// number.
Value Statements::ColumnValue(const Column &col, const Value &v) {
    switch (col.type) {
    case kColumnChar: {
        if (v.type == ValueType::Object)
            throw HostError("Type mismatch: an object for column " + col.name + ".");
        std::string t = ToText(v);
        // The width counts bytes: a text of 12 single-byte characters in a Char(10) column keeps
        // its first 10.
        if (t.size() > col.width)
            t.resize(col.width);
        return Value::String(t);
    }
    case kColumnDate: {
        Value d = Value::String(ToText(v));
        d.type = ValueType::Date;
        return d;
    }
    case kColumnLogical:
        return Value::Logical(ToLogical(v));
    case kColumnFloat:
    case kColumnDecimal:
        return Value::Float(ToNumber(v));
    case kColumnSmallInt: {
        // Checked against 16 bits although Value holds 64, so 40000 is refused here and does not
        // fail or wrap later when the table is written.
        int64_t i = ToInteger(v);
        if (i < -32768 || i > 32767)
            throw HostError("Value out of range for column " + col.name + ".");
        return Value::Integer(i);
    }
    case kColumnInteger: {
        int64_t i = ToInteger(v);
        if (i < INT32_MIN || i > INT32_MAX)
            throw HostError("Value out of range for column " + col.name + ".");
        return Value::Integer(i);
    }
    // The remaining integer type is LargeInt, which needs no range check beyond what ToInteger
    // does.
    default:
        return Value::Integer(ToInteger(v));
    }
}

// Create Points For <t> Using <x>, <y> [Symbol (…)] [CoordSys …]: every row gets a point at the
// two expressions' values, in the clause's system (else the table's, else the session's); a
// table that is not mappable becomes mappable in that system, a NonEarth one without Bounds
// bounded by the points with a margin. Nothing changes unless every row has its two numbers.
void Statements::CreatePoints() {
    c_.ExpectWord("for");
    Table &t = TableRef();
    c_.ExpectWord("using");
    // Both expressions are kept as trees and evaluated once per row further down; the clauses
    // after them must be read first.
    ExprPtr xExpr = Expression();
    c_.ExpectPunct(",");
    ExprPtr yExpr = Expression();
    Symbol symbol = s_.currentSymbol;
    std::optional<CoordSys> clause;
    // A NonEarth clause without Bounds gets the points' own extent.
    std::string boundless;
    for (;;) {
        if (c_.AcceptWord("symbol")) {
            symbol = SymbolClause();
        } else if (c_.IsWord("coordsys") && !c_.IsWord("table", 1) && !c_.IsWord("window", 1)) {
            c_.Next();
            std::string text = CollectClauseText(c_);
            std::string lower = Lower(text);
            // The bounds cannot be worked out yet, since the rows have not been read. The text is
            // put aside and completed after the coordinates are known.
            if (lower.find("nonearth") != std::string::npos &&
                lower.find("bounds") == std::string::npos)
                boundless = text;
            else
                clause = text == "CoordSys Earth" ? CoordSys::LatLong() : CoordSys::Parse(text);
        } else if (c_.IsWord("coordsys")) {
            clause = SystemOf(Clause());
        } else {
            break;
        }
    }
    if (t.kind != TableKind::Base)
        throw HostError("Table " + t.name + " cannot be made mappable.");
    // A delimited text file is opened read-only, and the message tells the user how to get a table
    // that can take points.
    if (t.readOnly)
        throw HostError(tables::IsDelimitedTextPath(t.path) ? "Table " + t.name +
                                             " is a text table: save a copy of it with Commit "
                                             "Table " + t.name + " As first."
                                       : "Table " + t.name + " is read-only.");
    // First pass: the coordinates of the rows are gathered and checked without touching the table,
    // so a bad value in the last row leaves the first one as it was.
    std::vector<XY> at(t.RowCount());
    for (size_t r = 0; r < t.RowCount(); ++r) {
        double xy[2];
        const ExprPtr *e[2] = {&xExpr, &yExpr};
        for (int k = 0; k < 2; ++k) {
            Value v = s_.Evaluate(*e[k], RowContext{&t, r});
            // Text is tested before ToNumber so that the message can name the row and show the
            // text. Rows are counted from 1 in messages and from 0 in the loop.
            if ((v.type == ValueType::String || v.type == ValueType::Date) &&
                !Variant::ParseNumber(v.text, &xy[k]))
                throw HostError("Create Points: row " + std::to_string(r + 1) + " of table " +
                                t.name + ": \"" + v.text + "\" is not a number.");
            xy[k] = ToNumber(v);
            // An infinity or a NaN would pass as a number but spoil the extent computed below and
            // could not be placed on a map.
            if (!std::isfinite(xy[k]))
                throw HostError("Create Points: row " + std::to_string(r + 1) + " of table " +
                                t.name + " has no finite coordinate.");
        }
        at[r] = XY{xy[0], xy[1]};
    }
    if (!boundless.empty()) {
        // Row 0 sets both corners and later rows widen them. The starting values matter only for a
        // table without rows: with a pad of 1 it gets the bounds (-1, -1) (2, 2).
        XY low{0, 0}, high{1, 1};
        for (size_t r = 0; r < at.size(); ++r) {
            low = r ? XY{std::min(low.x, at[r].x), std::min(low.y, at[r].y)} : at[r];
            high = r ? XY{std::max(high.x, at[r].x), std::max(high.y, at[r].y)} : at[r];
        }
        // The margin is 5 percent of the longer side but at least 1, so a single point still gets
        // an area. For x from 0 to 1000 and y from 0 to 100 it is max(1, 50, 5) = 50, giving (-50,
        // -50) (1050, 150).
        const double pad = std::max({1.0, 0.05 * (high.x - low.x), 0.05 * (high.y - low.y)});
        clause = CoordSys::Parse(boundless + " Bounds (" + Variant::RealText(low.x - pad) + ", " +
                                 Variant::RealText(low.y - pad) + ") (" +
                                 Variant::RealText(high.x + pad) + ", " +
                                 Variant::RealText(high.y + pad) + ")");
    }
    // A copy and not a reference, because t.system may be assigned from it below. The order of
    // choice is the clause, then the table's own system, then the session's.
    const CoordSys system = clause ? *clause : t.mappable ? t.system : s_.sessionSystem_;
    // The new objects are built aside, so that running out of memory here leaves the table's rows
    // untouched.
    std::vector<GeometryPtr> points(t.RowCount());
    for (size_t r = 0; r < t.RowCount(); ++r) {
        auto g = std::make_shared<Geometry>();
        g->kind = GeometryKind::Point;
        g->system = system;
        g->parts = {{at[r]}};
        g->symbol = symbol;
        points[r] = std::move(g);
    }
    // The table as it was comes back if its files cannot be written.
    const bool wasMappable = t.mappable;
    const CoordSys wasSystem = t.system;
    // A table that is already mappable keeps its system even if the clause names another one; the
    // points carry the clause's system themselves.
    if (!t.mappable) {
        t.mappable = true;
        t.system = system;
    }
    // After the swap the table has the new points and the vector has the old objects. That makes
    // the undo below the very same loop: swapping again puts the old objects back.
    for (size_t r = 0; r < t.RowCount(); ++r)
        std::swap(t.rows[r].object, points[r]);
    try {
        s_.RewriteTable(t);
    } catch (...) {
        for (size_t r = 0; r < t.RowCount(); ++r)
            std::swap(t.rows[r].object, points[r]);
        t.mappable = wasMappable;
        t.system = wasSystem;
        // The cause still has to reach the user, so the error goes on after the table has been put
        // back.
        throw;
    }
}

// Collects target columns and values separately, pairs them by position, and builds the complete
// row before appending it. A value that cannot be converted therefore adds no row.
void Statements::Insert() {
    c_.ExpectWord("into");
    Table &t = TableRef();
    if (t.kind != TableKind::Base)
        throw HostError("Cannot insert into table " + t.name + ".");
    if (t.readOnly)
        throw HostError("Table " + t.name + " is read-only.");
    std::vector<int> targets; // column index, -1 for obj
    bool listed = false;
    if (c_.AcceptPunct("(")) {
        listed = true;
        do {
            std::string col = c_.ExpectIdentifier("column name");
            if (SameWord(col, "obj") || SameWord(col, "object")) {
                targets.push_back(-1);
                // In a do-while loop, continue jumps to the condition, so the comma after obj is
                // still consumed and the list goes on.
                continue;
            }
            int i = t.FindColumn(col);
            if (i < 0)
                throw HostError("Column " + col + " does not exist in table " + t.name + ".");
            targets.push_back(i);
        } while (c_.AcceptPunct(","));
        c_.ExpectPunct(")");
    }
    c_.ExpectWord("values");
    c_.ExpectPunct("(");
    std::vector<Value> values;
    do {
        values.push_back(Evaluate());
    } while (c_.AcceptPunct(","));
    c_.ExpectPunct(")");
    // Without a column list the values follow the table's columns in order. A mappable table
    // accepts one value more, which is the object: with 3 columns, a fourth value goes to obj.
    if (!listed) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            targets.push_back(static_cast<int>(i));
        if (t.mappable && values.size() == t.columns.size() + 1)
            targets.push_back(-1);
    }
    if (values.size() != targets.size())
        throw HostError("Wrong number of values for table " + t.name + ".");
    Row row;
    // Columns that the list leaves out keep these empty values, so the row is complete whatever
    // was named.
    row.values.resize(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i)
        row.values[i] = EmptyValue(t.columns[i]);
    for (size_t k = 0; k < targets.size(); ++k) {
        if (targets[k] < 0) {
            if (!t.mappable)
                throw HostError("Table " + t.name + " is not mappable.");
            row.object = ToObject(values[k]);
        } else {
            size_t i = static_cast<size_t>(targets[k]);
            row.values[i] = ColumnValue(t.columns[i], values[k]);
        }
    }
    s_.AppendRow(t, std::move(row));
}

// Handles two families: the Table forms read or change a table's keys, and the Traverse forms step
// through a listing that SetTraverse has stored in the session under a number.
void Statements::Metadata() {
    if (c_.AcceptWord("table")) {
        // Metadata belongs to the underlying table, so a query is followed to its root first.
        Table &t = TableRef().Root();
        if (t.kind == TableKind::Query)
            throw HostError("Table " + t.name + " has no metadata.");
        if (c_.AcceptWord("settraverse")) {
            std::string prefix = c_.ExpectString("metadata key");
            bool hierarchical = c_.AcceptWord("hierarchical");
            c_.ExpectWord("into");
            c_.ExpectWord("id");
            std::string var = c_.ExpectIdentifier("variable name");
            Traversal tr;
            tr.table = t.name;
            // The entries are gathered here once, and the steps of Traverse Next walk through this
            // list. The traversal holds the table's name and not a pointer, so it does not depend
            // on the table staying open.
            tr.entries = t.metadata.Under(prefix, hierarchical);
            int64_t id = s_.nextTraversal++;
            // Done before the traversal is stored: if the variable is not defined, Assign throws
            // and no traversal is left behind that nobody has the number of.
            Assign(var, Value::Integer(id));
            s_.traversals[id] = std::move(tr);
            return;
        }
        if (c_.AcceptWord("setkey")) {
            std::string key = c_.ExpectString("metadata key");
            c_.ExpectWord("to");
            std::string value = Text();
            CheckMetadataWritable(t, key);
            ::ovhost::Metadata changed = t.metadata;
            // The change is made on a copy, the file is written, and only then does the copy
            // replace the table's metadata. If writing throws, memory still has the old keys. The
            // type is written in full because Metadata alone names this method here.
            changed.Set(key, value);
            changed.WriteToTab(t.path);
            t.metadata = std::move(changed);
            return;
        }
        if (c_.AcceptWord("dropkey")) {
            std::string key = c_.ExpectString("metadata key");
            bool hierarchical = c_.AcceptWord("hierarchical");
            CheckMetadataWritable(t, key);
            ::ovhost::Metadata changed = t.metadata;
            bool dropped = changed.Drop(key);
            // Hierarchical also removes the keys below the given one. The list comes from the
            // unchanged metadata while the copy is edited. Drop stands to the left of || so that
            // it runs for each key; the other way round, the first success would skip the
            // remaining drops.
            if (hierarchical) {
                for (const auto &e : t.metadata.Under(key, true))
                    dropped = changed.Drop(e.first) || dropped;
            }
            if (!dropped)
                throw HostError("Metadata key " + key + " does not exist.");
            changed.WriteToTab(t.path);
            t.metadata = std::move(changed);
            return;
        }
        c_.Unexpected("SetTraverse, SetKey or DropKey");
    }
    if (c_.AcceptWord("traverse")) {
        int64_t id = ToInteger(Evaluate());
        auto it = s_.traversals.find(id);
        if (it == s_.traversals.end())
            throw HostError("Invalid metadata traversal: " + std::to_string(id) + ".");
        // Destroy frees the stored entries. Reaching the end does not, so a traversal stays in the
        // session until it is destroyed.
        if (c_.AcceptWord("destroy")) {
            s_.traversals.erase(it);
            return;
        }
        c_.ExpectWord("next");
        c_.ExpectWord("into");
        c_.ExpectWord("key");
        std::string keyVar = c_.ExpectIdentifier("variable name");
        c_.ExpectWord("into");
        c_.ExpectWord("value");
        std::string valueVar = c_.ExpectIdentifier("variable name");
        Traversal &tr = it->second;
        // The position moves on after both assignments, so an undefined variable does not skip an
        // entry. Past the end, both variables become empty strings, which is how a script's loop
        // sees that it is done.
        if (tr.next < tr.entries.size()) {
            Assign(keyVar, Value::String(tr.entries[tr.next].first));
            Assign(valueVar, Value::String(tr.entries[tr.next].second));
            ++tr.next;
        } else {
            Assign(keyVar, Value::String(""));
            Assign(valueVar, Value::String(""));
        }
        return;
    }
    c_.Unexpected("Table or Traverse");
}

// Must run before a copy of the metadata is edited. The flag in \IsReadOnly blocks changes to the
// other keys but not to itself; otherwise it could not be switched off again. A missing flag
// counts as writable.
void Statements::CheckMetadataWritable(const Table &t, const std::string &key) {
    const std::string *ro = t.metadata.Find("\\IsReadOnly");
    if (ro && SameWord(*ro, "TRUE") && !SameWord(key, "\\IsReadOnly"))
        throw HostError("The metadata of table " + t.name + " is read-only.");
    // The keys are stored in the table's own file, so a table without a path has nowhere to write
    // them.
    if (t.path.empty())
        throw HostError("Table " + t.name + " has no file.");
}

void Statements::Open() {
    c_.ExpectWord("table");
    std::string path = Text();
    // Stays empty without an As clause, which leaves the choice of the name to the session.
    std::string alias;
    for (;;) {
        if (c_.AcceptWord("as")) {
            alias = c_.ExpectIdentifier("table name");
        } else if (c_.AcceptWord("interactive") || c_.AcceptWord("readonly")) {
            // Headless: no prompts.
        } else {
            break;
        }
    }
    s_.OpenTable(path, alias);
}

void Statements::Close() {
    if (c_.AcceptWord("window")) {
        Window &w = s_.WindowByValue(Evaluate(), false);
        s_.CloseWindow(w);
        return;
    }
    c_.ExpectWord("table");
    Table &t = TableRef();
    c_.AcceptWord("interactive");
    s_.CloseTable(t);
}

void Statements::Drop() {
    c_.ExpectWord("table");
    Table &t = TableRef();
    s_.DropTable(t);
}

// Parses the statement, turns the chosen columns and rows into numbers in the underlying base
// table, and has the session make a query of them. A select from a query thus refers straight to
// the base table and queries do not stack.
void Statements::Select() {
    std::vector<ExprPtr> columns;
    bool all = false;
    if (c_.AcceptPunct("*")) {
        all = true;
    } else {
        do {
            columns.push_back(Expression());
        } while (c_.AcceptPunct(","));
    }
    c_.ExpectWord("from");
    Table &t = TableRef();
    ExprPtr where;
    if (c_.AcceptWord("where"))
        where = Expression();
    std::string into;
    bool noselect = false;
    for (;;) {
        if (c_.AcceptWord("into"))
            into = Name("table name");
        else if (c_.AcceptWord("noselect"))
            noselect = true;
        else
            break;
    }
    if (!into.empty() && !IsIdentifier(into))
        throw HostError("Invalid table name: " + into + ".");

    std::vector<size_t> cols;
    if (all) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            cols.push_back(i);
    } else {
        for (const ExprPtr &e : columns) {
            std::string name;
            // Only plain columns are supported, written as Name or as Table.Name with the name of
            // the table selected from. Any other expression leaves name empty and ends in the
            // error below.
            if (e->kind == Expr::Kind::Identifier)
                name = e->name;
            else if (e->kind == Expr::Kind::Member && Lower(e->name) == Lower(t.name))
                name = e->member;
            int i = name.empty() ? -1 : t.FindColumn(name);
            if (i < 0)
                throw HostError("Column " + (name.empty() ? std::string("expression") : name) +
                                " does not exist in table " + t.name + ".");
            cols.push_back(static_cast<size_t>(i));
        }
    }
    Table &root = t.Root();
    std::vector<size_t> rows;
    std::vector<size_t> baseCols;
    for (size_t c : cols)
        baseCols.push_back(t.kind == TableKind::Query ? t.baseColumns[c] : c);
    // A query's columns are translated through baseColumns: if it shows base columns 2 and 0, its
    // second column (index 1) becomes base column 0.
    for (size_t r = 0; r < t.RowCount(); ++r) {
        // Where is evaluated against the table named in From, so it sees that table's columns;
        // only the number of the matching row is translated to the base table. RowId counts from 1
        // and the row list from 0, hence the subtraction.
        if (where && !ToLogical(s_.Evaluate(where, RowContext{&t, r})))
            continue;
        rows.push_back(t.RowId(r) - 1);
    }
    if (root.kind != TableKind::Base)
        throw HostError("Cannot select from table " + t.name + ".");
    Table &q = s_.MakeQuery(root, rows, baseCols, into);
    // With NoSelect the query is still made, but the session's current selection stays what it
    // was.
    if (!noselect)
        s_.selection = &q;
}

// Moves the table's cursor, which counts rows from 1; 0 means that it is on no row.
void Statements::Fetch() {
    enum { First, Last, Next, Prev, Rec } how;
    ExprPtr rec;
    if (c_.AcceptWord("first"))
        how = First;
    else if (c_.AcceptWord("last"))
        how = Last;
    else if (c_.AcceptWord("next"))
        how = Next;
    else if (c_.AcceptWord("prev"))
        how = Prev;
    else if (c_.AcceptWord("rec")) {
        how = Rec;
        rec = Expression();
    } else
        c_.Unexpected("First, Last, Next, Prev or Rec");
    c_.ExpectWord("from");
    Table &t = TableRef();
    size_t n = t.RowCount();
    switch (how) {
    case First:
        // On an empty table First and Last both give 0.
        t.cursor = n > 0 ? 1 : 0;
        break;
    case Last:
        t.cursor = n;
        break;
    case Next:
        // Running off either end gives 0. With 3 rows, Next goes 1, 2, 3, 0 and then starts again
        // at 1; Prev from 1 or from 0 gives 0.
        t.cursor = t.cursor < n ? t.cursor + 1 : 0;
        break;
    case Prev:
        t.cursor = t.cursor > 1 ? t.cursor - 1 : 0;
        break;
    case Rec: {
        // Evaluated only now, after the From clause has been read. A row outside 1 to n is an
        // error and leaves the cursor where it was.
        int64_t r = ToInteger(s_.Evaluate(rec));
        if (r < 1 || static_cast<size_t>(r) > n)
            throw HostError("Row " + std::to_string(r) + " does not exist in table " + t.name +
                            ".");
        t.cursor = static_cast<size_t>(r);
        break;
    }
    }
}

// Without As the table is saved over its own file and its state in memory follows. With As a copy
// is written and the table's own state is not changed here, so a query or a read-only table can be
// saved that way.
void Statements::Commit() {
    c_.ExpectWord("table");
    Table &t = TableRef();
    std::string as;
    std::optional<CoordSys> system;
    for (;;) {
        if (c_.AcceptWord("as")) {
            as = Text();
        } else if (c_.AcceptWord("type")) {
            if (!c_.AcceptWord("native"))
                c_.Unexpected("NATIVE");
        } else if (c_.IsWord("coordsys")) {
            system = SystemOf(Clause());
        } else if (c_.AcceptWord("interactive")) {
        } else {
            break;
        }
    }
    if (system && !t.mappable)
        throw HostError("Table " + t.name + " is not mappable.");
    // An As with an empty path ends up here too and means saving in place.
    if (as.empty()) {
        Table &root = t.Root();
        if (t.kind != TableKind::Base)
            throw HostError("Cannot save table " + t.name + " in place.");
        if (root.readOnly)
            throw HostError("Table " + root.name + " is read-only.");
        // A null system stands for no CoordSys clause. The save comes before the changes to system
        // and dirty, so an error while writing leaves the table marked as it was.
        s_.SaveTable(root, root.path, system ? &*system : nullptr);
        if (system)
            root.system = *system;
        root.dirty = false;
        // Objects are read back in the table's own system from now on.
        for (Row &row : root.rows) {
            if (row.object)
                row.object = InSystem(row.object, root.system);
        }
        return;
    }
    if (t.kind == TableKind::Raster)
        throw HostError("Cannot save raster table " + t.name + ".");
    s_.SaveTable(t, as, system ? &*system : nullptr);
}

// Four unrelated targets share this command: a table's columns, a button pad, a button and a menu
// item. Only the table form writes files; the others change the session's records.
void Statements::Alter() {
    if (c_.AcceptWord("table")) {
        Table &t = TableRef();
        if (t.kind != TableKind::Base)
            throw HostError("Cannot alter table " + t.name + ".");
        if (t.readOnly)
            throw HostError("Table " + t.name + " is read-only.");
        c_.ExpectPunct("(");
        std::vector<Column> added;
        do {
            c_.ExpectWord("add");
            std::string name = c_.ExpectIdentifier("column name");
            Column col = ColumnType(name);
            // FindColumn's hit counts as a duplicate only if the column found really has this
            // name.
            if (t.FindColumn(name) >= 0 &&
                SameWord(t.columns[static_cast<size_t>(t.FindColumn(name))].name, name))
                throw HostError("Column " + name + " already exists in table " + t.name + ".");
            added.push_back(col);
        } while (c_.AcceptPunct(","));
        c_.ExpectPunct(")");
        c_.AcceptWord("interactive");
        // Kept for the undo below. The whole list has been parsed and checked by now, so only the
        // rewriting of the files can still call for it.
        std::vector<Column> oldColumns = t.columns;
        for (const Column &col : added) {
            // The column list and the rows must grow together, since a row's values are matched to
            // the columns by position.
            t.columns.push_back(col);
            for (Row &row : t.rows)
                row.values.push_back(EmptyValue(col));
        }
        try {
            s_.RewriteTable(t);
        } catch (...) {
            // New columns were added at the end, so cutting both lists back to the old length
            // removes exactly those and keeps the old values.
            t.columns = oldColumns;
            for (Row &row : t.rows)
                row.values.resize(oldColumns.size());
            throw;
        }
        return;
    }
    if (c_.AcceptWord("buttonpad")) {
        std::string pad = Text();
        // Pads are stored under their upper-case names, so the name in the statement may be in any
        // case.
        auto it = s_.pads.find(Upper(pad));
        if (it == s_.pads.end())
            throw HostError("ButtonPad " + pad + " does not exist.");
        // Options are collected in a copy that is stored at the end, so a bad option later in the
        // statement leaves the pad as it was.
        ButtonPad changed = it->second;
        bool any = false;
        for (;; any = true) {
            if (c_.AcceptWord("width")) {
                changed.width = NumberText();
            } else if (c_.AcceptWord("position")) {
                c_.ExpectPunct("(");
                changed.x = NumberText();
                c_.ExpectPunct(",");
                changed.y = NumberText();
                c_.ExpectPunct(")");
                if (c_.AcceptWord("units"))
                    Unit();
            } else if (c_.AcceptWord("toolbarposition")) {
                c_.ExpectPunct("(");
                std::string row = NumberText();
                c_.ExpectPunct(",");
                std::string column = NumberText();
                c_.ExpectPunct(")");
                // The statement gives the row first, but the row is the vertical position:
                // ToolbarPosition (2, 5) sets x to "5" and y to "2".
                changed.x = column;
                changed.y = row;
            } else if (c_.AcceptWord("float")) {
                changed.floating = true;
            } else if (c_.AcceptWord("fixed")) {
                changed.floating = false;
            } else if (c_.AcceptWord("show")) {
                changed.shown = true;
            } else if (c_.AcceptWord("hide")) {
                changed.shown = false;
            } else {
                break;
            }
        }
        if (!any)
            c_.Unexpected("ButtonPad option");
        it->second = changed;
        return;
    }
    if (c_.AcceptWord("button")) {
        c_.AcceptWord("id");
        int64_t id = ToInteger(Evaluate());
        auto it = s_.buttons.find(static_cast<int32_t>(id));
        if (it == s_.buttons.end())
            throw HostError("Button " + std::to_string(id) + " does not exist.");
        if (c_.AcceptWord("enable"))
            it->second.enabled = true;
        else if (c_.AcceptWord("disable"))
            it->second.enabled = false;
        else
            c_.Unexpected("Enable or Disable");
        return;
    }
    if (c_.AcceptWord("menu")) {
        c_.ExpectWord("item");
        c_.AcceptWord("id");
        int64_t id = ToInteger(Evaluate());
        auto it = s_.menuItems.find(static_cast<int32_t>(id));
        if (it == s_.menuItems.end())
            throw HostError("Menu item " + std::to_string(id) + " does not exist.");
        c_.ExpectWord("text");
        it->second.text = Text();
        return;
    }
    c_.Unexpected("Table, ButtonPad, Button or Menu");
}

// Gives a pad's size or position as text. ToNumber is called first for text values as well, so
// that they pass through its conversion; after that, text is returned as it was written.
std::string Statements::NumberText() {
    Value v = Evaluate();
    double d = ToNumber(v);
    if (v.IsText())
        return v.text;
    // Whole numbers are written without a decimal part, so 3.0 gives "3". Below 1e15 a double
    // holds whole numbers exactly and the cast to int64_t cannot overflow; larger or fractional
    // values go to RealText.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<int64_t>(d));
    return Variant::RealText(d);
}

// Removes the objects but keeps the rows and their data. From a query, the matching rows are
// followed to the base table and its objects are removed. The change is in memory; dirty records
// that it is unsaved.
void Statements::Delete() {
    c_.ExpectWord("object");
    c_.ExpectWord("from");
    Table &t = TableRef();
    if (t.Root().readOnly)
        throw HostError("Table " + t.name + " is read-only.");
    ExprPtr where;
    if (c_.AcceptWord("where"))
        where = Expression();
    Table &root = t.Root();
    if (root.kind != TableKind::Base)
        throw HostError("Cannot delete objects from table " + t.name + ".");
    // The rows are gathered before the first object is removed, so a Where that looks at objects
    // sees them all, and one that throws leaves the table unchanged.
    std::vector<size_t> rows;
    for (size_t r = 0; r < t.RowCount(); ++r) {
        if (!where || ToLogical(s_.Evaluate(where, RowContext{&t, r})))
            rows.push_back(t.RowId(r) - 1);
    }
    for (size_t r : rows) {
        // Only a row that had an object marks the table as changed, so a delete that finds nothing
        // does not make it dirty.
        if (root.rows[r].object) {
            root.rows[r].object = nullptr;
            root.dirty = true;
        }
    }
    s_.TableChanged(root);
}

void Statements::Run() {
    c_.ExpectWord("menu");
    c_.ExpectWord("command");
    c_.AcceptWord("id");
    int64_t id = ToInteger(Evaluate());
    // Checked at 64 bits before the cast; a larger number would otherwise wrap to the id of some
    // other command.
    if (id < INT32_MIN || id > INT32_MAX)
        throw HostError("Invalid menu command.");
    s_.RunMenuCommand(static_cast<int32_t>(id));
}

void Statements::Import() {
    std::string path = Text();
    for (;;) {
        if (c_.AcceptWord("type")) {
            std::string type = c_.ExpectString("file type");
            if (!SameWord(type, "MIF"))
                throw HostError("Unsupported import type: " + type + ".");
        } else {
            break;
        }
    }
    s_.ImportMif(path);
}

// Writes a picture of a window. Width and Height apply to the picture alone: they are kept in
// local variables, and one that is not given comes from the window's size.
void Statements::Save() {
    c_.ExpectWord("window");
    Window &w = s_.WindowByValue(Evaluate(), true);
    c_.ExpectWord("as");
    std::string path = Text();
    c_.ExpectWord("type");
    std::string type = c_.ExpectString("file type");
    if (!SameWord(type, "BMP"))
        throw HostError("Unsupported picture type: " + type + ".");
    double width = w.widthInches, height = w.heightInches;
    for (;;) {
        bool isWidth = c_.IsWord("width");
        if (!isWidth && !c_.IsWord("height"))
            break;
        c_.Next();
        double v = Number();
        std::string u = "in";
        if (c_.AcceptWord("units"))
            u = Unit();
        // Converted to inches as in SetWindow, because the pixel count is computed from inches and
        // the session's pixels per inch.
        v = v * UnitFactor(u) / UnitFactor("in");
        (isWidth ? width : height) = v;
    }
    int wp = PixelsFor(width, s_.Options().pixelsPerInch);
    int hp = PixelsFor(height, s_.Options().pixelsPerInch);
    // The limit is applied to pixels and not inches, as pixels decide how much memory the picture
    // takes.
    if (wp < 1 || hp < 1 || wp > 20000 || hp > 20000)
        throw HostError("Invalid picture size.");
    s_.SaveWindowBmp(w, path, wp, hp);
}

// The tables are passed on in the order they were listed.
void Statements::Map() {
    c_.ExpectWord("from");
    std::vector<Table *> tables;
    do {
        tables.push_back(&TableRef());
    } while (c_.AcceptPunct(","));
    s_.NewMapWindow(tables);
}

void Statements::Add() {
    c_.ExpectWord("map");
    Window *w = nullptr;
    if (c_.AcceptWord("window"))
        w = &s_.WindowByValue(Evaluate(), true);
    c_.AcceptWord("auto");
    c_.ExpectWord("layer");
    std::vector<Table *> tables;
    do {
        tables.push_back(&TableRef());
    } while (c_.AcceptPunct(","));
    // The front window is used only if none was named. The table list has been read by then, so a
    // wrong table name is reported before a missing map.
    if (!w)
        w = s_.Front();
    if (!w || w->kind != WindowKind::Map)
        throw HostError("No map window is in front.");
    for (Table *t : tables)
        s_.AddLayer(*w, *t);
}

void Statements::Browse() {
    // The column list is read for its syntax; the names are not passed on, and the browser is
    // opened on the table itself.
    if (!c_.AcceptPunct("*")) {
        do {
            c_.ExpectIdentifier("column name");
        } while (c_.AcceptPunct(","));
    }
    c_.ExpectWord("from");
    s_.NewBrowser(TableRef());
}

// Carries out exactly one statement and returns with the cursor behind it. What follows is for the
// caller to examine.
void Statements::Run1() {
    const Token &t = c_.Peek();
    if (t.kind != TokenKind::Identifier)
        c_.Unexpected("statement");
    // An assignment: <variable> = <expression>.
    if (c_.IsPunct("=", 1) && !IsOperatorWord(t.text)) {
        std::string name = c_.Next().text;
        c_.Next();
        // The value is computed before the variable is looked up, so an error in the expression is
        // reported ahead of an undefined name.
        Value v = Evaluate();
        Assign(name, std::move(v));
        return;
    }
    // Commands are compared in lower case, so they may be written in any case. The word is
    // consumed here, and the method called starts at the token after it.
    std::string word = Lower(t.text);
    c_.Next();
    if (word == "set")
        SetStatement();
    else if (word == "dim")
        Dim();
    else if (word == "undim")
        UnDim();
    else if (word == "create")
        Create();
    else if (word == "insert")
        Insert();
    else if (word == "metadata")
        Metadata();
    else if (word == "open")
        Open();
    else if (word == "close")
        Close();
    else if (word == "drop")
        Drop();
    else if (word == "select")
        Select();
    else if (word == "fetch")
        Fetch();
    else if (word == "commit")
        Commit();
    else if (word == "alter")
        Alter();
    else if (word == "delete")
        Delete();
    else if (word == "run")
        Run();
    else if (word == "import")
        Import();
    else if (word == "save")
        Save();
    else if (word == "map")
        Map();
    else if (word == "add")
        Add();
    else if (word == "browse")
        Browse();
    else
        throw HostError("Unrecognized command: " + t.text + ".");
}

// The entry point for one statement. The Statements object is made afresh each time and holds
// nothing between calls; variables, styles and open tables carry over because they belong to the
// session.
void Session::Statement(TokenCursor &c) {
    Statements st(*this, c);
    st.Run1();
}

} // namespace ovhost
