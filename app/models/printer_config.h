#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "support/date_time.h"
#include "support/json.h"

// How a printer is reached; stored by index.
enum class PrinterType { bluetooth = 0, network = 1, usb = 2, serial = 3, internal = 4, windows = 5 };
// The label language of a label printer; stored by index.
enum class PrinterProtocol { escPos = 0, tspl = 1, cpcl = 2, zpl = 3 };
// Paper width; every ESC/POS use treats anything but mm58 as 80 mm.
enum class PrinterPaperSize { mm58 = 0, mm80 = 1, label60x40 = 2 };
// How the USB printer channel recognises a printer; passed on by index.
enum class UsbIdentificationMethod { vidPid = 0, path = 1, serialNumber = 2, name = 3 };

QString valueName(PrinterType t);
QString displayLabel(PrinterType t);
QString displayLabel(PrinterProtocol p);
QString displayLabel(PrinterPaperSize s);
QString valueName(UsbIdentificationMethod m);

// One receipt header or footer line.
class ReceiptLine {
public:
    QString content;
    bool isEnabled = false;
    bool isBold = false;
    int fontSize = 1;  // 1, 2 or 3; printing treats anything else as 1

    static ReceiptLine fromJson(const Json& map);
    Json toJson() const;
    bool operator==(const ReceiptLine&) const = default;
};

// The settings of one printer slot, stored as JSON in "hardware_configs".
class PrinterConfig {
public:
    static constexpr int kLineCount = 5;

    PrinterType type = PrinterType::bluetooth;
    PrinterProtocol protocol = PrinterProtocol::escPos;
    PrinterPaperSize paperSize = PrinterPaperSize::mm58;
    QString address;
    QString serialNumber;
    QString deviceName;
    QString modelName;
    UsbIdentificationMethod usbIdMethod = UsbIdentificationMethod::vidPid;
    int port = 9100;
    int baudRate = 9600;
    QList<ReceiptLine> headers = QList<ReceiptLine>(kLineCount);
    QList<ReceiptLine> footers = QList<ReceiptLine>(kLineCount);
    std::optional<QString> logoPath;
    bool enablePowerOnPrint = true;
    bool useGraphicBarcode = false;
    double labelWidth = 60.0;
    double labelHeight = 40.0;
    int dpi = 203;
    double verticalOffset = 0.0;
    std::optional<QString> selectedLabelTemplateId;
    std::optional<DateTime> lastSeen;

    // A new label printer configuration: every default but the TSPL protocol.
    static PrinterConfig newLabelConfig();

    // Throws TypeError/RangeError on a value of the wrong kind or an index outside the values.
    // Stored header and footer lists are brought to five lines (filled with default lines,
    // surplus dropped), so the editors of lines one to five always find them.
    static PrinterConfig fromJson(const Json& map);
    // The 21 keys in their stored order.
    Json toJson() const;

    bool is58mm() const { return paperSize == PrinterPaperSize::mm58; }

    bool operator==(const PrinterConfig&) const = default;
};
