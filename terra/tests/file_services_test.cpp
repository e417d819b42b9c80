/*
 * Checks the small helpers for unit factors, the date text, temporary files and free disk space.
 * The last test redirects TMPDIR to its own folder so that it can tell where the temporary files
 * are made, then restores it.
 */
#include "file_services.h"
#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace {

TEST(FileServices, MetresPerUnitCode) {
    // The low byte of a code decides: 256 is read as 0 and gives 1608.0, 263 as 7 and gives 1.0.
    // Codes without a length give 0.0.
    struct Case {
        int16_t code;
        double metres;
    } cases[] = {{0, 1608.0}, {1, 1000.0}, {2, 0.02540005}, {3, 0.3048},    {4, 0.9144},
                 {5, 0.001},  {6, 0.01},   {7, 1.0},        {8, 0.3048006}, {9, 1852.0},
                 {30, 0.201}, {31, 20.1},  {32, 5.0292},    {64, 0.0},      {65, 0.0},
                 {128, 0.0},  {999, 0.0},  {256, 1608.0},   {263, 1.0},     {10, 0.0}};
    for (const Case &c : cases)
        EXPECT_EQ(terra::MetresPerUnit(c.code), c.metres) << c.code;
}

TEST(FileServices, DateTextIsTheRuntimesForm) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(terra::DateText(text), text);
    std::string date = text;
    // The C library's form ends in a line break; 24 characters mean that it is dropped.
    ASSERT_EQ(date.size(), 24u);
    EXPECT_TRUE(std::regex_match(
        date, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                         "Oct|Nov|Dec) [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
        << date;
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(date.substr(20), std::to_string(local.tm_year + 1900));
}

TEST(FileServices, TemporaryNamesAndFreeSpace) {
    terratest::TempDir dir;
    const char *old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", dir.Path().c_str(), 1);
    char first[260] = "";
    char second[260] = "";
    EXPECT_NE(ovGetTmpFileName(first), 0u);
    EXPECT_NE(ovGetTmpFileName(second), 0u);
    EXPECT_STRNE(first, second);
    // The first file exists when the second name is asked for, and both are left as empty files
    // under the folder.
    for (const char *name : {first, second}) {
        EXPECT_EQ(std::string(name).rfind(dir.Path() + "/~ov", 0), 0u) << name;
        EXPECT_EQ(terratest::ReadFile(name), "");
        EXPECT_TRUE(std::filesystem::exists(name));
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    std::string file = dir.File("grid.grd");
    EXPECT_EQ(ovCheckForDiskSpace(file.c_str(), 0), 1);
    EXPECT_EQ(ovCheckForDiskSpace(file.c_str(), 1024), 1);
    EXPECT_EQ(ovCheckForDiskSpace(nullptr, 0), 0);
}

} // namespace
