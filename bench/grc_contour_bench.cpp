// ovGRCContour on a 4000 x 4000 best-server grid of 1000 classes: every class area traced,
// nested and written as a region table. The grid is written and opened outside the timing;
// the table is deleted after each run. bench/grc_contour_peer.sh runs it beside contourpy.
//
//   grc_contour_bench --write-files=DIR   writes DIR/classes.grc and the region table
//                                         DIR/regions.tab, prints the region count, then exits
//   grc_contour_bench [benchmark flags]    runs the benchmark
#include "class_grid.h"

#include "bvtables32.h"
#include "ovisoline/ovisoline.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 4000;
constexpr int kClasses = 1000;

int32_t Quiet(int32_t) { return 1; }

GridHeader *Source(const fs::path &dir) {
    return benchgrid::WriteClassified(dir, "classes",
                                      benchgrid::VoronoiClasses(kSide, kClasses, 0.0, 4000),
                                      kSide, kClasses);
}

int32_t RegionCount(const fs::path &tab) {
    const TableHandle h = TableOpen(tab.c_str(), kTableModeRead);
    if (!h)
        return -1;
    const int32_t rows = TableRowCount(h, nullptr);
    TableClose(h);
    return rows;
}

void RemoveTable(const fs::path &tab) {
    std::error_code ec;
    for (const char *ext : {".tab", ".dat", ".map", ".id", ".ind"})
        fs::remove(fs::path(tab).replace_extension(ext), ec);
}

void BM_GrcContour(benchmark::State &state) {
    const fs::path &dir = benchgrid::Scratch("grc-contour-bench");
    static GridHeader *const grid = Source(dir);
    const fs::path out = dir / "regions.tab";
    int32_t regions = 0;
    for (auto _ : state) {
        const ApiErrorCode rc = ovGRCContour(grid, out.c_str(), Quiet);
        state.PauseTiming();
        regions = RegionCount(out);
        RemoveTable(out);
        if (rc != 0) {
            state.SkipWithError(("ovGRCContour: " + std::to_string(rc)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["regions"] = regions;
}
BENCHMARK(BM_GrcContour)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-files=", 14) == 0) {
            const fs::path dir = argv[i] + 14;
            GridHeader *grid = Source(dir);
            const ApiErrorCode rc = ovGRCContour(grid, (dir / "regions.tab").c_str(), Quiet);
            ovCloseGrid(reinterpret_cast<intptr_t>(grid));
            if (rc != 0)
                return 1;
            std::printf("%d\n", RegionCount(dir / "regions.tab"));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
