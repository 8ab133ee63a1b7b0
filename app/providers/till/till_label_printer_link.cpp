/*
 * Adapts the till's label-printer interface to two device providers: connection state and printing
 * go to the printer provider, and the weighted and per-piece barcode rules are read from the label
 * designer on each call, so this link keeps no state of its own.
 */
#include "providers/till/till_label_printer_link.h"

#include "models/barcode_rule.h"
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_test_provider.h"

bool TillLabelPrinterLink::isLabelConnected() const { return printers_.isLabelConnected; }

BarcodeRule TillLabelPrinterLink::weightedBarcodeRule() const { return designer_.weightedRule(); }
BarcodeRule TillLabelPrinterLink::pcsBarcodeRule() const { return designer_.pcsRule(); }

QCoro::Task<> TillLabelPrinterLink::printLabel(QString barcode, QString productCode, QString productName,
                                               QString storeName, QString unit, double totalPrice, double unitPrice,
                                               double weight, bool applyOffset) {
    // The returned task finishes only when the printer provider's print task does.
    co_await printers_.printLabel(barcode, productCode, productName, storeName, unit, totalPrice, unitPrice, weight,
                                  applyOffset);
}
