#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "models/cashier.h"
#include "models/pre_order.h"
#include "models/printer_config.h"
#include "platform/bluetooth_classic.h"
#include "services/devices/escpos_builder.h"
#include "services/devices/label_template.h"
#include "services/devices/printer_documents.h"
#include "support/json.h"

class SerialPortHandle;

// The one printer service: the receipt printer and the label printer slots, their
// configuration, links, busy flags and documents. Every operation catches its own failures.
class PrinterTestProvider : public QObject {
    Q_OBJECT
public:
    // Pauses and limits; tests shorten them.
    struct Timing {
        int reconnectMs = 15000;
        int powerOnDelayMs = 1000;
        int networkHoldMs = 500;       // a network job keeps its connection this long
        int serialPauseMs = 5;
        int bluetoothPauseMs = 10;
        int serialWriteLimitMs = 5000;  // one 512-byte chunk
        int forceReconnectPauseMs = 500;
        int startupSlipLimitMs = 5000;  // the built-in printer's power-on slip
    };

    // Starts initialize and the reconnect timer once the event loop runs.
    explicit PrinterTestProvider(QObject* parent = nullptr);
    PrinterTestProvider(Timing timing, bool start, QObject* parent = nullptr);
    ~PrinterTestProvider() override;

    // The process-wide state object; the root makes it at start-up.
    static PrinterTestProvider& instance();

    // Printer failures have no screen of their own: the root shows them as a 4 s error
    // toast on the current page. Nothing is shown while no sink is set.
    static void setErrorToastSink(std::function<void(const QString&)> sink);
    // "[Receipt Printer]" or "[Label Printer]", a blank and the message.
    void _showErrorToast(const QString& source, const QString& message);

    // The TSPL and ZPL builders make the label test pages; set where they are built.
    struct LabelProgramBuilders {
        std::function<QString(const PrinterConfig&, const printdocs::FixedLabelLayout&)> buildFixed;
        // design: the template's JSON; labelData: the twelve placeholder values.
        std::function<QString(const PrinterConfig&, const Json& design, const Json& labelData, double verticalOffsetMm)>
            buildFromTemplate;
    };
    static void setLabelProgramBuilders(LabelProgramBuilders builders);

    // ---- State ----
    PrinterConfig config;
    PrinterConfig labelConfig = PrinterConfig::newLabelConfig();
    bool isConnected = false;
    bool isLabelConnected = false;
    bool isConnecting = false;
    bool isLabelConnecting = false;
    std::optional<PrinterType> connectedType;
    std::optional<PrinterType> connectedLabelType;
    std::optional<QString> connectedPrinterName;
    std::optional<QString> connectedLabelPrinterName;
    std::optional<QString> statusMessage;
    std::optional<QString> labelStatusMessage;
    std::optional<QString> errorMessage;
    bool isPrinting = false;
    bool isLabelPrinting = false;
    std::optional<CapabilityProfile> profile;
    bool isScanning = false;
    QStringList serialPorts;
    QList<Json> usbDevices;
    QList<BluetoothDevice> bluetoothDevices;
    QStringList windowsPrinters;
    bool hasConnectedOnce = false;
    bool labelPrintingMode = false;

    bool isReceiptConnected() const { return isConnected; }
    bool reconnectTimerActive() const { return reconnectTimer_.isActive(); }

    // ---- Life cycle, linking and mode ----
    QCoro::Task<> initialize();
    void dispose();
    QCoro::Task<bool> autoConnect();
    QCoro::Task<bool> autoConnectLabelPrinter();
    QCoro::Task<> syncWithMode(bool labelMode);
    QCoro::Task<> forceReconnect();
    // Drops both slots and reloads both configurations; the timer links again.
    QCoro::Task<> refreshConfigAndReconnect();
    QCoro::Task<> disconnect(bool isLabel = false);

    QCoro::Task<bool> connectWindowsPrinter(QString printerName, bool isLabel = false);
    QCoro::Task<bool> connectSerialPrinter(QString portName, bool isLabel = false);
    QCoro::Task<bool> connectUsbPrinter(Json device, bool isLabel = false);
    QCoro::Task<bool> connectNetworkPrinter(QString host, int port, bool isLabel = false);
    QCoro::Task<bool> connectInternalPrinter(bool isLabel = false);
    QCoro::Task<bool> connectBluetoothPrinter(BluetoothDevice device, bool isLabel = false);

    // True when the bytes were handed over (or there was nothing to send them to); a failure
    // has been reported (slot unlinked, toast) when false.
    QCoro::Task<bool> _sendBytes(QByteArray bytes, bool isLabel = false);
    QCoro::Task<> sendRawBytes(QByteArray bytes);

    // ---- Configuration ----
    // The settings pages' writes. Each needs the printer pages' editing right (an
    // administrator or a manager); anyone else is refused: nothing is saved, the stored
    // configuration is put back in the slot (callers edit the public copy first),
    // "Permission denied" is shown as the slot's error toast, and the result is false.
    bool updateConfig(const PrinterConfig& c);
    bool updateLabelConfig(const PrinterConfig& c);
    bool setBaudRate(int rate);
    bool setUsbIdMethod(UsbIdentificationMethod method);
    // Who is logged in, for the check above; the store state's cashier unless set.
    void setCashierSource(std::function<std::optional<Cashier>()> source);
    QCoro::Task<> forgetDevice(bool isLabel = false);
    void _loadConfig();
    void _loadLabelConfig();
    void _saveConfig();
    void _saveLabelConfig();

    // ---- Device lists ----
    QCoro::Task<> scanSerialPorts();
    QCoro::Task<> scanUsbPrinters();
    QCoro::Task<> scanBluetoothPrinters();
    QCoro::Task<> scanWindowsPrinters();

    // ---- Documents ----
    QCoro::Task<> printReceipt(printdocs::ReceiptRequest request);
    QCoro::Task<> printTableReport(QList<QStringList> rows, QStringList columnHeaders, QString title,
                                   QList<int> colWidths = {});
    QCoro::Task<> printReport(QStringList lines, QString title);
    QCoro::Task<> printGoodsReceiptNote(std::optional<QString> receivedBy, Json items,
                                        printdocs::MoneyFormatter moneyFormatter, QString storeName,
                                        QString supplierName, double totalCost,
                                        std::optional<DateTime> dateTime = std::nullopt);
    QCoro::Task<> printPreOrderTicket(std::optional<QString> cashierName, PreOrder order, QString storeName);
    QCoro::Task<bool> testPrint(QString storeName, bool isLabel = false);
    QCoro::Task<> printHardwareMap(bool isLabel = false);
    QCoro::Task<> printSampleReceipt();
    QCoro::Task<> _printStartupSmallSlip();

    // ---- Item labels ----
    // One item label on the label printer; a call while a label prints is dropped. Never throws.
    QCoro::Task<> printLabel(QString barcode, QString productCode, QString productName, QString storeName,
                             QString unit, double totalPrice, double unitPrice, double weight, bool applyOffset = false);
    // ESC/POS bytes of a stored template filled with the data, components one below the other.
    QCoro::Task<QByteArray> buildEscPosLabelFromTemplate(LabelData data, LabelTemplate tpl);
    QCoro::Task<QByteArray> _buildEscPosLabelBytes(QString barcode, QString productCode, QString productName,
                                                   QString storeName, QString unit, double totalPrice,
                                                   double unitPrice, double weight);

    static QString _sanitizeText(const QString& text) { return printdocs::sanitizeText(text); }
    QString _buildTextReceipt(const printdocs::ReceiptRequest& request) const;

    void _showError(const QString& message, bool isLabel = false);
    void _handleDisconnect(const QString& reason, bool isLabel = false);
    void _logEvent(const QString& event, const QString& details);

    static constexpr const char* kConfigKey = "printer_config_v6";
    static constexpr const char* kLabelConfigKey = "label_printer_config_v1";
    static constexpr const char* kUsbChannel = "com.qvd.kalvoro/usb_printer";
    static constexpr const char* kInternalChannel = "com.qvd.kalvoro/viz_printer";

signals:
    void changed();

private:
    void notifyListeners() { emit changed(); }
    void _startReconnectTimer();
    void _onReconnectTick();
    QCoro::Task<bool> _autoConnect(bool isLabel);
    QCoro::Task<> _powerOnSlipAfterDelay();
    // Admission of a receipt-printer document: false when busy; throws "Printer not
    // connected" when the automatic link fails. Sets isPrinting.
    QCoro::Task<bool> _admitReceiptDocument();
    enum class DocumentOutcome { busy, printed, sendFailed, failed };
    // One receipt-printer document: admission, the plain text on the built-in printer or the
    // ESC/POS bytes, and the failure report "<failurePrefix><error>".
    QCoro::Task<DocumentOutcome> _printReceiptDocument(std::function<QString()> text, std::function<QByteArray()> escpos,
                                                       QString debugPrefix, QString failurePrefix,
                                                       std::function<void(const QString&)> onError = {});
    QCoro::Task<> _invokeInternal(QString text, int limitMs);
    QString lastSendError_;
    // Admission of testPrint and printHardwareMap on either slot: false when busy or not linkable.
    QCoro::Task<bool> _admitSlotDocument(bool isLabel);
    static LabelProgramBuilders& _labelBuilders();
    static QString _labelProgram(const PrinterConfig& c, const printdocs::FixedLabelLayout& layout);
    QCoro::Task<QVariant> _invokeChannel(const char* channel, QString method, QVariant args, int limitMs);
    const CapabilityProfile& _requireProfile() const;
    PrinterConfig& slotConfig(bool isLabel) { return isLabel ? labelConfig : config; }
    bool _mayChangeConfig(bool isLabel);
    std::function<std::optional<Cashier>()> cashierSource_;
    void _markLinked(bool isLabel, PrinterType type, const QString& name);
    // A link starts: the slot shows connecting and the last error goes.
    void _beginConnecting(bool isLabel);
    void _endConnecting(bool isLabel);
    QString _slotTag(bool isLabel) const;

    Timing timing_;
    QTimer reconnectTimer_;
    std::shared_ptr<SerialPortHandle> serialPort_;
    std::shared_ptr<SerialPortHandle> labelSerialPort_;
    std::shared_ptr<BluetoothLink> btLink_;
    std::shared_ptr<BluetoothLink> labelBtLink_;
};
