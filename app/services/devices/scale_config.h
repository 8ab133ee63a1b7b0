#pragma once
#include <QString>
#include <optional>

#include "models/printer_config.h"
#include "support/date_time.h"
#include "support/json.h"

// How a scale slot is reached; stored by index.
enum class ScaleType { uart, windowsSerial, usbSerial, bluetoothClassic, ble, aclasUart, aclasUsb, aclasBle };
QString scaleTypeLabel(ScaleType type);
constexpr int kScaleTypeCount = 8;

// Which weight pattern is read out of a frame; stored by index.
enum class ScaleParsingMethod {
    method1, method2, method3, method4, method5, method6, method7, method8,
    method9, method10, method11, method12, method13, method14, method15, aclas
};
constexpr int kScaleParsingMethodCount = 16;
QString parsingMethodLabel(ScaleParsingMethod method);
// The method's own pattern (method15's is never used; aclas has the empty pattern).
QString parsingMethodPattern(ScaleParsingMethod method);

// Bluetooth LE settings of one scale slot.
class BleScaleConfig {
public:
    QString serviceUuid = QStringLiteral("49535343-fe7d-4ae5-8fa9-9fafd205e455");
    QString weightCharacteristicUuid = QStringLiteral("49535343-1e4d-4bd9-ba61-23c647249616");
    std::optional<QString> readCharacteristicUuid;
    std::optional<QString> writeCharacteristicUuid;  // none: tare and zero are done in software
    bool enableNotifications = true;
    int mtuSize = 23;

    // Missing or null keys take the defaults; a value of the wrong kind throws TypeError.
    static BleScaleConfig fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const BleScaleConfig&) const = default;
};

// One scale slot's saved settings (a member of "scale_configs_v4").
class ScaleConfig {
public:
    ScaleConfig(QString name = QStringLiteral("Scale 1"), bool isEnabled = false)
        : name(std::move(name)), isEnabled(isEnabled) {}

    QString name;
    ScaleParsingMethod parsingMethod = ScaleParsingMethod::method1;
    QString customRegex = QStringLiteral("(-?\\d+\\.?\\d*)");
    QString customReplacePattern;
    QString customReplaceWith;
    QString terminatorHex = QStringLiteral("0A");
    BleScaleConfig bleConfig;
    std::optional<QString> lastAddress;
    std::optional<ScaleType> lastType;
    int baudRate = 9600;
    std::optional<qint64> usbVid;
    std::optional<qint64> usbPid;
    QString usbSerialNumber;
    QString usbDeviceName;
    QString usbModelName;
    UsbIdentificationMethod usbIdMethod = UsbIdentificationMethod::vidPid;
    QString zeroCommandHex = QStringLiteral("01230000000022");
    bool isZeroCommandHex = true;
    QString tareCommandHex = QStringLiteral("01230000000023");
    bool isTareCommandHex = true;
    std::optional<DateTime> lastSeen;
    bool isEnabled = false;

    // Missing or null keys take the defaults; a value of the wrong kind throws TypeError and an
    // index outside its enumeration RangeError. An unreadable "last_seen" reads as none.
    static ScaleConfig fromJson(const Json& map);
    // All 22 keys in their stored order, nulls included.
    Json toJson() const;
    bool operator==(const ScaleConfig&) const = default;
};

// Bytes of a hex text ("01 23", "0x1B 0x40"); empty when the text is not even-length hex.
QByteArray hexToBytes(const QString& text);
// Each UTF-16 code unit as upper-case hex, at least two digits ("T" -> "54").
QString asciiToHex(const QString& text);
// The characters whose codes are the bytes of a hex text; empty when it is not valid hex.
QString hexToDisplayText(const QString& hex);
