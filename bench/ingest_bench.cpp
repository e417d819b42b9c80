// The ASCII grid import of a 4000 x 4000 grid (values with 3 decimals, 1 % of them the
// nodata value) through ovImportVarA in mode 2, from the text file to the finished grid with
// its .tab, with OVRELLE_THREADS=1 (threads:1) and as the process was started (threads:0). The peer
// (bench/ingest_peer.sh) reads the same file with numpy.loadtxt into a float32 array. Goals:
// on one core at most the peer's time; unset at most 0.3 of the one-thread time on 8 cores.
//
//   ingest_bench [--write-ascii=FILE] [--write-values=FOLDER] [benchmark options]
// --write-ascii writes the benchmark's input file and exits. --write-values imports it once
// and writes the grid as read back by the grid library (values.f32, rows from the north, no
// value as NaN) with its z range (range.txt), and exits.
#include "bvcells/bvcells.h"
#include "ovingest/ovingest.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 4000;

void WriteAscii(const std::string &path) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::fprintf(out,
                 "ncols %d\nnrows %d\nxllcorner 500000\nyllcorner 5200000\ncellsize 25\n"
                 "nodata_value -9999\n",
                 kSide, kSide);
    uint32_t state = 12345;
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
            state = state * 1664525u + 1013904223u;
            if (state % 100 == 0) {
                std::fputs(c ? " -9999" : "-9999", out);
                continue;
            }
            double v = 200 + 150 * std::sin(r * 0.003) * std::cos(c * 0.002) + (state >> 20) * 1e-3;
            std::fprintf(out, c ? " %.3f" : "%.3f", v);
        }
        std::fputc('\n', out);
    }
    std::fclose(out);
}

// Never destroyed, so that the handler that removes it at exit still finds it.
const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "ingest-bench-XXXXXX").string();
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

// OVRELLE_THREADS=1 for threads 1; for 0, OVRELLE_THREADS as the process was started with
// (unset in ingest_peer.sh's run of both, either in bench/threads_ratio.sh's runs of threads:0).
void SetThreads(int64_t threads) {
    static const char *const given = [] {
        const char *value = getenv("OVRELLE_THREADS");
        return value ? strdup(value) : nullptr;
    }();
    if (threads == 1)
        setenv("OVRELLE_THREADS", "1", 1);
    else if (given)
        setenv("OVRELLE_THREADS", given, 1);
    else
        unsetenv("OVRELLE_THREADS");
}

void BM_AsciiImport(benchmark::State &state) {
    SetThreads(state.range(0));
    const std::string input = (Scratch() / "dem.txt").string();
    if (!fs::exists(input))
        WriteAscii(input);
    const std::string output = (Scratch() / "out.tab").string();
    for (auto _ : state) {
        fs::remove(Scratch() / "out.tab");
        fs::remove(Scratch() / "out.grd");
        uint32_t word = ovImportVarA(2, nullptr, input.c_str(), output.c_str(), nullptr, nullptr);
        if (word != IMPORT_OK)
            state.SkipWithError("the import failed");
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(kSide) * kSide, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(input)));
}
BENCHMARK(BM_AsciiImport)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int WriteValues(const std::string &folder) {
    const std::string input = (Scratch() / "dem.txt").string();
    WriteAscii(input);
    const std::string output = folder + "/dem.tab";
    if (ovImportVarA(2, nullptr, input.c_str(), output.c_str(), nullptr, nullptr) != IMPORT_OK)
        return 1;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGridStdCall(output.c_str(), nullptr));
    std::FILE *out = std::fopen((folder + "/values.f32").c_str(), "wb");
    std::FILE *range = std::fopen((folder + "/range.txt").c_str(), "w");
    if (!grid || !out || !range)
        return 1;
    std::vector<float> row(kSide);
    for (int r = 0; r < kSide; ++r) {
        if (ovReadGRDRow(grid, static_cast<uint16_t>(r), 0, kSide, row.data()) != 0)
            return 1;
        for (float &v : row)
            if (v < -1e30f)
                v = NAN;
        if (std::fwrite(row.data(), 4, kSide, out) != size_t{kSide})
            return 1;
    }
    std::fprintf(range, "%.17g %.17g\n", grid->numericInfo->zMin, grid->numericInfo->zMax);
    std::fclose(out);
    std::fclose(range);
    ovCloseGridStdCall(reinterpret_cast<intptr_t>(grid));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-ascii=", 14) == 0) {
            WriteAscii(argv[i] + 14);
            return 0;
        } else if (std::strncmp(argv[i], "--write-values=", 15) == 0) {
            return WriteValues(argv[i] + 15);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
