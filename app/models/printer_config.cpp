/*
 * Reads and writes a printer slot's settings as Json and gives its enumerations storage names and
 * display labels. fromJson starts from a default PrinterConfig and overwrites each field that a
 * key supplies, so an absent key keeps the default. Enumerations go through readEnum, which checks
 * the stored index against the number of values. Header and footer lists go through readLines,
 * which brings them to kLineCount lines. toJson writes the same keys, with enumerations as their
 * integer index and ReceiptLine handling its own map for each line.
 */
#include "models/printer_config.h"

#include "models/map_read.h"
#include "models/record_error.h"

namespace {

// The fallback is cast to its index, so an absent key yields the default value. count must equal
// the number of enumerators. For example, with count 6 a stored 6 or -1 throws RangeError "Invalid
// value 6 for type" (or -1), and 5 gives the sixth value.
template <typename E>
E readEnum(const Json& map, const char* key, E fallback, int count) {
    const qint64 index = mapread::readInt(map, key, static_cast<qint64>(fallback));
    if (index < 0 || index >= count) {
        throw RangeError(QStringLiteral("Invalid value %1 for %2").arg(index).arg(QLatin1String(key)));
    }
    return static_cast<E>(index);
}

// An absent key gives kLineCount default lines, and a value that is not a list throws TypeError.
// resize evens out the length: seven stored lines keep the first five, and two stored lines get
// three default lines added.
QList<ReceiptLine> readLines(const Json& map, const char* key) {
    const Json* value = mapread::present(map, key);
    if (!value) return QList<ReceiptLine>(PrinterConfig::kLineCount);
    if (!value->is_array()) throw TypeError(QStringLiteral("%1 is not a list").arg(QLatin1String(key)));
    QList<ReceiptLine> lines;
    // Each element goes through ReceiptLine::fromJson, which requires it to be a map.
    for (const Json& line : *value) lines.append(ReceiptLine::fromJson(line));
    lines.resize(PrinterConfig::kLineCount);
    return lines;
}

Json writeLines(const QList<ReceiptLine>& lines) {
    Json out = Json::array();
    for (const ReceiptLine& line : lines) out.push_back(line.toJson());
    return out;
}

// Writes text or null, the shape that mapread::optText reads back in fromJson.
Json optText(const std::optional<QString>& text) { return text ? Json(str(*text)) : Json(nullptr); }

}  // namespace

// Gives the enumerator's own identifier. The final empty return is reached only by a value outside
// the listed enumerators, and the other name and label functions below share that fallback.
QString valueName(PrinterType t) {
    switch (t) {
    case PrinterType::bluetooth: return QStringLiteral("bluetooth");
    case PrinterType::network: return QStringLiteral("network");
    case PrinterType::usb: return QStringLiteral("usb");
    case PrinterType::serial: return QStringLiteral("serial");
    case PrinterType::internal: return QStringLiteral("internal");
    case PrinterType::windows: return QStringLiteral("windows");
    }
    return {};
}

// These are the user-facing labels, separate from the storage names that valueName gives.
QString displayLabel(PrinterType t) {
    switch (t) {
    case PrinterType::bluetooth: return QStringLiteral("Bluetooth");
    case PrinterType::network: return QStringLiteral("Network (LAN)");
    case PrinterType::usb: return QStringLiteral("USB");
    case PrinterType::serial: return QStringLiteral("Serial (UART)");
    case PrinterType::internal: return QStringLiteral("Internal (SmartPos)");
    case PrinterType::windows: return QStringLiteral("Windows System Printer");
    }
    return {};
}

QString displayLabel(PrinterProtocol p) {
    switch (p) {
    case PrinterProtocol::escPos: return QStringLiteral("ESC/POS (Receipt / Label)");
    case PrinterProtocol::tspl: return QStringLiteral("TSPL (Label Printer)");
    case PrinterProtocol::cpcl: return QStringLiteral("CPCL (Label Printer)");
    case PrinterProtocol::zpl: return QStringLiteral("ZPL (Zebra Printer)");
    }
    return {};
}

QString displayLabel(PrinterPaperSize s) {
    switch (s) {
    case PrinterPaperSize::mm58: return QStringLiteral("58mm");
    case PrinterPaperSize::mm80: return QStringLiteral("80mm");
    case PrinterPaperSize::label60x40: return QStringLiteral("60x40mm Label");
    }
    return {};
}

QString valueName(UsbIdentificationMethod m) {
    switch (m) {
    case UsbIdentificationMethod::vidPid: return QStringLiteral("vidPid");
    case UsbIdentificationMethod::path: return QStringLiteral("path");
    case UsbIdentificationMethod::serialNumber: return QStringLiteral("serialNumber");
    case UsbIdentificationMethod::name: return QStringLiteral("name");
    }
    return {};
}

// Missing keys give a line that matches a default ReceiptLine: empty, disabled, not bold, font
// size 1. fontSize is not range-checked here.
ReceiptLine ReceiptLine::fromJson(const Json& map) {
    mapread::requireMap(map, "ReceiptLine");
    ReceiptLine line;
    line.content = mapread::readText(map, "content", {});
    line.isEnabled = mapread::readBool(map, "isEnabled", false);
    line.isBold = mapread::readBool(map, "isBold", false);
    line.fontSize = static_cast<int>(mapread::readInt(map, "fontSize", 1));
    return line;
}

Json ReceiptLine::toJson() const {
    Json out = Json::object();
    out["content"] = str(content);
    out["isEnabled"] = isEnabled;
    out["isBold"] = isBold;
    out["fontSize"] = fontSize;
    return out;
}

// Only the protocol differs from a default config. The paper size stays mm58, and the label width
// and height keep their 60 by 40 defaults.
PrinterConfig PrinterConfig::newLabelConfig() {
    PrinterConfig config;
    config.protocol = PrinterProtocol::tspl;
    return config;
}

PrinterConfig PrinterConfig::fromJson(const Json& map) {
    mapread::requireMap(map, "PrinterConfig");
    PrinterConfig c;
    // The counts 6, 4, 3 and 4 match the enumerators declared for each enumeration, so adding an
    // enumerator needs its count raised here.
    c.type = readEnum(map, "type", c.type, 6);
    c.protocol = readEnum(map, "protocol", c.protocol, 4);
    c.paperSize = readEnum(map, "paperSize", c.paperSize, 3);
    // Keys mix camel case and snake case, and they must stay the same as the keys written in
    // toJson or stored settings stop being read.
    c.address = mapread::readText(map, "address", c.address);
    c.serialNumber = mapread::readText(map, "serial_number", c.serialNumber);
    c.deviceName = mapread::readText(map, "device_name", c.deviceName);
    c.modelName = mapread::readText(map, "model_name", c.modelName);
    c.usbIdMethod = readEnum(map, "usb_id_method", c.usbIdMethod, 4);
    c.port = static_cast<int>(mapread::readInt(map, "port", c.port));
    c.baudRate = static_cast<int>(mapread::readInt(map, "baud_rate", c.baudRate));
    c.headers = readLines(map, "headers");
    c.footers = readLines(map, "footers");
    c.logoPath = mapread::optText(map, "logoPath");
    c.enablePowerOnPrint = mapread::readBool(map, "enable_power_on_print", c.enablePowerOnPrint);
    c.useGraphicBarcode = mapread::readBool(map, "use_graphic_barcode", c.useGraphicBarcode);
    c.labelWidth = mapread::readReal(map, "label_width", c.labelWidth);
    c.labelHeight = mapread::readReal(map, "label_height", c.labelHeight);
    c.dpi = static_cast<int>(mapread::readInt(map, "dpi", c.dpi));
    c.verticalOffset = mapread::readReal(map, "vertical_offset", c.verticalOffset);
    c.selectedLabelTemplateId = mapread::optText(map, "selected_label_template_id");
    // lastSeen is set only when "last_seen" holds text. A null or absent key leaves it empty.
    if (const auto seen = mapread::optText(map, "last_seen")) c.lastSeen = DateTime::parse(*seen);
    return c;
}

Json PrinterConfig::toJson() const {
    Json out = Json::object();
    // Enumerations are stored by index, so reordering or inserting enumerators changes the meaning
    // of configs that are already stored.
    out["type"] = static_cast<int>(type);
    out["protocol"] = static_cast<int>(protocol);
    out["paperSize"] = static_cast<int>(paperSize);
    out["address"] = str(address);
    out["serial_number"] = str(serialNumber);
    out["device_name"] = str(deviceName);
    out["model_name"] = str(modelName);
    out["usb_id_method"] = static_cast<int>(usbIdMethod);
    out["port"] = port;
    out["baud_rate"] = baudRate;
    out["headers"] = writeLines(headers);
    out["footers"] = writeLines(footers);
    out["logoPath"] = optText(logoPath);
    out["enable_power_on_print"] = enablePowerOnPrint;
    out["use_graphic_barcode"] = useGraphicBarcode;
    out["label_width"] = labelWidth;
    out["label_height"] = labelHeight;
    out["dpi"] = dpi;
    out["vertical_offset"] = verticalOffset;
    out["selected_label_template_id"] = optText(selectedLabelTemplateId);
    // Written as ISO text or null, which fromJson reads back through optText and DateTime::parse.
    out["last_seen"] = lastSeen ? Json(str(lastSeen->toIso())) : Json(nullptr);
    return out;
}
