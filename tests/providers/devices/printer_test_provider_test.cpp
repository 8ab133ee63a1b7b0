#include <QCoro/QCoroTimer>

#include "platform/method_channel.h"
#include "providers/devices/printer_fixture.h"
#include "providers/devices/printer_label_programs.h"
#include "services/devices/printer_documents.h"
#include "support/async.h"
#include "testlib/wait_for.h"

using namespace std::chrono_literals;

namespace {
// Turns hex text into raw bytes, so expected byte prefixes can be written as short literals.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Both tasks are created before either is awaited: the call site evaluates both printSampleReceipt
// calls first, so the two documents run side by side and this coroutine only waits for them to
// end.
QCoro::Task<> twoAtOnce(QCoro::Task<> a, QCoro::Task<> b) {
    co_await std::move(a);
    co_await std::move(b);
}
}  // namespace

using PrinterNetworkTest = PrinterFixture;

TEST_F(PrinterNetworkTest, LinkSendsInitialiseThenEachDocumentGetsItsOwnConnection) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    // waitForClosed(n) waits until n connections have closed; the link's own connection carries
    // only the four-byte prefix checked next and nothing else.
    ASSERT_TRUE(printer.waitForClosed(1));
    EXPECT_EQ(printer.connections[0].bytes, hex("1b40"));
    EXPECT_TRUE(provider->isConnected);
    EXPECT_EQ(provider->connectedType, PrinterType::network);
    EXPECT_EQ(provider->connectedPrinterName, QStringLiteral("127.0.0.1:%1").arg(printer.port()));
    EXPECT_EQ(provider->config.address, "127.0.0.1");
    EXPECT_EQ(provider->config.port, printer.port());
    EXPECT_TRUE(provider->config.lastSeen);
    // The log row puts together the host and port, the transport label, the address and the paper
    // width.
    EXPECT_EQ(logRows().last(), QStringLiteral("Connected|Network: 127.0.0.1:%1 [Type: Network (LAN)] [Addr: 127.0.0.1, Paper: 58mm]")
                                    .arg(printer.port()));
    // The link was saved.
    const auto stored = DatabaseService::instance().getHardwareConfig("printer_config_v6");
    ASSERT_TRUE(stored);
    EXPECT_EQ(PrinterConfig::fromJson(parseJson(*stored)).port, printer.port());

    const QByteArray document("DOC\n");
    EXPECT_TRUE(runTask(provider->_sendBytes(document)));
    ASSERT_TRUE(printer.waitForClosed(2));
    const auto& job = printer.connections[1];
    // A document connection starts with the same bytes as the link, then a second two-byte
    // sequence, then the document unchanged.
    EXPECT_EQ(job.bytes, hex("1b40") + hex("1c2e") + document);
    // The client holds the connection open after its last data before it closes: at least 400 ms
    // and at most 1500 ms here.
    EXPECT_GE(job.closedMs - job.lastDataMs, 400);
    EXPECT_LE(job.closedMs - job.lastDataMs, 1500);
}

TEST_F(PrinterNetworkTest, RefusedPrinterStaysUnlinkedWithAToast) {
    FakeNetworkPrinter printer;
    // The port comes from a real listener that is then stopped, so the connect goes to a port
    // where nothing listens.
    const int port = printer.port();
    printer.stop();
    EXPECT_FALSE(runTask(provider->connectNetworkPrinter("127.0.0.1", port)));
    EXPECT_FALSE(provider->isConnected);
    EXPECT_FALSE(provider->isConnecting);
    ASSERT_EQ(toasts.size(), 1);
    // A refused connect is reported with the timeout text, in the toast and in the log row alike.
    EXPECT_EQ(toasts[0], "[Receipt Printer] Network printer connection failed: Error. Printer connection timeout");
    EXPECT_EQ(logRows().last(), "Error|[Receipt Printer] Network printer connection failed: Error. Printer connection timeout");
}

TEST_F(PrinterNetworkTest, SendToAStoppedPrinterUnlinksTheSlot) {
    auto printer = std::make_unique<FakeNetworkPrinter>();
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer->port())));
    // Destroying the fake after the link makes the next document's connection fail, which must
    // unlink the slot.
    printer.reset();
    EXPECT_FALSE(runTask(provider->_sendBytes("X")));
    EXPECT_FALSE(provider->isConnected);
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Failed to send data to printer"});
    const QStringList rows = logRows();
    // The Disconnected row carries the send error and the slot's description.
    EXPECT_TRUE(rows.contains("Disconnected|Reason: Send failed: Exception: Network printer busy or unreachable: "
                              "Error. Printer connection timeout [Type: Network (LAN)] [Addr: 127.0.0.1, Paper: 58mm]"))
        << rows.join('\n').toStdString();
}

TEST_F(PrinterNetworkTest, AutomaticLinkPrintsThePowerOnSlipOnce) {
    FakeNetworkPrinter printer;
    PrinterConfig c;
    c.type = PrinterType::network;
    c.address = "127.0.0.1";
    c.port = printer.port();
    // A saved network config is all that initialize needs to start an automatic link.
    DatabaseService::instance().saveHardwareConfig("printer_config_v6", dumpJson(c.toJson()));
    runTask(provider->initialize());
    ASSERT_TRUE(printer.waitForClosed(2));
    EXPECT_TRUE(provider->isConnected);
    EXPECT_TRUE(provider->hasConnectedOnce);
    // Connection 0 is the link and connection 1 the power-on slip.
    EXPECT_TRUE(printer.connections[1].bytes.contains("PRINTER ONLINE\n"));
    EXPECT_TRUE(events().contains("AutoConnect"));

    // forceReconnect links again (connection 2); hasConnectedOnce is already set, so no slip may
    // follow.
    runTask(provider->forceReconnect());
    ASSERT_TRUE(printer.waitForClosed(3));
    // A second slip would have reached the printer before this marker document.
    EXPECT_TRUE(runTask(provider->_sendBytes("MARK")));
    ASSERT_TRUE(printer.waitForClosed(4));
    // Four connections: link, slip, relink, marker. A second slip would have made the marker the
    // fifth.
    EXPECT_EQ(printer.connections.size(), 4u);  // the new link and the marker, no second slip
    EXPECT_TRUE(printer.connections[3].bytes.endsWith("MARK"));
}

TEST_F(PrinterNetworkTest, SampleReceiptReachesThePrinterAndSecondCallIsRefusedAloud) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    runTask(twoAtOnce(provider->printSampleReceipt(), provider->printSampleReceipt()));
    ASSERT_TRUE(printer.waitForClosed(2));
    // Gives a late second job time to reach the printer before the count is checked.
    processEvents(100);
    EXPECT_EQ(printer.connections.size(), 2u);
    EXPECT_TRUE(printer.connections[1].bytes.contains("TOTAL: KSh 250.00"));
    EXPECT_FALSE(provider->isPrinting);
    // Only the second call is refused, with one busy toast, and isPrinting is cleared once the
    // first ends.
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Printer busy: receipt not printed"});
}

using PrinterLinkTest = PrinterFixture;

TEST_F(PrinterLinkTest, AutomaticLinkRules) {
    // Not configured: never tried.
    provider->config.type = PrinterType::network;
    // A network type with no address counts as not configured: false, and no event is logged.
    EXPECT_FALSE(runTask(provider->autoConnect()));
    EXPECT_TRUE(events().isEmpty());
    // Bluetooth: a failure every time.
    provider->config.type = PrinterType::bluetooth;
    provider->config.address = "AA:BB";
    // Bluetooth autoConnect fails on this platform and logs both the attempt and its error.
    EXPECT_FALSE(runTask(provider->autoConnect()));
    EXPECT_EQ(provider->errorMessage, "Auto-connect failed: Bluetooth Classic printing only on Android");
    EXPECT_EQ(events(), (QStringList{"AutoConnect", "AutoConnect Error"}));
    // USB address without exactly one colon: false, no channel call, no error.
    provider->config.type = PrinterType::usb;
    provider->config.address = "1234";
    // "1234" has no colon, so the USB path returns false before any channel call, with no toast
    // and isConnecting left false.
    EXPECT_FALSE(runTask(provider->autoConnect()));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(provider->isConnecting);
}

TEST_F(PrinterLinkTest, UnservedChannelsFailWithTheirTexts) {
    Json device{{"vendorId", 1208}, {"productId", 514}, {"name", "XP"}};
    // No handler is installed on either channel, so each call fails and the failure text names the
    // method and the channel.
    EXPECT_FALSE(runTask(provider->connectUsbPrinter(device)));
    EXPECT_EQ(toasts.last(), "[Receipt Printer] USB printer error: Exception: No handler for connect on channel "
                             "com.qvd.kalvoro/usb_printer");
    runTask(provider->scanUsbPrinters());
    // Scan failures set a fixed errorMessage without the exception's text.
    EXPECT_EQ(provider->errorMessage, "USB Scan failed");
    EXPECT_FALSE(runTask(provider->connectInternalPrinter()));
    EXPECT_EQ(provider->errorMessage, "Internal connection failed: Exception: No handler for getStatus on channel "
                                      "com.qvd.kalvoro/viz_printer");
    runTask(provider->scanBluetoothPrinters());
    EXPECT_EQ(provider->errorMessage, "Scan failed");
    EXPECT_FALSE(runTask(provider->connectBluetoothPrinter({"Printer", "AA:BB"})));
    EXPECT_TRUE(toasts.last().startsWith("[Receipt Printer] Bluetooth connection failed: MissingPluginException"));
}

TEST_F(PrinterLinkTest, ServedChannelsLinkAndPrintPlainText) {
    MethodChannel internal(PrinterTestProvider::kInternalChannel);
    MethodChannel usb(PrinterTestProvider::kUsbChannel);
    int status = 240;
    QStringList printed;
    QVariantMap usbConnect;
    QByteArray usbBytes;
    // getStatus answers with the current status; any other method is treated as a print and
    // records its "text" argument.
    internal.setMethodCallHandler([&](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
        if (method == "getStatus") co_return QVariant(status);
        printed.append(args.toMap().value("text").toString());
        co_return QVariant();
    });
    // The USB handler keeps the last connect arguments and written bytes and answers true to every
    // method.
    usb.setMethodCallHandler([&](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
        if (method == "connect") usbConnect = args.toMap();
        if (method == "writeBytes") usbBytes = args.toMap().value("bytes").toByteArray();
        co_return QVariant(true);
    });

    // Status 1 makes the internal link fail with the status in errorMessage and no toast; 240 is
    // the value the link accepts below.
    status = 1;
    EXPECT_FALSE(runTask(provider->connectInternalPrinter()));
    EXPECT_EQ(provider->errorMessage, "Internal Printer Error: 1");
    EXPECT_TRUE(toasts.isEmpty());
    status = 240;
    EXPECT_TRUE(runTask(provider->connectInternalPrinter()));
    EXPECT_EQ(provider->connectedPrinterName, "Internal Thermal Printer");
    runTask(provider->printSampleReceipt());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains("SAMPLE ITEM 1\n"));
    EXPECT_TRUE(runTask(provider->testPrint("Shop")));
    // On the internal printer the test page is plain text, not the ESC/POS page the network test
    // sees.
    EXPECT_EQ(printed.last(), "PRINTER TEST\nStatus: ONLINE\n\n");
    // A label document on an internal label slot is dropped without a message.
    EXPECT_TRUE(runTask(provider->connectInternalPrinter(true)));
    // The label slot on the internal printer reports success for a label document it does not
    // send.
    EXPECT_TRUE(runTask(provider->_sendBytes("LABEL", true)));

    // With serialNumber identification the connect call sends identificationMethod 2.
    provider->config.usbIdMethod = UsbIdentificationMethod::serialNumber;
    EXPECT_TRUE(runTask(provider->connectUsbPrinter(Json{{"vendorId", 1208}, {"productId", 514}, {"serialNumber", "S1"}})));
    EXPECT_EQ(usbConnect.value("identificationMethod").toInt(), 2);
    // The USB address is built as "vendorId:productId", here 1208 and 514 giving "1208:514".
    EXPECT_EQ(provider->config.address, "1208:514");
    EXPECT_EQ(provider->connectedPrinterName, "USB Printer");
    EXPECT_TRUE(runTask(provider->_sendBytes("RAW")));
    EXPECT_EQ(usbBytes, "RAW");

    // Clearing the handlers leaves the channels unserved for the tests that follow.
    internal.setMethodCallHandler({});
    usb.setMethodCallHandler({});
}

// A link outlives the caller's values: a card list rebuilt or a field retyped while the
// link runs must not change what gets linked.
TEST_F(PrinterLinkTest, LinksKeepTheirArgumentsWhenTheCallerChangesThem) {
    FakeNetworkPrinter printer;
    QString host = "127.0.0.1";
    // The task has already started with host when the caller's variable is reassigned, and the
    // link must use the value it was given.
    QCoro::Task<bool> network = provider->connectNetworkPrinter(host, printer.port());
    host = "10.255.0.9";
    EXPECT_TRUE(runTask(std::move(network)));
    EXPECT_EQ(provider->config.address, "127.0.0.1");
    EXPECT_EQ(provider->connectedPrinterName, QStringLiteral("127.0.0.1:%1").arg(printer.port()));

    MethodChannel usb(PrinterTestProvider::kUsbChannel);
    usb.setMethodCallHandler([](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
        // The 20 ms sleep keeps the USB link suspended while the caller changes and frees the
        // device below.
        co_await QCoro::sleepFor(20ms);
        co_return QVariant(true);
    });
    auto device = std::make_unique<Json>(Json{{"vendorId", 1208}, {"productId", 514}, {"name", "Counter"}});
    // The second argument makes this a label-slot link, so the results land in labelConfig and
    // connectedLabelPrinterName.
    QCoro::Task<bool> link = provider->connectUsbPrinter(*device, true);
    *device = Json{{"vendorId", 1}, {"productId", 2}, {"name", "Other"}};
    // The Json is freed before the link resumes; the link must hold its own copy of vendor,
    // product and name.
    device.reset();
    EXPECT_TRUE(runTask(std::move(link)));
    EXPECT_EQ(provider->labelConfig.address, "1208:514");
    EXPECT_EQ(provider->connectedLabelPrinterName, "Counter");
    usb.setMethodCallHandler({});
}

TEST_F(PrinterLinkTest, ChannelTimeoutFailsTheDocument) {
    // The built-in printer answers the slip only when the test lets it: the slip must give
    // up on its own limit, shortened here, without a word to the cashier.
    bool released = false;
    bool answered = false;
    MethodChannel internal(PrinterTestProvider::kInternalChannel);
    internal.setMethodCallHandler([&](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        if (method == "getStatus") co_return QVariant(0);
        while (!released) co_await QCoro::sleepFor(5ms);
        answered = true;
        co_return QVariant();
    });
    PrinterTestProvider::Timing timing;
    timing.startupSlipLimitMs = 50;
    // A separate provider built with the shortened timing; only its slip limit differs from the
    // defaults.
    PrinterTestProvider quick(timing, false);
    // The capability profile is copied from the fixture's provider, which has already loaded one.
    quick.profile = provider->profile;
    ASSERT_TRUE(runTask(quick.connectInternalPrinter()));
    // isConnected is set directly so _printStartupSmallSlip goes ahead and sends.
    quick.isConnected = true;
    runTask(quick._printStartupSmallSlip());
    // The slip gave up at its 50 ms limit without a toast and cleared isPrinting.
    EXPECT_FALSE(answered);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(quick.isPrinting);
    // The late answer changes nothing.
    released = true;
    // The handler still finishes after release; the checks after it show the late answer leaves
    // the provider as it was.
    EXPECT_TRUE(waitFor([&] { return answered; }));
    EXPECT_FALSE(quick.isPrinting);
    EXPECT_TRUE(toasts.isEmpty());
    internal.setMethodCallHandler({});
}

TEST_F(PrinterLinkTest, NotLinkedDocumentsFailAsPrinterNotConnected) {
    runTask(provider->printReport({"a"}, "T"));
    // With no link the report fails inside the send and toasts the "Printer not connected" error.
    EXPECT_EQ(toasts, QStringList{"[Receipt Printer] Report print failed: Exception: Printer not connected"});
    EXPECT_FALSE(provider->isPrinting);
    EXPECT_FALSE(runTask(provider->testPrint("Shop")));
    EXPECT_EQ(toasts.size(), 1);  // testPrint says nothing of its own
}

TEST_F(PrinterLinkTest, TableReportFailuresPrintNothing) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    // Widths {6, 3} add up to 9, not 12, so the first report is refused before anything is sent.
    runTask(provider->printTableReport({{"a", "b"}}, {"A", "B"}, "T", {6, 3}));
    // No headers means no columns.
    runTask(provider->printTableReport({{"a"}}, {}, "T"));
    // Three cells under two headers is refused as well.
    runTask(provider->printTableReport({{"a", "b", "c"}}, {"A", "B"}, "T"));
    EXPECT_EQ(toasts, (QStringList{
                          "[Receipt Printer] Table report failed: Exception: Total columns width must be equal to 12",
                          "[Receipt Printer] Table report failed: Exception: Table has no columns",
                          "[Receipt Printer] Table report failed: Exception: Row has more cells than columns",
                      }));
    processEvents(100);
    // None of the three refused reports opened a connection, and none of them unlinked the slot.
    EXPECT_EQ(printer.connections.size(), 1u);  // the link only
    EXPECT_TRUE(provider->isConnected);
}

TEST_F(PrinterLinkTest, PreOrderTicketLogsItsOutcome) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    PreOrder order;
    order.orderBarcode = "ORD-1";
    runTask(provider->printPreOrderTicket(std::nullopt, order, "Shop"));
    // A sent ticket logs a PreOrder Print row that starts with Success and the order barcode.
    EXPECT_TRUE(logRows().last().startsWith("PreOrder Print|Success: ORD-1"));
    printer.stop();
    printer.waitForClosed(2);
    FakeNetworkPrinter other;  // nobody listens on the old port any more
    Q_UNUSED(other);
    // Port 1 makes the next ticket's connection fail, so the log row records the send failure
    // instead.
    provider->config.port = 1;  // a port nobody serves
    runTask(provider->printPreOrderTicket(std::nullopt, order, "Shop"));
    EXPECT_TRUE(logRows().last().startsWith("PreOrder Print Error|Send failed: ")) << logRows().last().toStdString();
}

TEST_F(PrinterLinkTest, TestPrintIsFalseAfterAFailedSend) {
    FakeNetworkPrinter printer;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    EXPECT_TRUE(runTask(provider->testPrint("Shop")));
    ASSERT_TRUE(printer.waitForClosed(2));
    // The network test page is the ESC/POS text page, sent on a connection of its own.
    EXPECT_TRUE(printer.connections[1].bytes.contains("*** ESC/POS TEST PAGE ***"));
    provider->config.port = 1;
    // The same call returns false once the send fails.
    EXPECT_FALSE(runTask(provider->testPrint("Shop")));
}

TEST_F(PrinterLinkTest, LabelTestPagesUseTheLabelBuilders) {
    FakeNetworkPrinter printer;
    provider->labelConfig.protocol = PrinterProtocol::tspl;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port(), true)));
    // With no label program builders installed the label test page fails and the toast says why.
    EXPECT_FALSE(runTask(provider->testPrint("Shop", true)));
    EXPECT_EQ(toasts.last(), "[Label Printer] Test print failed: Exception: Label program builders are not available");

    std::optional<printdocs::FixedLabelLayout> seen;
    // The first builder returns a fixed program and keeps the layout it was given; the second
    // entry is left empty.
    PrinterTestProvider::setLabelProgramBuilders({[&](const PrinterConfig&, const printdocs::FixedLabelLayout& l) {
                                                      seen = l;
                                                      return QStringLiteral("SIZE 60 mm,40 mm\r\nPRINT 1\r\n");
                                                  },
                                                  {}});
    EXPECT_TRUE(runTask(provider->testPrint("Shop", true)));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->storeName, "Shop");
    // The test page fills in fixed sample values: this barcode, 0 money decimals and 0.22 as the
    // weight.
    EXPECT_EQ(seen->barcode, "6901720002203");
    EXPECT_EQ(seen->moneyDP, 0);
    EXPECT_EQ(seen->weight, 0.22);
    // The hardware map label names the transport and uses "127001" as the barcode for address
    // 127.0.0.1.
    runTask(provider->printHardwareMap(true));
    EXPECT_EQ(seen->barcode, "127001");
    EXPECT_EQ(seen->productName, "NETWORK");
    EXPECT_EQ(seen->storeName, "HARDWARE MAP");
    PrinterTestProvider::setLabelProgramBuilders({});
    ASSERT_TRUE(printer.waitForClosed(3));
    // Connection 3 closes after the test page and the map; the test page's job is the two prefixes
    // followed by the builder's text unchanged.
    EXPECT_EQ(printer.connections[1].bytes, hex("1b401c2e") + "SIZE 60 mm,40 mm\r\nPRINT 1\r\n");

    // A template id that is no number fails the test page under the label printer.
    provider->labelConfig.selectedLabelTemplateId = "abc";
    toasts.clear();
    EXPECT_FALSE(runTask(provider->testPrint("Shop", true)));
    EXPECT_EQ(toasts, QStringList{"[Label Printer] Test print failed: Exception: Invalid template id: abc"});
}

TEST_F(PrinterLinkTest, AutomaticLinkWaitsForTheOtherSlotsDocument) {
    FakeNetworkPrinter printer;
    // The label slot is linked to the same printer first, and the receipt slot is then set to that
    // address.
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port(), true)));
    provider->config.type = PrinterType::network;
    provider->config.address = "127.0.0.1";
    provider->config.port = printer.port();
    provider->config.enablePowerOnPrint = false;
    // While the label slot is printing, autoConnect for the receipt slot must wait.
    provider->isLabelPrinting = true;
    bool done = false;
    auto link = [&]() -> QCoro::Task<> {
        co_await provider->autoConnect();
        done = true;
    };
    // The link runs detached so the test can look at the provider while it waits.
    startDetached(link());
    // The link waits for the printer's signal, not for a time: once the queued events have
    // run it must still be waiting, with nothing tried yet.
    processEvents();
    EXPECT_FALSE(done);
    EXPECT_TRUE(provider->isConnecting);
    EXPECT_FALSE(events().contains("AutoConnect"));
    EXPECT_TRUE(provider->isLabelConnected);  // not closed under the label document
    provider->isLabelPrinting = false;
    // Clearing the flag is not enough on its own: emitting changed is what wakes the waiting link.
    emit provider->changed();
    EXPECT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(provider->isConnected);
    // Once the receipt slot links, the label slot on the same printer is no longer linked.
    EXPECT_FALSE(provider->isLabelConnected);
}

TEST_F(PrinterLinkTest, ConfigurationLoadsSavesAndForgets) {
    // This stored JSON does not load as a PrinterConfig, so _loadConfig keeps the values it had.
    DatabaseService::instance().saveHardwareConfig("printer_config_v6", R"({"paperSize":3})");
    provider->config.port = 9200;
    provider->_loadConfig();
    EXPECT_EQ(provider->config.port, 9200);  // unreadable: the old one stays
    PrinterConfig label = PrinterConfig::newLabelConfig();
    label.address = "COM9";
    DatabaseService::instance().saveHardwareConfig("label_printer_config_v1", dumpJson(label.toJson()));
    provider->isLabelConnected = true;
    // Refreshing reads the label config again and drops the label link.
    runTask(provider->refreshConfigAndReconnect());
    EXPECT_FALSE(provider->isLabelConnected);
    EXPECT_EQ(provider->labelConfig.address, "COM9");

    provider->config.headers[0] = ReceiptLine{"HELLO", true, false, 1};
    provider->config.logoPath = "/x.png";
    // Forgetting the receipt slot puts back a default PrinterConfig, headers and logo included.
    runTask(provider->forgetDevice());
    EXPECT_EQ(provider->config, PrinterConfig{});
    EXPECT_EQ(logRows().last(), "Config|Printer configuration cleared/forgotten");
    runTask(provider->forgetDevice(true));
    // Forgetting the label slot leaves its protocol as tspl, unlike the receipt slot's default.
    EXPECT_EQ(provider->labelConfig.protocol, PrinterProtocol::tspl);
}

TEST_F(PrinterLinkTest, ProfileFailureStopsTheStart) {
    // The failure switch is static and is turned off straight after initialize, so no other test
    // sees it.
    CapabilityProfile::setLoadFailureForTests(true);
    provider->profile.reset();
    runTask(provider->initialize());
    CapabilityProfile::setLoadFailureForTests(false);
    // A failed profile load stops initialize there and leaves profile empty.
    EXPECT_EQ(provider->errorMessage, "Profile load failed");
    EXPECT_FALSE(provider->profile);
}

TEST_F(PrinterLinkTest, ReconnectTimerServesTheCurrentMode) {
    PrinterTestProvider::Timing timing;
    timing.reconnectMs = 30;
    // The second argument starts the reconnect timer, here with a 30 ms period.
    PrinterTestProvider ticking(timing, true);
    ticking.config.type = PrinterType::bluetooth;
    ticking.config.address = "AA";
    processEvents(100);
    EXPECT_TRUE(ticking.reconnectTimerActive());
    // Within 100 ms the timer has tried the Bluetooth receipt slot at least once, and that failed.
    EXPECT_EQ(ticking.errorMessage, "Auto-connect failed: Bluetooth Classic printing only on Android");
    ticking.labelPrintingMode = true;
    ticking.errorMessage.reset();
    processEvents(100);
    // In label mode the ticks do not try the receipt slot, so errorMessage stays empty.
    EXPECT_FALSE(ticking.errorMessage);  // the receipt printer is left alone in label mode
    // dispose stops the timer before the provider is destroyed at the end of the test.
    ticking.dispose();
    processEvents(20);
}

TEST_F(PrinterLinkTest, SerialPortScanAddsTheUsualNames) {
    auto fake = std::make_shared<FakeSerialPorts>();
    fake->ports = {};
    SerialPortSystem::setInstance(fake);
    runTask(provider->scanSerialPorts());
    // With no ports found the list is the usual names ttyS0 to ttyS4.
    EXPECT_EQ(provider->serialPorts, (QStringList{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"}));
    fake->ports = {"/dev/ttyUSB0", "/dev/ttyS1"};
    runTask(provider->scanSerialPorts());
    // Found ports come first in their own order, followed by the usual names not already present:
    // ttyS1 appears once, in its found place.
    EXPECT_EQ(provider->serialPorts, (QStringList{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"}));
}

// The start-up builders: the label test page is the fixed layout (or the chosen template)
// made by the builder of the slot's protocol.
TEST_F(PrinterLinkTest, InstalledBuildersMakeTheLabelTestPage) {
    // Installs the real per-protocol builders used at start-up, in place of the lambdas the other
    // tests set.
    installLabelProgramBuilders();
    FakeNetworkPrinter printer;
    provider->labelConfig.protocol = PrinterProtocol::tspl;
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port(), true)));
    EXPECT_TRUE(runTask(provider->testPrint("Test Store", true)));
    ASSERT_TRUE(printer.waitForClosed(2));
    const QByteArray tspl =
        "SIZE 60.0 mm,40.0 mm\r\nGAP 3 mm,0\r\nDIRECTION 1\r\nCLS\r\n"
        "TEXT 139,15,\"2\",0,1,1,\"TEST STORE\"\r\n"
        "TEXT 20,50,\"2\",0,1,1,\"TEST PRODUCT\"\r\n"
        "TEXT 400,50,\"1\",0,1,1,\"590172\"\r\n"
        "TEXT 20,85,\"1\",0,1,1,\"PriceKSH/kg\"\r\n"
        "TEXT 180,85,\"1\",0,1,1,\"NetWTkg\"\r\n"
        "TEXT 380,85,\"1\",0,1,1,\"Total KSH\"\r\n"
        "TEXT 20,110,\"2\",0,1,1,\"1000\"\r\n"
        "TEXT 180,110,\"2\",0,1,1,\"0.220\"\r\n"
        "TEXT 380,110,\"2\",0,1,1,\"220\"\r\n"
        "BARCODE 139,145,\"EAN13\",70,1,0,2,2,\"6901720002203\"\r\n"
        "TEXT 20,235,\"1\",0,1,1,\"Sale Date\"\r\n"
        "TEXT 180,235,\"1\",0,1,1,\"Sale Time\"\r\n"
        "TEXT 360,235,\"1\",0,1,1,\"Shelf Date\"\r\n"
        "TEXT 20,255,\"1\",0,1,1,\"2024.03.05\"\r\n"
        "TEXT 180,255,\"1\",0,1,1,\"10:00:00\"\r\n"
        "TEXT 360,255,\"1\",0,1,1,\"2024.03.07\"\r\n"
        "TEXT 79,285,\"2\",0,1,1,\"TESSAVON ZOVUVID\"\r\n"
        "PRINT 1\r\n";
    // Connection 1 is the label test page: the four-byte prefix, then the whole TSPL program.
    EXPECT_EQ(printer.connections[1].bytes, hex("1b401c2e") + tspl);

    // ZPL printers get a ZPL label; a chosen template is filled with the test values.
    const qint64 id = DatabaseService::instance().insertLabelTemplate(
        "Shelf", R"({"name":"Shelf","widthMm":60,"heightMm":40,"components":[{"id":"a","type":0,"x":10,"y":10,)"
                 R"("data":"{{productName}} {{weight}} {{saleDate}}","properties":{"dateFormat":"dd/MM"}}]})");
    struct Case {
        PrinterProtocol protocol;
        std::optional<QString> templateId;
        QByteArray start;
        QByteArray holds;
    };
    // Each case gives the protocol, the template id, how the program must start and a text it must
    // contain. Id 999 is not in the database, so that case falls back to the fixed layout.
    const Case cases[] = {
        {PrinterProtocol::zpl, std::nullopt, "^XA", "^FDTEST STORE^FS"},
        {PrinterProtocol::tspl, QString::number(id), "SIZE 60.0 mm", "TEST PRODUCT 0.220 05/03"},
        {PrinterProtocol::zpl, QString::number(id), "^XA", "TEST PRODUCT 0.220 05/03"},
        {PrinterProtocol::tspl, QStringLiteral("999"), "SIZE 60.0 mm", "TEXT 139,15,\"2\",0,1,1,\"TEST STORE\""},
    };
    // Two connections have already closed: the link and the first test page.
    std::size_t jobs = 2;
    for (const Case& c : cases) {
        provider->labelConfig.protocol = c.protocol;
        provider->labelConfig.selectedLabelTemplateId = c.templateId;
        EXPECT_TRUE(runTask(provider->testPrint("Test Store", true)));
        ASSERT_TRUE(printer.waitForClosed(++jobs));
        // mid(4) drops the four-byte prefix, so the checks look at the label program alone.
        const QByteArray program = printer.connections[jobs - 1].bytes.mid(4);
        EXPECT_TRUE(program.startsWith(c.start)) << program.toStdString();
        EXPECT_TRUE(program.contains(c.holds)) << program.toStdString();
    }
    // Removes the installed builders so later tests start without any.
    PrinterTestProvider::setLabelProgramBuilders({});
}
