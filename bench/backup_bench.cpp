// Backup and restore of the default benchmark store: how long each blocks its caller.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include <QCoro/QCoroTask>

#include "bench_store.h"
#include "services/database/database_service.h"

namespace {

// Runs the task on an event loop and yields the longest time the loop was kept from turning:
// what a screen would freeze for.
template <typename Make, typename T = typename std::invoke_result_t<Make>::value_type>
double longestStall(Make make, T* out = nullptr) {
    // A zero-interval timer fires on every turn of the loop, and each tick records the gap since
    // the previous tick. The largest gap is the longest time the loop was blocked. Example: ticks
    // at 0, 2 and 40 ms give a 38 ms stall.
    QEventLoop loop;
    bool done = false;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // Awaits the task and then quits the loop. A void result has nothing to store; any other value
    // goes to out when out is given.
    auto runner = [&]() -> QCoro::Task<> {
        QCoro::Task<T> task = make();
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            if (out) *out = value;
        }
        done = true;
        loop.quit();
    };
    tick.start();
    clock.start();
    QCoro::Task<> running = runner();
    // If the task finished without suspending, done is already true and exec is skipped. A quit
    // issued before exec would not stop it, so exec would otherwise wait forever.
    if (!done) loop.exec();
    // The gap from the last tick to the end is counted too, so a task that blocks until it
    // completes still reports its full time.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    // Nanoseconds to milliseconds.
    return static_cast<double>(longest) / 1e6;
}

struct Fixture {
    QString dataDir;
    QString backupDir;
    QString backupFile;
};

// Built once, on first use. It makes a copy of the default store, opens the database and writes
// one backup, so the validity and restore benchmarks have a backup file to work on.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        x.dataDir = ensureBenchStore();
        x.backupDir = x.dataDir + QStringLiteral("/backups");
        DatabaseService::instance().database();
        longestStall([&] { return DatabaseService::instance().backupDatabase(x.backupDir); }, &x.backupFile);
        return x;
    }();
    return f;
}

void setSizeCounters(benchmark::State& state, const QString& file) {
    // File size in mebibytes; for example, 52 428 800 bytes gives 50.
    state.counters["file_MB"] = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);
}

void BM_BackupDatabase(benchmark::State& state) {
    Fixture& f = fixture();
    QString path;
    double stall = 0;
    // Keeps the worst stall over all iterations. path ends up as the last backup written, and that
    // file's size is reported.
    for (auto _ : state) stall = std::max(stall, longestStall([&] { return DatabaseService::instance().backupDatabase(f.backupDir); }, &path));
    setSizeCounters(state, path);
    state.counters["ui_stall_ms"] = stall;
}
BENCHMARK(BM_BackupDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IsValidDatabase(benchmark::State& state) {
    Fixture& f = fixture();
    // A static call that returns directly, so it is timed without an event loop.
    for (auto _ : state) benchmark::DoNotOptimize(DatabaseService::isValidDatabase(f.backupFile));
    setSizeCounters(state, f.backupFile);
}
BENCHMARK(BM_IsValidDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Check, copy, swap and the normal opening of the restored file.
void BM_RestoreDatabase(benchmark::State& state) {
    Fixture& f = fixture();
    double stall = 0;
    // Each iteration restores the same fixture backup, and the worst stall is kept.
    for (auto _ : state) stall = std::max(stall, longestStall([&] { return DatabaseService::instance().restoreDatabase(f.backupFile); }));
    setSizeCounters(state, f.backupFile);
    state.counters["ui_stall_ms"] = stall;
}
BENCHMARK(BM_RestoreDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The purges run once per fresh copy of the store: each empties what it times.
template <typename Purge>
void timePurge(benchmark::State& state, Purge purge) {
    // Store creation and removal run with timing paused, so only the purge counts. Each iteration
    // gets a fresh copy because the purge empties what it timed.
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = ensureBenchStore();
        DatabaseService::instance().database();
        state.ResumeTiming();
        stall = std::max(stall, longestStall(purge));
        state.PauseTiming();
        removeBenchStore(dir);
        state.ResumeTiming();
    }
    state.counters["ui_stall_ms"] = stall;
}

void BM_ClearTransactions(benchmark::State& state) {
    timePurge(state, [] { return DatabaseService::instance().clearTransactions(); });
}
BENCHMARK(BM_ClearTransactions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ClearLocalCatalog(benchmark::State& state) {
    timePurge(state, [] { return DatabaseService::instance().clearLocalCatalog(); });
}
BENCHMARK(BM_ClearLocalCatalog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Google Benchmark reads its own flags from argc and argv after QCoreApplication has taken
    // Qt's.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Calling fixture() here builds the fixture if no benchmark did, and then its temporary store
    // is removed.
    removeBenchStore(fixture().dataDir);
    return 0;
}
