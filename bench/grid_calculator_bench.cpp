// The grid calculator over 8000 x 8000 grids: grid x 2 through the one-step path and
// A + B x 2 over two grids on one lattice through the general path, beside the rate at which
// memcpy copies between two 512 MB buffers on one core. The calculator's bytes per cell: 12
// for the one-step path (2 read, 4 + 4 through the temporary rows, 2 written) and 14 for two
// grids (2 more read). Goal: at least a quarter of the memcpy rate for both. A pair whose second
// grid lies half a cell off the first, so that it is sampled at every node, runs on 1000 x 1000.
//
//   grid_calculator_bench [--write-arrays=FOLDER] [benchmark options]
// --write-arrays writes the decoded values of the two large grids as little-endian f32 files
// a.f32 and b.f32 (rows top first) for the peer script and exits.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kSide = 8000;
constexpr uint16_t kSampledSide = 1000;
constexpr size_t kCopyBytes = size_t{512} << 20;
constexpr const char *kPlane = "CoordSys NonEarth Units \"m\" Bounds (-1e6, -1e6) (1e6, 1e6)";

// Never destroyed, so that the handler that removes it at exit still finds it.
const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "calc-bench-XXXXXX").string();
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

// A finished grid of side x side nodes with its upper-left node at (west, north), cell size
// 1, values from 0 to 1000 that change along rows and columns; opened with its file kept.
GridHeader *MakeGrid(const std::string &name, uint16_t side, double west, double north,
                     uint32_t seed) {
    std::string tab = (Scratch() / (name + ".tab")).string();
    GridHeader *grid = nullptr;
    if (ovCreateGrid(&grid, tab.c_str(), kPlane, west, west + side - 1, north - (side - 1), north,
                     side, side, OV_GRID_NUMERIC, 0, name.c_str()) != 0)
        std::abort();
    grid->numericInfo->zMin = 0;
    grid->numericInfo->zMax = 1000;
    std::vector<float> row(side);
    for (uint32_t r = 0; r < side; ++r) {
        for (uint32_t c = 0; c < side; ++c)
            row[c] = static_cast<float>((r * 7 + c * 13 + seed) % 1000);
        if (ovWriteGRDRow(grid, static_cast<uint16_t>(r), 0, side, row.data()) != 0)
            std::abort();
    }
    if (ovFinishGridCreate(grid) != 0)
        std::abort();
    // The new file's pages go to the disk now rather than during the timed runs.
    ::sync();
    auto *open = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(tab.c_str(), nullptr));
    if (!open)
        std::abort();
    return open;
}

GridHeader *GridA() {
    static GridHeader *grid = MakeGrid("a", kSide, 0, kSide - 1, 0);
    return grid;
}
GridHeader *GridB() {
    static GridHeader *grid = MakeGrid("b", kSide, 0, kSide - 1, 501);
    return grid;
}

// The expressions as the calculator dialog compiles them.
struct Expression {
    double slots[6] = {0, 2, 0, 0, 0, 0};
    GridCalcOperation nodes[2] = {};
    // grid x 2
    GridCalcOperation *Doubled(const GridHeader *a) {
        nodes[0] = {&slots[0], &slots[1], &slots[2], a->gridId, 0, 103, nullptr};
        return nodes;
    }
    // a + b x 2
    GridCalcOperation *SumWithDoubled(const GridHeader *a, const GridHeader *b) {
        nodes[0] = {&slots[0], &slots[1], &slots[2], b->gridId, 0, 103, &nodes[1]};
        nodes[1] = {&slots[3], &slots[2], &slots[4], a->gridId, 0, 101, nullptr};
        return nodes;
    }
};

void RunCalculator(benchmark::State &state, GridCalcOperation *first, int64_t cells,
                   int64_t bytesPerCell) {
    std::string out = (Scratch() / "out.tab").string();
    for (auto _ : state) {
        if (ovGridCalculator(first, out.c_str(), "bench", "m", 7, nullptr) != 0) {
            state.SkipWithError("the calculator failed");
            break;
        }
        state.PauseTiming();
        fs::remove(Scratch() / "out.grd");
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * cells * bytesPerCell);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MemcpyBandwidth(benchmark::State &state) {
    static std::vector<char> from(kCopyBytes, 1), to(kCopyBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kCopyBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kCopyBytes));
}

void BM_CalculatorGridTimesTwo(benchmark::State &state) {
    Expression e;
    RunCalculator(state, e.Doubled(GridA()), int64_t{kSide} * kSide, 12);
}

void BM_CalculatorTwoGridsOnOneLattice(benchmark::State &state) {
    Expression e;
    RunCalculator(state, e.SumWithDoubled(GridA(), GridB()), int64_t{kSide} * kSide, 14);
}

void BM_CalculatorSampledPair(benchmark::State &state) {
    static GridHeader *a = MakeGrid("small-a", kSampledSide, 0, kSampledSide - 1, 0);
    // Half a cell off: every node of a falls between four nodes of b.
    static GridHeader *b = MakeGrid("small-b", kSampledSide, -0.5, kSampledSide - 0.5, 501);
    Expression e;
    RunCalculator(state, e.SumWithDoubled(a, b), int64_t{kSampledSide} * kSampledSide, 14);
}

BENCHMARK(BM_MemcpyBandwidth)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CalculatorGridTimesTwo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_CalculatorTwoGridsOnOneLattice)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK(BM_CalculatorSampledPair)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

bool WriteArray(const GridHeader *grid, const fs::path &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::vector<float> row(grid->ncols);
    bool ok = true;
    for (uint16_t r = 0; r < grid->nrows && ok; ++r) {
        ok = ovReadGRDRow(const_cast<GridHeader *>(grid), r, 0, grid->ncols, row.data()) == 0 &&
             std::fwrite(row.data(), sizeof(float), row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    const std::string flag = "--write-arrays=";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0) {
            fs::path folder = arg.substr(flag.size());
            bool ok =
                WriteArray(GridA(), folder / "a.f32") && WriteArray(GridB(), folder / "b.f32");
            return ok ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
