// USGS DEM files: record A, the profiles in their blocks, the elevations and the refusals.
#include "grid_fixtures.h"

#include "ovwin/crt.h"

namespace terratest {
namespace {

// Exports tiny numeric grids as USGS DEM text and compares the result with literal fields at fixed
// positions. Each test builds its grid, sets the z units on the open header and then exports, so
// the exporter sees the header as changed in memory. The expected file is a run of 1024-byte
// blocks: record A first, then the blocks of each profile, one profile per grid column. Refused
// and cancelled exports must leave no file.
constexpr const char *kLongLat84 = "CoordSys Earth Projection 1, 104";
constexpr const char *kUtm10 =
    "CoordSys Earth Projection 8, 104, \"m\", -123, 0, 0.9996, 500000, 0";

class UsgsDemTest : public GridFixture {
protected:
    // A grid of two columns whose column 0 runs from zmin 0 in the south to 100 in the north
    // and whose column 1 holds a hole in its southern node.
    GridHeader *Profiles(const std::string &name, int rows, const char *system, double cell) {
        std::vector<std::vector<float>> values(rows, std::vector<float>(2, 50));
        values[0][0] = 100;
        values[rows - 1][0] = 0;
        values[rows - 1][1] = kNullCell;
        GridHeader *g = Numeric(name, 10, 40, cell, values, system);
        if (g)
            g->numericInfo->zUnitsCode = 7;
        return g;
    }
    // Columns count from 1, so column 136 is byte 135 of the file.
    std::string Field(const std::string &dem, int column, int width) {
        return dem.substr(column - 1, width);
    }
};

// A profile's first block has 144 bytes of header and 146 elevations of 6 bytes, 1020 in all,
// which leaves 4 blanks. With two columns the file is record A plus two blocks.
TEST_F(UsgsDemTest, LongitudeLatitudeGridFillsOneBlockPerProfileUpTo146Rows) {
    GridHeader *g = Profiles("ll", 146, kLongLat84, 0.001);
    ASSERT_TRUE(g);
    const std::string path = dir_.File("ll.dem");
    ASSERT_EQ(ExportUsgsDem(g, path.c_str(), nullptr), 0u);
    const std::string dem = ReadFile(path);
    ASSERT_EQ(dem.size(), 1024u * 3);
    EXPECT_EQ(Field(dem, 1, 135), std::string(135, ' '));
    EXPECT_EQ(Field(dem, 136, 1), "1");
    EXPECT_EQ(Field(dem, 145, 6), "     1");
    EXPECT_EQ(Field(dem, 157, 12), "     0     0"); // geographic, zone 0
    EXPECT_EQ(Field(dem, 169, 24), " +0.000000000000000E+000");
    EXPECT_EQ(Field(dem, 529, 18), "     3     2     4"); // arc-seconds, metres, 4 sides
    EXPECT_EQ(Field(dem, 547, 24), crt::Format("%+24.15E", 10 * 3600.0));
    EXPECT_EQ(Field(dem, 739, 48), crt::Format("%+24.15E%+24.15E", 0.0, 100.0));
    EXPECT_EQ(Field(dem, 817, 12), crt::Format("%12.5E", g->cellSize * 3600));
    EXPECT_EQ(Field(dem, 859, 6), "     2");
    EXPECT_EQ(Field(dem, 886, 7), "0 0 1 3");
    EXPECT_EQ(Field(dem, 893, 132), std::string(132, ' '));
    for (int j = 0; j < 2; ++j) {
        const std::string b = dem.substr(1024 * (j + 1), 1024);
        EXPECT_EQ(b.substr(0, 24), "     1     " + std::to_string(j + 1) + "   146     1") << j;
        EXPECT_EQ(b.substr(24, 24), crt::Format("%24.15E", (10 + j * g->cellSize) * 3600));
        EXPECT_EQ(b.substr(1020), "    ");
    }
    const std::string first = dem.substr(1024, 1024), second = dem.substr(2048, 1024);
    // Elevations run from south to north and are stretched over the grid's range: 0, 50 and 100
    // become 0, 5000 and 10000.
    EXPECT_EQ(first.substr(144, 6), "     0") << "zmin in the south";
    EXPECT_EQ(first.substr(144 + 6 * 145, 6), " 10000") << "zmax in the north";
    EXPECT_EQ(first.substr(144 + 6, 6), "  5000");
    EXPECT_EQ(second.substr(144, 6), "-32767") << "no value";
}

TEST_F(UsgsDemTest, TransverseMercatorZoneAndTwoBlocksFrom147Rows) {
    GridHeader *g = Profiles("tm", 147, kUtm10, 30);
    ASSERT_TRUE(g);
    std::vector<int32_t> seen;
    // The lambda must capture nothing to serve as a plain callback; it reaches the local vector
    // through this static pointer instead.
    static std::vector<int32_t> *record;
    record = &seen;
    const std::string path = dir_.File("tm.dem");
    ASSERT_EQ(ExportUsgsDem(g, path.c_str(),
                            [](int32_t p) {
                                record->push_back(p);
                                return 1;
                            }),
              0u);
    const std::string dem = ReadFile(path);
    // Row 147 no longer fits the first block, so each profile takes two: 1 + 2 x 2 blocks. The
    // second block holds one elevation and 1018 blanks.
    ASSERT_EQ(dem.size(), 1024u * 5);
    EXPECT_EQ(Field(dem, 157, 12), "     1    10");
    EXPECT_EQ(Field(dem, 529, 6), "     2");
    // Profile 2 starts after the two blocks of profile 1; its last elevation is slot 170.
    EXPECT_EQ(dem.substr(1024 * 3, 12), "     1     2");
    EXPECT_EQ(dem.substr(1024 * 2, 6), " 10000");
    EXPECT_EQ(dem.substr(1024 * 2 + 6, 1018), std::string(1018, ' '));
    // There are as many progress calls as rows, and the last reports 14600 / 147 = 99, not 100.
    ASSERT_EQ(seen.size(), 147u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 146 * 100 / 147);
}

TEST_F(UsgsDemTest, RefusalsInTheirOrder) {
    struct Case {
        const char *system;
        uint8_t zUnits;
        uint32_t code;
    };
    // Each case has a single reason for refusal: the first three keep z units 7, which the exports
    // above accept, and the last keeps an accepted coordinate system.
    const Case cases[] = {
        {"CoordSys Earth Projection 8, 104, \"ft\", -123, 0, 0.9996, 500000, 0", 7, 0x701c3},
        {kPlane, 7, 0x401c3},
        {"CoordSys Earth Projection 1, 1", 7, 0x601c3},
        {kLongLat84, 65, 0x801c3},
    };
    int n = 0;
    for (const Case &c : cases) {
        GridHeader *g = Profiles("r" + std::to_string(n++), 3, c.system, 0.01);
        ASSERT_TRUE(g);
        g->numericInfo->zUnitsCode = c.zUnits;
        EXPECT_EQ(ExportUsgsDem(g, dir_.File("r.dem").c_str(), nullptr), c.code) << c.system;
        EXPECT_FALSE(Exists("r.dem"));
    }
    GridHeader *k = Classified("k", 0, 10, 10, {"a"}, {{1, 1}, {1, 1}});
    ASSERT_TRUE(k);
    EXPECT_EQ(ExportUsgsDem(k, dir_.File("r.dem").c_str(), nullptr), 0x341c3u);
    EXPECT_FALSE(Exists("r.dem"));
    // Cancelled: the file is deleted.
    GridHeader *g = Profiles("c", 3, kLongLat84, 0.01);
    ASSERT_TRUE(g);
    EXPECT_EQ(ExportUsgsDem(g, dir_.File("c.dem").c_str(), [](int32_t) { return 0; }), 0x100u);
    EXPECT_FALSE(Exists("c.dem"));
}

// With every valued cell at 7 there is no range to stretch over, so elevations come out as 0 while
// the hole keeps -32767.
TEST_F(UsgsDemTest, FlatGridWritesEveryValuedCellAsZero) {
    GridHeader *g = Numeric("flat", 10, 40, 0.01, {{7, 7}, {7, kNullCell}}, kLongLat84, 7, 7);
    ASSERT_TRUE(g);
    g->numericInfo->zUnitsCode = 3;
    ASSERT_EQ(ExportUsgsDem(g, dir_.File("f.dem").c_str(), nullptr), 0u);
    const std::string dem = ReadFile(dir_.File("f.dem"));
    EXPECT_EQ(Field(dem, 535, 6), "     1");
    EXPECT_EQ(dem.substr(1024 + 144, 12), "     0     0");
    EXPECT_EQ(dem.substr(2048 + 144, 12), "-32767     0");
}

} // namespace
} // namespace terratest
