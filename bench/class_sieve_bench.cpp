// ovClassSieve on a 2000 x 2000 best-server grid of 100 classes with 1 % of its cells thrown
// to a random class: spots of at most 4 cells, the largest neighbouring class always winning
// (uniformity 0). The grid is written and opened outside the timing; the output grid is
// deleted after each run. bench/class_sieve_peer.sh runs it beside SciPy.
//
//   class_sieve_bench --write-files=DIR   writes DIR/classes.grc and the filtered
//                                         DIR/sieved.grc (with their tables), then exits
//   class_sieve_bench [benchmark flags]    runs the benchmark
#include "class_grid.h"

#include "classsieve/classsieve.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 2000;
constexpr int kClasses = 100;
constexpr int kAreaCells = 4;

int32_t Quiet(int32_t) { return 1; }
int32_t QuietText(const char *) { return 1; }

GridHeader *Source(const fs::path &dir) {
    return benchgrid::WriteClassified(dir, "classes",
                                      benchgrid::VoronoiClasses(kSide, kClasses, 0.01, 2000),
                                      kSide, kClasses);
}

void RemoveGrid(const fs::path &tab) {
    std::error_code ec;
    fs::remove(tab, ec);
    fs::remove(fs::path(tab).replace_extension(".grc"), ec);
}

void BM_ClassSieve(benchmark::State &state) {
    const fs::path &dir = benchgrid::Scratch("class-sieve-bench");
    static GridHeader *const grid = Source(dir);
    const fs::path out = dir / "sieved.tab";
    for (auto _ : state) {
        const int32_t rc = ovClassSieve(grid, out.c_str(), kAreaCells, 0.0, Quiet, QuietText);
        state.PauseTiming();
        RemoveGrid(out);
        if (rc != 0) {
            state.SkipWithError(("ovClassSieve: " + std::to_string(rc)).c_str());
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClassSieve)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-files=", 14) == 0) {
            const fs::path dir = argv[i] + 14;
            GridHeader *grid = Source(dir);
            const int32_t rc = ovClassSieve(grid, (dir / "sieved.tab").c_str(), kAreaCells, 0.0,
                                            Quiet, QuietText);
            ovCloseGrid(reinterpret_cast<intptr_t>(grid));
            return rc == 0 ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
