// The items page offscreen on the benchmark store: a typed search (after its debounce) to
// the first page drawn, and scrolling through the whole catalogue with its page loads, each
// step one frame. The same for an item picker (the bulk purchase's): each keystroke's search
// and frame, and scrolling its list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "providers/store/inventory_provider.h"
#include "screens/backoffice/items_list_tab.h"
#include "widgets/app_text_field.h"
#include "widgets/item_search_delegate.h"
#include "providers/shell/text_editing_controller.h"
#include "widgets/app_style.h"

namespace {

QString dataDir;
std::unique_ptr<InventoryProvider> provider;

InventoryProvider& store() {
    if (!provider) provider = openBenchStoreState(dataDir, InventoryProvider::Timing{.searchDebounceMs = 0});
    return *provider;
}

void report(benchmark::State& state, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["over_16ms"] = double(times.end() - std::upper_bound(times.begin(), times.end(), 16.0));
    state.counters["max_ms"] = times.back();
    state.counters["frames"] = double(times.size());
}

// One keystroke: the reload the debounce starts, the list's new rows and the frame drawn.
void BM_itemsSearchKeystroke(benchmark::State& state) {
    auto& p = store();
    ItemsListTab tab(p);
    tab.resize(1280, 800);
    tab.show();
    benchPump();
    const QStringList queries{"m", "mi", "mil", "milk", "milk f", "b", "be", "bee", "beef", "ITM-0012", "fresh", "sau"};
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p.setSearchQuery(queries[n++ % queries.size()]);
        benchWaitForLoad(p);
        tab.list()->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    report(state, times);
    p.clearSearch();
    benchWaitForLoad(p);
}
BENCHMARK(BM_itemsSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(48);

// Scrolls by about three lines a frame from the top to the end of the catalogue; the page
// loads happen inside the frames that reach the end of what is loaded.
void BM_itemsScrollThrough(benchmark::State& state) {
    auto& p = store();
    std::vector<double> times;
    size_t loaded = 0;
    for (auto _ : state) {
        p.clearSearch();
        benchWaitForLoad(p);
        ItemsListTab tab(p);
        tab.resize(1280, 800);
        tab.show();
        benchPump();
        QScrollBar* bar = tab.list()->verticalScrollBar();
        int stuck = 0;
        while (stuck < 3) {
            QElapsedTimer t;
            t.start();
            const int before = bar->value();
            const auto loadedBefore = p.items().size();
            bar->setValue(before + 216);
            tab.list()->viewport()->repaint();
            benchPump();
            const double ms = t.nsecsElapsed() / 1e6;
            times.push_back(ms);
            // Where the slow frames fall, for whoever hunts them.
            if (ms > 16)
                std::fprintf(stderr, "slow frame %zu: %.1f ms, %lld items loaded%s\n", times.size(), ms,
                             static_cast<long long>(p.items().size()),
                             p.items().size() > loadedBefore ? ", a page loaded" : "");
            stuck = bar->value() == before ? stuck + 1 : 0;
        }
        loaded = p.items().size();
    }
    state.counters["items_loaded"] = double(loaded);
    report(state, times);
    p.clearSearch();
    benchWaitForLoad(p);
}
BENCHMARK(BM_itemsScrollThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

// One keystroke in a picker: its search (run at once, as after the pause) and the list's frame.
// Short texts that match little walk the index, the slowest case.
void BM_pickerSearchKeystroke(benchmark::State& state) {
    auto& p = store();
    QWidget host;
    host.resize(1280, 800);
    host.show();
    ItemSearchDelegate* picker = ItemSearchDelegate::open(&host, p);
    benchPump();
    const QStringList typed{"m",   "mi",  "mil", "milk", "milk f", "b",  "be",      "bee",   "beef",
                            "z",   "zq",  "zqx", "x",    "xy",     "7",  "ITM-00",  "ITM-0012", "fresh",
                            "sau", "q",   "qu",  "qua",  "9",      "99", "ITM-099", "",      "s"};
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        picker->queryField()->controller()->setText(typed[n++ % typed.size()]);
        picker->model()->search()->flush();
        picker->list()->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    report(state, times);
    picker->dismiss();
    benchPump();
}
BENCHMARK(BM_pickerSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(108);

// Scrolls a picker's whole list by about three lines a frame for 600 frames; pages are read
// inside the frames that reach the end of what is read.
void BM_pickerScroll(benchmark::State& state) {
    auto& p = store();
    std::vector<double> times;
    qsizetype rows = 0;
    for (auto _ : state) {
        QWidget host;
        host.resize(1280, 800);
        host.show();
        ItemSearchDelegate* picker = ItemSearchDelegate::open(&host, p);
        benchPump();
        QScrollBar* bar = picker->list()->verticalScrollBar();
        for (int frame = 0; frame < 600; ++frame) {
            QElapsedTimer t;
            t.start();
            const int before = picker->model()->rowCount();
            bar->setValue(bar->value() + 192);
            picker->list()->viewport()->repaint();
            benchPump();
            const double ms = t.nsecsElapsed() / 1e6;
            times.push_back(ms);
            if (ms > 16)
                std::fprintf(stderr, "slow frame %d: %.1f ms, %d rows read%s\n", frame, ms, picker->model()->rowCount(),
                             picker->model()->rowCount() > before ? ", a page read" : "");
        }
        rows = picker->model()->rowCount();
        picker->dismiss();
        benchPump();
    }
    state.counters["rows_read"] = double(rows);
    report(state, times);
}
BENCHMARK(BM_pickerScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);  // as the program draws
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
