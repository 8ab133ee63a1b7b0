#pragma once
#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "services/devices/scale_config.h"
#include "services/devices/scale_pattern.h"
#include "support/date_time.h"

// The live state of one scale slot. The screens read its fields; the scale service writes them.
class ScaleConnection {
public:
    ScaleConnection() = default;
    explicit ScaleConnection(int index, ScaleConfig config = {}) : index(index), config(std::move(config)) {}

    int index = 0;  // slot number minus 1
    ScaleConfig config;
    bool isConnected = false;
    bool isConnecting = false;
    std::optional<QString> connectionStatus;
    std::optional<QString> connectedDeviceName;
    std::optional<ScaleType> activeScaleType;
    bool isDataFlowing = false;
    std::optional<DateTime> lastDataTime;
    std::optional<DateTime> lastNotifyTime;
    bool parseError = false;
    double grossWeight = 0;
    double tareWeight = 0;
    QString rawData;
    QStringList receivedData;  // newest first
    bool isStable = false;
    int decimals = 3;
    QByteArray rxBuffer;
    std::optional<QString> bleDevice;  // identifier of the Bluetooth LE device of the link

    // grossWeight - tareWeight within -99.9 .. 999.9 kg.
    double netWeight() const;

    // One delivery of serial bytes: frames it at the terminator and processes every frame.
    // True when a frame asks the listeners to be told (a change, or the 100 ms interval).
    bool handleData(const QByteArray& data, const DateTime& now);
    // One "onAclasData" map; always asks to notify unless the argument is not a map.
    bool handleAclasData(const QVariant& arguments, const DateTime& now);

    static constexpr int kBufferLimit = 1024;
    static constexpr int kLogLimit = 100;

private:
    bool processFrame(const char* bytes, qsizetype size, const DateTime& now);
    const ScalePattern& patternFor(const QString& text, std::unique_ptr<ScalePattern>& cache);
    void addLogLine(const QString& text, const DateTime& now);

    std::unique_ptr<ScalePattern> weightPattern_;   // compiled again only when its text changes
    std::unique_ptr<ScalePattern> replacePattern_;
    qint64 stampSecond_ = -1;
    QString stamp_;  // "[hh:mm:ss] " of stampSecond_
};

// Bytes of an "onData" value: a byte list as it is, a list of integers by their low 8 bits,
// anything else as the low 8 bits of the UTF-16 units of its text form.
QByteArray scaleDataBytes(const QVariant& data);
