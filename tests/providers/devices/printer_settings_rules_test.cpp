/*
 * Tests the printer settings rules: editing rights, status wording, network field parsing, the
 * reset button, device card texts, the hardware map and topology report, font size choices,
 * receipt line bounds and page margins. Most tests call the rules on configs built in place. The
 * last uses the printer fixture to show that editLine saves each change to the database and that
 * the next sample receipt prints the edited header line.
 */
#include "providers/devices/printer_fixture.h"
#include "providers/devices/printer_settings_rules.h"

namespace ps = printersettings;

namespace {
// The name is fixed; only the role varies.
Cashier cashierWith(CashierRole role) {
    Cashier c;
    c.name = QStringLiteral("Someone");
    c.role = role;
    return c;
}
}  // namespace

TEST(PrinterSettingsRules, OnlyAdminsAndManagersMayEdit) {
    EXPECT_FALSE(ps::canEdit(std::nullopt));
    EXPECT_FALSE(ps::canEdit(cashierWith(CashierRole::regular)));
    EXPECT_TRUE(ps::canEdit(cashierWith(CashierRole::manager)));
    EXPECT_TRUE(ps::canEdit(cashierWith(CashierRole::admin)));
}

TEST(PrinterSettingsRules, StatusWordsFollowLinkBeforeLinking) {
    struct Case {
        bool connected, connecting;
        const char* word;
        const char* line;
    };
    for (const Case& c : {Case{true, true, "ONLINE", "Device active and ready"},
                          Case{false, true, "SYNCING", "Establishing link..."},
                          Case{false, false, "OFFLINE", "Hardware disconnected"}}) {
        EXPECT_EQ(ps::statusWord(c.connected, c.connecting), c.word);
        EXPECT_EQ(ps::headerLine(c.connected, c.connecting), c.line);
    }
}

TEST(PrinterSettingsRules, NetworkFieldsStartAndReadAsTheLinkNeeds) {
    PrinterConfig c;
    // A default config offers this address; another type shows whatever address was saved.
    EXPECT_EQ(ps::initialIpText(c), "192.168.1.100");
    c.type = PrinterType::windows;
    c.address = "POS-80 Printer";  // whatever is saved lands in the field
    EXPECT_EQ(ps::initialIpText(c), "POS-80 Printer");

    const std::pair<const char*, int> ports[] = {{"9100", 9100}, {"9101", 9101}, {" 515 ", 515}, {"", 9100},
                                                 {"abc", 9100},  {"91.5", 9100}, {"9100x", 9100}, {"0", 9100},
                                                 {"-1", 9100},   {"65536", 9100}, {"1e3", 9100}, {"65535", 65535}};
    // Port text is trimmed and must be a whole number from 1 to 65535; anything else, including
    // "91.5", "1e3" and "0", falls back to 9100.
    for (const auto& [text, port] : ports) EXPECT_EQ(ps::portOf(text), port) << text;
}

TEST(PrinterSettingsRules, ResetIsOfferedToEditorsOnceSomethingIsSavedOrLinked) {
    PrinterConfig empty;
    PrinterConfig saved;
    saved.address = "10.0.0.7";
    // The first argument is the editing right. Reset needs it together with either a saved address
    // or a live link.
    EXPECT_FALSE(ps::showsReset(true, empty, false));
    EXPECT_TRUE(ps::showsReset(true, empty, true));
    EXPECT_TRUE(ps::showsReset(true, saved, false));
    EXPECT_FALSE(ps::showsReset(false, saved, true));
}

TEST(PrinterSettingsRules, DeviceCardTexts) {
    // An empty name falls back to a generic title; the address is not used for it.
    EXPECT_EQ(ps::bluetoothTitle({"", "00:11:22:33:44:55"}), "Generic BT Printer");
    EXPECT_EQ(ps::bluetoothTitle({"MTP-II", "00:11"}), "MTP-II");

    struct Case {
        Json device;
        const char* title;
        const char* subtitle;
    };
    const Case cases[] = {
        {Json{{"name", "XP-58"}, {"vendorId", 1155}, {"productId", 22304}, {"serialNumber", "A1"}}, "XP-58",
         "VID: 1155 | PID: 22304 | S/N: A1"},
        {Json{{"vendorId", "0x0483"}, {"productId", "0x5720"}}, "Unknown USB Device", "VID: 0x0483 | PID: 0x5720"},
        {Json{{"name", "POS"}, {"vendorId", 1}, {"productId", 2}, {"serialNumber", ""}}, "POS", "VID: 1 | PID: 2"},
    };
    // Ids print as given, whether numbers or text, and S/N is left out when it is absent or empty.
    for (const Case& c : cases) {
        EXPECT_EQ(ps::usbTitle(c.device), c.title);
        EXPECT_EQ(ps::usbSubtitle(c.device), c.subtitle);
    }
    PrinterConfig c;
    c.baudRate = 19200;
    EXPECT_EQ(ps::serialSubtitle(c), "Baud: 19200");
}

TEST(PrinterSettingsRules, HardwareMapCardShowsTheRowsOfTheType) {
    // Each row is flattened to "caption=value" so whole lists can be compared. Which rows appear
    // depends on the type: network adds port and model, USB adds baud rate, ID method, serial
    // number and system path, and serial adds only the baud rate.
    auto text = [](const QList<ps::MapRow>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.caption + "=" + r.value;
        return out;
    };
    // Never saved: Bluetooth, nothing set.
    EXPECT_EQ(text(ps::mapRows(PrinterConfig(), false, false)),
              (QStringList{"CONNECTION TYPE=Bluetooth", "PAPER SIZE=58mm", "MAC ADDRESS=Not set", "LAST SEEN=Never",
                           "STATUS=OFFLINE"}));

    PrinterConfig net;
    net.type = PrinterType::network;
    net.paperSize = PrinterPaperSize::mm80;
    net.address = "10.0.0.7";
    net.port = 9101;
    net.modelName = "TM-T20";
    // The last-seen time shows as "yyyy-MM-dd HH:mm:ss"; an unset one reads "Never".
    net.lastSeen = DateTime::local(2025, 3, 30, 14, 5, 9);
    EXPECT_EQ(text(ps::mapRows(net, true, false)),
              (QStringList{"CONNECTION TYPE=Network (LAN)", "PAPER SIZE=80mm", "IDENTIFIER (ADDR)=10.0.0.7", "PORT=9101",
                           "MODEL NAME=TM-T20", "LAST SEEN=2025-03-30 14:05:09", "STATUS=ONLINE"}));

    PrinterConfig usb;
    usb.type = PrinterType::usb;
    usb.address = "1155:22304";
    usb.baudRate = 115200;
    usb.usbIdMethod = UsbIdentificationMethod::serialNumber;
    usb.serialNumber = "SN9";
    usb.deviceName = "/dev/usb/lp0";
    // The two flags give the status in the order connected, then connecting, so false/true reads
    // SYNCING.
    EXPECT_EQ(text(ps::mapRows(usb, false, true)),
              (QStringList{"CONNECTION TYPE=USB", "PAPER SIZE=58mm", "IDENTIFIER (ADDR)=1155:22304", "BAUD RATE=115200",
                           "USB ID METHOD=SERIALNUMBER", "SERIAL NUMBER=SN9", "SYSTEM PATH=/dev/usb/lp0",
                           "LAST SEEN=Never", "STATUS=SYNCING"}));

    PrinterConfig serial;
    serial.type = PrinterType::serial;
    const QStringList rows = text(ps::mapRows(serial, false, false));
    // A serial config with no baud rate set shows 9600.
    EXPECT_TRUE(rows.contains("BAUD RATE=9600"));
    EXPECT_FALSE(rows.join(',').contains("USB ID METHOD"));
    EXPECT_FALSE(rows.join(',').contains("PORT="));

    // The heading names the active link only while connected.
    EXPECT_EQ(ps::mapHeading(true, QStringLiteral("127.0.0.1:9100")), "ACTIVE: 127.0.0.1:9100");
    EXPECT_EQ(ps::mapHeading(false, QStringLiteral("127.0.0.1:9100")), "SAVED CONFIGURATION");
}

TEST(PrinterSettingsRules, TopologyReportHasItsTenLines) {
    PrinterConfig c;
    c.type = PrinterType::windows;
    c.paperSize = PrinterPaperSize::mm80;
    c.address = "POS-80";
    const ps::ScaleSummary linked{ScaleType::aclasUsb, ScaleParsingMethod::method2, true};
    // Ten lines: four printer lines after the header, a blank at index 5, then the scale header
    // and three scale lines. The node is passed separately from the saved address.
    EXPECT_EQ(ps::topologyLines(c, QStringLiteral("POS-80"), linked),
              (QStringList{"--- PRINTER BUS ---", "Type: WINDOWS", "Node: POS-80", "Addr: POS-80", "Paper: mm80", "",
                           "--- SCALE BUS ---", "Type: ACLASUSB", "Parsing: CAS brand format", "Status: ONLINE"}));

    // Nothing linked, nothing saved.
    const QStringList empty = ps::topologyLines(PrinterConfig(), std::nullopt, {});
    ASSERT_EQ(empty.size(), 10);
    EXPECT_EQ(empty[1], "Type: BLUETOOTH");
    EXPECT_EQ(empty[2], "Node: N/A");
    EXPECT_EQ(empty[3], "Addr: ");
    EXPECT_EQ(empty[4], "Paper: mm58");
    EXPECT_EQ(empty[7], "Type: N/A");
    EXPECT_EQ(empty[8], "Parsing: Raw numeric extraction");
    EXPECT_EQ(empty[9], "Status: OFFLINE");
}

TEST(PrinterSettingsRules, SizeChoicesAndStoredSizesOutsideThem) {
    QStringList labels;
    for (int s : ps::fontSizes()) labels << ps::fontSizeLabel(s);
    EXPECT_EQ(labels, (QStringList{"1X", "2X", "3X"}));
    // Sizes outside 1 to 3 select the first choice, index 0.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {0, 0}, {7, 0}, {-2, 0}};
    for (const auto& [size, index] : cases) EXPECT_EQ(ps::fontSizeChoiceIndex(size), index) << size;
    // The index counts from 0, while the captions count from 1.
    EXPECT_EQ(ps::lineCaption(false, 0), "HEADER LINE 1");
    EXPECT_EQ(ps::lineCaption(true, 4), "FOOTER LINE 5");
}

TEST(PrinterSettingsRules, EditorsAreBoundToFiveLinesEvenOfAShortList) {
    PrinterConfig c;
    c.footers = {ReceiptLine{"Thanks", true, false, 1}};
    // lineAt pads the list to five lines and returns a reference into it, so the edit lands in the
    // config, and the first line is kept.
    ReceiptLine& fifth = ps::lineAt(c, true, 4);
    fifth.content = "Come again";
    ASSERT_EQ(c.footers.size(), 5);
    EXPECT_EQ(c.footers[0].content, "Thanks");
    EXPECT_EQ(c.footers[4].content, "Come again");
}

TEST(PrinterSettingsRules, PageIsCentredOnlyBeyondTwelveHundred) {
    // Up to 1200 the margin stays 24. Above that the expected margins match (width − 1100) / 2,
    // e.g. 1280 gives 90 and 1920 gives 410.
    const std::pair<int, int> cases[] = {{800, 24}, {1200, 24}, {1202, 51}, {1280, 90}, {1920, 410}};
    for (const auto& [width, margin] : cases) EXPECT_EQ(ps::pageSideMargin(width), margin) << width;
}

using ReceiptLineEditing = PrinterFixture;

TEST_F(ReceiptLineEditing, EachKeystrokeIsSavedAndTheNextReceiptCarriesTheLine) {
    // The cashier source returns an admin, a role that canEdit accepts.
    provider->setCashierSource([] {
        Cashier admin;
        admin.role = CashierRole::admin;
        return std::optional<Cashier>(admin);
    });
    FakeNetworkPrinter printer;
    // Connecting opens the first connection, so the first sample receipt is connection 1 and the
    // second is connection 2.
    ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port())));
    ps::editLine(*provider, false, 0, [](ReceiptLine& l) { l.isEnabled = true; });
    for (const QString& typed : {QStringLiteral("F"), QStringLiteral("FR"), QStringLiteral("FRESH MEAT DAILY")}) {
        ps::editLine(*provider, false, 0, [&](ReceiptLine& l) { l.content = typed; });
        // Each keystroke is read back from the stored config, which shows the save happens on
        // every edit.
        const auto stored = DatabaseService::instance().getHardwareConfig("printer_config_v6");
        ASSERT_TRUE(stored);
        EXPECT_EQ(PrinterConfig::fromJson(parseJson(*stored)).headers[0].content, typed);
    }
    // Editing footer 3 creates it with the line defaults, which leave it disabled.
    ps::editLine(*provider, true, 2, [](ReceiptLine& l) { l.isBold = true; });
    EXPECT_TRUE(provider->config.footers[2].isBold);
    EXPECT_FALSE(provider->config.footers[2].isEnabled);

    runTask(provider->printSampleReceipt());
    ASSERT_TRUE(printer.waitForClosed(2));
    EXPECT_TRUE(printer.connections[1].bytes.contains("FRESH MEAT DAILY"));

    // A line switched off is not printed.
    ps::editLine(*provider, false, 0, [](ReceiptLine& l) { l.isEnabled = false; });
    runTask(provider->printSampleReceipt());
    ASSERT_TRUE(printer.waitForClosed(3));
    EXPECT_FALSE(printer.connections[2].bytes.contains("FRESH MEAT DAILY"));
}
