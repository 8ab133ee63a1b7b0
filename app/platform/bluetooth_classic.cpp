/*
 * Holds the process-wide Bluetooth client in a static shared pointer that starts as the
 * unavailable client and can be swapped by tests.
 */
#include "platform/bluetooth_classic.h"

#include "support/app_error.h"

namespace {
std::shared_ptr<BluetoothClassicClient>& current() {
    static std::shared_ptr<BluetoothClassicClient> client = std::make_shared<UnavailableBluetoothClient>();
    return client;
}
const QString kUnavailable = QStringLiteral("MissingPluginException: Classic Bluetooth is not available on this system");
}  // namespace

BluetoothClassicClient& BluetoothClassicClient::instance() { return *current(); }

void BluetoothClassicClient::setInstance(std::shared_ptr<BluetoothClassicClient> client) {
    // Null installs a fresh unavailable client, so instance() always has an object to return.
    current() = client ? std::move(client) : std::make_shared<UnavailableBluetoothClient>();
}

QCoro::Task<QList<BluetoothDevice>> UnavailableBluetoothClient::bondedDevices() {
    // The co_return below makes this a coroutine, so the error is stored in the task and rises
    // when the caller awaits it.
    throw AppError(kUnavailable);
    co_return {};
}

QCoro::Task<std::shared_ptr<BluetoothLink>> UnavailableBluetoothClient::connect(const QString&) {
    throw AppError(kUnavailable);
    co_return std::shared_ptr<BluetoothLink>();
}
