// Triangulation and gridding throughput of ovfacet on uniform random points: the Delaunay
// build alone, ovGetTriangles from point file to triangle file, and linear and fifth-order
// gridding of 10^5 points onto about 2000 x 2000 nodes. With FACET_PEER_POINTS set to a
// folder, the point sets are also written there (f64 x, y, z per point) for
// bench/facet_peers.sh, which runs other triangulators and gridders on the same points.
#include "bvterra/point_file.h"
#include "delaunay.h"
#include "ovfacet/ovfacet.h"
#include "ovwin/row_pool.h"
#include "point_file_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kSide = 10000.0;
// Cells of this size give 2000 x 2000 nodes over the points (with the frame's two spare
// cells on each side).
constexpr double kCell2000 = kSide / 1995.0;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "facet-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

struct Points {
    std::vector<facet::XY> xy;
    std::vector<float> z;
};

// The same points for every benchmark and for the peers: uniform over the square, with a
// smooth surface as values.
const Points &PointsOf(size_t n) {
    static std::map<size_t, Points> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Points p;
    std::mt19937_64 random(1234567 + n);
    std::uniform_real_distribution<double> coord(0.0, kSide);
    p.xy.resize(n);
    p.z.resize(n);
    for (size_t i = 0; i < n; ++i) {
        p.xy[i] = {coord(random), coord(random)};
        p.z[i] = static_cast<float>(100 * std::sin(p.xy[i].x / 1500) * std::cos(p.xy[i].y / 2100) +
                                    p.xy[i].x / 50);
    }
    if (const char *peers = std::getenv("FACET_PEER_POINTS")) {
        const std::string path = std::string(peers) + "/points_" + std::to_string(n) + ".bin";
        if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
            for (size_t i = 0; i < n; ++i) {
                const double rec[3] = {p.xy[i].x, p.xy[i].y, p.z[i]};
                std::fwrite(rec, sizeof rec, 1, f);
            }
            std::fclose(f);
        }
    }
    return cache.emplace(n, std::move(p)).first->second;
}

// The point file of n points, as the spatial library writes it.
std::string PointFileOf(size_t n) {
    const std::string path = (Scratch() / ("points_" + std::to_string(n) + ".pts")).string();
    if (fs::exists(path))
        return path;
    const Points &p = PointsOf(n);
    std::vector<PointRecord> records(n);
    for (size_t i = 0; i < n; ++i)
        records[i] = {p.xy[i].x, p.xy[i].y, p.z[i]};
    if (!ovtest::WritePointFile(
            path, records,
            {.coordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10000, 10000)"}))
        std::abort();
    return path;
}

std::string TinFileOf(size_t n) {
    const std::string path = (Scratch() / ("points_" + std::to_string(n) + ".tri")).string();
    if (!fs::exists(path) &&
        ovGetTriangles(PointFileOf(n).c_str(), path.c_str(), kSide, 0, 1, nullptr) != 0)
        std::abort();
    return path;
}

// The Delaunay build alone, on points already in memory (what the peers measure).
void BM_DelaunayBuild(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const Points &p = PointsOf(n);
    size_t triangles = 0;
    for (auto _ : state) {
        facet::Delaunay delaunay;
        delaunay.Build(
            p.xy, [](size_t) { return true; }, 0);
        triangles = delaunay.Result().size();
        benchmark::DoNotOptimize(triangles);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DelaunayBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ovGetTriangles: read the point file, check for coincident points, normalise,
// triangulate and write the triangle file.
void BM_GetTriangles(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string in = PointFileOf(n);
    const std::string out = (Scratch() / "bench.tri").string();
    for (auto _ : state)
        if (ovGetTriangles(in.c_str(), out.c_str(), kSide, 0, 1, nullptr) != 0)
            state.SkipWithError("ovGetTriangles failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_GetTriangles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void Grid(benchmark::State &state, bool fifth) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string tin = TinFileOf(n);
    const std::string tab = (Scratch() / (fifth ? "fifth.tab" : "linear.tab")).string();
    // The second argument: the threads the windows are rasterised on; 0 leaves them to
    // OVRELLE_THREADS and the processors, as a user's run has them.
    win::OverrideRowThreads(static_cast<unsigned>(state.range(1)));
    for (auto _ : state) {
        const ApiErrorCode code =
            fifth ? ovCellTriAkimaRun(tin.c_str(), tab.c_str(), kCell2000, 2.0, 1.0, 0, "", nullptr)
                  : ovCellTriLinearRun(tin.c_str(), tab.c_str(), kCell2000, 0, "", nullptr);
        if (code != 0)
            state.SkipWithError("gridding failed");
    }
    win::OverrideRowThreads(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000 * 2000);
    // With FACET_KEEP_GRIDS set to a folder, the grid file is kept there for comparison
    // (the table file holds the date, the grid file must match byte for byte).
    if (const char *keep = std::getenv("FACET_KEEP_GRIDS")) {
        fs::path grd = tab;
        grd.replace_extension(".grd");
        const fs::path to = fs::path(keep) / (std::string(fifth ? "fifth_" : "linear_") +
                                              std::to_string(state.range(1)) + ".grd");
        std::error_code ec;
        fs::copy_file(grd, to, fs::copy_options::overwrite_existing, ec);
    }
}

// Gridding a triangle file already made, onto 2000 x 2000 nodes.
void BM_LinearGridding(benchmark::State &state) {
    Grid(state, false);
}
// Wall time, with the CPU time of the whole process beside it: their ratio on 8 threads shows
// how much of a run stays on the calling thread.
BENCHMARK(BM_LinearGridding)
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Args({100000, 0})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
void BM_FifthOrderGridding(benchmark::State &state) {
    Grid(state, true);
}
BENCHMARK(BM_FifthOrderGridding)
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Args({100000, 0})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// Point file to grid, as the interpolation wizard runs it (triangulation included).
void BM_TriangulateAndGridLinear(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string in = PointFileOf(n);
    const std::string tin = (Scratch() / "both.tri").string();
    const std::string tab = (Scratch() / "both.tab").string();
    for (auto _ : state)
        if (ovGetTriangles(in.c_str(), tin.c_str(), kSide, 0, 1, nullptr) != 0 ||
            ovCellTriLinearRun(tin.c_str(), tab.c_str(), kCell2000, 0, "", nullptr) != 0)
            state.SkipWithError("failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000 * 2000);
}
BENCHMARK(BM_TriangulateAndGridLinear)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The peers' point files are written before any benchmark runs, whichever are chosen.
    if (std::getenv("FACET_PEER_POINTS")) {
        PointsOf(100000);
        PointsOf(1000000);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
