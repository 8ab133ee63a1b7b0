// recordSale and voidSale of a 30-line sale (20 counted, 8 weighed, 2 auto-build items) on the
// default benchmark store. Each iteration sells other items, so that their batches are drawn and
// the auto-build items are short and built. Reported per call: median, 90th percentile, maximum.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_store.h"
#include "models/sale.h"
#include "services/database/database_service.h"
#include "support/clock.h"

namespace {

constexpr int kCountedPool = 9000;  // counted items 1001, 1011, ... of the default layout
constexpr int kWeighedPool = 9000;
constexpr int kAutoBuildPool = 990;

SaleItem line(int itemId, double qty, double price, bool weighed) {
    SaleItem l;
    l.itemId = itemId;
    l.itemName = QStringLiteral("Item %1").arg(itemId);
    l.qty = qty;
    l.price = price;
    l.originalPrice = price;
    l.total = qty * price;
    l.isWeighted = weighed;
    l.uom = weighed ? QStringLiteral("kg") : QStringLiteral("pcs");
    return l;
}

Sale thirtyLineSale(int round) {
    Sale s;
    s.dateTime = Clock::instance().now();
    for (int i = 0; i < 20; ++i) s.items.push_back(line(benchCountedItemId((round * 20 + i) % kCountedPool), 1 + i % 3, 120, false));
    for (int i = 0; i < 8; ++i) s.items.push_back(line(benchWeighedItemId((round * 8 + i) % kWeighedPool), 0.75 + 0.1 * i, 650, true));
    for (int i = 0; i < 2; ++i) s.items.push_back(line(benchAutoBuildItemId((round * 2 + i) % kAutoBuildPool), 2, 300, false));
    for (const auto& l : s.items) s.total += l.total;
    s.paymentMode = QStringLiteral("Cash");
    SalePayment cash;
    cash.method = QStringLiteral("Cash");
    cash.amount = s.total;
    s.payments = {cash};
    s.cashReceived = s.total;
    s.memberPhone = QStringLiteral("254700000042");
    s.cashierId = 2;
    s.cashierName = QStringLiteral("Cashier 2");
    s.deviceId = QStringLiteral("bench");
    return s;
}

class BenchStore {
public:
    BenchStore() : dir_(ensureBenchStore()) {
        // Enough of every component that no build runs short over a long run.
        DatabaseService::instance().database().execute(
            "UPDATE items SET stockQuantity = 1e6 WHERE id IN (SELECT componentItemId FROM item_components)");
    }
    ~BenchStore() { removeBenchStore(dir_); }

private:
    QString dir_;
};

void report(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void BM_recordSale30Lines(benchmark::State& state) {
    BenchStore store;
    DatabaseService& db = DatabaseService::instance();
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const Sale sale = thirtyLineSale(round++);
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(db.recordSale(sale, 12));
        const double took = elapsedMs(t0);
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms);
}
BENCHMARK(BM_recordSale30Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_voidSale30Lines(benchmark::State& state) {
    BenchStore store;
    DatabaseService& db = DatabaseService::instance();
    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        const qint64 id = db.recordSale(thirtyLineSale(round++), 12);
        const auto t0 = std::chrono::steady_clock::now();
        db.voidSale(id, QStringLiteral("Benchmark"));
        const double took = elapsedMs(t0);
        state.SetIterationTime(took / 1000);
        ms.push_back(took);
    }
    report(state, ms);
}
BENCHMARK(BM_voidSale30Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
