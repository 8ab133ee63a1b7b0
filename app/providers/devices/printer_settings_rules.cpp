/*
 * Computes what the receipt printer page and the hardware map tab show: status words, choice
 * lists, device card texts, the map rows and the printed topology report. These come from a
 * PrinterConfig, connection flags and a scale summary. The functions are pure except lineAt and
 * editLine, which change a configuration. lineAt pads the header or footer list and returns a
 * reference into it, and editLine applies a change through lineAt, then hands the whole
 * configuration to the provider's updateConfig.
 */
#include "providers/devices/printer_settings_rules.h"

#include "providers/devices/printer_test_provider.h"

namespace printersettings {

namespace {
// The IP field's starting text when no address is saved; only the field shows it, and the
// configuration keeps its empty address.
const QString kDefaultIp = QStringLiteral("192.168.1.100");

// The enumeration's own name for the topology report, unlike the displayLabel used on the map
// card; a value outside the cases gives an empty text.
QString paperValueName(PrinterPaperSize size) {
    switch (size) {
    case PrinterPaperSize::mm58: return QStringLiteral("mm58");
    case PrinterPaperSize::mm80: return QStringLiteral("mm80");
    case PrinterPaperSize::label60x40: return QStringLiteral("label60x40");
    }
    return {};
}
}  // namespace

bool canEdit(const std::optional<Cashier>& cashier) {
    // An empty cashier gives false, as does any role other than admin or manager.
    return cashier && (cashier->role == CashierRole::admin || cashier->role == CashierRole::manager);
}

QString statusWord(bool connected, bool connecting) {
    // Connected is checked first, so it wins when both flags are set.
    if (connected) return QStringLiteral("ONLINE");
    if (connecting) return QStringLiteral("SYNCING");
    return QStringLiteral("OFFLINE");
}

QString headerLine(bool connected, bool connecting) {
    if (connected) return QStringLiteral("Device active and ready");
    if (connecting) return QStringLiteral("Establishing link...");
    return QStringLiteral("Hardware disconnected");
}

QString initialIpText(const PrinterConfig& config) { return config.address.isEmpty() ? kDefaultIp : config.address; }

// Any text that kPortRule does not read falls back to 9100, so an empty field gives 9100.
int portOf(const QString& text) { return static_cast<int>(TypedNumber::read(text, kPortRule).value_or(9100)); }

// USB and Bluetooth are not among the connection types offered here.
QList<PrinterType> connectionChoices() { return {PrinterType::network, PrinterType::serial, PrinterType::windows}; }
// label60x40 exists as a size but is not offered on this page.
QList<PrinterPaperSize> paperChoices() { return {PrinterPaperSize::mm58, PrinterPaperSize::mm80}; }
QList<int> baudRates() { return {2400, 4800, 9600, 19200, 38400, 57600, 115200}; }
QList<UsbIdentificationMethod> usbIdChoices() {
    return {UsbIdentificationMethod::vidPid, UsbIdentificationMethod::path, UsbIdentificationMethod::serialNumber,
            UsbIdentificationMethod::name};
}

// An editor sees reset once an address is saved or a link is live; non-editors never do.
bool showsReset(bool canEdit, const PrinterConfig& config, bool connected) {
    return canEdit && (!config.address.isEmpty() || connected);
}

QString bluetoothTitle(const BluetoothDevice& device) {
    return device.name.isEmpty() ? QStringLiteral("Generic BT Printer") : device.name;
}

namespace {
// A device map value as text: numbers without decimals, texts as they are.
QString valueText(const Json& map, const char* key) {
    // A non-object map, a missing key and a null value all give an empty text, so callers can join
    // the result into labels without checks.
    if (!map.is_object() || !map.contains(key) || map.at(key).is_null()) return {};
    const Json& v = map.at(key);
    if (v.is_string()) return qstr(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    // Other values, such as fractions, booleans or nested objects, appear as their JSON text, so
    // 1.5 gives "1.5".
    return qstr(v.dump());
}
}  // namespace

QString usbTitle(const Json& device) {
    // The fallback applies only when the key is absent; a name that is present but null gives an
    // empty title.
    return hasKey(device, "name") ? valueText(device, "name") : QStringLiteral("Unknown USB Device");
}

QString usbSubtitle(const Json& device) {
    // A missing id leaves its label with nothing after it: {vendorId: 1208} alone gives "VID: 1208
    // | PID: ".
    QString text = QStringLiteral("VID: ") + valueText(device, "vendorId") + QStringLiteral(" | PID: ") +
                   valueText(device, "productId");
    const QString serial = valueText(device, "serialNumber");
    if (!serial.isEmpty()) text += QStringLiteral(" | S/N: ") + serial;
    return text;
}

QString serialSubtitle(const PrinterConfig& config) { return QStringLiteral("Baud: ") + QString::number(config.baudRate); }

QString mapHeading(bool connected, const std::optional<QString>& connectedPrinterName) {
    return connected ? QStringLiteral("ACTIVE: ") + connectedPrinterName.value_or(QString())
                     : QStringLiteral("SAVED CONFIGURATION");
}

QList<MapRow> mapRows(const PrinterConfig& c, bool connected, bool connecting) {
    // The first three rows are always present. The rest follow the link type and which optional
    // fields are filled, and LAST SEEN and STATUS close every list.
    QList<MapRow> rows{{QStringLiteral("CONNECTION TYPE"), displayLabel(c.type)},
                       {QStringLiteral("PAPER SIZE"), displayLabel(c.paperSize)},
                       {c.type == PrinterType::bluetooth ? QStringLiteral("MAC ADDRESS") : QStringLiteral("IDENTIFIER (ADDR)"),
                        c.address.isEmpty() ? QStringLiteral("Not set") : c.address}};
    if (c.type == PrinterType::network) rows.append({QStringLiteral("PORT"), QString::number(c.port)});
    if (c.type == PrinterType::usb || c.type == PrinterType::serial)
        rows.append({QStringLiteral("BAUD RATE"), QString::number(c.baudRate)});
    if (c.type == PrinterType::usb) rows.append({QStringLiteral("USB ID METHOD"), valueName(c.usbIdMethod).toUpper()});
    if (!c.modelName.isEmpty()) rows.append({QStringLiteral("MODEL NAME"), c.modelName});
    if (!c.serialNumber.isEmpty()) rows.append({QStringLiteral("SERIAL NUMBER"), c.serialNumber});
    if (!c.deviceName.isEmpty()) rows.append({QStringLiteral("SYSTEM PATH"), c.deviceName});
    // A configuration never seen shows "Never" instead of a time.
    rows.append({QStringLiteral("LAST SEEN"),
                 c.lastSeen ? c.lastSeen->format(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("Never")});
    // Same precedence as statusWord: connected, then connecting, then offline.
    rows.append({QStringLiteral("STATUS"), statusWord(connected, connecting)});
    return rows;
}

QString scaleTypeName(ScaleType type) {
    // The returned names match the enumerators exactly; topologyLines upper-cases them.
    switch (type) {
    case ScaleType::uart: return QStringLiteral("uart");
    case ScaleType::windowsSerial: return QStringLiteral("windowsSerial");
    case ScaleType::usbSerial: return QStringLiteral("usbSerial");
    case ScaleType::bluetoothClassic: return QStringLiteral("bluetoothClassic");
    case ScaleType::ble: return QStringLiteral("ble");
    case ScaleType::aclasUart: return QStringLiteral("aclasUart");
    case ScaleType::aclasUsb: return QStringLiteral("aclasUsb");
    case ScaleType::aclasBle: return QStringLiteral("aclasBle");
    }
    return {};
}

QStringList topologyLines(const PrinterConfig& c, const std::optional<QString>& connectedPrinterName,
                          const ScaleSummary& scale) {
    // Ten fixed lines: five printer lines, an empty separator, then four scale lines. Paper uses
    // the enumeration name rather than the display label. An unsaved address leaves "Addr: " bare,
    // and no active scale type shows N/A.
    return {QStringLiteral("--- PRINTER BUS ---"),
            QStringLiteral("Type: ") + valueName(c.type).toUpper(),
            QStringLiteral("Node: ") + connectedPrinterName.value_or(QStringLiteral("N/A")),
            QStringLiteral("Addr: ") + c.address,
            QStringLiteral("Paper: ") + paperValueName(c.paperSize),
            QString(),
            QStringLiteral("--- SCALE BUS ---"),
            QStringLiteral("Type: ") + (scale.activeType ? scaleTypeName(*scale.activeType).toUpper() : QStringLiteral("N/A")),
            QStringLiteral("Parsing: ") + parsingMethodLabel(scale.parsingMethod),
            QStringLiteral("Status: ") + (scale.connected ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"))};
}

QString linkWord(bool connected) { return connected ? QStringLiteral("CONNECTED") : QStringLiteral("OFFLINE"); }

QString lineCaption(bool footer, int index) {
    return (footer ? QStringLiteral("FOOTER LINE ") : QStringLiteral("HEADER LINE ")) + QString::number(index + 1);
}

QList<int> fontSizes() { return {1, 2, 3}; }
QString fontSizeLabel(int size) { return QString::number(size) + QLatin1Char('X'); }
int fontSizeChoiceIndex(int size) {
    // Any size not offered maps to the first choice: 2 gives index 1, while 5 or 0 give index 0.
    const int i = fontSizes().indexOf(size);
    return i < 0 ? 0 : i;
}

ReceiptLine& lineAt(PrinterConfig& config, bool footer, int index) {
    QList<ReceiptLine>& lines = footer ? config.footers : config.headers;
    while (lines.size() < kEditorLines) lines.append(ReceiptLine());
    return lines[index];
}

void editLine(PrinterTestProvider& printer, bool footer, int index, const std::function<void(ReceiptLine&)>& change) {
    // The change is applied in place before saving, so updateConfig receives the configuration
    // with the edited line and any padding lineAt added.
    change(lineAt(printer.config, footer, index));
    printer.updateConfig(printer.config);
}

}  // namespace printersettings

namespace printersettings {
// Same rule as devicepages::sideMargin: 1300 gives (1300 - 1100) / 2 = 100, while 1200 itself
// gives 24.
int pageSideMargin(int width) { return width > 1200 ? (width - 1100) / 2 : 24; }
}  // namespace printersettings
