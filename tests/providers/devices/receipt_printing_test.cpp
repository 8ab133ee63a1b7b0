/*
 * Tests that a finished checkout sends a receipt job to a fake network printer listening on
 * loopback, and that the till's checkout button and its printer watch follow the printer's busy
 * state. Each test connects the printer provider to the fake printer and adds an item. It then
 * wires the checkout to receipt printing, using a money formatter taken from the inventory store.
 * It presses checkout and accepts the print preview, which starts the job. The fake printer
 * records each connection's bytes, and those bytes are checked once it reports the job's socket
 * closed.
 */
#include "providers/devices/printer_fixture.h"
#include "providers/devices/receipt_printing.h"
#include "providers/till/checkout_fixture.h"
#include "support/async.h"

using TillReceiptTest = CheckoutTest;

TEST_F(TillReceiptTest, SaleReceiptReachesTheLoopbackPrinter) {
    FakeNetworkPrinter printer;
    PrinterTestProvider printerService(PrinterTestProvider::Timing{}, false);
    printerService.profile = CapabilityProfile::load(QStringLiteral("default"));
    // Connecting opens a link that the fake printer records as connection 0, so the receipt job
    // itself arrives as connection 1.
    ASSERT_TRUE(runTask(printerService.connectNetworkPrinter("127.0.0.1", printer.port())));

    // The 115 argument times the quantity of 2 added below gives the TOTAL of 230 that the job is
    // checked for.
    const qint64 soap = addItem("Soap", 10, 115);
    startCheckout();
    InventoryProvider* store = provider.get();
    // The formatter captures the raw store pointer, so the inventory provider has to stay alive
    // for as long as printing stays connected.
    connectReceiptPrinting(*checkout, printerService, [store](double v) { return store->formatMoney(v); });
    add(soap, 2);
    press();
    // Accepting the preview is the step that starts the job; the busy test checks isPrinting right
    // after this call.
    checkout->closePrintPreview(true);
    ASSERT_TRUE(printer.waitForClosed(2));
    // Index 1 is the receipt; index 0 is the link made by connectNetworkPrinter.
    const QByteArray job = printer.connections[1].bytes;
    EXPECT_TRUE(job.contains("Soap\n"));
    EXPECT_TRUE(job.contains("TOTAL: KSh 230\n")) << job.toStdString();
    EXPECT_TRUE(job.contains("Receipt #: ")) << job.toStdString();
    // Events are pumped so the provider can clear isPrinting after the socket has closed.
    processEvents(50);
    EXPECT_FALSE(printerService.isPrinting);
}

// A slow printer: while the first receipt prints the till's button waits, the screen is told,
// and a second receipt is refused aloud instead of vanishing.
TEST_F(TillReceiptTest, TheTillFollowsTheBusyPrinterAndABusyRefusalIsShown) {
    QStringList printerToasts;
    // The sink is static, so it collects error toasts from any provider, and it is reset at the
    // end of the test.
    PrinterTestProvider::setErrorToastSink([&](const QString& text) { printerToasts << text; });
    FakeNetworkPrinter printer;
    PrinterTestProvider::Timing slow;
    slow.networkHoldMs = 400;  // each job keeps its connection this long
    PrinterTestProvider printerService(slow, false);
    printerService.profile = CapabilityProfile::load(QStringLiteral("default"));
    ASSERT_TRUE(runTask(printerService.connectNetworkPrinter("127.0.0.1", printer.port())));

    const qint64 soap = addItem("Soap", 10, 115);
    startCheckout();
    InventoryProvider* store = provider.get();
    connectReceiptPrinting(*checkout, printerService, [store](double v) { return store->formatMoney(v); });
    ReceiptPrinterWatch* watch = ReceiptPrinterWatch::of(*checkout);
    ASSERT_NE(watch, nullptr);
    int told = 0;
    QObject::connect(watch, &ReceiptPrinterWatch::changed, [&] { ++told; });
    EXPECT_FALSE(isReceiptPrinting(*checkout));
    add(soap, 2);
    press();
    checkout->closePrintPreview(true);  // the first receipt starts
    ASSERT_TRUE(printerService.isPrinting);
    EXPECT_TRUE(isReceiptPrinting(*checkout));
    // The watch emits changed once as printing begins and once more when it ends, giving 2 by the
    // end.
    EXPECT_EQ(told, 1);

    add(soap, 1);
    // The button is computed from the printing flag: while printing it is disabled and labelled
    // PRINTING...
    const CheckoutButton waiting = checkout->button(isReceiptPrinting(*checkout));
    EXPECT_FALSE(waiting.enabled);
    EXPECT_EQ(waiting.label, "PRINTING...");
    runTask(checkout->checkout(isReceiptPrinting(*checkout)));  // the screen's press: refused
    // The refused press records no sale, so the count stays at the one sale from the first
    // receipt.
    EXPECT_EQ(saleCount(), 1);

    // A receipt asked for meanwhile (a reprint, another screen) is refused with a word.
    startDetached(printerService.printSampleReceipt());
    EXPECT_EQ(printerToasts, QStringList{"[Receipt Printer] Printer busy: receipt not printed"});

    ASSERT_TRUE(printer.waitForClosed(2));
    // isPrinting clears only after the job finishes, so it is polled instead of being checked
    // once.
    ASSERT_TRUE(waitFor([&] { return !printerService.isPrinting; }));
    EXPECT_FALSE(isReceiptPrinting(*checkout));
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(checkout->button(isReceiptPrinting(*checkout)).enabled);
    EXPECT_EQ(printer.connections.size(), 2u);  // the link and one receipt
    PrinterTestProvider::setErrorToastSink({});
}
