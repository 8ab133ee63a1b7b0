/*
 * Converts scale settings between JSON maps and ScaleConfig/BleScaleConfig, gives display labels
 * and default weight patterns for each parsing method, and converts hex command strings to bytes
 * and back. fromJson reads every key with a fallback, so a missing key keeps the default. An enum
 * index out of range raises RangeError and a flag that is not a boolean raises TypeError. toJson
 * writes every field back and writes unset optionals as JSON null, so its output reads back
 * through fromJson.
 */
#include "scale_config.h"

#include <cctype>

#include "models/map_read.h"

using namespace mapread;

namespace {

template <typename E>
E enumAt(qint64 index, int count, const char* key) {
    // Negative indexes are rejected as well; with count 16, index 16 fails with "... is not in the
    // range 0..15".
    if (index < 0 || index >= count)
        throw RangeError(QStringLiteral("Invalid value: \"%1\" index %2 is not in the range 0..%3")
                             .arg(QString::fromUtf8(key)).arg(index).arg(count - 1));
    return static_cast<E>(index);
}

// A missing key gives the fallback, while a present value such as 1 or "true" throws instead of
// being converted.
bool boolOf(const Json& map, const char* key, bool fallback) {
    const Json* v = present(map, key);
    if (!v) return fallback;
    if (!v->is_boolean())
        throw TypeError(QStringLiteral("Type error: \"%1\" must be a boolean").arg(QString::fromUtf8(key)));
    return v->get<bool>();
}

Json optText(const std::optional<QString>& v) { return v ? Json(str(*v)) : Json(nullptr); }

}  // namespace

QString scaleTypeLabel(ScaleType type) {
    switch (type) {
    case ScaleType::uart: return QStringLiteral("Internal UART (Serial)");
    case ScaleType::windowsSerial: return QStringLiteral("Windows Serial Port");
    case ScaleType::usbSerial: return QStringLiteral("USB Serial Scale");
    case ScaleType::bluetoothClassic: return QStringLiteral("Bluetooth Classic");
    case ScaleType::ble: return QStringLiteral("Bluetooth LE");
    case ScaleType::aclasUart: return QStringLiteral("Aclas Scale (UART)");
    case ScaleType::aclasUsb: return QStringLiteral("Aclas Scale (USB)");
    case ScaleType::aclasBle: return QStringLiteral("Aclas Scale (Bluetooth)");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty label.
    return {};
}

QString parsingMethodLabel(ScaleParsingMethod method) {
    // Looked up by enumerator value, so the entries must stay in the same order as
    // ScaleParsingMethod and match the pattern table below.
    static const char* const labels[kScaleParsingMethodCount] = {
        "Raw numeric extraction", "CAS brand format", "Dibal format", "Mettler Toledo format", "Ohaus format",
        "A&D format", "Sartorius format", "Shimadzu format", "Adam Equipment format", "Kern format", "Seca format",
        "Detecto format", "Rice Lake format", "Cardinal format", "Custom regex", "Aclas (SDK-based)"};
    return QString::fromUtf8(labels[static_cast<int>(method)]);
}

QString parsingMethodPattern(ScaleParsingMethod method) {
    // Each pattern keeps the signed number in its first capture group. The "Custom regex" slot
    // holds the same generic pattern as slot 0, and the last slot is empty.
    static const char* const patterns[kScaleParsingMethodCount] = {
        R"((-?\d+\.?\d*))",     R"(ST,GS,(-?\d+\.?\d*),)", R"((-?\d+\.?\d{3})kg)", R"(S (-?\d+\.?\d*))",
        R"(WT=(-?\d+\.?\d*))",  R"((-?\d+\.?\d{3})g)",     R"((-?\d+\.?\d*) lb)",  R"(WEIGHT:(-?\d+\.?\d*))",
        R"((-?\d+\.?\d*)kg)",   R"((-?\d+\.?\d*)g)",       R"(WT (-?\d+\.?\d*))",  R"((-?\d+\.?\d*) KG)",
        R"(N W (-?\d+\.?\d*))", R"((-?\d+\.?\d*)lb)",      R"((-?\d+\.?\d*))",     ""};
    return QString::fromUtf8(patterns[static_cast<int>(method)]);
}

BleScaleConfig BleScaleConfig::fromJson(const Json& map) {
    requireMap(map, "BleScaleConfig");
    BleScaleConfig c;
    // The fallbacks are the member defaults of a fresh BleScaleConfig, so a missing key leaves the
    // default in place.
    c.serviceUuid = readText(map, "service_uuid", c.serviceUuid);
    c.weightCharacteristicUuid = readText(map, "weight_characteristic_uuid", c.weightCharacteristicUuid);
    c.readCharacteristicUuid = mapread::optText(map, "read_characteristic_uuid");
    c.writeCharacteristicUuid = mapread::optText(map, "write_characteristic_uuid");
    c.enableNotifications = boolOf(map, "enable_notifications", true);
    c.mtuSize = static_cast<int>(readInt(map, "mtu_size", 23));
    return c;
}

Json BleScaleConfig::toJson() const {
    return Json{{"service_uuid", str(serviceUuid)},
                {"weight_characteristic_uuid", str(weightCharacteristicUuid)},
                {"read_characteristic_uuid", optText(readCharacteristicUuid)},
                {"write_characteristic_uuid", optText(writeCharacteristicUuid)},
                {"enable_notifications", enableNotifications},
                {"mtu_size", mtuSize}};
}

ScaleConfig ScaleConfig::fromJson(const Json& map) {
    requireMap(map, "ScaleConfig");
    ScaleConfig c(readText(map, "name", QStringLiteral("Scale 1")), boolOf(map, "is_enabled", false));
    // When parsing_method is absent, the constructor's default method is kept.
    if (auto i = optInt(map, "parsing_method"))
        c.parsingMethod = enumAt<ScaleParsingMethod>(*i, kScaleParsingMethodCount, "parsing_method");
    c.customRegex = readText(map, "custom_regex", c.customRegex);
    // Unlike custom_regex, these fall back to empty text whatever the member defaults are.
    c.customReplacePattern = readText(map, "custom_replace_pattern", {});
    c.customReplaceWith = readText(map, "custom_replace_with", {});
    c.terminatorHex = readText(map, "terminator_hex", c.terminatorHex);
    // When ble_config is absent the default BLE settings stay. A present value that is not a map
    // throws from requireMap.
    if (const Json* ble = present(map, "ble_config")) c.bleConfig = BleScaleConfig::fromJson(*ble);
    c.lastAddress = mapread::optText(map, "last_address");
    if (auto i = optInt(map, "last_type")) c.lastType = enumAt<ScaleType>(*i, kScaleTypeCount, "last_type");
    c.baudRate = static_cast<int>(readInt(map, "baud_rate", 9600));
    c.usbVid = optInt(map, "usb_vid");
    c.usbPid = optInt(map, "usb_pid");
    c.usbSerialNumber = readText(map, "usb_serial", {});
    c.usbDeviceName = readText(map, "usb_device_name", {});
    c.usbModelName = readText(map, "usb_model_name", {});
    // This key must lie in 0..3, and a missing key means method 0.
    c.usbIdMethod = enumAt<UsbIdentificationMethod>(readInt(map, "usb_id_method", 0), 4, "usb_id_method");
    c.zeroCommandHex = readText(map, "zero_command_hex", c.zeroCommandHex);
    c.isZeroCommandHex = boolOf(map, "is_zero_command_hex", true);
    c.tareCommandHex = readText(map, "tare_command_hex", c.tareCommandHex);
    c.isTareCommandHex = boolOf(map, "is_tare_command_hex", true);
    // last_seen is read only when it is a string; null or any other type leaves lastSeen unset
    // without an error.
    if (const Json* seen = present(map, "last_seen"); seen && seen->is_string())
        c.lastSeen = DateTime::parse(qstr(seen->get<std::string>()));
    return c;
}

Json ScaleConfig::toJson() const {
    return Json{{"name", str(name)},
                {"parsing_method", static_cast<int>(parsingMethod)},
                {"custom_regex", str(customRegex)},
                {"custom_replace_pattern", str(customReplacePattern)},
                {"custom_replace_with", str(customReplaceWith)},
                {"terminator_hex", str(terminatorHex)},
                {"ble_config", bleConfig.toJson()},
                {"last_address", optText(lastAddress)},
                {"last_type", lastType ? Json(static_cast<int>(*lastType)) : Json(nullptr)},
                {"baud_rate", baudRate},
                {"usb_vid", jsonOpt(usbVid)},
                {"usb_pid", jsonOpt(usbPid)},
                {"usb_serial", str(usbSerialNumber)},
                {"usb_device_name", str(usbDeviceName)},
                {"usb_model_name", str(usbModelName)},
                {"usb_id_method", static_cast<int>(usbIdMethod)},
                {"zero_command_hex", str(zeroCommandHex)},
                {"is_zero_command_hex", isZeroCommandHex},
                {"tare_command_hex", str(tareCommandHex)},
                {"is_tare_command_hex", isTareCommandHex},
                {"last_seen", lastSeen ? Json(str(lastSeen->toIso())) : Json(nullptr)},
                {"is_enabled", isEnabled}};
}

QByteArray hexToBytes(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(' '));
    s.remove(QStringLiteral("0x"));
    // Spaces and every "0x" are stripped first, so "0x1B 0x40" becomes "1B40" and gives the two
    // bytes 1B and 40. An odd count of digits gives an empty array rather than a partial one.
    if (s.size() % 2 != 0) return {};
    QByteArray out;
    out.reserve(s.size() / 2);
    for (qsizetype i = 0; i < s.size(); i += 2) {
        bool ok = false;
        const uint v = QStringView(s).mid(i, 2).toUInt(&ok, 16);
        // toUInt accepts a sign or blank in a pair; only two hex digits count
        if (!ok || !isxdigit(s[i].toLatin1()) || !isxdigit(s[i + 1].toLatin1())) return {};
        out.append(static_cast<char>(v));
    }
    return out;
}

QString asciiToHex(const QString& text) {
    QString out;
    // Each UTF-16 unit is written in uppercase hex padded to two digits, so "A\n" gives "410A".
    // Units above 0xFF take three or four digits.
    for (QChar c : text) out += QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return out;
}

QString hexToDisplayText(const QString& hex) {
    const QByteArray bytes = hexToBytes(hex);
    QString out;
    // Each byte becomes the character with the same code. Hex that hexToBytes rejects therefore
    // shows as empty text.
    for (char b : bytes) out += QChar(static_cast<uchar>(b));
    return out;
}
