// The transfer history and the stock request list offscreen, 10,000 rows each: scrolling
// through with the page loads inside the frames, and a filter change to the repainted list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "providers/cloud/stock_request_rules.h"
#include "providers/store/inventory_provider.h"
#include "screens/cloud/inter_store_transfer_screen.h"
#include "screens/cloud/stock_request_screen.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "widgets/app_style.h"

namespace {

// Both lists use this count: HistoryCloud stops serving pages at it, and store() inserts this many
// stock requests.
constexpr int kRows = 10000;

// Runs a task to its end on the event loop.
void runBenchTask(QCoro::Task<> task) {
    // The wrapper sets the flag only after the task has finished. Until then the loop pumps events
    // in slices of at most 5 ms.
    bool done = false;
    auto wrap = [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    };
    // The wrapper task is kept in `running` for as long as the wait lasts.
    auto running = wrap(std::move(task), &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Serves a history of kRows transfers, 50 a page, at once.
class HistoryCloud : public CloudService {
public:
    // Pages are cut by offset alone, and both filter arguments are ignored. Offset 0 gives ids
    // 1–50 and offset 9,950 gives 9,951–10,000. Any offset at or past kRows gives an empty page.
    // Odd i comes from branch 7 and even i from branch 8. Every third row, where i % 3 == 0, is
    // Received.
    QCoro::Task<Json> fetchTransferHistory(std::optional<QString>, std::optional<QString>, int offset) override {
        Json page = Json::array();
        for (int i = offset; i < std::min(kRows, offset + 50); ++i)
            page.push_back(Json{{"id", i + 1},
                                {"from_branch_id", i % 2 ? 7 : 8},
                                {"to_branch", "Kilimani"},
                                {"from_branch", "Westlands"},
                                {"status", i % 3 ? "Shipped" : "Received"},
                                {"created_at", "2025-01-05 10:00:00"},
                                {"items", Json::array({Json{{"item_name", "Milk"}, {"qty_shipped", 4}}})}});
        Json reply = Json{{"success", true}, {"data", Json{{"transfers", page}}}};
        co_return reply;
    }
    QCoro::Task<> fetchTransferUpdates() override { co_return; }
    // Reports failure, so no other branches are offered.
    QCoro::Task<Json> fetchOtherBranches() override {
        Json reply = Json{{"success", false}};
        co_return reply;
    }
};

// These are shared by every benchmark: store() fills them on its first call, and main releases the
// provider and deletes the folder after all runs have ended.
QString dataDir;
std::unique_ptr<InventoryProvider> provider;

// The first call installs HistoryCloud before the store is opened, then adds one supplier and
// kRows requests with one item line each. The status cycles every five rows, so each status gets
// 2,000 requests. Later calls return the same provider without adding anything.
InventoryProvider& store() {
    if (provider) return *provider;
    CloudService::setInstance(std::make_shared<HistoryCloud>());
    provider = openBenchStoreState(dataDir);
    auto& db = DatabaseService::instance().database();
    const qint64 supplier = db.insert("suppliers", Json{{"name", "Fresh Farms"}, {"isSynced", 1}});
    // All 20,000 inserts go through a single transaction.
    DatabaseService::instance().transaction([&](SqliteDb& tx) {
        static const char* statuses[] = {"Pending", "Dispatched", "Partial", "Received", "Returned"};
        for (int i = 0; i < kRows; ++i) {
            const qint64 id = tx.insert("stock_requests", Json{{"supplierId", supplier},
                                                               {"dateTime", "2025-01-10T09:00:00.000"},
                                                               {"status", statuses[i % 5]},
                                                               {"requestType", "External"},
                                                               {"deviceId", "bench_abcd"},
                                                               {"isSynced", 1}});
            tx.insert("stock_request_items", Json{{"requestId", id}, {"itemId", 1}, {"itemName", "Beef"}, {"orderedQty", 10.0},
                                                  {"dispatchedQty", 8.0}, {"receivedQty", 5.0}, {"returnedQty", 0.0}});
        }
    });
    benchWaitForLoad(*provider);
    // Runs the provider's load to its end, so the benchmarks start from loaded data.
    runBenchTask(provider->loadData());
    return *provider;
}

// `times` is taken by value, so sorting it leaves the caller's vector as it was. The p99 index is
// size*99/100: 200 frames read index 198.
void report(benchmark::State& state, std::vector<double> times, const std::vector<double>& pageFrames = {}) {
    if (!pageFrames.empty()) {
        // The frames that loaded a page, apart: the rest only paint.
        state.counters["page_frames"] = double(pageFrames.size());
        state.counters["page_frame_max_ms"] = *std::max_element(pageFrames.begin(), pageFrames.end());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    // upper_bound counts only frames strictly above 16 ms, so a frame of exactly 16.0 ms is not
    // counted.
    state.counters["over_16ms"] = double(times.end() - std::upper_bound(times.begin(), times.end(), 16.0));
    state.counters["max_ms"] = times.back();
    state.counters["frames"] = double(times.size());
}

// Scrolls by about three rows a frame to the end; each frame may load the next page.
template <typename Screen, typename Rows>
std::vector<double> scrollThrough(Screen& screen, QListView* list, Rows rows, std::vector<double>* pageFrames) {
    // In each frame the code notes the scroll value and row count, moves the bar down 216 pixels,
    // pumps events, repaints the viewport at once and times the whole step. A frame goes into
    // pageFrames when the row count grew during it.
    std::vector<double> times;
    QScrollBar* bar = list->verticalScrollBar();
    int stuck = 0;
    while (stuck < 3) {
        QElapsedTimer t;
        t.start();
        const int before = bar->value();
        const int loaded = rows();
        bar->setValue(before + 216);
        benchPump();
        list->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        if (rows() > loaded) pageFrames->push_back(ms);
        if (ms > 16) std::fprintf(stderr, "slow frame %zu: %.1f ms, %d rows%s\n", times.size(), ms, rows(),
                                  rows() > loaded ? ", a page loaded" : "");
        // Scrolling stops after three frames in a row in which neither the bar nor the row count
        // moved, that is, at the end with no more pages. Any progress resets the count to zero.
        stuck = bar->value() == before && rows() == loaded ? stuck + 1 : 0;
    }
    (void)screen;
    return times;
}

// Runs a single iteration. It shows the screen, waits for the history fetch to finish, and then
// scrolls while counting the provider's transfers.
void BM_transferHistoryScroll(benchmark::State& state) {
    auto& p = store();
    std::vector<double> times;
    std::vector<double> pageFrames;
    int rows = 0;
    for (auto _ : state) {
        InterStoreTransferScreen screen(p);
        screen.resize(1280, 800);
        screen.show();
        runBenchTask(p.fetchTransferHistory(true));
        benchPump();
        times = scrollThrough(screen, screen.historyList(), [&] { return int(p.transfers().size()); }, &pageFrames);
        rows = int(p.transfers().size());
    }
    // The number of rows held at the end of the scroll, which shows how many pages the scroll
    // pulled in.
    state.counters["rows_loaded"] = rows;
    report(state, times, pageFrames);
}
BENCHMARK(BM_transferHistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_stockRequestScroll(benchmark::State& state) {
    auto& p = store();
    std::vector<double> times;
    std::vector<double> pageFrames;
    int rows = 0;
    for (auto _ : state) {
        // Reloads the provider's data to its end before the screen is made.
        runBenchTask(p.loadData());
        StockRequestScreen screen(p);
        screen.resize(1280, 800);
        screen.show();
        benchPump();
        times = scrollThrough(screen, screen.list(), [&] { return int(p.stockRequests().size()); }, &pageFrames);
        rows = int(p.stockRequests().size());
    }
    state.counters["rows_loaded"] = rows;
    report(state, times, pageFrames);
}
BENCHMARK(BM_stockRequestScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// A status filter set or cleared over every loaded request, to the repainted list.
void BM_stockRequestFilterChange(benchmark::State& state) {
    auto& p = store();
    // Loads pages until every request is held. The break stops the loop if a call adds no rows, so
    // a store with fewer than kRows requests cannot loop forever.
    while (p.stockRequests().size() < kRows) {
        const auto before = p.stockRequests().size();
        p.loadMoreStockRequests();
        if (p.stockRequests().size() == before) break;
    }
    StockRequestScreen screen(p);
    screen.resize(1280, 800);
    screen.show();
    benchPump();
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        StockRequestRules::Filter f;
        // n % 6 == 0 leaves the filter empty, which clears it. Other n use filterStatuses()[n %
        // 5]: n=1 gives index 1, n=5 gives index 0 and n=7 gives index 2. Over 60 iterations the
        // filter is cleared 10 times.
        if (n % 6) f.status = StockRequestRules::filterStatuses()[n % 5];
        ++n;
        QElapsedTimer t;
        t.start();
        screen.setFilter(f);
        screen.list()->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rows_loaded"] = double(p.stockRequests().size());
    report(state, times);
}
BENCHMARK(BM_stockRequestFilterChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used unless the caller set one; QApplication must exist before any
    // screen is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The provider is released before the cloud instance is cleared and the folder is removed.
    provider.reset();
    CloudService::setInstance(nullptr);
    removeBenchStore(dataDir);
    return 0;
}
