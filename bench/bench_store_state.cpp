/*
 * Opening a store state fills dataDir with a copy of the benchmark store and pumps the event loop
 * until initialization ends or 20 s pass. benchWaitForLoad pumps at least once before its first
 * isLoading check.
 */
#include "bench_store_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench_store.h"

std::unique_ptr<InventoryProvider> openBenchStoreState(QString& dataDir, InventoryProvider::Timing timing,
                                                       const BenchStoreParams& params) {
    dataDir = ensureBenchStore(params);
    auto store = std::make_unique<InventoryProvider>(timing);
    QElapsedTimer t;
    t.start();
    while (!store->isInitialized() && t.elapsed() < 20000) benchPump();
    return store;
}

void benchPump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void benchWaitForLoad(InventoryProvider& store) {
    do benchPump();
    while (store.isLoading());
}
