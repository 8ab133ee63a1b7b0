#include "providers/till/till_label_printer_link.h"

#include "models/barcode_rule.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"

// MERGE: printLabel belongs to the printer service; wire it to PrinterTestProvider::printLabel
// once that exists (its TSPL and ZPL programs come from itemLabelProgram).
bool TillLabelPrinterLink::isLabelConnected() const { return printers_.isLabelConnected; }

BarcodeRule TillLabelPrinterLink::weightedBarcodeRule() const { return designer_.weightedRule(); }
BarcodeRule TillLabelPrinterLink::pcsBarcodeRule() const { return designer_.pcsRule(); }

QCoro::Task<> TillLabelPrinterLink::printLabel(QString, QString, QString, QString, QString, double, double, double, bool) {
    co_return;  // MERGE: co_await printers_.printLabel(...)
}
