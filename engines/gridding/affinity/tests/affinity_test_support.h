// Grids and training tables written through the grid and table libraries into a scratch
// folder, opened for the exports; classified results read back.
#pragma once
#include "bvcells/bvcells.h"
#include "ovaffinity/ovaffinity.h"
#include "scratch_folder.h"
#include "training_regions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace affinity_test {

namespace fs = std::filesystem;

constexpr char kPlane[] = "CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)";
constexpr float kNull = -2e37f;

struct Rect {
    double xmin, ymin, xmax, ymax;
};

// A training row: a rectangle region with a class value and a brush colour (host form).
struct TrainingRow {
    Rect box;
    int32_t code;
    int32_t colour;
};

affinity::TrainingRegion Square(double xmin, double ymin, double xmax, double ymax,
                                int32_t code = 1);

// A classified grid read back: its labels and colours by dictionary index, and its cells as
// labels, row by row from the north.
struct ClassifiedGrid {
    int ncols = 0, nrows = 0;
    std::vector<std::string> labels;
    std::vector<std::vector<uint8_t>> colours;
    std::vector<std::string> cells;
    const std::string &At(int col, int rowFromSouth) const {
        return cells.at(static_cast<size_t>((nrows - 1 - rowFromSouth) * ncols + col));
    }
};
ClassifiedGrid ReadClassified(const std::string &tab);

class AffinityTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string &name) const { return (scratch_.Dir() / name).string(); }
    fs::path Dir() const { return scratch_.Dir(); }
    // An ncols × nrows grid of cell 1 from (west, south); value(col, rowFromSouth).
    GridHeader *Grid(const std::string &name, int ncols, int nrows, double west, double south,
                     const std::function<float(int, int)> &value, double cell = 1);
    // A table "Class" (integer) + "Name" with one region per row.
    std::string Training(const std::string &name, const std::vector<TrainingRow> &rows);
    static std::set<std::string> Files(const fs::path &folder);

private:
    ovtest::ScratchFolder scratch_;
    std::vector<GridHeader *> open_;
};

} // namespace affinity_test
