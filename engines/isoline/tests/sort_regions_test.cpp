// The nesting stage on band files written by hand, sound and damaged.
#include "isoline_test_support.h"

#include "ovwin/last_error.h"

namespace isoline_test {
namespace {

using SortRegionsTest = ContourTest;

// A band file: the header of a 21 x 21 node grid of cell 1 from (-1, -1), z 0..10.
struct BandFile {
    std::string bytes = std::string(1024, '\0');
    // Fields are packed without alignment: the double at 4 follows a float, the int32 at 42 a
    // uint16. The clause is copied without its terminator, which the zero bytes after it supply.
    BandFile() {
        Put(&bytes, 0, 1.0f);
        Put(&bytes, 4, 1.0);
        Put(&bytes, 12, -1.0);
        Put(&bytes, 20, -1.0);
        Put(&bytes, 28, 0.0f);
        Put(&bytes, 32, 10.0f);
        Put(&bytes, 36, uint16_t{21});
        Put(&bytes, 38, uint16_t{21});
        Put(&bytes, 40, uint16_t{0});
        std::memcpy(bytes.data() + 256, kPlaneClause, std::strlen(kPlaneClause));
    }
    // Nothing checks these against the records, so a test can state counts that do not fit them.
    void Counts(uint16_t levels, int32_t lines, int32_t points, int32_t longest) {
        Put(&bytes, 40, levels);
        Put(&bytes, 42, lines);
        Put(&bytes, 46, points);
        Put(&bytes, 50, longest);
    }
    // A record is the level, the line count, then for each line a point count and its points at 16
    // bytes each. One line of 5 points makes 4 + 4 + 4 + 80 = 92 bytes.
    void Record(float level, const std::vector<std::vector<Pt>> &lines) {
        Append(&bytes, level);
        Append(&bytes, static_cast<int32_t>(lines.size()));
        for (const auto &line : lines) {
            Append(&bytes, static_cast<int32_t>(line.size()));
            for (const Pt &p : line) {
                Append(&bytes, p.x);
                Append(&bytes, p.y);
            }
        }
    }
    void End() { Append(&bytes, 0x129E70C3u); }
};

// A closed square ring, counter-clockwise, from (x0, y0) to (x1, y1).
std::vector<Pt> Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The last entry is the upper end of the top band and has no record of its own in the files. The
// fourth argument comes back as the pen colour of the band that starts at the level: 7 for 2..6, 5
// for 6..10.
const ContourLevel kLevels[] = {Level(2, 1, 2, 7, 2, 8, 9), Level(6, 2, 2, 5, 3, 4, 1),
                                Level(10, -1, 0, 0)};

// Fits kLevels only, as the 3 is its length. The 0 keeps the limit of 30000 points in force; the
// test of that limit calls ovSortRegions itself to pass 1.
ApiErrorCode Sort(const std::string &band, const std::string &table) {
    return ovSortRegions(band.c_str(), table.c_str(), 3, kLevels, kPlaneClause, 0, nullptr);
}

TEST_F(SortRegionsTest, AHandWrittenFileOfTwoSquaresGivesABandWithAHoleAndOneToZmax) {
    BandFile f;
    f.Counts(2, 2, 10, 5);
    f.Record(2, {Square(2, 2, 16, 16)});
    f.Record(6, {Square(6, 6, 12, 12)});
    f.End();
    WriteBytes(Path("two.band"), f.bytes);
    ASSERT_EQ(Sort(Path("two.band"), Path("bands.tab")), 0u);
    const Table t = ReadTable(Path("bands.tab"));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].attributes, "2\t6");
    ASSERT_EQ(t.rows[0].parts.size(), 2u);
    // Rings come back clockwise from their leftmost point, offset by (x0, y0), the first
    // point not repeated.
    const std::vector<Pt> &outer = t.rows[0].parts[0];
    ASSERT_EQ(outer.size(), 4u);
    // The file says x = 2; with the origin at -1 and a cell size of 1 that becomes 2 - 1 = 1.
    EXPECT_EQ(outer[0].x, 1);
    EXPECT_EQ(outer[0].y, 1);
    EXPECT_GT(DoubledArea(outer), 0);
    EXPECT_DOUBLE_EQ(DoubledArea(outer) / 2, 14.0 * 14.0);
    // The 6 x 6 hole has a positive area like the outer ring, so both are wound the same way.
    EXPECT_DOUBLE_EQ(DoubledArea(t.rows[0].parts[1]) / 2, 36.0);
    EXPECT_EQ(t.rows[0].pen.colour, 7);
    EXPECT_EQ(t.rows[1].attributes, "6\t10");
    EXPECT_EQ(t.rows[1].parts.size(), 1u);
    EXPECT_EQ(t.rows[1].pen.colour, 5);
    EXPECT_TRUE(fs::exists(Path("two.band"))) << "the band file is the caller's";
}

TEST_F(SortRegionsTest, AHeaderWithoutLevelRecordsIsRefusedAndTheFileLeftInPlace) {
    BandFile f;
    // Promises three levels and four lines, yet the end marker follows the header at once.
    f.Counts(3, 4, 40, 12);
    f.End();
    WriteBytes(Path("empty.band"), f.bytes);
    // Cleared first, so that a code left by an earlier call cannot pass for this one.
    win::SetLastError(0);
    EXPECT_EQ(Sort(Path("empty.band"), Path("bands.tab")), 0x20A471DFu);
    EXPECT_EQ(win::GetLastError(), 0x20A471DFu);
    EXPECT_TRUE(fs::exists(Path("empty.band")));
    EXPECT_EQ(ReadBytes(Path("empty.band")), f.bytes);
}

// A closed ring round (x0, y0) to (x1, y1) of n points, its south side cut into pieces.
std::vector<Pt> LongSquare(double x0, double y0, double x1, double y1, int n) {
    // n - 4 points divide the south side, then three corners and the closing point follow; with n
    // = 20 and a side of 14 the pieces are 14 / 16 = 0.875 long. n must be at least 5, or the
    // start corner is missing and the ring stays open.
    std::vector<Pt> ring;
    for (int i = 0; i < n - 4; ++i)
        ring.push_back({x0 + (x1 - x0) * i / (n - 4), y0});
    for (const Pt &p : std::vector<Pt>{{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}})
        ring.push_back(p);
    return ring;
}

TEST_F(SortRegionsTest, DamagedFilesGiveACodeAndNeverAReadBeyondThem) {
    BandFile f;
    // The header's longest line is 20, so a second line claiming 20 points passes that test. Only
    // the bytes left after its count, 84 where 320 are needed, can refuse it.
    f.Counts(2, 2, 25, 20);
    f.Record(2, {LongSquare(2, 2, 16, 16, 20)});
    f.Record(6, {Square(6, 6, 12, 12)});
    f.End();
    const std::string sound = f.bytes;
    ASSERT_EQ(sound.size(), 1024 + 12 + 320 + 12 + 80 + 4u);
    const size_t firstLines = 1024 + 4, firstCount = 1024 + 8;
    // Skips the header, the whole first record and the level and line count of the second: 1364.
    // The point count sits there and the points start at 1368.
    const size_t secondCount = 1024 + 12 + 320 + 8;
    struct Case {
        const char *what;
        std::function<void(std::string *)> damage;
        ApiErrorCode code;
    } cases[] = {
        {"a line claims more points than the file holds",
         [&](std::string *b) { Put(b, secondCount, int32_t{20}); }, 0x20A4F1DFu},
        {"a line longer than the header's longest",
         [&](std::string *b) { Put(b, 50, int32_t{19}); }, 0x20A4F1DFu},
        {"a negative point count", [&](std::string *b) { Put(b, firstCount, int32_t{-5}); },
         0x20A4F1DFu},
        {"a line count beyond the file",
         [&](std::string *b) { Put(b, firstLines, int32_t{0x7FFFFFFF}); }, 0x20A4F1DFu},
        {"a negative line count", [&](std::string *b) { Put(b, firstLines, int32_t{-1}); },
         0x20A4F1DFu},
        {"negative pair counts", [&](std::string *b) { Put(b, 42, int32_t{-2}); }, 0x20A4F1DFu},
        {"a cell size of 0", [&](std::string *b) { Put(b, 4, 0.0); }, 0x20A4F1DFu},
        {"an origin that is no number", [&](std::string *b) { Put(b, 12, std::nan("")); },
         0x20A4F1DFu},
        {"cut inside a record", [&](std::string *b) { b->resize(secondCount + 4 + 40); },
         0x20A4F1DFu},
        {"cut inside a level value", [&](std::string *b) { b->resize(b->size() - 2); },
         0x20A4F1DFu},
        {"cut inside the header", [&](std::string *b) { b->resize(700); }, 0x20A4F1DFu},
        // Counts that misstate the records are no damage: the stores are sized by the file and
        // grow when they must.
        {"counts far beyond the file",
         [&](std::string *b) {
             Put(b, 42, int32_t{0x7FFFFFFF});
             Put(b, 46, int32_t{0x7FFFFFFF});
             Put(b, 50, int32_t{0x7FFFFFFF});
         },
         0u},
        {"fewer lines and points than the records hold",
         [&](std::string *b) {
             // The longest line stays at 20, so the records still pass that test.
             Put(b, 42, int32_t{0});
             Put(b, 46, int32_t{0});
         },
         0u},
        {"no end marker", [&](std::string *b) { b->resize(b->size() - 4); }, 0u},
    };
    // Each case damages a fresh copy of the sound file, so the damage does not add up. Where no
    // error is due, the table must still hold both bands.
    for (const Case &c : cases) {
        std::string bytes = sound;
        c.damage(&bytes);
        WriteBytes(Path("damaged.band"), bytes);
        win::SetLastError(0);
        const ApiErrorCode code = Sort(Path("damaged.band"), Path("bands.tab"));
        EXPECT_EQ(code, c.code) << c.what;
        if (code) {
            EXPECT_EQ(win::GetLastError(), code) << c.what;
        } else {
            EXPECT_EQ(ReadTable(Path("bands.tab")).rows.size(), 2u) << c.what;
        }
    }
}

TEST_F(SortRegionsTest, MoreRingsThanTheHeaderAllowsAreRefused) {
    BandFile f;
    std::vector<std::vector<Pt>> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(Square(1 + i, 1, 1.5 + i, 1.5));
    f.Counts(1, 1, 60, 5); // room for 10 rings only
    f.Record(2, many);
    f.End();
    WriteBytes(Path("many.band"), f.bytes);
    // A code of its own, apart from the 0x20A4F1DF of damaged files: the record here is well
    // formed, it just holds too many rings.
    EXPECT_EQ(Sort(Path("many.band"), Path("bands.tab")), 0x20A4E1DFu);
}

TEST_F(SortRegionsTest, SmallRingsAndDegenerateLinesAreDropped) {
    BandFile f;
    f.Counts(3, 8, 60, 5);
    // A triangle without its closing point, a line of one repeated point, a ring of zero area.
    f.Record(2, {Square(2, 2, 16, 16),
                 {{3, 3}, {4, 3}, {4, 4}},
                 {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
                 {{6, 6}, {7, 6}, {8, 6}, {7, 6}, {6, 6}}});
    f.Record(6, {Square(6, 6, 12, 12)});
    // Twice its area (2 * 0.000004) is below d * d of the pair 2..6 (0.0048^2): dropped.
    f.Record(8, {Square(13, 13, 13.002, 13.002), Square(7, 7, 11, 11)});
    f.End();
    WriteBytes(Path("small.band"), f.bytes);
    const ContourLevel levels[] = {Level(2), Level(6), Level(8), Level(10, -1, 0, 0)};
    ASSERT_EQ(ovSortRegions(Path("small.band").c_str(), Path("bands.tab").c_str(), 4, levels,
                            kPlaneClause, 0, nullptr),
              0u);
    const Table t = ReadTable(Path("bands.tab"));
    std::vector<std::string> rows;
    for (const Row &row : t.rows)
        rows.push_back(row.attributes + " " + std::to_string(row.parts.size()));
    // Each string is the band and its number of parts. Of the four lines of level 2 one survives,
    // and the tiny square of level 8 adds no part to any row.
    EXPECT_EQ(rows, (std::vector<std::string>{"2\t6 2", "6\t8 2", "8\t10 1"}));
}

TEST_F(SortRegionsTest, BandsOverThePointLimitStopTheRunAfterTheRowsBefore) {
    // The outer ring of 2..6 has 29999 points, its hole 4: over 30000 together.
    BandFile f;
    std::vector<Pt> big;
    // 29998 points on the south side and the four below make 30002. Without the repeated closing
    // point 30001 remain, over the limit even before the hole adds its 4.
    for (int i = 0; i < 29998; ++i)
        big.push_back({2 + 14.0 * i / 29998, 2});
    for (const Pt &p : std::vector<Pt>{{16, 2}, {16, 16}, {2, 16}, {2, 2}})
        big.push_back(p);
    f.Counts(2, 2, 40010, static_cast<int32_t>(big.size()));
    // 10 * 101 * 101 = 102010, where the constructor's 21 x 21 would give 4410.
    Put(&f.bytes, 36, uint16_t{101}); // room for 10 W H points
    Put(&f.bytes, 38, uint16_t{101});
    f.Record(2, {big});
    f.Record(6, {Square(6, 6, 12, 12)});
    f.End();
    WriteBytes(Path("big.band"), f.bytes);
    EXPECT_EQ(ovSortRegions(Path("big.band").c_str(), Path("small.tab").c_str(), 3, kLevels,
                            kPlaneClause, 0, nullptr),
              0x2002814Au);
    // The band over the limit is the first one, so the table can be read but has no rows.
    EXPECT_EQ(ReadTable(Path("small.tab")).rows.size(), 0u);
    ASSERT_EQ(ovSortRegions(Path("big.band").c_str(), Path("large.tab").c_str(), 3, kLevels,
                            kPlaneClause, 1, nullptr),
              0u);
    const Table t = ReadTable(Path("large.tab"));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].parts[0].size(), 30001u);
}

TEST_F(SortRegionsTest, WithoutTheirFilesTheStepsFailWithTheirOwnCodes) {
    EXPECT_EQ(Sort(Path("missing.band"), Path("bands.tab")), 0x20A2A102u);
    BandFile f;
    f.Counts(1, 2, 10, 5);
    f.Record(2, {Square(2, 2, 16, 16)});
    f.End();
    WriteBytes(Path("one.band"), f.bytes);
    const ApiErrorCode code = Sort(Path("one.band"), Path("missing/bands.tab"));
    // The code is checked in parts: the low 12 bits are fixed, while the 14 bits above them carry
    // a reason from the table library and need only be non-zero.
    EXPECT_EQ(code & 0xFFFu, 0x191u);
    EXPECT_NE(code >> 12 & 0x3FFF, 0u) << "the table library's reason";
}

} // namespace
} // namespace isoline_test
