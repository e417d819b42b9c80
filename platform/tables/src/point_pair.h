// The two coordinates of a point as the table writer leaves them in a .map, read at once.
#pragma once

namespace ovtables {

// Reads "x y" at p: two plain decimals ([-]digits[.digits], at most 19 digits each) with one
// space between them, into *x and *y exactly as PlainDecimal reads each, and sets *stop after
// the last digit of y. False, with nothing read, where it cannot tell at once: near the end of
// the text, longer numbers or any other form, a processor without 256-bit vectors, or a
// quotient PlainDecimal leaves to std::from_chars. The caller then reads number by number.
bool ReadPointPair(const char *p, const char *end, double *x, double *y, const char **stop);

} // namespace ovtables
