#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/cashier.h"
#include "models/printer_config.h"
#include "platform/bluetooth_classic.h"
#include "services/devices/scale_config.h"
#include "support/json.h"
#include "support/typed_number.h"

class PrinterTestProvider;

// What the receipt printer page and the hardware map tab show and allow, without widgets.
namespace printersettings {

// Linking devices and changing their configuration is for admins and managers only.
bool canEdit(const std::optional<Cashier>& cashier);

// "ONLINE", "SYNCING" or "OFFLINE".
QString statusWord(bool connected, bool connecting);
// The line under the page title.
QString headerLine(bool connected, bool connecting);

// The IP field's first text: the saved address, or a real default address when none is saved.
QString initialIpText(const PrinterConfig& config);
// What a TCP port field takes.
inline constexpr NumberRule kPortRule{1, 65535, 0};
// The port typed; 9100 (the hint) when the field is left empty or holds no port.
int portOf(const QString& text);

// The offered choices, in their order on the page.
QList<PrinterType> connectionChoices();
QList<PrinterPaperSize> paperChoices();
QList<int> baudRates();
QList<UsbIdentificationMethod> usbIdChoices();

// "RESET CONFIGURATION" is offered to an editor once something is saved or linked.
bool showsReset(bool canEdit, const PrinterConfig& config, bool connected);

// Device card texts.
QString bluetoothTitle(const BluetoothDevice& device);
QString usbTitle(const Json& device);
QString usbSubtitle(const Json& device);
QString serialSubtitle(const PrinterConfig& config);

// The hardware map card.
QString mapHeading(bool connected, const std::optional<QString>& connectedPrinterName);
struct MapRow {
    QString caption;
    QString value;
    bool operator==(const MapRow&) const = default;
};
QList<MapRow> mapRows(const PrinterConfig& config, bool connected, bool connecting);

// ---- Hardware map tab ----

// The scale values the topology report reads.
struct ScaleSummary {
    std::optional<ScaleType> activeType;
    ScaleParsingMethod parsingMethod = ScaleParsingMethod::method1;
    bool connected = false;
};
// The enumeration's own name ("windowsSerial").
QString scaleTypeName(ScaleType type);
// The ten lines of the printed topology report.
QStringList topologyLines(const PrinterConfig& config, const std::optional<QString>& connectedPrinterName,
                          const ScaleSummary& scale);
// "CONNECTED" or "OFFLINE" on the summary card.
QString linkWord(bool connected);

// The receipt line editors: five header and five footer lines.
constexpr int kEditorLines = PrinterConfig::kLineCount;
QString lineCaption(bool footer, int index);
// The "SIZE" choices and what they show.
QList<int> fontSizes();
QString fontSizeLabel(int size);
// The choice shown for a stored size; a size outside the choices shows 1, which is how it prints.
int fontSizeChoiceIndex(int size);
// The line an editor is bound to in the current configuration; a shorter stored list is
// filled with default lines first.
ReceiptLine& lineAt(PrinterConfig& config, bool footer, int index);
// Changes one line of the receipt printer's configuration and saves the whole configuration.
void editLine(PrinterTestProvider& printer, bool footer, int index, const std::function<void(ReceiptLine&)>& change);

}  // namespace printersettings

namespace printersettings {
// Side margin of the page content: 1100 wide and centred beyond 1200, else 24 at each side.
int pageSideMargin(int width);
}  // namespace printersettings
