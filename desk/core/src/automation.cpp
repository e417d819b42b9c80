/*
 * Turns a status-bar text into a map position and hands it to a callback. Invoke checks the call
 * and forwards its text to SetStatusText, which lets ParseStatusPosition choose between the
 * decimal and the degrees-minutes-seconds reader. Texts that show no position end quietly with
 * false, while a malformed degrees text throws; Invoke turns that exception into an error code and
 * a description.
 */
#include "automation.h"

#include <cmath>
#include <stdexcept>

#include "ovforms/float_format.h"

namespace ovdesk {

namespace {

constexpr QChar kTab(u'\t');
constexpr QChar kDegreeSign(u'\u00B0');
constexpr QChar kDoubleQuote(u'"');

// Compares with the ASCII digits only, so digits of other scripts do not count.
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// What may stand inside one of the two decimal numbers.
bool Allowed(QChar c) {
    const forms::TFormatSettings &s = forms::FormatSettings();
    return c == QLatin1Char('-') || IsDigit(c) || c == s.DecimalSeparator ||
           c == s.ThousandSeparator;
}

// Returns -1 when the whole text could belong to a number.
int FirstNotAllowed(const QString &text) {
    for (int i = 0; i < text.size(); ++i)
        if (!Allowed(text[i]))
            return i;
    return -1;
}

// The text from its first "-" or digit on; unchanged when it holds neither.
QString FromFirstNumber(const QString &text) {
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('-') || IsDigit(text[i]))
            return text.mid(i);
    return text;
}

// Only "-", digits and the decimal separator: the thousands separators go.
QString NumberCharacters(const QString &text) {
    const QChar decimal = forms::FormatSettings().DecimalSeparator;
    QString out;
    for (QChar c : text)
        if (c == QLatin1Char('-') || IsDigit(c) || c == decimal)
            out += c;
    return out.trimmed();
}

// Cuts the field at the first character that cannot stand in a number. With "." as decimal and ","
// as thousands separator, "12.5, 48.25 m" is cut at the first space: x comes from "12.5,", whose
// comma is dropped later, and y from "48.25". Each number must be followed by such a character;
// otherwise its text stays empty and the result is false.
bool ReadDecimalPosition(QString f, double *x, double *y) {
    QString xText, yText;
    int p = FirstNotAllowed(f);
    if (p >= 0) {
        xText = f.left(p).trimmed();
        f = f.mid(p + 1);
    }
    // Skips whatever stands between the two numbers, such as further spaces or words.
    f = FromFirstNumber(f);
    p = FirstNotAllowed(f);
    if (p >= 0)
        yText = f.left(p).trimmed();
    xText = NumberCharacters(xText);
    yText = NumberCharacters(yText);
    if (xText.isEmpty() || yText.isEmpty())
        return false;
    return forms::TextToFloat(xText, x) && forms::TextToFloat(yText, y);
}

double DmsPart(const QString &part) {
    double value = 0;
    if (!forms::TextToFloat(part.trimmed(), &value))
        throw std::invalid_argument("'" + part.toStdString() +
                                    "' of the status text is not a valid floating point value");
    return value;
}

// One coordinate d°m's" from the start of f; *rest: the text after its double quote.
double ReadDmsCoordinate(const QString &f, QString *rest) {
    const int degree = f.indexOf(kDegreeSign);
    const int minute = f.indexOf(QLatin1Char('\''));
    const int second = f.indexOf(kDoubleQuote);
    // indexOf gives -1 for a missing mark, so these comparisons reject absent marks as well as
    // marks in the wrong order.
    if (degree < 0 || minute < degree || second < minute)
        throw std::invalid_argument("'" + f.toStdString() +
                                    "' is not a position in degrees, minutes and seconds");
    const QString degreesText = f.left(degree);
    const double degrees = DmsPart(degreesText);
    const double minutes = DmsPart(f.mid(degree + 1, minute - degree - 1));
    const double seconds = DmsPart(f.mid(minute + 1, second - minute - 1));
    *rest = f.mid(second + 1);
    // For 45°30'36" this is (30 + 36 / 60) / 60 = 0.51, giving 45.51.
    const double fraction = (minutes + seconds / 60) / 60;
    // The sign is taken from the text because a zero loses it in arithmetic: -0°30'0" has to give
    // -0.5, not 0.5. For negative degrees the fraction also has to increase the magnitude.
    if (degreesText.trimmed().startsWith(QLatin1Char('-')))
        return -(std::fabs(degrees) + fraction);
    return degrees + fraction;
}

} // namespace

// The loop takes only fields that end in a delimiter; the last field is handled after it. For
// "a:b" and n = 2 the loop takes "a", finds no further delimiter, and the remainder "b" becomes
// field 2. For n = 3 the count stops at 2 and the result is empty.
QString GetStatusField(QString text, QChar delimiter, int n) {
    if (text.isEmpty() || n < 1)
        return {};
    QString result;
    int i = 0;
    while (i < n) {
        const int p = text.indexOf(delimiter);
        if (p < 0)
            break;
        ++i;
        result = text.left(p);
        text = text.mid(p + 1);
    }
    if (i < n) {
        ++i;
        result = text;
    }
    return i == n ? result : QString();
}

bool ParseStatusPosition(const QString &text, double *x, double *y) {
    if (GetStatusField(text, kTab, 1).isEmpty())
        return false;
    // The status bar shows the zoom or the scale, not the cursor.
    const QString head = GetStatusField(text, QLatin1Char(':'), 1);
    if (head == QLatin1String("Zoom") || head == QLatin1String("Scale"))
        return false;
    const QString f = GetStatusField(text, kTab, 1);
    // The double quote that closes the seconds is what tells the two notations apart.
    if (!f.contains(kDoubleQuote))
        return ReadDecimalPosition(f, x, y);
    QString rest;
    const double first = ReadDmsCoordinate(f, &rest);
    // FromFirstNumber returns a separate string, so rest can be overwritten while its old content
    // is read. Both coordinates are read before x and y are set, so an exception leaves the
    // caller's values alone.
    const double second = ReadDmsCoordinate(FromFirstNumber(rest), &rest);
    *x = first;
    *y = second;
    return true;
}

void TOVAuto::SetStatusText(const QString &text) {
    double x = 0, y = 0;
    if (!ParseStatusPosition(text, &x, &y))
        return;
    if (OnCursorPosition)
        OnCursorPosition(this, x, y);
}

// The name is matched without regard to case, and id may be null when only the existence of the
// member is asked.
bool TOVAuto::GetIdOfName(std::string_view name, int32_t *id) {
    if (QString::fromUtf8(name.data(), qsizetype(name.size()))
            .compare(QLatin1String("SetStatusText"), Qt::CaseInsensitive) != 0)
        return false;
    if (id)
        *id = ovhost::kDispidSetStatusText;
    return true;
}

int32_t TOVAuto::Invoke(int32_t id, std::span<const ovhost::Variant> args,
                        ovhost::Variant *result, std::string *description) {
    if (id != ovhost::kDispidSetStatusText) {
        if (description)
            *description = "Unknown member: " + std::to_string(id);
        return ovhost::kAutomationUnknownMember;
    }
    if (args.size() != 1 || args[0].type() != ovhost::Variant::Type::String) {
        if (description)
            *description = "SetStatusText takes one text";
        return ovhost::kAutomationBadArguments;
    }
    // Everything thrown by the parser or by OnCursorPosition is caught here, so no exception
    // passes into the host; only the error code and the optional description do.
    try {
        SetStatusText(QString::fromStdString(args[0].Text()));
    } catch (const std::exception &e) {
        if (description)
            *description = e.what();
        return ovhost::kAutomationException;
    } catch (...) {
        if (description)
            *description = "SetStatusText failed";
        return ovhost::kAutomationException;
    }
    if (result)
        *result = ovhost::Variant();
    return ovhost::kAutomationOk;
}

} // namespace ovdesk
