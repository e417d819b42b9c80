// Grids written through the grid library into a scratch folder (which TMP also names during
// the test), opened for the exports, and the result tables read back.
#pragma once
#include "bvcells/bvcells.h"
#include "ovfactor/ovfactor.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace factor_test {

namespace fs = std::filesystem;

constexpr char kPlane[] = "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)";
constexpr float kNull = -2e37f;

// A result table read back: column names, and each row's fields as texts (quotes removed).
struct Table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    double Number(size_t row, size_t column) const { return std::stod(rows.at(row).at(column)); }
};
Table ReadTable(const std::string &path);

struct GridSpec {
    double west = 0, south = 0, cell = 1;
    int ncols = 2, nrows = 2;
    std::vector<float> values; // row by row from the north, kNull for none
    std::string coordSys = kPlane;
    // The z range; values of whole numbers from 0 with the range 0 ... 65534 are stored
    // exactly, one unit per code.
    double zMin = 0, zMax = 65534;
};

class FactorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string &name) const { return (scratch_.Dir() / name).string(); }
    fs::path Dir() const { return scratch_.Dir(); }
    fs::path Temp() const { return scratch_.Temp(); }
    // Writes the grid as <name>.grd / <name>.tab in the folder (or a sub-folder named in
    // `name`) and opens it; the test closes it at its end.
    GridHeader *Grid(const std::string &name, const GridSpec &spec);
    // A 2 × 2 grid of exact values, cell 1, south-west node at (0, 0).
    GridHeader *Small(const std::string &name, std::vector<float> values);
    // The names of the files in a folder.
    static std::set<std::string> Files(const fs::path &folder);

private:
    ovtest::ScratchFolder scratch_;
    std::vector<GridHeader *> open_;
};

} // namespace factor_test
