/*
 * Manages one receipt printer slot and one label printer slot, each holding a persisted
 * configuration, connection flags and an open link. Connect methods first tear down the slot, then
 * set its connecting flag and probe the transport. On success `_markLinked` records the link and
 * saves `lastSeen`, and `_sendBytes` later routes bytes by the linked type. A repeating timer and
 * `syncWithMode` call `_autoConnect` for the slot matching `labelPrintingMode`, which drops the
 * other slot so only one stays linked. Config edits pass a cashier rights check. Nearly every
 * state change ends in `notifyListeners()`.
 */
#include "providers/devices/printer_test_provider.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>

#include "models/hardware_log.h"
#include "platform/method_channel.h"
#include "platform/print_spooler.h"
#include "platform/serial_port_system.h"
#include "providers/devices/printer_settings_rules.h"
#include "providers/store/inventory_provider.h"
#include "providers/store/write_rights.h"
#include "services/database/database_service.h"
#include "services/devices/network_printer_client.h"
#include "services/devices/printer_timeout.h"
#include "services/logger_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/signal_wait.h"
#include "support/worker.h"

using namespace std::chrono_literals;

namespace {
// A function-local static, so the sink exists before any provider is built. It stays empty until
// `setErrorToastSink` fills it, and `_showErrorToast` skips the call while it is empty.
std::function<void(const QString&)>& errorToastSink() {
    static std::function<void(const QString&)> sink;
    return sink;
}
// Slice size for Bluetooth and serial writes in `_sendBytes`: a 1300-byte payload goes out as 512,
// 512 and 276 bytes, with a pause after each.
constexpr int kChunk = 512;
}  // namespace

// The first call builds the provider with default `Timing` and `start` true, so the shared
// instance always runs the reconnect timer and queues `initialize`.
PrinterTestProvider& PrinterTestProvider::instance() {
    static PrinterTestProvider* provider = new PrinterTestProvider();  // lives as long as the process
    return *provider;
}

PrinterTestProvider::PrinterTestProvider(QObject* parent) : PrinterTestProvider(Timing{}, true, parent) {}

// With `start` false, no timer runs and `initialize` is never queued, so every link and config
// load must be driven by the caller.
PrinterTestProvider::PrinterTestProvider(Timing timing, bool start, QObject* parent)
    : QObject(parent), timing_(timing) {
    if (!start) return;
    _startReconnectTimer();
    QPointer<PrinterTestProvider> self(this);
    // A zero-delay single shot lets the constructor return before `initialize` runs on the event
    // loop. The `QPointer` turns the queued call into a no-op if the provider is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self) startDetached(self->initialize(), QStringLiteral("Printer service start failed:"));
    });
}

// Stopping the member timer ends ticks into `_onReconnectTick` before the object goes away.
PrinterTestProvider::~PrinterTestProvider() { reconnectTimer_.stop(); }

void PrinterTestProvider::setErrorToastSink(std::function<void(const QString&)> sink) { errorToastSink() = std::move(sink); }

// A function-local static shared by every provider, replaced as a whole by
// `setLabelProgramBuilders`.
PrinterTestProvider::LabelProgramBuilders& PrinterTestProvider::_labelBuilders() {
    static LabelProgramBuilders builders;
    return builders;
}

void PrinterTestProvider::setLabelProgramBuilders(LabelProgramBuilders builders) { _labelBuilders() = std::move(builders); }

// The message reaches the sink as tag, space, message, e.g. "[Label Printer] USB printer
// connection failed"; nothing is shown when no sink is set.
void PrinterTestProvider::_showErrorToast(const QString& source, const QString& message) {
    if (const auto& sink = errorToastSink()) sink(source + QLatin1Char(' ') + message);
}

// Both the toast and the error log use this tag to tell the two slots apart.
QString PrinterTestProvider::_slotTag(bool isLabel) const {
    return isLabel ? QStringLiteral("[Label Printer]") : QStringLiteral("[Receipt Printer]");
}

// ---- Life cycle ----

QCoro::Task<> PrinterTestProvider::initialize() {
    // A profile failure sets `errorMessage` and returns before any config loads, so no
    // auto-connect runs. `_requireProfile` then throws for network connects and sends.
    try {
        profile = CapabilityProfile::load(QStringLiteral("default"));
    } catch (const std::exception&) {
        errorMessage = QStringLiteral("Profile load failed");
        notifyListeners();
        co_return;
    }
    // Both configs load before the attempt because `_autoConnect` reads the slot's address and
    // type. Only the receipt slot is tried here; the label slot waits for a timer tick or
    // `syncWithMode`.
    _loadConfig();
    _loadLabelConfig();
    startDetached(autoConnect(), QStringLiteral("Auto-connect failed:"));
}

// The timer stops first so a tick cannot start a new link while the disconnect is still running.
void PrinterTestProvider::dispose() {
    reconnectTimer_.stop();
    startDetached(disconnect(), QStringLiteral("Printer disconnect failed:"));
}

// Old timeout connections are removed before connecting again, so repeated calls never make one
// tick run `_onReconnectTick` several times.
void PrinterTestProvider::_startReconnectTimer() {
    reconnectTimer_.stop();
    reconnectTimer_.setInterval(timing_.reconnectMs);
    QObject::disconnect(&reconnectTimer_, nullptr, this, nullptr);
    connect(&reconnectTimer_, &QTimer::timeout, this, &PrinterTestProvider::_onReconnectTick);
    reconnectTimer_.start();
}

// Only the slot chosen by `labelPrintingMode` is retried. It is skipped while connected or
// connecting, and when it has no address. The internal type needs no address, so it is always
// eligible.
void PrinterTestProvider::_onReconnectTick() {
    if (labelPrintingMode) {
        if (!isLabelConnected && !isLabelConnecting &&
            (!labelConfig.address.isEmpty() || labelConfig.type == PrinterType::internal)) {
            qDebug().noquote() << "Periodic Label Reconnect attempt...";
            startDetached(autoConnectLabelPrinter(), QStringLiteral("Label reconnect failed:"));
        }
    } else if (!isConnected && !isConnecting && (!config.address.isEmpty() || config.type == PrinterType::internal)) {
        qDebug().noquote() << "Periodic Receipt Reconnect attempt...";
        startDetached(autoConnect(), QStringLiteral("Receipt reconnect failed:"));
    }
}

// ---- Configuration ----

void PrinterTestProvider::_loadConfig() {
    try {
        // A missing row leaves the slot as it is (default at start). A parse or database error is
        // only logged, and the old config stays.
        const auto text = DatabaseService::instance().getHardwareConfig(QLatin1String(kConfigKey));
        if (!text) return;
        config = PrinterConfig::fromJson(parseJson(*text));
        notifyListeners();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading printer config:" << errorText(e);
    }
}

// Same rules as `_loadConfig`, for the label slot's row.
void PrinterTestProvider::_loadLabelConfig() {
    try {
        const auto text = DatabaseService::instance().getHardwareConfig(QLatin1String(kLabelConfigKey));
        if (!text) return;
        labelConfig = PrinterConfig::fromJson(parseJson(*text));
        notifyListeners();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading label printer config:" << errorText(e);
    }
}

// Save failures are only logged. Callers such as `updateConfig` still return true and notify, so
// memory and database can differ until the next load.
void PrinterTestProvider::_saveConfig() {
    try {
        DatabaseService::instance().saveHardwareConfig(QLatin1String(kConfigKey), dumpJson(config.toJson()));
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error saving printer config:" << errorText(e);
    }
}

void PrinterTestProvider::_saveLabelConfig() {
    try {
        DatabaseService::instance().saveHardwareConfig(QLatin1String(kLabelConfigKey), dumpJson(labelConfig.toJson()));
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error saving label printer config:" << errorText(e);
    }
}

// When set, this source replaces the `InventoryProvider` lookup in `_mayChangeConfig`.
void PrinterTestProvider::setCashierSource(std::function<std::optional<Cashier>()> source) {
    cashierSource_ = std::move(source);
}

// The cashier comes from the injected source, otherwise from `InventoryProvider` if one exists,
// otherwise stays empty for `canEdit` to judge. The slot is reset before the reload because the
// loader returns early when no row exists. Without the reset, fields written straight to the slot
// would survive the refusal.
bool PrinterTestProvider::_mayChangeConfig(bool isLabel) {
    std::optional<Cashier> cashier;
    if (cashierSource_) cashier = cashierSource_();
    else if (InventoryProvider::hasInstance()) cashier = InventoryProvider::instance().currentCashier();
    if (printersettings::canEdit(cashier)) return true;
    // A later save (a link's "last seen") would otherwise write the refused edit.
    PrinterConfig& slot = slotConfig(isLabel);
    slot = isLabel ? PrinterConfig::newLabelConfig() : PrinterConfig();
    if (isLabel) _loadLabelConfig();
    else _loadConfig();
    _showErrorToast(_slotTag(isLabel), WriteRights::kDeniedText);
    notifyListeners();
    return false;
}

// A refused edit returns false and the passed config is dropped; the slot reflects the database
// again.
bool PrinterTestProvider::updateConfig(const PrinterConfig& c) {
    if (!_mayChangeConfig(false)) return false;
    config = c;
    _saveConfig();
    notifyListeners();
    return true;
}

// Label counterpart of `updateConfig`, with the same rights check and save.
bool PrinterTestProvider::updateLabelConfig(const PrinterConfig& c) {
    if (!_mayChangeConfig(true)) return false;
    labelConfig = c;
    _saveLabelConfig();
    notifyListeners();
    return true;
}

// Only the receipt slot's stored rate changes. An open serial port keeps its rate, because
// `setBaudRate` on the port is called only in `connectSerialPrinter`.
bool PrinterTestProvider::setBaudRate(int rate) {
    if (!_mayChangeConfig(false)) return false;
    config.baudRate = rate;
    _saveConfig();
    notifyListeners();
    return true;
}

// Read when building the `identificationMethod` argument in `connectUsbPrinter`, so it affects the
// next USB link, not the current one.
bool PrinterTestProvider::setUsbIdMethod(UsbIdentificationMethod method) {
    if (!_mayChangeConfig(false)) return false;
    config.usbIdMethod = method;
    _saveConfig();
    notifyListeners();
    return true;
}

// No rights check applies here. The link is closed first, so the slot is down before its config is
// cleared. The label slot resets to `newLabelConfig()`, not a default-built config.
QCoro::Task<> PrinterTestProvider::forgetDevice(bool isLabel) {
    co_await disconnect(isLabel);
    if (isLabel) {
        labelConfig = PrinterConfig::newLabelConfig();
        _saveLabelConfig();
        _logEvent(QStringLiteral("Config"), QStringLiteral("Label printer configuration cleared/forgotten"));
    } else {
        config = PrinterConfig{};
        _saveConfig();
        _logEvent(QStringLiteral("Config"), QStringLiteral("Printer configuration cleared/forgotten"));
    }
    notifyListeners();
}

// ---- Reporting ----

void PrinterTestProvider::_logEvent(const QString& event, const QString& details) {
    QString text = details;
    // The suffix always uses the receipt slot's `connectedType`, address and paper size, even for
    // label events, and is added only while the receipt slot is linked.
    if (connectedType) {
        text += QStringLiteral(" [Type: ") + displayLabel(*connectedType) + QStringLiteral("] [Addr: ") + config.address +
                QStringLiteral(", Paper: ") + displayLabel(config.paperSize) + QLatin1Char(']');
    }
    // A failed database write only warns; the event still reaches `LoggerService` below.
    try {
        HardwareLog row;
        row.dateTime = Clock::instance().now();
        row.deviceType = QStringLiteral("printer");
        row.event = event;
        row.details = text;
        DatabaseService::instance().insertHardwareLog(row);
    } catch (const std::exception& e) {
        qWarning().noquote() << "Hardware log write failed:" << errorText(e);
    }
    LoggerService::instance().log(QStringLiteral("printer"), event, text);
}

// The tag goes into the log text, and `_showErrorToast` adds it again for the toast, so both read
// e.g. "[Receipt Printer] Failed to send data to printer".
void PrinterTestProvider::_showError(const QString& message, bool isLabel) {
    const QString text = _slotTag(isLabel) + QLatin1Char(' ') + message;
    qDebug().noquote() << "Printer Error:" << text;
    _logEvent(QStringLiteral("Error"), text);
    _showErrorToast(_slotTag(isLabel), message);
}

void PrinterTestProvider::_handleDisconnect(const QString& reason, bool isLabel) {
    // Returning when the slot is already down means Bluetooth end and error callbacks, or a send
    // failure after a disconnect, log the loss only once. Link handles are not closed here.
    if (isLabel ? !isLabelConnected : !isConnected) return;
    qDebug().noquote() << (isLabel ? "Label Printer disconnected:" : "Printer disconnected:") << reason;
    _logEvent(QStringLiteral("Disconnected"), (isLabel ? QStringLiteral("Label Printer Reason: ") : QStringLiteral("Reason: ")) + reason);
    if (isLabel) {
        isLabelConnected = false;
        connectedLabelType.reset();
        connectedLabelPrinterName.reset();
    } else {
        isConnected = false;
        connectedType.reset();
        connectedPrinterName.reset();
    }
    notifyListeners();
}

// ---- Linking ----

QCoro::Task<bool> PrinterTestProvider::autoConnect() { co_return co_await _autoConnect(false); }
// Label counterpart of `autoConnect`; both share `_autoConnect`.
QCoro::Task<bool> PrinterTestProvider::autoConnectLabelPrinter() { co_return co_await _autoConnect(true); }

QCoro::Task<bool> PrinterTestProvider::_autoConnect(bool isLabel) {
    bool& connected = isLabel ? isLabelConnected : isConnected;
    bool& connecting = isLabel ? isLabelConnecting : isConnecting;
    // While an attempt is in flight this returns the current connected flag (false), so a second
    // caller never starts a parallel attempt.
    if (connected || connecting) co_return connected;
    // A copy, because the connect methods rewrite the slot's fields and everything after may
    // suspend.
    const PrinterConfig c = slotConfig(isLabel);
    if (c.address.isEmpty() && c.type != PrinterType::internal) co_return false;

    // The flag is set before the first suspension, so timer ticks and `syncWithMode` see the
    // attempt in flight and skip it.
    connecting = true;
    (isLabel ? labelStatusMessage : statusMessage) =
        isLabel ? QStringLiteral("Auto-connecting to label printer...") : QStringLiteral("Auto-connecting to saved printer...");
    errorMessage.reset();
    notifyListeners();

    bool result = false;
    try {
        // The other slot is dropped, but never under a document that is printing on it.
        while (isLabel ? isPrinting : isLabelPrinting) {
            // changed comes many times a turn: a wait that resumes once.
            auto next = waitForSignal(this, &PrinterTestProvider::changed);
            // The other slot's printing flag is read again after every wake-up, so the loop leaves
            // only once that slot has finished.
            co_await std::move(next);
        }
        // Keeps only one slot linked: the other slot is closed before this one connects.
        if (isLabel ? isConnected : isLabelConnected) co_await disconnect(!isLabel);
        _logEvent(QStringLiteral("AutoConnect"),
                  (isLabel ? QStringLiteral("Attempting label reconnect to ") : QStringLiteral("Attempting to reconnect to ")) +
                      valueName(c.type));
        // The Bluetooth case throws into the catch below. For the receipt slot that sets
        // `errorMessage` to "Auto-connect failed: Bluetooth Classic printing only on Android".
        switch (c.type) {
        case PrinterType::internal: result = co_await connectInternalPrinter(isLabel); break;
        case PrinterType::bluetooth: throw AppError(QStringLiteral("Bluetooth Classic printing only on Android"));
        case PrinterType::network: {
            const QString host = c.address;
            result = co_await connectNetworkPrinter(host, c.port, isLabel);
            break;
        }
        case PrinterType::usb: {
            const QStringList parts = c.address.split(QLatin1Char(':'));
            // The address must be exactly "vendor:product", e.g. "1208:514" gives vendorId 1208
            // and productId 514. Any other shape leaves `result` false without an error message.
            if (parts.size() != 2) break;
            auto idOrNull = [](const QString& s) {
                bool ok = false;
                const qint64 v = s.toLongLong(&ok);
                // A part that is not a whole number becomes JSON null instead of failing the
                // attempt.
                return ok ? Json(v) : Json(nullptr);
            };
            Json device = Json::object();
            device["vendorId"] = idOrNull(parts[0]);
            device["productId"] = idOrNull(parts[1]);
            device["serialNumber"] = str(c.serialNumber);
            device["deviceName"] = str(c.deviceName);
            device["name"] = str(c.modelName);
            device["deviceId"] = 0;
            result = co_await connectUsbPrinter(device, isLabel);
            break;
        }
        case PrinterType::serial: {
            const QString port = c.address;
            result = co_await connectSerialPrinter(port, isLabel);
            break;
        }
        case PrinterType::windows: {
            const QString name = c.deviceName;
            result = co_await connectWindowsPrinter(name, isLabel);
            break;
        }
        }
        // The power-on slip runs only after the first successful receipt link in the provider's
        // life, so later reconnects never reprint it. Awaiting it keeps `isConnecting` true
        // through the delay.
        if (!isLabel && result && !hasConnectedOnce) {
            hasConnectedOnce = true;
            if (config.enablePowerOnPrint) co_await _powerOnSlipAfterDelay();
        }
    } catch (const std::exception& e) {
        // Label failures are only logged. Receipt failures also set `errorMessage` for the UI.
        const QString error = errorText(e);
        if (isLabel) {
            _logEvent(QStringLiteral("AutoConnect Label Error"), error);
        } else {
            errorMessage = QStringLiteral("Auto-connect failed: ") + error;
            _logEvent(QStringLiteral("AutoConnect Error"), error);
        }
        result = false;
    }
    // Reached on both success and caught failure, so the connecting flag and status line are
    // always cleared.
    connecting = false;
    (isLabel ? labelStatusMessage : statusMessage).reset();
    notifyListeners();
    co_return result;
}

QCoro::Task<> PrinterTestProvider::_powerOnSlipAfterDelay() {
    QPointer<PrinterTestProvider> self(this);
    // The provider may be destroyed, or the receipt link dropped, during the wait; both are
    // checked before printing.
    co_await QCoro::sleepFor(std::chrono::milliseconds(timing_.powerOnDelayMs));
    if (self && self->isConnected) co_await self->_printStartupSmallSlip();
}

// The mode is stored first so timer ticks follow it at once. The wanted slot connects, then the
// other slot is closed. That close matters when `_autoConnect` returned early and so never dropped
// the other slot itself.
QCoro::Task<> PrinterTestProvider::syncWithMode(bool labelMode) {
    labelPrintingMode = labelMode;
    qDebug().noquote() << "PrinterTestProvider: Syncing hardware with mode:" << (labelMode ? "LABEL" : "NORMAL");
    if (labelMode) {
        if (!isLabelConnected && !isLabelConnecting) co_await autoConnectLabelPrinter();
        if (isConnected) co_await disconnect(false);
    } else {
        if (!isConnected && !isConnecting) co_await autoConnect();
        if (isLabelConnected) co_await disconnect(true);
    }
}

// Only the receipt slot is cycled. The pause separates the close from the new attempt, and the
// attempt reloads nothing from the database.
QCoro::Task<> PrinterTestProvider::forceReconnect() {
    co_await disconnect(false);
    co_await QCoro::sleepFor(std::chrono::milliseconds(timing_.forceReconnectPauseMs));
    co_await autoConnect();
}

// Both slots are closed and reloaded, but nothing reconnects here; the next timer tick or mode
// sync does that.
QCoro::Task<> PrinterTestProvider::refreshConfigAndReconnect() {
    co_await disconnect(false);
    co_await disconnect(true);
    _loadConfig();
    _loadLabelConfig();
}

QCoro::Task<> PrinterTestProvider::disconnect(bool isLabel) {
    // The type is read before the flags reset below, so the USB channel call still knows the slot
    // was USB.
    const std::optional<PrinterType> type = isLabel ? connectedLabelType : connectedType;
    // `std::exchange` clears the members before any suspension. A concurrent send then finds no
    // handle, and `onEnded` callbacks for this link stop matching the slot.
    std::shared_ptr<BluetoothLink> link = std::exchange(isLabel ? labelBtLink_ : btLink_, nullptr);
    std::shared_ptr<SerialPortHandle> port = std::exchange(isLabel ? labelSerialPort_ : serialPort_, nullptr);
    try {
        // Close failures are swallowed so the slot is always marked down.
        if (link) co_await link->close();
    } catch (...) {
    }
    try {
        if (port) port->close();
    } catch (...) {
    }
    if (isLabel) {
        isLabelConnected = false;
        connectedLabelType.reset();
        connectedLabelPrinterName.reset();
    } else {
        isConnected = false;
        connectedType.reset();
        connectedPrinterName.reset();
    }
    qDebug().noquote() << (isLabel ? "PrinterTestProvider: Label Printer Disconnected"
                                   : "PrinterTestProvider: Receipt Printer Disconnected");
    if (type == PrinterType::usb) {
        try {
            const QString method = QString::fromLatin1("disconnect");
            const QVariant none;
            // Gets a 3000 ms limit, and any failure, including a missing handler, is ignored.
            co_await _invokeChannel(kUsbChannel, method, none, 3000);
        } catch (...) {
        }
    }
    notifyListeners();
}

// Records the link and saves the slot config, including the address and type the caller just
// wrote, together with a fresh `lastSeen`.
void PrinterTestProvider::_markLinked(bool isLabel, PrinterType type, const QString& name) {
    if (isLabel) {
        isLabelConnected = true;
        connectedLabelType = type;
        connectedLabelPrinterName = name;
    } else {
        isConnected = true;
        connectedType = type;
        connectedPrinterName = name;
    }
    PrinterConfig& c = slotConfig(isLabel);
    c.lastSeen = Clock::instance().now();
    if (isLabel) _saveLabelConfig();
    else _saveConfig();
}

void PrinterTestProvider::_beginConnecting(bool isLabel) {
    (isLabel ? isLabelConnecting : isConnecting) = true;
    // `errorMessage` is shared by both slots, so a new attempt on either clears the other's last
    // error too.
    errorMessage.reset();
    notifyListeners();
}

void PrinterTestProvider::_endConnecting(bool isLabel) {
    (isLabel ? isLabelConnecting : isConnecting) = false;
    notifyListeners();
}

// An unserved channel and a `notImplemented` reply both become the same `PrintError`. Other
// channel errors are rethrown, and a reply slower than `limitMs` fails through `withTimeout`.
QCoro::Task<QVariant> PrinterTestProvider::_invokeChannel(const char* channel, QString method, QVariant args,
                                                          int limitMs) {
    const QString name = QLatin1String(channel);
    if (!MethodChannel::isServed(name)) {
        throw PrintError(QStringLiteral("No handler for %1 on channel %2").arg(method, name));
    }
    try {
        const MethodChannel channelObject(name);
        QVariant reply = co_await withTimeout(channelObject.invokeMethod(method, args), limitMs);
        co_return reply;
    } catch (const MethodChannelError& e) {
        if (e.code() == QLatin1String("notImplemented")) {
            throw PrintError(QStringLiteral("No handler for %1 on channel %2").arg(method, name));
        }
        throw;
    }
}

// The profile is unset until `initialize` loads it, and stays unset if that load failed.
const CapabilityProfile& PrinterTestProvider::_requireProfile() const {
    if (!profile) throw PrintError(QStringLiteral("Capability profile not loaded"));
    return *profile;
}

// No device is probed: the slot is marked linked straight away. A missing printer shows up only
// when a send's spooler job fails to open.
QCoro::Task<bool> PrinterTestProvider::connectWindowsPrinter(QString printerName, bool isLabel) {
    co_await disconnect(isLabel);
    _beginConnecting(isLabel);
    bool ok = false;
    try {
        PrinterConfig& c = slotConfig(isLabel);
        c.address = printerName;
        c.deviceName = printerName;
        c.type = PrinterType::windows;
        _markLinked(isLabel, PrinterType::windows, printerName);
        _logEvent(QStringLiteral("Connected"),
                  (isLabel ? QStringLiteral("Label ") : QString()) + QStringLiteral("Windows System Printer: ") + printerName);
        ok = true;
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Windows printer connection failed: ") + errorText(e), isLabel);
    }
    _endConnecting(isLabel);
    co_return ok;
}

QCoro::Task<bool> PrinterTestProvider::connectSerialPrinter(QString portName, bool isLabel) {
    co_await disconnect(isLabel);
    // An empty name returns before the connecting flags are touched.
    if (portName.isEmpty()) co_return false;
    // A port missing from the system list ends quietly, with no toast and no log event.
    if (!SerialPortSystem::instance().listPorts().contains(portName)) {
        qDebug().noquote() << "Serial printer port" << portName << "is physically disconnected. Skipping.";
        _endConnecting(isLabel);
        co_return false;
    }
    _beginConnecting(isLabel);
    bool ok = false;
    try {
        // The port gets the slot's stored baud rate before it becomes the slot's handle, so sends
        // never see an unconfigured port.
        std::shared_ptr<SerialPortHandle> port = SerialPortSystem::instance().open(portName);
        if (!port) {
            _showError(QStringLiteral("Failed to open serial port ") + portName, isLabel);
        } else {
            port->setBaudRate(slotConfig(isLabel).baudRate);
            (isLabel ? labelSerialPort_ : serialPort_) = port;
            PrinterConfig& c = slotConfig(isLabel);
            c.address = portName;
            c.deviceName = portName;
            c.type = PrinterType::serial;
            _markLinked(isLabel, PrinterType::serial, QStringLiteral("Serial: ") + portName);
            ok = true;
        }
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Serial printer exception: ") + errorText(e), isLabel);
    }
    _endConnecting(isLabel);
    co_return ok;
}

QCoro::Task<bool> PrinterTestProvider::connectUsbPrinter(Json device, bool isLabel) {
    co_await disconnect(isLabel);
    _beginConnecting(isLabel);
    bool ok = false;
    try {
        auto value = [&device](const char* key) {
            auto it = device.find(key);
            return it == device.end() ? Json(nullptr) : *it;
        };
        Json args = Json::object();
        // Each of the six keys is copied, and a missing key is sent as null, so the channel always
        // receives the same argument shape.
        for (const char* key : {"vendorId", "productId", "deviceId", "serialNumber", "deviceName", "name"}) args[key] = value(key);
        args["identificationMethod"] = static_cast<int>(slotConfig(isLabel).usbIdMethod);
        const QString method = QString::fromLatin1("connect");
        const QVariant callArgs = jsonToVariant(args);
        // Gets a 10000 ms limit. The reply must be a bool; any other type throws and ends in the
        // catch below.
        const QVariant reply = co_await _invokeChannel(kUsbChannel, method, callArgs, 10000);
        if (reply.typeId() != QMetaType::Bool) throw PrintError(QStringLiteral("Unexpected reply to connect"));
        if (!reply.toBool()) {
            _showError(QStringLiteral("USB printer connection failed"), isLabel);
        } else {
            auto text = [&](const char* key) { return jsonText(device, key); };
            PrinterConfig& c = slotConfig(isLabel);
            // Stored as "vendor:product", the same shape `_autoConnect` splits when rebuilding the
            // device.
            c.address = text("vendorId") + QLatin1Char(':') + text("productId");
            c.type = PrinterType::usb;
            c.serialNumber = text("serialNumber");
            c.deviceName = text("deviceName");
            c.modelName = text("name");
            // A missing or non-string name falls back to a generic name for the slot.
            const QString name = device.contains("name") && device["name"].is_string()
                                     ? text("name")
                                     : (isLabel ? QStringLiteral("USB Label Printer") : QStringLiteral("USB Printer"));
            _markLinked(isLabel, PrinterType::usb, name);
            ok = true;
        }
    } catch (const std::exception& e) {
        _showError(QStringLiteral("USB printer error: ") + errorText(e), isLabel);
    }
    _endConnecting(isLabel);
    co_return ok;
}

QCoro::Task<bool> PrinterTestProvider::connectNetworkPrinter(QString host, int port, bool isLabel) {
    co_await disconnect(isLabel);
    _beginConnecting(isLabel);
    bool ok = false;
    try {
        // The connection only proves the host answers and is closed again below. Each send in
        // `_sendBytes` opens its own connection.
        NetworkPrinterClient client(printdocs::paperOf(slotConfig(isLabel)), _requireProfile());
        // The client's own 10 s limit and the outer 10000 ms timeout bound the same wait.
        const PosPrintResult result = co_await withTimeout(client.connect(host, port, 10s), 10000);
        if (result != PosPrintResult::success) {
            _showError(QStringLiteral("Network printer connection failed: ") + resultText(result), isLabel);
        } else {
            PrinterConfig& c = slotConfig(isLabel);
            c.address = host;
            c.port = port;
            c.type = PrinterType::network;
            const QString name = host + QLatin1Char(':') + QString::number(port);
            _markLinked(isLabel, PrinterType::network, name);
            _logEvent(QStringLiteral("Connected"), (isLabel ? QStringLiteral("Label ") : QString()) + QStringLiteral("Network: ") + name);
            co_await client.disconnect();
            ok = true;
        }
    } catch (const std::exception& e) {
        _showError(QStringLiteral("Network printer error: ") + errorText(e), isLabel);
    }
    _endConnecting(isLabel);
    co_return ok;
}

QCoro::Task<bool> PrinterTestProvider::connectInternalPrinter(bool isLabel) {
    co_await disconnect(isLabel);
    _beginConnecting(isLabel);
    bool ok = false;
    try {
        const QString method = QString::fromLatin1("getStatus");
        const QVariant none;
        // Gets a 5000 ms limit; a non-integer reply throws.
        const QVariant reply = co_await _invokeChannel(kInternalChannel, method, none, 5000);
        if (reply.typeId() != QMetaType::Int && reply.typeId() != QMetaType::LongLong) {
            throw PrintError(QStringLiteral("Unexpected status reply"));
        }
        const qint64 status = reply.toLongLong();
        // Only status 0 or 240 links the slot. Any other value is stored in `errorMessage` without
        // a toast or log event, and false is returned.
        if (status != 0 && status != 240) {
            errorMessage = QStringLiteral("Internal Printer Error: ") + QString::number(status);
        } else {
            slotConfig(isLabel).type = PrinterType::internal;
            _markLinked(isLabel, PrinterType::internal,
                        isLabel ? QStringLiteral("Internal Label Printer") : QStringLiteral("Internal Thermal Printer"));
            _logEvent(QStringLiteral("Connected"), (isLabel ? QStringLiteral("Label ") : QString()) +
                                                       QStringLiteral("Internal SmartPos Printer (Status: %1)").arg(status));
            ok = true;
        }
    } catch (const std::exception& e) {
        // Failures here set `errorMessage` only; they are not logged or toasted.
        errorMessage = QStringLiteral("Internal connection failed: ") + errorText(e);
    }
    _endConnecting(isLabel);
    co_return ok;
}

QCoro::Task<bool> PrinterTestProvider::connectBluetoothPrinter(BluetoothDevice device, bool isLabel) {
    co_await disconnect(isLabel);
    // The status line moves through the connecting, channel, streams and "Connected" texts so
    // listeners can follow the stages.
    auto& status = isLabel ? labelStatusMessage : statusMessage;
    status = (isLabel ? QStringLiteral("Connecting to label printer: ") : QStringLiteral("Connecting to receipt printer: ")) +
             device.name + QStringLiteral("...");
    _beginConnecting(isLabel);
    try {
        status = QStringLiteral("Establishing secure channel...");
        notifyListeners();
        std::shared_ptr<BluetoothLink> link =
            co_await withTimeout(BluetoothClassicClient::instance().connect(device.address), 15000);
        (isLabel ? labelBtLink_ : btLink_) = link;
        status = QStringLiteral("Initializing printer streams...");
        notifyListeners();
        PrinterConfig& c = slotConfig(isLabel);
        c.address = device.address;
        c.type = PrinterType::bluetooth;
        _markLinked(isLabel, PrinterType::bluetooth, device.name);
        QPointer<PrinterTestProvider> self(this);
        std::weak_ptr<BluetoothLink> weak = link;
        link->onEnded(
            [self, isLabel, weak] {
                // The callback acts only while this link is still the slot's current one. A link
                // replaced by a newer connect, or cleared by `disconnect`, ends without marking
                // the new link down.
                if (self && weak.lock() == (isLabel ? self->labelBtLink_ : self->btLink_))
                    self->_handleDisconnect(isLabel ? QStringLiteral("Label Bluetooth connection lost")
                                                    : QStringLiteral("Bluetooth connection lost"),
                                            isLabel);
            },
            [self, isLabel, weak](const QString& error) {
                if (self && weak.lock() == (isLabel ? self->labelBtLink_ : self->btLink_))
                    self->_handleDisconnect(QStringLiteral("BT Error: ") + error, isLabel);
            });
        _logEvent(QStringLiteral("Connected"), (isLabel ? QStringLiteral("Label ") : QString()) + QStringLiteral("Bluetooth: ") +
                                                   device.name + QStringLiteral(" (") + device.address + QLatin1Char(')'));
        status = QStringLiteral("Connected");
        _endConnecting(isLabel);
        co_return true;
    } catch (const std::exception& e) {
        // Any error text containing "Timeout" is shown in the toast as just "Timeout", while the
        // log entry above keeps the full text.
        const QString error = errorText(e);
        (isLabel ? isLabelConnected : isConnected) = false;
        (isLabel ? isLabelConnecting : isConnecting) = false;
        status.reset();
        _logEvent(QStringLiteral("Error"), (isLabel ? QStringLiteral("Label ") : QString()) +
                                               QStringLiteral("Bluetooth connection failed: ") + error);
        _showError(QStringLiteral("Bluetooth connection failed: ") +
                       (error.contains(QLatin1String("Timeout")) ? QStringLiteral("Timeout") : error),
                   isLabel);
        notifyListeners();
    }
    co_return false;
}

// ---- Sending ----

QCoro::Task<bool> PrinterTestProvider::_sendBytes(QByteArray bytes, bool isLabel) {
    // Type, handles and config are copied before the first suspension. A disconnect mid-send
    // cannot null them under the loop, and the shared pointers keep the link and port alive.
    const std::optional<PrinterType> type = isLabel ? connectedLabelType : connectedType;
    std::shared_ptr<BluetoothLink> link = isLabel ? labelBtLink_ : btLink_;
    std::shared_ptr<SerialPortHandle> port = isLabel ? labelSerialPort_ : serialPort_;
    const PrinterConfig c = slotConfig(isLabel);
    QPointer<PrinterTestProvider> self(this);
    try {
        if (type == PrinterType::bluetooth && link) {
            // Each chunk is awaited until fully sent, then paused, e.g. 1300 bytes means three
            // add/allSent/pause rounds.
            for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
                link->add(bytes.mid(at, kChunk));
                co_await link->allSent();
                co_await QCoro::sleepFor(std::chrono::milliseconds(timing_.bluetoothPauseMs));
            }
        } else if (type == PrinterType::network) {
            // A fresh connection is opened for every send, with a 5 s limit. The hold delay before
            // closing follows the print.
            NetworkPrinterClient client(printdocs::paperOf(c), _requireProfile());
            const PosPrintResult result = co_await withTimeout(client.connect(c.address, c.port, 5s), 5000);
            if (result != PosPrintResult::success) {
                throw PrintError(QStringLiteral("Network printer busy or unreachable: ") + resultText(result));
            }
            co_await client.printBytes(bytes);
            const std::chrono::milliseconds hold(timing_.networkHoldMs);
            co_await client.disconnect(hold);
        } else if (type == PrinterType::usb) {
            QVariantMap args;
            args.insert(QStringLiteral("bytes"), bytes);
            const QString method = QStringLiteral("writeBytes");
            // Gets a 15000 ms limit; the reply is not checked, and only an exception counts as
            // failure.
            co_await _invokeChannel(kUsbChannel, method, args, 15000);
        } else if (type == PrinterType::windows) {
            const QString name = c.deviceName;
            auto job = [name, bytes] { return PrintSpooler::instance().sendRawJob(name, bytes); };
            // The spooler job runs on a worker thread; a false result means the named printer
            // could not be opened.
            const bool opened = co_await runOnWorker(std::move(job));
            if (!opened) throw PrintError(QStringLiteral("Printer %1 cannot be opened").arg(name));
        } else if (type == PrinterType::serial && port) {
            const int limit = timing_.serialWriteLimitMs;
            for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
                const QByteArray chunk = bytes.mid(at, kChunk);
                // Blocking write on a worker: the UI keeps running while the port drains.
                auto write = [port, chunk, limit] { return port->writeAll(chunk, limit); };
                const qint64 written = co_await runOnWorker(std::move(write));
                // A partial write fails the whole send, e.g. 300 bytes written of a 512-byte chunk
                // gives "Short write: 300 of 512 bytes".
                if (written != chunk.size()) {
                    throw PrintError(QStringLiteral("Short write: %1 of %2 bytes").arg(written).arg(chunk.size()));
                }
                co_await QCoro::sleepFor(std::chrono::milliseconds(timing_.serialPauseMs));
            }
        }
    } catch (const std::exception& e) {
        // If the provider was destroyed during the send, no member is touched.
        if (!self) co_return false;
        lastSendError_ = QStringLiteral("Send failed: ") + errorText(e);
        // The port was closed under the write on purpose (a new link, a mode switch): the slot's
        // present link, if any, is not the one that failed.
        if (type == PrinterType::serial && port != (isLabel ? labelSerialPort_ : serialPort_)) co_return false;
        // Any other send failure marks the slot down and shows a toast. `lastSendError_` keeps the
        // detailed text.
        _handleDisconnect(lastSendError_, isLabel);
        _showError(QStringLiteral("Failed to send data to printer"), isLabel);
        co_return false;
    }
    co_return true;
}

// Always sends through the label slot's link and drops the success result.
QCoro::Task<> PrinterTestProvider::sendRawBytes(QByteArray bytes) { co_await _sendBytes(bytes, true); }

// ---- Device lists ----

QCoro::Task<> PrinterTestProvider::scanSerialPorts() {
    isScanning = true;
    QStringList ports;
    try {
        // Listing runs on the calling thread, and listeners hear only the final list.
        ports = SerialPortSystem::instance().listPorts();
    } catch (...) {
        // The listing failed: the fixed names below still offer the usual ports.
    }
    // `/dev/ttyS0` to `/dev/ttyS4` are added only when absent, so names are never duplicated.
    for (int i = 0; i <= 4; ++i) {
        const QString name = QStringLiteral("/dev/ttyS%1").arg(i);
        if (!ports.contains(name)) ports.append(name);
    }
    serialPorts = ports;
    isScanning = false;
    notifyListeners();
    co_return;
}

QCoro::Task<> PrinterTestProvider::scanUsbPrinters() {
    isScanning = true;
    // The old list is cleared and announced before the call, so the UI shows an empty list while
    // scanning.
    usbDevices.clear();
    notifyListeners();
    try {
        const QString method = QString::fromLatin1("getUsbDevices");
        const QVariant none;
        const QVariant reply = co_await _invokeChannel(kUsbChannel, method, none, 5000);
        // A reply that is not a list yields no entries. Each entry map becomes a JSON object with
        // the same keys.
        for (const QVariant& entry : reply.toList()) {
            Json map = Json::object();
            const QVariantMap m = entry.toMap();
            for (auto it = m.begin(); it != m.end(); ++it) map[str(it.key())] = variantToJson(it.value());
            usbDevices.append(map);
        }
    } catch (...) {
        // Entries appended before a failure stay in the list.
        errorMessage = QStringLiteral("USB Scan failed");
    }
    isScanning = false;
    notifyListeners();
}

QCoro::Task<> PrinterTestProvider::scanBluetoothPrinters() {
    isScanning = true;
    bluetoothDevices.clear();
    notifyListeners();
    try {
        // Only the already bonded devices are listed; no new discovery runs here.
        bluetoothDevices.append(co_await BluetoothClassicClient::instance().bondedDevices());
    } catch (...) {
        errorMessage = QStringLiteral("Scan failed");
    }
    isScanning = false;
    notifyListeners();
}

QCoro::Task<> PrinterTestProvider::scanWindowsPrinters() {
    isScanning = true;
    windowsPrinters.clear();
    notifyListeners();
    try {
        auto list = [] { return PrintSpooler::instance().installedPrinters(); };
        // The spooler query runs on a worker thread. On failure the list stays empty and
        // `errorMessage` carries the reason.
        windowsPrinters = co_await runOnWorker(std::move(list));
    } catch (const std::exception& e) {
        errorMessage = QStringLiteral("Windows Printer Scan failed: ") + errorText(e);
    }
    isScanning = false;
    notifyListeners();
}
