// The quick decimal reader of the table library on the numbers of tables_bench's table: the
// coordinates of its .map, read one after the other as the map reader walks them, and the
// values of its .dat, each a field of its own. Items are numbers read.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "plain_decimal.h"

namespace {

constexpr int kPoints = 1000000;
// What lies between a point's y and the next point's x in the .map.
constexpr char kBetweenPoints[] = "\r\n    Symbol (34,0,5)\r\nPoint ";

struct Texts {
    std::string map;             // "x y" + kBetweenPoints, point after point
    std::string dat;             // the .dat values, one after the other
    std::vector<size_t> datEnds; // where each .dat value ends in `dat`
};

// The points of tables_bench, in the shortest form the table writer gives them.
const Texts &Numbers() {
    static const Texts texts = [] {
        Texts t;
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> x(200000, 800000), y(3000000, 5000000);
        char b[32];
        for (int i = 0; i < kPoints; ++i) {
            double px = x(random), py = y(random);
            t.map.append(b, std::to_chars(b, b + sizeof b, px).ptr);
            t.map += ' ';
            t.map.append(b, std::to_chars(b, b + sizeof b, py).ptr);
            t.map += kBetweenPoints;
            t.dat.append(b, static_cast<size_t>(std::snprintf(b, sizeof b, "%.3f", py / 1000)));
            t.datEnds.push_back(t.dat.size());
        }
        return t;
    }();
    return texts;
}

void BM_PlainDecimalMapCoordinates(benchmark::State &state) {
    const Texts &t = Numbers();
    const char *end = t.map.data() + t.map.size();
    for (auto _ : state) {
        const char *p = t.map.data();
        double sum = 0;
        for (int i = 0; i < kPoints; ++i) {
            double x = 0, y = 0;
            const char *stop = nullptr;
            if (!ovtables::PlainDecimal(p, end, &x, &stop))
                stop = std::from_chars(p, end, x).ptr;
            p = stop + 1;
            if (!ovtables::PlainDecimal(p, end, &y, &stop))
                stop = std::from_chars(p, end, y).ptr;
            p = stop + sizeof kBetweenPoints - 1;
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPoints);
}

void BM_PlainDecimalDatValues(benchmark::State &state) {
    const Texts &t = Numbers();
    for (auto _ : state) {
        const char *p = t.dat.data();
        double sum = 0;
        for (int i = 0; i < kPoints; ++i) {
            const char *last = t.dat.data() + t.datEnds[i];
            double v = 0;
            const char *stop = nullptr;
            if (!ovtables::PlainDecimal(p, last, &v, &stop))
                std::from_chars(p, last, v);
            p = last;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_PlainDecimalMapCoordinates)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_PlainDecimalDatValues)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

BENCHMARK_MAIN();
