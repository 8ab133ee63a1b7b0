/*
 * Keeps the process-wide back-office printer in a function-local shared pointer, created as the
 * unconnected kind on first use. The unconnected kind turns each print call into the text
 * "<prefix>Printer not connected" and passes it to reportError, or drops it when no hook is set.
 * The printer-service kind converts its std::vector arguments to QList, or the goods lines to a
 * JSON array. It hands the printer's task to startDetached with a label for its errors, so each
 * call returns without waiting.
 */
#include "providers/backoffice/back_office_printing.h"

#include "providers/devices/printer_test_provider.h"
#include "support/async.h"

namespace {
std::shared_ptr<BackOfficePrinting>& current() {
    static std::shared_ptr<BackOfficePrinting> printing;
    return printing;
}
void reportNotConnected(const QString& what) {
    // For example, "Report failed: Printer not connected".
    const QString text = what + QStringLiteral("Printer not connected");
    // With no hook set the failure is dropped silently.
    if (UnconnectedBackOfficePrinting::reportError) UnconnectedBackOfficePrinting::reportError(text);
}
}  // namespace

BackOfficePrinting& BackOfficePrinting::instance() {
    // After setInstance(nullptr) the next call makes a fresh unconnected instance.
    if (!current()) current() = std::make_shared<UnconnectedBackOfficePrinting>();
    return *current();
}

void BackOfficePrinting::setInstance(std::shared_ptr<BackOfficePrinting> printing) { current() = std::move(printing); }

void UnconnectedBackOfficePrinting::printTableReport(const std::vector<QStringList>&, const QStringList&,
                                                     const QString&, const std::vector<int>&) {
    reportNotConnected(QStringLiteral("Table report failed: "));
}

void UnconnectedBackOfficePrinting::printReport(const QStringList&, const QString&) {
    reportNotConnected(QStringLiteral("Report failed: "));
}

void UnconnectedBackOfficePrinting::printReceipt(const printdocs::ReceiptRequest&) {
    reportNotConnected(QStringLiteral("Print error: "));
}

void UnconnectedBackOfficePrinting::printGoodsReceiptNote(const std::optional<QString>&,
                                                          const std::vector<GoodsReceiptLine>&,
                                                          std::function<QString(double)>, const QString&,
                                                          const QString&, double, const std::optional<DateTime>&) {
    reportNotConnected(QStringLiteral("Failed to print GRN: "));
}

void PrinterServiceBackOfficePrinting::printTableReport(const std::vector<QStringList>& rows,
                                                       const QStringList& headers, const QString& title,
                                                       const std::vector<int>& colWidths) {
    // Both vectors are copied into QLists for the printer call.
    startDetached(printer_.printTableReport(QList<QStringList>(rows.begin(), rows.end()), headers, title,
                                            QList<int>(colWidths.begin(), colWidths.end())),
                  QStringLiteral("Table report error:"));
}

void PrinterServiceBackOfficePrinting::printGoodsReceiptNote(const std::optional<QString>& receiverName,
                                                            const std::vector<GoodsReceiptLine>& lines,
                                                            std::function<QString(double)> formatMoney,
                                                            const QString& storeName, const QString& supplierName,
                                                            double totalCost,
                                                            const std::optional<DateTime>& dateTime) {
    Json items = Json::array();
    for (const auto& line : lines)
        items.push_back(Json{{"name", line.name.toStdString()}, {"qty", line.qty}, {"cost", line.cost}});
    startDetached(printer_.printGoodsReceiptNote(receiverName, items, std::move(formatMoney), storeName, supplierName,
                                                 totalCost, dateTime),
                  QStringLiteral("GRN print error:"));
}

void PrinterServiceBackOfficePrinting::printReport(const QStringList& lines, const QString& title) {
    startDetached(printer_.printReport(lines, title), QStringLiteral("Report print error:"));
}

void PrinterServiceBackOfficePrinting::printReceipt(const printdocs::ReceiptRequest& request) {
    startDetached(printer_.printReceipt(request), QStringLiteral("Print error:"));
}

// Asked of the printer directly, with no task involved.
bool PrinterServiceBackOfficePrinting::isReceiptConnected() const { return printer_.isReceiptConnected(); }
