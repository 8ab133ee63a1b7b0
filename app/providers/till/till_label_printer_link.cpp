#include "providers/till/till_label_printer_link.h"

#include "models/barcode_rule.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"
#include "support/app_error.h"

// Sending item labels through the printer service is not there yet; the cashier is told so
// instead of a label silently not printing.
bool TillLabelPrinterLink::isLabelConnected() const { return printers_.isLabelConnected; }

BarcodeRule TillLabelPrinterLink::weightedBarcodeRule() const { return designer_.weightedRule(); }
BarcodeRule TillLabelPrinterLink::pcsBarcodeRule() const { return designer_.pcsRule(); }

QCoro::Task<> TillLabelPrinterLink::printLabel(QString, QString, QString, QString, QString, double, double, double, bool) {
    throw AppError(QStringLiteral("Label printing is not available in this version yet."));
    co_return;
}
