// The facade in a folder with the real grid library beside it and no spatial library: grids
// are made through it, the spatial names answer as missing, and its own writer brings values
// into the z range where the grid library stores null or refuses.
#include "bvcells/bvcells.h"
#include "gate_entries.def"

#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kFixture = std::string(OV_TEST_CELLS_FIXTURE_DIR) + "/";
constexpr const char *kCoordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)";
constexpr float kNull = -1e37f;
constexpr float kNullRead = -2e37f;

class RealFacade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gate = win::LoadLibrary(kFixture + "ovgate.so");
        ASSERT_NE(gate, nullptr) << win::LastLoaderMessage();
    }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovgate-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // An export of the facade, typed by the grid library's own prototype.
    template <typename F> static F Gate(const char *name) {
        auto fn = reinterpret_cast<F>(win::GetProcAddress(gate, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    // The same name in the grid library that the facade loaded.
    template <typename F> static F Cells(const char *name) {
        win::Module cells = win::GetModuleHandle("bvcells.dll");
        EXPECT_NE(cells, nullptr);
        return cells ? reinterpret_cast<F>(win::GetProcAddress(cells, name)) : nullptr;
    }

    GridHeader *Create(const std::string &name, uint16_t ncols, uint16_t nrows, int32_t type,
                       uint8_t kind, double zMin, double zMax) {
        auto create = Gate<decltype(&ovCreateGrid)>("ovCreateGrid");
        GridHeader *grid = nullptr;
        EXPECT_EQ(create(&grid, (dir_ / name).c_str(), kCoordSys, 0, ncols - 1.0, 0, nrows - 1.0,
                         ncols, nrows, type, kind, "facade"),
                  0u);
        if (grid && grid->numericInfo) {
            grid->numericInfo->zMin = zMin;
            grid->numericInfo->zMax = zMax;
        }
        return grid;
    }
    // Finishes the grid and opens it again; the plain open belongs to the spatial library,
    // so the second name, which goes straight to the grid library, is used.
    static GridHeader *FinishAndReopen(GridHeader *grid) {
        std::string path = grid->path;
        EXPECT_EQ(Gate<decltype(&ovFinishGridCreate)>("ovFinishGridCreate")(grid), 0u);
        return reinterpret_cast<GridHeader *>(
            Gate<decltype(&ovOpenGridStdCall)>("ovOpenGridStdCall")(path.c_str(), nullptr));
    }
    static std::vector<float> ReadRow(GridHeader *grid, uint16_t row) {
        std::vector<float> values(grid->ncols);
        EXPECT_EQ(
            Gate<decltype(&ovReadGRDRow)>("ovReadGRDRow")(grid, row, 0, grid->ncols, values.data()),
            0u);
        return values;
    }
    static void Close(GridHeader *grid) {
        EXPECT_EQ(Gate<decltype(&ovCloseGridStdCall)>("ovCloseGridStdCall")(
                      reinterpret_cast<intptr_t>(grid)),
                  0u);
    }

    static win::Module gate;
    fs::path dir_;
};
win::Module RealFacade::gate = nullptr;

TEST_F(RealFacade, CreatesGridsThroughTheGridLibraryBesideItAndAnswersForTheMissingOne) {
    // Nothing is loaded before the first call that needs it.
    EXPECT_EQ(win::GetModuleHandle("bvcells.dll"), nullptr);
    GridHeader *grid = Create("first.tab", 3, 2, OV_GRID_NUMERIC, 0, 0, 10);
    ASSERT_NE(grid, nullptr);
    win::Module cells = win::GetModuleHandle("bvcells.dll");
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(win::ModuleFileName(cells), fs::canonical(kFixture + "bvcells.so").string());
    EXPECT_EQ(win::GetModuleHandle("bvterra.dll"), nullptr);
    EXPECT_EQ(Gate<decltype(&ovValidateGrid)>("ovValidateGrid")(grid), 1);
    EXPECT_EQ(Gate<decltype(&ovGetRevision)>("ovGetRevision")(), 3.0);
    ASSERT_EQ(Gate<decltype(&ovCancelGridCreate)>("ovCancelGridCreate")(grid), 0u);

    // Names of the spatial library: 381, or the value the facade gives for the name.
    using Whole = intptr_t (*)(const char *, intptr_t, intptr_t, intptr_t);
    for (const char *name : {"ovTrimGrid", "ovInit", "ovOpenGrid", "ovCloseGrid",
                             "ovGridCalculator", "ovUpdateProgress"})
        EXPECT_EQ(Gate<Whole>(name)("x", 0, 0, 0), 381) << name;
    for (const char *name : {"ovGetCurrentGrid", "ovGetTmpFileName", "DoCoordSysMatchNoBounds",
                             "ovAreGridsJoinable", "ovApiGetString", "ovGetProgressCallback"})
        EXPECT_EQ(Gate<Whole>(name)("x", 0, 0, 0), 0) << name;
    EXPECT_EQ(win::GetModuleHandle("bvterra.dll"), nullptr);
}

TEST_F(RealFacade, EveryGridLibraryNameTheFacadeForwardsExists) {
    struct Target {
        bool cells;
        const char *name;
    };
#define OV_TEST_TARGET(name, lib, target, whole, real) {std::string(#lib) == "Cells", target},
    const Target targets[] = {OV_GATE_ENTRIES(OV_TEST_TARGET)};
#undef OV_TEST_TARGET
    ASSERT_EQ(Gate<decltype(&ovGetNumGridsOpen)>("ovGetNumGridsOpen")(), 0);
    win::Module cells = win::GetModuleHandle("bvcells.dll");
    ASSERT_NE(cells, nullptr);
    int forwarded = 0;
    for (const Target &target : targets) {
        if (!target.cells)
            continue;
        ++forwarded;
        EXPECT_NE(win::GetProcAddress(cells, target.name), nullptr) << target.name;
    }
    EXPECT_EQ(forwarded, 105);
}

TEST_F(RealFacade, OwnWritersBringValuesIntoTheRangeWhereTheGridLibraryDoesNot) {
    // On the range 0..65534 every whole number has its own code.
    constexpr float kTop = 65534;
    GridHeader *grid = Create("clamp.tab", 4, 4, OV_GRID_NUMERIC, 0, 0, kTop);
    ASSERT_NE(grid, nullptr);
    auto gateBlock = Gate<decltype(&ovWriteGRDBlock)>("ovWriteGRDBlock");
    auto gateRow = Gate<decltype(&ovWriteGRDRow)>("ovWriteGRDRowStdCall");
    auto cellsBlock = Cells<decltype(&ovWriteGRDBlock)>("ovWriteGRDBlock");
    auto cellsRow = Cells<decltype(&ovWriteGRDRow)>("ovWriteGRDRow");
    ASSERT_NE(gateBlock, cellsBlock);

    float block[4] = {kTop + 1, kNull, 5, -3};
    ASSERT_EQ(gateBlock(grid, 0, 0, 1, 4, block), 0u);
    EXPECT_EQ(block[0], kTop);
    EXPECT_EQ(block[1], kNull);
    EXPECT_EQ(block[3], 0.0f);
    const float row[4] = {kTop + 1, 1e30f, kNull, std::numeric_limits<float>::quiet_NaN()};
    ASSERT_EQ(gateRow(grid, 1, 0, 4, row), 0u);
    EXPECT_EQ(row[0], kTop + 1); // a row given read-only stays as it was

    float direct[4] = {kTop + 1, 2, 3, 4};
    ASSERT_EQ(cellsBlock(grid, 2, 0, 1, 4, direct), 0u);
    EXPECT_EQ(direct[0], kNull);
    EXPECT_EQ(cellsRow(grid, 3, 0, 4, row), 0x20000172u);

    // The facade's checks, with the grid library's codes and last error.
    EXPECT_EQ(gateBlock(nullptr, 0, 0, 1, 1, block), 0x2000016Eu);
    EXPECT_EQ(gateBlock(grid, 3, 1, 2, 1, block), 0x20000185u);
    EXPECT_EQ(win::GetLastError(), 0x20000185u);
    EXPECT_EQ(gateRow(grid, 0, 2, 3, row), 0x20000185u);

    grid = FinishAndReopen(grid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(ReadRow(grid, 0), (std::vector<float>{kTop, kNullRead, 5, 0}));
    EXPECT_EQ(ReadRow(grid, 1), (std::vector<float>{kTop, kTop, kNullRead, kNullRead}));
    EXPECT_EQ(ReadRow(grid, 2), (std::vector<float>{kNullRead, 2, 3, 4}));
    EXPECT_EQ(ReadRow(grid, 3), (std::vector<float>{kNullRead, kNullRead, kNullRead, kNullRead}));
    Close(grid);
}

TEST_F(RealFacade, ClampedValuesKeepACodeInFourByteGridsWithUnroundedEnds) {
    // 0.1 and 0.7 have no exact single-precision form; the nearest floats lie outside the
    // range at one end, and a value clamped to them must still not become null.
    GridHeader *grid = Create("wide.tab", 2, 2, OV_GRID_NUMERIC, OV_KIND_CODES32, 0.1, 0.7);
    ASSERT_NE(grid, nullptr);
    float values[4] = {-5, 5, 0.1f, 0.7f};
    ASSERT_EQ(
        Gate<decltype(&ovWriteGRDBlockStdCall)>("ovWriteGRDBlockStdCall")(grid, 0, 0, 2, 2, values),
        0u);
    grid = FinishAndReopen(grid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(Gate<decltype(&ovFastAccess)>("ovFastAccess")(grid, 1), 0u);
    auto raw = Gate<decltype(&ovGetRawNode)>("ovGetRawNode");
    for (uint16_t r = 0; r < 2; ++r)
        for (uint16_t c = 0; c < 2; ++c) {
            uint32_t code = 0;
            ASSERT_EQ(raw(grid, r, c, &code), 0u);
            EXPECT_GE(code, 1u) << r << "," << c;
        }
    for (float v : ReadRow(grid, 0))
        EXPECT_NEAR(v, v < 0.4f ? 0.1f : 0.7f, 1e-6);
    Close(grid);
}

TEST_F(RealFacade, SecondNameOfReliefShadingReachesTheGridLibrary) {
    GridHeader *grid = Create("flat.tab", 3, 3, OV_GRID_NUMERIC, 0, 0, 10);
    ASSERT_NE(grid, nullptr);
    float values[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
    ASSERT_EQ(Gate<decltype(&ovWriteGRDBlock)>("ovWriteGRDBlock")(grid, 0, 0, 3, 3, values), 0u);
    auto shade = Gate<decltype(&ovHillShadeGRDStdCall)>("ovHillShadeGRDStdCall");
    EXPECT_EQ(shade(grid, 315, 45, 127, 30, nullptr), 0x28000181u);
    values[4] = 9;
    ASSERT_EQ(Gate<decltype(&ovWriteGRDBlock)>("ovWriteGRDBlock")(grid, 0, 0, 3, 3, values), 0u);
    EXPECT_EQ(shade(grid, 315, 45, 127, 30, nullptr), 0u);
    EXPECT_EQ(grid->displayFlags & 0x60, 0x60);
    ASSERT_EQ(Gate<decltype(&ovCancelGridCreate)>("ovCancelGridCreate")(grid), 0u);
}

} // namespace
