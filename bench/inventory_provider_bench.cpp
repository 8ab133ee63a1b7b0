// The store state on the default benchmark store: a full load, a 30-line sale with the
// after-sale refresh, the fold of the sales' selection counts, and a search keystroke (after
// its debounce) to a new item list.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "providers/store/inventory_provider.h"
#include "services/database/database_service.h"
#include "support/clock.h"

namespace {

QString dataDir;
std::unique_ptr<InventoryProvider> provider;

InventoryProvider& store() {
    if (!provider) provider = openBenchStoreState(dataDir, InventoryProvider::Timing{.searchDebounceMs = 0});
    return *provider;
}

void BM_loadData(benchmark::State& state) {
    auto& p = store();
    for (auto _ : state) {
        auto task = p.loadData();
        benchWaitForLoad(p);
    }
    benchmark::DoNotOptimize(p.items().size());
}
BENCHMARK(BM_loadData)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_processSale30Lines(benchmark::State& state) {
    auto& p = store();
    constexpr int kItems = 3000;
    QStringList names;
    for (int i = 0; i < kItems; ++i) names << p.findItemById(benchCountedItemId(i))->name;
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        Sale sale;
        sale.dateTime = Clock::instance().now();
        sale.paymentMode = QStringLiteral("Cash");
        for (int i = 0; i < 30; ++i) {
            const int k = (n * 30 + i) % kItems;
            SaleItem line;
            line.itemId = benchCountedItemId(k);
            line.itemName = names[k];
            line.qty = 1;
            line.price = 100;
            line.total = 100;
            line.originalPrice = 100;
            sale.items.append(line);
            sale.total += 100;
        }
        ++n;
        // Sale ids carry the second of the sale: one sale a second keeps them apart. The odd
        // milliseconds spread the audit trail's trimming as a real clock does (one entry in 50).
        if (auto* clock = dynamic_cast<ManualClock*>(&Clock::instance())) clock->advanceMSecs(1007);
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(p.processSale(sale));
        benchPump();  // the after-sale refresh of the page and the members
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_processSale30Lines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1000);

// What the sales above left of selection counts, folded as the housekeeping does at a pause:
// one part a commit, on the screen's thread.
void BM_selectionFold(benchmark::State& state) {
    store();
    auto& db = DatabaseService::instance();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(db.foldItemSelections());
        times.push_back(t.nsecsElapsed() / 1e6);
        state.SetIterationTime(times.back() / 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_selectionFold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_searchKeystroke(benchmark::State& state) {
    auto& p = store();
    const QStringList queries{"m", "mi", "mil", "milk", "milk f", "b", "be", "bee", "beef", "ITM-0012", "fresh", "sau"};
    int n = 0;
    for (auto _ : state) {
        p.setSearchQuery(queries[n++ % queries.size()]);
        benchPump();  // the debounce fires and the load runs
        benchWaitForLoad(p);
        benchmark::DoNotOptimize(p.filteredItems());
    }
    p.clearSearch();
    benchWaitForLoad(p);
}
BENCHMARK(BM_searchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(48);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
