/*
 * Builds the tagged values of the host language and converts them to plain C++ types, to text and
 * to automation variants. A factory fills the field that its tag selects and leaves the rest at
 * their defaults, so a conversion looks at the tag before it reads a field. ToInteger builds on
 * ToNumber, and ToLogical on a string goes through ToVariant, which in turn uses ToText, so a
 * change to one of these reaches the others.
 */
#include "value.h"

#include <cmath>

#include "host_error.h"

namespace ovhost {

Value Value::Logical(bool b) {
    Value v;
    v.type = ValueType::Logical;
    v.logical = b;
    return v;
}
Value Value::Integer(int64_t i) {
    Value v;
    v.type = ValueType::Integer;
    v.integer = i;
    return v;
}
Value Value::Float(double d) {
    Value v;
    v.type = ValueType::Float;
    v.real = d;
    return v;
}
Value Value::String(std::string s) {
    Value v;
    v.type = ValueType::String;
    v.text = std::move(s);
    return v;
}
Value Value::Object(GeometryPtr g) {
    Value v;
    v.type = ValueType::Object;
    v.object = std::move(g);
    return v;
}
Value Value::OfPen(const Pen &p) {
    Value v;
    v.type = ValueType::Pen;
    v.pen = p;
    return v;
}
Value Value::OfBrush(const Brush &b) {
    Value v;
    v.type = ValueType::Brush;
    v.brush = b;
    return v;
}
Value Value::OfFont(const Font &f) {
    Value v;
    v.type = ValueType::Font;
    v.font = f;
    return v;
}
Value Value::OfSymbol(const Symbol &s) {
    Value v;
    v.type = ValueType::Symbol;
    v.symbol = s;
    return v;
}

double ToNumber(const Value &v) {
    switch (v.type) {
    case ValueType::Integer:
        return static_cast<double>(v.integer);
    case ValueType::Float:
        return v.real;
    case ValueType::Logical:
        return v.logical ? 1 : 0;
    case ValueType::String:
    case ValueType::Date: {
        double d = 0;
        // Dates share this path, so their digits are read as one number.
        if (!Variant::ParseNumber(v.text, &d))
            throw HostError("Expression does not evaluate to a number: \"" + v.text + "\".");
        return d;
    }
    default:
        throw HostError("Expression does not evaluate to a number.");
    }
}

int64_t ToInteger(const Value &v) {
    // Returned directly because a double holds whole numbers exactly only up to 2^53; larger
    // integers would change on the way through ToNumber.
    if (v.type == ValueType::Integer)
        return v.integer;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    double d = std::round(ToNumber(v));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // limits lie just inside the int64_t range, which keeps the cast below defined.
    if (!(d >= -9.2e18 && d <= 9.2e18))
        throw HostError("Number out of range.");
    return static_cast<int64_t>(d);
}

bool ToLogical(const Value &v) {
    switch (v.type) {
    case ValueType::Logical:
        return v.logical;
    case ValueType::Integer:
        return v.integer != 0;
    case ValueType::Float:
        return v.real != 0;
    case ValueType::String:
        return ToVariant(v).ToBool();
    default:
        throw HostError("Expression does not evaluate to a logical value.");
    }
}

std::string ToText(const Value &v) {
    switch (v.type) {
    case ValueType::Null:
        return "";
    case ValueType::Logical:
        return v.logical ? "T" : "F";
    case ValueType::Integer:
        return std::to_string(v.integer);
    case ValueType::Float:
        return Variant::RealText(v.real);
    case ValueType::String:
    case ValueType::Date:
        return v.text;
    case ValueType::Object:
        // An Object value may hold a null pointer and then reads as empty text, whereas ToObject
        // refuses it.
        return v.object ? KindName(v.object->kind) : "";
    case ValueType::Pen:
        return PenClause(v.pen);
    case ValueType::Brush:
        return BrushClause(v.brush);
    case ValueType::Font:
        return FontClause(v.font);
    case ValueType::Symbol:
        return SymbolClause(v.symbol);
    }
    return "";
}

GeometryPtr ToObject(const Value &v) {
    if (v.type != ValueType::Object)
        throw HostError("Expression does not evaluate to an object.");
    if (!v.object)
        throw HostError("Object is empty.");
    return v.object;
}

Variant ToVariant(const Value &v) {
    switch (v.type) {
    case ValueType::Null:
        return Variant();
    case ValueType::Logical:
        return Variant(v.logical);
    case ValueType::Integer:
        return Variant(v.integer);
    case ValueType::Float:
        return Variant(v.real);
    // Texts, dates, objects and styles all travel as their text.
    default:
        return Variant(ToText(v));
    }
}

} // namespace ovhost
