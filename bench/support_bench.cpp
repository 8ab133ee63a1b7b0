/*
 * Micro-benchmarks for turning numbers into text and for parsing JSON. Each formatting loop nudges
 * its input every iteration, so no two calls format the same value, and hands the result to
 * DoNotOptimize so the call is kept. The parse benchmark builds one object of state.range(0)
 * members (40,000 here) outside the timed loop and then parses that same text on each iteration.
 */
#include <benchmark/benchmark.h>

#include "support/json.h"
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

// An object of n members read from its text (a large peripherals file).
static void BM_parseLargeObject(benchmark::State& state) {
    QByteArray text = "{";
    for (int i = 0; i < state.range(0); ++i) text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    text += "}";
    for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
}
BENCHMARK(BM_parseLargeObject)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
