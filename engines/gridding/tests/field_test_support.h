// Point files written the way bvterra writes them, a scratch folder per test that also
// serves as TMP, and the output grid read back with its metadata.
#pragma once
#include "bvcells/bvcells.h"
#include "bvterra/point_file.h"
#include "ovfield/ovfield.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace field_test {

namespace fs = std::filesystem;

constexpr char kPlainCoordSys[] =
    "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";
constexpr char kLongLatCoordSys[] = "CoordSys Earth Projection 1, 104";

struct Point {
    double x, y;
    float z;
};

struct PointFileFields {
    std::string coordSys = kPlainCoordSys;
    std::string tablePath = "C:\\data\\sites.tab";
    std::string zColumn = "Height";
    std::string description = "test points";
    std::string zUnitName = "Meters";
    uint8_t zUnitCode = 7;
};

// A PointFile with the header's extents and z range taken from the points.
void WritePointFile(const std::string &path, const std::vector<Point> &points,
                    const PointFileFields &fields = {});

// A grid read back whole: rows top row first, nulls as -2e37.
struct Grid {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, cell = 0, zMin = 0, zMax = 0;
    int ncols = 0, nrows = 0;
    std::string zUnits, description, coordSys;
    uint8_t zUnitsCode = 0;
    std::vector<float> cells;
    // The value of the node at (x, y); fails the test when no node lies there.
    float At(double x, double y) const;
    bool IsNull(double x, double y) const { return At(x, y) <= -1e37f; }
};
Grid ReadGrid(const std::string &tabPath);

// The key/value pairs of the .tab's metadata block, in file order.
std::vector<std::pair<std::string, std::string>> ReadMetadata(const std::string &tabPath);

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    // Files in the folder TMP names during the test.
    std::vector<std::string> TempFiles() const;

private:
    fs::path dir_;
    fs::path tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// Index of a key in the metadata, or -1.
int KeyIndex(const std::vector<std::pair<std::string, std::string>> &meta, const std::string &key);

} // namespace field_test
