/*
 * Keeps three scale slots, each a ScaleConnection with a saved ScaleConfig, links them to hardware
 * and keeps their live state current. Serial and Aclas links go through calls on the scale method
 * channel, and BLE links go through the shared ble_ client. Readings come back as inbound channel
 * calls, which _handleChannelCall routes by slot number. Configs are persisted as one JSON list in
 * the database after each change, and state changes are announced through notifyListeners.
 * instance() calls start() once, which installs the channel handler, loads and links saved slots,
 * and starts the 10 s reconnect and 2 s data-flow timers.
 */
#include "providers/devices/scale_test_provider.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <libserialport.h>

#include "models/hardware_log.h"
#include "models/map_read.h"
#include "platform/method_channel.h"
#include "services/database/database_service.h"
#include "services/devices/serial_scale_channel.h"
#include "services/logger_service.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/task_limit.h"
#include "support/worker.h"

namespace {

// One channel name serves both the outgoing invokeMethod calls and the inbound handler installed
// in start().
const QString kChannel = QString::fromLatin1(SerialScaleService::kChannel);

// Absent values print as the word "null" in log suffixes.
QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString orNull(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// Method channel failures keep their code and message in a "PlatformException(code, message)"
// text; any other exception goes through errorText.
QString errorOf(const std::exception& e) {
    if (auto* m = dynamic_cast<const MethodChannelError*>(&e))
        return QStringLiteral("PlatformException(%1, %2)").arg(m->code(), m->message());
    return errorText(e);
}

std::chrono::milliseconds ms(int v) { return std::chrono::milliseconds(v); }

}  // namespace

// Created and started on the first call only. The language runs a function-local static
// initializer once, even when several first calls happen at the same time.
ScaleTestProvider& ScaleTestProvider::instance() {
    static ScaleTestProvider* provider = [] {
        auto* p = new ScaleTestProvider();  // lives as long as the process
        p->start();
        return p;
    }();
    return *provider;
}

// Only the first slot starts enabled. portLister_ starts as listSerialPorts, and ble_ starts as an
// UnavailableBleScaleClient.
ScaleTestProvider::ScaleTestProvider(QObject* parent)
    : QObject(parent),
      scales_{ScaleConnection(0, ScaleConfig(QStringLiteral("Scale 1"), true)),
              ScaleConnection(1, ScaleConfig(QStringLiteral("Scale 2"), false)),
              ScaleConnection(2, ScaleConfig(QStringLiteral("Scale 3"), false))},
      portLister_(&ScaleTestProvider::listSerialPorts),
      ble_(std::make_shared<UnavailableBleScaleClient>()) {
    reconnectTimer_.setInterval(10000);
    dataFlowTimer_.setInterval(2000);
    connect(&reconnectTimer_, &QTimer::timeout, this, &ScaleTestProvider::_reconnectTick);
    connect(&dataFlowTimer_, &QTimer::timeout, this, &ScaleTestProvider::_checkDataFlow);
}

// The handler is cleared only if start() installed it, so an instance that never started leaves
// the channel's handler untouched.
ScaleTestProvider::~ScaleTestProvider() {
    if (started_) MethodChannel(kChannel).setApplicationCallHandler({});
}

// Returns an empty list when libserialport cannot enumerate the ports. Its port array ends with a
// null entry, which stops the loop, and the array is freed after the names are copied.
QStringList ScaleTestProvider::listSerialPorts() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return names;
    for (int i = 0; ports[i]; ++i) names << QString::fromLocal8Bit(sp_get_port_name(ports[i]));
    sp_free_port_list(ports);
    return names;
}

// The handler holds only a QPointer, so calls that arrive after the provider is destroyed are
// dropped. Configs load, and saved slots link with auto-zero, before the timers begin.
void ScaleTestProvider::start() {
    started_ = true;
    MethodChannel(kChannel).setApplicationCallHandler(
        [self = QPointer<ScaleTestProvider>(this)](const QString& method, const QVariant& args) {
            if (self) self->_handleChannelCall(method, args);
        });
    loadAndLink(true);
    reconnectTimer_.start();
    dataFlowTimer_.start();
}

// Each slot's disconnect is started without waiting, so it may still run after dispose() returns.
// The inbound handler is cleared straight away.
void ScaleTestProvider::dispose() {
    reconnectTimer_.stop();
    dataFlowTimer_.stop();
    for (int i = 0; i < 3; ++i) startDetached(disconnect(i));
    MethodChannel(kChannel).setApplicationCallHandler({});
    started_ = false;
}

// ---------------------------------------------------------------- configs

bool ScaleTestProvider::_loadConfigs() {
    // The current key holds a JSON list, and only its first three entries are applied, so a
    // shorter list leaves later slots on their defaults. A value that is not a list throws into
    // the catch below, and the load reports false. When neither key is stored, the defaults stay
    // and the load still succeeds.
    try {
        auto& db = DatabaseService::instance();
        if (const auto stored = db.getHardwareConfig(QString::fromLatin1(kConfigKey))) {
            const Json list = parseJson(*stored);
            if (!list.is_array()) throw TypeError(QStringLiteral("Type error: scale configs must be a list"));
            for (size_t i = 0; i < list.size() && i < 3; ++i) scales_[i].config = ScaleConfig::fromJson(list[i]);
        } else if (const auto legacy = db.getHardwareConfig(QString::fromLatin1(kLegacyKey))) {
            Json map = parseJson(*legacy);
            mapread::requireMap(map, "ScaleConfig");
            if (!mapread::present(map, "zero_command_hex")) map["zero_command_hex"] = "AB0001E2408003000000000051";
            if (!mapread::present(map, "tare_command_hex")) map["tare_command_hex"] = "AB0001E2408004000000000052";
            ScaleConfig config = ScaleConfig::fromJson(map);
            config.name = QStringLiteral("Scale 1");
            config.isEnabled = true;
            scales_[0].config = config;
            // Saving under the current key makes the next load take the first branch, so the
            // legacy conversion runs once the save succeeds.
            _saveConfigs();
        }
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error loading scale configs: ") + errorText(e);
        return false;
    }
}

// All three configs are written together as one list. A failure is only printed, so the in-memory
// configs stay changed even when the database keeps the old ones.
void ScaleTestProvider::_saveConfigs() {
    try {
        Json list = Json::array();
        for (const auto& s : scales_) list.push_back(s.config.toJson());
        DatabaseService::instance().saveHardwareConfig(QString::fromLatin1(kConfigKey), dumpJson(list));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error saving scale configs: ") + errorText(e);
    }
}

// When loading fails, nothing is announced and nothing links. Otherwise only enabled slots with
// both a saved address and a saved type are linked, each in its own task started without waiting.
void ScaleTestProvider::loadAndLink(bool autoZero) {
    if (!_loadConfigs()) return;
    notifyListeners();
    for (int i = 0; i < 3; ++i) {
        const ScaleConfig& c = scales_[i].config;
        if (c.isEnabled && c.lastAddress && c.lastType) startDetached(linkAtStart(i, autoZero));
    }
}

// Zeroing happens only after a successful link and a pause of timing_.autoZeroMs. The QPointer
// check after each wait stops the zero if the provider is gone.
QCoro::Task<> ScaleTestProvider::linkAtStart(int index, bool autoZero) {
    QPointer<ScaleTestProvider> self(this);
    const bool linked = co_await autoConnect(index);
    if (!self || !linked || !autoZero) co_return;
    co_await QCoro::sleepFor(ms(timing_.autoZeroMs));
    if (!self) co_return;
    co_await zero(index);
}

// Dumps whatever getAllHardwareConfigs returns as JSON text, which peripheralRows reads back on
// import.
QCoro::Task<QString> ScaleTestProvider::exportPeripheralsConfig() {
    co_return dumpJson(DatabaseService::instance().getAllHardwareConfigs());
}

// Refuses oversized input before parsing and requires a top-level object. Each non-string value is
// replaced by its own JSON text, so every value handed on is a string, e.g. the number 5 becomes
// the string "5" and an object becomes its dumped text.
Json ScaleTestProvider::peripheralRows(const QByteArray& utf8) {
    if (utf8.size() > kMaxPeripheralsFileBytes) throw AppError(QStringLiteral("File too large"));
    Json rows = parseJson(utf8);
    if (!rows.is_object()) throw AppError(QStringLiteral("FormatException: the peripherals file must hold a JSON object"));
    // Values in place: copying into a new object would look each key up again.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (!it->is_string()) *it = it->dump();
    return rows;
}

// Parses on a worker, stores the rows, then disconnects the slots one after another before
// reloading configs and relinking without auto-zero. Any failure is printed and rethrown, and then
// neither the reload nor the notification happens.
QCoro::Task<> ScaleTestProvider::importPeripheralsConfig(QString text) {
    QPointer<ScaleTestProvider> self(this);
    try {
        const QByteArray utf8 = text.toUtf8();
        // A large file parses for a while: not on the UI thread.
        auto read = [utf8] { return peripheralRows(utf8); };
        QCoro::Task<Json> reading = runOnWorker(std::move(read));
        const Json rows = co_await std::move(reading);
        if (!self) co_return;
        DatabaseService::instance().importHardwareConfigs(rows);
        // Each disconnect finishes before the next one starts, and the loop stops if the provider
        // is destroyed in between.
        for (int i = 0; i < 3; ++i) {
            co_await disconnect(i);
            if (!self) co_return;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Import Error: ") + errorText(e);
        throw;
    }
    // Imported configs link without auto-zero, unlike the start-up load.
    loadAndLink(false);
    notifyListeners();
}

// ---------------------------------------------------------------- channel

QCoro::Task<QVariant> ScaleTestProvider::callChannel(QString method, QVariantMap arguments, int limitMs) {
    // The time limit is divided by timing_.channelScale, with the divisor floored at 1 so a zero
    // scale cannot divide by zero. For example, 5000 ms with a scale of 10 becomes 500 ms, and
    // with a scale of 0 stays 5000 ms.
    co_return co_await awaitWithin(MethodChannel(kChannel).invokeMethod(method, arguments),
                                   ms(limitMs / std::max(1, timing_.channelScale)));
}

// Inbound calls carry a 1-based slot. A call with no slot key, or with arguments that are not a
// map, goes to slot 1. A slot sent as a floating-point number, or one that cannot be read as an
// integer, becomes 0 and is dropped, as is anything outside 1 to 3. For example, slot 2 works on
// index 1.
void ScaleTestProvider::_handleChannelCall(const QString& method, const QVariant& arguments) {
    const bool isMap = arguments.typeId() == QMetaType::QVariantMap;
    const QVariantMap map = isMap ? arguments.toMap() : QVariantMap();
    int slot = 1;
    if (isMap && map.contains(QStringLiteral("slot"))) {
        bool ok = false;
        const QVariant v = map.value(QStringLiteral("slot"));
        // A double is refused even when it is a whole number, so 2.0 is dropped while the integer
        // 2 is accepted.
        slot = v.typeId() == QMetaType::Double ? 0 : v.toInt(&ok);
        if (!ok) slot = 0;
    }
    if (slot < 1 || slot > 3) return;
    const int index = slot - 1;
    ScaleConnection& s = scales_[index];
    if (method == QLatin1String("onData")) {
        // Raw bytes may come under the data key or as the whole argument.
        const QVariant data = isMap && map.contains(QStringLiteral("data")) ? map.value(QStringLiteral("data")) : arguments;
        // Listeners are told only when handleData reports a change.
        if (s.handleData(scaleDataBytes(data), Clock::instance().now())) notifyListeners();
    } else if (method == QLatin1String("onAclasData")) {
        if (s.handleAclasData(arguments, Clock::instance().now())) notifyListeners();
    } else if (method == QLatin1String("onAclasStatus")) {
        notifyListeners();
    } else if (method == QLatin1String("onAclasError")) {
        const QVariant e = map.value(QStringLiteral("error"));
        // A missing error text falls back to "Aclas error". Arguments that are not a map also give
        // a null value here.
        onTransportLoss(index, e.isNull() ? QStringLiteral("Aclas error") : e.toString());
    } else if (method == QLatin1String("onDisconnected")) {
        onTransportLoss(index, arguments.isNull() ? QStringLiteral("Native disconnection") : arguments.toString());
    }
}

// Ignored unless the slot was connected or connecting, so repeated loss events log once. It resets
// the link and the live readings but keeps tareWeight, bleDevice and the saved config, unlike
// disconnect(). The reconnect timer relinks the slot later if it is enabled.
void ScaleTestProvider::onTransportLoss(int index, const QString& reason) {
    ScaleConnection& s = scales_[index];
    if (!s.isConnected && !s.isConnecting) return;
    qDebug().noquote() << QStringLiteral("Scale %1 disconnected: %2").arg(index + 1).arg(reason);
    logEvent(QStringLiteral("Disconnected"), QStringLiteral("Reason: ") + reason, index);
    s.isConnected = false;
    s.isConnecting = false;
    s.activeScaleType.reset();
    s.connectedDeviceName.reset();
    s.grossWeight = 0;
    s.rawData.clear();
    s.rxBuffer.clear();
    notifyListeners();
}

// ---------------------------------------------------------------- logging

void ScaleTestProvider::logEvent(const QString& event, const QString& details, std::optional<int> index) {
    // Without an index, the selected slot's details are used. The suffix names the slot and, once
    // a link type is active, its transport details. For example, index 0 named "Scale 1" on UART
    // /dev/ttyS0 at 9600 adds " [Scale 1: Scale 1] [Type: <label>] [Path: /dev/ttyS0, Baud:
    // 9600]".
    const ScaleConnection& s = scales_[index.value_or(selectedScaleIndex_)];
    const ScaleConfig& c = s.config;
    QString suffix = QStringLiteral(" [Scale %1: %2]").arg(s.index + 1).arg(c.name);
    if (s.activeScaleType) {
        suffix += QStringLiteral(" [Type: %1]").arg(scaleTypeLabel(*s.activeScaleType));
        switch (*s.activeScaleType) {
        case ScaleType::usbSerial:
        case ScaleType::aclasUsb:
            suffix += QStringLiteral(" [VID: %1, PID: %2, Model: %3, Address: %4]")
                          .arg(orNull(c.usbVid), orNull(c.usbPid), c.usbModelName, orNull(c.lastAddress));
            break;
        case ScaleType::uart:
        case ScaleType::aclasUart:
            suffix += QStringLiteral(" [Path: %1, Baud: %2]").arg(orNull(c.lastAddress)).arg(c.baudRate);
            break;
        case ScaleType::ble:
        case ScaleType::aclasBle:
        case ScaleType::bluetoothClassic: suffix += QStringLiteral(" [Address: %1]").arg(orNull(c.lastAddress)); break;
        case ScaleType::windowsSerial: break;
        }
    }
    // The entry is stored in the database, then sent to the logger service. A throw from the
    // database skips the logger, and any failure is only printed.
    try {
        HardwareLog row;
        row.dateTime = Clock::instance().now();
        row.deviceType = QStringLiteral("scale");
        row.event = event;
        row.details = details + suffix;
        DatabaseService::instance().insertHardwareLog(row);
        LoggerService::instance().log(QStringLiteral("scale"), event, details + suffix);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Scale log failed: ") + errorText(e);
    }
}

// No slot is passed, so logEvent attaches the details of the currently selected slot.
void ScaleTestProvider::reportError(const QString& message) {
    qDebug().noquote() << QStringLiteral("Scale Error: ") + message;
    logEvent(QStringLiteral("Error"), message);
}

// ---------------------------------------------------------------- links

QCoro::Task<bool> ScaleTestProvider::autoConnect(std::optional<int> index) {
    // Returns whether the slot ends up linked. It returns at once for out-of-range slots, for
    // slots with no saved address or type, and for slots already linked or linking. Otherwise it
    // waits linkStaggerMs plus linkStaggerStepMs per slot index, so index 2 waits two steps longer
    // than index 0.
    QPointer<ScaleTestProvider> self(this);
    const int i = index.value_or(selectedScaleIndex_);
    if (i < 0 || i > 2) co_return false;
    // The receive buffer is cleared even when the call returns early below.
    scales_[i].rxBuffer.clear();
    {
        const ScaleConnection& s = scales_[i];
        if (!s.config.lastAddress || !s.config.lastType || s.isConnected || s.isConnecting) co_return s.isConnected;
    }
    co_await QCoro::sleepFor(ms(timing_.linkStaggerMs + timing_.linkStaggerStepMs * i));
    if (!self) co_return false;
    // Checked again after the wait, since another task may have started or finished linking this
    // slot in the meantime.
    if (scales_[i].isConnected || scales_[i].isConnecting) co_return scales_[i].isConnected;
    const ScaleType type = *scales_[i].config.lastType;
    const QString address = scales_[i].config.lastAddress.value_or(QString());
    // Classic Bluetooth never auto-links. This returns before isConnecting is set, so no status
    // appears.
    if (type == ScaleType::bluetoothClassic) co_return false;

    scales_[i].isConnecting = true;
    scales_[i].connectionStatus = QStringLiteral("Scale %1: Starting background auto-link...").arg(i + 1);
    notifyListeners();
    try {
        switch (type) {
        case ScaleType::windowsSerial:
        case ScaleType::uart: {
            // An empty address skips the port check. A saved port missing from the current listing
            // ends the attempt without trying to open it.
            if (!address.isEmpty() && !portLister_().contains(address)) {
                qDebug().noquote() << QStringLiteral("Scale Slot %1: Port %2 not found in available COM ports. Skipping reconnect.")
                                          .arg(i + 1).arg(address);
                break;
            }
            scales_[i].connectionStatus = type == ScaleType::windowsSerial ? QStringLiteral("Linking COM Port: ") + address
                                                                           : QStringLiteral("Opening UART: ") + address;
            notifyListeners();
            if (type == ScaleType::windowsSerial) co_await connectWindowsSerialScale(address, i);
            else co_await connectUartScale(address, i);
            break;
        }
        // USB serial slots are not linked here, so the call ends with the slot still unlinked.
        case ScaleType::usbSerial: break;
        case ScaleType::ble:
            scales_[i].connectionStatus = QStringLiteral("Re-establishing BLE Session...");
            notifyListeners();
            co_await connectBleScale(address, i);
            break;
        case ScaleType::aclasUart:
            scales_[i].connectionStatus = QStringLiteral("Starting Aclas SDK (UART)");
            notifyListeners();
            co_await connectAclasUartScale(address, i);
            break;
        case ScaleType::aclasUsb: {
            scales_[i].connectionStatus = QStringLiteral("Starting Aclas SDK (USB)");
            notifyListeners();
            bool ok = false;
            // The address holds the Aclas device number as text, as connectAclasUsbScale saves it.
            // Text that is not a number gives device 0, e.g. "3" gives 3 and "abc" gives 0.
            const int n = address.toInt(&ok);
            co_await connectAclasUsbScale(ok ? n : 0, i);
            break;
        }
        case ScaleType::aclasBle:
            scales_[i].connectionStatus = QStringLiteral("Starting Aclas SDK (BLE)");
            notifyListeners();
            co_await connectAclasBleScale(address, i);
            break;
        case ScaleType::bluetoothClassic: break;
        }
    } catch (const std::exception& e) {
        // Failures are printed, not rethrown, so the timer and start-up callers see only the false
        // result.
        if (self) qDebug().noquote() << QStringLiteral("Auto-connect Scale %1 failed: %2").arg(i + 1).arg(errorOf(e));
    }
    if (!self) co_return false;
    scales_[i].isConnecting = false;
    notifyListeners();
    co_return scales_[i].isConnected;
}

// Refuses a port that another slot is linked on, judged by that slot's saved address. It reports
// and throws before this slot is touched. Otherwise the slot is disconnected first, then the
// channel is asked to open the port within 5 s.
QCoro::Task<> ScaleTestProvider::connectWindowsSerialScale(QString port, std::optional<int> index) {
    QPointer<ScaleTestProvider> self(this);
    const int i = index.value_or(selectedScaleIndex_);
    for (const auto& other : scales_) {
        if (other.index != i && other.isConnected && other.config.lastAddress == port) {
            reportError(QStringLiteral("Port %1 is already active on Scale Slot %2").arg(port, QString::number(other.index + 1)));
            throw AppError(QStringLiteral("Port %1 is already in use by another scale slot.").arg(port));
        }
    }
    co_await disconnect(i);
    if (!self) co_return;
    scales_[i].isConnecting = true;
    scales_[i].connectionStatus = QStringLiteral("Initializing Windows Serial on %1...").arg(port);
    notifyListeners();
    // The exception is held so that the cleanup below runs on success and failure alike before it
    // is rethrown.
    std::exception_ptr failure;
    try {
        QVariantMap args;
        args.insert(QStringLiteral("path"), port);
        args.insert(QStringLiteral("baudRate"), scales_[i].config.baudRate);
        args.insert(QStringLiteral("slot"), i + 1);
        const QVariant reply = co_await callChannel(QStringLiteral("connectWindowsSerial"), args, 5000);
        if (!self) co_return;
        // Only a boolean true reply counts; any other value, including a true-looking number, is a
        // failure.
        if (!(reply.typeId() == QMetaType::Bool && reply.toBool()))
            throw AppError(QStringLiteral("Windows Serial Connection Failed"));
        ScaleConnection& s = scales_[i];
        s.connectionStatus = QStringLiteral("Connected. Starting data stream...");
        notifyListeners();
        s.isConnected = true;
        s.activeScaleType = ScaleType::windowsSerial;
        s.connectedDeviceName = port;
        s.config.lastAddress = port;
        s.config.lastType = ScaleType::windowsSerial;
        s.config.lastSeen = Clock::instance().now();
        _saveConfigs();
        logEvent(QStringLiteral("Connected"), QStringLiteral("Windows Serial: %1 @ %2").arg(port).arg(s.config.baudRate), i);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    scales_[i].isConnecting = false;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

// UART links reuse the Windows serial path, so the slot is saved and shown as windowsSerial.
QCoro::Task<> ScaleTestProvider::connectUartScale(QString port, int index) {
    co_await connectWindowsSerialScale(port, index);
}

// Shared by the three Aclas transports. A linked slot is first released, with a status text and a
// pause of releasePauseMs. Then the channel's connectAclas call probes the device within limitMs.
// The reply must be boolean true, and on success the slot records its type and saved address and
// switches its parsing to aclas.
QCoro::Task<> ScaleTestProvider::connectAclas(int i, ScaleType type, QVariantMap arguments, QString savedAddress,
                                              QString probe, QString release, int releasePauseMs, int limitMs,
                                              QString failureText, QString success, QString deviceName,
                                              QString logText) {
    QPointer<ScaleTestProvider> self(this);
    scales_[i].isConnecting = true;
    std::exception_ptr failure;
    try {
        if (scales_[i].isConnected) {
            scales_[i].connectionStatus = release;
            notifyListeners();
            co_await disconnect(i);
            if (!self) co_return;
            co_await QCoro::sleepFor(ms(releasePauseMs));
            if (!self) co_return;
        }
        scales_[i].connectionStatus = probe;
        notifyListeners();
        arguments.insert(QStringLiteral("slot"), i + 1);
        const QVariant reply = co_await callChannel(QStringLiteral("connectAclas"), arguments, limitMs);
        if (!self) co_return;
        if (!(reply.typeId() == QMetaType::Bool && reply.toBool())) throw AppError(failureText);
        ScaleConnection& s = scales_[i];
        s.connectionStatus = success;
        notifyListeners();
        s.isConnected = true;
        s.activeScaleType = type;
        s.connectedDeviceName = deviceName;
        s.config.lastAddress = savedAddress;
        s.config.lastType = type;
        s.config.parsingMethod = ScaleParsingMethod::aclas;
        s.config.lastSeen = Clock::instance().now();
        _saveConfigs();
        logEvent(QStringLiteral("Connected"), logText, i);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    scales_[i].isConnecting = false;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

// The device number doubles as the saved address, which autoConnect parses back.
QCoro::Task<> ScaleTestProvider::connectAclasUsbScale(int n, int index) {
    QVariantMap args;
    args.insert(QStringLiteral("type"), QStringLiteral("usb"));
    args.insert(QStringLiteral("index"), n);
    co_await connectAclas(index, ScaleType::aclasUsb, args,
                          QString::number(n), QStringLiteral("Probing Aclas USB device #%1...").arg(n),
                          QStringLiteral("Releasing previous hardware handle..."), 500, 5000,
                          QStringLiteral("Aclas USB Connection Failed"), QStringLiteral("USB Driver attached. Polling..."),
                          QStringLiteral("Aclas USB Scale #%1").arg(n), QStringLiteral("Aclas USB Scale index: %1").arg(n));
}

QCoro::Task<> ScaleTestProvider::connectAclasUartScale(QString port, int index) {
    QVariantMap args;
    args.insert(QStringLiteral("type"), QStringLiteral("uart"));
    args.insert(QStringLiteral("path"), port);
    args.insert(QStringLiteral("baudRate"), scales_[index].config.baudRate);
    co_await connectAclas(index, ScaleType::aclasUart, args,
                          port, QStringLiteral("Starting Aclas SDK (UART: %1)...").arg(port),
                          QStringLiteral("Closing previous session..."), 500, 5000,
                          QStringLiteral("Aclas UART Connection Failed"), QStringLiteral("Hardware handshake successful"),
                          QStringLiteral("Aclas UART: ") + port, QStringLiteral("Aclas UART: ") + port);
}

// BLE gets twice the release pause and twice the limit of the other Aclas transports: 1000 ms and
// 10000 ms.
QCoro::Task<> ScaleTestProvider::connectAclasBleScale(QString address, int index) {
    QVariantMap args;
    args.insert(QStringLiteral("type"), QStringLiteral("ble"));
    args.insert(QStringLiteral("address"), address);
    co_await connectAclas(index, ScaleType::aclasBle, args,
                          address, QStringLiteral("Connecting Aclas BLE: %1...").arg(address),
                          QStringLiteral("Terminating previous BLE session..."), 1000, 10000,
                          QStringLiteral("Aclas Bluetooth Connection Failed"),
                          QStringLiteral("BLE Session established. Waiting for packets..."),
                          QStringLiteral("Aclas Bluetooth: ") + address, QStringLiteral("Aclas Bluetooth Scale: ") + address);
}

// The client is held in a local shared_ptr, so it outlives the awaits even if ble_ changes in the
// meantime. A previous BLE link is closed first, with a one-second pause. On failure the error is
// logged as a timeout or an exception, the slot is disconnected, and the exception is rethrown.
QCoro::Task<> ScaleTestProvider::connectBleScale(QString deviceId, int i, QString advertisedName) {
    QPointer<ScaleTestProvider> self(this);
    std::shared_ptr<ScaleBleClient> client = ble_;
    scales_[i].isConnecting = true;
    std::exception_ptr failure;
    bool timedOut = false;
    QString errorMessage;
    try {
        if (scales_[i].isConnected && scales_[i].bleDevice) {
            scales_[i].connectionStatus = QStringLiteral("Disconnecting from %1...")
                                              .arg(scales_[i].connectedDeviceName.value_or(QStringLiteral("previous device")));
            notifyListeners();
            co_await disconnect(i);
            if (!self) co_return;
            co_await QCoro::sleepFor(ms(1000));
            if (!self) co_return;
        }
        scales_[i].connectionStatus = QStringLiteral("Initializing BLE connection...");
        notifyListeners();
        // Recorded before connecting, so that the disconnect on failure can release this device.
        scales_[i].bleDevice = deviceId;
        scales_[i].connectionStatus =
            QStringLiteral("Connecting to %1...").arg(advertisedName.isEmpty() ? deviceId : advertisedName);
        notifyListeners();
        // A copy, so edits to the slot's BLE settings during the connect do not reach this
        // attempt.
        const BleScaleConfig config = scales_[i].config.bleConfig;
        co_await client->connect(deviceId, config);
        if (!self) co_return;
        ScaleConnection& s = scales_[i];
        s.isConnected = true;
        s.activeScaleType = ScaleType::ble;
        s.connectedDeviceName = advertisedName.isEmpty() ? deviceId : advertisedName;
        s.config.lastAddress = deviceId;
        s.config.lastType = ScaleType::ble;
        s.config.lastSeen = Clock::instance().now();
        _saveConfigs();
        logEvent(QStringLiteral("Connected"), QStringLiteral("BLE: ") + deviceId, i);
    } catch (const BleTimeoutError&) {
        failure = std::current_exception();
        timedOut = true;
    } catch (const std::exception& e) {
        failure = std::current_exception();
        errorMessage = errorText(e);
    }
    if (!self) co_return;
    if (failure) {
        logEvent(QStringLiteral("Error"), timedOut ? QStringLiteral("BLE connection timeout: ") + deviceId
                                                   : QStringLiteral("BLE connection exception: ") + errorMessage, i);
        co_await disconnect(i);
        if (!self) co_return;
    }
    scales_[i].isConnecting = false;
    notifyListeners();
    if (failure) std::rethrow_exception(failure);
}

// Out-of-range slots are ignored. Flags are cleared and the disconnect is logged before anything
// is awaited. Then any BLE device is released and the channel's disconnect is sent, for every slot
// type, with a 2 s limit. Failures of both are swallowed, so unless the provider is destroyed the
// slot ends fully reset, tare included.
QCoro::Task<> ScaleTestProvider::disconnect(int i) {
    QPointer<ScaleTestProvider> self(this);
    if (i < 0 || i > 2) co_return;
    std::shared_ptr<ScaleBleClient> client = ble_;
    {
        ScaleConnection& s = scales_[i];
        s.isConnecting = false;
        s.isDataFlowing = false;
        s.parseError = false;
        // Logged only if the slot was linked, so disconnecting an idle slot leaves no entry.
        if (s.isConnected) logEvent(QStringLiteral("Disconnected"), QStringLiteral("Manual disconnect or mode switch"), i);
    }
    if (const auto device = scales_[i].bleDevice) {
        try {
            co_await client->disconnect(*device);
        } catch (...) {
        }
        if (!self) co_return;
        scales_[i].bleDevice.reset();
    }
    try {
        QVariantMap args;
        args.insert(QStringLiteral("slot"), i + 1);
        co_await callChannel(QStringLiteral("disconnect"), args, 2000);
    } catch (...) {
    }
    if (!self) co_return;
    ScaleConnection& s = scales_[i];
    s.isConnected = false;
    s.activeScaleType.reset();
    s.connectedDeviceName.reset();
    s.grossWeight = 0;
    s.tareWeight = 0;
    s.rawData.clear();
    s.isStable = false;
    s.rxBuffer.clear();
    notifyListeners();
}

// Acts on the selected slot. After disconnecting, it clears the saved address, type, USB identity
// and last-seen time, and keeps the name, enabled state, parsing and commands. Without an address,
// the reconnect timer skips the slot.
QCoro::Task<> ScaleTestProvider::forgetDevice() {
    QPointer<ScaleTestProvider> self(this);
    const int i = selectedScaleIndex_;
    co_await disconnect(i);
    if (!self) co_return;
    ScaleConfig& c = scales_[i].config;
    c.lastAddress.reset();
    c.lastType.reset();
    c.usbVid.reset();
    c.usbPid.reset();
    c.lastSeen.reset();
    c.usbSerialNumber.clear();
    c.usbDeviceName.clear();
    c.usbModelName.clear();
    _saveConfigs();
    logEvent(QStringLiteral("Config"), QStringLiteral("Scale configuration cleared/forgotten"), i);
    notifyListeners();
}

// The system listing comes first, and a listing failure is swallowed. Nine fixed device paths are
// then appended where missing, so the list always offers them. There is no suspension point, so
// the scan completes within the call.
QCoro::Task<> ScaleTestProvider::scanUartPorts() {
    isScanningUart_ = true;
    uartPorts_.clear();
    notifyListeners();
    try {
        uartPorts_ = portLister_();
    } catch (...) {
    }
    for (const char* name : {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4", "/dev/ttyACM0",
                             "/dev/ttyACM1", "/dev/ttyUSB0", "/dev/ttyUSB1"}) {
        const QString n = QString::fromLatin1(name);
        if (!uartPorts_.contains(n)) uartPorts_ << n;
    }
    isScanningUart_ = false;
    notifyListeners();
    co_return;
}

// ---------------------------------------------------------------- timers

void ScaleTestProvider::_reconnectTick() {
    // Runs every 10 s. It starts a link attempt, without waiting, for each enabled slot that is
    // idle and has a saved address and type.
    for (int i = 0; i < 3; ++i) {
        const ScaleConnection& s = scales_[i];
        if (s.isConnected || s.isConnecting || !s.config.isEnabled || !s.config.lastAddress || !s.config.lastType) continue;
        startDetached(autoConnect(i));
    }
}

void ScaleTestProvider::_checkDataFlow() {
    const DateTime now = Clock::instance().now();
    const auto wholeSecondsSince = [&](const DateTime& t) { return (now.microsSinceEpoch() - t.microsSinceEpoch()) / 1000000; };
    for (int i = 0; i < 3; ++i) {
        ScaleConnection& s = scales_[i];
        if (!s.isConnected) continue;
        if (s.isDataFlowing && s.lastDataTime) {
            if (wholeSecondsSince(*s.lastDataTime) > 5) {
                s.isDataFlowing = false;
                notifyListeners();
            }
        } else if (!s.isDataFlowing && s.config.isEnabled) {
            // lastSeen is set when a link succeeds, so this measures from the link when no data
            // has arrived since.
            const std::optional<DateTime> since = s.config.lastSeen ? s.config.lastSeen : s.lastDataTime;
            if (since && wholeSecondsSince(*since) > 20) {
                reportError(QStringLiteral("Data timeout (20s) on Scale %1 (%2). Forcing reset for auto-reconnect.")
                                .arg(i + 1).arg(s.config.name));
                startDetached(disconnect(i));
            }
        }
    }
}

// ---------------------------------------------------------------- settings

void ScaleTestProvider::setSelectedScaleIndex(int i) {
    // Ignored outside 0 to 2. Selecting an enabled slot that is neither receiving data nor linking
    // also retries it: a linked slot is disconnected and relinked, and an unlinked one is
    // auto-linked.
    if (i < 0 || i > 2) return;
    selectedScaleIndex_ = i;
    ScaleConnection& s = scales_[i];
    s.rxBuffer.clear();
    if (s.config.isEnabled && !s.isDataFlowing && !s.isConnecting) {
        if (s.isConnected) {
            // self and slot are parameters, not captures, so they live in the coroutine frame
            // after the lambda object is gone.
            auto relink = [](QPointer<ScaleTestProvider> self, int slot) -> QCoro::Task<> {
                co_await self->disconnect(slot);
                if (self) co_await self->autoConnect(slot);
            };
            startDetached(relink(this, i));
        } else {
            startDetached(autoConnect(i));
        }
    }
    notifyListeners();
}

// Disabling disconnects at once. Enabling only saves, and the reconnect timer links the slot on a
// later tick if it has a saved address and type.
void ScaleTestProvider::setScaleEnabled(int i, bool on) {
    if (i < 0 || i > 2) return;
    scales_[i].config.isEnabled = on;
    if (!on) startDetached(disconnect(i));
    _saveConfigs();
    notifyListeners();
}

void ScaleTestProvider::setScaleName(int i, const QString& name) {
    if (i < 0 || i > 2) return;
    scales_[i].config.name = name;
    _saveConfigs();
    notifyListeners();
}

// Each setter edits the selected slot's config, runs EXTRA, saves and notifies. Baud rate and
// parsing changes also clear the receive buffer, so bytes read under the old settings are not
// parsed under the new ones.
#define SCALE_SETTER(NAME, TYPE, FIELD, EXTRA) \
    void ScaleTestProvider::NAME(TYPE value) {  \
        ScaleConnection& s = scales_[selectedScaleIndex_]; \
        s.config.FIELD = value;                 \
        EXTRA;                                  \
        _saveConfigs();                         \
        notifyListeners();                      \
    }
SCALE_SETTER(setBaudRate, int, baudRate, s.rxBuffer.clear())
SCALE_SETTER(setParsingMethod, ScaleParsingMethod, parsingMethod, s.rxBuffer.clear())
SCALE_SETTER(setTerminatorHex, const QString&, terminatorHex, )
SCALE_SETTER(setCustomRegex, const QString&, customRegex, )
SCALE_SETTER(setCustomReplacePattern, const QString&, customReplacePattern, )
SCALE_SETTER(setCustomReplaceWith, const QString&, customReplaceWith, )
SCALE_SETTER(setTareCommandHex, const QString&, tareCommandHex, )
SCALE_SETTER(setIsTareCommandHex, bool, isTareCommandHex, )
SCALE_SETTER(setZeroCommandHex, const QString&, zeroCommandHex, )
SCALE_SETTER(setIsZeroCommandHex, bool, isZeroCommandHex, )
SCALE_SETTER(updateBleConfig, const BleScaleConfig&, bleConfig, )
#undef SCALE_SETTER

void ScaleTestProvider::setTareCommandAscii(const QString& text) { setTareCommandHex(asciiToHex(text)); }
// Text is converted to hex before it is stored; the hex flag is left as it is.
void ScaleTestProvider::setZeroCommandAscii(const QString& text) { setZeroCommandHex(asciiToHex(text)); }

// In text mode, the stored hex is shown converted back to text.
QString ScaleTestProvider::tareCommandDisplay() const {
    return isTareCommandHex() ? tareCommandHex() : hexToDisplayText(tareCommandHex());
}
QString ScaleTestProvider::zeroCommandDisplay() const {
    return isZeroCommandHex() ? zeroCommandHex() : hexToDisplayText(zeroCommandHex());
}

// Sets the selected slot's BLE service, weight and write UUIDs for a known profile; ADAM EQUIPMENT
// leaves the write UUID unchanged. Some profiles also set zero or tare commands, and the rest keep
// them. An unknown name changes nothing but is still saved and announced.
void ScaleTestProvider::applyBleProfile(const QString& profile) {
    ScaleConfig& c = scales_[selectedScaleIndex_].config;
    BleScaleConfig& b = c.bleConfig;
    const auto set = [&](const char* service, const char* weight, const char* write) {
        b.serviceUuid = QString::fromLatin1(service);
        b.weightCharacteristicUuid = QString::fromLatin1(weight);
        if (write) b.writeCharacteristicUuid = QString::fromLatin1(write);
    };
    // Stores the zero command with the hex flag off, so it shows in text form.
    const auto zeroAsChars = [&] {
        c.zeroCommandHex = QStringLiteral("5A");
        c.isZeroCommandHex = false;
    };
    if (profile == QLatin1String("PS6")) {
        set("fff0", "fff1", "fff2");
        c.zeroCommandHex = QStringLiteral("AB0001E2408003000000000051");
        c.isZeroCommandHex = true;
        c.tareCommandHex = QStringLiteral("AB0001E2408004000000000052");
        c.isTareCommandHex = true;
    } else if (profile == QLatin1String("OCS")) {
        set("ffe0", "ffe1", "ffe2");
    } else if (profile == QLatin1String("SENSODROID")) {
        set("ff12", "ff02", "ff01");
        zeroAsChars();
    } else if (profile == QLatin1String("T-SCALE")) {
        set("fff0", "fff1", "fff1");
        zeroAsChars();
    } else if (profile == QLatin1String("ADAM EQUIPMENT")) {
        set("0000ff10-0000-1000-8000-00805f9b34fb", "0000ff11-0000-1000-8000-00805f9b34fb", nullptr);
        zeroAsChars();
    } else if (profile == QLatin1String("ZHENG FENG")) {
        set("fee0", "fee1", "fee2");
        c.zeroCommandHex = QStringLiteral("01");
        c.isZeroCommandHex = true;
    } else if (profile == QLatin1String("DIBAL")) {
        set("fff0", "fff1", "fff2");
    } else if (profile == QLatin1String("G-WEIGHT")) {
        set("ffe0", "ffe1", "ffe3");
    } else if (profile == QLatin1String("ISSC (DEFAULT)")) {
        set("49535343-fe7d-4ae5-8fa9-9fafd205e455", "49535343-1e4d-4bd9-ba61-23c647249616",
            "49535343-8b41-4350-a12b-d8137b92d0bd");
    }
    _saveConfigs();
    notifyListeners();
}

void ScaleTestProvider::clearReceivedData() {
    scales_[selectedScaleIndex_].receivedData.clear();
    notifyListeners();
}

// ---------------------------------------------------------------- tare and zero

QCoro::Task<> ScaleTestProvider::tare(std::optional<int> index) { co_await tareOrZero(index, false); }
// Tare and zero differ only in the command chosen and in what happens to tareWeight.
QCoro::Task<> ScaleTestProvider::zero(std::optional<int> index) { co_await tareOrZero(index, true); }

// Aclas and Windows serial slots ask the channel, with a 3 s limit. Other linked slots send the
// configured command bytes when they are usable. An unlinked slot, or one with an unusable
// command, gets a software tare. Any failure is reported and falls back to the software tare, so a
// gross of 1.2 leaves tareWeight at 1.2.
QCoro::Task<> ScaleTestProvider::tareOrZero(std::optional<int> index, bool isZero) {
    QPointer<ScaleTestProvider> self(this);
    const int i = index.value_or(selectedScaleIndex_);
    if (i < 0 || i > 2) co_return;
    scales_[i].rxBuffer.clear();
    // Records the current gross weight as the tare; zero uses it too when no hardware command
    // applies.
    const auto software = [this, i] { scales_[i].tareWeight = scales_[i].grossWeight; };
    const std::optional<ScaleType> type = scales_[i].activeScaleType;
    QString error;
    try {
        if (type == ScaleType::aclasUsb || type == ScaleType::aclasUart || type == ScaleType::aclasBle ||
            type == ScaleType::windowsSerial) {
            QVariantMap args;
            args.insert(QStringLiteral("slot"), i + 1);
            co_await callChannel(isZero ? QStringLiteral("zero") : QStringLiteral("tare"), args, 3000);
            if (!self) co_return;
            // A channel zero clears the tare, while an Aclas tare leaves tareWeight as it was.
            if (isZero) scales_[i].tareWeight = 0;
            // The serial channel sends nothing to the scale, so a tare is kept here.
            else if (type == ScaleType::windowsSerial) software();
        } else if (!scales_[i].isConnected) {
            software();
        } else {
            const ScaleConfig& c = scales_[i].config;
            const QString hex = isZero ? c.zeroCommandHex : c.tareCommandHex;
            const QByteArray bytes = hexToBytes(hex);
            // A command needs non-empty hex that decodes to bytes, and on BLE it also needs a
            // write characteristic.
            const bool usable = !hex.isEmpty() && !bytes.isEmpty() &&
                                (type != ScaleType::ble || c.bleConfig.writeCharacteristicUuid.has_value());
            if (!usable) {
                software();
            } else {
                co_await _sendCommand(bytes, i);
                if (!self) co_return;
                scales_[i].tareWeight = 0;
                logEvent(QStringLiteral("Command"), isZero ? QStringLiteral("Hardware Zero sent") : QStringLiteral("Hardware Tare sent"), i);
            }
        }
    } catch (const std::exception& e) {
        error = errorOf(e);
    }
    if (!self) co_return;
    if (!error.isNull()) {
        reportError((isZero ? QStringLiteral("Zero command failed: ") : QStringLiteral("Tare command failed: ")) + error);
        software();
    }
    notifyListeners();
}

// Does nothing for an unlinked slot. Serial slots write through the channel's writeBytes call with
// no time limit. BLE slots write through the client when a device and a write characteristic
// exist. Other types send nothing, and errors are only printed.
QCoro::Task<> ScaleTestProvider::_sendCommand(QByteArray bytes, int i) {
    try {
        const ScaleConnection& s = scales_[i];
        if (!s.isConnected) co_return;
        if (s.activeScaleType == ScaleType::windowsSerial || s.activeScaleType == ScaleType::usbSerial) {
            QVariantMap args;
            args.insert(QStringLiteral("bytes"), bytes);
            args.insert(QStringLiteral("slot"), i + 1);
            co_await MethodChannel(kChannel).invokeMethod(QStringLiteral("writeBytes"), args);
        } else if (s.activeScaleType == ScaleType::ble && s.bleDevice && s.config.bleConfig.writeCharacteristicUuid) {
            std::shared_ptr<ScaleBleClient> client = ble_;
            co_await client->write(*s.bleDevice, s.config.bleConfig, bytes);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Send Command Error (Scale %1): %2").arg(i + 1).arg(errorOf(e));
    }
}
