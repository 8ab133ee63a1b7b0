#pragma once
#include <functional>

#include "providers/till/sale_receipt.h"
#include "services/devices/printer_documents.h"

class PrinterTestProvider;
class TillCheckout;

// The receipt of a till sale as the printer service takes it.
printdocs::ReceiptRequest receiptRequestOf(const ReceiptJob& job, printdocs::MoneyFormatter moneyFormatter);

// Each receipt the till's checkout asks for is printed on the printer service, its money
// written by the store's formatter; the checkout does not wait for it.
void connectReceiptPrinting(TillCheckout& checkout, PrinterTestProvider& printer,
                            printdocs::MoneyFormatter moneyFormatter);
