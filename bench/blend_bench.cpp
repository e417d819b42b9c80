// Natural-neighbour gridding with ovblend: 10^5 uniform points over 10,000 x 10,000 with
// z = 100 sin(x / 1500) cos(y / 2100) + 0.01 (x + y), aggregated by ovComplexAggregation into a
// ".BAG" (forward stepping, distance 0.001, so no groups), then the whole ovblend call with
// method 1, skewness 1, cell 10, margin 10 and corner increment 10 degrees (about 1007 x 1007
// nodes). The counter stage9_ms is the interpolation stage alone, from its report to the
// report of the grid output.
//
// With BLEND_PEER_POINTS set to a file name, the points are written there (f64 x, y, z per
// point), the grid's node lattice to the same name with ".nodes" appended (x0, ytop, cell,
// columns, rows as text), its values with ".grid" (f32, NaN for no value) and its code step
// with ".step", for bench/blend_nn_peer.sh, which runs CGAL on the same nodes. The whole call
// runs with OVRELLE_THREADS=1 (threads:1) and unset (threads:0).
//
// With BLEND_KEEP_OUTPUT set to a folder, the last run's output files, its result code and its
// progress reports are kept there, to compare the bytes of two builds. BLEND_OPTIONS="method
// skewness hermitian overshoot" runs other options than method 1, skewness 1. With
// BLEND_STAGE_TIMES set, the time of every stage before stage 9 goes to stderr.
#include "bvcells/bvcells.h"
#include "point_file_writer.h"
#include "bvterra/point_file.h"
#include "ovblend/ovblend.h"
#include "ovwin/module.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kSide = 10000.0;
constexpr size_t kPoints = 100000;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "blend-nn-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

double Surface(double x, double y) {
    return 100 * std::sin(x / 1500) * std::cos(y / 2100) + 0.01 * (x + y);
}

// The point file, as the spatial library writes it, and the peer's copy of the points.
std::string PointFile() {
    const std::string path = (Scratch() / "points.pts").string();
    if (fs::exists(path))
        return path;
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> coord(0.0, kSide);
    std::vector<PointRecord> records(kPoints);
    for (PointRecord &r : records) {
        r.x = coord(random);
        r.y = coord(random);
        r.z = static_cast<float>(Surface(r.x, r.y));
    }
    if (!ovtest::WritePointFile(
            path, records,
            {.coordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10000, 10000)"}))
        std::abort();
    if (const char *peer = std::getenv("BLEND_PEER_POINTS")) {
        if (std::FILE *p = std::fopen(peer, "wb")) {
            for (const PointRecord &r : records) {
                const double xyz[3] = {r.x, r.y, r.z};
                std::fwrite(xyz, sizeof xyz, 1, p);
            }
            std::fclose(p);
        }
    }
    return path;
}

// The ".BAG" of the points, made once; every run works on a fresh copy, since a run deletes it.
std::string Aggregated() {
    const std::string path = (Scratch() / "master.BAG").string();
    if (fs::exists(path))
        return path;
    const std::string input = PointFile();
    ComplexAggregationParams p{};
    p.pointFile = input.c_str();
    p.outputPath = path.c_str();
    p.technique = kAggregationForwardStepping;
    p.clusterExponent = 1.5;
    p.coincidentStatistic = -1;
    p.aggregationDistance = 0.001;
    p.statistics = 0;
    p.expectedExponent = 1.5;
    if (ovComplexAggregation(p) != 0)
        return {};
    return path;
}

// The report of stage 9 (the first 9 after the 8s) and the last 99, the report of the output.
Clock::time_point stage9, stage99;
std::vector<int32_t> reports;
std::vector<std::pair<int32_t, Clock::time_point>> stageStarts; // every report of stages 1 to 8
int32_t Progress(int32_t value) {
    static int32_t last = 0;
    reports.push_back(value);
    if (value <= 8 || (value == 9 && last == 8))
        stageStarts.emplace_back(value, Clock::now());
    if (value == 9 && last == 8)
        stage9 = Clock::now();
    if (value == 99)
        stage99 = Clock::now();
    last = value;
    return 1;
}

void WriteLattice(const std::string &tab) {
    const char *peer = std::getenv("BLEND_PEER_POINTS");
    if (!peer)
        return;
    const std::string grd = fs::path(tab).replace_extension(".grd").string();
    const intptr_t handle = ovOpenGrid(grd.c_str(), nullptr);
    if (!handle)
        return;
    auto *g = reinterpret_cast<GridHeader *>(handle);
    if (std::FILE *f = std::fopen((std::string(peer) + ".nodes").c_str(), "w")) {
        std::fprintf(f, "%.17g %.17g %.17g %u %u\n", g->xmin, g->ymax, g->cellSize,
                     unsigned(g->ncols), unsigned(g->nrows));
        std::fclose(f);
    }
    // The grid's values as the grid library reads them (f32, rows from the top, no value as
    // NaN), with the value of one code step, for the comparison with the peer.
    if (std::FILE *f = std::fopen((std::string(peer) + ".grid").c_str(), "wb")) {
        std::vector<float> row(g->ncols);
        for (uint16_t r = 0; r < g->nrows; ++r) {
            if (ovReadGRDRow(g, r, 0, g->ncols, row.data()) != 0)
                break;
            for (float &v : row)
                if (v < -1e30f)
                    v = NAN;
            std::fwrite(row.data(), sizeof(float), row.size(), f);
        }
        std::fclose(f);
    }
    if (std::FILE *f = std::fopen((std::string(peer) + ".step").c_str(), "w")) {
        std::fprintf(f, "%.17g\n", (g->numericInfo->zMax - g->numericInfo->zMin) /
                                       (g->bytesPerValue == 4 ? 4294967294.0 : 65534.0));
        std::fclose(f);
    }
    ovCloseGrid(handle);
}

void BM_NaturalNeighbourGrid(benchmark::State &state) {
    // The export needs the facade in the process, as the host has it.
    static const win::Module gate = win::LoadLibrary(
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "ovgate.so")
            .string());
    const std::string master = Aggregated();
    if (!gate || master.empty()) {
        state.SkipWithError("no ovgate or no aggregation");
        return;
    }
    if (state.range(0) == 1)
        setenv("OVRELLE_THREADS", "1", 1);
    else
        unsetenv("OVRELLE_THREADS");
    const std::string bag = (Scratch() / "run.BAG").string();
    const std::string tab = (Scratch() / "nn.tab").string();
    double stage9Total = 0;
    int method = 1, hermitian = 0, overshoot = 0;
    double skewness = 1;
    if (const char *options = std::getenv("BLEND_OPTIONS"))
        std::sscanf(options, "%d %lf %d %d", &method, &skewness, &hermitian, &overshoot);
    uint32_t code = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(master, bag, fs::copy_options::overwrite_existing);
        fs::remove(tab);
        fs::remove(fs::path(tab).replace_extension(".grd"));
        stage9 = stage99 = Clock::time_point{};
        reports.clear();
        stageStarts.clear();
        state.ResumeTiming();
        code = ovblend(bag.c_str(), tab.c_str(), 0, 0, 10, 10, 0, 0, "", 0, 10,
                       static_cast<int16_t>(method), skewness, static_cast<int16_t>(hermitian), 2,
                       2, static_cast<int16_t>(overshoot), Progress);
        // 256: the grid is written, only the catalogue for its labels is missing.
        if (code != 0 && code != 256) {
            state.SkipWithError("ovblend failed");
            break;
        }
        stage9Total += std::chrono::duration<double, std::milli>(stage99 - stage9).count();
        if (std::getenv("BLEND_STAGE_TIMES"))
            for (size_t i = 0; i + 1 < stageStarts.size(); ++i)
                std::fprintf(stderr, "stage %d: %.1f ms\n", stageStarts[i].first,
                             std::chrono::duration<double, std::milli>(stageStarts[i + 1].second -
                                                                       stageStarts[i].second)
                                 .count());
    }
    state.counters["stage9_ms"] =
        benchmark::Counter(stage9Total / static_cast<double>(state.iterations()));
    WriteLattice(tab);
    if (const char *keep = std::getenv("BLEND_KEEP_OUTPUT")) {
        for (const auto &entry : fs::directory_iterator(Scratch()))
            if (entry.path().stem() == "nn")
                fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        if (std::FILE *f = std::fopen((fs::path(keep) / "reports.txt").c_str(), "w")) {
            std::fprintf(f, "code %u\n", code);
            for (int32_t r : reports)
                std::fprintf(f, "%d\n", r);
            std::fclose(f);
        }
    }
}
BENCHMARK(BM_NaturalNeighbourGrid)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
