// Values of the host language: logicals, integers, real numbers, texts, dates, objects and
// styles, with the conversions the language makes between them.
#pragma once
#include <cstdint>
#include <string>

#include "geometry.h"
#include "ovhost/variant.h"
#include "styles.h"

namespace ovhost {

enum class ValueType {
    Null,
    Logical,
    Integer,
    Float,
    String,
    Date,
    Object,
    Pen,
    Brush,
    Font,
    Symbol
};

struct Value {
    ValueType type = ValueType::Null;
    bool logical = false;
    int64_t integer = 0;
    double real = 0;
    std::string text; // String, and Date as "YYYYMMDD"
    GeometryPtr object;
    Pen pen;
    Brush brush;
    Font font;
    Symbol symbol;

    static Value Logical(bool b);
    static Value Integer(int64_t i);
    static Value Float(double d);
    static Value String(std::string s);
    static Value Object(GeometryPtr g);
    static Value OfPen(const Pen &p);
    static Value OfBrush(const Brush &b);
    static Value OfFont(const Font &f);
    static Value OfSymbol(const Symbol &s);

    bool IsNumber() const { return type == ValueType::Integer || type == ValueType::Float; }
    bool IsText() const { return type == ValueType::String || type == ValueType::Date; }
};

// The number of a value: numbers as they are, texts read as numbers ("." decimal, exponent
// allowed), logicals 1 / 0. Throws HostError for anything else.
double ToNumber(const Value &v);
int64_t ToInteger(const Value &v); // rounded
bool ToLogical(const Value &v);
// The text of a value as Str$ gives it: numbers in their shortest form, logicals "T"/"F",
// styles as clauses, objects as their kind name.
std::string ToText(const Value &v);
GeometryPtr ToObject(const Value &v);

// The automation form of a value.
Variant ToVariant(const Value &v);

} // namespace ovhost
