/*
 * Builds the scale settings page's display texts and warnings from a slot's ScaleConnection state,
 * without changing that state. mapLines assembles the hardware map card in a fixed order and adds
 * optional rows only when their data is present. Its first rows reuse linkStatus and dataFlow.
 */
#include "providers/devices/scale_settings_rules.h"

#include "support/number_text.h"

namespace scalepage {

// index is zero-based, so index 0 shows as "Slot 1". A connected slot with no device name ends
// right after the colon and space.
QString headerLine(int index, bool connected, const std::optional<QString>& deviceName) {
    const QString slot = QString::number(index + 1);
    if (connected) return QStringLiteral("Active Slot ") + slot + QStringLiteral(": ") + deviceName.value_or(QString());
    return QStringLiteral("Awaiting hardware on Slot ") + slot + QStringLiteral("...");
}

QString slotWeight(const ScaleConnection& slot) {
    // The card shows two decimals and the live reading three, e.g. a net weight of 1.25 shows
    // "1.25kg" here and "1.250" in liveWeight.
    return slot.isConnected ? toFixed(slot.netWeight(), 2) + QStringLiteral("kg") : QStringLiteral("OFF");
}

QString liveWeight(double netWeight) { return toFixed(netWeight, 3); }

// Connected wins over connecting, so a slot with both flags set reads "CONNECTED".
QString linkStatus(bool connected, bool connecting) {
    if (connected) return QStringLiteral("CONNECTED");
    return connecting ? QStringLiteral("SYNCING") : QStringLiteral("DISCONNECTED");
}

// Flow is checked first, so a flowing slot reads "ACTIVE" even when it is not marked connected.
QString dataFlow(bool flowing, bool connected) {
    if (flowing) return QStringLiteral("ACTIVE");
    return connected ? QStringLiteral("WAITING FOR DATA...") : QStringLiteral("INACTIVE");
}

QString mapHeading(const ScaleConnection& slot) {
    if (slot.isConnected) return QStringLiteral("ACTIVE DEVICE: ") + slot.connectedDeviceName.value_or(QString());
    return QStringLiteral("SAVED CONFIGURATION");
}

// Rows come in a fixed order. The status line appears only while connecting and only when a status
// text exists. The type row appears only when a type is saved, and the address row only when an
// address is saved and non-empty.
QList<MapLine> mapLines(const ScaleConnection& slot) {
    const ScaleConfig& c = slot.config;
    QList<MapLine> lines{{MapLine::Kind::row, QStringLiteral("LINK STATUS"), linkStatus(slot.isConnected, slot.isConnecting)}};
    if (slot.isConnecting && slot.connectionStatus) lines.append({MapLine::Kind::status, {}, *slot.connectionStatus});
    lines.append({MapLine::Kind::row, QStringLiteral("DATA FLOW"), dataFlow(slot.isDataFlowing, slot.isConnected)});
    lines.append({MapLine::Kind::heading, QStringLiteral("HARDWARE DETAILS"), {}});
    lines.append({MapLine::Kind::row, QStringLiteral("SCALE NAME"), c.name});
    if (c.lastType) lines.append({MapLine::Kind::row, QStringLiteral("DEVICE TYPE"), scaleTypeLabel(*c.lastType)});
    if (c.lastAddress && !c.lastAddress->isEmpty())
        lines.append({MapLine::Kind::row, QStringLiteral("ID / ADDRESS"), *c.lastAddress});
    // For example, a baud rate of 9600 gives "9600 bps".
    lines.append({MapLine::Kind::row, QStringLiteral("BAUD RATE"), QString::number(c.baudRate) + QStringLiteral(" bps")});
    // USB identity rows apply only to the two USB types. VID and PID print in decimal, and a
    // missing PID prints "null", e.g. VID 1234 with no PID gives "1234 : null". With no VID the
    // whole row is left out, even when a PID is saved.
    const bool usb = c.lastType == ScaleType::usbSerial || c.lastType == ScaleType::aclasUsb;
    if (usb && c.usbVid)
        lines.append({MapLine::Kind::row, QStringLiteral("USB VID:PID"),
                      QString::number(*c.usbVid) + QStringLiteral(" : ") +
                          (c.usbPid ? QString::number(*c.usbPid) : QStringLiteral("null"))});
    if (usb && !c.usbSerialNumber.isEmpty()) lines.append({MapLine::Kind::row, QStringLiteral("SERIAL NO"), c.usbSerialNumber});
    if (usb && !c.usbModelName.isEmpty()) lines.append({MapLine::Kind::row, QStringLiteral("MODEL NAME"), c.usbModelName});
    lines.append({MapLine::Kind::row, QStringLiteral("PARSING"), parsingMethodLabel(c.parsingMethod)});
    // lastSeen is shown to the second, and "Never" when it is unset.
    lines.append({MapLine::Kind::row, QStringLiteral("LAST SEEN"),
                  c.lastSeen ? c.lastSeen->format(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("Never")});
    return lines;
}

// The checks run in order. A disconnected slot never warns, and missing data outranks a parse
// error, so a slot with no flow and parseError set gets noData.
Warning warning(const ScaleConnection& slot) {
    if (!slot.isConnected) return Warning::none;
    if (!slot.isDataFlowing) return Warning::noData;
    return slot.parseError ? Warning::formatMismatch : Warning::none;
}

// Only the first occurrence of each text is touched, in this order. "Exception: Exception thrown"
// first loses its prefix and becomes "Exception thrown", then becomes "Unknown Error thrown". The
// counts 11 and 9 are the lengths of the two searched texts.
QString failureText(const QString& error) {
    QString text = error;
    const int at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0) text.remove(at, 11);
    const int other = text.indexOf(QStringLiteral("Exception"));
    if (other >= 0) text.replace(other, 9, QStringLiteral("Unknown Error"));
    return text;
}

// The number is inserted in full, e.g. 12345 gives "hardware_config_12345".
QString exportDefaultName(qint64 msSinceEpoch) { return QStringLiteral("hardware_config_") + QString::number(msSinceEpoch); }

// isZero picks the word and isHex the mode, e.g. false and true give "TARE COMMAND (HEX)".
QString commandCaption(bool isZero, bool isHex) {
    return (isZero ? QStringLiteral("ZERO COMMAND (") : QStringLiteral("TARE COMMAND (")) +
           (isHex ? QStringLiteral("HEX") : QStringLiteral("ASCII")) + QLatin1Char(')');
}

}  // namespace scalepage
