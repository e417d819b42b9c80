// The two coordinates of a written point read at once give what reading them one by one gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "ovwin/cpu_features.h"
#include "plain_decimal.h"
#include "point_pair.h"
#include "table_test_support.h"

using namespace tabletest;

namespace {

// The two numbers of a point line read one after the other, as the map reader falls back to.
bool ReadOneByOne(const char *p, const char *end, double *x, double *y, const char **stop) {
    if (!ovtables::PlainDecimal(p, end, x, stop) || *stop >= end || **stop != ' ')
        return false;
    return ovtables::PlainDecimal(*stop + 1, end, y, stop);
}

// Where the pair reader takes the text, its numbers and its stop are those of the one-by-one
// reading, bit for bit; it must take the line when `mustTake` and the processor allows.
void ExpectAsOneByOne(const std::string &pair, bool mustTake) {
    // What follows a point's coordinates in a .map, and room behind it.
    const std::string text = pair + "\r\n    Symbol (34,0,5)\r\nPoint 1.5 2.5\r\n" +
                             std::string(64, ' ');
    const char *first = text.data(), *end = text.data() + text.size();
    double x = 0, y = 0, x1 = 0, y1 = 0;
    const char *stop = nullptr, *stop1 = nullptr;
    const bool taken = ovtables::ReadPointPair(first, end, &x, &y, &stop);
    if (mustTake && win::HasAvx2()) {
        EXPECT_TRUE(taken) << pair;
    }
    if (!taken)
        return;
    ASSERT_TRUE(ReadOneByOne(first, end, &x1, &y1, &stop1)) << pair;
    EXPECT_EQ(stop, stop1) << pair;
    uint64_t a, b;
    std::memcpy(&a, &x, 8);
    std::memcpy(&b, &x1, 8);
    EXPECT_EQ(a, b) << pair;
    std::memcpy(&a, &y, 8);
    std::memcpy(&b, &y1, 8);
    EXPECT_EQ(a, b) << pair;
}

TEST(PointPair, ReadsAsNumberByNumber) {
    for (const char *pair :
         {"653093.3197727234 4278062.7877093945", "-0.5 -0", "0 0", "-0.000 7", "1 2",
          "0000000000000000.5 1", "1234567890123456 1", "1 1234567890123456.123",
          "1.1234567890123456 2", "123.4567890123456789 1", "-9999999999999999.999 -1.5",
          "9007199254740992 0.1", "3272545.3672648743 651287.120448816"})
        ExpectAsOneByOne(pair, std::strlen(pair) < 40);
    // Forms it must leave to the one-by-one reading or refuse as that does.
    for (const char *pair :
         {"1. 2", ".5 2", "1.5  2", "1.5e3 2", "1.5 2e3", "+1.5 2", "1.5 +2", "1..5 2", "- 2",
          "12345678901234567890 1", "1.12345678901234567 2", "12345678901234567 1",
          "1 12345678901234567.5", "123456789012345678901234567890123.5 1",
          "1 123456789012345678901234567890123456789012345678901234567890.5", "1,5 2",
          "1.5\t2", "1.5 2E1", "00000000000000000000.5 1", "9007199254740993 0.1"})
        ExpectAsOneByOne(pair, false);
    // The table writer's shortest forms of random coordinates, and numbers of every length.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> x(200000, 800000), y(3000000, 5000000);
    std::uniform_int_distribution<int> digits(1, 19), sign(0, 1);
    char a[64], b[64];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(a, sizeof a, "%.17g", x(random));
        std::snprintf(b, sizeof b, "%.*f", digits(random) % 12, y(random) * (sign(random) ? -1 : 1));
        ExpectAsOneByOne(std::string(a) + " " + b, false);
        std::string whole(static_cast<size_t>(digits(random)), '0');
        std::string part(static_cast<size_t>(digits(random)), '0');
        for (std::string *s : {&whole, &part}) {
            for (char &c : *s)
                c = static_cast<char>('0' + random() % 10);
        }
        const std::string number = (sign(random) ? "-" : "") + whole + "." + part;
        ExpectAsOneByOne(number + " 1.5", false);
        ExpectAsOneByOne("2.5 " + number, false);
    }
}

TEST(PointPair, NeverReadsPastTheEnd) {
    // Near the end of the text the pair is left to the one-by-one reading.
    const std::string pair = "653093.3197727234 4278062.7877093945";
    double x, y;
    const char *stop;
    EXPECT_FALSE(ovtables::ReadPointPair(pair.data(), pair.data() + pair.size(), &x, &y, &stop));
}

TEST(PointPair, WrittenPointsKeepTheirOwnSymbols) {
    // Symbols that repeat, and ones that differ from the last by a digit, an added digit or
    // where a comma falls: each point reads back with its own.
    const uint32_t symbols[][3] = {{34, 0, 5},  {34, 0, 5},   {34, 0, 55}, {34, 0, 5},  {3, 40, 5},
                                   {34, 0, 5},  {340, 0, 5},  {34, 0, 5},  {34, 10, 5}, {34, 1, 5},
                                   {34, 1, 5},  {35, 0, 5},   {34, 0, 5},  {34, 0, 5}};
    TempDir dir;
    const std::string path = dir.File("symbols.tab");
    TableHandle h = CreatePointTable(path);
    ASSERT_NE(h, 0);
    TableObject o{};
    o.kind = kObjectPoint;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(symbols)); ++i) {
        o.point.x = 500000.25 + i;
        o.point.y = 4000000.5 - i;
        o.point.shape = static_cast<uint16_t>(symbols[i][0]);
        o.point.colour = symbols[i][1];
        o.point.size = static_cast<uint16_t>(symbols[i][2]);
        ASSERT_EQ(TableAppendRow(h, std::to_string(i).c_str(), &o, &i), 1);
    }
    ASSERT_EQ(TableClose(h), 1);
    h = TableOpen(path.c_str(), kTableModeRead);
    ASSERT_NE(h, 0) << TableLastError();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(symbols)); ++i) {
        ASSERT_EQ(TableReadRow(h, i + 1, nullptr, &o), 1);
        EXPECT_EQ(o.point.shape, symbols[i][0]) << i;
        EXPECT_EQ(o.point.colour, symbols[i][1]) << i;
        EXPECT_EQ(o.point.size, symbols[i][2]) << i;
        EXPECT_EQ(o.point.x, 500000.25 + i) << i;
    }
    TableClose(h);
}

} // namespace
