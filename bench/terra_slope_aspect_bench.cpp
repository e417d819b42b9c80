// ovCalcSlopeAspectVarA with both outputs on an 8000 x 8000 grid of 16-bit codes (10 m cells,
// metres), with OVRELLE_THREADS=1 (threads:1) and unset (threads:0), beside the grid library
// reading every row of the same grid with ovReadGRDRow. Goals: on one core at most the time
// of NumPy doing the same arithmetic from the codes (the peer script); unset at most 0.2 of
// the one-thread time on 8 cores.
//
//   terra_slope_aspect_bench [--write-grid=FOLDER] [--write-outputs=FOLDER] [benchmark options]
// --write-grid writes the grid's stored codes as little-endian u16 (codes.u16, rows top
// first) with its z range (range.txt: zMin zMax) for the peer script, and exits.
// --write-outputs runs the call once and writes both outputs as read back by ovReadGRDRow
// (slope.f32, aspect.f32, rows top first, no value as NaN) with the slope grid's z range
// (slope_range.txt), and exits.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSide = 8000;
constexpr double kCell = 10;
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1e6, -1e6) (1e6, 1e6)";

const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "slope-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        auto *path = new fs::path(pattern);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Scratch(), ec);
        });
        return path;
    }();
    return *dir;
}

// Rolling hills of a few hundred metres with ridges in every direction.
float Height(int c, int r) {
    const double x = c * kCell, y = r * kCell;
    return static_cast<float>(300 + 120 * std::sin(x / 900) * std::cos(y / 1300) +
                              40 * std::sin((x + 2 * y) / 310) + 8 * std::cos((3 * x - y) / 77));
}

GridHeader *Grid() {
    static GridHeader *grid = [] {
        const std::string tab = (Scratch() / "dem.tab").string();
        GridHeader *g = nullptr;
        if (ovCreateGrid(&g, tab.c_str(), kPlane, 0, (kSide - 1) * kCell, 0, (kSide - 1) * kCell,
                         kSide, kSide, OV_GRID_NUMERIC, 0, "dem") != 0)
            std::abort();
        g->numericInfo->zMin = 100;
        g->numericInfo->zMax = 500;
        g->numericInfo->zUnitsCode = 7;
        std::vector<float> row(kSide);
        for (int r = 0; r < kSide; ++r) {
            for (int c = 0; c < kSide; ++c)
                row[c] = Height(c, r);
            if (ovWriteGRDRow(g, static_cast<uint16_t>(r), 0, kSide, row.data()) != 0)
                std::abort();
        }
        if (ovFinishGridCreate(g) != 0)
            std::abort();
        ::sync();
        auto *open = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr));
        if (!open)
            std::abort();
        return open;
    }();
    return grid;
}

// OVRELLE_THREADS=1 for threads 1, unset for 0.
void SetThreads(int64_t threads) {
    if (threads == 1)
        setenv("OVRELLE_THREADS", "1", 1);
    else
        unsetenv("OVRELLE_THREADS");
}

void BM_SlopeAspect(benchmark::State &state) {
    GridHeader *grid = Grid();
    SetThreads(state.range(0));
    const std::string slope = (Scratch() / "slope.tab").string();
    const std::string aspect = (Scratch() / "aspect.tab").string();
    for (auto _ : state) {
        if (ovCalcSlopeAspectVarA(grid, slope.c_str(), aspect.c_str(), "slope", "aspect", 0, 0, 3,
                                  nullptr) != 0)
            state.SkipWithError("ovCalcSlopeAspectVarA failed");
        state.PauseTiming();
        for (const char *name : {"slope.tab", "slope.grd", "aspect.tab", "aspect.grd"})
            fs::remove(Scratch() / name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SlopeAspect)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ReadEveryRow(benchmark::State &state) {
    GridHeader *grid = Grid();
    std::vector<float> row(kSide);
    for (auto _ : state)
        for (uint16_t r = 0; r < kSide; ++r)
            benchmark::DoNotOptimize(ovReadGRDRow(grid, r, 0, kSide, row.data()));
}
BENCHMARK(BM_ReadEveryRow)->Unit(benchmark::kMillisecond)->Iterations(1);

int WriteGrid(const std::string &folder) {
    GridHeader *grid = Grid();
    std::vector<uint8_t> bytes(size_t{kSide} * kSide * 2);
    std::FILE *in = std::fopen(grid->path, "rb");
    if (!in || std::fseek(in, 1024, SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
        return 1;
    std::fclose(in);
    std::FILE *out = std::fopen((folder + "/codes.u16").c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        return 1;
    std::fclose(out);
    std::FILE *range = std::fopen((folder + "/range.txt").c_str(), "w");
    if (!range)
        return 1;
    std::fprintf(range, "%.17g %.17g\n", grid->numericInfo->zMin, grid->numericInfo->zMax);
    std::fclose(range);
    return 0;
}

int WriteOutputs(const std::string &folder) {
    GridHeader *grid = Grid();
    const std::string slope = folder + "/slope.tab", aspect = folder + "/aspect.tab";
    if (ovCalcSlopeAspectVarA(grid, slope.c_str(), aspect.c_str(), "slope", "aspect", 0, 0, 3,
                              nullptr) != 0)
        return 1;
    for (const char *name : {"slope", "aspect"}) {
        auto *out = reinterpret_cast<GridHeader *>(
            ovOpenGridStdCall((folder + "/" + name + ".tab").c_str(), nullptr));
        if (!out)
            return 1;
        std::FILE *file = std::fopen((folder + "/" + name + ".f32").c_str(), "wb");
        std::vector<float> row(kSide);
        for (uint16_t r = 0; r < kSide; ++r) {
            if (ovReadGRDRow(out, r, 0, kSide, row.data()) != 0)
                return 1;
            for (float &v : row)
                if (v < -1e30f)
                    v = NAN;
            if (!file || std::fwrite(row.data(), 4, kSide, file) != kSide)
                return 1;
        }
        std::fclose(file);
        if (std::strcmp(name, "slope") == 0) {
            std::FILE *range = std::fopen((folder + "/slope_range.txt").c_str(), "w");
            if (!range)
                return 1;
            std::fprintf(range, "%.17g %.17g\n", out->numericInfo->zMin, out->numericInfo->zMax);
            std::fclose(range);
        }
        ovCloseGridStdCall(reinterpret_cast<intptr_t>(out));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-grid=", 13) == 0)
            return WriteGrid(argv[i] + 13);
        else if (std::strncmp(argv[i], "--write-outputs=", 16) == 0)
            return WriteOutputs(argv[i] + 16);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
