// The production pages offscreen on the benchmark store with 10,000 breakdowns and 2,000 value
// additions: the breakdown history scrolled through with its page loads, each step one frame;
// the report's merge and CSV of all 12,000 records; the names read once per reload.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "providers/backoffice/conversions_report.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/inventory_breakdown_tab.h"
#include "screens/backoffice/production_cards.h"
#include "support/async.h"
#include "widgets/app_style.h"

namespace {

QString dataDir;
std::unique_ptr<InventoryProvider> provider;

BenchStoreParams params() {
    BenchStoreParams p;
    p.conversions = 10000;
    p.valueAdditions = 2000;
    return p;
}

InventoryProvider& store() {
    if (!provider) provider = openBenchStoreState(dataDir, {}, params());
    return *provider;
}

void report(benchmark::State& state, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["over_16ms"] = double(times.end() - std::upper_bound(times.begin(), times.end(), 16.0));
    state.counters["max_ms"] = times.back();
    state.counters["frames"] = double(times.size());
}

// Every breakdown of the store: the whole period picked, then scrolled about three cards a frame.
void BM_historyScrollThrough(benchmark::State& state) {
    auto& p = store();
    std::vector<double> times;
    qsizetype loaded = 0;
    for (auto _ : state) {
        p.setConversionFilter(std::nullopt, std::nullopt);
        InventoryBreakdownTab tab(p);
        tab.resize(1280, 800);
        tab.show();
        benchPump();
        QScrollBar* bar = tab.list()->verticalScrollBar();
        int stuck = 0;
        while (stuck < 3) {
            QElapsedTimer t;
            t.start();
            const int before = bar->value();
            const auto loadedBefore = p.conversions().size();
            bar->setValue(before + 264);
            tab.list()->viewport()->repaint();
            benchPump();
            const double ms = t.nsecsElapsed() / 1e6;
            times.push_back(ms);
            if (ms > 16)
                std::fprintf(stderr, "slow frame %zu: %.1f ms, %lld loaded%s\n", times.size(), ms,
                             static_cast<long long>(p.conversions().size()),
                             p.conversions().size() > loadedBefore ? ", a page loaded" : "");
            // At the end of the loaded pages while the next one is read the list waits for it.
            const bool moved = bar->value() != before || p.conversions().size() != loadedBefore || tab.isLoadingMore();
            stuck = moved ? 0 : stuck + 1;
        }
        loaded = p.conversions().size();
    }
    state.counters["loaded"] = double(loaded);
    report(state, times);
}
BENCHMARK(BM_historyScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

// The report's rows (all pages loaded) merged, filtered, sorted and written as CSV.
void BM_reportMergeAndCsv(benchmark::State& state) {
    auto& p = store();
    p.setConversionFilter(std::nullopt, std::nullopt);
    while (p.hasMoreConversions()) {
        startDetached(p.loadMoreConversions());
        do benchPump();
        while (p.isLoadingMoreConversions());
    }
    ProductionNames names;
    names.refresh(p.conversions(), p.valueAdditions());
    std::vector<double> times;
    qsizetype rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const auto events = ConversionsReport::events(p.conversions(), p.valueAdditions(), ConversionsReport::Mode::all);
        const QString csv = ConversionsReport::csv(events, names);
        const double ms = t.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(csv.size());
        rows = events.size();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["records"] = double(rows);
    report(state, times);
}
BENCHMARK(BM_reportMergeAndCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The names read for the store's current lists, each round on copies as a reload makes them.
void timeNameRefresh(benchmark::State& state, InventoryProvider& p) {
    std::vector<double> times;
    for (auto _ : state) {
        const QList<Conversion> conversions(p.conversions().begin(), p.conversions().end());
        const QList<ValueAddition> runs(p.valueAdditions().begin(), p.valueAdditions().end());
        ProductionNames names;
        QElapsedTimer t;
        t.start();
        names.refresh(conversions, runs);
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    report(state, times);
}

// The one name query over every record of the period (all pages loaded): more than a reload
// lists, as a reload starts again from the first page.
void BM_namesPerReload(benchmark::State& state) {
    auto& p = store();
    timeNameRefresh(state, p);
}
BENCHMARK(BM_namesPerReload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// The same after a real reload, which lists the first page of breakdowns and every run.
void BM_namesAfterReload(benchmark::State& state) {
    auto& p = store();
    p.setConversionFilter(std::nullopt, std::nullopt);
    timeNameRefresh(state, p);
    state.counters["records"] = double(p.conversions().size() + p.valueAdditions().size());
}
BENCHMARK(BM_namesAfterReload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
