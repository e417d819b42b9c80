// ovCalcSlopeAspectVarA with both outputs on an 8000 x 8000 grid of 16-bit codes (10 m cells,
// metres), beside the grid library reading every row of the same grid with ovReadGRDRow.
// Goal: at most the time of plain NumPy doing the same from the codes (the peer script).
//
//   terra_slope_aspect_bench [--write-grid=FOLDER] [benchmark options]
// --write-grid writes the grid's stored codes as little-endian u16 (codes.u16, rows top
// first) with its z range (range.txt: zMin zMax) for the peer script, and exits.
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

void BM_SlopeAspect(benchmark::State &state) {
    GridHeader *grid = Grid();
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
BENCHMARK(BM_SlopeAspect)->Unit(benchmark::kMillisecond)->Iterations(1);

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

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-grid=", 13) == 0)
            return WriteGrid(argv[i] + 13);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
