// Number texts as the forms show and read them: the five float formats (general, exponent,
// fixed, number, currency) with precision and digits, and the user's separators.
#pragma once
#include "ovforms/vcl.h"

#include <QString>

namespace forms {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The user's number settings. The defaults are those of an English desktop; tests change
// them to check a decimal comma.
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 0;  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-"
};
OVFORMS_API TFormatSettings &FormatSettings();

// general: the shorter of fixed and scientific with `precision` significant digits and no
//   trailing zeros; scientific when the integer digits exceed precision or the value is
//   below 0.00001; digits (0 to 4) is the least number of exponent digits.
// exponent: "d.ddd" with precision digits in all, "E", a sign and at least `digits`
//   exponent digits (at most 4 are asked for).
// fixed: `digits` decimals (0 to 18) after rounding to `precision` significant digits;
//   general form when the integer digits exceed precision. number: fixed with thousand
//   separators. currency: number with the currency string placed by the settings.
// Infinities give "INF" / "-INF", not-a-number "NAN".
OVFORMS_API QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// Reads blanks, an optional sign, digits with the decimal separator and an optional
// exponent; false for anything else. An exponent beyond the range of a double gives an
// infinity (the caller decides what that means), one below it zero.
OVFORMS_API bool TextToFloat(const QString &text, double *value);

} // namespace forms
