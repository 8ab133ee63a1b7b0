/*
 * Tests PrinterServiceBackOfficePrinting over the shared printer fixture. With a fake network
 * printer linked, the table report and the goods receipt note each arrive on a connection of their
 * own, and the text is checked by fragments rather than exact layout. Without a link, each
 * printout turns into a toast.
 */
#include "providers/backoffice/back_office_printing.h"
#include "providers/devices/printer_fixture.h"

using BackOfficePrinterTest = PrinterFixture;

TEST_F(BackOfficePrinterTest, ReportsAndNotesReachTheLinkedPrinter) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    PrinterServiceBackOfficePrinting printing(*provider);

    printing.printTableReport({{"Rice", "7"}, {"Beans", "2"}}, {"ITEM", "QTY"}, "STOCK BALANCES", {8, 4});
    // Waits for two finished connections: the one opened while linking, and the table report at
    // index 1.
    ASSERT_TRUE(printer.waitForClosed(2));
    const QByteArray table = printer.connections[1].bytes;
    EXPECT_TRUE(table.contains("STOCK BALANCES")) << table.toStdString();
    EXPECT_TRUE(table.contains("Rice")) << table.toStdString();
    EXPECT_TRUE(table.contains("Beans")) << table.toStdString();

    processEvents(50);
    // Quantities 5 and -2 at unit costs 120 and 40. The formatter gives two decimals, hence "5.00
    // x 120.00", and the negative line prints as a return. The total is passed in rather than
    // summed: 5 × 120 − 2 × 40 = 520.
    printing.printGoodsReceiptNote("Jane", {{"Rice", 5, 120}, {"Beans", -2, 40}},
                                   [](double v) { return QString::number(v, 'f', 2); }, "Corner Shop", "Acme", 520,
                                   DateTime::parse("2026-03-01T10:00:00.000"));
    ASSERT_TRUE(printer.waitForClosed(3));
    const QByteArray note = printer.connections[2].bytes;
    EXPECT_TRUE(note.contains("Acme")) << note.toStdString();
    EXPECT_TRUE(note.contains("5.00 x 120.00")) << note.toStdString();
    EXPECT_TRUE(note.contains("[RETURN] Beans")) << note.toStdString();
    EXPECT_TRUE(note.contains("TOTAL COST: KSh 520.00")) << note.toStdString();
    EXPECT_TRUE(note.contains("Received by: Jane")) << note.toStdString();
    // A linked printer raises no toast for either printout.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
}

TEST_F(BackOfficePrinterTest, WithoutALinkEachPrintoutIsToastedAsNotConnected) {
    PrinterServiceBackOfficePrinting printing(*provider);
    // Both calls are made with no link. Their errors show up as toasts only after events are
    // processed, each prefixed with the printer's label.
    printing.printTableReport({{"Rice"}}, {"ITEM"}, "STOCK BALANCES", {12});
    printing.printGoodsReceiptNote(std::nullopt, {{"Rice", 1, 10}}, nullptr, "Shop", "Acme", 10, std::nullopt);
    processEvents(50);
    EXPECT_EQ(toasts, (QStringList{"[Receipt Printer] Table report failed: Exception: Printer not connected",
                                   "[Receipt Printer] Failed to print GRN: Exception: Printer not connected"}));
}
