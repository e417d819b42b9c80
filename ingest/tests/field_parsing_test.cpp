/*
 * Checks the small parsers that turn text from file headers into numbers and labels. The field
 * functions take a width instead of relying on a terminator, return 1 or 0, and deliver the value
 * through a pointer, so a blank field is told apart from a zero. The line parsers return the
 * position after what they read, which lets calls be chained along one line. The trimming and
 * swapping helpers change their buffer in place.
 */
#include "field_parsing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ingest {
namespace {

TEST(FieldParsingTest, IntegerFieldsNeedDigits) {
    int16_t i16 = 7;
    EXPECT_EQ(FieldToI16("      ", 6, &i16), 0);
    EXPECT_EQ(FieldToI16("     0", 6, &i16), 1);
    EXPECT_EQ(i16, 0);
    EXPECT_EQ(FieldToI16("  -12", 5, &i16), 1);
    EXPECT_EQ(i16, -12);
    // Only width characters are read.
    EXPECT_EQ(FieldToI16("  4299", 4, &i16), 1);
    EXPECT_EQ(i16, 42);
    uint16_t u16 = 9;
    // A negative number is refused for an unsigned field, not wrapped round to 65533.
    EXPECT_EQ(FieldToU16("-3", 2, &u16), 0);
    EXPECT_EQ(FieldToU16("  17", 4, &u16), 1);
    EXPECT_EQ(u16, 17);
    int32_t i32 = 0;
    EXPECT_EQ(FieldToI32("-123456789", 10, &i32), 1);
    EXPECT_EQ(i32, -123456789);
    uint32_t u32 = 0;
    // Above the largest int32_t, so the value must not pass through a signed 32-bit number.
    EXPECT_EQ(FieldToU32("4000000000", 10, &u32), 1);
    EXPECT_EQ(u32, 4000000000u);
}

// Significant digits count from the first nonzero digit: 000.0120 has three (120), or two without
// trailing zeros (12), and a plain zero has none. The exponent may be written with D as in
// Fortran, but one without digits, a blank inside the number or a second point makes the whole
// field fail.
TEST(FieldParsingTest, RealFieldsAndTheirSignificantDigits) {
    struct Case {
        const char *field;
        int ok;
        double value;
        int significant, noTrailing;
    } cases[] = {
        {"  0.30000000000000D+02", 1, 30.0, 14, 1},
        {"000.0120", 1, 0.012, 3, 2},
        {"0", 1, 0.0, 0, 0},
        {" -1.25e-1 ", 1, -0.125, 3, 3},
        {"1.5E", 0, 0, 0, 0},
        {"12 34", 0, 0, 0, 0},
        {"      ", 0, 0, 0, 0},
        {"1.2.3", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        double value = -1;
        int sig = -1, noTrail = -1;
        EXPECT_EQ(
            FieldToReal(c.field, static_cast<int>(std::strlen(c.field)), &value, &sig, &noTrail),
            c.ok)
            << c.field;
        if (!c.ok)
            continue;
        EXPECT_DOUBLE_EQ(value, c.value) << c.field;
        EXPECT_EQ(sig, c.significant) << c.field;
        EXPECT_EQ(noTrail, c.noTrailing) << c.field;
    }
    // The three outputs are optional; a caller may ask only whether the field is a number.
    EXPECT_EQ(FieldToReal("2.5", 3, nullptr, nullptr, nullptr), 1);
}

// Finds one step that both inputs divide. Nearly equal steps give the first, 10 and 30 give 30,
// and 2 and 3 give 6, which is neither input. Not every pair with a common multiple is accepted:
// 20 and 30 fail, as do 1.5 and 3. The order of the arguments makes no difference.
TEST(FieldParsingTest, ReconcileSteps) {
    struct Case {
        double a, b;
        int ok;
        double step;
    } cases[] = {
        {30, 30.0000000001, 1, 30},
        {1, 3, 1, 3},
        {2, 3, 1, 6},
        {3, 1, 1, 3},
        {10, 30, 1, 30},
        {30, 10, 1, 30},
        {20, 30, 0, 0},
        {1.5, 3, 0, 0},
        {0, 5, 0, 0},
    };
    for (const Case &c : cases) {
        double step = -1;
        EXPECT_EQ(ReconcileSteps(c.a, c.b, &step), c.ok) << c.a << " " << c.b;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(step, c.step) << c.a << " " << c.b;
        }
    }
}

TEST(FieldParsingTest, QuotedLabelsAndSignedIntegers) {
    const char line[] = "3 \"Open \"\"water\"\" area\" 0 0 255";
    int32_t index = 0;
    const char *rest = ParseSignedInt(line, &index);
    EXPECT_EQ(index, 3);
    char label[64];
    // Continues where the integer ended and skips to the opening quote; a doubled quote inside the
    // label stands for one.
    const char *after = ParseQuotedLabel(rest, label, sizeof label);
    EXPECT_STREQ(label, "Open \"water\" area");
    EXPECT_STREQ(after, " 0 0 255");
    // A label longer than the buffer is cut, and the position is still after its quote.
    char small[5];
    after = ParseQuotedLabel("\"abcdefgh\" 1", small, sizeof small);
    EXPECT_STREQ(small, "abcd");
    EXPECT_STREQ(after, " 1");
    // Without a quote: an empty label at the end; an unclosed label runs to the end.
    after = ParseQuotedLabel("no label", label, sizeof label);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(*after, '\0');
    after = ParseQuotedLabel("\"open", label, sizeof label);
    EXPECT_STREQ(label, "open");
    EXPECT_EQ(*after, '\0');
    EXPECT_STREQ(ParseSignedInt("  -42x", &index), "x");
    EXPECT_EQ(index, -42);
}

TEST(FieldParsingTest, TrimmingAndSwapping) {
    char text[] = "abc \t\x01  xyz";
    // Only the first 7 characters are the field. Blanks, the tab and the control character at its
    // end go, and the terminator now set after "abc" hides the xyz beyond the field.
    TrimField(text, 7);
    EXPECT_STREQ(text, "abc");
    char right[] = "value \r\n";
    // Returns the new length, and 0 for a null pointer.
    EXPECT_EQ(TrimRight(right), 5u);
    EXPECT_STREQ(right, "value");
    EXPECT_EQ(TrimRight(nullptr), 0u);
    uint16_t words[2] = {0x1234, 0xABCD};
    SwapBytes16(words, 2);
    EXPECT_EQ(words[0], 0x3412);
    EXPECT_EQ(words[1], 0xCDAB);
}

} // namespace
} // namespace ingest
