// The SDTS conversion of a generated transfer of 1201 x 1201 BI16 cells (30-metre cells, a
// preset z range, a few missing values), the prefix passed directly as the reader passes it
// after unpacking, from the modules to the finished grid with its .tab. The peer
// (bench/sdts_peer.sh) reads the same CEL0 file with NumPy: the elevation bytes of every
// record through a strided view as '>i2', float32 written with tofile. Goal: at most three
// times the peer's time.
//
//   sdts_bench [--write-sdts=FOLDER] [benchmark options]
// --write-sdts writes the transfer as FOLDER/1234*.DDF and exits.
#include "sdts_raster.h"
#include "sdts_transfer.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kCells = 1201;

void WriteTransfer(const std::string &folder) {
    ovtest::SdtsTransfer t;
    t.xs = {500005, 500010 + 30.0 * (kCells - 1) + 5};
    t.ys = {4000005, 4000020 + 30.0 * (kCells - 1) + 5};
    t.ddom = {{"VALUE", "METERS", -32767}, {"MIN", "METERS", -300}, {"MAX", "METERS", 800}};
    t.rows.assign(kCells, std::vector<double>(kCells));
    uint32_t state = 12345;
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c) {
            state = state * 1664525u + 1013904223u;
            t.rows[r][c] = state % 1000 == 0
                               ? -32767
                               : std::floor(250 + 500 * std::sin(r * 0.004) * std::cos(c * 0.005));
        }
    fs::create_directories(folder);
    ovtest::WriteSdtsTransfer(t, folder + "/1234");
}

// Never destroyed, so that the handler that removes it at exit still finds it.
const fs::path &Scratch() {
    static const fs::path *dir = [] {
        std::string pattern = (fs::temp_directory_path() / "sdts-bench-XXXXXX").string();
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

void BM_SdtsConversion(benchmark::State &state) {
    const fs::path transfer = Scratch() / "transfer";
    if (!fs::exists(transfer))
        WriteTransfer(transfer.string());
    const std::string prefix = (transfer / "1234").string();
    const std::string archive = (Scratch() / "dem.tar.gz").string();
    const std::string output = (Scratch() / "out.tab").string();
    for (auto _ : state) {
        fs::remove(Scratch() / "out.tab");
        fs::remove(Scratch() / "out.grd");
        const unsigned long word = ingest::ConvertSdtsRaster(
            2, nullptr, archive.c_str(), prefix.c_str(), output.c_str(), nullptr, nullptr);
        if (word != IMPORT_OK)
            state.SkipWithError("the conversion failed");
    }
    state.counters["cells/s"] = benchmark::Counter(double(kCells) * kCells,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SdtsConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-sdts=", 13) == 0) {
            WriteTransfer(argv[i] + 13);
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
