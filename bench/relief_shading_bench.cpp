// Relief shading of an 8000 x 8000 grid, beside a plain loop over the same cells that does the
// same work per cell (heights from the codes, the eight triangles around each cell, the shade
// of the light) in a single pass straight from and to the grid file, without the statistics
// passes and the temporary file of the library. The goal is to stay within 2 times of it on
// one thread; the library's arguments are the number of threads it shades on and the bytes of
// a code (2 or 4).
#include "bvcells/bvcells.h"
#include "ovwin/row_pool.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSide = 8000;
constexpr double kZMax = 1000.0;
constexpr int64_t kCells = int64_t{kSide} * kSide;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "shade-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        setenv("TMPDIR", pattern.c_str(), 1);
        return fs::path(pattern);
    }();
    return dir;
}

// Rolling hills with a few holes, so that every branch of the shading is taken.
float Height(uint32_t row, uint32_t col) {
    if ((row * 31 + col * 17) % 997 == 0)
        return -1e37f;
    return static_cast<float>(500.0 + 300.0 * std::sin(col / 150.0) * std::cos(row / 230.0) +
                              150.0 * std::sin((row + col) / 40.0));
}

std::string MakeTerrain(uint8_t kind) {
    std::string name = "terrain";
    name += std::to_string(kind);
    name += ".tab";
    std::string tab = (Scratch() / name).string();
    GridHeader *grid = nullptr;
    if (ovCreateGrid(&grid, tab.c_str(), "CoordSys NonEarth Units \"m\"", 0, kSide - 1.0, 0,
                     kSide - 1.0, kSide, kSide, OV_GRID_NUMERIC, kind, "bench") != 0)
        std::abort();
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = kZMax;
    std::vector<float> row(kSide);
    for (uint32_t r = 0; r < kSide; ++r) {
        for (uint32_t c = 0; c < kSide; ++c)
            row[c] = Height(r, c);
        if (ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, kSide, row.data()) != 0)
            std::abort();
    }
    std::string grd = grid->path;
    if (ovFinishGridCreate(grid) != 0)
        std::abort();
    return grd;
}

// The terrain with codes of 2 bytes (or of 4 when wide is set).
const std::string &Terrain(bool wide = false) {
    static const std::string narrow = MakeTerrain(OV_KIND_CODES16);
    if (!wide)
        return narrow;
    static const std::string four = MakeTerrain(OV_KIND_CODES32);
    return four;
}

void BM_GridHillShade(benchmark::State &state) {
    const bool wide = state.range(1) == 4;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(Terrain(wide).c_str(), nullptr));
    if (!grid)
        std::abort();
    win::OverrideRowThreads(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        if (ovHillShadeGRD(grid, 315, 45, 127, 30, nullptr) != 0)
            state.SkipWithError("shading failed");
    }
    win::OverrideRowThreads(0);
    grid->dirty = 0;
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    state.SetItemsProcessed(state.iterations() * kCells);
}

void BM_PlainShadeLoop(benchmark::State &state) {
    const std::string &path = Terrain();
    const double a = (90.0 - 315.0) * std::numbers::pi / 180.0;
    const double i = 45.0 * std::numbers::pi / 180.0;
    const double light[3] = {std::cos(a) * std::cos(i), std::sin(a) * std::cos(i), std::sin(i)};
    const double step = kZMax / 65534.0;
    constexpr int ringCol[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    constexpr int ringRow[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDWR);
        std::vector<uint16_t> codes(kSide);
        // Three rows of heights with a spare column at each side; NaN marks no value.
        std::vector<std::vector<double>> rows(3, std::vector<double>(kSide + 2, NAN));
        auto load = [&](uint32_t r, std::vector<double> &out) {
            ::pread(fd, codes.data(), kSide * 2, 1024 + off_t{r} * kSide * 2);
            for (uint32_t c = 0; c < kSide; ++c)
                out[c + 1] = codes[c] ? (codes[c] - 1) * step : NAN;
        };
        load(0, rows[1]);
        std::vector<int8_t> bytes(kSide);
        for (uint32_t r = 0; r < kSide; ++r) {
            if (r + 1 < kSide)
                load(r + 1, rows[2]);
            else
                std::fill(rows[2].begin(), rows[2].end(), NAN);
            for (int c = 1; c <= kSide; ++c) {
                double z0 = rows[1][c];
                if (std::isnan(z0)) {
                    bytes[c - 1] = -128;
                    continue;
                }
                double sumA = 0, sumB = 0;
                int used = 0;
                for (int k = 0; k < 8; ++k) {
                    int j = (k + 1) & 7;
                    double z1 = rows[ringRow[k] + 1][c + ringCol[k]];
                    double z2 = rows[ringRow[j] + 1][c + ringCol[j]];
                    if (std::isnan(z1) || std::isnan(z2))
                        continue;
                    double x1 = ringCol[k], y1 = -ringRow[k], x2 = ringCol[j], y2 = -ringRow[j];
                    double e = x2 * y1 - x1 * y2;
                    sumA += std::atan((y1 * (z2 - z0) - y2 * (z1 - z0)) / e);
                    sumB += std::atan((x2 * (z1 - z0) - x1 * (z2 - z0)) / e);
                    ++used;
                }
                double al = used ? sumA / used : 0, be = used ? sumB / used : 0;
                double s = -std::cos(be) * std::sin(al) * light[0] -
                           std::cos(al) * std::sin(be) * light[1] +
                           std::cos(al) * std::cos(be) * light[2];
                bytes[c - 1] = static_cast<int8_t>(std::trunc((s - light[2]) * 100.0));
            }
            ::pwrite(fd, bytes.data(), kSide, 1024 + kCells * 2 + off_t{r} * kSide);
            std::swap(rows[0], rows[1]);
            std::swap(rows[1], rows[2]);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}

} // namespace

BENCHMARK(BM_GridHillShade)
    ->Args({1, 2})
    ->Args({8, 2})
    ->Args({1, 4})
    ->Args({8, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PlainShadeLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv) {
    // The registry and the temporary shade files stay inside the scratch folder.
    setenv("OVRELLE_REGISTRY", (Scratch() / "registry").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Scratch(), ec);
    return 0;
}
