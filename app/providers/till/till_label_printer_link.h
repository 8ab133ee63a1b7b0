/*
 * Declares the adapter that lets the till print labels through the printer and label designer
 * providers, overriding the interface's connection, barcode-rule and print calls.
 */
#pragma once
#include "providers/till/pos_screen_state.h"

class LabelDesignerProvider;
class PrinterTestProvider;

// The till's label printing over the label printer and the label design state.
class TillLabelPrinterLink : public TillLabelPrinter {
public:
    TillLabelPrinterLink(PrinterTestProvider& printers, LabelDesignerProvider& designer)
        : printers_(printers), designer_(designer) {}
    bool isLabelConnected() const override;
    BarcodeRule weightedBarcodeRule() const override;
    BarcodeRule pcsBarcodeRule() const override;
    QCoro::Task<> printLabel(QString barcode, QString productCode, QString productName, QString storeName, QString unit,
                             double totalPrice, double unitPrice, double weight, bool applyOffset) override;

private:
    // Both providers are held by reference and not owned, so they must outlive this link.
    PrinterTestProvider& printers_;
    LabelDesignerProvider& designer_;
};
