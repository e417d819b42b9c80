/*
 * Checks the grid writer by the exact bytes and text it leaves on disk. ovCreateGrid checks its
 * arguments and returns a handle; a value range may be set before the first row, then rows or
 * blocks are written and metadata added, and ovFinishGridCreate or ovCancelGridCreate ends the
 * handle. The tests then read the .grd or .grc file, which is a 1024-byte header, the cell codes
 * and a tail, and the .tab text beside it. In numeric grids code 0 is null, and codes from 1 up
 * span the range of values.
 */
#include "grid_writer.h"

#include "bvcells/api_error.h"
#include "grid_file.h"

#include "ovwin/last_error.h"
#include "ovwin/row_pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ingest {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path) {
    // Binary mode keeps the line breaks as stored; the tests look for \r\n.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes out because fields sit at offsets such as 53, where a T could not be read
// through a pointer. The caller makes sure that the file reaches offset + sizeof(T).
template <typename T> T At(const std::string &bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class GridWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() /
               ("ovingest_writer_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The bounds follow from the size, 20 map units between cell centres both ways, so the cells
    // are square as the writer requires. The units are a code byte, here 0x41 or 65, followed by
    // their text.
    GridHandle Create(const char *clause, uint32_t kind, uint16_t ncols = 3, uint16_t nrows = 2,
                      const char *units = "\x41m") {
        return ovCreateGrid((dir_ / "g.tab").c_str(), clause, 0, 20 * (ncols - 1), 0,
                            20 * (nrows - 1), ncols, nrows, "grid", kind,
                            reinterpret_cast<const uint8_t *>(units), 0);
    }

    fs::path dir_;
};

TEST_F(GridWriterTest, RefusalsLeaveNoFile) {
    const char *clause = "CoordSys Earth Projection 1, 104";
    // The A is the code byte; the 32 characters after it are the text that is too long.
    const std::string longUnits = "A" + std::string(32, 'u');
    struct Case {
        const char *what;
        uint32_t kind;
        uint16_t ncols, nrows;
        const char *clause;
        const char *units;
        uint32_t number;
    } cases[] = {
        {"one column", 1, 1, 2, clause, "\x07", 0x10B},
        {"kind 3", 3, 3, 2, clause, "\x07", 0x10B},
        {"forbidden numeric bit", 1 | 0x4, 3, 2, clause, "\x07", 0x10B},
        {"forbidden classified bit", 2 | 0x10000000, 3, 2, clause, "\x07", 0x10B},
        {"clause with a line break", 1, 3, 2, "CoordSys Earth\r\nProjection 1, 104", "\x07", 0x10B},
        {"units text too long", 1, 3, 2, clause, longUnits.c_str(), 0x173},
        {"4 GB", 1, 65535, 65535, clause, "\x07", 0x17C},
    };
    for (const Case &c : cases) {
        // Square cells for every size: 20 map units a cell.
        GridHandle grid = ovCreateGrid((dir_ / "g.tab").c_str(), c.clause, 0, 20.0 * (c.ncols - 1),
                                       0, 20.0 * (c.nrows - 1), c.ncols, c.nrows, "grid", c.kind,
                                       reinterpret_cast<const uint8_t *>(c.units), 0);
        // Each refusal is a null handle with its number in the last error. The folder must still
        // be empty, so nothing may be left behind by a check that fails late.
        EXPECT_EQ(grid, nullptr) << c.what;
        EXPECT_EQ(win::GetLastError(), OV_API_ERROR(c.number)) << c.what;
        EXPECT_TRUE(fs::is_empty(dir_)) << c.what;
    }
    // 40 units over 3 columns is a cell of 20, but 30 units over 2 rows is a cell of 30; cells
    // that are not square are refused.
    EXPECT_EQ(ovCreateGrid((dir_ / "g.tab").c_str(), clause, 0, 40, 0, 30, 3, 2, "", 1, nullptr, 0),
              nullptr);
    EXPECT_EQ(win::GetLastError(), OV_API_ERROR(0x171));
    EXPECT_EQ(
        ovCreateGrid((dir_ / "quote\".tab").c_str(), clause, 0, 40, 0, 20, 3, 2, "", 1, nullptr, 0),
        nullptr);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// With no range set, codes cannot be worked out while rows arrive. The values wait until finish,
// when the lowest and highest are known.
TEST_F(GridWriterTest, ValuesKeptUntilFinishGetTheirRange) {
    GridHandle grid = Create("CoordSys Earth Projection 1, 104", 1);
    ASSERT_NE(grid, nullptr);
    // A header's worth of cells at full size from the start.
    EXPECT_EQ(fs::file_size(dir_ / "g.grd"), 1024u + 12u);
    // -2e37 marks a null; it must not become the lowest value of the range.
    const float north[3] = {10, -2e37f, 30}, south[3] = {40, 50, 60};
    // Rows may come in any order; the south row is written first.
    EXPECT_EQ(ovWriteGRDRow(grid, south, 1, 0, 3), 1);
    EXPECT_EQ(ovWriteGRDRow(grid, north, 0, 0, 3), 1);
    EXPECT_EQ(ovSetZRange(grid, 0, 100), 0) << "only before the first row";
    // The grid has rows 0 and 1 only.
    EXPECT_EQ(ovWriteGRDRow(grid, north, 2, 0, 3), 0);
    EXPECT_EQ(win::GetLastError(), OV_API_ERROR(OV_ERR_OUTSIDE));
    EXPECT_EQ(ovAddMetaData(grid, "\\Ov\\Creation Method", "OV2.1 GridImport"), 1);
    // A line break in a value, or an empty key, is refused without harm to the grid, which still
    // finishes.
    EXPECT_EQ(ovAddMetaData(grid, "key", "two\r\nlines"), 0);
    EXPECT_EQ(ovAddMetaData(grid, "", "value"), 0);
    EXPECT_EQ(ovFinishGridCreate(grid), 1);
    EXPECT_EQ(ovFinishGridCreate(grid), 0) << "a finished handle is gone";

    const std::string bytes = ReadFile(dir_ / "g.grd");
    ASSERT_EQ(bytes.size(), 1024u + 12u + 4u);
    EXPECT_EQ(bytes.substr(0, 5), "DOZE1");
    EXPECT_EQ(At<float>(bytes, 53), 10.0f);
    EXPECT_EQ(At<float>(bytes, 57), 60.0f);
    EXPECT_EQ(bytes.substr(93, 2), std::string("m\0", 2));
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x200]), 65);
    // A code is 1 + (value - 10) / 50 * 65534, rounded: 30 gives 26214.6 and so 26215, and 60
    // gives 65535. The second cell is null and gets 0.
    const uint16_t expected[6] = {1, 0, 26215, 39321, 52428, 65535};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(At<uint16_t>(bytes, 1024 + 2 * i), expected[i]) << i;
    const std::string tab = ReadFile(dir_ / "g.tab");
    EXPECT_NE(tab.find("\"\\IsReadOnly\" = \"FALSE\"\r\n\"\\Ov\\Creation Method\" = \"OV2.1 "
                       "GridImport\"\r\n\r\nend_metadata\r\n"),
              std::string::npos);
    EXPECT_NE(tab.find("1, 104\r\nUNITS \"degree\"\r\n"), std::string::npos);
}

// Staged values are encoded at finish in bands of rows on every thread: a grid of several
// bands gets the same bytes for any number of threads, 2- and 4-byte codes alike. The rows
// come from the south; the first one holds -0 and later ones 0, so the range keeps the -0
// that came first.
TEST_F(GridWriterTest, StagedGridsGetTheSameBytesOnEveryThreadCount) {
    const uint16_t ncols = 700, nrows = 300;
    for (uint32_t kind : {kGridNumeric, kGridNumeric | kGridWideCodes}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> grids;
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            // Sets the number of threads for the whole process, so it has to be put back to 0
            // after the loop.
            win::OverrideRowThreads(threads);
            GridHandle grid = Create("CoordSys Earth Projection 1, 104", kind, ncols, nrows);
            ASSERT_NE(grid, nullptr);
            std::vector<float> row(ncols);
            for (int r = nrows - 1; r >= 0; --r) {
                for (int c = 0; c < ncols; ++c) {
                    // Mixes nulls, NaN and infinities among values from 0 to 499.5. None of the
                    // three may reach the range, and since k = 0 is a multiple of 97, the very
                    // first cell is null.
                    const int k = r * ncols + c;
                    row[c] = k % 97 == 0   ? -2e37f
                             : k % 89 == 0 ? NAN
                             : k % 83 == 0 ? INFINITY
                                           : float(k % 1000) * 0.5f;
                }
                // -0 and 0 compare equal, so a bare comparison of band results could keep either
                // one. The sign bit checked below shows that the one written first won.
                row[5] = r == nrows - 1 ? -0.0f : 0.0f;
                ASSERT_EQ(ovWriteGRDRow(grid, row.data(), uint16_t(r), 0, ncols), 1) << r;
            }
            ASSERT_EQ(ovFinishGridCreate(grid), 1);
            grids.push_back(ReadFile(dir_ / "g.grd"));
        }
        win::OverrideRowThreads(0);
        const uint64_t codes = uint64_t(ncols) * nrows * (kind & kGridWideCodes ? 4 : 2);
        ASSERT_EQ(grids[0].size(), 1024u + codes + 4u);
        EXPECT_TRUE(std::signbit(At<float>(grids[0], 53)));
        EXPECT_EQ(At<float>(grids[0], 57), 499.5f);
        const size_t wide = kind & kGridWideCodes ? 4 : 2;
        EXPECT_EQ(grids[0].substr(1024, wide), std::string(wide, '\0')) << "a null first cell";
        // Compares with the grid made on one thread; i counts through 2, 3 and 8 threads.
        // EXPECT_TRUE keeps a mismatch from printing whole files.
        for (size_t i = 1; i < grids.size(); ++i)
            EXPECT_TRUE(grids[i] == grids[0]) << "thread count " << i;
    }
}

TEST_F(GridWriterTest, PresetRangeEqualValuesAndNonEarthBounds) {
    // The top bit of the kind asks for 4-byte codes, so six cells take 24 bytes.
    GridHandle grid = Create("CoordSys NonEarth Units \"m\" Bounds (0, 0) (0, 0)", 1 | 0x80000000u);
    ASSERT_NE(grid, nullptr);
    // A range with equal ends has no width to spread codes over and is refused; the handle stays
    // usable for the next call.
    EXPECT_EQ(ovSetZRange(grid, 5, 5), 0);
    EXPECT_EQ(ovSetZRange(grid, 0, 10), 1);
    const float row[6] = {0, 10, 20, 5, 5, 5};
    EXPECT_EQ(ovWriteGRDBlock(grid, row, 0, 0, 3, 2, 3), 1);
    EXPECT_EQ(ovFinishGridCreate(grid), 1);
    std::string bytes = ReadFile(dir_ / "g.grd");
    ASSERT_EQ(bytes.size(), 1024u + 24u + 4u);
    EXPECT_EQ(At<uint32_t>(bytes, 1024), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 1028), 4294967295u);
    EXPECT_EQ(At<uint32_t>(bytes, 1032), 4294967295u)
        << "a value beyond the range is held at its end";
    std::string tab = ReadFile(dir_ / "g.tab");
    // Bounds that are all 0 are replaced by the grid's extent widened by its own size on each
    // side: x from 0 to 40 becomes -40 to 80, and y from 0 to 20 becomes -20 to 40.
    EXPECT_NE(tab.find("Bounds (-40.000000, -20.000000) (80.000000, 40.000000)\r\nUNITS \"m\""),
              std::string::npos)
        << tab;

    grid = Create("CoordSys Earth Projection 1, 104", 1);
    const float same[6] = {7, 7, 7, 7, 7, 7};
    ASSERT_EQ(ovWriteGRDBlock(grid, same, 0, 0, 3, 2, 3), 1);
    ASSERT_EQ(ovFinishGridCreate(grid), 1);
    bytes = ReadFile(dir_ / "g.grd");
    EXPECT_EQ(At<float>(bytes, 53), 7.0f);
    // Equal values leave a range without width, so the stored maximum is raised above 7. Every
    // cell is then the minimum, which is code 1.
    EXPECT_GT(At<float>(bytes, 57), 7.0f);
    EXPECT_EQ(At<uint16_t>(bytes, 1024), 1);
}

// The projection chooser's NonEarth clause has no bounds, which the host does not open: it
// gets the same bounds as a clause whose bounds are all 0; bounds of its own stay.
TEST_F(GridWriterTest, NonEarthClausesWithoutBoundsGetTheWidenedExtents) {
    struct Case {
        const char *clause, *expected;
    };
    const Case cases[] = {
        {"CoordSys Nonearth Units \"m\"",
         "CoordSys Nonearth Units \"m\" Bounds (-40.000000, -20.000000) (80.000000, 40.000000)"},
        {"CoordSys NonEarth Units \"m\" Bounds (0, 0) (0, 0)",
         "CoordSys NonEarth Units \"m\" Bounds (-40.000000, -20.000000) (80.000000, 40.000000)"},
        {"CoordSys NonEarth Units \"m\" Bounds (-1, -2) (100, 200)",
         "CoordSys NonEarth Units \"m\" Bounds (-1, -2) (100, 200)"},
        {"CoordSys Earth Projection 1, 104", "CoordSys Earth Projection 1, 104"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        // Removed, so the text searched below can only come from this case's grid.
        fs::remove(dir_ / "g.tab");
        GridHandle grid = Create(c.clause, 1);
        ASSERT_NE(grid, nullptr);
        const float rows[6] = {1, 2, 3, 4, 5, 6};
        ASSERT_EQ(ovWriteGRDBlock(grid, rows, 0, 0, 3, 2, 3), 1);
        ASSERT_EQ(ovFinishGridCreate(grid), 1);
        // The match includes the line break and UNITS straight after the clause, so bounds added
        // where none belong would fail too.
        EXPECT_NE(ReadFile(dir_ / "g.tab").find(std::string(c.expected) + "\r\nUNITS"),
                  std::string::npos)
            << ReadFile(dir_ / "g.tab");
    }
}

TEST_F(GridWriterTest, ClassifiedGridsAndCancel) {
    GridHandle grid = Create("CoordSys Earth Projection 1, 104", 2);
    ASSERT_NE(grid, nullptr);
    ClassItem water{0, 1, "Water", 0, 0, 255};
    EXPECT_EQ(ovAddGRCDictItem(grid, &water), 1);
    // A classified grid stores class indexes and has no range to set.
    EXPECT_EQ(ovSetZRange(grid, 0, 1), 0);
    const uint16_t row[3] = {1, 0, 1};
    // Only row 0 is written; row 1 must come out as zeros.
    EXPECT_EQ(ovWriteGRCRow(grid, row, 0, 0, 3), 1);
    EXPECT_EQ(ovFinishGridCreate(grid), 1);
    const std::string bytes = ReadFile(dir_ / "g.grc");
    EXPECT_EQ(bytes.substr(0, 5), "DOZE8");
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x3FF]), OV_KIND_BYTE_INDEX);
    EXPECT_EQ(bytes.substr(1024, 6), std::string("\x01\x00\x01\x00\x00\x00", 6));
    // Dictionary: count 1, index 1, five bytes with the colour, label length and label, trailer.
    EXPECT_EQ(bytes.substr(1030),
              std::string("\x01\x00\x01\x00\x00\x00\x00\xFF\x00\x05\x00Water\0\0\0\0", 20));
    EXPECT_NE(ReadFile(dir_ / "g.tab").find("\"\\Ov\\Grid\" = \"Character\""), std::string::npos);

    // Without this, the table file of the classified grid would still be there and the last check
    // would fail.
    fs::remove(dir_ / "g.tab");
    grid = Create("CoordSys Earth Projection 1, 104", 1);
    ASSERT_NE(grid, nullptr);
    // Cancelling removes both the cells' file, which exists at full size from the start, and the
    // table file.
    EXPECT_EQ(ovCancelGridCreate(grid), 1);
    EXPECT_FALSE(fs::exists(dir_ / "g.grd"));
    EXPECT_FALSE(fs::exists(dir_ / "g.tab"));
}

} // namespace
} // namespace ingest
