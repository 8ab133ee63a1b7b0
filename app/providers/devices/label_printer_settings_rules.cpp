/*
 * Turns a label printer configuration and its connection flags into the label printer page's texts
 * and rows, and reads the page's number fields. Most functions are pure mappings from flags or a
 * PrinterConfig to display text. The number readers wrap TypedNumber::read with fixed bounds. The
 * network port field is read by the receipt printer page's rule, so both pages fall back the same
 * way.
 */
#include "providers/devices/label_printer_settings_rules.h"

#include <cmath>

#include "support/number_text.h"

namespace devicepages {

bool canEdit(const std::optional<Cashier>& cashier) {
    // An empty cashier gives false, as does any role other than admin or manager.
    return cashier && (cashier->role == CashierRole::admin || cashier->role == CashierRole::manager);
}

// Above 1200 px the content is 1100 px wide and the rest is split evenly: 1400 gives (1400 - 1100)
// / 2 = 150. At exactly 1200 the margin is still 24, and 1201 gives 50.
int sideMargin(int windowWidth) { return windowWidth > 1200 ? (windowWidth - 1100) / 2 : 24; }

}  // namespace devicepages

namespace labelpage {

QString statusWord(bool connected, bool connecting) {
    // Connected is checked first, so a link that reports both flags reads ONLINE.
    if (connected) return QStringLiteral("ONLINE");
    return connecting ? QStringLiteral("SYNCING") : QStringLiteral("OFFLINE");
}

QString headerLine(bool connected, bool connecting) {
    if (connected) return QStringLiteral("Device active and ready");
    return connecting ? QStringLiteral("Establishing link...") : QStringLiteral("Hardware disconnected");
}

QString decimalText(double value) { return numberText(value); }

// Bounds of plus or minus 1e9 keep every accepted value well inside int range.
std::optional<double> readDecimal(const QString& text) { return TypedNumber::read(text, NumberRule{-1e9, 1e9}); }

std::optional<int> readWhole(const QString& text) {
    // The trailing 0 in the rule allows no fraction digits, which is why "300.5" fails here. The
    // ±1e9 bounds make the cast below lossless.
    const auto v = TypedNumber::read(text, NumberRule{-1e9, 1e9, 0});
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

int networkPort(const QString& text) { return printersettings::portOf(text); }

QString labelSizeText(const PrinterConfig& c) {
    return decimalText(c.labelWidth) + QLatin1Char('x') + decimalText(c.labelHeight) + QStringLiteral("mm @ ") +
           QString::number(c.dpi) + QStringLiteral(" DPI");
}

QList<devicepages::MapRow> mapRows(const PrinterConfig& c) {
    // Row order is display order. For example, a serial TSPL printer with no address gets
    // CONNECTION TYPE, PROTOCOL, PAPER SIZE, LABEL SIZE, VERT. OFFSET, IDENTIFIER (ADDR) = "Not
    // set", then BAUD RATE.
    QList<devicepages::MapRow> rows{{QStringLiteral("CONNECTION TYPE"), displayLabel(c.type)},
                                    {QStringLiteral("PROTOCOL"), displayLabel(c.protocol)},
                                    {QStringLiteral("PAPER SIZE"), displayLabel(c.paperSize)}};
    // Label size and vertical offset appear only for TSPL; every other protocol omits both rows.
    if (c.protocol == PrinterProtocol::tspl) {
        rows.append({QStringLiteral("LABEL SIZE"), labelSizeText(c)});
        rows.append({QStringLiteral("VERT. OFFSET"), decimalText(c.verticalOffset) + QStringLiteral("mm")});
    }
    // A Bluetooth printer's address is captioned as its MAC; any other type shows it as a generic
    // identifier.
    rows.append({c.type == PrinterType::bluetooth ? QStringLiteral("MAC ADDRESS") : QStringLiteral("IDENTIFIER (ADDR)"),
                 c.address.isEmpty() ? QStringLiteral("Not set") : c.address});
    if (c.type == PrinterType::network) rows.append({QStringLiteral("PORT"), QString::number(c.port)});
    // USB and serial links both carry a baud rate, but only USB adds how the device is identified,
    // shown in upper case.
    if (c.type == PrinterType::usb || c.type == PrinterType::serial)
        rows.append({QStringLiteral("BAUD RATE"), QString::number(c.baudRate)});
    if (c.type == PrinterType::usb) rows.append({QStringLiteral("USB ID METHOD"), valueName(c.usbIdMethod).toUpper()});
    if (!c.modelName.isEmpty()) rows.append({QStringLiteral("MODEL NAME"), c.modelName});
    if (!c.serialNumber.isEmpty()) rows.append({QStringLiteral("SERIAL NUMBER"), c.serialNumber});
    if (!c.deviceName.isEmpty()) rows.append({QStringLiteral("SYSTEM PATH"), c.deviceName});
    return rows;
}

QString mapHeading(bool connected, const std::optional<QString>& connectedName) {
    // A connected state with no name still gives "ACTIVE: " with nothing after it.
    if (connected) return QStringLiteral("ACTIVE: ") + connectedName.value_or(QString());
    return QStringLiteral("SAVED CONFIGURATION");
}

bool showsReset(bool canEdit, const PrinterConfig& c, bool connected) {
    // Reset is offered only to an editor, and only when there is something to reset: a saved
    // address or a live link.
    return canEdit && (!c.address.isEmpty() || connected);
}

QString bluetoothTitle(const QString& name) { return name.isEmpty() ? QStringLiteral("Generic BT Printer") : name; }

std::optional<int> templateChoice(const std::optional<QString>& selectedId, const QList<std::optional<QString>>& templateIds) {
    // No stored id means the built-in default, entry 0, so list entries are shifted by one. For
    // example, ids [a, b] with b selected give 2, and a selected c gives none. A listed entry
    // without an id never matches a stored id.
    if (!selectedId) return 0;
    for (int i = 0; i < templateIds.size(); ++i)
        if (templateIds[i] == selectedId) return i + 1;
    return std::nullopt;
}

}  // namespace labelpage
