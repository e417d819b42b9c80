// Point gridding: inverse distance over the 12 nearest points of a million, onto a grid of
// about 4000 x 4000 nodes, read from a point file and written as a grid file. The peer is a
// k-d tree query with the same weighting (bench/field_peer.sh runs both and gives the ratio).
//
//   field_bench --write-points=FILE   writes the benchmark's point file and exits
//   field_bench [benchmark flags]      runs the benchmarks
#include "bvcells/bvcells.h"
#include "bvterra/point_file.h"
#include "ovfield/ovfield.h"
#include "ovwin/row_pool.h"
#include "point_file_writer.h"

#include <benchmark/benchmark.h>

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

// Points in [0, 3964]^2: with a display radius of 16 and a cell of 1 the grid runs from -18
// to 3982, 4001 nodes each way.
constexpr double kSide = 3964.0;
constexpr uint32_t kPoints = 1000000;
constexpr double kRadius = 16.0;
constexpr int32_t kNearest = 12;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "field-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// A point file of n random points over a square of the given side, values a smooth surface.
void WritePoints(const std::string &path, uint32_t n, double side, uint32_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, side);
    std::vector<PointRecord> records(n);
    for (PointRecord &r : records) {
        r.x = uniform(random);
        r.y = uniform(random);
        r.z = static_cast<float>(100 + 50 * std::sin(r.x / 300) * std::cos(r.y / 400));
    }
    if (!ovtest::WritePointFile(path, records,
                                {.coordSys = "CoordSys NonEarth Units \"m\"",
                                 .tablePath = "bench.tab",
                                 .zColumn = "Z",
                                 .description = "bench",
                                 .zUnitName = "Meters",
                                 .zUnitCode = 7}))
        std::abort();
}

const std::string &MillionPoints() {
    static const std::string path = [] {
        std::string p = (Scratch() / "million.bin").string();
        WritePoints(p, kPoints, kSide, 20240601);
        return p;
    }();
    return path;
}

// The mean of the grid's values, to compare with the peer's.
double GridMean(const std::string &tab) {
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    if (!grid)
        return NAN;
    std::vector<float> row(grid->ncols);
    double sum = 0;
    uint64_t n = 0;
    for (uint16_t r = 0; r < grid->nrows; ++r) {
        ovReadGRDRow(grid, r, 0, grid->ncols, row.data());
        for (float v : row)
            if (v > -1e37f) {
                sum += v;
                ++n;
            }
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return n ? sum / n : NAN;
}

// threads: the number the rows are worked on, 0 for what the machine offers.
void RunIdw(benchmark::State &state, const std::string &points, const std::string &tab,
            double radius, int32_t nearest, int32_t sectors, unsigned threads = 0) {
    win::OverrideRowThreads(threads);
    for (auto _ : state) {
        ApiErrorCode rc = ovInvDistWeighting(points.c_str(), tab.c_str(), 1.0, radius, 2.0, radius,
                                             0.0, 1.01, 1, nearest, sectors, nullptr);
        if (rc != 0) {
            state.SkipWithError("ovInvDistWeighting failed");
            return;
        }
    }
    win::OverrideRowThreads(0);
    state.counters["mean"] = GridMean(tab);
}

// The peer comparison: one sector, the 12 nearest within 16 cells, power 2.
void BM_InverseDistanceMillionPoints(benchmark::State &state) {
    RunIdw(state, MillionPoints(), (Scratch() / "idw.tab").string(), kRadius, kNearest, 1,
           static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_InverseDistanceMillionPoints)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A quarter of the points at the same density onto about 2000 x 2000 nodes.
void BM_InverseDistanceQuarter(benchmark::State &state) {
    static const std::string points = [] {
        std::string p = (Scratch() / "quarter.bin").string();
        WritePoints(p, kPoints / 4, kSide / 2, 11);
        return p;
    }();
    RunIdw(state, points, (Scratch() / "quarter.tab").string(), kRadius, kNearest, 1,
           static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_InverseDistanceQuarter)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same points with four sectors of three: more sectors to fill per node.
void BM_InverseDistanceQuadrants(benchmark::State &state) {
    RunIdw(state, MillionPoints(), (Scratch() / "idw4.tab").string(), kRadius, 3, 4);
}
BENCHMARK(BM_InverseDistanceQuadrants)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A radius of many buckets: the ring search, 100000 points onto about 1400 x 1400 nodes.
void BM_InverseDistanceRingSearch(benchmark::State &state) {
    static const std::string points = [] {
        std::string p = (Scratch() / "ring.bin").string();
        WritePoints(p, 100000, 964, 7);
        return p;
    }();
    RunIdw(state, points, (Scratch() / "ring.tab").string(), 200, 12, 1);
}
BENCHMARK(BM_InverseDistanceRingSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const char *flag = "--write-points=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            WritePoints(argv[i] + std::strlen(flag), kPoints, kSide, 20240601);
            return 0;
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
