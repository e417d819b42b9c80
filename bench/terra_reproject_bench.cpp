// Grid reprojection of a large grid, run beside PROJ by bench/terra_reproject_peer.sh:
// ovCheckReprojectParameters and ovReprojectGrid of a 4000 x 4000 grid of 16-bit codes from
// UTM zone 31 on WGS 84 to longitude and latitude, at the check's suggested cell size. The
// peer transforms the 16 million node positions of the same grid with proj_trans_generic.
// Goal: at most 1.5 times the peer's time.
//
// The counter "conversions" is the number of point conversions (ovReProjectPoints calls) of
// one run: each makes one scratch table, so the table library's TableCreate is counted.
//
//   terra_reproject_bench [benchmark flags]
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kUtm31 = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr const char *kLongLat = "CoordSys Earth Projection 1, 104";
constexpr int kNodes = 4000;
constexpr double kCell = 25; // 100 km square from (400000, 5000000)

long tablesCreated = 0;

struct Workspace {
    std::string folder;
    GridHeader *grid = nullptr;
    Workspace() {
        char pattern[] = "/tmp/ovreproject-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        setenv("TMPDIR", folder.c_str(), 1);
        const std::string tab = folder + "/utm.tab";
        GridHeader *made = nullptr;
        if (ovCreateGrid(&made, tab.c_str(), kUtm31, 400000, 400000 + (kNodes - 1) * kCell, 5000000,
                         5000000 + (kNodes - 1) * kCell, kNodes, kNodes, OV_GRID_NUMERIC, 0,
                         "bench") != 0)
            return;
        made->numericInfo->zMin = 0;
        made->numericInfo->zMax = 1000;
        std::vector<float> row(kNodes);
        for (int r = 0; r < kNodes; ++r) {
            for (int c = 0; c < kNodes; ++c)
                row[c] = static_cast<float>(500 + 400 * std::sin(r * 0.003) * std::cos(c * 0.002));
            ovWriteGRDRow(made, static_cast<uint16_t>(r), 0, kNodes, row.data());
        }
        ovFinishGridCreate(made);
        grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab.c_str(), nullptr));
    }
    ~Workspace() {
        if (grid)
            ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_ReprojectUtmToLongLat(benchmark::State &state) {
    static Workspace work;
    if (!work.grid) {
        state.SkipWithError("the source grid could not be made");
        return;
    }
    const std::string output = work.folder + "/longlat.tab";
    long conversions = 0;
    for (auto _ : state) {
        const long before = tablesCreated;
        ReprojectEstimate e{};
        if (ovCheckReprojectParameters(work.grid, kLongLat, &e) != 0) {
            state.SkipWithError("the check failed");
            return;
        }
        const uint32_t rc =
            ovReprojectGrid(work.grid, output.c_str(), kLongLat, e.cellSizeMax, nullptr);
        if (rc != 0) {
            state.SkipWithError(("the reprojection failed: " + std::to_string(rc)).c_str());
            return;
        }
        conversions = tablesCreated - before;
        state.counters["columns"] = e.columns;
        state.counters["rows"] = e.rows;
    }
    state.counters["conversions"] = static_cast<double>(conversions);
}
BENCHMARK(BM_ReprojectUtmToLongLat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Counts the scratch tables of the point conversions and hands on to the table library.
extern "C" __attribute__((visibility("default"))) TableHandle
TableCreate(const char *path, const ColumnDescriptor *columns, int32_t count, const CoordStruct *cs,
            int32_t option) {
    static auto next = reinterpret_cast<TableCreateFn>(dlsym(RTLD_NEXT, "TableCreate"));
    ++tablesCreated;
    return next ? next(path, columns, count, cs, option) : 0;
}

BENCHMARK_MAIN();
