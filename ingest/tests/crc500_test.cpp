// The CRC 500-metre reader through the library's reader list: the sheet name, the header's
// length and tile index, the two grids of an import with their classes, and cancelling.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// Position of this reader in the table filled by getImpFns; it has to follow that table's order.
constexpr int kCrc = 2;

// A sheet file: the index entries given as (row, column, record), then one 1024-byte tile
// per record from 7 on, word(record, column, row from the south) filling it.
struct Sheet {
    // r counts tiles northwards and c eastwards from the south-west corner. Records are numbered
    // from 1, and the first six hold the header, so 7 is the first tile.
    struct Entry {
        int r, c, record;
    };
    std::vector<Entry> index{{0, 0, 7}};
    int records = 7; // N
    // Record 7 gets 7000 to 7511, which stays below the null height 8191 and leaves the three
    // class bits at zero.
    std::function<uint16_t(int, int, int)> word = [](int k, int i, int j) {
        return uint16_t(k * 1000 + j * 16 + i);
    };
};

// Stores the high byte first. The position counts 16-bit words, not bytes: word 3071 is bytes 6142
// and 6143, the last two of the six header records.
void PutWord(std::string &s, size_t word, uint16_t v) {
    s[2 * word] = char(v >> 8);
    s[2 * word + 1] = char(v & 0xFF);
}

// Needs records to be at least 6, or the count below would be written past the end of the string.
// Index words not named in the sheet stay 0, which stands for no tile.
std::string SheetFile(const Sheet &sheet) {
    std::string s(size_t(sheet.records) * 1024, '\0');
    PutWord(s, 3071, uint16_t(sheet.records));
    // An index row takes 100 words after the first four, so entry (28, 89) is word 4 + 2800 + 89 =
    // 2893.
    for (const Sheet::Entry &e : sheet.index)
        PutWord(s, 4 + size_t(e.r) * 100 + size_t(e.c), uint16_t(e.record));
    // A record is 512 words, 32 rows of 16. Record 7 starts at word 6 * 512 = 3072, directly after
    // the header.
    for (int k = 7; k <= sheet.records; ++k)
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 16; ++i)
                PutWord(s, size_t(k - 1) * 512 + size_t(j) * 16 + size_t(i), sheet.word(k, i, j));
    return s;
}

class CrcReader : public ScratchTest {
protected:
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kCrc];
    }
    // The file name is a parameter because the sheet name in it decides both acceptance and
    // position. The record is filled with 0xAB first, so unwritten fields are noticed.
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info,
                      const std::string &name = "nk17.hgt") {
        WriteFile(P(name), bytes);
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(Reader()(1, info, P(name).c_str(), "", nullptr, nullptr));
    }
    // The reader gets a copy of the record, so nothing it writes there reaches the caller's
    // constant one. Without a record it gets null.
    uint32_t Import(const std::string &bytes, Recorded *recorded, const IMPORTINFO *info = nullptr) {
        WriteFile(P("nk17.hgt"), bytes);
        IMPORTINFO copy{};
        if (info)
            copy = *info;
        return uint32_t(Reader()(2, info ? &copy : nullptr, P("nk17.hgt").c_str(),
                                 P("out/").c_str(), Record, recorded));
    }
    // Reads the class grid back row by row, north row first. It returns an empty vector if the
    // grid can't be opened, which the caller catches by checking the size.
    std::vector<uint16_t> Classes(int cols, int rows) const {
        auto *grid =
            reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/nk17.hgt-st.grc").c_str(), nullptr));
        if (!grid)
            return {};
        std::vector<uint16_t> cells(size_t(cols) * rows);
        for (int r = 0; r < rows; ++r)
            ovReadGRCRow(grid, uint16_t(r), 0, uint16_t(cols), &cells[size_t(r) * cols]);
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        return cells;
    }
};

TEST_F(CrcReader, NamesASheet) {
    const std::string bytes = SheetFile({});
    IMPORTINFO info;
    EXPECT_EQ(Identify(bytes, &info, "nk17.hgt"), IMPORT_OK);
    EXPECT_EQ(Identify(bytes, &info, "NA01"), IMPORT_OK);
    // The contents are the same valid sheet each time, so only the name can cause the refusal:
    // zones 61 and 00, a letter X, a non-digit, three digits, a wrong first letter and a stray
    // character before the extension.
    for (const char *name : {"NK61", "NX17", "NK1A", "NK017", "NK00.hgt", "MK17.hgt", "nk17x.hgt"})
        EXPECT_EQ(Identify(bytes, &info, name), IMPORT_NOT_MINE) << name;
    // No file of this name was written. The name is a good one, so the answer is that it can't be
    // opened, not that it belongs to another reader.
    EXPECT_EQ(uint32_t(Reader()(1, &info, P("nk18.hgt").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(CrcReader, IdentifiesOneTile) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(SheetFile({}), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 4u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0x2u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 16u);
    EXPECT_EQ(+info.nrows, 32u);
    EXPECT_DOUBLE_EQ(info.xmin, 162500);
    // The extent runs between the outer points: 16 columns have 15 gaps, so 162500 + 15 * 500 =
    // 170000. The 32 rows likewise give 31 gaps.
    EXPECT_DOUBLE_EQ(info.xmax, 170000);
    EXPECT_DOUBLE_EQ(info.ymin, 4433000);
    EXPECT_DOUBLE_EQ(info.ymax, 4433000 + 31 * 500);
    EXPECT_DOUBLE_EQ(info.cellSize, 500);
    EXPECT_STREQ(info.description, "nk17");
    // The central meridian follows from the zone in the name: 17 * 6 - 183 = -81.
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 66, \"m\", -81, 0, 0.9996, 500000, 0");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    // 8191 is 13 bits all set, the width of the height part of a word.
    EXPECT_DOUBLE_EQ(info.nullValue, 8191);
    EXPECT_EQ(info.zero[0], 0);

    // The largest sheet: tiles at both far corners of the index.
    Sheet wide;
    wide.records = 8;
    // Neighbouring tiles share an edge, so a tile adds 15 columns and 31 rows: 90 * 15 + 1 = 1351
    // and 29 * 31 + 1 = 900.
    wide.index = {{0, 0, 7}, {28, 89, 8}};
    ASSERT_EQ(Identify(SheetFile(wide), &info, "nu60.hgt"), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 1351u);
    EXPECT_EQ(+info.nrows, 900u);
    EXPECT_DOUBLE_EQ(info.ymin, 8881500);
    // Zone 60 gives 60 * 6 - 183 = 177.
    EXPECT_NE(std::string(info.coordSys).find("\"m\", 177,"), std::string::npos);
}

TEST_F(CrcReader, RefusesABadLengthOrIndex) {
    struct Case {
        const char *what;
        // Changes the sheet before the file is built, while the next member changes the finished
        // bytes; a null one is skipped. Each case starts from the default sheet, which is accepted
        // elsewhere, so the single change is what gets it refused.
        std::function<void(Sheet &)> sheet;
        std::function<void(std::string &)> bytes;
    } cases[] = {
        {"one byte more", nullptr, [](std::string &s) { s += '\0'; }},
        {"one record less", nullptr, [](std::string &s) { s.resize(s.size() - 1024); }},
        {"short header", nullptr, [](std::string &s) { s.resize(6000); }},
        {"entry in the header", [](Sheet &sh) { sh.index = {{0, 0, 5}}; }, nullptr},
        {"entry beyond the file", [](Sheet &sh) { sh.index.push_back({3, 4, 8}); }, nullptr},
        {"no tile", [](Sheet &sh) { sh.index.clear(); }, nullptr},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        Sheet sheet;
        if (c.sheet)
            c.sheet(sheet);
        std::string bytes = SheetFile(sheet);
        if (c.bytes)
            c.bytes(bytes);
        EXPECT_EQ(Identify(bytes, &info), IMPORT_NOT_MINE) << c.what;
    }
}

TEST_F(CrcReader, ImportsHeightsAndClasses) {
    // Two tiles side by side sharing a column, one above the first; record 10 is in no entry.
    Sheet sheet;
    sheet.records = 10;
    sheet.index = {{0, 0, 7}, {0, 1, 8}, {1, 0, 9}};
    // Puts the class in the top three bits and the height in the low 13. Record 8 gets class 2 and
    // heights from 800, record 9 class 3 and heights from 900, so a cell tells which tile it came
    // from.
    sheet.word = [](int k, int i, int j) -> uint16_t {
        if (k == 7 && i == 3 && j == 2)
            return 0x7FFF; // no height, class 3
        return uint16_t((k - 6) << 13 | (k * 100 + j * 16 + i));
    };
    IMPORTINFO info;
    ASSERT_EQ(Identify(SheetFile(sheet), &info), IMPORT_OK);
    ASSERT_EQ(+info.ncols, 31u);
    ASSERT_EQ(+info.nrows, 63u);
    std::strcpy(info.description, "Sheet K17");
    info.nullValue = 5; // not taken
    Recorded recorded;
    ASSERT_EQ(Import(SheetFile(sheet), &recorded, &info), IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Reading CRC file nk17.hgt...",
                                        "Writing nk17.hgt.grd...", "Writing nk17.hgt-st.grc..."}));
    EXPECT_EQ(recorded.progress.front(), 0);
    // Entry 0 is the opening 0, so entry 4 belongs to the fourth record. Record 10 is counted
    // although no index entry uses it.
    EXPECT_EQ(recorded.progress[4], 100); // four records read
    // The last row is reported as 62 of 63, which integer division makes 98; the list doesn't end
    // in 100.
    EXPECT_EQ(recorded.progress.back(), 62 * 100 / 63);
    for (const char *file : {"nk17.hgt.grd", "nk17.hgt.tab", "nk17.hgt-st.grc", "nk17.hgt-st.tab"})
        EXPECT_TRUE(fs::exists(dir_ / "out" / file)) << file;

    const int cols = 31, rows = 63;
    const std::vector<float> z = GridCells(P("out/nk17.hgt.grd"), cols, rows);
    ASSERT_EQ(z.size(), size_t(cols * rows));
    // Turns a row counted from the south, as in the sheet, into one counted from the north, as in
    // the grid: 0 becomes row 62.
    auto at = [&](int x, int ySouth) { return z[size_t(rows - 1 - ySouth) * cols + x]; };
    // Allows for a height range of up to 2000 in 65534 steps, plus a margin; the real range of 711
    // gives finer steps.
    const float step = 2000.0f / 65534 + 0.01f;
    EXPECT_NEAR(at(0, 0), 700, step);
    EXPECT_NEAR(at(14, 30), 700 + 30 * 16 + 14, step);
    EXPECT_NEAR(at(14, 31), 900 + 14, step); // the shared row is the later tile's
    EXPECT_NEAR(at(15, 0), 800, step); // the shared column is the later tile's
    EXPECT_NEAR(at(30, 31), 800 + 31 * 16 + 15, step);
    EXPECT_NEAR(at(15, 62), 900 + 31 * 16 + 15, step);
    EXPECT_EQ(at(3, 2), OV_NULL_READ);
    EXPECT_EQ(at(16, 32), OV_NULL_READ); // outside every tile

    const std::vector<uint16_t> classes = Classes(cols, rows);
    ASSERT_EQ(classes.size(), size_t(cols * rows));
    auto classAt = [&](int x, int ySouth) { return classes[size_t(rows - 1 - ySouth) * cols + x]; };
    EXPECT_EQ(classAt(0, 0), 1);
    // The cell without a height keeps its class, since 0x7FFF holds 3 above the 13 height bits.
    EXPECT_EQ(classAt(3, 2), 3);
    EXPECT_EQ(classAt(15, 0), 2);
    // Row 40 lies in the upper tile, record 9, whose class is 9 - 6 = 3.
    EXPECT_EQ(classAt(0, 40), 3);
    EXPECT_EQ(classAt(16, 32), 0);

    auto *grid =
        reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/nk17.hgt-st.grc").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->description, "Sheet K17");
    struct Expected {
        const char *label;
        int red, green, blue;
    } expected[] = {{"tree cover", 0, 80, 40},   {"bare ground", 128, 64, 0},
                    {"fresh water", 0, 255, 255}, {"suburban", 255, 176, 176},
                    {"marsh", 0, 255, 0},         {"seawater", 0, 0, 255},
                    {"urban core", 128, 128, 128}};
    // Seven is what three bits can number once 0 is kept for cells without a class.
    ASSERT_EQ(+grid->classDictionary->classCount, 7);
    for (int i = 0; i < 7; ++i) {
        char label[64];
        ClassDictItem item{0, 0, 0, label};
        ASSERT_EQ(ovGetGRCDictItem(grid, uint16_t(i + 1), &item), 0u);
        EXPECT_STREQ(label, expected[i].label);
        EXPECT_EQ(item.red, expected[i].red) << expected[i].label;
        EXPECT_EQ(item.green, expected[i].green) << expected[i].label;
        EXPECT_EQ(item.blue, expected[i].blue) << expected[i].label;
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/nk17.hgt.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_DOUBLE_EQ(grid->numericInfo->zMin, 700);
    // The top corner of record 9 gives 1411. The null 8191 must not count, nor record 10, whose
    // heights would reach 1511.
    EXPECT_DOUBLE_EQ(grid->numericInfo->zMax, 900 + 31 * 16 + 15);
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "metres");
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(CrcReader, CancelLeavesNoGrid) {
    Sheet sheet;
    sheet.records = 9;
    // Three tiles in one row make a grid 32 rows high, which fixes the number of progress calls
    // below.
    sheet.index = {{0, 0, 7}, {0, 1, 8}, {0, 2, 9}};
    WriteFile(P("nk17.hgt"), SheetFile(sheet));
    // Progress calls: 0, three records, 0, 32 height rows, 0, 32 class rows.
    for (int call : {3, 10, 50}) {
        CancelAtCall cancel{call};
        EXPECT_EQ(uint32_t(Reader()(2, nullptr, P("nk17.hgt").c_str(), P("out/").c_str(),
                                    CancelAtCall::Callback, &cancel)),
                  IMPORT_CANCELLED)
            << call;
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << call;
    }
}

} // namespace
} // namespace ingest_test
