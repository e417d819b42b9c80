// Point files, models and grid readers for the kriging tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "bvterra/point_file.h"
#include "point_file_writer.h"
#include "ovestimate/ovestimate.h"

namespace estimate_test {

namespace fs = std::filesystem;

// Kriging tests write a point file into a Folder of their own, fill a Request, run it and read the
// results back. Write puts the points on disk and returns the path that goes into
// Request::pointFile, and the paths for the output grids come from Folder::Path. After Run,
// ReadGrid loads the grid beside a .tab into memory, and Metadata and ReadText read the text of
// the .tab itself. The Folder must outlive these steps, because its destructor deletes the files.
struct Point {
    double x, y;
    float z;
};

inline const char *kPlaneCoordSys =
    "CoordSys NonEarth Units \"m\" Bounds (-1000000, -1000000) (10000000, 10000000)";

// A folder of the test's own, removed with the object.
class Folder {
public:
    // Needs a running test, since current_test_info() is null outside one. The process id keeps
    // parallel runs of the same test apart, and remove_all clears what an earlier process with the
    // same id left behind.
    Folder() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("ovestimate_") + info->test_suite_name() +
                                            "_" + info->name() + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Folder() { fs::remove_all(dir_); }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }

    // A PointFile of the points with the header's extents and z range.
    std::string Write(const std::vector<Point> &points, const std::string &name = "points.pts") {
        const std::string path = Path(name);
        ovtest::WritePointFile(
            path, ovtest::ToRecords(points),
            {.coordSys = kPlaneCoordSys, .zUnitName = "metres", .zUnitCode = 7});
        return path;
    }

private:
    fs::path dir_;
};

// Seeded points uniform in [0, w] x [0, h] with values in 10..20; the first points given.
inline std::vector<Point> Seeded(int n, double w, double h, unsigned seed,
                                 std::vector<Point> first = {}) {
    // The given points count towards n, so n = 200 with two given draws 198, and none is drawn if
    // first already holds n. The braces fix the order of the draws as x, y, value, so a seed
    // repeats its points with the same standard library.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, w), uy(0, h);
    std::uniform_real_distribution<float> uz(10, 20);
    std::vector<Point> points = std::move(first);
    while (static_cast<int>(points.size()) < n)
        points.push_back({ux(rng), uy(rng), uz(rng)});
    return points;
}

// Fixture P: 200 points over 1000 x 10 with (0, 0) and (1000, 10) among them.
inline std::vector<Point> FixtureP() {
    // The two given points are opposite corners, so the extents are exactly 1000 x 10 whatever the
    // seed draws.
    return Seeded(200, 1000, 10, 7, {{0, 0, 12.0f}, {1000, 10, 18.0f}});
}

inline OVD_Trans Spherical(float range, float sill, float nugget, float angle = 0,
                           float ratio = 1) {
    // Zeroed first, so the unused structures and the anisotropic flag stay 0, also when an angle
    // or ratio is passed.
    OVD_Trans m{};
    m.nStructures = 1;
    m.nugget = nugget;
    m.type[0] = 1;
    m.range[0] = range;
    m.sill[0] = sill;
    m.angle[0] = angle;
    m.ratio[0] = ratio;
    return m;
}

struct Grid {
    int ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    std::vector<float> cells; // row 0 first; null cells NaN
    // Widened to size_t before the multiplication, so a large grid can't overflow int. The indices
    // aren't checked.
    float At(int r, int c) const { return cells[static_cast<size_t>(r) * ncols + c]; }
    // The small addend keeps the step above zero for a constant grid, where zmax equals zmin.
    double Step() const { return (zmax - zmin) / 65000.0 + 1e-12; }
};

inline Grid ReadGrid(const std::string &tab) {
    Grid g;
    const std::string grd = fs::path(tab).replace_extension(".grd").string();
    intptr_t handle = ovOpenGrid(grd.c_str(), nullptr);
    // EXPECT records the failure but goes on, hence the return below: the caller then gets a grid
    // of 0 x 0 whose At must not be used.
    EXPECT_NE(handle, 0) << grd;
    if (!handle)
        return g;
    auto *grid = reinterpret_cast<GridHeader *>(handle);
    g.ncols = grid->ncols;
    g.nrows = grid->nrows;
    g.xmin = grid->xmin;
    g.xmax = grid->xmax;
    g.ymin = grid->ymin;
    g.ymax = grid->ymax;
    g.zmin = grid->numericInfo->zMin;
    g.zmax = grid->numericInfo->zMax;
    // Sized before the loop because each row is read straight into its own slice, starting at r *
    // ncols.
    g.cells.resize(static_cast<size_t>(g.ncols) * g.nrows);
    for (int r = 0; r < g.nrows; ++r)
        EXPECT_EQ(ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, static_cast<uint16_t>(g.ncols),
                               &g.cells[static_cast<size_t>(r) * g.ncols]),
                  0u);
    // Null cells become NaN, which compares unequal even to itself, so tests must ask std::isnan.
    for (float &v : g.cells)
        if (v <= -1e37f)
            v = NAN;
    // Closed only after the header values and rows are copied; nothing in g points into the
    // handle.
    ovCloseGrid(handle);
    return g;
}

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "key" = "value" pairs of a .tab's metadata block, in order.
inline std::vector<std::pair<std::string, std::string>> Metadata(const std::string &tab) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream in(ReadText(tab));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // ReadText opens in binary mode, so a CRLF file keeps its '\r' at the end of each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("begin_metadata") != std::string::npos) {
            inside = true;
            continue;
        }
        if (line.find("end_metadata") != std::string::npos)
            break;
        const size_t k0 = line.find('"');
        if (!inside || k0 == std::string::npos)
            continue;
        const size_t k1 = line.find('"', k0 + 1);
        const size_t v0 = line.find('"', k1 + 1);
        // Searching from the end lets a value hold quotes itself: "A" = "b"c" gives b"c. An empty
        // value is kept, but a line with only three quotes has v1 equal to v0 and is skipped.
        const size_t v1 = line.rfind('"');
        if (k1 == std::string::npos || v0 == std::string::npos || v1 <= v0)
            continue;
        pairs.emplace_back(line.substr(k0 + 1, k1 - k0 - 1), line.substr(v0 + 1, v1 - v0 - 1));
    }
    return pairs;
}

// The arguments of one ovKriging call.
struct Request {
    std::string pointFile, outTab, varianceTab;
    int32_t method = 1, blockKriging = 0, xBlock = 1, yBlock = 1;
    double radius = 100, mean = 12.5;
    int32_t minPoints = 3, maxPoints = 10;
    int32_t drift[5] = {0, 0, 0, 0, 0};
    double cellSize = 4;
    OVD_Trans model = Spherical(10, 2, 0.5);
    ProgressCallback progress = nullptr;

    // Not const, as the call gets pointers to this object's own drift and model. nullOut replaces
    // only the output path by null.
    ApiErrorCode Run(bool nullOut = false) {
        return ovKriging(pointFile.c_str(), nullOut ? nullptr : outTab.c_str(), varianceTab.c_str(),
                         method, blockKriging, xBlock, yBlock, radius, mean, minPoints, maxPoints,
                         drift, cellSize, &model, progress);
    }
};

} // namespace estimate_test
