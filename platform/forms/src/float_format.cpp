/*
 * Converts doubles to text and text to doubles under one shared, changeable set of format
 * settings. Formatting enters at FloatToStrF, which takes off the sign, has General, Exponent or
 * Fixed build the body from the magnitude, and then puts the sign or currency string around it.
 * Those three take their digits from Decompose. TextToFloat goes the other way: it checks the text
 * itself, rewrites it in C notation and leaves the conversion to strtod_l. Both directions read
 * FormatSettings on each call, so a changed separator counts from the next call on.
 */
#include "ovforms/float_format.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace forms {

namespace {

locale_t CLocale() {
    // Created on the first call and kept for the life of the process, so parsing does not depend
    // on the locale the program has set.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// value = 0.d1d2...dn x 10^(exponent + 1): the significant digits after rounding to
// `precision` of them, and the power of ten of the first digit.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The decimal digits of a magnitude as the platform's formatting sees them: 18 significant
// digits first, then rounded half away from zero to `count` digits.
Decimal Decompose(double magnitude, int count) {
    Decimal d;
    // Zero has no first significant digit, so it becomes `count` zeros with exponent 0; callers
    // can still read digits[0].
    if (magnitude == 0.0) {
        d.digits.assign(size_t(count), '0');
        return d;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", magnitude);
    std::string text = buffer;
    size_t e = text.find('e');
    // The mantissa's digits; its point is the C library's locale's, which need not be ".".
    std::string all;
    for (size_t i = 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            all += text[i];
    }
    d.exponent = std::atoi(text.c_str() + e + 1);
    // Cutting the 18-digit text means the stored binary value decides ties: 2.675 prints as
    // 2.67499999999999982, so three digits give "267", not "268".
    d.digits = all.substr(0, size_t(count));
    if (size_t(count) < all.size() && all[size_t(count)] >= '5') {
        // The carry runs left over nines. 0.9996 to three digits: "999" turns into "000", i
        // reaches -1, a '1' goes in front and the last digit is dropped, leaving "100" with the
        // exponent raised from -1 to 0.
        int i = count - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9')
            d.digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        }
    }
    return d;
}

// Keeps at least one digit, so "000" becomes "0". It also strips zeros that belong to an integer
// part, which General has to put back.
std::string TrimZeros(std::string digits) {
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

QString ExponentPart(int exponent, int minDigits, bool alwaysSign) {
    QString text = QString::number(std::abs(exponent));
    // Padding comes before the sign, so minDigits counts digits alone: exponent 5 with two digits
    // and a forced sign gives "E+05".
    while (text.size() < minDigits)
        text.prepend(QLatin1Char('0'));
    if (exponent < 0)
        text.prepend(QLatin1Char('-'));
    else if (alwaysSign)
        text.prepend(QLatin1Char('+'));
    return QLatin1Char('E') + text;
}

QString Group(const QString &integer) {
    const QChar separator = FormatSettings().ThousandSeparator;
    QString grouped;
    int n = int(integer.size());
    for (int i = 0; i < n; ++i) {
        // The count runs from the right end: for 1234567 a separator goes in before i = 1 and i =
        // 4, giving 1 234 567 in groups. A null separator turns grouping off.
        if (i > 0 && (n - i) % 3 == 0 && !separator.isNull())
            grouped += separator;
        grouped += integer[i];
    }
    return grouped;
}

QString General(double magnitude, int precision, int digits) {
    Decimal d = Decompose(magnitude, precision);
    std::string sig = TrimZeros(d.digits);
    const QChar sep = FormatSettings().DecimalSeparator;
    if (magnitude == 0.0)
        return QStringLiteral("0");
    // The test uses the exponent after rounding. 999.6 at precision 3 rounds to "100" with
    // exponent 3, needs four integer digits and so comes out as "1E3".
    if (d.exponent + 1 <= precision && magnitude >= 0.00001) {
        QString out;
        if (d.exponent < 0) {
            // 0.00123 has exponent -3, so two zeros go between the separator and "123".
            out = QLatin1Char('0') + QString(sep) + QString(-d.exponent - 1, QLatin1Char('0')) +
                  QString::fromStdString(sig);
        } else {
            std::string integer = sig.substr(0, std::min(sig.size(), size_t(d.exponent + 1)));
            // Restores the integer zeros that TrimZeros removed: 1200 arrives as "12" and is
            // filled up to four digits.
            integer.append(size_t(d.exponent + 1) - integer.size(), '0');
            out = QString::fromStdString(integer);
            if (sig.size() > size_t(d.exponent + 1))
                out += sep + QString::fromStdString(sig.substr(size_t(d.exponent + 1)));
        }
        return out;
    }
    QString out = QString(QLatin1Char(sig[0]));
    if (sig.size() > 1)
        out += sep + QString::fromStdString(sig.substr(1));
    return out + ExponentPart(d.exponent, std::min(std::max(digits, 0), 4), false);
}

// Unlike General, this keeps trailing zeros, so the mantissa has exactly `precision` digits:
// 1234.5 at precision 6 with two exponent digits is "1.23450E+03".
QString Exponent(double magnitude, int precision, int digits) {
    Decimal d = Decompose(magnitude, precision);
    QString out = QString(QLatin1Char(d.digits[0]));
    if (d.digits.size() > 1)
        out += FormatSettings().DecimalSeparator + QString::fromStdString(d.digits.substr(1));
    return out +
           ExponentPart(magnitude == 0.0 ? 0 : d.exponent, std::min(std::max(digits, 0), 4), true);
}

// Fixed notation of a magnitude rounded to `precision` significant digits and `digits`
// decimals: the integer and fraction digit texts.
void Fixed(double magnitude, int precision, int digits, QString *integer, QString *fraction) {
    Decimal d;
    if (magnitude != 0.0) {
        int exponent = Decompose(magnitude, 18).exponent;
        // Counts the significant digits down to the last decimal wanted. 1234.567 with two
        // decimals has exponent 3, so six are kept: "123457". With keep at 0 the first digit lies
        // just past the last decimal and can only round up to one unit there, as 0.007 does to
        // 0.01; below 0 the result is zero.
        int keep = std::min(precision, exponent + 1 + digits);
        if (keep >= 1) {
            d = Decompose(magnitude, keep);
        } else if (keep == 0 && Decompose(magnitude, 18).digits[0] >= '5') {
            d.digits.assign(1, '1');
            d.exponent = -digits;
        }
    }
    // Digit k of d stands for the power d.exponent - k.
    auto digitAt = [&](int power) {
        // Positions outside the kept digits read as '0', which fills both sides of the number and
        // covers the empty digits of a zero.
        int k = d.exponent - power;
        return k >= 0 && k < int(d.digits.size()) ? QLatin1Char(d.digits[size_t(k)])
                                                  : QLatin1Char('0');
    };
    integer->clear();
    // Starts at power 0 or higher, so there is at least one integer digit. A carry is covered as
    // well: 9.999 to two decimals is "100" with exponent 1, read out as 10.00.
    for (int power = std::max(d.digits.empty() ? 0 : d.exponent, 0); power >= 0; --power)
        *integer += digitAt(power);
    fraction->clear();
    for (int power = -1; power >= -digits; --power)
        *fraction += digitAt(power);
}

bool AllZero(const QString &text) {
    for (QChar c : text) {
        if (c.isDigit() && c != QLatin1Char('0'))
            return false;
    }
    return true;
}

} // namespace

// Hands out one process-wide object by reference, so what a caller writes here changes later
// formatting and parsing everywhere.
OVFORMS_API TFormatSettings &FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

OVFORMS_API QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Decompose needs at least one digit, since the callers read digits[0].
    precision = std::min(std::max(precision, 1), 15);
    bool negative = std::signbit(value);
    double magnitude = std::fabs(value);
    QString body;
    switch (format) {
    case ffGeneral:
        body = General(magnitude, precision, digits);
        break;
    case ffExponent:
        body = Exponent(magnitude, precision, digits);
        break;
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        Decimal d = Decompose(magnitude, precision);
        // A number with more integer digits than the precision cannot be shown in fixed notation:
        // 1234567 at precision 5 falls back to "1.2346E6". Currency strings are still added to
        // that body below.
        if (magnitude != 0.0 && d.exponent + 1 > precision) {
            body = General(magnitude, precision, 0);
            break;
        }
        digits = std::min(std::max(digits, 0), 18);
        QString integer, fraction;
        Fixed(magnitude, precision, digits, &integer, &fraction);
        if (format != ffFixed)
            integer = Group(integer);
        body =
            fraction.isEmpty() ? integer : integer + FormatSettings().DecimalSeparator + fraction;
        break;
    }
    }
    // A value that rounds to nothing loses its minus: -0.001 with two decimals is "0.00". This
    // also covers negative zero, for which signbit is true.
    if (AllZero(body))
        negative = false;
    if (format == ffCurrency) {
        const TFormatSettings &s = FormatSettings();
        const QString &c = s.CurrencyString;
        if (!negative) {
            switch (s.CurrencyFormat) {
            case 1:
                return body + c;
            case 2:
                return c + QLatin1Char(' ') + body;
            case 3:
                return body + QLatin1Char(' ') + c;
            default:
                return c + body;
            }
        }
        switch (s.NegCurrFormat) {
        case 1:
            return QLatin1Char('-') + c + body;
        case 2:
            return c + QLatin1Char('-') + body;
        case 3:
            return c + body + QLatin1Char('-');
        default:
            return QLatin1Char('(') + c + body + QLatin1Char(')');
        }
    }
    return negative ? QLatin1Char('-') + body : body;
}

// Accepts the text only as a whole; on a false return *value is left untouched. Digits are
// compared with '0' to '9' alone, so the narrowing to char loses nothing.
OVFORMS_API bool TextToFloat(const QString &text, double *value) {
    const QChar sep = FormatSettings().DecimalSeparator;
    QString t = text.trimmed();
    std::string c;
    int i = 0, n = int(t.size());
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        c += char(t[i++].unicode());
    int mantissaDigits = 0;
    while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
        c += char(t[i++].unicode());
        ++mantissaDigits;
    }
    if (i < n && t[i] == sep) {
        // strtod_l runs in the C locale and expects '.', whatever separator the settings hold.
        c += '.';
        ++i;
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            c += char(t[i++].unicode());
            ++mantissaDigits;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone sign or
    // separator does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        c += 'e';
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            c += char(t[i++].unicode());
        int exponentDigits = 0;
        while (i < n && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9')) {
            c += char(t[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Leftover characters reject the text, so "12abc" fails, and so does a number with grouping
    // separators.
    if (i != n)
        return false;
    *value = strtod_l(c.c_str(), nullptr, CLocale());
    return true;
}

} // namespace forms
