// The .tab companion: the file written when a grid is finished, metadata pairs and
// transparency lines.
#include "test_support.h"

#include "ovwin/registry.h"

namespace cells_test {
namespace {

using TabTest = GridTest;

// The corner points follow from the grid FinishGrid makes: 0 to 100 over 101 columns and 0 to 50
// over 51 rows give a spacing of 1, and the image reaches half a cell further. So pixel (0,0) lies
// at (-0.5,50.5) and pixel (100,50) at (99.5,0.5). The File line is fixed, so only a grid created
// as out.tab can match the whole text.
const char kExpectedTab[] = "!table\r\n"
                            "!Version 300\r\n"
                            "!charset WindowsLatin1\r\n"
                            "\r\n"
                            "Definition Table\r\n"
                            "  File \"out.grd\"\r\n"
                            "  Type \"RASTER\"\r\n"
                            "  (-0.500000,50.500000) (0,0) Label \"Pt 1\",\r\n"
                            "  (99.500000,0.500000) (100,50) Label \"Pt 2\",\r\n"
                            "  (-0.500000,0.500000) (0,50) Label \"Pt 3\"\r\n"
                            "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)\r\n"
                            "UNITS \"m\"\r\n"
                            "\r\n"
                            "ReadOnly\r\n"
                            "begin_metadata\r\n"
                            "\"\\Ov\\Grid\" = \"Numeric\"\r\n"
                            "\"\\IsReadOnly\" = \"FALSE\"\r\n"
                            "\r\n"
                            "end_metadata\r\n";

// Creates and finishes a grid at the given path, then returns the bytes of its .tab. The checks
// are EXPECT because gtest's ASSERT macros need a function returning void.
std::string FinishGrid(GridTest &test, const std::string &tab, int32_t type) {
    GridHeader *grid = nullptr;
    EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(),
                           "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)", 0,
                           100, 0, 50, 101, 51, type, 0, ""),
              0u);
    EXPECT_EQ(ovFinishGridCreate(grid), 0u);
    (void)test;
    return ReadFile(tab);
}

TEST_F(TabTest, FinishedGridGetsTheTabLineForLine) {
    EXPECT_EQ(FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC), kExpectedTab);
    // The same path is used again, so this also covers finishing over an existing .tab. The type
    // changes the data file's extension and the \Ov\Grid value.
    std::string classified = FinishGrid(*this, Path("out.tab"), OV_GRID_CLASSIFIED);
    EXPECT_NE(classified.find("  File \"out.grc\"\r\n"), std::string::npos);
    EXPECT_NE(classified.find("\"\\Ov\\Grid\" = \"Character\"\r\n"), std::string::npos);
}

TEST_F(TabTest, RegistrySwitchGivesTheNewerForm) {
    ASSERT_TRUE(win::RegWriteDWord("Software\\Brivane\\Ovrelle", "raster 6 1", 1));
    std::string tab = FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC);
    // 22 characters are the first two lines with their line ends: 8 for "!table" and 14 for the
    // version.
    EXPECT_EQ(tab.substr(0, 22), "!table\r\n!Version 550\r\n");
    EXPECT_NE(tab.find("UNITS \"m\"\r\nRasterStyle 6 1\r\n\r\nReadOnly"), std::string::npos);
    // Two settings must leave the older form in place: a DWORD of 0, and the text "1", which has
    // the right digit but the wrong registry type.
    for (auto setting : {0, -1}) {
        if (setting == 0)
            ASSERT_TRUE(win::RegWriteDWord("Software\\Brivane\\Ovrelle", "raster 6 1", 0));
        else
            ASSERT_TRUE(win::RegWriteString("Software\\Brivane\\Ovrelle", "raster 6 1", "1"));
        EXPECT_EQ(FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC), kExpectedTab);
    }
}

TEST_F(TabTest, MetadataPairsGoBeforeTheEndOfTheBlock) {
    FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC);
    ASSERT_EQ(ovAddMetaData(Path("out.tab").c_str(), "\\Ov\\Creation Method", "Test"), 0u);
    ASSERT_EQ(ovAddMetaDataStdCall(Path("out.tab").c_str(), "\\User\\Note", "second"), 0u);
    std::string expected = kExpectedTab;
    // A replace of length 0 inserts, so both pairs are expected in call order, directly above the
    // closing line.
    expected.replace(expected.find("end_metadata"), 0,
                     "\"\\Ov\\Creation Method\" = \"Test\"\r\n\"\\User\\Note\" = \"second\"\r\n");
    EXPECT_EQ(ReadFile(Path("out.tab")), expected);
    // No file whose name starts with "~ov" may remain beside the .tab after the edits.
    for (auto *entry : {"~ov"})
        for (const auto &file : fs::directory_iterator(dir_))
            EXPECT_NE(file.path().filename().string().substr(0, 3), entry);
}

TEST_F(TabTest, PairsAddedAtOnceMatchPairsAddedOneByOne) {
    FinishGrid(*this, Path("one.tab"), OV_GRID_NUMERIC);
    FinishGrid(*this, Path("all.tab"), OV_GRID_NUMERIC);
    // The second key holds a quote and is refused, the third pair has an empty value, which is
    // allowed, and the fourth repeats the first key.
    const char *const keys[] = {"\\Ov\\A", "\\Ov\\Refused\"", "\\Ov\\B", "\\Ov\\A"};
    const char *const values[] = {"first", "x", "", "again"};
    // Results are ignored here because the second call is meant to fail.
    for (int k = 0; k < 4; ++k)
        ovAddMetaData(Path("one.tab").c_str(), keys[k], values[k]);
    // The refused pair is left out and its code answered; the others go in, in order.
    EXPECT_EQ(ovAddMetaDataPairs(Path("all.tab").c_str(), 4, keys, values), 0x2000016Eu);
    std::string one = ReadFile(Path("one.tab"));
    // The two files may differ only in the data file's name, so one.grd becomes all.grd before the
    // comparison.
    one.replace(one.find("one.grd"), 3, "all");
    EXPECT_EQ(ReadFile(Path("all.tab")), one);
    EXPECT_NE(one.find("\"\\Ov\\B\" = \"\"\r\n\"\\Ov\\A\" = \"again\"\r\nend_metadata"),
              std::string::npos);
    // With a count of 0 the null arrays are accepted and the file keeps its bytes.
    EXPECT_EQ(ovAddMetaDataPairs(Path("all.tab").c_str(), 0, nullptr, nullptr), 0u);
    EXPECT_EQ(ReadFile(Path("all.tab")), one);
    EXPECT_EQ(ovAddMetaDataPairs(Path("none.tab").c_str(), 1, keys, values), 0x20000102u);
}

TEST_F(TabTest, MetadataThatWouldBreakLinesOrHasNoBlockIsRefused) {
    FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC);
    const std::string before = ReadFile(Path("out.tab"));
    struct Case {
        const char *key;
        // A quote would end the quoted text early, and a line break would start a line of its own:
        // the second value would add another \Ov\Grid entry.
        const char *value;
    } cases[] = {{"\\Ov\\A\"", "x"}, {"\\Ov\\A", "x\r\n\"\\Ov\\Grid\" = \"y\""}, {"k\n", "v"}};
    for (const Case &c : cases) {
        EXPECT_EQ(ovAddMetaData(Path("out.tab").c_str(), c.key, c.value), 0x2000016Eu);
        EXPECT_EQ(ReadFile(Path("out.tab")), before);
    }
    WriteFile(Path("plain.tab"), "!table\r\nDefinition Table\r\n");
    // A file without a metadata block gets its own code, and no block is added to it.
    EXPECT_EQ(ovAddMetaData(Path("plain.tab").c_str(), "k", "v"), 0x20000106u);
    EXPECT_EQ(ReadFile(Path("plain.tab")), "!table\r\nDefinition Table\r\n");
    EXPECT_EQ(ovAddMetaData(Path("none.tab").c_str(), "k", "v"), 0x20000102u);
}

TEST_F(TabTest, TransparencyLinesAreReplacedAndRemoved) {
    FinishGrid(*this, Path("out.tab"), OV_GRID_NUMERIC);
    ASSERT_EQ(ovSetTransparent(Path("out.tab").c_str(), 1, 255), 0u);
    // The second call must replace the 255 of the first; appended lines would leave both values in
    // the file.
    ASSERT_EQ(ovSetTransparentStdCall(Path("out.tab").c_str(), 1, 16777215), 0u);
    std::string expected = kExpectedTab;
    // The first "ReadOnly" is the line itself, since \IsReadOnly comes later in the text.
    expected.replace(expected.find("ReadOnly"), 0, "Rasterstyle 4 1\r\nRasterstyle 7 16777215\r\n");
    EXPECT_EQ(ReadFile(Path("out.tab")), expected);
    // A zero switch removes both style lines and brings back the original bytes.
    ASSERT_EQ(ovSetTransparent(Path("out.tab").c_str(), 0, 0), 0u);
    EXPECT_EQ(ReadFile(Path("out.tab")), kExpectedTab);
    EXPECT_EQ(ovSetTransparent(Path("none.tab").c_str(), 1, 0), 0x20000102u);
}

} // namespace
} // namespace cells_test
