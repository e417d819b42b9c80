// Number formatting, the precision rule, table interpolation, copies and string joining.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ovnumerics/helpers.h"
#include "ovnumerics/points.h"

namespace {

TEST(FtoaTest, DigitsAndPointAsEcvtGivesThem) {
    struct Case {
        double v;
        int width, decimals;
        const char *text;
    } cases[] = {
        {3.14159, 8, 2, " 3.14"},  {-0.05, 8, 3, "-.050"},  {0.5, 10, 4, " .5000"},
        {12.5, 10, 3, " 12.500"},  {0.004, 10, 3, " .004"}, // zeros after the point, then the digit
        {0.0004, 10, 2, " .00"},                            // the zeros alone fill the decimals
        {-2.675, 10, 2, "-2.68"},  // rounded away from zero before the digits are taken
        {123456.0, 5, 2, " 1234"}, // stops at the width, inside the integer digits
        {123.0, 5, 2, " 123."},    // room for the point but no decimal
        {99.996, 8, 2, " 100.00"}, // the rounding carries into a new digit
    };
    for (const Case &c : cases) {
        char buf[32];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_STREQ(ftoa(c.v, buf, c.width, c.decimals), c.text) << c.v;
        EXPECT_LE(std::strlen(buf), static_cast<size_t>(c.width)) << c.v;
    }
}

TEST(DefPrecisionTest, WidthLessDigitsAndTwo) {
    EXPECT_EQ(def_precision(10, 0.5f, -0.25f), 8);
    EXPECT_EQ(def_precision(10, 123.0f, 5.0f), 5);
    EXPECT_EQ(def_precision(10, 5.0f, -99999.0f), 3);
    EXPECT_EQ(def_precision(10, 1e38f, 0.0f), 10 - 38 - 2);
}

TEST(LinearInterpolationTest, InsideBetweenAndNextToBlanks) {
    const float blank = -1.0f;
    const float values[] = {1, 3, blank, 7};
    struct Case {
        float x, expected;
    } cases[] = {{0, 1},        {0.5f, 2}, {0.25f, 1.5f}, {1.5f, blank},
                 {2.5f, blank}, {3, 7},    {3.5f, blank}, {-0.5f, blank}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(LinearInterpolation(values, 0, c.x, 1, 4, blank), c.expected) << c.x;
    // Just below the last sample: still the last interval, never past the table.
    EXPECT_NEAR(LinearInterpolation(values + 2, 0, 0.9999f, 1, 2, -5.0f), -1.0f + 8 * 0.9999f,
                1e-4);
    EXPECT_EQ(LinearInterpolation(values, 0, 0, 1, 0, blank), blank);
}

TEST(SumTest, JoinsUpToTheFirstNull) {
    char *one = sum("NEW = NULL ", nullptr, "never", "seen");
    EXPECT_STREQ(one, "NEW = NULL ");
    delete[] one;
    char *all = sum("a", "b", "c", "d", "e", "f");
    EXPECT_STREQ(all, "abcdef");
    delete[] all;
    char *none = sum(nullptr);
    EXPECT_STREQ(none, "");
    delete[] none;
}

TEST(CopyTest, BytesFillAndStrings) {
    char a[8] = "abcdefg", b[8] = {};
    copy(a, b, 0u);
    EXPECT_EQ(b[0], '\0');
    copy(static_cast<const void *>(a), b, 3u);
    EXPECT_EQ(std::string(b, 3), "abc");
    EXPECT_EQ(copy(b, 0x141, 2u), b); // the low byte of the fill
    EXPECT_EQ(std::string(b, 3), "AAc");
    char target[8];
    EXPECT_EQ(copy("xyz", target), target);
    EXPECT_STREQ(target, "xyz");
}

TEST(MaxMinTPointXYTest, ExtentsOfThePointsInUse) {
    BlkArr<T_point_XY> points;
    ASSERT_TRUE(points.Start(1));
    points[0].set(3, -2);
    points[1].set(-1, 5);
    points[2].set(100, 100); // not in use
    points.count = 2;
    float x0, x1, y0, y1;
    MaxMinT_point_XY(points, x0, x1, y0, y1);
    EXPECT_EQ(x0, -1);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y0, -2);
    EXPECT_EQ(y1, 5);
    points.Release();
    MaxMinT_point_XY(points, x0, x1, y0, y1);
    EXPECT_EQ(x0, 1e25f);
    EXPECT_EQ(x1, -1e25f);
}

} // namespace
