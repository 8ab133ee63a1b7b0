/*
 * Keeps one InventoryProvider in a static pointer that every accessor shares: instance() builds it
 * on first use, setInstance swaps it and resetInstanceForTests tears it down. Hardware logs go
 * straight to the database.
 */
#include "providers/store/inventory_provider.h"
#include "services/database/database_service.h"

namespace {
InventoryProvider*& rootInstance() {
    static InventoryProvider* provider = nullptr;
    return provider;
}
}  // namespace

InventoryProvider& InventoryProvider::instance() {
    auto& provider = rootInstance();
    if (!provider) provider = new InventoryProvider();  // lives as long as the process
    return *provider;
}

bool InventoryProvider::hasInstance() { return rootInstance() != nullptr; }

void InventoryProvider::setInstance(InventoryProvider* provider) { rootInstance() = provider; }

void InventoryProvider::resetInstanceForTests() {
    auto& provider = rootInstance();
    if (!provider) return;
    provider->dispose();
    // Deletion waits for the event loop; clearing the pointer makes the next instance() build a
    // fresh provider.
    provider->deleteLater();
    provider = nullptr;
}

qint64 InventoryProvider::insertHardwareLog(const HardwareLog& entry) {
    return DatabaseService::instance().insertHardwareLog(entry);
}
