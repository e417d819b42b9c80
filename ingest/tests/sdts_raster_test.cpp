// The SDTS conversion on transfers written by the tests, the prefix passed directly: the
// geometry, clause, units and missing values it derives, its failure words, and the grids
// it writes, read back by the grid library loaded by name.
#include "sdts_raster.h"

#include "bvcells/bvcells.h"
#include "iso8211_writer.h"
#include "sdts_transfer.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ingest {
namespace {

namespace fs = std::filesystem;
using ovtest::SdtsTransfer;

constexpr float kNull = -2e37f;

// The grid library by name, as another library of the program directory reads our grids.
struct Cells {
    win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/bvcells.dll");
    ovOpenGridFn open = reinterpret_cast<ovOpenGridFn>(win::GetProcAddress(module, "ovOpenGrid"));
    ovCloseGridFn close =
        reinterpret_cast<ovCloseGridFn>(win::GetProcAddress(module, "ovCloseGrid"));
    using ReadRowFn = uint32_t (*)(GridHeader *, uint16_t, uint16_t, uint16_t, float *);
    ReadRowFn readRow = reinterpret_cast<ReadRowFn>(win::GetProcAddress(module, "ovReadGRDRow"));
    static const Cells &Get() {
        static const Cells cells;
        return cells;
    }
};

struct ReadGrid {
    bool opened = false;
    int ncols = 0, nrows = 0;
    double zMin = 0, zMax = 0;
    std::vector<float> cells; // row by row from the north
};

ReadGrid ReadBack(const std::string &grd) {
    const Cells &c = Cells::Get();
    ReadGrid g;
    auto *grid = reinterpret_cast<GridHeader *>(c.open(grd.c_str(), nullptr));
    if (!grid)
        return g;
    g.opened = true;
    g.ncols = grid->ncols;
    g.nrows = grid->nrows;
    g.zMin = grid->numericInfo->zMin;
    g.zMax = grid->numericInfo->zMax;
    g.cells.resize(size_t(g.ncols) * g.nrows);
    for (int r = 0; r < g.nrows; ++r)
        c.readRow(grid, uint16_t(r), 0, uint16_t(g.ncols), &g.cells[size_t(r) * g.ncols]);
    c.close(reinterpret_cast<intptr_t>(grid));
    return g;
}

struct Recorded {
    std::vector<std::string> messages;
    std::vector<int> progress;
    int cancelAt = 1000;
};

unsigned long Record(void *context, uintptr_t value, uint32_t kind) {
    auto *r = static_cast<Recorded *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE) {
        r->messages.push_back(reinterpret_cast<const char *>(value));
        return 1;
    }
    r->progress.push_back(int(value));
    return int(value) < r->cancelAt;
}

SdtsTransfer Rows(std::vector<std::vector<double>> rows) {
    SdtsTransfer t;
    t.rows = std::move(rows);
    return t;
}

class SdtsConversion : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovingest_sdts_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "transfer");
        fs::create_directories(dir_ / "out");
        ASSERT_NE(Cells::Get().module, nullptr) << win::LastLoaderMessage();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Prefix() const { return (dir_ / "transfer" / "1234").string(); }
    std::string Archive() const { return (dir_ / "dem.tar.gz").string(); }
    std::string Grid() const { return (dir_ / "out" / "dem.grd").string(); }
    bool OutputEmpty() const { return fs::is_empty(dir_ / "out"); }

    uint32_t Identify(const SdtsTransfer &t, IMPORTINFO *info) {
        fs::remove_all(dir_ / "transfer");
        fs::create_directories(dir_ / "transfer");
        ovtest::WriteSdtsTransfer(t, Prefix());
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(ConvertSdtsRaster(1, info, Archive().c_str(), Prefix().c_str(),
                                          (dir_ / "out").c_str(), nullptr, nullptr));
    }
    uint32_t Import(const SdtsTransfer &t, Recorded *recorded = nullptr) {
        fs::remove_all(dir_ / "transfer");
        fs::create_directories(dir_ / "transfer");
        ovtest::WriteSdtsTransfer(t, Prefix());
        return uint32_t(ConvertSdtsRaster(2, nullptr, Archive().c_str(), Prefix().c_str(),
                                          (dir_ / "out").c_str(), recorded ? Record : nullptr,
                                          recorded));
    }

    fs::path dir_;
};

TEST_F(SdtsConversion, IdentificationDescribesTheTransfer) {
    SdtsTransfer t;
    t.xs = {500005, 529995};
    t.ys = {4000005, 4000095};
    IMPORTINFO info;
    ASSERT_EQ(Identify(t, &info), 0u);
    EXPECT_EQ(+info.typeId, 2u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_DOUBLE_EQ(info.xmin, 500010);
    EXPECT_DOUBLE_EQ(info.xmax, 529980);
    EXPECT_EQ(+info.ncols, 1000u);
    EXPECT_DOUBLE_EQ(info.ymin, 4000020);
    EXPECT_DOUBLE_EQ(info.ymax, 4000080);
    EXPECT_EQ(+info.nrows, 3u);
    EXPECT_DOUBLE_EQ(info.cellSize, 30);
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 62, \"m\", -105, 0, 0.9996, 500000, 0");
    EXPECT_STREQ(info.description, "");
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    EXPECT_EQ(+info.nullValue, 0.0);
    // Nothing was written in identification.
    EXPECT_TRUE(OutputEmpty());
}

TEST_F(SdtsConversion, ZoneAndDatumMakeTheClause) {
    struct Case {
        const char *zone, *hdat;
        const char *clause;
    } cases[] = {
        {"13", "NAX", "CoordSys Earth Projection 8, 74, \"m\", -105, 0, 0.9996, 500000, 0"},
        {"13", "nax", "CoordSys Earth Projection 8, 104, \"m\", -105, 0, 0.9996, 500000, 0"},
        {"13", "WGE", "CoordSys Earth Projection 8, 104, \"m\", -105, 0, 0.9996, 500000, 0"},
        {" 17x", "WGC", "CoordSys Earth Projection 8, 103, \"m\", -81, 0, 0.9996, 500000, 0"},
        {"", "WGA", "CoordSys Earth Projection 8, 101, \"m\", -183, 0, 0.9996, 500000, 0"},
        {"60", "WGB", "CoordSys Earth Projection 8, 102, \"m\", 177, 0, 0.9996, 500000, 0"},
    };
    for (const Case &c : cases) {
        SdtsTransfer t;
        t.zone = c.zone;
        t.hdat = c.hdat;
        IMPORTINFO info;
        ASSERT_EQ(Identify(t, &info), 0u) << c.zone << c.hdat;
        EXPECT_STREQ(info.coordSys, c.clause);
    }
}

TEST_F(SdtsConversion, UnitsFromTheDomainDictionary) {
    SdtsTransfer feet;
    feet.ddom = {{"MIN", "FEET", -12}, {"MAX", "FEET", 3000}};
    feet.rows = {{0, 1000, 3000}, {-12, 10, 20}, {1, 2, 3}};
    IMPORTINFO info;
    ASSERT_EQ(Identify(feet, &info), 0u);
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
    ASSERT_EQ(Import(feet), 0u);
    ReadGrid g = ReadBack(Grid());
    ASSERT_TRUE(g.opened);
    EXPECT_NEAR(g.zMin, -3.6576, 1e-5);
    EXPECT_NEAR(g.zMax, 914.4, 1e-3);
    const float expected[] = {0, 304.8f, 914.4f, -3.6576f, 3.048f, 6.096f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(g.cells[i], expected[i], 0.02) << i;

    SdtsTransfer decimetres;
    decimetres.ddom = {{"MIN", "DECIMETERS", 0}, {"MAX", "DECIMETERS", 50}};
    ASSERT_EQ(Identify(decimetres, &info), 0u);
    EXPECT_EQ(+info.unitsCode, 65u);
    EXPECT_STREQ(info.unitsName, "DECIMETERS");

    SdtsTransfer metres;
    metres.ddom = {{"MIN", "METERS", 0}, {"MAX", "meters", 50}};
    ASSERT_EQ(Identify(metres, &info), 0u);
    EXPECT_EQ(+info.unitsCode, 7u);
    EXPECT_STREQ(info.unitsName, "metres");
}

TEST_F(SdtsConversion, MissingValuesBecomeNullCells) {
    SdtsTransfer t = Rows({{12, -32767, 15}, {-32766, 7, -32765}, {1, 2, 3}});
    t.ddom = {{"VALUE", "METERS", -32767}, {"MIN", "METERS", -40000}, {"VALUE", "METERS", -32766},
              {"MAX", "METERS", 100}, {"VALUE", "METERS", -32765}}; // a third has no effect
    ASSERT_EQ(Import(t), 0u);
    ReadGrid g = ReadBack(Grid());
    ASSERT_TRUE(g.opened);
    const double step = 40100.0 / 65534; // the grid's 2-byte codes over the preset range
    EXPECT_NEAR(g.cells[0], 12, step);
    EXPECT_LE(g.cells[1], -1e37f);
    EXPECT_NEAR(g.cells[2], 15, step);
    EXPECT_LE(g.cells[3], -1e37f);
    EXPECT_NEAR(g.cells[4], 7, step);
    // -32765 was a third missing value: it stays a value.
    EXPECT_NEAR(g.cells[5], -32765, step);
}

TEST_F(SdtsConversion, EveryCellFormatConverts) {
    struct Case {
        const char *fmt;
        std::vector<double> values;
    } cases[] = {
        {"BI8", {-5, 0, 100}},   {"BI16", {-300, 12, 15}}, {"BI24", {-70000, 5, 70000}},
        {"BI32", {-1e6, 0, 1e6}}, {"BUI8", {0, 128, 255}}, {"BUI16", {0, 40000, 65535}},
        {"BUI24", {1, 2, 3}},     {"BUI32", {0, 1, 3e9}},  {"BFP32", {-1.5, 0.25, 99.75}},
        {"BFP64", {-2.5, 0.5, 1234.125}},
    };
    for (const Case &c : cases) {
        SdtsTransfer t = Rows({c.values, c.values, c.values});
        t.fmt = c.fmt;
        t.ddom = {}; // no preset range: the writer finds it from the cells
        t.ddom.push_back({"VALUE", "METERS", -99999});
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        ASSERT_EQ(Import(t), 0u) << c.fmt;
        ReadGrid g = ReadBack(Grid());
        ASSERT_TRUE(g.opened) << c.fmt;
        // Within a step of the grid's codes over the values' range.
        const double step = (c.values[2] - c.values[0]) / 65534 + 1e-3;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(g.cells[6 + i], c.values[i], step) << c.fmt << " #" << i;
    }
}

TEST_F(SdtsConversion, RecordsAreRowsFromTheNorth) {
    // Longer records are cut at the last column; a short first record leaves null cells; a
    // short later record keeps the previous row's values; records past the last row write
    // nothing; without MIN and MAX no range is preset.
    SdtsTransfer t = Rows({{1, 2}, {4, 5, 6, 99}, {7}, {100, 100, 100}});
    t.ddom = {{"VALUE", "METERS", -32767}};
    Recorded recorded;
    ASSERT_EQ(Import(t, &recorded), 0u);
    ReadGrid g = ReadBack(Grid());
    ASSERT_TRUE(g.opened);
    ASSERT_EQ(g.ncols, 3);
    ASSERT_EQ(g.nrows, 3);
    EXPECT_NEAR(g.cells[0], 1, 0.01);
    EXPECT_NEAR(g.cells[1], 2, 0.01);
    EXPECT_LE(g.cells[2], -1e37f);
    EXPECT_NEAR(g.cells[5], 6, 0.01);
    EXPECT_NEAR(g.cells[6], 7, 0.01);
    EXPECT_NEAR(g.cells[7], 5, 0.01);
    EXPECT_NEAR(g.cells[8], 6, 0.01);
    EXPECT_NEAR(g.zMin, 1, 1e-6);
    EXPECT_NEAR(g.zMax, 7, 1e-6);
    EXPECT_EQ(recorded.messages, std::vector<std::string>{"Writing dem..."});
    EXPECT_EQ(recorded.progress, (std::vector<int>{0, 33, 67, 100}));
}

TEST_F(SdtsConversion, BothSpellingsOfTheInternalReference) {
    IMPORTINFO spatial, spacial;
    SdtsTransfer t;
    ASSERT_EQ(Identify(t, &spatial), 0u);
    t.irefName = "Internal Spacial Reference";
    ASSERT_EQ(Identify(t, &spacial), 0u);
    EXPECT_EQ(std::memcmp(&spatial, &spacial, sizeof spatial), 0);
    t.irefName = "Internal Reference";
    EXPECT_EQ(Identify(t, &spacial), 0xC4002200u);
}

TEST_F(SdtsConversion, FailuresAnswerTheirStage) {
    auto leaving = [](const char *module) {
        SdtsTransfer t;
        t.leaveOut = {module};
        return t;
    };
    auto with = [](auto change) {
        SdtsTransfer t;
        change(t);
        return t;
    };
    struct Case {
        const char *what;
        SdtsTransfer transfer;
        uint32_t word;
    } cases[] = {
        {"no IDEN", leaving("IDEN"), 0x00002200u},
        {"no LDEF", leaving("LDEF"), 0x00002200u},
        {"no SPDM", leaving("SPDM"), 0xC0002200u},
        {"no IREF", leaving("IREF"), 0xC4002200u},
        {"no XREF", leaving("XREF"), 0xC8002200u},
        {"no DDOM", leaving("DDOM"), 0xCC002200u},
        {"RAVA RANGE", with([](SdtsTransfer &t) { t.ddom.push_back({"RANGE", "METERS", 1}); }),
         0xCC002200u},
        {"a zero cell size", with([](SdtsTransfer &t) { t.xhrs = 0; }), 0xC4002200u},
        {"more than 65,535 columns",
         with([](SdtsTransfer &t) { t.xs = {0, 65535 * 30.0}; }), 0xC4002200u},
        {"no column inside the domain",
         with([](SdtsTransfer &t) { t.xs = {500011, 500019}; }), 0xC4002200u},
    };
    for (const Case &c : cases) {
        IMPORTINFO info;
        EXPECT_EQ(Identify(c.transfer, &info), c.word) << c.what;
        EXPECT_EQ(Import(c.transfer), c.word) << c.what;
        EXPECT_TRUE(OutputEmpty()) << c.what;
    }
}

TEST_F(SdtsConversion, ImportFailuresLeaveNoGrid) {
    // An unknown cell format, a missing CEL0 and damaged CEL0 records before and after the
    // first row: each answers its word and leaves neither grid nor .tab.
    SdtsTransfer unknown = Rows({{1, 2, 3}});
    unknown.fmt = "B(16)";
    EXPECT_EQ(Import(unknown), 0x80000000u);
    EXPECT_TRUE(OutputEmpty());

    SdtsTransfer noCells = Rows({{1, 2, 3}});
    noCells.leaveOut = {"CEL0"};
    EXPECT_EQ(Import(noCells), 0xD0000000u);
    EXPECT_TRUE(OutputEmpty());

    SdtsTransfer sound = Rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const std::string cel0 = ovtest::SdtsModules(sound).at("CEL0");
    for (size_t cut : {cel0.size() - 5, cel0.size() / 2}) {
        fs::remove_all(dir_ / "transfer");
        fs::create_directories(dir_ / "transfer");
        ovtest::WriteSdtsTransfer(sound, Prefix());
        std::ofstream(Prefix() + "CEL0.DDF", std::ios::binary) << cel0.substr(0, cut);
        const uint32_t word = uint32_t(ConvertSdtsRaster(
            2, nullptr, Archive().c_str(), Prefix().c_str(), (dir_ / "out").c_str(), nullptr,
            nullptr));
        EXPECT_TRUE(word == 0xD0000100u || word == 0xD0000000u) << std::hex << word;
        EXPECT_TRUE(OutputEmpty()) << cut;
    }
}

TEST_F(SdtsConversion, ACancelRemovesTheGrid) {
    SdtsTransfer t;
    t.ys = {4000005, 4000155}; // five rows
    t.rows = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    Recorded recorded;
    recorded.cancelAt = 60; // the third record's 60 per cent
    EXPECT_EQ(Import(t, &recorded), 0xD0000100u);
    EXPECT_EQ(recorded.progress.back(), 60);
    EXPECT_TRUE(OutputEmpty());
}

TEST_F(SdtsConversion, ModuleNamesAreMatchedWithoutCase) {
    SdtsTransfer t = Rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    for (const auto &[name, bytes] : ovtest::SdtsModules(t)) {
        std::string lower = "1234" + name + ".ddf";
        for (char &c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::ofstream(dir_ / "transfer" / lower, std::ios::binary) << bytes;
    }
    // The prefix's own extension is dropped.
    const std::string prefix = Prefix() + ".ddf";
    EXPECT_EQ(ConvertSdtsRaster(2, nullptr, Archive().c_str(), prefix.c_str(),
                                (dir_ / "out").c_str(), nullptr, nullptr),
              0u);
    EXPECT_TRUE(ReadBack(Grid()).opened);
}

} // namespace
} // namespace ingest
