// A scratch folder per test with its own registry store, and small grid helpers.
#pragma once
#include "bvcells/bvcells.h"
#include "file_bytes.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cells_test {

namespace fs = std::filesystem;

using ovtest::At;
using ovtest::Put;
using ovtest::ReadFile;
using ovtest::WriteFile;

class GridTest : public ::testing::Test {
protected:
    // Each test gets a folder of its own and a registry path inside it, so files and settings left
    // by one test can't reach the next.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bvcells-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        registry_ = (dir_ / "registry").string();
        setenv("OVRELLE_REGISTRY", registry_.c_str(), 1);
    }
    void TearDown() override {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // A numeric grid over 0..(ncols-1) x 0..(nrows-1) with cell size 1, z range zMin..zMax.
    GridHeader *CreateNumeric(const std::string &name, uint16_t ncols, uint16_t nrows, double zMin,
                              double zMax, uint8_t dataKind = 0) {
        GridHeader *grid = nullptr;
        // Bounds run through the node positions: 5 columns span 0 to 4, which makes the cell size
        // 1.
        EXPECT_EQ(ovCreateGrid(&grid, Path(name).c_str(), kCoordSys, 0, ncols - 1.0, 0, nrows - 1.0,
                               ncols, nrows, OV_GRID_NUMERIC, dataKind, "test"),
                  0u);
        // EXPECT_EQ lets the test go on after a failed create, so the pointer is tested before
        // use.
        if (grid) {
            grid->numericInfo->zMin = zMin;
            grid->numericInfo->zMax = zMax;
        }
        return grid;
    }

    // Finished numeric grid whose rows are given top row first; nulls as -1e37.
    std::string MakeNumericFile(const std::string &name,
                                const std::vector<std::vector<float>> &rows, double zMin,
                                double zMax, uint8_t dataKind = 0) {
        // The first row sets the width. Later rows must be at least as long, since ncols values
        // are read from each; an empty list makes at(0) throw.
        auto ncols = static_cast<uint16_t>(rows.at(0).size());
        auto nrows = static_cast<uint16_t>(rows.size());
        GridHeader *grid = CreateNumeric(name, ncols, nrows, zMin, zMax, dataKind);
        if (!grid)
            return {};
        for (uint16_t r = 0; r < nrows; ++r)
            EXPECT_EQ(ovWriteGRDRow(grid, r, 0, ncols, rows[r].data()), 0u);
        // The path is copied first, so the header isn't read after the finishing call.
        std::string path = grid->path;
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        return path;
    }

    static constexpr const char *kCoordSys =
        "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

    fs::path dir_;
    std::string registry_;
};

} // namespace cells_test
