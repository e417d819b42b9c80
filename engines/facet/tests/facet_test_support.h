// A scratch folder per test (also the temporary folder), point files written with the
// spatial library's record layout, and readers of the engine's outputs.
#pragma once
#include "point_file_writer.h"
#include "scratch_folder.h"
#include "bvcells/bvcells.h"
#include "bvterra/point_file.h"
#include "file_bytes.h"
#include "ovfacet/ovfacet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace facet_test {

namespace fs = std::filesystem;

using ovtest::At;
using ovtest::Put;
using ovtest::ReadFile;
using ovtest::WriteFile;

// A map position with its value. z is a float because a file record keeps it as one: 8 + 8 + 4
// bytes make the 20-byte step that the readers below use.
struct Pt {
    double x, y;
    float z;
};

inline const char *kPlaneCoordSys =
    "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";
inline const char *kEarthCoordSys = "CoordSys Earth Projection 1, 104";

// A PointFile as the spatial library writes it.
inline void WritePointFile(const fs::path &path, const std::vector<Pt> &points,
                           const char *coordSys = kPlaneCoordSys) {
    // The table path and the column name come back in the grid's metadata, where a gridding test
    // looks for these exact strings, so change them in both places.
    ovtest::WritePointFile(path.string(), ovtest::ToRecords(points),
                           {.coordSys = coordSys,
                            .tablePath = "/data/spots.tab",
                            .zColumn = "Height",
                            .units = "m",
                            .description = "spot heights",
                            .zUnitName = "metres",
                            .zUnitCode = 7});
}

// Gives no points and leaves *header untouched when the file is shorter than a header. Otherwise
// the header's count decides how many records are read.
inline std::vector<Pt> ReadPointFile(const fs::path &path, PointFileHeader *header = nullptr) {
    const std::string bytes = ReadFile(path);
    std::vector<Pt> points;
    if (bytes.size() < sizeof(PointFileHeader))
        return points;
    PointFileHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (header)
        *header = h;
    for (int32_t i = 0; i < h.count; ++i) {
        PointRecord r;
        // Copied out rather than read through a cast pointer, as a record at a multiple of 20
        // bytes need not be aligned for its doubles.
        std::memcpy(&r, bytes.data() + sizeof h + 20 * static_cast<size_t>(i), sizeof r);
        points.push_back({r.x, r.y, r.z});
    }
    return points;
}

// The same seed gives the same points on every run. z stays 0, for the caller to fill in.
inline std::vector<Pt> RandomPoints(size_t n, double side, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coord(0.0, side);
    std::vector<Pt> points(n);
    for (Pt &p : points)
        p = {coord(random), coord(random), 0.0f};
    return points;
}

// The TinFile's parts.
struct Tin {
    TinFileHead head{};
    std::string coordSys;
    std::vector<PointRecord> points;
    std::vector<std::array<uint32_t, 3>> triangles;
    size_t size = 0;
};

// Walks the file in its stored order: head, coordinate system, points, triangle count, corner
// indices. A file too short to hold a triangle count gives a Tin with its size set and nothing
// else.
inline Tin ReadTin(const fs::path &path) {
    Tin tin;
    const std::string bytes = ReadFile(path);
    tin.size = bytes.size();
    if (bytes.size() < OV_TIN_POINTS_OFFSET + 4)
        return tin;
    std::memcpy(&tin.head, bytes.data(), sizeof tin.head);
    // The text ends at its first zero byte, so the padding up to the points is not taken along.
    tin.coordSys = std::string(bytes.c_str() + OV_TIN_COORDSYS_OFFSET);
    size_t at = OV_TIN_POINTS_OFFSET;
    for (uint32_t i = 0; i < tin.head.pointCount; ++i, at += 20) {
        PointRecord r;
        std::memcpy(&r, bytes.data() + at, sizeof r);
        tin.points.push_back(r);
    }
    // The count has no fixed place: it follows the last point, so with 14 points it lies 280 bytes
    // after the points' start.
    const uint32_t count = At<uint32_t>(bytes, at);
    at += 4;
    // Stops at the end of the file too, so a cut file gives fewer triangles than its count says.
    for (uint32_t t = 0; t < count && at + 12 <= bytes.size(); ++t, at += 12)
        tin.triangles.push_back(
            {At<uint32_t>(bytes, at), At<uint32_t>(bytes, at + 4), At<uint32_t>(bytes, at + 8)});
    return tin;
}

// Positive for clockwise corners.
inline double ClockwiseArea(const PointRecord &a, const PointRecord &b, const PointRecord &c) {
    return 0.5 *
           ((b.x - a.x) * (a.y + b.y) + (c.x - b.x) * (b.y + c.y) + (a.x - c.x) * (c.y + a.y));
}

// A whole numeric grid read back: rows from the top, null cells as NAN.
struct Grid {
    uint16_t ncols = 0, nrows = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    std::string coordSys;
    std::vector<float> cells;
    float At(int col, int row) const { return cells[static_cast<size_t>(row) * ncols + col]; }
    // The map position of a node.
    double X(int col) const { return xmin + col * (xmax - xmin) / (ncols - 1); }
    // Rows count downwards from ymax and the outer nodes lie on the extents, hence nrows - 1
    // steps. With 15 rows over -20..120, row 2 is at 120 - 2 * 140 / 14 = 100.
    double Y(int row) const { return ymax - row * (ymax - ymin) / (nrows - 1); }
};

// Takes the .tab path and opens the .grd of the same name beside it. If that fails, the test is
// marked as failed and an empty Grid comes back, so the caller carries on with ncols 0.
inline Grid ReadGrid(const fs::path &tab) {
    Grid g;
    const std::string grd = fs::path(tab).replace_extension(".grd").string();
    intptr_t handle = ovOpenGrid(grd.c_str(), nullptr);
    EXPECT_NE(handle, 0) << grd;
    if (!handle)
        return g;
    // The handle is the address of the grid's header, so what is needed is copied from it before
    // the grid is closed.
    auto *grid = reinterpret_cast<GridHeader *>(handle);
    g.ncols = grid->ncols;
    g.nrows = grid->nrows;
    g.xmin = grid->xmin;
    g.xmax = grid->xmax;
    g.ymin = grid->ymin;
    g.ymax = grid->ymax;
    g.zmin = grid->numericInfo->zMin;
    g.zmax = grid->numericInfo->zMax;
    g.coordSys = grid->coordSys;
    g.cells.resize(static_cast<size_t>(g.ncols) * g.nrows);
    for (uint16_t r = 0; r < g.nrows; ++r)
        EXPECT_EQ(ovReadGRDRow(grid, r, 0, g.ncols, &g.cells[static_cast<size_t>(r) * g.ncols]),
                  0u);
    // Null nodes are stored as a huge negative number. As NAN they can be told with isnan and
    // cannot pass for a value in a comparison.
    for (float &v : g.cells)
        if (v <= -1e37f)
            v = NAN;
    ovCloseGrid(handle);
    return g;
}

class FacetTest : public ::testing::Test {
protected:
    // The folder must exist before the paths are taken from it, and the environment variable then
    // points into it, replacing any value it had.
    void SetUp() override {
        // Scratch files of the engine land in temp_, where the tests can count them.
        ASSERT_TRUE(scratch_.Make("ovfacet"));
        dir_ = scratch_.Dir();
        temp_ = scratch_.Temp();
        setenv("OVRELLE_REGISTRY", (dir_ / "registry").c_str(), 1);
    }
    // googletest calls this even when the ASSERT in SetUp failed.
    void TearDown() override {
        scratch_.Restore();
    }

    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    // Counts the entries directly in the temporary folder. A test expects 0 after a run, whether
    // that run succeeded, failed or was cancelled.
    size_t TempFileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(temp_), {}));
    }

    fs::path dir_, temp_;

private:
    ovtest::ScratchFolder scratch_;
};

} // namespace facet_test
