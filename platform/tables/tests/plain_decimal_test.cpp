// The quick reading of plain decimals gives the numbers std::from_chars gives, and hand-written
// point objects read the same whichever way the reader takes them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>

#include "plain_decimal.h"
#include "table_test_support.h"

using namespace tabletest;

namespace {

// Bit for bit what from_chars reads, where the quick reading takes the text at all.
void ExpectAsFromChars(const std::string &text, bool mustTake) {
    double quick = 0, general = 0;
    const char *stop = nullptr;
    const char *first = text.data(), *last = text.data() + text.size();
    bool taken = ovtables::PlainDecimal(first, last, &quick, &stop);
    if (mustTake) {
        EXPECT_TRUE(taken) << text;
    }
    if (!taken)
        return;
    auto r = std::from_chars(first, last, general);
    ASSERT_EQ(r.ec, std::errc()) << text;
    EXPECT_EQ(stop, r.ptr) << text;
    EXPECT_EQ(std::signbit(quick), std::signbit(general)) << text;
    EXPECT_EQ(quick, general) << text;
}

TEST(PlainDecimal, ReadsAsFromCharsDoes) {
    for (const char *text :
         {"0", "-0", "-0.000", "7", "00512345.25", "512345.25", "651287.120448816",
          "9007199254740992", "4503599627370496.25", "12.5,3", "0.100000000000000005"})
        ExpectAsFromChars(text, true);
    // Digits beyond 2^53: taken unless the quotient falls halfway between two doubles.
    for (const char *text : {"3272545.3672648743", "9999999999999999999", "1.797693134862315708",
                             "-2251799813685248.75", "0.000000000000000001"})
        ExpectAsFromChars(text, false);
    // Quotients that fall exactly halfway between two doubles in the 64-bit significand.
    std::mt19937_64 random(41);
    for (int i = 0; i < 20000; ++i) {
        double d = std::ldexp(static_cast<double>((random() >> 11) | (uint64_t{1} << 52)),
                              -static_cast<int>(random() % 40));
        long double mid = (static_cast<long double>(d) + std::nextafter(d, 1e300)) / 2;
        char text[64];
        int n = std::snprintf(text, sizeof text, "%.19Lg", mid);
        ExpectAsFromChars(std::string(text, static_cast<size_t>(n)), false);
    }
    // Runs of every length before and after the point, ended by bytes of every kind (a byte
    // from 0xFA up carries into the next when tested), with room after them to look ahead.
    for (int whole = 1; whole <= 20; ++whole) {
        for (int fraction = 0; fraction <= 20; ++fraction) {
            for (const char *after : {" 1234567", ",", "\xFA-9999999", "\xFF", "/0", ":", "E"}) {
                std::string text;
                for (int k = 0; k < whole; ++k)
                    text += static_cast<char>('1' + (k * 7 + fraction) % 9);
                if (fraction > 0) {
                    text += '.';
                    for (int k = 0; k < fraction; ++k)
                        text += static_cast<char>('0' + (k * 3 + whole) % 10);
                }
                text += after;
                ExpectAsFromChars(text, whole + fraction <= 15 && *after != 'E');
                if (whole + fraction > 19) {
                    double v = 42;
                    const char *stop = nullptr;
                    EXPECT_FALSE(
                        ovtables::PlainDecimal(text.data(), text.data() + text.size(), &v, &stop))
                        << text;
                }
            }
        }
    }
    // Shortest and fixed forms of numbers across the range the table files hold.
    for (int i = 0; i < 200000; ++i) {
        double d = std::uniform_real_distribution<double>(-1e7, 1e7)(random);
        char text[64];
        auto r = i % 2 ? std::to_chars(text, text + sizeof text, d)
                       : std::to_chars(text, text + sizeof text, d, std::chars_format::fixed,
                                       static_cast<int>(random() % 13));
        ExpectAsFromChars(std::string(text, r.ptr), false);
    }
}

// The text of w with `decimals` digits after the point, as the tables write it.
std::string DecimalText(uint64_t w, int decimals) {
    std::string digits = std::to_string(w);
    if (decimals == 0)
        return digits;
    if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), 1, '.');
    return digits;
}

TEST(PlainDecimal, ReadsBeyondTwoToTheFiftyThreeAsFromCharsDoes) {
    // Must be taken: 2^53 +- 1 and 19 digits with the point everywhere, exact doubles beyond
    // 2^53 written with decimals, zeros of both signs.
    for (const char *text : {"9007199254740991",
                             "900719925474099.3",
                             "9007199254740.993",
                             "9.007199254740993",
                             "0.9007199254740993",
                             "0.009007199254740993",
                             "900719925474099.1",
                             "9.007199254740991",
                             "0.09007199254740991",
                             "9007199254740992.5",
                             "999999999999999999.9",
                             "99999999999.99999999",
                             "9.999999999999999999",
                             "1.234567890123456789",
                             "123456789012345678.9",
                             "-4278062.787709394512",
                             "1000000000000000.125",
                             "4503599627370495.5",
                             "0.500000000000000000",
                             "0.0",
                             "-0.0",
                             "0.000000000000000000",
                             "-0.000000000000000000"})
        ExpectAsFromChars(text, true);
    // Quotients exactly halfway between two doubles, which std::from_chars must settle.
    for (const char *text : {"4503599627370496.5", "9007199254740993.0", "-2251799813685248.25",
                             "18014398509481986.00", "-1125899906842624.125"}) {
        double v = 42;
        const char *stop = nullptr;
        EXPECT_FALSE(ovtables::PlainDecimal(text, text + std::strlen(text), &v, &stop)) << text;
    }
    // Every decimals count a 19-digit number allows, and texts of 16-19 digits at random.
    std::mt19937_64 random(53);
    for (int decimals = 1; decimals <= 18; ++decimals)
        for (int i = 0; i < 200; ++i)
            ExpectAsFromChars(
                DecimalText(random() % 9000000000000000000u + 1000000000000000000u, decimals),
                false);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t w = random() % 10000000000000000000u;
        ExpectAsFromChars((random() & 1 ? "-" : "") + DecimalText(w, 1 + random() % 18), false);
    }
}

TEST(PlainDecimal, LeavesOtherFormsToTheGeneralReading) {
    for (const char *text : {"", "-", ".5", "5.", "-.5", "1e5", "1.5E-3", "+1", "nan", "inf",
                             "12345678901234567890", "0.12345678901234567890",
                             // 20 digits with the leading zero
                             "0.1000000000000000055",
                             // exactly halfway between two doubles
                             "9007199254740993", "4503599627370496.5", "-2251799813685248.25"}) {
        double v = 42;
        const char *stop = nullptr;
        EXPECT_FALSE(ovtables::PlainDecimal(text, text + std::strlen(text), &v, &stop)) << text;
        EXPECT_EQ(v, 42) << text;
    }
}

TEST(PlainDecimal, HandWrittenPointsReadAsTheyStand) {
    // Points as other programs write them: blanks, letter case, long numbers, a second symbol
    // clause, no symbol at all.
    TempDir dir;
    const std::string path = dir.File("points.tab");
    TableHandle h = CreatePointTable(path);
    ASSERT_NE(h, 0);
    const std::vector<std::pair<std::string, std::string>> points = {
        {"Point 500000.5 4000000.25\r\n    Symbol (34,255,5)\r\n", "500000.5 4000000.25 sym(34,255,5"},
        {"point 500000.5 4000000.25 symbol( 34 , 255 , 5 )\r\n", "500000.5 4000000.25 sym(34,255,5"},
        {"POINT +1.5e5 -0 SYMBOL (0034,4294967295,0000000012)\n", "150000 -0 sym(34,4294967295,12"},
        {"Point 1 2 Symbol (34,255,5) Symbol (35,1,2)\r\n", "1 2 sym(35,1,2"},
        {"Point 1 2 Symbol (34,255,5,\"Font\",1,45)\r\n", "1 2 sym(34,255,5,1,45,'Font')"},
        {"Point 3 4\r\n", "3 4 sym(35,0,12"},
        {"Point 3 4\r\n    Symbol (34,255,5)\r\n", "3 4 sym(34,255,5"},
    };
    std::string body;
    TableObject o{};
    o.kind = kObjectPoint;
    for (size_t i = 0; i < points.size(); ++i) {
        int32_t id = static_cast<int32_t>(i);
        ASSERT_EQ(TableAppendRow(h, std::to_string(i).c_str(), &o, &id), 1);
        body += points[i].first;
    }
    ASSERT_EQ(TableClose(h), 1);
    std::string map = ReadText(dir.File("points.map"));
    map = map.substr(0, map.find("Data\r\n") + 6) + "\r\n" + body;
    std::string tab = ReadText(path);
    size_t at = tab.find("Bytes ");
    ASSERT_NE(at, std::string::npos);
    size_t end = tab.find_first_not_of("0123456789", at + 6);
    tab.replace(at + 6, end - at - 6, std::to_string(map.size()));
    WriteText(path, tab);
    WriteText(dir.File("points.map"), map);
    h = TableOpen(path.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_EQ(TableReadRow(h, static_cast<int32_t>(i + 1), nullptr, &o), 1) << i;
        std::string got = Describe(o);
        EXPECT_NE(got.find(points[i].second), std::string::npos) << got;
    }
    TableClose(h);
}

} // namespace
