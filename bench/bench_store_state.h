#pragma once
#include <QString>
#include <memory>

#include "bench_store.h"
#include "providers/store/inventory_provider.h"

// A store state on a fresh copy of the benchmark store (its folder in dataDir), returned once
// its first load is done (or 20 s have passed).
std::unique_ptr<InventoryProvider> openBenchStoreState(QString& dataDir, InventoryProvider::Timing timing = {},
                                                       const BenchStoreParams& params = {});

// One turn of the event loop.
void benchPump();
// Turns the event loop until the store state's load has ended.
void benchWaitForLoad(InventoryProvider& store);
