// The DTED import of a level-2 cell (3601 x 3601 points, one-second spacing, a few voids)
// through ovImportVarA in mode 2, from the cell file to the finished grid with its .tab. The
// peer (bench/dted_peer.sh) reads the same file with NumPy: the records as big-endian words,
// sign and magnitude decoded, the float32 array turned north up and written with tofile.
// Goal: at most twice the peer's time.
//
//   dted_bench [--write-dted=FILE] [benchmark options]
// --write-dted writes the benchmark's input file and exits.
#include "ovingest/ovingest.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPoints = 3601;

void WriteDted(const std::string &path) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    std::string dsi(648, ' ');
    auto put = [&](size_t at, const char *text) { std::memcpy(&dsi[at], text, std::strlen(text)); };
    put(0, "DSIU");
    put(185, "450000.0N");
    put(194, "0750000.0W");
    put(264, "0000000.0");
    put(273, "0010");
    put(277, "0010");
    std::fwrite(dsi.data(), 1, dsi.size(), out);
    std::vector<unsigned char> record(12 + 2 * kPoints);
    uint32_t state = 12345;
    for (int c = 0; c < kPoints; ++c) {
        std::fill(record.begin(), record.end(), 0);
        record[0] = 0xAA;
        for (int i = 0; i < kPoints; ++i) {
            state = state * 1664525u + 1013904223u;
            int v = int(400 + 380 * std::sin(c * 0.002) * std::cos(i * 0.003)) - 300;
            uint16_t word = state % 1000 == 0 ? uint16_t(0x8000 | 32767)
                            : v < 0          ? uint16_t(0x8000 | -v)
                                             : uint16_t(v);
            record[8 + 2 * i] = static_cast<unsigned char>(word >> 8);
            record[9 + 2 * i] = static_cast<unsigned char>(word & 0xFF);
        }
        std::fwrite(record.data(), 1, record.size(), out);
    }
    std::fclose(out);
}

// Never destroyed, so that the handler that removes it at exit still finds it.
const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "dted-bench-XXXXXX").string();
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

void BM_DtedImport(benchmark::State &state) {
    const std::string input = (Scratch() / "n45w075.dt2").string();
    if (!fs::exists(input))
        WriteDted(input);
    const std::string output = (Scratch() / "out.tab").string();
    for (auto _ : state) {
        fs::remove(Scratch() / "out.tab");
        fs::remove(Scratch() / "out.grd");
        uint32_t word = ovImportVarA(2, nullptr, input.c_str(), output.c_str(), nullptr, nullptr);
        if (word != IMPORT_OK)
            state.SkipWithError("the import failed");
    }
    state.counters["cells/s"] = benchmark::Counter(double(kPoints) * kPoints,
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(input)));
}
BENCHMARK(BM_DtedImport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-dted=", 13) == 0) {
            WriteDted(argv[i] + 13);
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
