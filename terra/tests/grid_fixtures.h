// Small grids for the tests of operations over open grids: written through the grid library,
// opened, and closed again at the end of each test, with the temporary folder and the user's
// name pointed at the test's own.
#pragma once
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "opened_grid.h"
#include "terra_test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace terratest {

constexpr float kNullCell = -1e37f;
// A z range whose codes step by 1/256 from -128, so that every multiple of 1/256 in it is
// stored and read back exactly.
constexpr double kExactLow = -128;
constexpr double kExactHigh = -128 + 65534.0 / 256;
constexpr const char *kPlane =
    "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";

// One environment value set for a scope and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};


class GridFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkdir(tempFolder_.c_str(), 0700), 0); }
    void TearDown() override {
        for (GridHeader *g : open_)
            ovCloseGridStdCall(reinterpret_cast<intptr_t>(g));
        open_.clear();
    }

    // An open numeric grid with its upper-left node at (west, north), rows given top first
    // (kNullCell for no value); the z range is that of the values unless given.
    GridHeader *Numeric(const std::string &name, double west, double north, double cellSize,
                        const std::vector<std::vector<float>> &rows, const char *coordSys = kPlane,
                        double zMin = NAN, double zMax = NAN) {
        auto ncols = static_cast<uint16_t>(rows.at(0).size());
        auto nrows = static_cast<uint16_t>(rows.size());
        if (std::isnan(zMin)) {
            zMin = 1e30;
            zMax = -1e30;
            for (const auto &row : rows)
                for (float v : row)
                    if (v > kNullCell) {
                        zMin = std::min<double>(zMin, v);
                        zMax = std::max<double>(zMax, v);
                    }
            if (zMin == zMax)
                zMax = zMin + 1;
        }
        GridHeader *grid = nullptr;
        std::string tab = dir_.File(name + ".tab");
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), coordSys, west, west + (ncols - 1) * cellSize,
                               north - (nrows - 1) * cellSize, north, ncols, nrows, OV_GRID_NUMERIC,
                               0, name.c_str()),
                  0u);
        if (!grid)
            return nullptr;
        grid->numericInfo->zMin = zMin;
        grid->numericInfo->zMax = zMax;
        for (uint16_t r = 0; r < nrows; ++r)
            EXPECT_EQ(ovWriteGRDRow(grid, r, 0, ncols, rows[r].data()), 0u);
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        return Open(tab);
    }

    // An open classified grid: labels[i] names class i + 1, rows hold class indices.
    GridHeader *Classified(const std::string &name, double west, double north, double cellSize,
                           const std::vector<std::string> &labels,
                           const std::vector<std::vector<uint16_t>> &rows) {
        auto ncols = static_cast<uint16_t>(rows.at(0).size());
        auto nrows = static_cast<uint16_t>(rows.size());
        GridHeader *grid = nullptr;
        std::string tab = dir_.File(name + ".tab");
        uint8_t kind = labels.size() > 255 ? OV_KIND_CODES16 : OV_KIND_BYTE_INDEX;
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), kPlane, west, west + (ncols - 1) * cellSize,
                               north - (nrows - 1) * cellSize, north, ncols, nrows,
                               OV_GRID_CLASSIFIED, kind, name.c_str()),
                  0u);
        if (!grid)
            return nullptr;
        for (size_t i = 0; i < labels.size(); ++i) {
            uint16_t index = 0;
            EXPECT_EQ(
                ovAddGRCDictItem(grid, &index, labels[i].c_str(), 0, static_cast<uint32_t>(i * 40)),
                0u);
        }
        for (uint16_t r = 0; r < nrows; ++r)
            EXPECT_EQ(ovWriteGRCRow(grid, r, 0, ncols, rows[r].data()), 0u);
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        return Open(tab);
    }

    GridHeader *Open(const std::string &tab) {
        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr));
        EXPECT_NE(grid, nullptr) << tab;
        if (grid)
            open_.push_back(grid);
        return grid;
    }

    // The files in the test's folder and in its temporary folder, outside the inputs.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(tempFolder_))
            names.push_back(entry.path().filename().string());
        return names;
    }
    bool Exists(const std::string &name) const { return std::filesystem::exists(dir_.File(name)); }

    TempDir dir_;
    std::string tempFolder_ = dir_.File("tmp");
    ScopedEnv tmpdir_{"TMPDIR", tempFolder_};
    ScopedEnv user_{"USERNAME", "tester"};
    std::vector<GridHeader *> open_;
};

// The value of "key" = "value" in a .tab's metadata, or "(none)".
inline std::string MetadataValue(const std::string &tabText, const std::string &key) {
    std::string start = "\"" + key + "\" = \"";
    size_t at = tabText.find(start);
    if (at == std::string::npos)
        return "(none)";
    at += start.size();
    return tabText.substr(at, tabText.find('"', at) - at);
}

} // namespace terratest
