#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/pre_order.h"
#include "models/printer_config.h"
#include "services/devices/escpos_builder.h"
#include "support/date_time.h"
#include "support/json.h"

// The printed documents of the receipt printer, built in memory as ESC/POS bytes or as the
// plain text of the built-in printer. Pure: the printer service hands them what they read.
namespace printdocs {

using MoneyFormatter = std::function<QString(double)>;

// Free text reduced to 7-bit characters: dashes, quotes, ellipsis and bullet replaced, every
// other UTF-16 unit above 127 becomes "?".
QString sanitizeText(const QString& text);

inline PaperWidth paperOf(const PrinterConfig& config) { return config.is58mm() ? PaperWidth::mm58 : PaperWidth::mm80; }

// ---- Receipt ----
struct ReceiptRequest {
    Json items = Json::array();
    QString paymentMode;
    QString storeName;
    double total = 0;
    std::optional<double> cashReceived;
    std::optional<QString> cashierName;
    std::optional<double> change;
    std::optional<QString> deviceId;
    bool isReprint = false;
    std::optional<QString> memberLocation;
    std::optional<QString> memberName;
    std::optional<QString> memberPhone;
    MoneyFormatter moneyFormatter;
    std::optional<QString> mpesaPhone;
    std::optional<QString> mpesaReceipt;
    std::optional<Json> payments;
    std::optional<double> pointsBalance;
    bool printMemberDetails = true;
    std::optional<QString> reprintedBy;
    Json saleId = nullptr;  // null: no receipt number
    bool showDiscount = true;
    std::optional<QString> transactionTime;
};

QString moneyText(const ReceiptRequest& r, double value);
QString quantityText(const Json& item);
// Left part, at least one blank, right part; "KSh " dropped from the left part when too long.
QString detailLine(QString left, const QString& right, int width);
QByteArray buildReceipt(const ReceiptRequest& r, const PrinterConfig& config, const CapabilityProfile& profile,
                        const DateTime& now);
QString buildTextReceipt(const ReceiptRequest& r, const PrinterConfig& config, const DateTime& now);
// The store logo scaled to 256 dots wide, or a null image (no file, not an image, not in the
// logo folder); decoded once per version of the file.
QImage loadLogo(const QString& path);

// ---- Reports ----
// Widths given, or spread from the header count; throws PrintError("Table has no columns").
QList<int> columnWidths(int headerCount, const QList<int>& given);
QByteArray buildTableReport(const QList<QStringList>& rows, const QStringList& headers, const QString& title,
                            const QList<int>& colWidths, PaperWidth paper, const CapabilityProfile& profile);
QString buildTextTableReport(const QList<QStringList>& rows, const QStringList& headers, const QString& title);
QByteArray buildListReport(const QStringList& lines, const QString& title, PaperWidth paper,
                           const CapabilityProfile& profile);
QString buildTextListReport(const QStringList& lines, const QString& title);

// ---- Goods receipt note and pre-order ticket ----
struct GrnRequest {
    std::optional<QString> receivedBy;
    Json items = Json::array();
    MoneyFormatter moneyFormatter;
    QString storeName;
    QString supplierName;
    double totalCost = 0;
    DateTime date;
};
QByteArray buildGrn(const GrnRequest& r, PaperWidth paper, const CapabilityProfile& profile);
QString buildTextGrn(const GrnRequest& r);

// Whole amounts with thousands commas (1250.5 -> "1,251").
QString ticketAmount(double value);
QByteArray buildPreOrderTicket(const std::optional<QString>& cashierName, const PreOrder& order,
                               const QString& storeName, const PrinterConfig& config, const CapabilityProfile& profile);
QString buildTextPreOrderTicket(const std::optional<QString>& cashierName, const PreOrder& order,
                                const QString& storeName);

// ---- Test and diagnostic prints ----
QByteArray buildTestPage(const QString& storeName, bool isLabel, PaperWidth paper, const CapabilityProfile& profile,
                         const DateTime& now);
QString hardwareMapText(const PrinterConfig& config, bool isLabel, const DateTime& now);
QByteArray buildHardwareMap(const QString& text, PaperWidth paper, const CapabilityProfile& profile);
QByteArray buildStartupSlip(PaperWidth paper, const CapabilityProfile& profile);

// The fixed label layout of the TSPL and ZPL builders; unset decimals are the builder's defaults.
struct FixedLabelLayout {
    QString barcode;
    QString footerName;
    QString productCode;
    QString productName;
    QString storeName;
    double totalPrice = 0;
    double unitPrice = 0;
    double weight = 0;
    QString unit = QStringLiteral("kg");
    std::optional<int> moneyDP;
    std::optional<int> weightDP;
    double verticalOffsetMm = 0;
};

}  // namespace printdocs
