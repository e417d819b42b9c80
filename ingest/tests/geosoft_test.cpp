// The GeoSoft binary reader through the library's reader list: the header rules, the
// orientations, element conversion and nulls, and the grid it writes with the caller's clause.
#include "ingest_module.h"
#include "grid_cells.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"

#include <cstring>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// Position in the reader table; the type id this reader reports is 5.
constexpr int kGeoSoft = 4;

// The defaults describe a valid file of 3 * 2 two-byte elements, so each test states only what it
// changes. The label's trailing blanks are there to be trimmed.
struct GeoHeader {
    int32_t es = 2, sf = 1, ne = 3, nv = 2, kx = 1;
    double de = 10, dv = 10, x0 = 1000, y0 = 2000, rot = 0, zbase = 0, zmult = 1;
    const char *label = "Survey block 7   ";
};

void Put(std::string &s, size_t at, const void *p, size_t n) { std::memcpy(&s[at], p, n); }

// The 512-byte little-endian header (this machine is little-endian) and the raw elements.
std::string GeoFile(const GeoHeader &h, const std::string &data) {
    // The two arrays follow the order of the file: five 4-byte integers fill bytes 0 to 19, seven
    // doubles follow at 20, and 20 + 7 * 8 = 76 is where the label starts. The rest of the header
    // stays zero.
    std::string s(512, '\0');
    const int32_t ints[] = {h.es, h.sf, h.ne, h.nv, h.kx};
    Put(s, 0, ints, sizeof ints);
    const double reals[] = {h.de, h.dv, h.x0, h.y0, h.rot, h.zbase, h.zmult};
    Put(s, 20, reals, sizeof reals);
    Put(s, 76, h.label, std::strlen(h.label));
    return s + data;
}

std::string I16s(std::initializer_list<int16_t> values) {
    std::string s;
    for (int16_t v : values)
        s.append(reinterpret_cast<const char *>(&v), 2);
    return s;
}

// Runs the GeoSoft reader alone, taken from the library's table. Import goes through Identify
// first and hands the same IMPORTINFO on, since the header has no coordinate system or units and
// the caller must add them.
class GeoSoftReader : public ScratchTest {
protected:
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kGeoSoft];
    }
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info) {
        WriteFile(P("g.geo"), bytes);
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(Reader()(1, info, P("g.geo").c_str(), "", nullptr, nullptr));
    }
    // Identification, then import with a clause and z units given as a caller would.
    uint32_t Import(const std::string &bytes, Recorded *recorded) {
        IMPORTINFO info;
        // IMPORT_OK is zero, so any other word is returned here and the import itself is not
        // tried.
        if (uint32_t word = Identify(bytes, &info))
            return word;
        std::strcpy(info.coordSys, "CoordSys NonEarth Units \"m\"");
        std::strcpy(info.unitsName, "nT");
        // Identification leaves both texts empty; the mask tells the reader that they are now
        // filled in.
        info.givenMask = IMPORT_GIVEN_ALL;
        return uint32_t(Reader()(2, &info, P("g.geo").c_str(), P("out/").c_str(), Record,
                                 recorded));
    }
    std::vector<float> Cells(int cols, int rows) {
        return GridCells(P("out/g.grd"), cols, rows);
    }
};

TEST_F(GeoSoftReader, IdentifiesItsHeader) {
    IMPORTINFO info;
    ASSERT_EQ(Identify(GeoFile({}, I16s({1, 2, 3, 4, 5, 6})), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 5u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0x9u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 2u);
    EXPECT_DOUBLE_EQ(info.xmin, 1000);
    // The bounds run from the first cell's centre to the last one's: 1000 + 10 * (3 - 1) = 1020,
    // and likewise 2000 + 10 = 2010.
    EXPECT_DOUBLE_EQ(info.xmax, 1020);
    EXPECT_DOUBLE_EQ(info.ymin, 2000);
    EXPECT_DOUBLE_EQ(info.ymax, 2010);
    EXPECT_DOUBLE_EQ(info.cellSize, 10);
    EXPECT_STREQ(info.description, "Survey block 7");
    EXPECT_STREQ(info.coordSys, "");
    EXPECT_EQ(+info.unitsCode, IMPORT_UNITS_USER);
    EXPECT_STREQ(info.unitsName, "");
    EXPECT_DOUBLE_EQ(info.nullValue, -32767);

    GeoHeader columns;
    // The vectors are now columns, so ne = 3 becomes the number of rows and nv = 2 the number of
    // columns.
    columns.kx = -1;
    ASSERT_EQ(Identify(GeoFile(columns, I16s({1, 2, 3, 4, 5, 6})), &info), IMPORT_OK);
    EXPECT_EQ(+info.ncols, 2u);
    EXPECT_EQ(+info.nrows, 3u);
}

// Values that no such header can have give IMPORT_NOT_MINE. A sound header whose steps differ or
// whose grid is rotated gives IMPORT_REJECTED, and a zero multiplier has a word of its own.
TEST_F(GeoSoftReader, RefusesOtherHeaders) {
    const std::string six = I16s({1, 2, 3, 4, 5, 6});
    struct Case {
        const char *what;
        void (*change)(GeoHeader &);
        uint32_t word;
    } cases[] = {
        {"ES 8", [](GeoHeader &h) { h.es = 8; }, IMPORT_NOT_MINE},
        {"SF 3", [](GeoHeader &h) { h.sf = 3; }, IMPORT_NOT_MINE},
        {"KX 0", [](GeoHeader &h) { h.kx = 0; }, IMPORT_NOT_MINE},
        {"KX 5", [](GeoHeader &h) { h.kx = 5; }, IMPORT_NOT_MINE},
        {"DE 0", [](GeoHeader &h) { h.de = 0; }, IMPORT_NOT_MINE},
        {"NE 70000", [](GeoHeader &h) { h.ne = 70000; }, IMPORT_NOT_MINE},
        {"NV -2", [](GeoHeader &h) { h.nv = -2; }, IMPORT_NOT_MINE},
        {"DE 10, DV 20", [](GeoHeader &h) { h.dv = 20; }, IMPORT_REJECTED},
        {"rotated", [](GeoHeader &h) { h.rot = 30; }, IMPORT_REJECTED},
        {"ZMULT 0", [](GeoHeader &h) { h.zmult = 0; }, 0x14000000u},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        GeoHeader h;
        c.change(h);
        EXPECT_EQ(Identify(GeoFile(h, six), &info), c.word) << c.what;
    }
    // Six elements need 12 bytes, so a single missing byte is enough to refuse the file.
    EXPECT_EQ(Identify(GeoFile({}, six.substr(0, 11)), &info), IMPORT_NOT_MINE) << "short data";
    EXPECT_EQ(Identify(GeoFile({}, "").substr(0, 300), &info), 0x103u) << "short header";
    EXPECT_EQ(uint32_t(Reader()(1, &info, P("none.geo").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(GeoSoftReader, WritesRowsByOrientationWithScaledValuesAndNulls) {
    GeoHeader h;
    // A cell is raw / zmult + zbase: 50 becomes 50 / 10 + 100 = 105, and 10 becomes 101. The null
    // -32767 is recognised before scaling.
    h.zmult = 10;
    h.zbase = 100;
    Recorded recorded;
    // KX 1: vectors are rows from the south; the second vector is the north row.
    ASSERT_EQ(Import(GeoFile(h, I16s({50, -32767, 70, 10, 20, 30})), &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Writing g.grd", "Reading GeoSoft File g.geo...",
                                        "Writing g.grd..."}));
    // Progress runs from 0 to 100 twice, in steps of 50 for the two rows.
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 50, 100, 0, 50, 100}));
    std::vector<float> cells = Cells(3, 2);
    ASSERT_EQ(cells.size(), 6u);
    // The cells run from 101 to 107, and one code of the written grid covers a 65534th of that
    // range.
    const float step = 6.0f / 65534;
    EXPECT_NEAR(cells[0], 101, step);
    EXPECT_NEAR(cells[1], 102, step);
    EXPECT_NEAR(cells[2], 103, step);
    EXPECT_NEAR(cells[3], 105, step);
    EXPECT_EQ(cells[4], OV_NULL_READ);
    EXPECT_NEAR(cells[5], 107, step);
    const std::string tab = ReadFile(dir_ / "out/g.tab");
    EXPECT_NE(tab.find("\"\\Ov\\Creation Method\" = \"OV2.1 GridImport GeoSoft Format\""),
              std::string::npos);

    // KX -1: vectors are columns from the west, elements south to north.
    h = GeoHeader{};
    h.kx = -1;
    h.es = 2;
    // With sf 0 the elements are unsigned, so the -1 below is read as 65535, the null of that
    // type.
    h.sf = 0;
    ASSERT_EQ(Import(GeoFile(h, I16s({1, 2, 3, 4, -1, 6})), &recorded), IMPORT_OK);
    cells = Cells(2, 3);
    ASSERT_EQ(cells.size(), 6u);
    const float wide = 5.0f / 65534;
    EXPECT_NEAR(cells[0], 3, wide); // north row: top of each column
    EXPECT_NEAR(cells[1], 6, wide);
    EXPECT_NEAR(cells[2], 2, wide);
    EXPECT_EQ(cells[3], OV_NULL_READ); // u16 65535
    EXPECT_NEAR(cells[4], 1, wide);
    EXPECT_NEAR(cells[5], 4, wide);
}

// The sign and number of KX choose whether vectors are rows or columns, which edge they start from
// and which way they run. With KX 2 the vectors are columns from the west, each read from the
// north: 1 4, 2 5, 3 6. With KX -4 they are rows from the south, each read from the east: 6 5 4,
// then 3 2 1.
TEST_F(GeoSoftReader, EveryOrientationPutsTheSameCellsInPlace) {
    // The grid 3 columns x 2 rows, north row 1 2 3, south row 4 5 6, stored eight ways.
    struct Case {
        int32_t kx;
        std::initializer_list<int16_t> stored;
    } cases[] = {
        {1, {4, 5, 6, 1, 2, 3}},  {-1, {4, 1, 5, 2, 6, 3}}, {2, {1, 4, 2, 5, 3, 6}},
        {-2, {1, 2, 3, 4, 5, 6}}, {3, {3, 2, 1, 6, 5, 4}},  {-3, {3, 6, 2, 5, 1, 4}},
        {4, {6, 3, 5, 2, 4, 1}},  {-4, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        GeoHeader h;
        h.kx = c.kx;
        // For these four a vector is a row of 3 elements; for the others it is a column of 2, so
        // ne and nv change places.
        const bool rows = c.kx == 1 || c.kx == -2 || c.kx == 3 || c.kx == -4;
        h.ne = rows ? 3 : 2;
        h.nv = rows ? 2 : 3;
        Recorded recorded;
        ASSERT_EQ(Import(GeoFile(h, I16s(c.stored)), &recorded), IMPORT_OK) << c.kx;
        const std::vector<float> cells = Cells(3, 2);
        ASSERT_EQ(cells.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(cells[i], i + 1, 5.0f / 65534) << "KX " << c.kx << " cell " << i;
        // Removed, so the next orientation cannot pass on the grid this one wrote.
        fs::remove(dir_ / "out/g.grd");
        fs::remove(dir_ / "out/g.tab");
    }
}

// Neither file gives a usable range: in one all values are equal, in the other there are none.
// Both imports must still succeed.
TEST_F(GeoSoftReader, AFlatOrEmptyGridIsStillWritten) {
    for (const std::string &data : {I16s({7, 7, 7, 7, 7, 7}), I16s({-32767, -32767, -32767,
                                                                  -32767, -32767, -32767})}) {
        Recorded recorded;
        ASSERT_EQ(Import(GeoFile({}, data), &recorded), IMPORT_OK);
        const std::vector<float> cells = Cells(3, 2);
        ASSERT_EQ(cells.size(), 6u);
        // data[0] is the low byte of the first element: 7 in the flat file but 1 for -32767
        // (0x8001), which tells the two apart.
        EXPECT_EQ(cells[0], data[0] == 7 ? 7.0f : OV_NULL_READ);
        fs::remove(dir_ / "out/g.grd");
        fs::remove(dir_ / "out/g.tab");
    }
}

// A cancelled import must leave neither the cells nor the table file behind.
TEST_F(GeoSoftReader, CancelLeavesNoGrid) {
    Recorded recorded;
    recorded.cancelAt = 50;
    EXPECT_EQ(Import(GeoFile({}, I16s({1, 2, 3, 4, 5, 6})), &recorded), IMPORT_CANCELLED);
    EXPECT_FALSE(fs::exists(dir_ / "out/g.grd"));
    EXPECT_FALSE(fs::exists(dir_ / "out/g.tab"));
}

} // namespace
} // namespace ingest_test
