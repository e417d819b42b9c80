// The DEM reader's inner parts: logical records however the file is broken into lines, and the
// cells filled between two raw rows of profiles.
#include "dem_blocks.h"
#include "dem_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ingest {
namespace {

// Writes the bytes to an unnamed temporary file and reads them back through DemRecordReader until
// it returns 0, so a test sees just the list of logical records.
std::vector<std::string> Records(const std::string &bytes) {
    std::FILE *f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // The reader works on the descriptor, beneath the C stream. Without the flush the bytes could
    // still sit in the stream's buffer, and the descriptor must then be put back to the start
    // before reading.
    std::fflush(f);
    ::lseek(fileno(f), 0, SEEK_SET);
    DemRecordReader reader(fileno(f));
    std::vector<std::string> out;
    // One byte more than a full record, for the terminator that the conversions to std::string
    // below depend on.
    char record[kDemRecordLength + 1];
    while (size_t n = reader.ReadDemRecord(record, kDemRecordLength)) {
        // The returned length must agree with the position of the terminator, also after trailing
        // blanks were cut.
        EXPECT_EQ(n, std::string(record).size());
        out.emplace_back(record);
    }
    // A return of 0 ends the loop both at the end of the file and on a read error; this check
    // tells the two apart.
    EXPECT_FALSE(reader.Failed());
    std::fclose(f);
    return out;
}

// A record ends at a line break or at 1024 characters, whichever comes first. Trailing blanks go,
// leading ones stay, and a record with nothing else in it is skipped. That is why a line break
// straight after a full record adds no empty one. The 5000 characters come back as four records of
// 1024 and a last one of 904.
TEST(DemRecords, EndAtLineBreaksOrAfter1024Characters) {
    const std::string a(1024, 'a'), b = std::string(1000, 'b') + std::string(24, ' ');
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> records;
    } cases[] = {
        {"fixed length", a + b + "cc", {a, std::string(1000, 'b'), "cc"}},
        {"CR LF", "one  \r\ntwo\r\n", {"one", "two"}},
        {"blank lines", "\n\n  one\n \t \n\r\ntwo", {"  one", "two"}},
        {"a full record then its line break", a + "\r\nx", {a, "x"}},
        {"blank 1024 characters", std::string(1024, ' ') + "x", {"x"}},
        {"4096 bytes and more",
         std::string(5000, 'z'),
         {std::string(1024, 'z'), std::string(1024, 'z'), std::string(1024, 'z'),
          std::string(1024, 'z'), std::string(904, 'z')}},
        {"empty", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Records(c.bytes), c.records) << c.what;
}

// Three profiles at two cells a step need (3 - 1) * 2 + 1 = 5 columns. Each raw value is scaled by
// 0.5 and raised by its own profile's datum: 10 gives 5, and 4 gives 2 - 5 = -3.
TEST(DemBlocks, RowsCarryTheProfilesAtTheirColumns) {
    const double datum[] = {0, 100, -5};
    const DemLattice lattice{3, 2, 1, 0.5, datum};
    const int16_t raw[] = {10, kDemVoid, 4};
    // Starts at 1, so a column between profiles that BuildDemRow left alone would differ from the
    // expected null.
    std::vector<float> row(lattice.Columns(), 1);
    BuildDemRow(lattice, raw, row.data());
    EXPECT_EQ(row, (std::vector<float>{5, kDemNullCell, kDemNullCell, kDemNullCell, -3}));
    // Elevations beyond a cell's range are no value rather than infinite.
    EXPECT_EQ(DemCell(30000, 1e300, 0), kDemNullCell);
    // A void is recognised by its raw value, so even scale 1 and datum 0 do not turn it into an
    // elevation.
    EXPECT_EQ(DemCell(kDemVoid, 1, 0), kDemNullCell);
}

// In "inside" the cell amid the corners 0, 4, 8 and 12 becomes 6, while cells that depend on the
// null corner stay null. In "thirds" the gap from 3 to 9 gets 5 and 7. A last row has no row after
// it, so its further rows are null.
TEST(DemBlocks, FillsAcrossAlongAndInside) {
    const double datum[] = {0, 0, 0};
    const float N = kDemNullCell;
    struct Case {
        const char *what;
        size_t sx, sy;
        std::vector<float> current, next; // Columns() cells; next empty for the last row
        std::vector<float> block;
    } cases[] = {
        {"across", 2, 1, {10, N, 20, N, 40}, {}, {10, 15, 20, 30, 40}},
        {"across a void", 2, 1, {10, N, N, N, 40}, {}, {10, N, N, N, 40}},
        {"along", 1, 2, {10, 20, 30}, {20, 40, N}, {10, 20, 30, 15, 30, N}},
        {"inside", 2, 2, {0, N, 4, N, 8}, {8, N, 12, N, N}, {0, 2, 4, 6, 8, 4, 6, 8, N, N}},
        {"last row", 1, 3, {1, 2, 3}, {}, {1, 2, 3, N, N, N, N, N, N}},
        {"thirds", 3, 1, {0, N, N, 3, N, N, 9}, {}, {0, 1, 2, 3, 5, 7, 9}},
    };
    for (const Case &c : cases) {
        const DemLattice lattice{3, c.sx, c.sy, 1, datum};
        const size_t width = lattice.Columns();
        ASSERT_EQ(c.current.size(), width) << c.what;
        // The block holds sy rows and only its first is given; 99 would show up in any cell the
        // fill forgot.
        std::vector<float> block(c.sy * width, 99);
        std::copy(c.current.begin(), c.current.end(), block.begin());
        DensifyDemBlock(lattice, c.next.empty() ? nullptr : c.next.data(), block.data());
        ASSERT_EQ(block.size(), c.block.size()) << c.what;
        for (size_t i = 0; i < block.size(); ++i)
            EXPECT_FLOAT_EQ(block[i], c.block[i]) << c.what << " cell " << i;
    }
}

} // namespace
} // namespace ingest
