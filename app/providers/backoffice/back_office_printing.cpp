#include "providers/backoffice/back_office_printing.h"

namespace {
std::shared_ptr<BackOfficePrinting>& current() {
    static std::shared_ptr<BackOfficePrinting> printing;
    return printing;
}
void reportNotConnected(const QString& what) {
    const QString text = what + QStringLiteral("Printer not connected");
    if (UnconnectedBackOfficePrinting::reportError) UnconnectedBackOfficePrinting::reportError(text);
}
}  // namespace

BackOfficePrinting& BackOfficePrinting::instance() {
    if (!current()) current() = std::make_shared<UnconnectedBackOfficePrinting>();
    return *current();
}

void BackOfficePrinting::setInstance(std::shared_ptr<BackOfficePrinting> printing) { current() = std::move(printing); }

void UnconnectedBackOfficePrinting::printTableReport(const std::vector<QStringList>&, const QStringList&,
                                                     const QString&, const std::vector<int>&) {
    reportNotConnected(QStringLiteral("Table report failed: "));
}

void UnconnectedBackOfficePrinting::printGoodsReceiptNote(const std::optional<QString>&,
                                                          const std::vector<GoodsReceiptLine>&,
                                                          std::function<QString(double)>, const QString&,
                                                          const QString&, double, const std::optional<DateTime>&) {
    reportNotConnected(QStringLiteral("Failed to print GRN: "));
}
