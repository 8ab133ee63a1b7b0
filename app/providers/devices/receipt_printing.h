#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

#include "providers/till/sale_receipt.h"
#include "services/devices/printer_documents.h"

class PrinterTestProvider;
class TillCheckout;

// The receipt of a till sale as the printer service takes it.
printdocs::ReceiptRequest receiptRequestOf(const ReceiptJob& job, printdocs::MoneyFormatter moneyFormatter);

// Each receipt the till's checkout asks for is printed on the printer service, its money
// written by the store's formatter; the checkout does not wait for it, but its button follows
// the printer's busy flag.
void connectReceiptPrinting(TillCheckout& checkout, PrinterTestProvider& printer,
                            printdocs::MoneyFormatter moneyFormatter);

// The receipt printer as the till watches it, made by connectReceiptPrinting: the till follows
// its busy flag, so CHECKOUT waits and "PRINTING RECEIPT" shows while a receipt prints.
class ReceiptPrinterWatch : public QObject {
    Q_OBJECT
public:
    ReceiptPrinterWatch(PrinterTestProvider& printer, TillCheckout& checkout);
    bool isPrinting() const;
    // The watch of the checkout's printer, or null when it prints nowhere.
    static ReceiptPrinterWatch* of(const TillCheckout& checkout);

signals:
    // The busy flag changed.
    void changed();

private:
    QPointer<PrinterTestProvider> printer_;
    bool shown_ = false;
};

// The checkout's receipt printer is busy (false when it has none).
bool isReceiptPrinting(const TillCheckout& checkout);
