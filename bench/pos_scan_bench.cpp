// The till on the default benchmark store: one scan of a known item barcode, from the code to
// the new cart line and the customer-display feed built and sent.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <memory>
#include <vector>

#include "bench_store.h"
#include "bench_store_state.h"
#include "platform/click_sound.h"
#include "providers/store/inventory_provider.h"
#include "providers/till/pos_screen_state.h"
#include "services/display/customer_display_service.h"

namespace {

// The scan's beep is the system's sound; here it is not played.
struct SilentClick : ClickSound {
    void play() override {}
};

QString dataDir;
std::unique_ptr<InventoryProvider> provider;

InventoryProvider& store() {
    if (!provider) provider = openBenchStoreState(dataDir, InventoryProvider::Timing{});
    return *provider;
}

// Barcodes of counted items in stock, most of them off the loaded catalogue page.
QStringList scannableBarcodes(InventoryProvider& p, int count) {
    QStringList codes;
    for (int n = 0; codes.size() < count; ++n) {
        const int id = benchCountedItemId(n);
        const auto item = p.findItemById(id);
        if (item && !item->isService && item->stockQuantity >= 1) codes << benchItemBarcode(id);
    }
    return codes;
}

// A cart of up to `cartSize` lines, emptied (untimed) when full.
void scanToCartLine(benchmark::State& state, int cartSize) {
    auto& p = store();
    PosScreenState pos(p);
    const QStringList codes = scannableBarcodes(p, 3000);
    // A first scan warms SQLite's statement cache and pages; the till does it once a run.
    for (int i = 0; i < 20; ++i) auto warm = pos._processScannedBarcode(codes[codes.size() - 1 - i]);
    pos.setCart({});
    std::vector<double> times;
    int n = 0;
    int added = 0;
    for (auto _ : state) {
        if (pos.cart().size() >= cartSize) pos.setCart({});
        const QString code = codes[n++ % codes.size()];
        const auto before = pos.cart().size();
        QElapsedTimer t;
        t.start();
        auto task = pos._processScannedBarcode(code);
        const double ms = t.nsecsElapsed() / 1e6;
        if (pos.cart().size() == before + 1) ++added;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[times.size() * 9 / 10];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["max_ms"] = times.back();
    state.counters["lines_added"] = added;
    benchmark::DoNotOptimize(CustomerDisplayService::lastState());
}

void BM_scanBarcodeToCartLine(benchmark::State& state) { scanToCartLine(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_scanBarcodeToCartLine)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    ClickSound::setInstance(std::make_shared<SilentClick>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    provider.reset();
    removeBenchStore(dataDir);
    return 0;
}
