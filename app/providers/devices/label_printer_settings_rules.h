#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/cashier.h"
#include "models/printer_config.h"
#include "providers/devices/printer_settings_rules.h"
#include "support/json.h"

// What the device settings pages show and allow, without widgets.
namespace devicepages {

// Admins and managers may link devices and change their configuration; everyone may watch and test.
bool canEdit(const std::optional<Cashier>& cashier);
// Content margin at each side: centred 1100 px wide above 1200 px, else 24 px.
int sideMargin(int windowWidth);

struct MapRow {
    QString caption;
    QString value;
    bool operator==(const MapRow&) const = default;
};

}  // namespace devicepages

// The label printer page's texts and rules.
namespace labelpage {

QString statusWord(bool connected, bool connecting);
QString headerLine(bool connected, bool connecting);
// "60.0", "62.5": the shortest text that reads back, whole values with ".0".
QString decimalText(double value);
// What the dimension fields take: sizes in mm, an offset either way, the printer's dots per inch.
inline constexpr NumberRule kSizeRule{0, 1000};
inline constexpr NumberRule kOffsetRule{-1000, 1000};
inline constexpr NumberRule kDpiRule{1, 2400, 0};
// A plain decimal number of either sign; none when it does not read.
std::optional<double> readDecimal(const QString& text);
// A plain whole number of either sign; "300.5" does not read.
std::optional<int> readWhole(const QString& text);
// The port field for a network link: 9100 when it holds no port.
int networkPort(const QString& text);
// "62.5x40.0mm @ 203 DPI".
QString labelSizeText(const PrinterConfig& c);
// The saved configuration at a glance (the hardware map card's rows).
QList<devicepages::MapRow> mapRows(const PrinterConfig& c);
// "ACTIVE: <name>" when connected, else "SAVED CONFIGURATION".
QString mapHeading(bool connected, const std::optional<QString>& connectedName);
bool showsReset(bool canEdit, const PrinterConfig& c, bool connected);
// Device cards of the printer scans.
QString bluetoothTitle(const QString& name);
// A USB device card reads as on the receipt printer page.
using printersettings::usbTitle;
using printersettings::usbSubtitle;
// Which template of the list (by id) is chosen: 0 is "Default Built-in", n the n-th template;
// none (the hint shows) when the stored id names no listed template.
std::optional<int> templateChoice(const std::optional<QString>& selectedId, const QList<std::optional<QString>>& templateIds);

inline const QList<int> kBaudRates{2400, 4800, 9600, 19200, 38400, 57600, 115200};

}  // namespace labelpage
