/*
 * Turns each print request from the till checkout into a printer-service receipt request and
 * starts it without waiting. A ReceiptPrinterWatch, parented to the checkout, passes on only the
 * changes of the printer's busy flag. Each call to connectReceiptPrinting adds another watch and
 * another connection. ReceiptPrinterWatch::of and isReceiptPrinting find the watch later by its
 * object name, and isReceiptPrinting reports false when a checkout has none.
 */
#include "providers/devices/receipt_printing.h"

#include "providers/devices/printer_test_provider.h"
#include "providers/till/till_checkout.h"
#include "support/async.h"

// Copies the job field by field. The cashier name is copied only when it is non-empty, so an empty
// name leaves the value the request starts with.
printdocs::ReceiptRequest receiptRequestOf(const ReceiptJob& job, printdocs::MoneyFormatter moneyFormatter) {
    printdocs::ReceiptRequest r;
    r.items = job.items;
    r.paymentMode = job.paymentMode;
    r.storeName = job.storeName;
    r.total = job.total;
    r.cashReceived = job.cashReceived;
    if (!job.cashierName.isEmpty()) r.cashierName = job.cashierName;
    r.change = job.change;
    r.deviceId = job.deviceId;
    r.memberPhone = job.memberPhone;
    r.moneyFormatter = std::move(moneyFormatter);
    r.mpesaPhone = job.mpesaPhone;
    r.mpesaReceipt = job.mpesaReceipt;
    r.payments = job.payments;
    r.pointsBalance = job.pointsBalance;
    r.saleId = job.saleId;
    r.showDiscount = job.showDiscount;
    r.transactionTime = job.transactionTime;
    return r;
}

// The watch is parented to the checkout, so Qt deletes it with the checkout. The printer is the
// connection's context, so the connection drops when the printer is destroyed. The formatter is
// copied into the lambda, and each job goes to startDetached together with the text "Print
// error:".
void connectReceiptPrinting(TillCheckout& checkout, PrinterTestProvider& printer,
                            printdocs::MoneyFormatter moneyFormatter) {
    new ReceiptPrinterWatch(printer, checkout);
    QObject::connect(&checkout, &TillCheckout::printRequested, &printer,
                     [&printer, moneyFormatter](const ReceiptJob& job) {
                         startDetached(printer.printReceipt(receiptRequestOf(job, moneyFormatter)),
                                       QStringLiteral("Print error:"));
                     });
}

ReceiptPrinterWatch::ReceiptPrinterWatch(PrinterTestProvider& printer, TillCheckout& checkout)
    : QObject(&checkout), printer_(&printer) {
    setObjectName(QStringLiteral("receiptPrinterWatch"));
    // The printer tells every change; only its busy flag concerns the till.
    connect(&printer, &PrinterTestProvider::changed, this, [this] {
        // shown_ holds the last busy state reported, so changed() fires only when the flag flips,
        // not on every printer change. For example, false then false sends nothing, while false
        // then true sends once.
        if (isPrinting() == shown_) return;
        shown_ = isPrinting();
        emit changed();
    });
}

// printer_ is a QPointer, so this reports false once the printer is destroyed.
bool ReceiptPrinterWatch::isPrinting() const { return printer_ && printer_->isPrinting; }

ReceiptPrinterWatch* ReceiptPrinterWatch::of(const TillCheckout& checkout) {
    // Only direct children with the name set in the constructor count, so changing that name in
    // only one place makes this return null.
    return checkout.findChild<ReceiptPrinterWatch*>(QStringLiteral("receiptPrinterWatch"), Qt::FindDirectChildrenOnly);
}

bool isReceiptPrinting(const TillCheckout& checkout) {
    const ReceiptPrinterWatch* watch = ReceiptPrinterWatch::of(checkout);
    return watch && watch->isPrinting();
}
