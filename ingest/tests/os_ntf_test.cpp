// The Ordnance Survey NTF reader through the library's reader list: the end-of-record
// character, the header walk and its refusals, the tile checks of both grid-header layouts,
// the columns of heights, and imports that fail or are cancelled leaving no grid.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// The position in the reader table; the type id this reader reports is 11.
constexpr int kNtf = 8;

// A number right-justified in width characters, zero-filled as NTF writes its fields.
std::string Z(long v, int width) {
    // The width is a minimum: a longer number is not cut and would push every later field out of
    // its column. A minus sign counts towards it, so -5000 in 10 characters is "-000005000".
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", width, v);
    return text;
}
std::string Pad(std::string s, size_t width) {
    // Also cuts a longer string, so a field can never spill into the next one.
    s.resize(width, ' ');
    return s;
}

using Heights = std::function<int(int col, int row)>; // row 0 is the south edge

// The defaults describe a tile that passes every check: 5 columns 50 apart span 4 x 50 = 200,
// which is xmaxOff, and the rows do the same. A test that changes cols, rows or spacing has to
// move the offsets to (count - 1) x spacing as well, unless it wants the refusal.
struct Ntf {
    char endOfRecord = '%';
    bool blank63 = true; // column 63 blank: the end-of-record character is "%"
    std::string gridval = "005";
    // Multipliers are written as a whole part and thousandths: 1 and 0 are 1.000, 0 and 999 are
    // 0.999.
    int xyInteger = 1, xyThousandths = 0, zInteger = 1, zThousandths = 0;
    long xOrigin = 400000, yOrigin = 100000, zDatum = 0;
    long xminOff = 0, yminOff = 0, xmaxOff = 200, ymaxOff = 200;
    bool layoutA = true;
    // A secondSpacing of -1 repeats spacing; any value from 0 up is written as given.
    int cols = 5, rows = 5, spacing = 50, secondSpacing = -1, planes = 1;
    long cornerShift = 0;               // moves corner 1 of layout B west
    long gridXOff = -1;                 // layout A's grid x; XMIN when unset
    Heights z;                          // no columns without it
    std::function<int(int col)> length; // heights written for a column; rows when unset
    std::string reference = "ST00";
    std::string breakAfter = "\r\n";
    size_t breakInside = 0; // a line break also after this many characters of every record
    long bOffset = -5000;   // layout B: each column's offset and multiplier 0.5
    // 79 characters before the end-of-record mark. The length matters: the refusal tests drop one
    // character here, and one from the 61 below.
    std::string databaseHeader = Pad("02OS TEST DATABASE", 78) + "1";
    std::string database2 = Pad("00", 61);
    std::string sectionType = "07";
};

// Keeps a reference to the Ntf, which must outlive the writer.
class NtfWriter {
public:
    explicit NtfWriter(const Ntf &n) : n_(n) {}
    void Record(const std::string &text) {
        std::string t = text;
        // Only records longer than breakInside are split. The extra break falls inside the
        // record's text, before the end-of-record character, so a reader must not take line ends
        // for record ends.
        if (n_.breakInside && t.size() > n_.breakInside)
            t.insert(n_.breakInside, "\n");
        out_ += t + n_.endOfRecord + n_.breakAfter;
    }
    // Heights from the column's first record on, each record ending in its mark.
    void Heights(std::string first, size_t firstRoom, const std::vector<int> &values) {
        size_t i = 0;
        std::string r = first;
        size_t room = firstRoom;
        for (;;) {
            const size_t width = 5;
            for (size_t k = 0; k + width <= room && i < values.size(); k += width)
                r += Z(values[i++], int(width));
            Record(r + (i < values.size() ? "1" : "0"));
            if (i >= values.size())
                break;
            r = "00";
            room = 76;
        }
    }
    std::string out_;

private:
    const Ntf &n_;
};

std::string NtfFile(const Ntf &n) {
    NtfWriter w(n);
    std::string volume = Pad("01OS TEST VOLUME", 66);
    const char eor = n.endOfRecord;
    // Index 62 is column 63. It is blank or names the end-of-record character, and the last
    // position holds that character itself. The volume header therefore goes out directly, as
    // Record would append a second one.
    volume[62] = n.blank63 ? ' ' : eor;
    volume[64] = '0';
    volume[65] = n.blank63 ? '%' : eor;
    w.out_ = volume + n.breakAfter;
    w.Record(n.databaseHeader);
    w.Record(n.database2);
    // The width lands in columns 13 to 15, after the two-character type and the ten-character
    // name.
    w.Record(Pad("03GRIDVAL   " + n.gridval + " I5", 20) + "0");
    w.Record(Pad("03X_COORD   010", 30) + "1");
    w.Record(Pad("00", 20) + "0");
    w.Record(Pad("04FORMATS", 30) + "0");
    // The 5 written ahead of the Z multiplier is the height width that layout B's corner heights
    // use, so it has to change together with the Z(0, 5) fields below.
    w.Record(n.sectionType + Pad(n.reference, 10) + "21" + Z(10, 5) + "2" + Z(n.xyInteger, 7) +
             Z(n.xyThousandths, 3) + Z(5, 5) + "2" + Z(n.zInteger, 7) + Z(n.zThousandths, 3) +
             Z(n.xOrigin, 10) + Z(n.yOrigin, 10) + Z(n.zDatum, 10) + "1");
    // The tile's bounds are offsets from the origin. The mark is "1" for layout A because its
    // section header goes on for one more record.
    w.Record(
        Pad("00" + Z(n.xminOff, 10) + Z(n.yminOff, 10) + Z(n.xmaxOff, 10) + Z(n.ymaxOff, 10), 76) +
        (n.layoutA ? "1" : "0"));
    const int second = n.secondSpacing < 0 ? n.spacing : n.secondSpacing;
    // Layout A's grid header repeats the offsets, but layout B gives its corners in full
    // coordinates, so the origin is added here: 400000 + 200 = 400200.
    const long xmin = n.xOrigin + n.xminOff, ymin = n.yOrigin + n.yminOff;
    const long xmax = n.xOrigin + n.xmaxOff, ymax = n.yOrigin + n.ymaxOff;
    if (n.layoutA) {
        w.Record(Pad("00", 40) + "0");
        w.Record("50" + Pad("GRID", 10) + Z(n.gridXOff < 0 ? n.xminOff : n.gridXOff, 10) +
                 Z(n.yminOff, 10) + Z(n.cols, 8) + Z(n.rows, 8) + Z(n.spacing, 4) + Z(second, 4) +
                 "0");
    } else {
        // x1 is used for both west corners, so a shift widens the grid westwards and keeps its
        // west side straight.
        const long x1 = xmin - n.cornerShift;
        // Corner heights take the Z width of the section header (5).
        w.Record("50" + Z(1, 10) + Z(n.cols, 4) + Z(n.rows, 4) + Z(n.planes, 4) + Z(x1, 10) +
                 Z(ymin, 10) + Z(0, 5) + Z(xmax, 10) + Z(ymin, 10) + "1");
        w.Record(Pad("00" + Z(xmax, 10) + Z(ymax, 10) + Z(0, 5) + Z(x1, 10) + Z(ymax, 10), 54) +
                 "1");
        w.Record(Pad("00", 54) + "1");
        w.Record(Pad("00", 54) + "0");
    }
    // The headers alone are enough to identify a tile; only the import tests need columns.
    if (!n.z)
        return w.out_;
    for (int c = 0; c < n.cols; ++c) {
        // The header still promises rows heights; a smaller length makes a short column.
        const int length = n.length ? n.length(c) : n.rows;
        std::vector<int> values;
        // Layout B stores 2z + 10000 so that the column's scale has work to do: 12 is stored as
        // 10024, and 10024 x 0.5 - 5000 is 12 again. A change to bOffset or the multiplier must be
        // matched here.
        for (int r = 0; r < length; ++r)
            values.push_back(n.layoutA ? n.z(c, r) : 2 * n.z(c, r) + 10000);
        if (n.layoutA) {
            w.Heights("51" + Pad("COLUMN", 16), 60, values);
        } else {
            // Each layout B column starts with its own offset and multiplier, here 0 and 500
            // thousandths, and its heights begin only in the record after.
            w.Record(Pad("51", 55) + Z(n.bOffset, 10) + Z(0, 7) + Z(500, 3) + "1");
            w.Heights("00" + Pad("", 8), 65, values);
        }
    }
    return w.out_;
}

int Slope(int c, int r) {
    return 12 + 41 * c + 41 * r; // 12 to 340
}

// Cancels the first progress after the "Writing" message.
struct CancelWhileWriting {
    bool writing = false;
};
unsigned long CancelWriting(void *context, uintptr_t value, uint32_t kind) {
    auto *c = static_cast<CancelWhileWriting *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE) {
        // For a message, value is the address of the text. Each new message sets the flag again,
        // so it tells which phase the import is in.
        c->writing = std::strncmp(reinterpret_cast<const char *>(value), "Writing", 7) == 0;
        return 1;
    }
    // Nonzero means go on. A progress of 0 passes even while writing, so the cancel comes once the
    // writing phase has reported some advance.
    return !(c->writing && value > 0);
}

class NtfReader : public ScratchTest {
protected:
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kNtf];
    }
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info) {
        WriteFile(P("tile.ntf"), bytes);
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(Reader()(1, info, P("tile.ntf").c_str(), "", nullptr, nullptr));
    }
    // Passes no record, so the reader works from the file alone. The local recorder stands in when
    // the caller does not care about the callbacks.
    uint32_t Import(const std::string &bytes, Recorded *recorded = nullptr) {
        Recorded own;
        WriteFile(P("tile.ntf"), bytes);
        return uint32_t(Reader()(2, nullptr, P("tile.ntf").c_str(), P("out/").c_str(), Record,
                                 recorded ? recorded : &own));
    }
    std::vector<float> Cells(int cols, int rows) {
        // The output keeps the full input name and adds to it: tile.ntf gives tile.ntf.grd.
        return GridCells(P("out/tile.ntf.grd"), cols, rows);
    }
    void ClearOut() {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
    }
};

TEST_F(NtfReader, IdentifiesTheTile) {
    Ntf n;
    // Identify fills this record with 0xAB first, so the zero and empty values expected below must
    // have been written by the reader.
    IMPORTINFO info;
    ASSERT_EQ(Identify(NtfFile(n), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 11u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.reserved, 0u);
    EXPECT_EQ(+info.supplyMask, 0x2u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 5u);
    EXPECT_EQ(+info.nrows, 5u);
    EXPECT_DOUBLE_EQ(info.xmin, 400000);
    EXPECT_DOUBLE_EQ(info.xmax, 400200);
    EXPECT_DOUBLE_EQ(info.ymin, 100000);
    EXPECT_DOUBLE_EQ(info.ymax, 100200);
    EXPECT_DOUBLE_EQ(info.cellSize, 50);
    EXPECT_STREQ(info.description, "");
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 79,\"m\", -2, 49, 0.9996012717, 400000, -100000");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    EXPECT_DOUBLE_EQ(info.nullValue, 9.999999562023526e24);

    // The other grid header describes the same tile and has to give the same answer.
    n.layoutA = false;
    ASSERT_EQ(Identify(NtfFile(n), &info), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 5u);
    EXPECT_DOUBLE_EQ(info.xmax, 400200);
}

TEST_F(NtfReader, EndOfRecordCharacterAndLineBreaks) {
    // Column 63 decides the character: blank means "%", so records that end in "$" without being
    // announced there cannot be read. Line breaks carry no meaning, whether missing or in the
    // middle of a record.
    struct Case {
        const char *what;
        std::function<void(Ntf &)> change;
        uint32_t word;
    } cases[] = {
        {"blank column 63: %", [](Ntf &) {}, IMPORT_OK},
        {"column 63 names $", [](Ntf &n) { n.blank63 = false, n.endOfRecord = '$'; }, IMPORT_OK},
        {"blank column 63, records ended by $", [](Ntf &n) { n.endOfRecord = '$'; },
         IMPORT_NOT_MINE},
        {"no line breaks", [](Ntf &n) { n.breakAfter = ""; }, IMPORT_OK},
        {"breaks inside records", [](Ntf &n) { n.breakInside = 33; }, IMPORT_OK},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        Ntf n;
        c.change(n);
        EXPECT_EQ(Identify(NtfFile(n), &info), c.word) << c.what;
    }
}

TEST_F(NtfReader, HeaderRefusals) {
    // The word shows how far the walk got. Until the database header is accepted the file is
    // simply not this reader's; after that, a fault is an error. The two cases that expect 0 are
    // controls: a multiplier of exactly 1.000 passes, and layout A accepts the Z multiplier that
    // layout B refuses. In the 70001-column case the extents agree with the spacing, 70000 / 1
    // across and 4 / 1 up, so only the count can be at fault.
    struct Case {
        const char *what;
        std::function<void(Ntf &)> change;
        uint32_t word;
    } cases[] = {
        {"database header of 78", [](Ntf &n) { n.databaseHeader.erase(5, 1); }, IMPORT_NOT_MINE},
        {"database header not 02", [](Ntf &n) { n.databaseHeader[1] = '3'; }, IMPORT_NOT_MINE},
        {"database continuation of 60", [](Ntf &n) { n.database2.pop_back(); }, 0x201u},
        {"GRIDVAL width 0", [](Ntf &n) { n.gridval = "000"; }, 0x10000201u},
        {"GRIDVAL width blank", [](Ntf &n) { n.gridval = "   "; }, 0x10000201u},
        {"no section header", [](Ntf &n) { n.sectionType = "08"; }, 0x10000201u},
        {"XY multiplier 1.000", [](Ntf &n) { n.xyInteger = 1, n.xyThousandths = 0; }, 0u},
        {"XY multiplier 2", [](Ntf &n) { n.xyInteger = 2; }, 0x14000201u},
        {"XY multiplier 0.999", [](Ntf &n) { n.xyInteger = 0, n.xyThousandths = 999; },
         0x14000201u},
        {"XMAX at XMIN", [](Ntf &n) { n.xmaxOff = 0; }, 0x10000201u},
        {"two spacings", [](Ntf &n) { n.secondSpacing = 40; }, 0x10000201u},
        {"no columns", [](Ntf &n) { n.cols = 0; }, 0x10000201u},
        {"grid narrower than the tile", [](Ntf &n) { n.cols = 4; }, 0x14000201u},
        {"grid beside the tile", [](Ntf &n) { n.gridXOff = 50; }, 0x14000201u},
        {"Z multiplier 2 in layout A", [](Ntf &n) { n.zInteger = 2; }, 0u},
        {"Z multiplier 2 in layout B", [](Ntf &n) { n.layoutA = false, n.zInteger = 2; },
         0x14000201u},
        {"two planes", [](Ntf &n) { n.layoutA = false, n.planes = 2; }, 0x14000201u},
        {"corner off the tile", [](Ntf &n) { n.layoutA = false, n.cornerShift = 10; }, 0x14000201u},
        {"layout B, cells not square", [](Ntf &n) { n.layoutA = false, n.rows = 4; }, 0x14000201u},
        {"beyond 65,535 columns",
         [](Ntf &n) { n.cols = 70001, n.spacing = 1, n.xmaxOff = 70000, n.ymaxOff = 4; },
         0x14000201u},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        Ntf n;
        c.change(n);
        EXPECT_EQ(Identify(NtfFile(n), &info), c.word) << c.what;
    }
    EXPECT_EQ(Identify("", &info), IMPORT_NOT_MINE);
    // Long enough for a volume header, but it starts with "02" where "01" belongs.
    EXPECT_EQ(Identify("02" + std::string(100, ' '), &info), IMPORT_NOT_MINE);
    // A missing file has its own word, distinct from one that opens and is not NTF.
    EXPECT_EQ(uint32_t(Reader()(1, &info, P("none.ntf").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(NtfReader, GridMustCoverTheTileExactly) {
    Ntf n;
    n.cols = n.rows = 401;
    // 401 columns 50 apart span 400 x 50 = 20000, an exact fit.
    n.xmaxOff = n.ymaxOff = 20000;
    IMPORTINFO info;
    ASSERT_EQ(Identify(NtfFile(n), &info), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 401u);
    EXPECT_DOUBLE_EQ(info.cellSize, 50);
    // One spacing wider than the grid: the tile would have an uncovered strip, and the reader
    // refuses it instead of trimming or padding.
    n.xmaxOff = 20050;
    EXPECT_EQ(Identify(NtfFile(n), &info), 0x14000201u);
}

TEST_F(NtfReader, ImportsTheColumnsOfLayoutA) {
    Ntf n;
    n.z = Slope;
    n.reference = "ST00 TILE";
    Recorded recorded;
    ASSERT_EQ(Import(NtfFile(n), &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages, (std::vector<std::string>{"Reading UK O.S. File tile.ntf...",
                                                           "Writing tile.ntf.grd..."}));
    EXPECT_TRUE(fs::exists(dir_ / "out/tile.ntf.tab"));
    EXPECT_NE(ReadFile(dir_ / "out/tile.ntf.tab")
                  .find("\"\\Ov\\Creation Method\" = \"OV2.1 GridImport Ordnance Survey Format\""),
              std::string::npos);
    double xmin, xmax, ymin, ymax, zMin, zMax;
    uint16_t cols, rows;
    char clause[256], description[32], units[32];
    ASSERT_EQ(ovGetGridInfo(P("out/tile.ntf.grd").c_str(), &xmin, &xmax, &ymin, &ymax, &zMin, &zMax,
                            &cols, &rows, clause, description, units),
              0u);
    EXPECT_DOUBLE_EQ(zMin, 12);
    EXPECT_DOUBLE_EQ(zMax, 340);
    EXPECT_STREQ(description, "ST00 TILE");
    const std::vector<float> cells = Cells(5, 5);
    ASSERT_EQ(cells.size(), 25u);
    // One 65,534th of the height range, 340 - 12 = 328, or about 0.005, plus a margin for
    // rounding.
    const float step = 328.0f / 65534 + 1e-3f;
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 5; ++r)
            EXPECT_NEAR(cells[size_t(4 - r) * 5 + c], Slope(c, r), step) << c << " " << r;
}

TEST_F(NtfReader, ImportsLayoutBWithEachColumnsScale) {
    Ntf n;
    n.layoutA = false;
    n.cols = n.rows = 17; // 17 heights fill a record and continue into the next
    n.xmaxOff = n.ymaxOff = 16 * 50;
    // Column and row weigh differently, so swapped axes would show. The largest value is 160 + 16
    // = 176, the range used in the tolerance.
    n.z = [](int c, int r) { return 10 * c + r; };
    ASSERT_EQ(Import(NtfFile(n)), IMPORT_OK);
    const std::vector<float> cells = Cells(17, 17);
    ASSERT_EQ(cells.size(), 289u);
    const float step = 176.0f / 65534 + 1e-3f;
    for (int c : {0, 7, 16})
        for (int r : {0, 12, 13, 16})
            EXPECT_NEAR(cells[size_t(16 - r) * 17 + c], 10 * c + r, step) << c << " " << r;
}

TEST_F(NtfReader, AShortColumnLeavesItsNorthNull) {
    Ntf n;
    n.cols = n.rows = 30;
    n.xmaxOff = n.ymaxOff = 29 * 50;
    n.z = [](int c, int r) { return 100 + c + r; };
    // Column 2 stops after 20 of its 30 heights. Those lie in the south, and the ten rows above
    // them must read as null.
    n.length = [](int c) { return c == 2 ? 20 : 30; };
    ASSERT_EQ(Import(NtfFile(n)), IMPORT_OK);
    const std::vector<float> cells = Cells(30, 30);
    ASSERT_EQ(cells.size(), 900u);
    // The heights run from 100 to 100 + 29 + 29 = 158, a range of 58.
    const float step = 58.0f / 65534 + 1e-3f;
    for (int r = 0; r < 30; ++r) {
        const float v = cells[size_t(29 - r) * 30 + 2];
        if (r < 20)
            EXPECT_NEAR(v, 102 + r, step) << r;
        else
            EXPECT_EQ(v, OV_NULL_READ) << r;
        // The next column is checked in every row, to show that the short one did not shift what
        // follows it.
        EXPECT_NEAR(cells[size_t(29 - r) * 30 + 3], 103 + r, step) << r;
    }
}

TEST_F(NtfReader, FailuresAndCancelsLeaveNoGrid) {
    Ntf missing;
    missing.z = Slope;
    std::string cut = NtfFile(missing);
    // Cuts the file just before its last column, leaving four of the five the header promises. The
    // + 1 keeps the line break that ends the record before.
    cut.resize(cut.rfind("\n51") + 1);
    EXPECT_EQ(Import(cut), 0x10000202u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    Ntf b;
    b.layoutA = false;
    b.z = Slope;
    std::string bytes = NtfFile(b);
    // The first "00" record after the first "51" holds heights. They start at index 10, so the
    // change turns the stored 10024 into 20024.
    const size_t first = bytes.find("\n00", bytes.find("\n51")) + 1;
    bytes[first + 10] = '2'; // column 11 of the column's first height record
    EXPECT_EQ(Import(bytes), 0x10000202u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    Ntf n;
    n.z = Slope;
    Recorded reading;
    reading.cancelAt = 60;
    EXPECT_EQ(Import(NtfFile(n), &reading), 0x10000100u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    // Written by hand because Import always passes Record as its callback, and this case needs
    // another one.
    WriteFile(P("tile.ntf"), NtfFile(n));
    CancelWhileWriting writing;
    EXPECT_EQ(uint32_t(Reader()(2, nullptr, P("tile.ntf").c_str(), P("out/").c_str(), CancelWriting,
                                &writing)),
              0x10000100u);
    // Proves that the cancel fell in the writing phase, when an output file may already have been
    // begun, and not during reading.
    EXPECT_TRUE(writing.writing);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(NtfReader, TheWalkReachesIt) {
    Ntf n;
    n.z = Slope;
    WriteFile(P("tile.ntf"), NtfFile(n));
    // The general entry is not told which reader to use. The record it fills while identifying is
    // handed back for the import, and both calls work with a null callback.
    IMPORTINFO info{};
    EXPECT_EQ(Ingest::Get().import(1, &info, P("tile.ntf").c_str(), "", nullptr, nullptr),
              IMPORT_OK);
    EXPECT_EQ(+info.typeId, 11u);
    EXPECT_EQ(
        Ingest::Get().import(2, &info, P("tile.ntf").c_str(), P("out/").c_str(), nullptr, nullptr),
        IMPORT_OK);
    EXPECT_TRUE(fs::exists(dir_ / "out/tile.ntf.grd"));
}

} // namespace
} // namespace ingest_test
