// Creating, writing, finishing and cancelling grids, down to the bytes of the file.
#include "test_support.h"

#include <cmath>
#include <limits>

namespace cells_test {
namespace {

using CreateTest = GridTest;

// The range runs from 0 to 100 over 101 nodes, so the cell size is 100 / (101 - 1) = 1, and 50 /
// (51 - 1) gives the same for the rows. The grid file exists at full length as soon as creation
// returns: a 1024-byte header plus 101 * 51 cells of 2 bytes, which is 10302. A cell of zero is
// the null code, so an unwritten grid reads as all nulls.
TEST_F(CreateTest, NewGridIsAFileOfZerosAtFullSize) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("out.tab").c_str(), kCoordSys, 0, 100, 0, 50, 101, 51,
                           OV_GRID_NUMERIC, 0, "a description"),
              0u);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::string(grid->path), Path("out.grd"));
    EXPECT_EQ(std::string(grid->tabPath), Path("out.tab"));
    EXPECT_DOUBLE_EQ(+(grid->cellSize), 1.0);
    EXPECT_EQ(+(grid->gridId), 0);
    EXPECT_EQ(+(grid->bytesPerValue), 2);
    EXPECT_STREQ(+(grid->unitsName), "m");
    EXPECT_EQ(+(grid->unitsCode), 7);
    // The file is read through the record's own path, which has to happen before the cancel below,
    // because cancelling frees the record as well as deleting the file.
    std::string bytes = ReadFile(grid->path);
    EXPECT_EQ(bytes.size(), 1024u + 10302u);
    EXPECT_EQ(bytes, std::string(bytes.size(), '\0'));
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
    EXPECT_FALSE(fs::exists(Path("out.grd")));
}

// Each case changes one thing in an otherwise valid 101 by 51 grid. With 52 rows the cell would be
// 100 / 100 = 1 wide but 50 / 51 high; one column leaves no interval to divide the width by; and
// equal x limits give no width at all. The codes differ by cause, so a caller can tell bad
// geometry from bad arguments and from an unknown grid type.
TEST_F(CreateTest, RefusedCreationsLeaveNoFile) {
    struct Case {
        const char *what;
        double xmax, ymax;
        uint16_t ncols, nrows;
        int32_t type;
        uint8_t kind;
        uint32_t code;
    } cases[] = {
        {"rows do not give square cells", 100, 50, 101, 52, 1, 0, 0x20000171},
        {"one column", 100, 50, 1, 51, 1, 0, 0x2000016E},
        {"xmax equal to xmin", 0, 50, 101, 51, 1, 0, 0x2000016E},
        {"data kind 1 for a classified grid", 100, 50, 101, 51, 2, 1, 0x2000016E},
        {"data kind 2 for a numeric grid", 100, 50, 101, 51, 1, 2, 0x2000016E},
        {"grid type 3", 100, 50, 101, 51, 3, 0, 0x20000174},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GridHeader *grid = reinterpret_cast<GridHeader *>(1);
        EXPECT_EQ(ovCreateGrid(&grid, Path("bad.tab").c_str(), kCoordSys, 0, c.xmax, 0, c.ymax,
                               c.ncols, c.nrows, c.type, c.kind, ""),
                  c.code);
        // The same code must reach callers that look only at the last error, so the return value
        // and GetLastError have to stay in step.
        EXPECT_EQ(win::GetLastError(), c.code);
        // Both extensions are looked for because the cases mix grid types, and a refusal must come
        // before any file is made or else clean it up.
        EXPECT_FALSE(fs::exists(Path("bad.grd")));
        EXPECT_FALSE(fs::exists(Path("bad.grc")));
    }
}

// Only a dot in the last path component starts an extension. Cutting "v1.2/plain" at its last dot
// would give "v1.grc" in the wrong folder; the right result appends to the whole name. In
// "x.y.tab" only the final ".tab" is replaced, so the inner dot stays. Type 1 yields .grd and type
// 2 yields .grc.
TEST_F(CreateTest, GridFileNameTakesTheExtensionOfTheFileNameOnly) {
    fs::create_directory(Path("v1.2"));
    struct Case {
        std::string tab;
        int32_t type;
        std::string grid;
    } cases[] = {
        {Path("out.tab"), 1, Path("out.grd")},
        {Path("noext"), 1, Path("noext.grd")},
        {Path("v1.2/plain"), 2, Path("v1.2/plain.grc")},
        {Path("v1.2/x.y.tab"), 2, Path("v1.2/x.y.grc")},
    };
    for (const Case &c : cases) {
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, c.tab.c_str(), kCoordSys, 0, 1, 0, 1, 2, 2, c.type, 0, ""),
                  0u);
        EXPECT_EQ(std::string(grid->path), c.grid);
        EXPECT_EQ(ovCancelGridCreate(grid), 0u);
    }
}

TEST_F(CreateTest, TabNameThatIsTheGridFileIsRefusedAndTheFileKept) {
    const std::string existing = "an existing grid's bytes";
    struct Case {
        const char *name;
        int32_t type;
        bool refused;
    } cases[] = {
        {"x.grd", OV_GRID_NUMERIC, true},
        {"x.grc", OV_GRID_CLASSIFIED, true},
        // Another file on this system: the .tab goes beside the grid as usual.
        {"x.GRD", OV_GRID_NUMERIC, false},
        {"x.grd", OV_GRID_CLASSIFIED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(c.name), existing);
        GridHeader *grid = nullptr;
        ApiErrorCode rc =
            ovCreateGrid(&grid, Path(c.name).c_str(), kCoordSys, 0, 1, 0, 1, 2, 2, c.type, 0, "");
        if (c.refused) {
            // A refusal leaves the caller's pointer as it was, null here, so there is no record to
            // cancel.
            EXPECT_EQ(rc, 0x2000016Eu);
            EXPECT_EQ(grid, nullptr);
        } else {
            ASSERT_EQ(rc, 0u);
            EXPECT_NE(std::string(grid->path), Path(c.name));
            EXPECT_EQ(ovCancelGridCreate(grid), 0u);
        }
        // Whether refused or created and cancelled, the file under the given name must come
        // through byte for byte: cancelling deletes the derived grid file and not the name passed
        // in.
        EXPECT_EQ(ReadFile(Path(c.name)), existing);
        // Two cases use the name "x.grd", so each starts from a folder without leftovers of the
        // one before.
        fs::remove(Path(c.name));
    }
}

// The .tab is a text file with quoted strings, so a quote in the file name or a quote and line
// break in the coordinate system would end a string early. The length case comes from the binary
// header: the coordinate system sits from 0x100 up to 0x200, which is 256 bytes with its
// terminator, so 255 characters is the longest that fits.
TEST_F(CreateTest, TextsThatWouldBreakTheTabAreRefused) {
    GridHeader *grid = nullptr;
    EXPECT_EQ(ovCreateGrid(&grid, Path("a\"b.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2, 1, 0, ""),
              0x2000016Eu);
    EXPECT_EQ(ovCreateGrid(&grid, Path("ab.tab").c_str(), "CoordSys Earth\r\nUNITS \"x\"", 0, 1, 0,
                           1, 2, 2, 1, 0, ""),
              0x2000016Eu);
    EXPECT_EQ(ovCreateGrid(&grid, Path("ab.tab").c_str(), std::string(256, 'c').c_str(), 0, 1, 0, 1,
                           2, 2, 1, 0, ""),
              0x2000016Eu);
    EXPECT_EQ(grid, nullptr);
    EXPECT_TRUE(fs::is_empty(dir_) || !fs::exists(Path("ab.grd")));
}

// Code 0 is kept for null, which leaves 1 to 65535 for values. Over a range of 0 to 65534 each
// step is exactly 1, so a whole number v is stored as v + 1: 1000 becomes 1001 and 65534 becomes
// 65535. That makes the expected codes exact, with no rounding to allow for.
TEST_F(CreateTest, RowWriterEncodesWholeNumbersAsCodesAndRefusesValuesOutsideTheRange) {
    GridHeader *grid = CreateNumeric("codes.tab", 5, 3, 0, 65534);
    ASSERT_NE(grid, nullptr);
    const float row[5] = {0, 1, 2, 1000, 65534};
    ASSERT_EQ(ovWriteGRDRow(grid, 1, 0, 5, row), 0u);
    std::string bytes = ReadFile(grid->path);
    // Row 1 of a five-column grid starts five cells after the header, at 1024 + 10.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(At<uint16_t>(bytes, 1024 + (5 + c) * 2), static_cast<uint16_t>(row[c] + 1));

    // The first value, 10, is in range and the second is one above it. The row writer refuses the
    // call as a whole, so the unchanged file shows that the good value was not stored ahead of the
    // refusal. The block writer behaves differently: it stores such values as nulls.
    const float tooHigh[2] = {10, 65535};
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 2, tooHigh), 0x20000172u);
    EXPECT_EQ(win::GetLastError(), 0x20000172u);
    EXPECT_EQ(ReadFile(grid->path), bytes);

    // The range is compared in double precision: the float nearest 0.1 lies above 0.1.
    grid->numericInfo->zMax = 0.1;
    // As a float 0.1 is about 0.1000000015, above the double 0.1 set as the maximum, so it is
    // refused. Once the maximum is that same float widened to double, the two are equal and the
    // value is accepted, since the limits are inclusive. The range is taken from the record on
    // each call, so changing it between writes takes effect at once.
    const float tenth[1] = {0.1f};
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 1, tenth), 0x20000172u);
    grid->numericInfo->zMax = static_cast<double>(0.1f);
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 1, tenth), 0u);
    grid->numericInfo->zMax = 65534;
    // Rows run from 0 to 2, so row 3 is outside. In the next call column 4 exists, but two cells
    // from there would reach column 5 of a five-column grid; the end of the span counts as well as
    // its start.
    EXPECT_EQ(ovWriteGRDRow(grid, 3, 0, 1, row), 0x20000185u);
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 4, 2, row), 0x20000185u);
    // A class-index writer on a numeric grid is refused for the grid's type, with a different code
    // from the one for positions outside.
    EXPECT_EQ(ovWriteGRCRow(grid, 0, 0, 1, reinterpret_cast<const uint16_t *>(row)), 0x2000016Eu);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// With data kind 1 the codes are 4 bytes wide and the range is spread over 1 to 0xFFFFFFFF, so -10
// becomes 1 and 10 the largest code. Values of -1e37 and below mean null and are exempt from the
// range check, although they lie far below the minimum of -10; NaN is treated alike.
TEST_F(CreateTest, FourByteCodesCoverTheRangeAndNullsAreZero) {
    GridHeader *grid = CreateNumeric("wide.tab", 4, 2, -10, 10, 1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+(grid->bytesPerValue), 4);
    const float row[4] = {10, -10, -1e37f, -2e37f};
    ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 4, row), 0u);
    const float nan[1] = {std::numeric_limits<float>::quiet_NaN()};
    // NaN compares false with any limit, so it must be recognised as null in its own right. Row 1,
    // column 3 of a four-column grid is cell 7, hence the offset of 7 * 4 below.
    ASSERT_EQ(ovWriteGRDRow(grid, 1, 3, 1, nan), 0u);
    std::string bytes = ReadFile(grid->path);
    EXPECT_EQ(At<uint32_t>(bytes, 1024), 0xFFFFFFFFu);
    EXPECT_EQ(At<uint32_t>(bytes, 1028), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 1032), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 1036), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 1024 + 7 * 4), 0u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// With equal limits the range has no width to scale by, so a plain (v - zMin) / (zMax - zMin)
// would divide zero by zero. The single allowed value gets code 1, the code of the minimum, and
// null keeps 0, so the two can still be told apart.
TEST_F(CreateTest, EqualZRangeStoresEveryValueAsCodeOne) {
    GridHeader *grid = CreateNumeric("flat.tab", 3, 2, 5, 5);
    ASSERT_NE(grid, nullptr);
    const float row[3] = {5, 5, -1e37f};
    ASSERT_EQ(ovWriteGRDRow(grid, 0, 0, 3, row), 0u);
    std::string bytes = ReadFile(grid->path);
    EXPECT_EQ(At<uint16_t>(bytes, 1024), 1);
    EXPECT_EQ(At<uint16_t>(bytes, 1026), 1);
    EXPECT_EQ(At<uint16_t>(bytes, 1028), 0);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// Unlike the row writer, the block writer accepts values outside the range. It stores them as code
// 0 and overwrites them in the caller's buffer with -1e37, so the caller can see which were
// dropped; for that reason the buffer is not const. The arguments after the grid are first row,
// first column, row count and column count.
TEST_F(CreateTest, BlockWriterStoresOutOfRangeValuesAsNullAndMarksThem) {
    GridHeader *grid = CreateNumeric("block.tab", 4, 4, 0, 100);
    ASSERT_NE(grid, nullptr);
    float block[2 * 3] = {0, 50, 101, -1, 100, -1e37f};
    ASSERT_EQ(ovWriteGRDBlock(grid, 1, 1, 2, 3, block), 0u);
    EXPECT_FLOAT_EQ(block[2], -1e37f);
    EXPECT_FLOAT_EQ(block[3], -1e37f);
    EXPECT_FLOAT_EQ(block[1], 50);
    std::string bytes = ReadFile(grid->path);
    // The lambda holds bytes by reference, so it sees the new contents once the file is read again
    // further down.
    auto code = [&](int r, int c) { return At<uint16_t>(bytes, 1024 + (r * 4 + c) * 2); };
    EXPECT_EQ(code(1, 1), 1);
    // 50 is halfway through 0 to 100, so its code is 1 + 0.5 * 65534 = 32768. 101 and -1 fall
    // outside on either side and become 0, while the limit 100 itself gets 65535.
    EXPECT_EQ(code(1, 2), 32768);
    EXPECT_EQ(code(1, 3), 0);
    EXPECT_EQ(code(2, 1), 0);
    EXPECT_EQ(code(2, 2), 65535);
    EXPECT_EQ(code(2, 3), 0);
    EXPECT_EQ(code(0, 1), 0);
    // Two rows from row 3 run past the last of four; in the next call three columns from column 2
    // do the same.
    EXPECT_EQ(ovWriteGRDBlock(grid, 3, 0, 2, 1, block), 0x20000185u);
    EXPECT_EQ(ovWriteGRDBlock(grid, 0, 2, 1, 3, block), 0x20000185u);

    // The null block covers rows 1 and 2, columns 1 and 2, all of which can hold codes from the
    // write above, so the zeros read afterwards come from these calls and not from the file's
    // initial state.
    EXPECT_EQ(ovWriteGRDNullBlock(grid, 1, 1, 2, 2), 0u);
    EXPECT_EQ(ovWriteGRDNullRow(grid, 2), 0u);
    bytes = ReadFile(grid->path);
    EXPECT_EQ(code(1, 1), 0);
    EXPECT_EQ(code(1, 2), 0);
    EXPECT_EQ(code(2, 2), 0);
    EXPECT_EQ(ovWriteGRCNullBlock(grid, 0, 0, 1, 1), 0x2000016Eu);
    EXPECT_EQ(ovWriteGRDNullRow(grid, 4), 0x20000185u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// Data kind 2 gives a classified grid one byte per cell. Indices are passed as 16-bit values and
// cut down rather than refused: 300 is 0x012C, so 0x2C (44) is stored. A caller must keep indices
// at 255 or below to get them back unchanged.
TEST_F(CreateTest, OneByteClassIndicesKeepTheLowByte) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("bytes.tab").c_str(), kCoordSys, 0, 2, 0, 1, 3, 2,
                           OV_GRID_CLASSIFIED, 2, ""),
              0u);
    EXPECT_EQ(+(grid->bytesPerValue), 1);
    const uint16_t indices[3] = {300, 1, 255};
    ASSERT_EQ(ovWriteGRCRow(grid, 1, 0, 3, indices), 0u);
    const uint16_t block[2] = {7, 8};
    ASSERT_EQ(ovWriteGRCBlock(grid, 0, 1, 1, 2, block), 0u);
    std::string bytes = ReadFile(grid->path);
    // Row 0 holds an untouched cell, then the block's 7 and 8; row 1 holds the three indices. The
    // length 6 is given because the text starts with a zero byte, which would otherwise end it.
    EXPECT_EQ(bytes.substr(1024, 6), std::string("\0\x07\x08\x2C\x01\xFF", 6));
    // The grid's type is enough for a refusal, even with a count of zero and no buffer.
    EXPECT_EQ(ovWriteGRDRow(grid, 0, 0, 0, nullptr), 0x2000016Eu);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// The raw setters store codes as given, with no scaling or range, so the element width must match
// the cells: the 32-bit setter on 2-byte cells would write twice the bytes. Two rows from row 1
// just fit in a grid of three; two rows from row 2 do not.
TEST_F(CreateTest, RawRowSettersNeedTheirWidthAnOpenHandleAndRowsInside) {
    GridHeader *grid = CreateNumeric("raw.tab", 2, 3, 0, 1);
    ASSERT_NE(grid, nullptr);
    const uint16_t codes[4] = {1, 2, 3, 4};
    EXPECT_EQ(ovSetRawNodeRows16(grid, 1, 2, codes), 0u);
    EXPECT_EQ(ovSetRawNodeRows32(grid, 0, 1, reinterpret_cast<const uint32_t *>(codes)),
              0x20000174u);
    EXPECT_EQ(ovSetRawNodeRows16(grid, 2, 2, codes), 0x20000185u);
    std::string bytes = ReadFile(grid->path);
    // Row 1, column 0 is cell 2, at byte 4, and row 2, column 1 is cell 5, at byte 10: the first
    // and last of the four codes.
    EXPECT_EQ(At<uint16_t>(bytes, 1024 + 4), 1);
    EXPECT_EQ(At<uint16_t>(bytes, 1024 + 10), 4);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
}

// Finishing fills in the header from the record, which is why the z range and units can still be
// set after creation. The description is exactly 32 characters and fills its field from 0x3D to
// 0x5C with no terminator, so the units text starting at 0x5D shows it did not spill over.
TEST_F(CreateTest, FinishedNumericGridHasItsHeaderTrailerAndTab) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("out.tab").c_str(), kCoordSys, 0, 100, 0, 50, 101, 51,
                           OV_GRID_NUMERIC, 0, "exactly thirty-two characters!!!"),
              0u);
    grid->numericInfo->zMin = -5;
    grid->numericInfo->zMax = 20;
    grid->numericInfo->zUnitsCode = 65;
    std::strcpy(grid->numericInfo->zUnitsText, "parts per million");
    // A successful finish frees the record, so the path is copied out first.
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);

    std::string bytes = ReadFile(path);
    // Finishing appends four zero bytes after the cells.
    ASSERT_EQ(bytes.size(), 1024u + 10302u + 4u);
    EXPECT_EQ(bytes.substr(0, 5), "DOZE1");
    EXPECT_EQ(At<float>(bytes, 5), 2.0f);
    EXPECT_EQ(At<uint16_t>(bytes, 0x09), 101);
    EXPECT_EQ(At<uint16_t>(bytes, 0x0B), 51);
    EXPECT_EQ(At<double>(bytes, 0x0D), 0.0);
    EXPECT_EQ(At<double>(bytes, 0x15), 100.0);
    EXPECT_EQ(At<double>(bytes, 0x1D), 0.0);
    EXPECT_EQ(At<double>(bytes, 0x25), 50.0);
    // The z range is held twice in the header, as two minimum and maximum pairs of 4-byte floats.
    // The record holds doubles, so precision is lost here for limits a float cannot represent.
    for (size_t offset : {0x2D, 0x35})
        EXPECT_EQ(At<float>(bytes, offset), -5.0f);
    for (size_t offset : {0x31, 0x39})
        EXPECT_EQ(At<float>(bytes, offset), 20.0f);
    EXPECT_EQ(bytes.substr(0x3D, 32), "exactly thirty-two characters!!!");
    EXPECT_EQ(bytes.substr(0x5D, 18), std::string("parts per million\0", 18));
    EXPECT_EQ(bytes.substr(0x100, std::strlen(kCoordSys) + 1), std::string(kCoordSys) + '\0');
    EXPECT_EQ(static_cast<uint8_t>(bytes[0x200]), 65);
    EXPECT_EQ(bytes[0x3FF], 0);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    EXPECT_TRUE(fs::exists(Path("out.tab")));
}

// A dictionary is a 16-bit count, then for each class its 16-bit index, a zero byte, the colour
// with its low byte first, and a label. The colour 0x00FF8000 is stored as 00 80 FF 00. Kind 0
// writes the label as a 16-bit length and the text; kind 16 writes an 8-byte double in its place,
// with no length.
TEST_F(CreateTest, FinishedClassifiedGridStoresItsDictionary) {
    struct Case {
        uint8_t kind;
        std::string dictionary;
    } cases[] = {
        {0, std::string("\x02\x00"
                        "\x01\x00\x00\xFF\x00\x00\x00\x03\x00one"
                        "\x02\x00\x00\x00\x80\xFF\x00\x05\x00three",
                        2 + 2 + 5 + 2 + 3 + 2 + 5 + 2 + 5)},
        {16,
         [] {
             std::string d("\x02\x00\x01\x00\x00\xFF\x00\x00\x00", 9);
             double v = 1.5;
             d.append(reinterpret_cast<const char *>(&v), 8);
             d.append("\x02\x00\x00\x00\x80\xFF\x00", 7);
             v = -2;
             d.append(reinterpret_cast<const char *>(&v), 8);
             return d;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, Path("classes.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                               OV_GRID_CLASSIFIED, c.kind, ""),
                  0u);
        // The record's value flag has to agree with bit 0x10 of the data kind, since it decides
        // whether classes carry numbers or texts. Name and value are both passed for each class
        // below, and only the matching one reaches the file.
        grid->classDictionary->valueFlag = c.kind & 0x10 ? 1 : 0;
        uint16_t index = 0;
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "one", 1.5, 0x0000FF), 0u);
        EXPECT_EQ(index, 1);
        ASSERT_EQ(ovAddGRCDictItem(grid, &index, "three", -2, 0x00FF8000), 0u);
        EXPECT_EQ(index, 2);
        std::string path = grid->path;
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        std::string bytes = ReadFile(path);
        EXPECT_EQ(bytes.substr(0, 5), "DOZE8");
        EXPECT_EQ(bytes[0x3FF], static_cast<char>(c.kind));
        EXPECT_EQ(At<float>(bytes, 0x35), 0.0f);
        // Four cells of 2 bytes put the dictionary at 1024 + 8 = 1032. It takes 28 bytes with
        // texts and 32 with values, so the files are 1064 and 1068 bytes long with the trailer.
        ASSERT_EQ(bytes.size(), 1024 + 8 + c.dictionary.size() + 4);
        EXPECT_EQ(bytes.substr(1032, c.dictionary.size()), c.dictionary);
        EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    }
}

// With no classes the dictionary is still present as a count of zero, so the six zero bytes after
// the cells are two of count and four of trailer.
TEST_F(CreateTest, EmptyDictionaryIsOnlyTheCount) {
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("none.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_CLASSIFIED, 0, ""),
              0u);
    std::string path = grid->path;
    ASSERT_EQ(ovFinishGridCreate(grid), 0u);
    std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 1024u + 8 + 2 + 4);
    EXPECT_EQ(bytes.substr(1032), std::string(6, '\0'));
}

// The range is not compared when the grid is made, since callers may set it later, but finishing
// needs minimum <= maximum. This failure ends the creation for good: the grid file is deleted and
// the record freed, with no .tab written.
TEST_F(CreateTest, FinishingWithAReversedRangeDeletesTheGrid) {
    GridHeader *grid = CreateNumeric("reversed.tab", 2, 2, 10, 5);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ovFinishGridCreate(grid), 0x20000172u);
    EXPECT_FALSE(fs::exists(Path("reversed.grd")));
    EXPECT_FALSE(fs::exists(Path("reversed.tab")));
    // The record is gone; a caller that cancels after every failed finish is refused, and a
    // second finish too, without either touching the freed record.
    EXPECT_EQ(ovCancelGridCreate(grid), 0x2000016Eu);
    EXPECT_EQ(ovFinishGridCreate(grid), 0x2000016Eu);
}

// Here the record outlives the failed finish, unlike after a reversed range, and the caller must
// cancel to release it and delete the .grd. A caller can cancel after any failed finish, because
// for a freed record that is merely refused.
TEST_F(CreateTest, FailedTabStepKeepsTheRecordForTheCallerToCancel) {
    fs::create_directory(Path("sub"));
    GridHeader *grid = nullptr;
    ASSERT_EQ(ovCreateGrid(&grid, Path("sub/g.tab").c_str(), kCoordSys, 0, 1, 0, 1, 2, 2,
                           OV_GRID_NUMERIC, 0, ""),
              0u);
    // A folder where the .tab should go makes its writing fail.
    fs::create_directory(Path("sub/g.tab"));
    EXPECT_EQ(ovFinishGridCreate(grid), 0x20000102u);
    EXPECT_EQ(ovCancelGridCreate(grid), 0u);
    EXPECT_FALSE(fs::exists(Path("sub/g.grd")));
    EXPECT_TRUE(fs::is_directory(Path("sub/g.tab")));
    // The folder at the .tab's name must be the only thing left, so a partly written file under
    // some other name would show up here.
    for (const auto &entry : fs::directory_iterator(Path("sub")))
        EXPECT_EQ(entry.path().filename(), "g.tab");
}

TEST_F(CreateTest, BlocksOfWholeRowsWriteAndReadAsTheirRowsOneByOne) {
    // Blocks of several MiB, in cells of 2 and 4 bytes: one block against the same rows
    // written and read one at a time, down to the bytes of the file and every value read.
    for (uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
        const uint16_t ncols = 1000, nrows = 1300;
        std::vector<float> values(size_t{ncols} * nrows);
        // Values run from -100.5 to 898.5 against a range of 0 to 800, so the data mixes explicit
        // nulls, values too low, values too high and ordinary ones. At i = 0 the value is -100.5
        // and becomes null; at i = 3 it is 111 - 100.5 = 10.5 and is stored.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = i % 97 == 5 ? -1e37f : static_cast<float>((i * 37) % 1000) - 100.5f;
        GridHeader *block = CreateNumeric("block.tab", ncols, nrows, 0, 800, kind);
        GridHeader *rows = CreateNumeric("rows.tab", ncols, nrows, 0, 800, kind);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(rows, nullptr);
        // The block writer changes the buffer it is given, so each grid gets its own copy of the
        // same input.
        std::vector<float> stored = values, storedByRow = values;
        ASSERT_EQ(ovWriteGRDBlock(block, 0, 0, nrows, ncols, stored.data()), 0u);
        for (uint16_t r = 0; r < nrows; ++r)
            ASSERT_EQ(ovWriteGRDBlock(rows, r, 0, 1, ncols, &storedByRow[size_t{r} * ncols]), 0u);
        EXPECT_EQ(stored, storedByRow); // out-of-range values became nulls alike
        EXPECT_EQ(ReadFile(block->path), ReadFile(rows->path));
        // Rows in the middle, a block across the bands of both widths.
        std::vector<float> part(size_t{ncols} * 600, 1.0f), partByRow(part.size(), 2.0f);
        for (size_t i = 0; i < part.size(); ++i)
            part[i] = partByRow[i] = static_cast<float>(i % 700);
        ASSERT_EQ(ovWriteGRDBlock(block, 333, 0, 600, ncols, part.data()), 0u);
        for (uint16_t r = 0; r < 600; ++r)
            ASSERT_EQ(ovWriteGRDBlock(rows, 333 + r, 0, 1, ncols, &partByRow[size_t{r} * ncols]),
                      0u);
        EXPECT_EQ(ReadFile(block->path), ReadFile(rows->path));
        // Only the block-written grid is finished and read back; the other was needed just for
        // comparing the bytes, which are already known to agree.
        const std::string path = Path("block.tab");
        ASSERT_EQ(ovFinishGridCreate(block), 0u);
        ASSERT_EQ(ovCancelGridCreate(rows), 0u);

        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(path.c_str(), nullptr));
        ASSERT_NE(grid, nullptr);
        // Starting at 0 and then at 37 shifts where the rows fall within a large read. The last
        // row is left out, so the block ends before the end of the cells: 1299 rows from 0, or
        // 1262 from 37.
        for (uint16_t first : {uint16_t{0}, uint16_t{37}}) {
            const uint16_t count = static_cast<uint16_t>(nrows - first - 1);
            // The two buffers start with different values, so a cell that either read leaves
            // untouched differs in the comparison, which is made on the bytes.
            std::vector<float> read(size_t{ncols} * count, 7.0f), readByRow(read.size(), 8.0f);
            ASSERT_EQ(ovReadGRDBlock(grid, first, 0, count, ncols, read.data()), 0u);
            for (uint16_t r = 0; r < count; ++r)
                ASSERT_EQ(ovReadGRDRow(grid, first + r, 0, ncols, &readByRow[size_t{r} * ncols]),
                          0u);
            EXPECT_EQ(std::memcmp(read.data(), readByRow.data(), read.size() * sizeof(float)), 0)
                << +kind << " from " << first;
        }
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        fs::remove(path);
    }
}

} // namespace
} // namespace cells_test
