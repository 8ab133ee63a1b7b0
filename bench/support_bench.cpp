#include <benchmark/benchmark.h>

#include "support/number_text.h"

static void BM_toFixed(benchmark::State& state) {
    double v = 1232.125;
    for (auto _ : state) {
        benchmark::DoNotOptimize(toFixed(v, 2));
        v += 0.01;
    }
}
BENCHMARK(BM_toFixed);

static void BM_numberText(benchmark::State& state) {
    double v = 1500.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numberText(v));
        v += 0.1;
    }
}
BENCHMARK(BM_numberText);

BENCHMARK_MAIN();
