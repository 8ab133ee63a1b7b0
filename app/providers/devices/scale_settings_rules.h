#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "providers/devices/label_printer_settings_rules.h"
#include "services/devices/scale_connection.h"

// The scale settings page's texts and rules.
namespace scalepage {

// "Active Slot 1: <device>" or "Awaiting hardware on Slot 1...".
QString headerLine(int index, bool connected, const std::optional<QString>& deviceName);
// A slot card's weight: "1.25kg" while linked, else "OFF".
QString slotWeight(const ScaleConnection& slot);
QString liveWeight(double netWeight);
QString linkStatus(bool connected, bool connecting);
QString dataFlow(bool flowing, bool connected);
QString mapHeading(const ScaleConnection& slot);

// One line of the hardware map card: a row with a caption, the status line, or a sub-heading.
struct MapLine {
    enum class Kind { row, status, heading };
    Kind kind = Kind::row;
    QString caption;
    QString value;
    bool operator==(const MapLine&) const = default;
};
QList<MapLine> mapLines(const ScaleConnection& slot);

enum class Warning { none, noData, formatMismatch };
Warning warning(const ScaleConnection& slot);
inline const QString kNoDataWarning = QStringLiteral("No data packets detected. Check cable and scale output mode.");
inline const QString kMismatchWarning =
    QStringLiteral("Format Mismatch: Data received but failed to parse. Check Regex.");

// The failure dialog's text: the first "Exception: " removed, then the first "Exception" named.
QString failureText(const QString& error);
// "hardware_config_<ms since the epoch>".
QString exportDefaultName(qint64 msSinceEpoch);
// "ZERO COMMAND (HEX)" / "TARE COMMAND (ASCII)".
QString commandCaption(bool isZero, bool isHex);

inline const QStringList kBleProfiles{QStringLiteral("PS6"),        QStringLiteral("OCS"),
                                      QStringLiteral("SENSODROID"), QStringLiteral("T-SCALE"),
                                      QStringLiteral("ADAM EQUIPMENT"), QStringLiteral("ZHENG FENG"),
                                      QStringLiteral("DIBAL"),      QStringLiteral("G-WEIGHT"),
                                      QStringLiteral("ISSC (DEFAULT)")};

}  // namespace scalepage
