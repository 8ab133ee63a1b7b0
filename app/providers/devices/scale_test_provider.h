#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "services/devices/scale_ble_client.h"
#include "services/devices/scale_config.h"
#include "services/devices/scale_connection.h"

// The one state object through which the system weighs: three scale slots, one selected. It
// links each slot to its scale over the scale channel (or Bluetooth LE), links it again when it
// drops, watches the data flow, turns received bytes into a live weight, and keeps every slot's
// saved settings in "hardware_configs". Every change is followed by `changed`; a steady weight
// tells at most ten times a second per slot. Lives on the UI thread.
class ScaleTestProvider : public QObject {
    Q_OBJECT
public:
    explicit ScaleTestProvider(QObject* parent = nullptr);
    ~ScaleTestProvider() override;
    // The process-wide state object, made and started the first time it is read.
    static ScaleTestProvider& instance();

    // Waits the tests may shorten.
    struct Timing {
        int autoZeroMs = 2000;        // after a start-up link
        int linkStaggerMs = 50;       // autoConnect waits this plus step x slot index
        int linkStaggerStepMs = 100;
        int channelScale = 1;         // divides the channel time limits
    };
    void setTiming(Timing timing) { timing_ = timing; }
    // The serial port names the serial-port library lists (tests add pseudo-terminals).
    void setPortLister(std::function<QStringList()> lister) { portLister_ = std::move(lister); }
    static QStringList listSerialPorts();
    void setBleClient(std::shared_ptr<ScaleBleClient> client) { ble_ = std::move(client); }

    // Loads the slots, starts the reconnect timer (10 s) and the data-flow monitor (2 s) and
    // handles the scale channel's calls.
    void start();
    void dispose();

    // ---- State ----
    const std::array<ScaleConnection, 3>& scales() const { return scales_; }
    const std::array<ScaleConnection, 3>& connections() const { return scales_; }
    const ScaleConnection& scale(int index) const { return scales_.at(index); }
    int selectedScaleIndex() const { return selectedScaleIndex_; }
    const QStringList& uartPorts() const { return uartPorts_; }
    bool isScanningUart() const { return isScanningUart_; }

    // The selected slot's.
    const ScaleConnection& selected() const { return scales_[selectedScaleIndex_]; }
    double netWeight() const { return selected().netWeight(); }
    bool isConnected() const { return selected().isConnected; }
    bool isConnecting() const { return selected().isConnecting; }
    bool isStable() const { return selected().isStable; }
    bool isDataFlowing() const { return selected().isDataFlowing; }
    int decimals() const { return selected().decimals; }
    std::optional<ScaleType> activeScaleType() const { return selected().activeScaleType; }
    std::optional<QString> connectionStatus() const { return selected().connectionStatus; }
    std::optional<QString> connectedDeviceName() const { return selected().connectedDeviceName; }
    const QString& rawData() const { return selected().rawData; }
    const QStringList& receivedData() const { return selected().receivedData; }
    ScaleParsingMethod parsingMethod() const { return selected().config.parsingMethod; }
    int baudRate() const { return selected().config.baudRate; }
    const QString& terminatorHex() const { return selected().config.terminatorHex; }
    const QString& customRegex() const { return selected().config.customRegex; }
    const QString& customReplacePattern() const { return selected().config.customReplacePattern; }
    const QString& customReplaceWith() const { return selected().config.customReplaceWith; }
    const QString& tareCommandHex() const { return selected().config.tareCommandHex; }
    const QString& zeroCommandHex() const { return selected().config.zeroCommandHex; }
    bool isTareCommandHex() const { return selected().config.isTareCommandHex; }
    bool isZeroCommandHex() const { return selected().config.isZeroCommandHex; }
    const BleScaleConfig& bleConfig() const { return selected().config.bleConfig; }
    QString tareCommandDisplay() const;
    QString zeroCommandDisplay() const;

    // ---- Links ----
    QCoro::Task<bool> autoConnect(std::optional<int> index = std::nullopt);
    QCoro::Task<> connectWindowsSerialScale(QString port, std::optional<int> index = std::nullopt);
    QCoro::Task<> connectUartScale(QString port, int index);
    QCoro::Task<> connectAclasUsbScale(int deviceNumber, int index);
    QCoro::Task<> connectAclasUartScale(QString port, int index);
    QCoro::Task<> connectAclasBleScale(QString address, int index);
    QCoro::Task<> connectBleScale(QString deviceId, int index, QString advertisedName = {});
    QCoro::Task<> disconnect(int index);
    QCoro::Task<> forgetDevice();
    QCoro::Task<> scanUartPorts();

    // ---- Settings ----
    void setSelectedScaleIndex(int index);
    void setScaleEnabled(int index, bool on);
    void setScaleName(int index, const QString& name);
    void setBaudRate(int baud);
    void setParsingMethod(ScaleParsingMethod method);
    void setTerminatorHex(const QString& hex);
    void setCustomRegex(const QString& pattern);
    void setCustomReplacePattern(const QString& pattern);
    void setCustomReplaceWith(const QString& text);
    void setTareCommandHex(const QString& hex);
    void setTareCommandAscii(const QString& text);
    void setIsTareCommandHex(bool on);
    void setZeroCommandHex(const QString& hex);
    void setZeroCommandAscii(const QString& text);
    void setIsZeroCommandHex(bool on);
    void updateBleConfig(const BleScaleConfig& config);
    void applyBleProfile(const QString& profile);
    void clearReceivedData();

    // ---- Weighing ----
    QCoro::Task<> tare(std::optional<int> index = std::nullopt);
    QCoro::Task<> zero(std::optional<int> index = std::nullopt);

    // ---- Peripherals file ----
    QCoro::Task<QString> exportPeripheralsConfig();
    // Replaces the stored configurations by the file's; the file is read on a worker.
    QCoro::Task<> importPeripheralsConfig(QString text);
    // Larger peripherals files are refused before they are read ("File too large").
    static constexpr qint64 kMaxPeripheralsFileBytes = 1024 * 1024;
    // The file's members as stored rows (texts as they are, other values as JSON text).
    static Json peripheralRows(const QByteArray& utf8);

    // ---- What the timers and the channel drive (public for tests) ----
    void _handleChannelCall(const QString& method, const QVariant& arguments);
    void _checkDataFlow();
    void _reconnectTick();
    // Loads "scale_configs_v4" (or the legacy record); false when the load stopped on a failure.
    bool _loadConfigs();
    void _saveConfigs();
    QCoro::Task<> _sendCommand(QByteArray bytes, int index);

    static constexpr const char* kConfigKey = "scale_configs_v4";
    static constexpr const char* kLegacyKey = "scale_config_v3";

signals:
    void changed();

private:
    ScaleConnection& slotAt(std::optional<int> index) { return scales_[index.value_or(selectedScaleIndex_)]; }
    void notifyListeners() { emit changed(); }
    void loadAndLink(bool autoZero);
    QCoro::Task<> linkAtStart(int index, bool autoZero);
    QCoro::Task<> connectAclas(int index, ScaleType type, QVariantMap arguments, QString savedAddress, QString probe,
                               QString release, int releasePauseMs, int limitMs, QString failure, QString success,
                               QString deviceName, QString logText);
    QCoro::Task<> tareOrZero(std::optional<int> index, bool isZero);
    QCoro::Task<QVariant> callChannel(QString method, QVariantMap arguments, int limitMs);
    void onTransportLoss(int index, const QString& reason);
    void logEvent(const QString& event, const QString& details, std::optional<int> index = std::nullopt);
    void reportError(const QString& message);

    std::array<ScaleConnection, 3> scales_;
    int selectedScaleIndex_ = 0;
    QStringList uartPorts_;
    bool isScanningUart_ = false;
    QTimer reconnectTimer_;
    QTimer dataFlowTimer_;
    Timing timing_;
    std::function<QStringList()> portLister_;
    std::shared_ptr<ScaleBleClient> ble_;
    bool started_ = false;
};
