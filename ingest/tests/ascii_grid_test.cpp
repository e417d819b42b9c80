/*
 * Drives the text grid reader end to end. Each test writes a small grid as a.txt in a scratch
 * directory and calls the reader taken from the library's table, with 1 to identify the file or 2
 * to import it; one test imports through importVarA instead. Identification is judged by the
 * returned word and the filled record, an import by its callback calls, the .tab text and the grid
 * reopened through the ov functions. Imports write into out, which the failure tests need empty
 * afterwards, so there a successful import must come last or be cleaned up.
 */
#include "ingest_module.h"

#include "bvcells/bvcells.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ingest_test {
namespace {

// Three columns by two rows, north row first, with one null in the middle of the south row. The
// origin is the outer corner of the south-west cell, so cell centres start half a cell further in,
// at 105 and 205.
const char kATxt[] = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                     "nodata_value -9999\n1 2 3\n4 -9999 6\n";
// The clause expected when the text names no coordinate system: in the identified record and, word
// for word, in the .tab.
const char kClause[] = "CoordSys Earth Projection 3,1002,\"m\",0,46.8,45.898918964419,"
                       "47.696014502038,600000,2200000";

// Collects what the reader reports during one import. The default limit of 1000 lies above any
// percentage, so an import runs to its end unless a test lowers it.
struct Recorded {
    std::vector<std::string> messages;
    std::vector<int> progress;
    int cancelAfter = 1000; // answer 0 to the first percentage at or above this
};

// Callback handed to the reader; context is the Recorded of the test. A message arrives as a
// pointer in value and is copied into a string here, so the list doesn't depend on the reader's
// buffer.
unsigned long Record(void *context, uintptr_t value, uint32_t kind) {
    auto *r = static_cast<Recorded *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE) {
        r->messages.push_back(reinterpret_cast<const char *>(value));
        return 1;
    }
    // The percentage is stored before the answer is worked out, so the one that cancels is still
    // in the list: with cancelAfter 50 the list ends in 50.
    r->progress.push_back(static_cast<int>(value));
    return static_cast<int>(value) < r->cancelAfter;
}

class AsciiGridTest : public ScratchTest {
protected:
    // The reader is picked by its position in the library's table, so reordering that table would
    // make these tests call another reader.
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[1];
    }
    // Leaves a.txt on disk, which lets a test identify first and then import the same file by
    // another route.
    uint32_t Identify(const std::string &text, IMPORTINFO *info) {
        WriteFile(P("a.txt"), text);
        // Fills the record with a non-zero pattern, so a field the reader fails to write shows up
        // as 0xAB bytes instead of passing as zero.
        std::memset(info, 0xAB, sizeof *info);
        return static_cast<uint32_t>(Reader()(1, info, P("a.txt").c_str(), "", nullptr, nullptr));
    }
    // Passes no record, so the import runs on the reader's own values. The output path is just a
    // directory; the files in it take their name from a.txt. Without a Recorded no callback is
    // given either.
    uint32_t Import(const std::string &text, Recorded *recorded = nullptr) {
        WriteFile(P("a.txt"), text);
        return static_cast<uint32_t>(Reader()(2, nullptr, P("a.txt").c_str(), P("out/").c_str(),
                                              recorded ? Record : nullptr, recorded));
    }
    // The directory itself must exist, because fs::is_empty throws on a missing path.
    bool OutputEmpty() const { return fs::is_empty(dir_ / "out"); }
};

TEST_F(AsciiGridTest, IdentifiesTheHeader) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(kATxt, &info), IMPORT_OK);
    // The unary plus hands the macro a copy of the field rather than a reference to it, which also
    // works for packed fields.
    EXPECT_EQ(+info.typeId, 8u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.reserved, 0u);
    EXPECT_EQ(+info.supplyMask, 0xFu);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 2u);
    // The extent runs between cell centres, not outer edges: 100 + 10 / 2 = 105 and 105 + 2 * 10 =
    // 125 across, 205 and 205 + 10 = 215 upwards.
    EXPECT_EQ(+info.xmin, 105);
    EXPECT_EQ(+info.xmax, 125);
    EXPECT_EQ(+info.ymin, 205);
    EXPECT_EQ(+info.ymax, 215);
    EXPECT_EQ(+info.cellSize, 10);
    EXPECT_STREQ(info.description, "Converted from a.txt");
    EXPECT_STREQ(info.coordSys, kClause);
    EXPECT_EQ(+info.unitsCode, 65);
    EXPECT_STREQ(info.unitsName, "");
    EXPECT_EQ(+info.nullValue, -9999);
    // These bytes held 0xAB before the call, so zeros here show that the reader cleared them.
    EXPECT_EQ(std::vector<uint8_t>(info.zero, info.zero + 256), std::vector<uint8_t>(256, 0));
}

TEST_F(AsciiGridTest, HeaderVariantsAndRefusals) {
    struct Case {
        const char *what;
        std::string text;
        uint32_t word;
        // Compared only for accepted texts. xmin is the centre of the first column: 105 from a
        // corner of 100 with cells of 10, but 100 unchanged when the header gives xllcenter. A
        // text with no nodata line is expected to report -9999.
        double xmin, nullValue;
    } cases[] = {
        {"centre origin",
         "ncols 3\nnrows 2\nxllcenter 100\nyllcorner 200\ncellsize 10\n1 2 3 4 5 6\n", IMPORT_OK,
         100, -9999},
        {"upper-case keyword",
         "ncols 3\nnrows 2\nXLLCORNER 100\nyllcorner 200\ncellsize 10\n1 2 3 4 5 6\n", IMPORT_OK,
         105, -9999},
        {"first value as sixth token",
         "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1.5 2 3 4 5 6\n", IMPORT_OK,
         105, -9999},
        {"CR LF lines",
         "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 10\r\nNODATA_value "
         "-1\r\n1 2 3\r\n4 5 6\r\n",
         IMPORT_OK, 105, -1},
        {"misspelt keyword",
         "ncols 3\nnrow 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1 2 3 4 5 6\n",
         IMPORT_NOT_MINE, 0, 0},
        {"keyword without number",
         "ncols\n3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1\n", IMPORT_NOT_MINE, 0,
         0},
        {"70000 columns", "ncols 70000\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1\n",
         IMPORT_NOT_MINE, 0, 0},
        {"no columns", "ncols 0\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1\n",
         IMPORT_NOT_MINE, 0, 0},
        {"huge count",
         "ncols 99999999999999999999999\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1\n",
         IMPORT_NOT_MINE, 0, 0},
        {"no sixth token", "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n",
         IMPORT_NOT_MINE, 0, 0},
        {"sixth token not a number",
         "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nx1 2\n", IMPORT_NOT_MINE, 0,
         0},
        {"overlong header line",
         "ncols 3 " + std::string(200, ' ') +
             "\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n1\n",
         IMPORT_NOT_MINE, 0, 0},
        {"class index out of order",
         "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nnclasses 2\n"
         "1 \"Water\" 0 0 255\n3 \"Forest\" 0 128 0\n1 2 1 2 1 2\n",
         IMPORT_NOT_MINE, 0, 0},
        {"class table too short",
         "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nnclasses 2\n"
         "1 \"Water\" 0 0 255\n",
         IMPORT_NOT_MINE, 0, 0},
        {"no classes",
         "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\nnclasses 0\n1\n",
         IMPORT_NOT_MINE, 0, 0},
    };
    for (const Case &c : cases) {
        IMPORTINFO info;
        EXPECT_EQ(Identify(c.text, &info), c.word) << c.what;
        if (c.word != IMPORT_OK) {
            IMPORTINFO zero{};
            // Compares the whole record, so a refusal must overwrite the 0xAB pattern everywhere
            // and leave no half-read header behind.
            EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << c.what << ": record cleared";
            continue;
        }
        EXPECT_EQ(+info.xmin, c.xmin) << c.what;
        EXPECT_EQ(+info.nullValue, c.nullValue) << c.what;
    }
    // A missing file is not this reader's.
    IMPORTINFO info;
    EXPECT_EQ(Reader()(1, &info, P("missing.txt").c_str(), "", nullptr, nullptr), IMPORT_NOT_MINE);
    // A directory gets the same answer as a missing file.
    EXPECT_EQ(Reader()(1, &info, dir_.c_str(), "", nullptr, nullptr), IMPORT_NOT_MINE);
}

TEST_F(AsciiGridTest, ImportsANumericGrid) {
    Recorded recorded;
    ASSERT_EQ(Import(kATxt, &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages, std::vector<std::string>{"Reading a.txt, Writing a.grd..."});
    // With two rows the percentages are 0 at the start, then 50 and 100 as the rows are done.
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 50, 100}));
    const std::string tab = ReadFile(dir_ / "out/a.tab");
    // The control points are the upper left corners of cells, not centres. Cell (0,0) lies at x
    // 100 and y 200 + 2 * 10 = 220; cell (2,1) is two columns east and one row south, at 120 and
    // 210.
    EXPECT_EQ(tab, std::string("!table\r\n!Version 300\r\n!charset WindowsLatin1\r\n\r\n"
                               "Definition Table\r\n  File \"a.grd\"\r\n  Type \"RASTER\"\r\n"
                               "  (100.000000,220.000000) (0,0) Label \"Pt 1\",\r\n"
                               "  (120.000000,210.000000) (2,1) Label \"Pt 2\",\r\n"
                               "  (100.000000,210.000000) (0,1) Label \"Pt 3\"\r\n") +
                       kClause +
                       "\r\nUNITS \"m\"\r\n\r\nReadOnly\r\nbegin_metadata\r\n"
                       "\"\\Ov\\Grid\" = \"Numeric\"\r\n\"\\IsReadOnly\" = \"FALSE\"\r\n"
                       "\r\nend_metadata\r\n");
    // The 12 matches six cells of 2 bytes each.
    EXPECT_EQ(fs::file_size(dir_ / "out/a.grd"), 1024u + 12u + 4u);

    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/a.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+grid->ncols, 3);
    EXPECT_EQ(+grid->nrows, 2);
    EXPECT_EQ(+grid->xmin, 105);
    EXPECT_EQ(+grid->ymax, 215);
    EXPECT_STREQ(grid->description, "Converted from a.txt");
    float rows[2][3];
    ASSERT_EQ(ovReadGRDRow(grid, 0, 0, 3, rows[0]), 0u);
    ASSERT_EQ(ovReadGRDRow(grid, 1, 0, 3, rows[1]), 0u);
    // Values from 1 to 6 are spread over 65534 steps, so a stored value may be off by up to about
    // 0.00008. The two ends of the range are compared more tightly than the values between them.
    const float step = 5.0f / 65534;
    EXPECT_FLOAT_EQ(rows[0][0], 1);
    EXPECT_NEAR(rows[0][1], 2, step);
    EXPECT_NEAR(rows[0][2], 3, step);
    EXPECT_NEAR(rows[1][0], 4, step);
    // The -9999 cell comes back as the library's null marker, not as the number in the text.
    EXPECT_EQ(rows[1][1], OV_NULL_READ);
    EXPECT_FLOAT_EQ(rows[1][2], 6);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

TEST_F(AsciiGridTest, ImportsAClassifiedGrid) {
    // The nclasses line turns the values into class indices. The six values include a fraction, a
    // zero, a negative and an index above the last class.
    const std::string text = "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 10\n"
                             "nclasses 2\n1 \"Water\" 0 0 255\n2 \"Forest\" 0 128 0\n"
                             "2.9 0 -1\n3 1 2\n";
    IMPORTINFO info;
    ASSERT_EQ(Identify(text, &info), IMPORT_OK);
    EXPECT_EQ(+info.kind, 2u);
    EXPECT_EQ(+info.supplyMask, 0x3u);
    ASSERT_EQ(Import(text), IMPORT_OK);
    EXPECT_NE(ReadFile(dir_ / "out/a.tab").find("\"\\Ov\\Grid\" = \"Character\""),
              std::string::npos);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/a.grc").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    uint16_t rows[2][3];
    ASSERT_EQ(ovReadGRCRow(grid, 0, 0, 3, rows[0]), 0u);
    ASSERT_EQ(ovReadGRCRow(grid, 1, 0, 3, rows[1]), 0u);
    // Fractions are cut off, so 2.9 becomes class 2. Values outside 1 to 2 become 0: here 0 and
    // -1, and the 3 in the next row.
    EXPECT_EQ(std::vector<uint16_t>(rows[0], rows[0] + 3), (std::vector<uint16_t>{2, 0, 0}));
    EXPECT_EQ(std::vector<uint16_t>(rows[1], rows[1] + 3), (std::vector<uint16_t>{0, 1, 2}));
    char label[64];
    // The item carries a pointer to the caller's buffer, and the class name is written there.
    ClassDictItem item{0, 0, 0, label};
    ASSERT_EQ(ovGetGRCDictItem(grid, 2, &item), 0u);
    EXPECT_STREQ(label, "Forest");
    EXPECT_EQ(item.green, 128);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));

    // More than 255 classes: 2-byte indices.
    std::string wide = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnclasses 300\n";
    for (int i = 1; i <= 300; ++i)
        wide += std::to_string(i) + " \"c" + std::to_string(i) + "\" 1 2 3\n";
    // 300 is the highest class and can't fit in one byte, so reading it back proves the wider
    // storage; 0 stays the cell without a class.
    wide += "300 1 299 0\n";
    ASSERT_EQ(Identify(wide, &info), IMPORT_OK);
    EXPECT_EQ(+info.kind, 0x08000002u);
    // Clears the first import's files, so the a.grc opened below can only come from the second
    // one.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Import(wide), IMPORT_OK);
    grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/a.grc").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(+grid->bytesPerValue, 2);
    ASSERT_EQ(ovReadGRCRow(grid, 0, 0, 2, rows[0]), 0u);
    EXPECT_EQ(rows[0][0], 300);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
}

// Follows the path of a caller who identifies a file, edits the record and imports with it. The
// edited fields must win over what the reader would choose by itself.
TEST_F(AsciiGridTest, CallerValuesReplaceTheReadersOwn) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(kATxt, &info), IMPORT_OK);
    std::strcpy(info.coordSys, "CoordSys Earth Projection 1, 104");
    std::strcpy(info.description, "Mine");
    // Turns the last value of the grid into the null value, which at the same time makes -9999
    // ordinary data.
    info.nullValue = 6;
    info.unitsCode = 131;
    std::strcpy(info.unitsName, "DBuV/m");
    // Here the output is a file name, not a directory, so the grid is called b.grd although the
    // source is a.txt.
    ASSERT_EQ(Ingest::Get().importVarA(2, &info, P("a.txt").c_str(), P("out/b.tab").c_str(),
                                       nullptr, nullptr),
              IMPORT_OK);
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(P("out/b.grd").c_str(), nullptr));
    ASSERT_NE(grid, nullptr);
    EXPECT_STREQ(grid->coordSys, "CoordSys Earth Projection 1, 104");
    EXPECT_STREQ(grid->description, "Mine");
    EXPECT_EQ(+grid->numericInfo->zUnitsCode, 131);
    EXPECT_STREQ(grid->numericInfo->zUnitsText, "DBuV/m");
    float row[3];
    ASSERT_EQ(ovReadGRDRow(grid, 1, 0, 3, row), 0u);
    EXPECT_EQ(row[2], OV_NULL_READ) << "6 is the caller's null value";
    // With 6 taken as null the data run from -9999 to 4, and 10003 / 65534 gives steps of about
    // 0.15; hence the wide tolerance.
    EXPECT_NEAR(row[1], -9999, 0.2) << "-9999 is a value now";
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    // The unit line follows the caller's clause: degree for this one, where the default clause
    // gives m.
    EXPECT_NE(ReadFile(dir_ / "out/b.tab").find("1, 104\r\nUNITS \"degree\""), std::string::npos);
}

TEST_F(AsciiGridTest, BadFilesLeaveNoOutput) {
    const std::string header = "xllcorner 0\nyllcorner 0\ncellsize 1\n";
    struct Case {
        const char *what;
        std::string text;
        uint32_t word;
    } cases[] = {
        {"65535 x 65535 over six values", "ncols 65535\nnrows 65535\n" + header + "1 2 3 4 5 6\n",
         OV_API_ERROR(0x17C)},
        {"a token that is no number", "ncols 3\nnrows 2\n" + header + "1 2 x1 4 5 6\n",
         IMPORT_FAILED},
        {"one value short", "ncols 3\nnrows 2\n" + header + "1 2 3 4 5\n", IMPORT_FAILED},
        {"an overlong token",
         "ncols 3\nnrows 2\n" + header + "1 2 " + std::string(5000, '7') + " 4 5 6\n",
         IMPORT_FAILED},
    };
    for (const Case &c : cases) {
        IMPORTINFO info;
        // Each text has a good header and a good first value, so identification accepts it and the
        // fault only comes to light during the import.
        EXPECT_EQ(Identify(c.text, &info), IMPORT_OK) << c.what;
        EXPECT_EQ(Import(c.text), c.word) << c.what;
        // Checked inside the loop, so a leftover is blamed on the case that made it.
        EXPECT_TRUE(OutputEmpty()) << c.what;
    }
    // A claimed 40,000 x 40,000 grid is made at full length (sparse) or refused as too large
    // for the disk; either way nothing stays.
    uint32_t word = Import("ncols 40000\nnrows 40000\n" + header + "1 2 3 4 5 6\n");
    EXPECT_TRUE(word == IMPORT_FAILED || word == OV_API_ERROR(0x109)) << std::hex << word;
    EXPECT_TRUE(OutputEmpty());

    Recorded cancel;
    // The two-row grid reports 0, 50 and 100. Refusing 50 stops it halfway, and 100 must not be
    // reported after that.
    cancel.cancelAfter = 50;
    EXPECT_EQ(Import(kATxt, &cancel), IMPORT_CANCELLED);
    EXPECT_EQ(cancel.progress, (std::vector<int>{0, 50}));
    EXPECT_TRUE(OutputEmpty());

    // Values after the last row are ignored.
    EXPECT_EQ(Import(std::string(kATxt) + "7 8 9 junk\n"), IMPORT_OK);
    EXPECT_TRUE(fs::exists(dir_ / "out/a.grd"));
}

// The values are converted in blocks on several threads: the grid, its .tab, the answer and
// every progress value and message are those of one thread, blocks cut anywhere in the text.
TEST_F(AsciiGridTest, EveryThreadCountImportsTheSameGrid) {
    std::string values;
    // A fixed seed and unsigned wraparound give the same text on every run, so a failure can be
    // repeated.
    uint32_t state = 7;
    for (int k = 0; k < 90 * 70; ++k) {
        state = state * 1664525u + 1013904223u;
        // Roughly one value in 37 is null. The others are multiples of 0.125 from 0 to 12499.875,
        // so the tokens differ in length and block cuts fall at varied places within them.
        values += state % 37 == 0 ? "-9999" : std::to_string((state >> 12) % 100000 / 8.0);
        // Lines end after 13 values while a grid row has 90, so line breaks say nothing about
        // rows. The separators also alternate between a space, a tab with a space, and CR LF.
        values += k % 13 == 12 ? "\r\n" : (k % 5 ? " " : "\t ");
    }
    const std::string header =
        "ncols 90\nnrows 70\nxllcorner 0\nyllcorner 0\ncellsize 2\nnodata_value -9999\n";
    std::string classes = "ncols 90\nnrows 70\nxllcorner 0\nyllcorner 0\ncellsize 2\nnclasses 3\n"
                          "1 \"low\" 0 0 255\n2 \"mid\" 0 255 0\n3 \"high\" 255 0 0\n";
    // The indices repeat as 0, 2, 4, 1, 3; with three classes both 0 and 4 fall outside the table.
    for (int k = 0; k < 90 * 70; ++k)
        classes += std::to_string(k * 7 % 5) + (k % 90 == 89 ? "\n" : " ");
    std::string bad = header + values, cut = header + values;
    // Overwrites a space and the first character of the next token about three fifths into the
    // text, so the bad token lies well past the start, with good values on both sides.
    bad.replace(bad.find(' ', bad.size() * 3 / 5), 2, " 4x");
    // Drops the last fifth of the text, so the values run out before the last row.
    cut.resize(cut.size() * 4 / 5);
    const struct {
        const char *what;
        std::string text;
        int cancelAfter;
        uint32_t word;
    } cases[] = {
        {"numeric", header + values + "5 6 junk\n", 1000, IMPORT_OK},
        {"classified", classes, 1000, IMPORT_OK},
        {"cancelled", header + values, 40, IMPORT_CANCELLED},
        {"a token that is no number", bad, 1000, IMPORT_FAILED},
        {"cut short", cut, 1000, IMPORT_FAILED},
    };
    const char *before = getenv("OVRELLE_THREADS");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards that
    // pointer is only tested for null.
    const std::string saved = before ? before : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::string>> outcomes;
        // The single-thread run comes first and is the reference for the rest. The empty entry
        // removes the variable, which leaves the choice of the thread count to the library.
        for (const char *threads : {"1", "2", "3", ""}) {
            if (*threads)
                setenv("OVRELLE_THREADS", threads, 1);
            else
                unsetenv("OVRELLE_THREADS");
            Recorded recorded;
            recorded.cancelAfter = c.cancelAfter;
            const uint32_t word = Import(c.text, &recorded);
            EXPECT_EQ(word, c.word);
            // One run flattened into strings: the answer, the percentages, the messages, then the
            // bytes of each output file or a mark that it is absent.
            std::vector<std::string> outcome{std::to_string(word)};
            for (int p : recorded.progress)
                outcome.push_back(std::to_string(p));
            outcome.insert(outcome.end(), recorded.messages.begin(), recorded.messages.end());
            for (const char *name : {"out/a.grd", "out/a.grc", "out/a.tab"}) {
                outcome.push_back(fs::exists(dir_ / name) ? ReadFile(P(name)) : "(none)");
                // Without this a later run that wrote nothing could pass on the files of the run
                // before.
                fs::remove(dir_ / name);
            }
            outcomes.push_back(outcome);
        }
        // The answer and the three file entries make four strings, so at least seven must come
        // from the callback. This keeps the comparison below from passing on nearly empty
        // outcomes.
        EXPECT_GT(outcomes[0].size(), 10u);
        // The outcomes are compared as a plain bool, so a mismatch doesn't print whole binary
        // grids.
        for (size_t i = 1; i < outcomes.size(); ++i)
            EXPECT_TRUE(outcomes[i] == outcomes[0]) << "run " << i;
    }
    // The variable belongs to the whole process, so tests that run later would otherwise inherit
    // the last setting. The loop above uses only EXPECT checks, which don't return early and skip
    // this.
    if (before)
        setenv("OVRELLE_THREADS", saved.c_str(), 1);
    else
        unsetenv("OVRELLE_THREADS");
}

} // namespace
} // namespace ingest_test
