// Opening grid files and .tab files, reading cells, closing, and refusing damaged files.
#include "test_support.h"

namespace cells_test {
namespace {

using OpenTest = GridTest;

// A null second argument makes ovOpenGrid return the address of the new record as an integer, so
// the cast is valid. IdsAreSlotsFromOneAndAreReused passes a handle and gets small slot numbers
// back, which must not be cast this way. A refused open returns 0, which becomes nullptr here.
GridHeader *OpenPointer(const std::string &path) {
    return reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
}

TEST_F(OpenTest, ReadsCodesBackAsValuesAndRefusesRowsOutside) {
    // The range 0 to 65534 is spread over codes 1 to 65535, so one code step is one unit: value 0
    // is code 1 and 65534 is code 65535. The cell given as -1e37f is an empty one.
    std::string path = MakeNumericFile("read.tab", {{0, 65534, -1e37f}, {1, 2, 3}}, 0, 65534);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+(grid->gridId), 1);
    EXPECT_STREQ(+(grid->coordSysName), "Unavailable");
    EXPECT_EQ(std::string(grid->tabPath), Path("read.tab"));
    float row[3];
    ASSERT_EQ(ovReadGRDRow(grid, 0, 0, 3, row), 0u);
    EXPECT_FLOAT_EQ(row[0], 0.0f);
    EXPECT_FLOAT_EQ(row[1], 65534.0f);
    // An empty cell is written as -1e37f but reads back as -2e37f, so code that looks for empty
    // cells must not compare with the number it wrote.
    EXPECT_FLOAT_EQ(row[2], -2e37f);
    float block[4];
    // The arguments are first row, first column, row count and column count, and the result is
    // packed row by row. Starting at column 1 gives {65534, empty, 2, 3}, so block[2] is the first
    // cell of the second row.
    ASSERT_EQ(ovReadGRDBlock(grid, 0, 1, 2, 2, block), 0u);
    EXPECT_FLOAT_EQ(block[0], 65534.0f);
    EXPECT_FLOAT_EQ(block[2], 2.0f);
    EXPECT_FLOAT_EQ(block[3], 3.0f);

    ASSERT_EQ(ovReadGRDRow(grid, 1, 0, 3, row), 0u);
    EXPECT_EQ(ovReadGRDRow(grid, 2, 0, 1, row), 0x10Bu);
    // The returned number and the last error are not equal: the call returns 0x10B while the last
    // error has the same low bits with 0x28000000 added.
    EXPECT_EQ(win::GetLastError(), 0x2800010Bu);
    // Column 2 exists, but two cells from there would need column 3 of a three-column grid. The
    // start and the count are judged together.
    EXPECT_EQ(ovReadGRDRow(grid, 0, 2, 2, row), 0x10Bu);
    EXPECT_EQ(ovReadGRDRow(nullptr, 0, 0, 1, row), 0x10Bu);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, CodesOneAndTopDecodeToTheRangeEndsInSinglePrecision) {
    std::string path = MakeNumericFile("ends.tab", {{-3.25f, 17.5f}, {0, 0}}, -3.25, 17.5);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    // Both ends, -3.25 and 17.5, are exact in single precision, so the stored range adds no
    // rounding of its own. Code 1 must give the lower end and code 65535 the upper one; code 0 is
    // kept for empty cells.
    EXPECT_DOUBLE_EQ(+(grid->numericInfo->zMin), -3.25);
    float row[2];
    ASSERT_EQ(ovReadGRDRow(grid, 0, 0, 2, row), 0u);
    EXPECT_FLOAT_EQ(row[0], -3.25f);
    EXPECT_FLOAT_EQ(row[1], 17.5f);
    // A starting value of 7 makes it visible that the refused call below sets the result to 0 and
    // does not leave it alone.
    uint32_t code = 7;
    EXPECT_EQ(ovGetRawNode(grid, 0, 1, &code), 0x103u); // no handle kept yet
    EXPECT_EQ(code, 0u);
    // The raw calls need the file handle that ovFastAccess keeps when given 1. Passing 0 further
    // down lets it go again and sets fileHandle back to 0, so raw reads belong between the two
    // calls.
    ASSERT_EQ(ovFastAccess(grid, 1), 0u);
    EXPECT_EQ(ovGetRawNode(grid, 0, 1, &code), 0u);
    EXPECT_EQ(code, 65535u);
    // Row 2 is one past the end of this two-row grid. The single-node call answers 0x10B, while
    // the row calls below answer 0x20000185 for the same mistake.
    EXPECT_EQ(ovGetRawNode(grid, 2, 0, &code), 0x10Bu);
    int32_t rawRow[2];
    EXPECT_EQ(ovGetRawNodeRow(grid, 0, rawRow), 0u);
    EXPECT_EQ(rawRow[0], 1);
    EXPECT_EQ(ovGetRawNodeRow(grid, 2, rawRow), 0x20000185u);
    // Two rows of two cells need four elements, packed row by row, so rawRows[1] is row 0, column
    // 1, the cell holding the top code.
    uint16_t rawRows[4];
    EXPECT_EQ(ovGetRawNodeRows16(grid, 0, 2, rawRows), 0u);
    EXPECT_EQ(rawRows[1], 65535);
    // The 8-bit form refuses this grid because its cells are two bytes wide.
    EXPECT_EQ(ovGetRawNodeRows8(grid, 0, 1, reinterpret_cast<uint8_t *>(rawRows)), 0x20000174u);
    // Row 1 is valid as a start, but two rows from there would include row 2, which does not
    // exist.
    EXPECT_EQ(ovGetRawNodeRows16(grid, 1, 2, rawRows), 0x20000185u);
    EXPECT_EQ(ovFastAccess(grid, 0), 0u);
    EXPECT_EQ(+(grid->fileHandle), 0);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, ClassifiedCellsWithoutAClassReadAsZero) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("classes.tab").c_str(), kCoordSys, 0, 3, 0, 1, 4, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    uint16_t index;
    // Equal labels are accepted: the five entries get indexes 1 to 5 even though each is called
    // "class".
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "class", 0, 0x123456), 0u);
    // Classes 1 and 5 are in the dictionary, 7 is not, and 0 means no class. Writing does not
    // check the indexes, so the row is accepted with the 7 in it.
    const uint16_t cells[4] = {1, 5, 7, 0};
    ASSERT_EQ(ovWriteGRCRow(grid, 0, 0, 4, cells), 0u);
    // The path is copied out before ovFinishGridCreate, because the old pointer is not used again
    // after that call.
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+(grid->gridType), OV_GRID_CLASSIFIED);
    EXPECT_EQ(+(grid->classDictionary->classCount), 5);
    EXPECT_EQ(+(grid->classDictionary->highestIndex), 5);
    EXPECT_STREQ(+(grid->classDictionary->entries[3]->label), "class");
    // The colour was given as 0x123456 and red is its lowest byte, 0x56.
    EXPECT_EQ(+(grid->classDictionary->entries[3]->red), 0x56);
    uint16_t row[4];
    ASSERT_EQ(ovReadGRCRow(grid, 0, 0, 4, row), 0u);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 5);
    // The stored 7 has no dictionary entry, so the row reader turns it into 0. ovGetGridValue
    // behaves differently: ClassifiedValuesGiveTheClass expects it to report such a cell as a bad
    // class with its number.
    EXPECT_EQ(row[2], 0);
    EXPECT_EQ(row[3], 0);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, IdsAreSlotsFromOneAndAreReused) {
    std::string path = MakeNumericFile("ids.tab", {{1, 2}, {3, 4}}, 0, 10);
    // A handle that is not null makes ovOpenGrid return slot numbers in place of addresses. The
    // number itself is arbitrary; the test only wants it back from rasterHandle.
    void *handle = reinterpret_cast<void *>(0x1234);
    std::vector<intptr_t> ids;
    // The table grows 256 slots at a time, so the 257th open is the first that needs a second
    // block of slots.
    for (int i = 0; i < 257; ++i) {
        ids.push_back(ovOpenGrid(path.c_str(), handle));
        ASSERT_EQ(ids.back(), i + 1);
    }
    EXPECT_EQ(ovGetNumGridsOpen(), 257);
    // The table grew by 256: slot 512 exists (free), 513 does not.
    win::SetLastError(0);
    // A free slot and a slot outside the table both give nullptr. Only the last error tells them
    // apart: it stays 0 for 512 and is set for 513.
    EXPECT_EQ(ovGetGridHeaderFromID(512), nullptr);
    EXPECT_EQ(win::GetLastError(), 0u);
    EXPECT_EQ(ovGetGridHeaderFromID(513), nullptr);
    EXPECT_EQ(win::GetLastError(), 0x2000010Bu);
    EXPECT_EQ(ovGetGridHeaderFromID(0), nullptr);
    EXPECT_EQ(+(ovGetGridHeaderFromID(3)->rasterHandle), handle);

    EXPECT_EQ(ovCloseGrid(3), 0u);
    // Closing an ID twice is refused, since slot 3 is now free. The next open takes that free slot
    // and not 258, so the IDs collected above are all valid again for the closing loop.
    EXPECT_EQ(ovCloseGrid(3), 0x2000016Eu);
    EXPECT_EQ(ovOpenGrid(path.c_str(), handle), 3);
    // The caller supplies the array, which must have room for ovGetNumGridsOpen pointers. They
    // come in slot order, so open[2] is ID 3 although that grid was opened last.
    std::vector<GridHeader *> open(static_cast<size_t>(ovGetNumGridsOpen()));
    ASSERT_EQ(ovGetOpenGridStructs(open.data()), 0u);
    EXPECT_EQ(open[2], ovGetGridHeaderFromID(3));
    // All 257 records share this path, and the lookup returns the one in the lowest slot. The
    // comparison is case-sensitive, so IDS.tab finds nothing.
    EXPECT_EQ(ovGetGridHeaderFromName(Path("ids.tab").c_str()), ovGetGridHeaderFromID(1));
    EXPECT_EQ(ovGetGridHeaderFromName(Path("IDS.tab").c_str()), nullptr);

    // This record lives on the stack and was not opened through the table. ovCloseGrid must answer
    // 0 without freeing it or lowering the open count, which the final count of 0 confirms.
    GridHeader stranger{};
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(&stranger)), 0u);
    for (intptr_t id : ids)
        EXPECT_EQ(ovCloseGrid(id), 0u);
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
}

TEST_F(OpenTest, TabFileLineNamesTheGrid) {
    std::string path = MakeNumericFile("dem.tab", {{1, 2}, {3, 4}}, 0, 10);
    fs::create_directory(Path("v2.0"));
    // The data file moves into a folder whose name contains a dot, so code that looks for the
    // first dot in the path would cut it in the wrong place.
    fs::rename(path, Path("v2.0/dem.grd"));
    // The first two lines name folders that are not created here, yet the grid beside the .tab
    // file opens. The keyword may be in either case and blanks inside the quotes are dropped. The
    // line with a drive letter and the one without quotes do not open.
    struct Case {
        std::string fileLine;
        bool opens;
    } cases[] = {
        {"  File \"grids\\dem.grd\"", true},
        {"  FILE \"  sub/dem.grd  \"", true},
        {"  File \"" + Path("v2.0/dem.grd") + "\"", true},
        {"  File \"C:\\data\\dem.grd\"", false},
        {"  File dem.grd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileLine);
        // The upper-case extension is still recognised as a .tab file, but the record's tabPath
        // ends in lower-case .tab, as checked below.
        std::string tab = Path("v2.0/view.TAB");
        WriteFile(tab, "!table\r\n!Version 300\r\n\r\nDefinition Table\r\n" + c.fileLine +
                           "\r\n  Type \"RASTER\"\r\n");
        GridHeader *grid = OpenPointer(tab);
        EXPECT_EQ(grid != nullptr, c.opens);
        if (grid) {
            EXPECT_EQ(std::string(grid->path), Path("v2.0/dem.grd"));
            EXPECT_EQ(std::string(grid->tabPath), Path("v2.0/view.tab"));
            EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
        }
    }
    // A dotted folder name does not make a grid path a .tab path.
    GridHeader *grid = OpenPointer(Path("v2.0/dem.grd"));
    ASSERT_NE(grid, nullptr);
    // No dem.tab is placed in this folder: the path is made from the grid path by changing its
    // last extension, without looking for a file.
    EXPECT_EQ(std::string(grid->tabPath), Path("v2.0/dem.tab"));
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, SameGridTwiceGivesTwoRecords) {
    std::string path = MakeNumericFile("twice.tab", {{1, 2}, {3, 4}}, 0, 10);
    GridHeader *a = OpenPointer(path);
    GridHeader *b = OpenPointer(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(+(a->gridId), b->gridId);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(a)), 0u);
    // Each open of a path has its own record and ID, so closing one leaves the other open and
    // usable.
    EXPECT_EQ(ovGetNumGridsOpen(), 1);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(b)), 0u);
}

TEST_F(OpenTest, ClosingWritesAChangedRampIntoTheHeader) {
    std::string path = MakeNumericFile("ramp.tab", {{1, 2}, {3, 4}}, 0, 10);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    const ColourInflection stops[2] = {{0, 1, 2, 3}, {10, 4, 5, 6}};
    ASSERT_EQ(ovSetInflections(grid, 2, stops), 0u);
    EXPECT_EQ(+(grid->dirty), 1);
    // This is read while the change is still pending in the record; dirty is what makes
    // ovCloseGrid write the header.
    std::string before = ReadFile(path);
    ASSERT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    // The header holds the number of stops as 16 bits at 0x204, with the stops straight after it.
    // Each stop takes 7 bytes, a 4-byte value and three colour bytes, so two stops fill 14.
    EXPECT_EQ(At<uint16_t>(after, 0x204), 2);
    EXPECT_EQ(after.substr(0x206, 14), std::string(reinterpret_cast<const char *>(stops), 14));
    // The header is the first 1024 bytes. Everything after it, the cells included, must be
    // untouched by the rewrite.
    EXPECT_EQ(after.substr(1024), before.substr(1024));
}

TEST_F(OpenTest, AFailedHeaderRewriteAtCloseIsReported) {
    std::string path = MakeNumericFile("gone.tab", {{1, 2}, {3, 4}}, 0, 10);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    // Nothing was changed through the API, so dirty is set by hand to force a header rewrite at
    // close.
    grid->dirty = 1;
    fs::remove(path);
    // The close reports the same code as opening a missing file, but the record is released all
    // the same and no new file is made. The pointer must not be closed again after such a failure.
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0x20000102u);
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(OpenTest, ReservedHeaderBytesSurviveTheRewrite) {
    std::string path = MakeNumericFile("reserved.tab", {{1, 2}, {3, 4}}, 0, 10);
    std::string bytes = ReadFile(path);
    // The marks sit at the edges of the reserved areas: 0x7D starts a 3-byte gap, 0xFF ends the
    // area from 0x92, and 0x3CE and 0x3FE are the first and last of 49 bytes.
    bytes[0x07D] = 'a';
    bytes[0x0FF] = 'b';
    bytes[0x3CE] = 'c';
    bytes[0x3FE] = 'd';
    WriteFile(path, bytes);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    grid->dirty = 1;
    ASSERT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
    std::string after = ReadFile(path);
    EXPECT_EQ(after.substr(0x7D, 3), bytes.substr(0x7D, 3));
    EXPECT_EQ(after.substr(0x92, 0x100 - 0x92), bytes.substr(0x92, 0x100 - 0x92));
    EXPECT_EQ(after.substr(0x3CE, 49), bytes.substr(0x3CE, 49));
    grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    // The first rewrite is compared only in the reserved areas. A second one must then reproduce
    // the whole file byte for byte.
    EXPECT_EQ(UpdateGridFile(grid), 0u);
    EXPECT_EQ(ReadFile(path), after);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, VersionsOtherThanTwoAndForeignFilesAreRefused) {
    std::string path = MakeNumericFile("v.tab", {{1, 2}, {3, 4}}, 0, 10);
    const std::string good = ReadFile(path);
    // Byte 4 is the type character and the version is a float at offset 5. Versions below and
    // above 2.0 have separate codes, an unknown type character counts as a foreign file, and 1000
    // bytes are too few for the 1024-byte header, which is a read error.
    struct Case {
        const char *what;
        std::string bytes;
        uint32_t code;
    } cases[] = {
        {"version 1.0",
         [&] {
             std::string b = good;
             Put<float>(b, 5, 1.0f);
             return b;
         }(),
         0x2000016F},
        {"version 2.5",
         [&] {
             std::string b = good;
             Put<float>(b, 5, 2.5f);
             return b;
         }(),
         0x20000170},
        {"not a grid", std::string(2048, 'x'), 0x20000104},
        {"type character 2",
         [&] {
             std::string b = good;
             b[4] = '2';
             return b;
         }(),
         0x20000104},
        {"truncated header", good.substr(0, 1000), 0x20000103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path("case.grd"), c.bytes);
        // The last error is cleared so that a code left by the case before cannot satisfy the
        // check.
        win::SetLastError(0);
        EXPECT_EQ(ovOpenGrid(Path("case.grd").c_str(), nullptr), 0);
        EXPECT_EQ(win::GetLastError(), c.code);
    }
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
    EXPECT_EQ(ovOpenGrid(Path("missing.grd").c_str(), nullptr), 0);
    EXPECT_EQ(win::GetLastError(), 0x20000102u);
}

// Every prefix of a valid numeric file without a ramp and of a classified file opens or is
// refused with a code, and never reads outside what the file holds.
TEST_F(OpenTest, EveryPrefixOfAValidFileOpensOrFailsCleanly) {
    std::string numeric = MakeNumericFile("p.tab", {{1, 2, 3}, {4, 5, 6}}, 0, 10);
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("p.tab").c_str(), kCoordSys, 0, 2, 0, 1, 3, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    uint16_t index;
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "alpha", 0, 1), 0u);
    ASSERT_EQ(ovAddGRCDictItem(grid, &index, "beta", 0, 2), 0u);
    std::string classified = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    for (const std::string &source : {numeric, classified}) {
        const std::string bytes = ReadFile(source);
        // The copy keeps the extension of its source, so each kind of grid is opened under its
        // usual one.
        const std::string copy = Path("prefix") + fs::path(source).extension().string();
        // The loop includes n equal to the size, so the last round opens the complete file.
        for (size_t n = 0; n <= bytes.size(); ++n) {
            WriteFile(copy, bytes.substr(0, n));
            win::SetLastError(0);
            intptr_t opened = ovOpenGrid(copy.c_str(), nullptr);
            if (opened) {
                // Six floats hold the 2 x 3 block. The read may fail on a cut file and its result
                // is dropped; what matters is that the call returns and that the grid still
                // closes.
                float cells[6];
                (void)ovReadGRDBlock(reinterpret_cast<GridHeader *>(opened), 0, 0, 2, 3, cells);
                EXPECT_EQ(ovCloseGrid(opened), 0u);
                EXPECT_GE(n, 1024u);
            } else {
                EXPECT_NE(win::GetLastError(), 0u) << n;
            }
            // Without a full header no open succeeds, so the last error here comes from
            // ovOpenGrid, and it is the read error even for an empty file.
            if (n < 1024) {
                EXPECT_EQ(win::GetLastError(), 0x20000103u) << n;
            }
        }
    }
    EXPECT_EQ(ovGetNumGridsOpen(), 0);
}

TEST_F(OpenTest, GridInfoReadsNumericHeadersOnly) {
    std::string path = MakeNumericFile("info.tab", {{1, 2}, {3, 4}}, -1, 9);
    double xmin, xmax, ymin, ymax, zMin, zMax;
    uint16_t ncols, nrows;
    char coordSys[256], description[32], units[32];
    ASSERT_EQ(ovGetGridInfo(path.c_str(), &xmin, &xmax, &ymin, &ymax, &zMin, &zMax, &ncols, &nrows,
                            coordSys, description, units),
              0u);
    EXPECT_EQ(xmax, 1.0);
    EXPECT_EQ(zMin, -1.0);
    EXPECT_EQ(zMax, 9.0);
    EXPECT_EQ(ncols, 2);
    EXPECT_STREQ(coordSys, kCoordSys);
    EXPECT_STREQ(description, "test");

    std::string bytes = ReadFile(path);
    // With its 256-byte field cleared, the coordinate system is reported as the word Unknown, with
    // the quotation marks as part of the text.
    std::memset(bytes.data() + 0x100, 0, 256);
    // All 32 bytes of the description are filled, leaving no terminator in the file. The reader
    // must stop at 31 characters to fit one into the caller's 32-byte buffer.
    std::memset(bytes.data() + 0x3D, 'd', 32);
    WriteFile(path, bytes);
    ASSERT_EQ(GetGridInfo(path.c_str(), &xmin, &xmax, &ymin, &ymax, &zMin, &zMax, &ncols, &nrows,
                          coordSys, description, units),
              0u);
    EXPECT_STREQ(coordSys, "\"Unknown\"");
    EXPECT_EQ(std::string(description), std::string(31, 'd'));

    bytes[4] = '8';
    WriteFile(path, bytes);
    EXPECT_EQ(ovGetGridInfo(path.c_str(), &xmin, &xmax, &ymin, &ymax, &zMin, &zMax, &ncols, &nrows,
                            coordSys, description, units),
              0x20000104u);
}

TEST_F(OpenTest, ValidationNeedsTheExactExtension) {
    std::string path = MakeNumericFile("valid.tab", {{1, 2}, {3, 4}}, 0, 10);
    GridHeader *grid = OpenPointer(path);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ovValidateGrid(grid), 1);
    EXPECT_EQ(ovValidateGridStdCall(grid), 1);
    std::string saved = grid->path;
    // The replacement has the same four characters of length, so the path stays within its buffer.
    // The check is case-sensitive, and the saved path is put back before the grid is closed.
    std::strcpy(grid->path + saved.size() - 4, ".GRD");
    EXPECT_EQ(ovValidateGrid(grid), 0);
    std::strcpy(grid->path, saved.c_str());
    EXPECT_EQ(ovValidateGrid(nullptr), 0);
    EXPECT_EQ(ovCloseGrid(reinterpret_cast<intptr_t>(grid)), 0u);
}

TEST_F(OpenTest, CharSetNameAndRevision) {
    EXPECT_STREQ(ovGetCharSetName(), "WindowsLatin1");
    // The setter returns the name in force after the call, so a refused name shows as the old one
    // coming back. A quotation mark or a length of 64 is refused.
    EXPECT_STREQ(ovSetCharSetName("WindowsJapanese"), "WindowsJapanese");
    EXPECT_STREQ(ovSetCharSetName("Bad\"Name"), "WindowsJapanese");
    EXPECT_STREQ(ovSetCharSetName(std::string(64, 'x').c_str()), "WindowsJapanese");
    // The name outlives the call, so the first value is restored for whatever runs later in the
    // same process.
    EXPECT_STREQ(ovSetCharSetNameStdCall("WindowsLatin1"), "WindowsLatin1");
    EXPECT_EQ(ovGetRevision(), 3.0);
}

} // namespace
} // namespace cells_test
