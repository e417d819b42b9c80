// ArrangeData: a PointFile into a TTable, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bvterra/point_file.h"
#include "point_file_writer.h"
#include "ovnumerics/table.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, named after the test and the run's seed and removed with
// its contents afterwards, so tests do not meet each other's files.
class ArrangeDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovnumerics_table_" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A point file of the given records; `count` overrides the header's count, and the
    // header's xmax lies `xmaxLess` below the records' own.
    std::string Write(const std::vector<PointRecord> &records, int32_t count,
                      const char *magic = "DOZE.", size_t cut = 0, double xmaxLess = 0) {
        std::string bytes = ovtest::PointFileBytes(records, {});
        bytes.replace(0, 5, magic, 5);
        // The header is patched in place at the field's offset, with the length of the file
        // unchanged. The count can thus disagree with the records that follow.
        bytes.replace(offsetof(PointFileHeader, count), sizeof count,
                      reinterpret_cast<const char *>(&count), sizeof count);
        double xmax = 0;
        // Copied out and back as bytes, since the string's buffer promises no alignment for a
        // double.
        std::memcpy(&xmax, bytes.data() + offsetof(PointFileHeader, xmax), sizeof xmax);
        xmax -= xmaxLess;
        bytes.replace(offsetof(PointFileHeader, xmax), sizeof xmax,
                      reinterpret_cast<const char *>(&xmax), sizeof xmax);
        // Shortened last, after the header has been patched, so the cut takes bytes from the end
        // only.
        bytes.resize(bytes.size() - cut);
        // The running number keeps the files of one test apart; the failure cases write all of
        // theirs before the first is read.
        const std::string path = (dir_ / ("points" + std::to_string(files_++) + ".bin")).string();
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    fs::path dir_;
    int files_ = 0;
};

TEST_F(ArrangeDataTest, ThreePointsInFileOrder) {
    const std::vector<PointRecord> records = {{1.5, 2.5, 3.5f}, {-4, 5, 6}, {7, -8, -9.25f}};
    char header[OV_POINT_FILE_HEADER_SIZE];
    TTable table;
    ASSERT_EQ(ArrangeData(Write(records, 3).c_str(), header, &table), 0);
    EXPECT_EQ(std::memcmp(header, "DOZE.", 5), 0);
    ASSERT_EQ(table.count, 3);
    for (int i = 0; i < 3; ++i) {
        const PointRecord r = records[static_cast<size_t>(i)]; // packed: read by copy
        // EXPECT_EQ takes its arguments by reference, which a packed field cannot give, so the
        // fields go into plain locals first. The comparison is exact: values must arrive
        // unrounded.
        const double x = r.x, y = r.y;
        const float z = r.z;
        EXPECT_EQ(table.x[i], x);
        EXPECT_EQ(table.y[i], y);
        EXPECT_EQ(table.z[i], z);
    }
    EXPECT_EQ(table.blank, -999999.0f);
    EXPECT_EQ(table.reserved, 0);
    EXPECT_EQ(table.names, nullptr);
    EXPECT_EQ(table.title, nullptr);
    DeleteTable(&table);
    // DeleteTable clears the pointers it releases, which is what makes the second call harmless.
    EXPECT_EQ(table.x, nullptr);
    DeleteTable(&table); // null arrays are accepted
}

TEST_F(ArrangeDataTest, NoPointsGiveAnEmptyTable) {
    TTable table;
    // The header buffer is optional: null is accepted. A count of 0 succeeds and leaves the arrays
    // null instead of allocating empty ones.
    ASSERT_EQ(ArrangeData(Write({}, 0).c_str(), nullptr, &table), 0);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.x, nullptr);
    EXPECT_EQ(table.z, nullptr);
    DeleteTable(&table);
}

TEST_F(ArrangeDataTest, FailuresAndTheirCodes) {
    const std::vector<PointRecord> two = {{1, 2, 3}, {4, 5, 6}};
    // Three codes are told apart: 0x20000102 for a file that is not there, 0x20000104 for a wrong
    // magic or a negative count, and 0x20000103 for contents that are too short or damaged. The
    // extent check is strict: with xmax at 4 - 1e-9, a record at x = 4 is refused.
    struct Case {
        const char *what;
        std::string path;
        int32_t result;
    } cases[] = {
        {"missing file", (dir_ / "absent.bin").string(), 0x20000102},
        {"other magic", Write(two, 2, "DOZE1"), 0x20000104},
        {"header cut short", Write({}, 0, "DOZE.", 8 + 100), 0x20000103},
        {"file shorter than its count", Write(two, 1000000), 0x20000103},
        {"last record cut", Write(two, 2, "DOZE.", 8 + 1), 0x20000103},
        {"negative count", Write(two, -5), 0x20000104},
        // Damaged records: no number, or outside the extents the writer took from them.
        {"x not a number", Write({{1, 2, 3}, {std::nan(""), 5, 6}}, 2), 0x20000103},
        {"y infinite", Write({{1, HUGE_VAL, 3}, {4, 5, 6}}, 2), 0x20000103},
        {"z not a number", Write({{1, 2, 3}, {4, 5, std::nanf("")}}, 2), 0x20000103},
        {"a record beyond xmax", Write(two, 2, "DOZE.", 0, 1e-9), 0x20000103},
        {"a record 7e95 out", Write({{1, 2, 3}, {7e95, 5, 6}}, 2, "DOZE.", 0, 7e95 - 4),
         0x20000103},
    };
    for (Case &c : cases) {
        TTable table;
        // Filled with a non-zero pattern so that the null x and zero count checked below can only
        // come from ArrangeData, which must reset the table on failure too.
        std::memset(&table, 0x5A, sizeof table);
        const std::string path = c.path;
        EXPECT_EQ(ArrangeData(path.c_str(), nullptr, &table), c.result) << c.what;
        EXPECT_EQ(table.x, nullptr) << c.what;
        EXPECT_EQ(table.count, 0) << c.what;
    }
    // Null arguments have a result of their own, -1, outside the file error codes.
    EXPECT_EQ(ArrangeData(nullptr, nullptr, nullptr), -1);
}

} // namespace
