// The DTED reader through the library's reader list: labels, the header's layout rules, the
// grid of a cell, columns filled between meridians, voids, and a missing record.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// Position in the table from getImpFns, not a type id, although this reader's type id happens to
// be 3 too.
constexpr int kDted = 3;

// Header fields as the text the file stores. Field a sets the spacing of points along a data
// column and b the spacing of the columns, so a test can change one without the other.
struct Cell {
    const char *lat = "450000.0N", *lon = "0750000.0W", *orientation = "0000000.0";
    const char *a = "0300", *b = "0300"; // tenths of a second: 121 x 121 points, as level 0
    bool labels = false, accuracy = false;
    int records = -1; // data records written; -1 all
};

// Copies the text without its terminator over existing characters; s must already reach at + the
// text's length.
void Put(std::string &s, size_t at, const char *text) { std::memcpy(&s[at], text, std::strlen(text)); }

// Elevation of data column c, point i (south first).
using Heights = std::function<int(int, int)>;

// Big-endian word whose top bit is the sign: -5 becomes 0x8005, and the void -32767 becomes
// 0xFFFF. Two's complement would give other bytes for every negative value. The magnitude must fit
// in 15 bits.
std::string SignMagnitude(int v) {
    const uint16_t word = v < 0 ? uint16_t(0x8000 | -v) : uint16_t(v);
    return std::string{char(word >> 8), char(word & 0xFF)};
}

// Builds the whole file in order: optional labels (160 bytes), the 648-byte DSI record, an
// optional 2700-byte ACC record, then one record for each data column. The optional parts shift
// everything after them, so the reader has to find the DSI and the data by what is present.
std::string DtedFile(const Cell &cell, const Heights &z) {
    std::string s;
    if (cell.labels) {
        std::string hdr(80, ' '), uhl(80, ' ');
        Put(hdr, 0, "HDR1");
        Put(uhl, 0, "UHL1");
        s += hdr + uhl;
    }
    std::string dsi(648, ' ');
    Put(dsi, 0, "DSIU");
    Put(dsi, 185, cell.lat);
    Put(dsi, 194, cell.lon);
    Put(dsi, 264, cell.orientation);
    Put(dsi, 273, cell.a);
    Put(dsi, 277, cell.b);
    s += dsi;
    if (cell.accuracy)
        s += "ACC" + std::string(2697, ' ');
    // Points across the cell; a zero interval still gets a little data.
    auto across = [](const char *interval) {
        // A degree has 36000 tenths of a second, and both edges carry points: 0300 gives 121, 0600
        // gives 61 and 0030 gives 1201.
        const int v = std::atoi(interval);
        return v > 0 ? 36000 / v + 1 : 2;
    };
    const int cols = across(cell.b), points = across(cell.a);
    const int records = cell.records < 0 ? cols : cell.records;
    for (int c = 0; c < records; ++c) {
        // Eight bytes lead each record: the start mark and seven zeros. Those zeros and the four
        // at the end are the same in every record, whatever its column and heights.
        s += std::string("\xAA") + std::string(7, '\0');
        for (int i = 0; i < points; ++i)
            s += SignMagnitude(z(c, i));
        s += std::string(4, '\0');
    }
    return s;
}

// Changes by 4 a column and by -1 a point, so a mirrored or transposed grid gives other corners.
// Over 121 x 121 points it runs from -20 to 580, a range of 600.
int Slope(int c, int i) { return 100 + c * 4 - i; }

// Calls the DTED reader straight from the library's table, so no other reader sees the file. Both
// helpers write the same file name, each replacing the bytes of the call before.
class DtedReader : public ScratchTest {
protected:
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kDted];
    }
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info) {
        WriteFile(P("n45w075.dt1"), bytes);
        // A recognisable pattern instead of zeros, so a field the reader fails to set does not
        // pass for a zero it wrote.
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(Reader()(1, info, P("n45w075.dt1").c_str(), "", nullptr, nullptr));
    }
    uint32_t Import(const std::string &bytes, Recorded *recorded) {
        WriteFile(P("n45w075.dt1"), bytes);
        // Import gets no IMPORTINFO here; the reader has to work out the layout from the file
        // again.
        return uint32_t(Reader()(2, nullptr, P("n45w075.dt1").c_str(), P("out/").c_str(),
                                 Record, recorded));
    }
};

TEST_F(DtedReader, IdentifiesTheCell) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(DtedFile({}, Slope), &info), IMPORT_OK);
    // The unary plus hands the macro a temporary value instead of a reference to the struct's
    // field.
    EXPECT_EQ(+info.typeId, 3u);
    EXPECT_EQ(+info.supplyMask, 0x2u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 121u);
    EXPECT_EQ(+info.nrows, 121u);
    EXPECT_DOUBLE_EQ(info.xmin, -75);
    EXPECT_DOUBLE_EQ(info.xmax, -74);
    EXPECT_DOUBLE_EQ(info.ymin, 45);
    EXPECT_DOUBLE_EQ(info.ymax, 46);
    // 121 points span one degree in 120 steps.
    EXPECT_DOUBLE_EQ(info.cellSize, 1.0 / 120);
    EXPECT_STREQ(info.description, "45N 75W - 46N 74W");
    EXPECT_STREQ(info.coordSys, "CoordSys Earth Projection 1, 104");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    EXPECT_DOUBLE_EQ(info.nullValue, -32767);

    Cell level1;
    level1.a = level1.b = "0030";
    ASSERT_EQ(Identify(DtedFile(level1, [](int, int) { return 1; }), &info), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 1201u);
    EXPECT_EQ(+info.nrows, 1201u);
    EXPECT_DOUBLE_EQ(info.cellSize, 1.0 / 1200);

    Cell origin;
    origin.lat = "000000.0N";
    origin.lon = "0000000.0E";
    ASSERT_EQ(Identify(DtedFile(origin, Slope), &info), IMPORT_OK);
    // Zero gets no hemisphere letter, though the header says N and E, and each number is padded to
    // two characters.
    EXPECT_STREQ(info.description, " 0  0 -  1N  1E");
}

// The column interval must be a whole multiple of the point interval, and 45 / 30 is not.
// Rotation, a zero interval and a file with 10 of its 121 records are refused with the same word,
// whereas a file that is no DTED at all is answered with IMPORT_NOT_MINE.
TEST_F(DtedReader, RefusesOtherLayouts) {
    struct Case {
        const char *what;
        std::function<void(Cell &)> change;
        uint32_t word;
    } cases[] = {
        {"b 45, a 30", [](Cell &c) { c.a = "0030", c.b = "0045"; }, 0x08000000u},
        {"rotated", [](Cell &c) { c.orientation = "0000010.0"; }, 0x08000000u},
        {"interval 0", [](Cell &c) { c.a = "0000"; }, 0x08000000u},
        {"short data", [](Cell &c) { c.records = 10; }, 0x08000000u},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        // Made anew for each case, so one case's change does not carry over into the next.
        Cell cell;
        c.change(cell);
        EXPECT_EQ(Identify(DtedFile(cell, Slope), &info), c.word) << c.what;
    }
    EXPECT_EQ(Identify("UHL" + std::string(700, ' '), &info), IMPORT_NOT_MINE);
    EXPECT_EQ(uint32_t(Reader()(1, &info, P("none.dt1").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(DtedReader, LabelsAndAccuracyRecordLeaveTheSameGrid) {
    Recorded plain;
    ASSERT_EQ(Import(DtedFile({}, Slope), &plain), IMPORT_OK);
    EXPECT_EQ(plain.messages,
              (std::vector<std::string>{"Reading DTED file n45w075.dt1...", "n45w075.grd",
                                        "Writing n45w075.grd..."}));
    const std::vector<float> first = GridCells(P("out/n45w075.grd"), 121, 121);
    // GridCells returns an empty vector when the grid does not open, so the size has to hold
    // before any cell is indexed.
    ASSERT_EQ(first.size(), 121u * 121u);
    // Row 0 is the north edge: point 120 of each record.
    const float step = 600.0f / 65534 + 0.01f;
    EXPECT_NEAR(first[0], Slope(0, 120), step);
    EXPECT_NEAR(first[120], Slope(120, 120), step);
    EXPECT_NEAR(first[120 * 121], Slope(0, 0), step);
    EXPECT_NE(ReadFile(dir_ / "out/n45w075.tab")
                  .find("\"\\Ov\\Creation Method\" = \"OV2.5 GridImport DTED Format\""),
              std::string::npos);

    Cell labelled;
    labelled.labels = labelled.accuracy = true;
    Recorded again;
    // Clears the first grid away, so the comparison below cannot read it a second time.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Import(DtedFile(labelled, Slope), &again), IMPORT_OK);
    // The heights and their range are the same, so the cells must match exactly, with no
    // tolerance.
    EXPECT_EQ(GridCells(P("out/n45w075.grd"), 121, 121), first);
}

// Columns lie 60 seconds apart and points 30, so data column c lands in grid column 2c and the odd
// columns are interpolated. Heights run from 100 to 700, again a range of 600.
TEST_F(DtedReader, FillsColumnsBetweenMeridiansAndKeepsVoids) {
    Cell wide;
    wide.b = "0600"; // k = 2: 61 data columns become 121 grid columns
    // The void is at the north end of data column 5 only; the term 0 * i merely uses the
    // parameter.
    auto z = [](int c, int i) { return c == 5 && i == 120 ? -32767 : 100 + 10 * c + 0 * i; };
    Recorded recorded;
    IMPORTINFO info;
    ASSERT_EQ(Identify(DtedFile(wide, z), &info), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 121u);
    ASSERT_EQ(Import(DtedFile(wide, z), &recorded), IMPORT_OK);
    const std::vector<float> cells = GridCells(P("out/n45w075.grd"), 121, 121);
    ASSERT_EQ(cells.size(), 121u * 121u);
    const float step = 600.0f / 65534 + 0.01f;
    const float *south = &cells[120 * 121];
    EXPECT_NEAR(south[0], 100, step);
    EXPECT_NEAR(south[1], 105, step); // the mean of its neighbours
    EXPECT_NEAR(south[2], 110, step);
    EXPECT_NEAR(south[120], 700, step);
    const float *north = &cells[0];
    // Data column 5 is grid column 10. Columns 9 and 11 each have it as one neighbour and so get
    // no mean, while columns 8 and 12 are data columns 4 and 6 with 140 and 160.
    EXPECT_EQ(north[10], OV_NULL_READ); // the void itself
    EXPECT_EQ(north[9], OV_NULL_READ);  // and the columns on either side of it
    EXPECT_EQ(north[11], OV_NULL_READ);
    EXPECT_NEAR(north[8], 140, step);
    EXPECT_NEAR(north[12], 160, step);
}

// With no height at all there is no range to scale to, yet the import succeeds and its cells read
// back as null.
TEST_F(DtedReader, AllVoidsStillWriteAGrid) {
    Recorded recorded;
    ASSERT_EQ(Import(DtedFile({}, [](int, int) { return -32767; }), &recorded), IMPORT_OK);
    const std::vector<float> cells = GridCells(P("out/n45w075.grd"), 121, 121);
    ASSERT_EQ(cells.size(), 121u * 121u);
    EXPECT_EQ(cells[0], OV_NULL_READ);
}

TEST_F(DtedReader, AMissingLastRecordLeavesNoFile) {
    std::string bytes = DtedFile({}, Slope);
    // 8 bytes before the heights, two for each of 121 heights and 4 after them: 254 bytes.
    const size_t record = 12 + 2 * 121;
    // The file keeps its size, so the damage shows only in the record's own first byte.
    bytes[bytes.size() - record] = '\0'; // the last record loses its start mark
    Recorded recorded;
    EXPECT_EQ(Import(bytes, &recorded), 0x98000105u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    Recorded cancel;
    cancel.cancelAt = 50;
    EXPECT_EQ(Import(DtedFile({}, Slope), &cancel), IMPORT_CANCELLED);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

} // namespace
} // namespace ingest_test
