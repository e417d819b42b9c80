// Classified grids made through the grid library in a scratch folder, and the cells of a grid
// read back.
#pragma once
#include "scratch_folder.h"

#include "bvcells/bvcells.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sieve_test {

namespace fs = std::filesystem;

inline const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

// cells[r][c], row 0 the file's first row; classes 1 .. labels.size() named by labels.
struct ClassGrid {
    std::vector<std::vector<uint16_t>> cells;
    std::vector<std::string> labels;
    uint8_t dataKind = 0; // 0: 2-byte cells, 2: 1-byte cells
    double xmin = 0, ymin = 0, cellSize = 10;
};

inline ClassGrid Filled(int cols, int rows, uint16_t value, std::vector<std::string> labels) {
    ClassGrid g;
    g.cells.assign(static_cast<size_t>(rows), std::vector<uint16_t>(static_cast<size_t>(cols), value));
    g.labels = std::move(labels);
    return g;
}

// The colour of class i: 0x00BBGGRR with red i, green 2i, blue 3i (low bytes).
inline uint32_t ClassColour(int i) {
    return static_cast<uint32_t>(i & 0xFF) | (static_cast<uint32_t>((2 * i) & 0xFF) << 8) |
           (static_cast<uint32_t>((3 * i) & 0xFF) << 16);
}

// Writes the grid as tabPath's .grc and its .tab; true when every step succeeded.
inline bool WriteClassGrid(const std::string &tabPath, const ClassGrid &g) {
    const int rows = static_cast<int>(g.cells.size());
    const int cols = static_cast<int>(g.cells[0].size());
    GridHeader *out = nullptr;
    if (ovCreateGrid(&out, tabPath.c_str(), kPlane, g.xmin, g.xmin + (cols - 1) * g.cellSize,
                     g.ymin, g.ymin + (rows - 1) * g.cellSize, static_cast<uint16_t>(cols),
                     static_cast<uint16_t>(rows), OV_GRID_CLASSIFIED, g.dataKind, "source") != 0)
        return false;
    for (size_t i = 0; i < g.labels.size(); ++i) {
        uint16_t index = 0;
        if (ovAddGRCDictItem(out, &index, g.labels[i].c_str(), 0.0,
                             ClassColour(static_cast<int>(i) + 1)) != 0) {
            ovCancelGridCreate(out);
            return false;
        }
    }
    for (int r = 0; r < rows; ++r)
        if (ovWriteGRCRow(out, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(cols),
                          g.cells[static_cast<size_t>(r)].data()) != 0) {
            ovCancelGridCreate(out);
            return false;
        }
    return ovFinishGridCreate(out) == 0;
}

// The cells of an open classified grid, rows from the file's first.
inline std::vector<std::vector<uint16_t>> Cells(GridHeader *grid) {
    std::vector<std::vector<uint16_t>> cells(grid->nrows, std::vector<uint16_t>(grid->ncols));
    for (uint16_t r = 0; r < grid->nrows; ++r)
        EXPECT_EQ(ovReadGRCRow(grid, r, 0, grid->ncols, cells[r].data()), 0u);
    return cells;
}

inline std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SieveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Make("classsieve"));
        dir_ = scratch_.Dir();
    }
    void TearDown() override {
        for (intptr_t g : opened_)
            ovCloseGrid(g);
        scratch_.Restore();
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    // Writes the grid as <name>.tab / .grc and opens it.
    GridHeader *Source(const std::string &name, const ClassGrid &g) {
        EXPECT_TRUE(WriteClassGrid(Path(name + ".tab"), g));
        return Open(Path(name + ".grc"));
    }
    GridHeader *Open(const std::string &path) {
        const intptr_t g = ovOpenGrid(path.c_str(), nullptr);
        EXPECT_NE(g, 0) << path;
        if (g)
            opened_.push_back(g);
        return reinterpret_cast<GridHeader *>(g);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;

private:
    ovtest::ScratchFolder scratch_;
    std::vector<intptr_t> opened_;
};

} // namespace sieve_test
