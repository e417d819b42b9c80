// Kernel smoothing of 10^5 random points onto 1000 x 1000 nodes: in-radius search with a
// radius that holds about 50 points, the Epanechnikov kernel, the whole ovKernelSmooth (the
// point file read, the selection and kernel sums, normalising and the grid written). The peer
// is SciPy's cKDTree with NumPy summing the same kernel (bench/smooth_peer.sh runs both).
//
//   smooth_bench --write-points=FILE   writes the points as f32 x, y, z triples, then exits
//   smooth_bench --write-grid=FILE     smooths once and writes the decoded nodes (f32, rows
//                                      from the lowest, null as NaN), then exits
//   smooth_bench [benchmark flags]      runs the benchmark
#include "point_file_writer.h"

#include "bvcells/bvcells.h"
#include "ovsmooth/ovsmooth.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 100000;
constexpr double kSide = 999.0; // 1000 nodes a side at cell 1
constexpr double kRadius = 12.6; // pi r^2 x 0.1 points per square unit: about 50 points

const std::vector<PointRecord> &Records() {
    static const std::vector<PointRecord> records = [] {
        std::mt19937_64 random(100000);
        std::uniform_real_distribution<double> at(0, kSide);
        std::uniform_real_distribution<float> value(1, 100);
        std::vector<PointRecord> out(kPoints);
        for (PointRecord &r : out)
            r = {at(random), at(random), value(random)};
        // The extent spans the whole lattice.
        out[0].x = out[0].y = 0;
        out[1].x = out[1].y = kSide;
        return out;
    }();
    return records;
}

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "smooth-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        WritePointFile((fs::path(pattern) / "points.pts").string(), Records(),
                       "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000, 1000)");
        return fs::path(pattern);
    }();
    return dir;
}

ApiErrorCode Smooth(const std::string &output) {
    return ovKernelSmooth((Scratch() / "points.pts").c_str(), output.c_str(), 1.0, kRadius, 0, 1,
                          1, 0, kKernelEpanechnikov, 1, 0, 0, nullptr);
}

void BM_KernelSmooth(benchmark::State &state) {
    const std::string out = (Scratch() / "smooth.tab").string();
    for (auto _ : state) {
        if (ApiErrorCode rc = Smooth(out)) {
            state.SkipWithError(("ovKernelSmooth: " + std::to_string(rc)).c_str());
            break;
        }
    }
}
BENCHMARK(BM_KernelSmooth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int WriteGrid(const char *path) {
    const std::string out = (Scratch() / "once.tab").string();
    if (Smooth(out) != 0)
        return 1;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(out.c_str(), nullptr));
    if (!grid)
        return 1;
    std::vector<float> row(grid->ncols), all;
    for (int r = grid->nrows - 1; r >= 0; --r) {
        ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, grid->ncols, row.data());
        for (float &v : row)
            if (v <= -1e37f)
                v = std::nanf("");
        all.insert(all.end(), row.begin(), row.end());
    }
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    std::FILE *f = std::fopen(path, "wb");
    if (!f || std::fwrite(all.data(), sizeof(float), all.size(), f) != all.size())
        return 1;
    std::fclose(f);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-points=", 15) == 0) {
            std::FILE *f = std::fopen(argv[i] + 15, "wb");
            if (!f)
                return 1;
            for (const PointRecord &r : Records()) {
                const float xyz[3] = {static_cast<float>(r.x), static_cast<float>(r.y), r.z};
                std::fwrite(xyz, sizeof xyz, 1, f);
            }
            std::fclose(f);
            return 0;
        }
        if (std::strncmp(argv[i], "--write-grid=", 13) == 0)
            return WriteGrid(argv[i] + 13);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(Scratch());
    return 0;
}
