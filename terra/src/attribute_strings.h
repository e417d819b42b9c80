// Fields of an MIAttrStr, the row text the table library hands over: fields separated by
// one TAB each, field 1 before the first TAB, text fields possibly in double quotes.
#pragma once
#include <cstdint>
#include <string>

namespace terra {

// The plain number the field readers return when the text ends before field n begins.
constexpr int32_t kFieldMissing = 280;
// The plain number the field writers return when the string cannot take the value.
constexpr int32_t kFieldNotWritten = 11;

// Start of field n (numbers below 2 mean field 1), or null when the text ends first.
const char *FieldStart(const char *text, int32_t n);

// The number at the start of field n: white space skipped, text that is no number and an
// empty field give 0.0. False when the field does not exist.
bool FieldValue(const char *text, int32_t n, double *value);

// A value as the writers put it: 7 significant digits, fixed notation for decimal exponents
// -1 to 6 with the point kept ("5."), else "1.234568e+007"; trailing zeros removed.
std::string AttributeNumberText(double value);

} // namespace terra
