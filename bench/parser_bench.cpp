// The calculator's expression parser: compiling the longest chains its limits allow. The
// goal is under 50 ms per compile on one core for 21 operands joined by "-" or "/" and for
// 20 nested SIN calls (a left-first check without remembering grows as 2^n along such
// chains).
#include <benchmark/benchmark.h>

#include <string>

#include "../desk/calc/src/parser.h"

namespace {

std::string Chain(const char *op) {
    std::string text = "A";
    for (int i = 1; i < 21; ++i)
        text += std::string(op) + "A";
    return text;
}

std::string NestedSin() {
    std::string text = "A";
    for (int i = 0; i < 20; ++i)
        text = "SIN(" + text + ")";
    return text;
}

void Compile(benchmark::State &state, const std::string &text) {
    ovdesk::TParser parser;
    parser.SetVariable("A", 2);
    for (auto _ : state) {
        parser.SetExpression(text);
        benchmark::DoNotOptimize(parser.FirstOperation());
    }
}

BENCHMARK_CAPTURE(Compile, difference_chain, Chain("-"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compile, quotient_chain, Chain("/"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compile, nested_sin, NestedSin())->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
