// The Windows C runtime's forms of numbers, dates and paths, built on the C library in the
// C locale. Stored files carry these forms, so they must not follow the user's locale.
#include "ovwin/crt.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <sys/types.h>

#include "ovwin/export.h"

namespace crt {
namespace {

// The locale object is made on the first call, once even when threads race to it, and stays for
// the life of the process. A failed newlocale leaves zero, which the callers test for.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Makes the calling thread use the C locale for the lifetime of the object.
class ScopedCLocale {
public:
    // uselocale switches the calling thread alone and returns what that thread used before, so
    // other threads keep their own locale. When there is no C locale to switch to, previous_ stays
    // zero and the destructor restores nothing.
    ScopedCLocale() : previous_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
    ~ScopedCLocale() {
        if (previous_)
            uselocale(previous_);
    }
    // A copy would put the previous locale back a second time, possibly while another object still
    // relies on the C locale.
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;

private:
    // Zero means that the constructor switched nothing.
    locale_t previous_;
};

// The length prefix of a conversion. It decides which type va_arg takes from the list; a wrong
// type there would put the arguments after it out of step.
enum class Length { None, HH, H, L, LL, Z, J, T, BigL };

// One parsed conversion. ParseSpec fills it, with any "*" already replaced by its number, so
// SpecText can write it back as a format that takes a single argument.
struct Spec {
    std::string flags;
    bool hasWidth = false;
    int width = 0;
    bool hasPrecision = false;
    // Meaningful only while hasPrecision is set; a negative "*" argument is stored here with
    // hasPrecision false.
    int precision = 0;
    Length length = Length::None;
    char conversion = 0;

    bool Has(char flag) const { return flags.find(flag) != std::string::npos; }
};

const char *LengthText(Length length) {
    switch (length) {
    case Length::HH:
        return "hh";
    case Length::H:
        return "h";
    case Length::L:
        return "l";
    case Length::LL:
        return "ll";
    case Length::Z:
        return "z";
    case Length::J:
        return "j";
    case Length::T:
        return "t";
    case Length::BigL:
        return "L";
    case Length::None:
        break;
    }
    return "";
}

// The conversion as a format of its own; withWidth false leaves out the width and the flags
// that only act through it.
std::string SpecText(const Spec &spec, bool withWidth) {
    // For example flags "-", width 8, precision 2 and conversion f give "%-8.2f", or "%.2f"
    // without the width.
    std::string text = "%";
    for (char flag : spec.flags) {
        // Pad applies these two flags itself when the width was left out. The others change the
        // digits or the sign, so they must stay.
        if (!withWidth && (flag == '-' || flag == '0'))
            continue;
        text += flag;
    }
    if (withWidth && spec.hasWidth)
        text += std::to_string(spec.width);
    if (spec.hasPrecision)
        text.append(1, '.').append(std::to_string(spec.precision));
    text += LengthText(spec.length);
    text += spec.conversion;
    return text;
}

// Runs snprintf for one value. T must be the type that the format's length and conversion expect,
// because snprintf cannot check it.
template <typename T> std::string FormatOne(const std::string &format, T value) {
    char small[128];
    // snprintf returns the full length even when the buffer was too short, so a result that does
    // not fit tells how much room the second pass needs.
    int length = std::snprintf(small, sizeof small, format.c_str(), value);
    if (length < 0)
        return std::string();
    // The length must be below the buffer size, not equal to it, because the terminating zero
    // takes one byte. Building from pointer and length also keeps a zero character printed by %c.
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    // One byte more for the terminating zero, which the resize below drops again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The runtime writes at least three exponent digits; C writes at least two.
bool WidenExponent(std::string *text) {
    // Text without an exponent, such as "0.5", "inf" or "nan", returns false here and stays as it
    // is.
    size_t e = text->find_first_of("eE");
    if (e == std::string::npos || e + 1 >= text->size())
        return false;
    size_t digits = e + 1;
    if ((*text)[digits] == '+' || (*text)[digits] == '-')
        ++digits;
    size_t count = text->size() - digits;
    if (count >= 3)
        return false;
    // "1.5e+05" has two digits after the sign, so one zero goes in at index 5 and the result is
    // "1.5e+005".
    text->insert(digits, 3 - count, '0');
    return true;
}

// Does the padding that snprintf would have done, for text whose length changed after formatting.
// A width never cuts: text that is already wide enough comes back whole.
std::string Pad(const Spec &spec, std::string text) {
    if (!spec.hasWidth || text.size() >= static_cast<size_t>(spec.width))
        return text;
    size_t fill = static_cast<size_t>(spec.width) - text.size();
    // '-' is tested before '0' because C ignores the zero flag when both are given.
    if (spec.Has('-'))
        return text + std::string(fill, ' ');
    if (spec.Has('0')) {
        // Zeros go between the sign and the digits: "-1.5e+005" at width 12 becomes
        // "-0001.5e+005".
        size_t at = (!text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ')) ? 1 : 0;
        text.insert(at, fill, '0');
        return text;
    }
    return std::string(fill, ' ') + text;
}

template <typename T> std::string FormatFloating(const Spec &spec, T value) {
    if (spec.conversion == 'e' || spec.conversion == 'E' || spec.conversion == 'g' ||
        spec.conversion == 'G') {
        // Formatted without the width first, because the added exponent digit has to count towards
        // it. Padding to 10 and then widening "1.5e+05" would give 11 characters.
        std::string bare = FormatOne(SpecText(spec, false), value);
        if (WidenExponent(&bare))
            return Pad(spec, bare);
    }
    // Reached by f and a conversions, and by e and g results whose exponent is absent or already
    // has three digits; here snprintf can apply the width itself.
    return FormatOne(SpecText(spec, true), value);
}

// Takes the argument by the type its length prefix names. The list is passed by reference so that
// the caller's position moves on with it.
std::string FormatSigned(const Spec &spec, va_list &args) {
    const std::string format = SpecText(spec, true);
    switch (spec.length) {
    case Length::L:
        return FormatOne(format, va_arg(args, long));
    // An L before an integer conversion is read as a long long, the same as ll.
    case Length::LL:
    case Length::BigL:
        return FormatOne(format, va_arg(args, long long));
    case Length::Z:
        return FormatOne(format, va_arg(args, ssize_t));
    case Length::J:
        return FormatOne(format, va_arg(args, intmax_t));
    case Length::T:
        return FormatOne(format, va_arg(args, ptrdiff_t));
    // char and short arguments are promoted to int when passed through "...", so h and hh are read
    // as int too; the prefix kept in the format makes snprintf narrow the value.
    default:
        return FormatOne(format, va_arg(args, int));
    }
}

// The unsigned twin of FormatSigned, for u, o, x and X.
std::string FormatUnsigned(const Spec &spec, va_list &args) {
    const std::string format = SpecText(spec, true);
    switch (spec.length) {
    case Length::L:
        return FormatOne(format, va_arg(args, unsigned long));
    case Length::LL:
    case Length::BigL:
        return FormatOne(format, va_arg(args, unsigned long long));
    case Length::Z:
        return FormatOne(format, va_arg(args, size_t));
    case Length::J:
        return FormatOne(format, va_arg(args, uintmax_t));
    case Length::T:
        return FormatOne(format, va_arg(args, ptrdiff_t));
    default:
        return FormatOne(format, va_arg(args, unsigned));
    }
}

// Reads one conversion after its "%"; false when the text there is no conversion we know,
// which is then copied as it stands.
bool ParseSpec(const char *&p, va_list &args, Spec *spec) {
    // The test for *p comes first because strchr also finds the terminating zero of its set, which
    // would run the loop past the end of the format.
    while (*p && std::strchr("-+ #0'", *p))
        spec->flags += *p++;
    if (*p == '*') {
        ++p;
        // A width or precision given as "*" comes before the value in the argument list, so it has
        // to be taken here, in this order.
        int width = va_arg(args, int);
        spec->hasWidth = true;
        if (width < 0) {
            // As in C, a negative width means left alignment: -8 becomes the flag '-' and width 8.
            // INT_MIN has no positive counterpart in int, so it becomes INT_MAX.
            spec->flags += '-';
            width = width == INT_MIN ? INT_MAX : -width;
        }
        spec->width = width;
    } else if (*p >= '0' && *p <= '9') {
        long width = 0;
        // Capping at INT_MAX after each digit keeps a long run of digits from overflowing.
        while (*p >= '0' && *p <= '9')
            width = std::min<long>(width * 10 + (*p++ - '0'), INT_MAX);
        spec->hasWidth = true;
        spec->width = static_cast<int>(width);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision = va_arg(args, int);
            // A negative precision counts as none.
            spec->hasPrecision = precision >= 0;
            spec->precision = precision;
        } else {
            // A "." with no digits after it leaves 0 here, which is an explicit precision of zero,
            // as in C.
            long precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = std::min<long>(precision * 10 + (*p++ - '0'), INT_MAX);
            spec->hasPrecision = true;
            spec->precision = static_cast<int>(precision);
        }
    }
    switch (*p) {
    case 'h':
        ++p;
        spec->length = Length::H;
        if (*p == 'h') {
            ++p;
            spec->length = Length::HH;
        }
        break;
    case 'l':
        ++p;
        spec->length = Length::L;
        if (*p == 'l') {
            ++p;
            spec->length = Length::LL;
        }
        break;
    case 'z':
        ++p;
        spec->length = Length::Z;
        break;
    case 'j':
        ++p;
        spec->length = Length::J;
        break;
    case 't':
        ++p;
        spec->length = Length::T;
        break;
    case 'L':
        ++p;
        spec->length = Length::BigL;
        break;
    default:
        break;
    }
    // On failure p stays on the character that did not fit, so FormatV copies the text before it
    // and goes on from there.
    if (!*p || !std::strchr("diuoxXcspneEfFgGaA", *p))
        return false;
    spec->conversion = *p++;
    return true;
}

// Picks the argument type from the conversion letter. The default case holds the floating
// conversions, since ParseSpec lets no other letters through.
std::string FormatConversion(const Spec &spec, va_list &args) {
    switch (spec.conversion) {
    case 'd':
    case 'i':
        return FormatSigned(spec, args);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return FormatUnsigned(spec, args);
    case 'c':
        if (spec.length == Length::L)
            return FormatOne(SpecText(spec, true), va_arg(args, wint_t));
        return FormatOne(SpecText(spec, true), va_arg(args, int));
    case 's':
        if (spec.length == Length::L)
            return FormatOne(SpecText(spec, true), va_arg(args, const wchar_t *));
        return FormatOne(SpecText(spec, true), va_arg(args, const char *));
    case 'p':
        return FormatOne(SpecText(spec, true), va_arg(args, void *));
    // The argument is still taken from the list, so that the conversions after it read their own
    // arguments; the output gets nothing.
    case 'n':
        // Writing through a pointer taken from the argument list is never done.
        va_arg(args, void *);
        return std::string();
    default:
        if (spec.length == Length::BigL)
            return FormatFloating(spec, va_arg(args, long double));
        return FormatFloating(spec, va_arg(args, double));
    }
}

} // namespace

OV_EXPORT std::string FormatV(const char *format, va_list args) {
    std::string out;
    if (!format)
        return out;
    // Covers the whole loop, so the decimal point is "." in every number written below.
    ScopedCLocale cLocale;
    va_list list;
    // Works on a copy, so the caller's args is not advanced and the caller still ends it.
    va_copy(list, args);
    const char *p = format;
    while (*p) {
        const char *percent = std::strchr(p, '%');
        if (!percent) {
            out += p;
            break;
        }
        out.append(p, static_cast<size_t>(percent - p));
        p = percent + 1;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Spec spec;
        if (!ParseSpec(p, list, &spec)) {
            // Copies from the "%" up to where parsing stopped; p is already past that text, so the
            // loop always moves forward.
            out.append(percent, static_cast<size_t>(p - percent));
            continue;
        }
        out += FormatConversion(spec, list);
    }
    va_end(list);
    return out;
}

OV_EXPORT std::string Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

// Returns the length of the full text, like snprintf, even when the buffer took less: "hello" with
// size 4 stores "hel" and returns 5. A null buffer or size 0 just measures. -1 means that the
// length does not fit an int.
OV_EXPORT int SNPrintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    if (buffer && size > 0) {
        size_t count = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return text.size() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(text.size());
}

OV_EXPORT double StrToD(const char *text, char **end) {
    if (!text) {
        if (end)
            *end = nullptr;
        return 0.0;
    }
    if (!CLocale()) {
        ScopedCLocale cLocale;
        return std::strtod(text, end);
    }
    // strtod_l takes the locale as an argument, so the thread's own locale needs no switching.
    return strtod_l(text, end, CLocale());
}

OV_EXPORT double AToF(const char *text) {
    return StrToD(text, nullptr);
}

// Gives text such as "Mon Jan 05 09:03:00 2015", with the day zero-padded and no newline at the
// end. The range checks keep a bad tm_wday or tm_mon from indexing outside the tables.
OV_EXPORT std::string AscTime(const std::tm &time) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char *day = time.tm_wday >= 0 && time.tm_wday < 7 ? kDays[time.tm_wday] : "???";
    const char *month = time.tm_mon >= 0 && time.tm_mon < 12 ? kMonths[time.tm_mon] : "???";
    char text[96];
    // tm_year counts from 1900; adding it as long long cannot overflow.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %lld", day, month, time.tm_mday,
                  time.tm_hour, time.tm_min, time.tm_sec, 1900LL + time.tm_year);
    return text;
}

// Uses the local time zone. Returns empty text when localtime_r cannot represent the time, for
// example when the year does not fit an int.
OV_EXPORT std::string CTime(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::string();
    return AscTime(local);
}

// Cuts the path from left to right, with start marking what is not yet assigned: "C:/a/b.tar.gz"
// gives "C:", "/a/", "b.tar" and ".gz". The separators and the dot stay with their parts, so
// MakePath can join them again. Any output may be null.
OV_EXPORT void SplitPath(const std::string &path, std::string *drive, std::string *dir,
                         std::string *fname, std::string *ext) {
    size_t start = 0;
    std::string driveText;
    if (path.size() >= 2 && path[1] == ':') {
        driveText = path.substr(0, 2);
        start = 2;
    }
    std::string dirText;
    size_t lastSeparator = path.find_last_of("\\/");
    // A separator inside the two drive characters, as in "/:x", is not a folder; without this test
    // the length below would wrap around.
    if (lastSeparator != std::string::npos && lastSeparator >= start) {
        dirText = path.substr(start, lastSeparator + 1 - start);
        start = lastSeparator + 1;
    }
    std::string name = path.substr(start);
    std::string extText;
    // Searched in the name alone, so a dot in a folder name starts no extension. A name like
    // ".profile" becomes all extension and leaves fname empty.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        extText = name.substr(dot);
        name.resize(dot);
    }
    if (drive)
        *drive = driveText;
    if (dir)
        *dir = dirText;
    if (fname)
        *fname = name;
    if (ext)
        *ext = extText;
}

// Joins the parts and adds what is missing: "C" becomes "C:", a folder gets its closing separator
// and an extension its dot. Empty parts add nothing.
OV_EXPORT std::string MakePath(const std::string &drive, const std::string &dir,
                               const std::string &fname, const std::string &ext) {
    std::string path = drive;
    if (drive.size() == 1)
        path += ':';
    if (!dir.empty()) {
        path += dir;
        char last = dir.back();
        if (last != '\\' && last != '/') {
            // The added separator repeats the last one used in dir, so a path keeps its own style;
            // a dir without any gets '/'.
            size_t separator = dir.find_last_of("\\/");
            path += separator == std::string::npos ? '/' : dir[separator];
        }
    }
    path += fname;
    if (!ext.empty()) {
        if (ext[0] != '.')
            path += '.';
        path += ext;
    }
    return path;
}

} // namespace crt
