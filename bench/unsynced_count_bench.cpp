// The count of rows waiting for upload that the home shell makes every 30 s, on the generated
// store with a day's work still to upload. Reported per count: median and slowest.
//   count            the count itself, on the store's connection (what the worker runs)
//   count_on_worker  from the call until the result is there: the worker's own connection too
//   caller_share     what the caller's thread spends to start it
//   no_index         the count with the partial indexes dropped, as it was before them
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <vector>

#include "bench_store.h"
#include "services/database/database_service.h"

namespace {

// A day offline: the last 800 sales, 2,000 audit entries, 300 stock movements, 150 member
// payments, 100 items and 20 members are still to go up.
void leaveADayUnsynced() {
    SqliteDb& db = DatabaseService::instance().database();
    db.exec("UPDATE sales SET isSynced = 0 WHERE id > (SELECT MAX(id) - 800 FROM sales)");
    db.exec("UPDATE audit_logs SET isSynced = 0 WHERE id > (SELECT MAX(id) - 2000 FROM audit_logs)");
    db.exec("UPDATE member_transactions SET isSynced = 0 WHERE id > (SELECT MAX(id) - 150 FROM member_transactions)");
    db.exec("UPDATE items SET isSynced = 0 WHERE id % 1000 = 0");
    db.exec("UPDATE members SET isSynced = 0 WHERE id % 1000 = 0");
    db.exec(
        "INSERT INTO stock_adjustments (itemId, itemName, quantity, balanceBefore, costPrice, reason, dateTime, isSynced) "
        "SELECT id, name, 1, stockQuantity, costPrice, 'Purchase', '2024-03-05T12:00:00.000', 0 FROM items "
        "WHERE id % 333 = 0 LIMIT 300");
}

void report(benchmark::State& state, std::vector<double>& ms, qint64 rows) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_count(benchmark::State& state) {
    DatabaseService& store = DatabaseService::instance();
    std::vector<double> ms;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        rows = store.getUnsyncedCount();
        const double took = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms, rows);
}

void BM_countOnWorker(benchmark::State& state) {
    DatabaseService& store = DatabaseService::instance();
    std::vector<double> ms;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFuture<qint64> counting = store.getUnsyncedCountInBackground();
        counting.waitForFinished();
        rows = counting.result();
        const double took = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms, rows);
}

void BM_callerShare(benchmark::State& state) {
    DatabaseService& store = DatabaseService::instance();
    std::vector<double> ms;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QFuture<qint64> counting = store.getUnsyncedCountInBackground();
        const double took = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
        counting.waitForFinished();
        rows = counting.result();
    }
    report(state, ms, rows);
}

void BM_noIndex(benchmark::State& state) {
    DatabaseService& store = DatabaseService::instance();
    SqliteDb& db = store.database();
    const auto indexes = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%_unsynced'");
    for (const auto& row : indexes) db.exec("DROP INDEX " + row["name"].get<std::string>());
    std::vector<double> ms;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        rows = store.getUnsyncedCount();
        const double took = t.nsecsElapsed() / 1e6;
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    for (const auto& row : indexes) db.exec(row["sql"].get<std::string>());
    report(state, ms, rows);
}

}  // namespace

BENCHMARK(BM_count)->Name("bench_unsynced_count/count")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_countOnWorker)
    ->Name("bench_unsynced_count/count_on_worker")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(BM_callerShare)
    ->Name("bench_unsynced_count/caller_share")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(BM_noIndex)->Name("bench_unsynced_count/no_index")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const QString dataDir = ensureBenchStore();
    leaveADayUnsynced();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeBenchStore(dataDir);
    return 0;
}
