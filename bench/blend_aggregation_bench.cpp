// Complex aggregation throughput of ovblend: the whole ovComplexAggregation from PointFile to
// ".BAG" on 10^6 uniform points over 10,000 x 10,000, forward stepping with distance 5,
// without merging or tables. With BLEND_PEER_POINTS set to a file name, the points are also
// written there (f64 x, y per point) for bench/blend_peer.sh, which times SciPy's cKDTree on
// the same points.
#include "point_file_writer.h"
#include "bvterra/point_file.h"
#include "ovblend/ovblend.h"

#include <benchmark/benchmark.h>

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
constexpr double kDistance = 5.0;

fs::path Scratch() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "blend-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// The point file of n uniform points, as the spatial library writes it.
std::string PointFileOf(size_t n) {
    const std::string path = (Scratch() / ("points_" + std::to_string(n) + ".pts")).string();
    if (fs::exists(path))
        return path;
    std::mt19937_64 random(7654321 + n);
    std::uniform_real_distribution<double> coord(0.0, kSide);
    std::vector<PointRecord> records(n);
    for (PointRecord &r : records) {
        r.x = coord(random);
        r.y = coord(random);
        r.z = static_cast<float>(r.x / 100 + r.y / 250);
    }
    if (!ovtest::WritePointFile(
            path, records,
            {.coordSys = "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10000, 10000)"}))
        std::abort();
    if (const char *peer = std::getenv("BLEND_PEER_POINTS")) {
        if (std::FILE *p = std::fopen(peer, "wb")) {
            for (const PointRecord &r : records) {
                const double xy[2] = {r.x, r.y};
                std::fwrite(xy, sizeof xy, 1, p);
            }
            std::fclose(p);
        }
    }
    return path;
}

void BM_ComplexAggregation(benchmark::State &state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::string input = PointFileOf(n);
    const std::string output = (Scratch() / "aggregated.BAG").string();
    ComplexAggregationParams p{};
    p.pointFile = input.c_str();
    p.outputPath = output.c_str();
    p.technique = kAggregationForwardStepping;
    p.clusterExponent = 1.5;
    p.coincidentStatistic = -1;
    p.aggregationDistance = kDistance;
    p.statistics = 17;
    p.expectedExponent = 1.5;
    for (auto _ : state) {
        const uint32_t code = ovComplexAggregation(p);
        if (code) {
            state.SkipWithError("ovComplexAggregation failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    fs::remove(output);
}
BENCHMARK(BM_ComplexAggregation)
    ->Arg(100000)
    ->Arg(1000000)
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
