// The grid buffer's computation: the location profiler as the buffer runs it (the nearest of
// 50,000 points within 500 m of each node, no decay, no exclusion) over a 10 x 10 km table
// with 5 m cells, read from a point file and written as a grid file. The peer is a k-d tree
// query for the nearest point within 500 m (bench/grid_buffer_peer.sh runs both and compares
// the nodes).
//
//   grid_buffer_bench --write-points=FILE      writes the benchmark's point file and exits
//   grid_buffer_bench --nodes=POINTS,TAB,OUT   runs once on one core and writes the grid's
//                                              lattice and node values for the peer
//   grid_buffer_bench [benchmark flags]        runs the benchmarks
#include "bvcells/bvcells.h"
#include "bvterra/point_file.h"
#include "ovfield/ovfield.h"
#include "ovwin/row_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kSide = 10000.0;
constexpr uint32_t kPoints = 50000;
constexpr double kBuffer = 500.0;
constexpr double kCell = 5.0;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "grid-buffer-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// The point file the buffer's dialog makes from extracted points: value 1 each.
void WritePoints(const std::string &path) {
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> uniform(0.0, kSide);
    std::vector<PointRecord> records(kPoints);
    for (PointRecord &r : records) {
        r.x = 500000 + uniform(random);
        r.y = 5200000 + uniform(random);
        r.z = 1.0f;
    }
    PointFileHeader h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, "DOZE.", 5);
    h.version = 1.0f;
    h.xmin = h.ymin = 1e300;
    h.xmax = h.ymax = -1e300;
    for (const PointRecord &r : records) {
        h.xmin = std::min(h.xmin, r.x), h.xmax = std::max(h.xmax, r.x);
        h.ymin = std::min(h.ymin, r.y), h.ymax = std::max(h.ymax, r.y);
    }
    h.zmin = h.zmax = 1.0f;
    h.count = static_cast<int32_t>(kPoints);
    std::strcpy(h.tablePath, "bench.tab");
    std::strcpy(h.zColumn, "None");
    std::strcpy(h.coordSys, "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0");
    std::strcpy(h.units, "m");
    std::strcpy(h.description, "Grid Buffer");
    std::strcpy(h.zUnitName, "Distance");
    h.zUnitCode = 7;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    double mean = 1.0;
    std::fwrite(&h, sizeof h, 1, f);
    std::fwrite(records.data(), sizeof(PointRecord), kPoints, f);
    std::fwrite(&mean, sizeof mean, 1, f);
    std::fclose(f);
}

const std::string &Points() {
    static const std::string path = [] {
        std::string p = (Scratch() / "points.bin").string();
        WritePoints(p);
        return p;
    }();
    return path;
}

// The buffer's run: search radius the buffer distance, display radius D / 1.667, one point
// a node, no decay and no exclusion.
ApiErrorCode RunBuffer(const std::string &points, const std::string &tab) {
    double d = std::hypot(kSide, kSide); // the extents' diagonal, near enough for the lattice
    PointFileHeader h;
    if (std::FILE *f = std::fopen(points.c_str(), "rb")) {
        if (std::fread(&h, sizeof h, 1, f) == 1)
            d = std::hypot(h.xmax - h.xmin, h.ymax - h.ymin);
        std::fclose(f);
    }
    return ovLocationProfiler(points.c_str(), tab.c_str(), kCell, kBuffer, d / 1.667, 1, 1, 0.0, 1,
                              0.99999, 0.01, -200000, 0.01, 0.01, 99, nullptr);
}

void BM_GridBuffer(benchmark::State &state) {
    win::OverrideRowThreads(static_cast<unsigned>(state.range(0)));
    std::string tab = (Scratch() / "buffer.tab").string();
    for (auto _ : state)
        if (RunBuffer(Points(), tab) != 0) {
            state.SkipWithError("ovLocationProfiler failed");
            break;
        }
    win::OverrideRowThreads(0);
}
BENCHMARK(BM_GridBuffer)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The lattice (f64 west, north, cell, columns, rows, z minimum, z maximum) and the node
// values row by row from the north (f32, NaN for null).
int WriteNodes(const std::string &points, const std::string &tab, const std::string &out) {
    win::OverrideRowThreads(1);
    if (RunBuffer(points, tab) != 0)
        return 1;
    std::string grd = tab.substr(0, tab.size() - 4) + ".grd";
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
    if (!grid)
        return 1;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    uint16_t cols = 0, rows = 0;
    if (ovGetGridInfo(grd.c_str(), &xmin, &xmax, &ymin, &ymax, &zmin, &zmax, &cols, &rows, nullptr,
                      nullptr, nullptr) != 0)
        return 1;
    std::FILE *f = std::fopen(out.c_str(), "wb");
    if (!f)
        return 1;
    double lattice[7] = {xmin, ymax, (xmax - xmin) / (cols - 1), double(cols), double(rows),
                         zmin, zmax};
    std::fwrite(lattice, sizeof lattice, 1, f);
    std::vector<float> row(cols);
    for (uint16_t r = 0; r < rows; ++r) {
        ovReadGRDRow(grid, r, 0, cols, row.data());
        for (float &v : row)
            if (v <= -1e37f)
                v = NAN;
        std::fwrite(row.data(), sizeof(float), cols, f);
    }
    std::fclose(f);
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--write-points=", 0) == 0) {
            WritePoints(arg.substr(15));
            return 0;
        }
        if (arg.rfind("--nodes=", 0) == 0) {
            std::string rest = arg.substr(8);
            size_t a = rest.find(','), b = rest.find(',', a + 1);
            if (a == std::string::npos || b == std::string::npos)
                return 2;
            return WriteNodes(rest.substr(0, a), rest.substr(a + 1, b - a - 1), rest.substr(b + 1));
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
