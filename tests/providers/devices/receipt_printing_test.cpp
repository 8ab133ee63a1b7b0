#include "providers/devices/printer_fixture.h"
#include "providers/devices/receipt_printing.h"
#include "providers/till/checkout_fixture.h"

using TillReceiptTest = CheckoutTest;

TEST_F(TillReceiptTest, SaleReceiptReachesTheLoopbackPrinter) {
    FakeNetworkPrinter printer;
    PrinterTestProvider printerService(PrinterTestProvider::Timing{}, false);
    printerService.profile = CapabilityProfile::load(QStringLiteral("default"));
    ASSERT_TRUE(runTask(printerService.connectNetworkPrinter("127.0.0.1", printer.port())));

    const qint64 soap = addItem("Soap", 10, 115);
    startCheckout();
    InventoryProvider* store = provider.get();
    connectReceiptPrinting(*checkout, printerService, [store](double v) { return store->formatMoney(v); });
    add(soap, 2);
    press();
    checkout->closePrintPreview(true);
    ASSERT_TRUE(printer.waitForClosed(2));
    const QByteArray job = printer.connections[1].bytes;
    EXPECT_TRUE(job.contains("Soap\n"));
    EXPECT_TRUE(job.contains("TOTAL: KSh 230\n")) << job.toStdString();
    EXPECT_TRUE(job.contains("Receipt #: ")) << job.toStdString();
    processEvents(50);
    EXPECT_FALSE(printerService.isPrinting);
}
