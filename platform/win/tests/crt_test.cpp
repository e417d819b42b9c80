/*
 * Checks text formatting, number parsing, time text and path splitting in crt against literal
 * expected results. The formatting and path tests walk tables of cases, while the rest call the
 * functions directly. Reals are expected with an exponent of at least three digits, which the
 * host's own printf does not give, so the expectations are written out and not taken from
 * snprintf. Two tests change state of the whole process, the C locale and the TZ variable, and
 * leave the C locale and the earlier TZ behind for the tests that follow.
 */
#include "ovwin/crt.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct RealCase {
    const char *format;
    double value;
    const char *expected;
};

// Width counts after the exponent is widened. For "%12.5E" of 1.0 the two-digit form 1.00000E+00
// has 11 characters and would get a blank, but the three-digit form has 12 and gets none. Zero
// fill goes between the sign and the digits, as in -00001.23e+004, while infinity is filled with
// blanks even when zeros are asked for. An exponent that already has three digits, the fixed forms
// and the binary exponent of "%a" stay as they are.
const RealCase kRealCases[] = {
    {"%g", 1234567.0, "1.23457e+006"},
    {"%+24.15E", 1234567.89, " +1.234567890000000E+006"},
    {"%12.5E", 1.0, "1.00000E+000"},
    {"%.3e", 5e-2, "5.000e-002"},
    {"%e", 0.0, "0.000000e+000"},
    {"%e", 1e100, "1.000000e+100"},
    {"%g", 1e-300, "1e-300"},
    {"%G", 1e-5, "1E-005"},
    {"%g", 0.5, "0.5"},
    {"%g", 100000.0, "100000"},
    {"%#g", 1e10, "1.00000e+010"},
    {"%#.0e", 0.05, "5.e-002"},
    {"% e", 1.0, " 1.000000e+000"},
    {"%-14.2e|", 12345.0, "1.23e+004     |"},
    {"%014.2e", -12345.0, "-00001.23e+004"},
    {"%+014.2e", 12345.0, "+00001.23e+004"},
    {"%13.2e", 1.0, "    1.00e+000"},
    {"%5.1e", 1.0, "1.0e+000"},
    {"x=%g;", -2.5e-7, "x=-2.5e-007;"},
    {"%f", 1e6, "1000000.000000"},
    {"%10.3f", -3.14159, "    -3.142"},
    {"%F", 0.25, "0.250000"},
    {"%.0f", 500000.0, "500000"},
    {"%a", 1.0, "0x1p+0"},
    {"%e", INFINITY, "inf"},
    {"%010E", -INFINITY, "      -INF"},
    {"%G", NAN, "NAN"},
};

TEST(CrtFormat, RealsGetThreeDigitExponentsWithWidthOnTheWidenedText) {
    for (const RealCase &c : kRealCases)
        EXPECT_EQ(crt::Format(c.format, c.value), c.expected) << c.format << " of " << c.value;
}

// A star takes its width or precision from an int argument that stands before the value.
TEST(CrtFormat, StarWidthPrecisionAndLongDouble) {
    EXPECT_EQ(crt::Format("%*.*e", 12, 2, 1.5), "   1.50e+000");
    // A negative star width means left alignment: -10 gives a field of 10, so the eight characters
    // of 1.5e+000 are followed by two blanks.
    EXPECT_EQ(crt::Format("%*.1e|", -10, 1.5), "1.5e+000  |");
    EXPECT_EQ(crt::Format("%.*e", -1, 1.5), "1.500000e+000"); // negative precision is none
    // The L modifier reads a long double, so the argument needs the L suffix; a plain double would
    // be read wrongly from the argument list.
    EXPECT_EQ(crt::Format("%Le", 1e6L), "1.000000e+006");
    EXPECT_EQ(crt::Format("%12.4LG", 1e-20L), "      1E-020");
    // Two reals in one format show that both exponents are widened and the text between them is
    // kept.
    EXPECT_EQ(crt::Format("%g and %g", 1e7, 2e-8), "1e+007 and 2e-008");
}

// Two rows hand wider numbers to %hh and %h on purpose, to show that Format narrows them as C
// does; clang's format check would refuse them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#endif
TEST(CrtFormat, OtherConversionsAreAsInC) {
    // The text is formatted while the table is built, because the rows pass arguments of different
    // types and numbers, which a table of formats and values could not hold.
    struct Case {
        std::string actual;
        const char *expected;
    };
    // The narrowed rows keep the low bits: 300 - 256 = 44 and 257 - 256 = 1 for a char, 70000 -
    // 65536 = 4464 for a short. The size_t row expects a 64-bit build, and "(nil)" is how glibc
    // prints a null pointer.
    const Case cases[] = {
        {crt::Format("%d", INT_MIN), "-2147483648"},
        {crt::Format("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
        {crt::Format("%+d % d %i", 7, 7, -7), "+7  7 -7"},
        {crt::Format("%x %X %#x %#o %o", 255u, 255u, 255u, 8u, 0u), "ff FF 0xff 010 0"},
        {crt::Format("%u", 4294967295u), "4294967295"},
        {crt::Format("%hhd %hhu", 300, 257), "44 1"},
        {crt::Format("%hd %hu", 70000, 70000), "4464 4464"},
        {crt::Format("%ld %lu", -5L, 5UL), "-5 5"},
        {crt::Format("%lld %llx", LLONG_MIN, 0x1234567890ULL), "-9223372036854775808 1234567890"},
        {crt::Format("%zu %zd", SIZE_MAX, static_cast<ssize_t>(-3)), "18446744073709551615 -3"},
        {crt::Format("%jd %ju", INTMAX_MIN, UINTMAX_MAX),
         "-9223372036854775808 18446744073709551615"},
        {crt::Format("%td", static_cast<ptrdiff_t>(-9)), "-9"},
        {crt::Format("%.3d|%8.3d", 5, -5), "005|    -005"},
        {crt::Format("%s|%.3s|%6s|%-6s|", "abc", "abcdef", "ab", "ab"), "abc|abc|    ab|ab    |"},
        {crt::Format("%*s|", 4, "x"), "   x|"},
        {crt::Format("%c%c%3c", 'O', 'v', 'x'), "Ov  x"},
        {crt::Format("%ls", L"wide"), "wide"},
        {crt::Format("100%%"), "100%"},
        {crt::Format("%p", static_cast<void *>(nullptr)), "(nil)"},
        {crt::Format("%#lx", 0xdeadbeefUL), "0xdeadbeef"},
        {crt::Format("plain text"), "plain text"},
        {crt::Format("%s", ""), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// The return value is the length of the whole text without its terminator, however little of it
// fits. 1.23457e+006 has 12 characters, and a buffer of 8 keeps 7 of them and the terminator.
TEST(CrtFormat, SNPrintfTruncatesAndReturnsTheFullLength) {
    char buffer[8];
    EXPECT_EQ(crt::SNPrintf(buffer, sizeof buffer, "%g", 1234567.0), 12);
    EXPECT_STREQ(buffer, "1.23457");
    // A null buffer of size 0 just measures the text.
    EXPECT_EQ(crt::SNPrintf(nullptr, 0, "%12.5E", 1.0), 12);
    // 13 bytes are the smallest buffer for 12 characters and the terminator, so nothing may be cut
    // here.
    char exact[13];
    EXPECT_EQ(crt::SNPrintf(exact, sizeof exact, "%12.5E", 1.0), 12);
    EXPECT_STREQ(exact, "1.00000E+000");
    // The byte starts as 'x' so that a terminator found there must have been written by the call.
    char one[1] = {'x'};
    EXPECT_EQ(crt::SNPrintf(one, sizeof one, "%d", 123), 3);
    EXPECT_EQ(one[0], '\0');
}

TEST(CrtParse, StrToDAndAToFReadTheCForm) {
    char *end = nullptr;
    const char *text = "1.5e3xyz";
    EXPECT_DOUBLE_EQ(crt::StrToD(text, &end), 1500.0);
    // The number ends after the five characters of "1.5e3"; end points at the first one not used.
    EXPECT_EQ(end, text + 5);
    EXPECT_DOUBLE_EQ(crt::AToF("1.23457e+006"), 1234570.0);
    EXPECT_DOUBLE_EQ(crt::AToF("  -0.25"), -0.25);
    EXPECT_DOUBLE_EQ(crt::AToF("abc"), 0.0);
    // The comma ends the number. The locale test repeats this input where the comma is the decimal
    // sign.
    const char *comma = "2,5";
    EXPECT_DOUBLE_EQ(crt::StrToD(comma, &end), 2.0);
    EXPECT_EQ(end, comma + 1);
}

// Restores the global locale and leaves the test in the C locale.
class GlobalLocale {
public:
    // setlocale returns null and changes nothing when the system lacks the locale, so ok_ tells
    // whether the test can run.
    GlobalLocale() : ok_(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
    ~GlobalLocale() { std::setlocale(LC_ALL, "C"); }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

TEST(CrtLocale, DecimalCommaLocaleStillGivesAPoint) {
    // Being a local object, it resets the locale on the skip and on a failed ASSERT as well.
    GlobalLocale locale;
    if (!locale.ok())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    char native[32];
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    ASSERT_STREQ(native, "1,5"); // the locale is really in force

    EXPECT_EQ(crt::Format("%.1f", 1.5), "1.5");
    EXPECT_EQ(crt::Format("%g", 1234567.0), "1.23457e+006");
    EXPECT_EQ(crt::Format("%12.5E", 1.0), "1.00000E+000");
    EXPECT_DOUBLE_EQ(crt::AToF("2.5"), 2.5);
    char *end = nullptr;
    const char *comma = "2,5";
    EXPECT_DOUBLE_EQ(crt::StrToD(comma, &end), 2.0);
    EXPECT_EQ(end, comma + 1);

    // The caller's locale is back after each call.
    std::snprintf(native, sizeof native, "%.1f", 2.5);
    EXPECT_STREQ(native, "2,5");
}

// The form has a day of two digits with a leading zero and no line end, unlike the C asctime,
// which pads the day with a blank and adds a newline.
TEST(CrtTime, AscTimeGivesTheTwentyFourCharacterForm) {
    std::tm time{};
    // tm_year counts from 1900, tm_mon from January as 0 and tm_wday from Sunday as 0, so month 2
    // is March and weekday 4 is Thursday.
    time.tm_year = 2009 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 4;
    time.tm_sec = 3;
    time.tm_wday = 4;
    std::string text = crt::AscTime(time);
    EXPECT_EQ(text, "Thu Mar 05 09:04:03 2009");
    EXPECT_EQ(text.size(), 24u);

    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 59;
    time.tm_wday = 0;
    time.tm_year = 1999 - 1900;
    EXPECT_EQ(crt::AscTime(time), "Sun Dec 31 23:59:59 1999");

    // Weekday 9 and month -1 lie outside their ranges and show as question marks. Just the first
    // eight characters are compared, which leaves the rest of the text open.
    time.tm_wday = 9;
    time.tm_mon = -1;
    EXPECT_EQ(crt::AscTime(time).substr(0, 8), "??? ??? ");
}

TEST(CrtTime, CTimeUsesLocalTime) {
    const char *old = std::getenv("TZ");
    // The value is copied because the setenv below may invalidate the pointer from getenv; after
    // that, old serves as a flag alone.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read TZ again after the change.
    tzset();
    EXPECT_EQ(crt::CTime(1236243843), "Thu Mar 05 09:04:03 2009");
    // POSIX writes the offset as what is added to local time to reach UTC, so CET-1 is one hour
    // ahead and 09:04:03 becomes 10:04:03.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(crt::CTime(1236243843), "Thu Mar 05 10:04:03 2009");
    // An unset TZ is unset again and not set to "", since an empty value selects UTC instead of
    // the system's zone.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

struct SplitCase {
    const char *path;
    const char *drive;
    const char *dir;
    const char *fname;
    const char *ext;
};

// The drive keeps its colon, the folder its last separator and the extension its dot. The
// extension starts at the last dot after the last separator: d.tar.gz gives d.tar and .gz, the dot
// in my.folder does not count, and .profile is all extension.
const SplitCase kSplitCases[] = {
    {"C:\\dir\\sub\\name.ext", "C:", "\\dir\\sub\\", "name", ".ext"},
    {"/home/u/my.folder/file", "", "/home/u/my.folder/", "file", ""},
    {"/a/b.c/d.tar.gz", "", "/a/b.c/", "d.tar", ".gz"},
    {"dir\\sub/x.y", "", "dir\\sub/", "x", ".y"},
    {"C:file.txt", "C:", "", "file", ".txt"},
    {"C:\\", "C:", "\\", "", ""},
    {"name", "", "", "name", ""},
    {"a/b.", "", "a/", "b", "."},
    {".profile", "", "", "", ".profile"},
    {"", "", "", "", ""},
};

TEST(CrtPath, SplitPathAndMakePathRoundTrip) {
    for (const SplitCase &c : kSplitCases) {
        // The "?" values show that a part which is absent is set to empty and not left alone.
        std::string drive = "?", dir = "?", fname = "?", ext = "?";
        crt::SplitPath(c.path, &drive, &dir, &fname, &ext);
        EXPECT_EQ(drive, c.drive) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(fname, c.fname) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        // The parts carry their own punctuation, so joining them must add none and give back the
        // same path.
        EXPECT_EQ(crt::MakePath(drive, dir, fname, ext), c.path);
    }
    std::string dir;
    // A null pointer stands for a part the caller does not want.
    crt::SplitPath("/x/y/z.grd", nullptr, &dir, nullptr, nullptr);
    EXPECT_EQ(dir, "/x/y/");
}

// The separator added after a folder is the last one used in it: "a\\b/c" gets a slash and
// "a/b\\c" a backslash, while a folder without one gets a slash.
TEST(CrtPath, MakePathAddsTheMissingPunctuation) {
    EXPECT_EQ(crt::MakePath("C", "\\dir", "name", "ext"), "C:\\dir\\name.ext");
    EXPECT_EQ(crt::MakePath("", "/tmp", "x", "grd"), "/tmp/x.grd");
    EXPECT_EQ(crt::MakePath("", "rel", "x", ""), "rel/x");
    EXPECT_EQ(crt::MakePath("", "a\\b/c", "n", ""), "a\\b/c/n");
    EXPECT_EQ(crt::MakePath("", "a/b\\c", "n", ""), "a/b\\c\\n");
    EXPECT_EQ(crt::MakePath("", "", "x", ".y"), "x.y");
    EXPECT_EQ(crt::MakePath("", "", "", ""), "");
}

} // namespace
