// The MIG reader through the library's reader list and the host's grid-handler stand-in,
// found through the host's program directory in the registry: no handler, the signature,
// the handler's record, and an import with its nulls and colour inflections.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"
#include "ovwin/registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// An index into the table that GetImpFns hands out, not a type id: this reader reports typeId 12.
constexpr int kMig = 6;
constexpr const char *kHostKey = "SOFTWARE\\MapInfo\\MapInfo\\Professional";

// The defaults form one consistent grid that the reader accepts, and each test changes only what
// it is about. Three columns from 100 to 120 make a spacing of 20 / 2 = 10, and two rows at that
// spacing fit 500 to 510 exactly.
struct MigGrid {
    std::string signature = "grid9";
    std::string columns = "3", rows = "2";
    std::string extents = "100 120 500 510";
    std::string clause = "CoordSys Earth Projection 1, 104";
    // Each entry is a value and a colour with red in the high byte and blue in the low one:
    // 0x00FF0000 comes back from the written grid as 255, 0, 0.
    std::vector<std::string> inflections = {"0 0x00FF0000", "100 0x000000FF"};
    // The star is the null cell. The first line is the north row, which GridCells returns first.
    std::string cells = "1 2 3\n4 * 100\n";
};

std::string MigFile(const MigGrid &g) {
    std::string s = g.signature + "\ncolumns " + g.columns + "\nrows " + g.rows + "\nextents " +
                    g.extents + "\n";
    // An empty clause leaves the whole line out instead of writing a bare keyword.
    if (!g.clause.empty())
        s += "coordsys " + g.clause + "\n";
    for (const std::string &i : g.inflections)
        s += "inflection " + i + "\n";
    return s + "cells\n" + g.cells;
}

// Removes only the value and leaves the key. When the key cannot be opened there is nothing to
// remove, and that is not an error.
void ForgetProgramDirectory() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kHostKey, &key) == 0) {
        win::RegDeleteValue(key, "ProgramDirectory");
        win::RegCloseKey(key);
    }
}

class MigReader : public ScratchTest {
protected:
    // The host's value as it was is put back afterwards.
    void SetUp() override {
        ScratchTest::SetUp();
        // Read before the write below replaces it; the order matters because TearDown has no other
        // copy.
        hadDirectory_ = win::RegReadString(kHostKey, "ProgramDirectory", &oldDirectory_);
        ASSERT_TRUE(win::RegWriteString(kHostKey, "ProgramDirectory", OV_GRID_HANDLER_DIR));
    }
    void TearDown() override {
        // Deleting first covers both endings: a value that was absent before the test ends absent,
        // and the number one test stores does not linger. The old text is then written back if
        // there was any.
        ForgetProgramDirectory();
        if (hadDirectory_)
            win::RegWriteString(kHostKey, "ProgramDirectory", oldDirectory_);
        ScratchTest::TearDown();
    }
    bool hadDirectory_ = false;
    std::string oldDirectory_;
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kMig];
    }
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info) {
        WriteFile(P("a.mig"), bytes);
        // The fill makes a field the reader forgets to set visible. Over a zeroed record, the
        // checks for an empty unitsName or a zero nullValue would pass even if nothing had been
        // written.
        std::memset(info, 0xAB, sizeof *info);
        // Operation 1 identifies only: there is no output folder and no callback.
        return uint32_t(Reader()(1, info, P("a.mig").c_str(), "", nullptr, nullptr));
    }
    // Operation 2 imports into the scratch "out" folder, passed with its trailing slash. info may
    // be null; the reader then uses its own defaults, such as the standard description.
    uint32_t Import(const std::string &bytes, IMPORTINFO *info, ImportCallback callback,
                    void *context) {
        WriteFile(P("a.mig"), bytes);
        return uint32_t(
            Reader()(2, info, P("a.mig").c_str(), P("out/").c_str(), callback, context));
    }
};

TEST_F(MigReader, WithoutTheHandlerNoFileIsMine) {
    IMPORTINFO info;
    // Shows that the file is accepted while the handler can be found, so the refusals below come
    // from the registry value alone.
    ASSERT_EQ(Identify(MigFile({}), &info), IMPORT_OK);
    ForgetProgramDirectory();
    EXPECT_EQ(Identify(MigFile({}), &info), IMPORT_NOT_MINE);
    Recorded recorded;
    EXPECT_EQ(Import(MigFile({}), nullptr, Record, &recorded), IMPORT_NOT_MINE);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    // A folder without the handler, a relative folder and a value that is not text.
    const std::string relative = fs::relative(OV_GRID_HANDLER_DIR, fs::current_path()).string();
    // The relative path does lead to the real handler folder from the current directory, so its
    // refusal is about being relative and not about a missing handler.
    for (const std::string &dir : {P("out"), relative}) {
        ASSERT_TRUE(win::RegWriteString(kHostKey, "ProgramDirectory", dir));
        EXPECT_EQ(Identify(MigFile({}), &info), IMPORT_NOT_MINE) << dir;
    }
    // Stores a number under the same name, so the value exists but is not text.
    ASSERT_TRUE(win::RegWriteDWord(kHostKey, "ProgramDirectory", 1));
    EXPECT_EQ(Identify(MigFile({}), &info), IMPORT_NOT_MINE);
}

TEST_F(MigReader, IdentifiesThroughTheHandler) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(MigFile({}), &info), IMPORT_OK);
    // The unary plus gives gtest a promoted copy of the field instead of a reference into the
    // record, and small integers print as numbers.
    EXPECT_EQ(+info.typeId, 12u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0xAu);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 2u);
    EXPECT_DOUBLE_EQ(info.xmin, 100);
    EXPECT_DOUBLE_EQ(info.xmax, 120);
    EXPECT_DOUBLE_EQ(info.ymax, 510);
    EXPECT_DOUBLE_EQ(info.ymin, 500); // ymax less a row of the x spacing
    // 120 - 100 over 3 - 1 columns is 10. The same spacing serves the rows, which is how ymin
    // comes to 510 - 10 = 500.
    EXPECT_DOUBLE_EQ(info.cellSize, 10);
    EXPECT_STREQ(info.description, "translated from MIG format");
    EXPECT_STREQ(info.coordSys, "CoordSys Earth Projection 1, 104");
    EXPECT_EQ(+info.unitsCode, 65u);
    EXPECT_STREQ(info.unitsName, "");
    EXPECT_DOUBLE_EQ(info.nullValue, 0);
    EXPECT_EQ(info.zero[0], 0);

    MigGrid upper;
    // The signature is matched without regard to case.
    upper.signature = "GRID9";
    EXPECT_EQ(Identify(MigFile(upper), &info), IMPORT_OK);

    // Every case starts from a fresh default grid and changes one thing, so the word returned
    // belongs to that change. A wrong signature or a handler's refusal means the file is someone
    // else's; a grid the handler opened but the importer cannot hold gets an error word. 70000 is
    // beyond the 65,535 of a 16-bit count, while one column or equal x extents leave no usable
    // spacing.
    struct Case {
        const char *what;
        void (*change)(MigGrid &);
        uint32_t word;
    } cases[] = {
        {"other signature", [](MigGrid &g) { g.signature = "grid8"; }, IMPORT_NOT_MINE},
        {"refused by the handler", [](MigGrid &g) { g.extents = "100 120"; }, IMPORT_NOT_MINE},
        {"70000 columns", [](MigGrid &g) { g.columns = "70000"; }, 0x1000u},
        {"70000 rows", [](MigGrid &g) { g.rows = "70000"; }, 0x1000u},
        {"one column", [](MigGrid &g) { g.columns = "1"; }, 0x2000u},
        {"no width", [](MigGrid &g) { g.extents = "100 100 500 510"; }, 0x2000u},
    };
    for (const Case &c : cases) {
        MigGrid g;
        c.change(g);
        EXPECT_EQ(Identify(MigFile(g), &info), c.word) << c.what;
    }
    // Four characters, shorter than the signature itself.
    EXPECT_EQ(Identify("grid", &info), IMPORT_NOT_MINE);
    // Through the walk, 0x1000 ends it: the file was the handler's.
    MigGrid wide;
    wide.columns = "70000";
    WriteFile(P("a.mig"), MigFile(wide));
    EXPECT_EQ(Ingest::Get().importVarA(1, &info, P("a.mig").c_str(), "", nullptr, nullptr),
              0x1000u);
}

TEST_F(MigReader, ImportsValuesNullsAndInflections) {
    IMPORTINFO info;
    // The record filled here is edited and passed on to the import, as a host does after showing
    // it to the user.
    ASSERT_EQ(Identify(MigFile({}), &info), IMPORT_OK);
    std::strcpy(info.description, "Survey");
    info.unitsCode = 3; // asked for, but the grid is in metres
    std::strcpy(info.unitsName, "feet");
    Recorded recorded;
    ASSERT_EQ(Import(MigFile({}), &info, Record, &recorded), IMPORT_OK);
    // The output name replaces the extension, a.mig to a.grd, where the NTF reader appends to it.
    EXPECT_EQ(recorded.messages, (std::vector<std::string>{"Reading a.mig, Writing a.grd...",
                                                           "Reading MIG File, Writing GRD..."}));
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 50}));
    const std::vector<float> z = GridCells(P("out/a.grd"), 3, 2);
    ASSERT_EQ(z.size(), 6u);
    // The tolerance is one 65,534th of the value range, (100 - 1) / 65534 or about 0.0015, plus a
    // little for float rounding.
    const float step = 99.0f / 65534 + 1e-4f;
    EXPECT_NEAR(z[0], 1, step);
    EXPECT_NEAR(z[2], 3, step);
    EXPECT_NEAR(z[3], 4, step);
    // Index 4 is row 1, column 1: the star in the cell text.
    EXPECT_EQ(z[4], OV_NULL_READ);
    EXPECT_NEAR(z[5], 100, step);

    // The handle is the address of the grid's header. Everything reached through it, the
    // inflections included, must be read before ovCloseGrid.
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/a.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->description, "Survey");
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "metres");
    EXPECT_EQ(+grid->numericInfo->zUnitsCode, 7);
    ASSERT_EQ(+grid->numericInfo->inflectionCount, 2);
    const ColourInflection *stops = grid->numericInfo->inflections;
    EXPECT_FLOAT_EQ(stops[0].value, 0);
    EXPECT_EQ(std::vector<int>({stops[0].red, stops[0].green, stops[0].blue}),
              (std::vector<int>{255, 0, 0}));
    EXPECT_FLOAT_EQ(stops[1].value, 100);
    EXPECT_EQ(std::vector<int>({stops[1].red, stops[1].green, stops[1].blue}),
              (std::vector<int>{0, 0, 255}));
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(MigReader, KeepsAtMost64Inflections) {
    MigGrid g;
    g.inflections.clear();
    // Value and colour are both i, so a stop that was kept shows which one it was: the first 64
    // survive, and the last of them, at index 63, has value 63 and blue 63.
    for (int i = 0; i < 70; ++i)
        g.inflections.push_back(std::to_string(i) + " " + std::to_string(i));
    Recorded recorded;
    ASSERT_EQ(Import(MigFile(g), nullptr, Record, &recorded), IMPORT_OK);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/a.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+grid->numericInfo->inflectionCount, 64);
    EXPECT_FLOAT_EQ(grid->numericInfo->inflections[63].value, 63);
    EXPECT_EQ(+grid->numericInfo->inflections[63].blue, 63);
    // With no record passed in, the reader's own description goes into the grid.
    EXPECT_STREQ(grid->description, "translated from MIG format");
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(MigReader, AFailedReadOrCancelLeavesNoGrid) {
    MigGrid shortCells;
    // Five cells where 3 x 2 need six. The text that is not a number, below, gives the same error
    // word.
    shortCells.cells = "1 2 3\n4 5\n";
    Recorded recorded;
    EXPECT_EQ(Import(MigFile(shortCells), nullptr, Record, &recorded), 0x3201u);
    // A failure must also remove whatever output had been started, so the folder is checked after
    // each one.
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    MigGrid notNumbers;
    notNumbers.cells = "1 2 3\n4 x 6\n";
    EXPECT_EQ(Import(MigFile(notNumbers), nullptr, Record, &recorded), 0x3201u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    // Cancels at the first and then at the second callback, each in a fresh import.
    for (int call : {1, 2}) {
        CancelAtCall cancel{call};
        EXPECT_EQ(Import(MigFile({}), nullptr, CancelAtCall::Callback, &cancel),
                  IMPORT_CANCELLED)
            << call;
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << call;
    }
}

} // namespace
} // namespace ingest_test
