// Small routines the readers share to turn fixed-width record fields and text lines into
// numbers and labels.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ingest {

// Terminates text at n, then cuts trailing characters that are white space or not printable.
void TrimField(char *text, size_t n);
// Exchanges the two bytes of each of count 16-bit words in place.
void SwapBytes16(void *buffer, size_t count);

// Integer fields of width characters (at most 255 are read): 1 and the value in out when the
// field holds an integer after optional blanks, else 0 (an all-blank field fails). The
// unsigned forms also fail for a negative value.
int FieldToI16(const char *record, int width, int16_t *out);
int FieldToU16(const char *record, int width, uint16_t *out);
int FieldToI32(const char *record, int width, int32_t *out);
int FieldToU32(const char *record, int width, uint32_t *out);

// A real field (exponent letter d, D, e or E): 1 when the whole field is a number. value,
// significant digits and significant digits without trailing zeros may each be null.
int FieldToReal(const char *record, int width, double *value, int *significant,
                int *significantNoTrailing);

// The common step of two steps that should be equal: 1 and the step in out, or 0.
int ReconcileSteps(double a, double b, double *out);

// Removes trailing white space; the new length (0 for null).
size_t TrimRight(char *text);

// Reads an optional sign and digits after leading white space; the position after the digits.
const char *ParseSignedInt(const char *text, int32_t *out);

// Copies the first double-quoted label of text (a doubled double quote stands for one) into
// out, cut to capacity - 1 characters and terminated; the position after the closing quote,
// or the end of the text when the label is not closed. Without a double quote: an empty label
// and the end of the text.
const char *ParseQuotedLabel(const char *text, char *out, size_t capacity);

} // namespace ingest
