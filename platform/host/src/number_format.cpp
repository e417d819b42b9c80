/*
 * Turns doubles into number texts, and such texts back into a plain form. Format and FormatNumber
 * first build a text with an optional "-" and "." as the point, and Separate then puts in the
 * separators in force; exponent texts are the exception, where FormatNumber swaps the point
 * itself. Deformat goes the other way. They all depend on decimal_ and group_, which start as the
 * local pair and change with Set.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>

#include "host_error.h"
#include "ovhost/variant.h"
#include "tokenizer.h"

namespace ovhost {

NumberFormat::NumberFormat(char localDecimal, char localGroup)
    : localDecimal_(localDecimal), localGroup_(localGroup), decimal_(localDecimal),
      group_(localGroup) {}

// The separators are stored after the whole sample has been read, so a refused format leaves the
// old ones in force.
void NumberFormat::Set(std::string_view format) {
    if (SameWord(format, "local")) {
        decimal_ = localDecimal_;
        group_ = localGroup_;
        return;
    }
    // A sample number: digits with one grouping character and one decimal separator.
    char group = 0, decimal = 0;
    for (char c : format) {
        if (c >= '0' && c <= '9')
            continue;
        if (c != '.' && c != ',' && c != ' ' && c != '\'')
            throw HostError("Invalid number format: \"" + std::string(format) + "\".");
        // The first separator counts as grouping until a different one follows. Grouping twice, as
        // in "9,999,999.9", is refused.
        if (!group && !decimal)
            group = c;
        else if (!decimal && c != group)
            decimal = c;
        else
            throw HostError("Invalid number format: \"" + std::string(format) + "\".");
    }
    // A sole separator is the decimal one, so "9,999" means "," as decimal separator and no
    // grouping; digits alone give ".".
    if (!decimal) {
        // "9.9": only a decimal separator.
        decimal = group ? group : '.';
        group = 0;
    }
    decimal_ = decimal;
    group_ = group;
}

std::string NumberFormat::Separate(const std::string &plain, bool group) const {
    // plain: optional "-", digits, optional "." and digits.
    std::string sign, digits = plain, fraction;
    if (!digits.empty() && digits[0] == '-') {
        sign.assign(1, '-');
        digits.erase(0, 1);
    }
    size_t dot = digits.find('.');
    if (dot != std::string::npos) {
        fraction = digits.substr(dot + 1);
        digits.resize(dot);
    }
    std::string out;
    if (group && group_) {
        for (size_t i = 0; i < digits.size(); ++i) {
            // A separator goes where the digits still to come are a multiple of three: in 1234567
            // before the 2 and before the 5.
            if (i > 0 && (digits.size() - i) % 3 == 0)
                out += group_;
            out += digits[i];
        }
    } else {
        out = digits;
    }
    if (dot != std::string::npos)
        out += decimal_ + fraction;
    return sign + out;
}

namespace {

// value with `decimals` decimals, halves rounded away from zero (the picture's rule), from a
// longer exact expansion so that the binary value decides, not a second rounding.
std::string RoundedFixed(double value, int decimals) {
    char buffer[512];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                           decimals + 30);
    if (r.ec != std::errc())
        throw HostError("Number out of range.");
    std::string s(buffer, r.ptr);
    bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    size_t point = s.find('.');
    std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<size_t>(decimals));
    // The first digit left out decides. 2.5 without decimals gives 3, while 1.005 with two gives
    // 1.00, because the stored double lies just below 1.005 and its next digit is 4.
    bool up = s[point + 1 + static_cast<size_t>(decimals)] >= '5';
    if (up) {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // The carry ran through every digit: 9.97 with one decimal has the digits 99, which become
        // 00 and then 100, giving 10.0. The whole digits are counted afterwards because of this.
        if (i == 0 && digits[0] == '0')
            digits.insert(digits.begin(), '1');
    }
    size_t whole = digits.size() - static_cast<size_t>(decimals);
    std::string out = digits.substr(0, whole);
    if (decimals > 0)
        out.append(1, '.').append(digits, whole);
    if (negative)
        out.insert(0, 1, '-');
    return out;
}

} // namespace

// The number replaces the stretch from the first to the last placeholder, and a minus goes after
// the prefix. With "," as grouping and "." as decimal separator, 1234.5 in "$#,##0.00" gives
// $1,234.50, and -5 in "$0" gives $-5.
std::string NumberFormat::Format(double value, std::string_view picture) const {
    if (!std::isfinite(value))
        throw HostError("Number out of range.");
    size_t first = picture.find_first_of("#0.");
    if (first == std::string_view::npos)
        return std::string(picture);
    size_t last = picture.find_last_of("#0.,");
    std::string_view prefix = picture.substr(0, first);
    std::string_view body = picture.substr(first, last - first + 1);
    std::string_view suffix = picture.substr(last + 1);
    if (picture.find('%') != std::string_view::npos)
        value *= 100;

    size_t dot = body.find('.');
    std::string_view whole = body.substr(0, dot);
    std::string_view frac =
        dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
    bool group = whole.find(',') != std::string_view::npos;
    int minWhole = 0, maxFrac = 0, minFrac = 0;
    for (char c : whole)
        minWhole += c == '0';
    for (char c : frac) {
        if (c == '#' || c == '0')
            ++maxFrac;
        // The last "0" sets how many decimals must stay: "0.0#" needs one and allows two, so 2
        // gives 2.0.
        if (c == '0')
            minFrac = maxFrac;
    }
    std::string plain = RoundedFixed(value, maxFrac);
    size_t point = plain.find('.');
    if (point != std::string::npos) {
        size_t keep = point + 1 + static_cast<size_t>(minFrac);
        while (plain.size() > keep && plain.back() == '0')
            plain.pop_back();
        if (plain.back() == '.')
            plain.pop_back();
    }
    bool negative = !plain.empty() && plain[0] == '-';
    if (negative)
        plain.erase(0, 1);
    size_t wholeDigits = plain.find('.');
    if (wholeDigits == std::string::npos)
        wholeDigits = plain.size();
    // The sign is off at this point, so the zeros land behind it: -7 in "000" gives -007.
    if (wholeDigits < static_cast<size_t>(minWhole))
        plain.insert(0, static_cast<size_t>(minWhole) - wholeDigits, '0');
    // A value that rounds to zero loses its minus: -0.004 in "0.00" gives 0.00.
    bool zero = plain.find_first_not_of("0.") == std::string::npos;
    if (negative && !zero)
        plain.insert(plain.begin(), '-');
    return std::string(prefix) + Separate(plain, group) + std::string(suffix);
}

std::string NumberFormat::FormatNumber(double value) const {
    if (!std::isfinite(value))
        throw HostError("Number out of range.");
    char buffer[400];
    double a = std::fabs(value);
    std::to_chars_result r;
    // These sizes keep an exponent and get no grouping. Zero is excepted, as it also lies below
    // 1e-5.
    if (a != 0 && (a >= 1e15 || a < 1e-5)) {
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
        std::string text(buffer, r.ptr);
        size_t dot = text.find('.');
        if (dot != std::string::npos)
            text[dot] = decimal_;
        return text;
    }
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string plain(buffer, r.ptr);
    // The general form uses an exponent below 1e-4, which Separate cannot take apart, so 0.00005
    // arrives as 5e-05 and is written again in fixed form.
    if (plain.find('e') != std::string::npos) {
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
        plain.assign(buffer, r.ptr);
        if (plain.find('.') != std::string::npos) {
            while (plain.back() == '0')
                plain.pop_back();
            if (plain.back() == '.')
                plain.pop_back();
        }
    }
    return Separate(plain, true);
}

std::string NumberFormat::Deformat(std::string_view text) const {
    std::string out;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (group_ && c == group_)
            continue;
        if (c == decimal_)
            out += '.';
        else
            out += c;
    }
    // The parsed value is only a check: the answer is made of the text's own digits, so none are
    // lost through a double.
    double v = 0;
    if (!Variant::ParseNumber(out, &v))
        throw HostError("Invalid number: \"" + std::string(text) + "\".");
    if (!out.empty() && out[0] == '+')
        out.erase(0, 1);
    return out;
}

} // namespace ovhost
