// The Swedish land-survey reader, called in-process (no export hands it out): the header and
// its counts, the grid of an import with its nulls and units, failures, and that the library
// never offers it a file. Also the unlisted reader that knows no file.
#include "grid_file.h"
#include "reader_frame.h"
#include "recorded_callback.h"

#include "ovingest/ovingest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ingest {
namespace {

namespace fs = std::filesystem;
using ingest_test::Record;
using ingest_test::Recorded;

struct Area {
    std::string first = "-FIL area";
    double south = 2000, north = 2050, west = 1000, east = 1100;
    std::string cellLine = "CELL 50 50", line12 = "XY 0 0";
    // Heights from the south row up, west to east.
    std::vector<std::string> heights = {"1", "2", "3", "4", "-9999.9", "6"};
};

// Seventeen significant digits bring a double back exactly, which a width such as 999.99999 needs.
// Whole numbers print without a decimal point, so tests can search the text for "2053 1100".
std::string Text(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string AreaFile(const Area &a) {
    std::string s = a.first + "\n" + "2\n3\n4\n5\n";
    s += Text(a.south + 5) + " " + Text(a.west - 7) + "\n"; // both edges named again below
    s += Text(a.north) + " " + Text(a.west) + "\n";
    s += Text(a.north + 3) + " " + Text(a.east) + "\n";
    s += Text(a.south) + " " + Text(a.east) + "\n";
    s += "10\n" + a.cellLine + "\n" + a.line12 + "\n13\n";
    // Each point line carries the same "1 2" before its height, so the cell positions the tests
    // expect can come only from the order of the lines. These lines end in CR LF while the header
    // lines end in LF.
    for (const std::string &z : a.heights)
        s += "1 2 " + z + "\r\n";
    return s;
}

// The cells of a numeric grid file, rows from the north; null cells as OV_NULL_READ.
std::vector<float> GridValues(const fs::path &grd, cells::GridFileHeader *header) {
    // A missing or short file gives an empty vector, so callers must check the size before they
    // index. The header is filled as soon as its own bytes are there, even if the cells are cut
    // short.
    std::ifstream in(grd, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < sizeof *header)
        return {};
    std::memcpy(header, bytes.data(), sizeof *header);
    // The cast comes before the product so that the multiplication is done in size_t.
    const size_t n = size_t(header->ncols) * header->nrows;
    if (bytes.size() < sizeof *header + 2 * n)
        return {};
    // Cells are two-byte codes spread between the header's zMin and zMax, so the precision of a
    // decoded height depends on the range of the grid.
    const cells::CodeDecoderF decode(header->zMin, header->zMax, 2);
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = decode(cells::LoadCode(
            reinterpret_cast<const uint8_t *>(bytes.data()) + sizeof *header + 2 * i, 2));
    return values;
}

class SwedishReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel out of each other's
        // directories.
        dir_ = fs::temp_directory_path() /
               ("ovingest_swedish_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id would otherwise make the checks
        // for an empty out directory fail.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string &relative) const { return (dir_ / relative).string(); }
    uint32_t Identify(const std::string &text, IMPORTINFO *info) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and closed before the reader opens the file.
        std::ofstream(dir_ / "area.txt", std::ios::binary) << text;
        // The filler makes a field that the reader leaves unset show up as a wrong value instead
        // of passing as zero.
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(ReadSwedish(1, info, P("area.txt").c_str(), "", nullptr, nullptr));
    }
    // With no info the reader has just the file to go by; a test passes a record to see which of
    // the caller's values are used.
    uint32_t Import(const std::string &text, Recorded *recorded, IMPORTINFO *info = nullptr) {
        std::ofstream(dir_ / "area.txt", std::ios::binary) << text;
        return uint32_t(ReadSwedish(2, info, P("area.txt").c_str(), P("out").c_str(), Record,
                                    recorded));
    }
    fs::path dir_;
};

TEST_F(SwedishReader, IdentifiesTheHeader) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(AreaFile({}), &info), IMPORT_OK);
    // Unary plus yields a temporary, so the macro binds no reference to the field, and a
    // byte-sized field would print as a number.
    EXPECT_EQ(+info.typeId, 9u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.reserved, 0u);
    EXPECT_EQ(+info.supplyMask, 0x9u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    // The counts are the extent over the cell, cut to a whole number, plus one: 100 / 50 + 1 = 3
    // columns, and 53 / 50 = 1.06 gives 2 rows.
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 2u);
    // The later corner line stands: west from line 7, north from 8, south and east from 9.
    EXPECT_DOUBLE_EQ(info.xmin, 1000);
    EXPECT_DOUBLE_EQ(info.xmax, 1100);
    EXPECT_DOUBLE_EQ(info.ymin, 2000);
    EXPECT_DOUBLE_EQ(info.ymax, 2053);
    EXPECT_DOUBLE_EQ(info.cellSize, 50);
    EXPECT_STREQ(info.description, "Converted from area.txt");
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 112, \"m\", 15.8082777778, 0, 1, 1500000, 0");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    // This is -9999.9 rounded to the nearest float; a null value kept in double precision would
    // not compare equal.
    EXPECT_EQ(double(info.nullValue), -9999.900390625);
    EXPECT_EQ(info.zero[255], 0);

    struct Case {
        double width;
        uint32_t ncols;
    } widths[] = {{1500, 31}, {999.99999, 20}, {49.9, 1}};
    // 999.99999 / 50 is just under 20 and gives 20 columns, where rounding would give 21. A width
    // below one cell still gives one column.
    for (const Case &c : widths) {
        Area a;
        a.east = a.west + c.width;
        ASSERT_EQ(Identify(AreaFile(a), &info), IMPORT_OK) << c.width;
        EXPECT_EQ(+info.ncols, c.ncols) << c.width;
    }
}

TEST_F(SwedishReader, RefusesOtherHeaders) {
    struct Case {
        const char *what;
        void (*change)(Area &);
    } cases[] = {
        {"lower case", [](Area &a) { a.first = "-fil area"; }},
        {"one word", [](Area &a) { a.first = "-FIL"; }},
        {"two cell sizes", [](Area &a) { a.cellLine = "CELL 50 25"; }},
        {"one cell size", [](Area &a) { a.cellLine = "CELL 50"; }},
        {"no word before the cell", [](Area &a) { a.cellLine = "50 50"; }},
        {"line 12 short", [](Area &a) { a.line12 = "XY 0"; }},
        {"too many columns", [](Area &a) { a.east = a.west + 50.0 * 70000; }},
        {"east of west", [](Area &a) { a.east = a.west - 100; }},
        {"cell 0", [](Area &a) { a.cellLine = "CELL 0 0"; }},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        // A fresh Area for each case keeps one change from leaking into the next.
        Area a;
        c.change(a);
        EXPECT_EQ(Identify(AreaFile(a), &info), IMPORT_NOT_MINE) << c.what;
    }
    std::string corner = AreaFile({});
    corner.replace(corner.find("2053 1100"), 9, "2053 east");
    EXPECT_EQ(Identify(corner, &info), IMPORT_NOT_MINE);
    EXPECT_EQ(Identify("-FIL area\n", &info), IMPORT_NOT_MINE);
    EXPECT_EQ(uint32_t(ReadSwedish(1, &info, P("none.txt").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(SwedishReader, ImportsTheGridNorthRowFirst) {
    Area a;
    a.north = 2050;
    Recorded recorded;
    std::string text = AreaFile(a);
    text.replace(text.find("2053 1100"), 4, "2050");
    ASSERT_EQ(Import(text, &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Reading area.txt...", "Writing area.txt.grd..."}));
    // Reading reports 0, then 50 and 100 as its two rows are done. Writing reports 0, then 0 and
    // 50 for its two rows, so no 100 closes it.
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 50, 100, 0, 0, 50}));
    cells::GridFileHeader header;
    const std::vector<float> z = GridValues(dir_ / "out/area.txt.grd", &header);
    ASSERT_EQ(z.size(), 6u);
    // Heights 1 to 6 span 5 over 65534 code steps; the extra 1e-4 allows for float rounding.
    const float step = 5.0f / 65534 + 1e-4f;
    // The file gives 1 2 3 for the south row and 4, null, 6 for the north row, and the grid stores
    // the north row first.
    EXPECT_NEAR(z[0], 4, step);
    EXPECT_EQ(z[1], OV_NULL_READ); // -9999.9 is null
    EXPECT_NEAR(z[2], 6, step);
    EXPECT_NEAR(z[3], 1, step);
    EXPECT_NEAR(z[5], 3, step);
    EXPECT_EQ(+header.zUnitsCode, 7);
    EXPECT_STREQ(header.zUnitsText, "metres");
    std::ifstream tab(dir_ / "out/area.txt.tab", std::ios::binary);
    const std::string tabText(std::istreambuf_iterator<char>(tab), {});
    EXPECT_NE(tabText.find("\"\\Ov\\Creation Method\" = \"OV2.1 GridImport Swedish National "
                           "Landsurvey Format\""),
              std::string::npos);
}

TEST_F(SwedishReader, TakesOnlyTheCallersUnits) {
    std::string text = AreaFile({});
    text.replace(text.find("2053 1100"), 4, "2050");
    IMPORTINFO info;
    ASSERT_EQ(Identify(text, &info), IMPORT_OK);
    info.unitsCode = 3;
    std::strcpy(info.unitsName, "feet");
    std::strcpy(info.description, "not taken");
    // The two masks differ in bit 0x8 alone, so a change of units between the passes comes from
    // that bit.
    for (uint32_t given : {0xFE00000Fu, 0xFE000007u}) {
        info.givenMask = given;
        Recorded recorded;
        // Without this, a grid left by the first pass could be read as the result of the second.
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        ASSERT_EQ(Import(text, &recorded, &info), IMPORT_OK);
        cells::GridFileHeader header;
        ASSERT_EQ(GridValues(dir_ / "out/area.txt.grd", &header).size(), 6u);
        const bool feet = given & IMPORT_VALUE_ZUNITS;
        EXPECT_EQ(+header.zUnitsCode, feet ? 3 : 7);
        EXPECT_STREQ(header.zUnitsText, feet ? "feet" : "metres");
        // The caller's description is ignored under both masks; the one made from the file name
        // stands.
        EXPECT_STREQ(header.description, "Converted from area.txt");
    }
}

TEST_F(SwedishReader, FailuresAndCancelLeaveNoGrid) {
    std::string good = AreaFile({});
    good.replace(good.find("2053 1100"), 4, "2050");
    struct Case {
        const char *what;
        std::string text;
        uint32_t word;
    } cases[] = {
        {"a point line without a height", good.substr(0, good.rfind("1 2 6")) + "1 2\n", 0x80000202u},
        {"a point missing", good.substr(0, good.rfind("1 2 6")), 0x80000202u},
    };
    for (const Case &c : cases) {
        Recorded recorded;
        EXPECT_EQ(Import(c.text, &recorded), c.word) << c.what;
        // The directory must be empty, so neither a partial grid nor a tab file may stay behind
        // after a failure.
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << c.what;
    }
    // Progress calls: 0, two rows read, 0, two rows written.
    std::ofstream(dir_ / "area.txt", std::ios::binary) << good;
    // Call 2 falls in the reading and call 5 in the writing, so both phases are cancelled once.
    for (int call : {2, 5}) {
        ingest_test::CancelAtCall cancel{call};
        EXPECT_EQ(ReadSwedish(2, nullptr, P("area.txt").c_str(), P("out").c_str(),
                              ingest_test::CancelAtCall::Callback, &cancel),
                  0x80000100u)
            << call;
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << call;
    }
    // A header that claims far more points than the file holds.
    Area huge;
    // The header asks for 60001 columns and as many rows, about 3.6 billion points, while the file
    // holds six. The answer is the same word as for one missing point.
    huge.east = huge.west + 50.0 * 60000;
    huge.north = huge.south + 50.0 * 60000;
    Recorded recorded;
    EXPECT_EQ(Import(AreaFile(huge), &recorded), 0x80000202u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(SwedishReader, IsNeverOfferedAFile) {
    std::string text = AreaFile({});
    text.replace(text.find("2053 1100"), 4, "2050");
    std::ofstream(dir_ / "area.txt", std::ios::binary) << text;
    EXPECT_STREQ(ovGetImpTypeName(9), "Swedish");
    const ImportReader *table = nullptr;
    // The low 16 bits of the result are the number of entries in the table.
    const uint32_t count = GetImpFns(&table) & 0xFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(table[i], &ReadSwedish) << i;
        EXPECT_NE(table[i], &ReadUnlisted) << i;
    }
    IMPORTINFO info{};
    // The same file that ReadSwedish accepts directly must fail here, for identification and for
    // import.
    EXPECT_NE(ovImport(1, &info, P("area.txt").c_str(), "", nullptr, nullptr), IMPORT_OK);
    EXPECT_NE(ovImport(2, &info, P("area.txt").c_str(), P("out").c_str(), nullptr, nullptr),
              IMPORT_OK);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(SwedishReader, TheUnlistedReaderKnowsNoFile) {
    std::string text = AreaFile({});
    std::ofstream(dir_ / "area.txt", std::ios::binary) << text;
    IMPORTINFO info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(ReadUnlisted(1, &info, P("area.txt").c_str(), "", nullptr, nullptr),
              IMPORT_NOT_MINE);
    const IMPORTINFO zero{};
    // Identification must clear every byte of the record even though it refuses the file.
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(ReadUnlisted(2, &info, P("area.txt").c_str(), P("out").c_str(), nullptr, nullptr),
              IMPORT_NOT_MINE);
    EXPECT_EQ(+info.typeId, 0xABABABABu); // import leaves the record alone
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

} // namespace
} // namespace ingest
