/*
 * Pins down the engine's small helpers with plain values and no table or grid: number text, result
 * codes that double as the last error, truncation to a step, and file names.
 */
#include "engine_frame.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatNumber, FiveSignificantDigitsCutNotRounded) {
    // 99999.99 tells cutting from rounding, which would give 100000. An integer part of six digits
    // still keeps one decimal.
    const struct {
        float value;
        const char *text;
    } cases[] = {{3.1415927f, "3.1415"},
                 {123456.789f, "123456.7"},
                 {0.5f, "0.5"},
                 {12.0f, "12"},
                 {-0.00001f, "-0.00001"},
                 {100000.0f, "100000"},
                 {0.0f, "0"},
                 {-42.125f, "-42.125"},
                 {99999.99f, "99999"},
                 {50.0f, "50"},
                 {0.0625f, "0.0625"},
                 {1234.5678f, "1234.5"}};
    for (const auto &c : cases) {
        char out[32];
        EXPECT_STREQ(census::FormatNumber(c.value, out), c.text) << c.value;
    }
    EXPECT_STREQ(census::FormatNumber(2.5f, nullptr), "2.5");
}

TEST(FinishEngineCall, ZeroLeavesTheLastErrorAndNumbersGetTheMark) {
    win::SetLastError(1234);
    EXPECT_EQ(census::FinishEngineCall(0), 0u);
    EXPECT_EQ(win::GetLastError(), 1234u);
    // 256 is 0x100. The mark 0x20000000 is added, and the marked code also becomes the last error.
    EXPECT_EQ(census::FinishEngineCall(256), 0x20000100u);
    EXPECT_EQ(win::GetLastError(), 0x20000100u);
    // A code that already has the mark, here with 3 in the bits from 12 up, passes unchanged.
    EXPECT_EQ(census::FinishEngineCall(0x20000191u | (3u << 12)), 0x20003191u);
}

TEST(SnapDown, TruncatesTowardZeroToTheStep) {
    EXPECT_NEAR(census::SnapDown(1.234567, 1e-5), 1.23456, 1e-12);
    EXPECT_NEAR(census::SnapDown(-1.234567, 1e-5), -1.23456, 1e-12);
    EXPECT_NEAR(census::SnapDown(17.5, 10), 10, 1e-12);
    // Rounding down would give -20 here.
    EXPECT_NEAR(census::SnapDown(-17.5, 10), -10, 1e-12);
}

TEST(Frame, DistanceExtensionsAndProgress) {
    EXPECT_DOUBLE_EQ(census::PlanarDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(census::ReplaceExtension("/tmp/a.b/~ov12.tmp", ".tab"), "/tmp/a.b/~ov12.tab");
    // The dot in the folder name a.b does not count as an extension, so the new one is appended.
    EXPECT_EQ(census::ReplaceExtension("/tmp/a.b/name", ".dat"), "/tmp/a.b/name.dat");
    EXPECT_EQ(census::ReplaceExtension("C:\\data\\x.TAB", "_problems.tab"),
              "C:\\data\\x_problems.tab");
    // A progress result of 1 means go on; 0 would cancel.
    EXPECT_EQ(census::DefaultProgress(50), 1);
}

} // namespace
