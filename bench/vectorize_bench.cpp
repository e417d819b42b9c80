// Vectorize mode 0 on an 8000 x 8000 mask of random blobs (smoothed noise cut at its middle),
// the mask built outside the timing. The peer is contourpy's serial generator tracing level
// 0.5 of the same mask as a 0/1 array (bench/vectorize_peer.sh runs both and compares).
//
//   vectorize_bench --write-mask=FILE   writes the mask as one byte a cell (0 or 1), rows from
//                                       the top, then exits
//   vectorize_bench [benchmark flags]    runs the benchmark
#include "vectorize/vectorize.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr int kKnot = 40; // cells between the noise's lattice points

// One byte a cell: value noise on a coarse lattice, bilinear between its points, cut at 0.5.
const std::vector<uint8_t> &Cells() {
    static const std::vector<uint8_t> cells = [] {
        const int knots = kSide / kKnot + 2;
        std::mt19937 random(8000);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::vector<double> lattice(static_cast<size_t>(knots) * knots);
        for (double &v : lattice)
            v = uniform(random);
        std::vector<uint8_t> out(static_cast<size_t>(kSide) * kSide);
        for (int r = 0; r < kSide; ++r) {
            const int kr = r / kKnot;
            const double fr = (r % kKnot + 0.5) / kKnot;
            for (int c = 0; c < kSide; ++c) {
                const int kc = c / kKnot;
                const double fc = (c % kKnot + 0.5) / kKnot;
                auto at = [&](int i, int j) { return lattice[static_cast<size_t>(i) * knots + j]; };
                const double top = at(kr, kc) * (1 - fc) + at(kr, kc + 1) * fc;
                const double bottom = at(kr + 1, kc) * (1 - fc) + at(kr + 1, kc + 1) * fc;
                out[static_cast<size_t>(r) * kSide + c] = top * (1 - fr) + bottom * fr > 0.5;
            }
        }
        return out;
    }();
    return cells;
}

std::vector<char> Mask() {
    const std::vector<uint8_t> &cells = Cells();
    std::vector<char> mask((static_cast<size_t>(kSide) * kSide - 1) / 8 + 1, 0);
    for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k])
            mask[k >> 3] = static_cast<char>(mask[k >> 3] | (0x80 >> (k & 7)));
    return mask;
}

void BM_Vectorize(benchmark::State &state) {
    const std::vector<char> mask = Mask();
    int outer = 0, holes = 0, entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<char> work = mask;
        state.ResumeTiming();
        int *xs = nullptr, *ys = nullptr, count = 0;
        const int rc = Vectorize(kSide, kSide, work.data(), 0, &xs, &ys, &count);
        state.PauseTiming();
        if (rc != 0) {
            state.SkipWithError(("Vectorize: " + std::to_string(rc)).c_str());
            break;
        }
        outer = count > 0 ? 1 : 0;
        holes = 0;
        for (int k = 0; k < count; ++k) {
            if (xs[k] == -1) {
                (ys[k] > 0 ? outer : holes) += 1;
            }
        }
        entries = count;
        delete_xy_bounds(&xs, &ys);
        state.ResumeTiming();
    }
    state.counters["outer"] = outer;
    state.counters["holes"] = holes;
    state.counters["entries"] = entries;
}
BENCHMARK(BM_Vectorize)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-mask=", 13) == 0) {
            const std::vector<uint8_t> &cells = Cells();
            FILE *f = std::fopen(argv[i] + 13, "wb");
            if (!f || std::fwrite(cells.data(), 1, cells.size(), f) != cells.size())
                return 1;
            std::fclose(f);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
