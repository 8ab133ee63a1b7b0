/*
 * Checks the pure rule functions behind the label-printer and scale settings pages: who may edit,
 * side margins by width, how typed numbers are read and shown, status and header words, and the
 * caption-value rows of each page's hardware map. Every case is a fixed input checked against an
 * exact string, number or optional value, so any change in wording or formatting on either page
 * shows up here. The scale tests also follow one slot through the never-linked, linked, USB and
 * connecting states.
 */
#include <gtest/gtest.h>

#include "providers/devices/label_printer_settings_rules.h"
#include "providers/devices/scale_settings_rules.h"

TEST(DevicePageRules, EditingRightAndMargins) {
    Cashier admin, manager, regular;
    admin.role = CashierRole::admin;
    manager.role = CashierRole::manager;
    regular.role = CashierRole::regular;
    // Admins and managers may edit and regular cashiers may not; with no cashier at all, editing
    // is refused.
    EXPECT_TRUE(devicepages::canEdit(admin));
    EXPECT_TRUE(devicepages::canEdit(manager));
    EXPECT_FALSE(devicepages::canEdit(regular));
    EXPECT_FALSE(devicepages::canEdit(std::nullopt));
    // The wide margin applies only above 1200: 1201 gives 50 and 1600 gives 250, while 1200 itself
    // and 800 both give 24.
    const std::pair<int, int> margins[] = {{1600, 250}, {1201, 50}, {1200, 24}, {800, 24}};
    for (auto [width, margin] : margins) EXPECT_EQ(devicepages::sideMargin(width), margin) << width;
}

TEST(LabelPageRules, NumbersAsTypedAndShown) {
    struct Case {
        const char* text;
        std::optional<double> decimal;
        std::optional<int> whole;
    };
    // "300.5" reads as a decimal but not as a whole number; "-", "", "abc" and "inf" are refused
    // by both readers, while "-2" and "0" are accepted by both.
    const Case cases[] = {
        {"62.5", 62.5, std::nullopt}, {"300", 300, 300},         {"300.5", 300.5, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"-", std::nullopt, std::nullopt}, {"-2", -2, -2},
        {"0", 0, 0},                  {"abc", std::nullopt, std::nullopt}, {"inf", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labelpage::readDecimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(labelpage::readWhole(c.text), c.whole) << c.text;
    }
    // At least one decimal is always shown in these cases, so 60 and 0 gain ".0" while 62.5 stays
    // as typed.
    EXPECT_EQ(labelpage::decimalText(60), "60.0");
    EXPECT_EQ(labelpage::decimalText(62.5), "62.5");
    EXPECT_EQ(labelpage::decimalText(0), "0.0");
    // Text that is not a number gives 9100, the same value the network map row below shows as
    // PORT.
    EXPECT_EQ(labelpage::networkPort("91x0"), 9100);
    EXPECT_EQ(labelpage::networkPort("9101"), 9101);
}

TEST(LabelPageRules, StatusWordsAndHeader) {
    // Across these cases the first flag alone gives ONLINE, the second alone gives SYNCING, and
    // neither gives OFFLINE.
    EXPECT_EQ(labelpage::statusWord(true, true), "ONLINE");
    EXPECT_EQ(labelpage::statusWord(false, true), "SYNCING");
    EXPECT_EQ(labelpage::statusWord(false, false), "OFFLINE");
    EXPECT_EQ(labelpage::headerLine(true, false), "Device active and ready");
    EXPECT_EQ(labelpage::headerLine(false, true), "Establishing link...");
    EXPECT_EQ(labelpage::headerLine(false, false), "Hardware disconnected");
}

TEST(LabelPageRules, HardwareMapRowsFollowTypeAndProtocol) {
    // Only the width is changed from the new label config, so the rows show its other defaults:
    // Bluetooth, TSPL, 58mm paper, a 40.0mm label height, 203 DPI, no offset and no MAC address.
    PrinterConfig c = PrinterConfig::newLabelConfig();
    c.labelWidth = 62.5;
    using R = devicepages::MapRow;
    EXPECT_EQ(labelpage::mapRows(c), (QList<R>{{"CONNECTION TYPE", "Bluetooth"},
                                              {"PROTOCOL", "TSPL (Label Printer)"},
                                              {"PAPER SIZE", "58mm"},
                                              {"LABEL SIZE", "62.5x40.0mm @ 203 DPI"},
                                              {"VERT. OFFSET", "0.0mm"},
                                              {"MAC ADDRESS", "Not set"}}));
    c.type = PrinterType::usb;
    c.protocol = PrinterProtocol::zpl;
    c.address = "1155:22336";
    c.usbIdMethod = UsbIdentificationMethod::serialNumber;
    c.deviceName = "/dev/usb/lp0";
    // After switching to USB, the label size, offset and MAC rows give way to identifier, baud
    // rate, ID method and system path rows, and the ID method is shown in upper case.
    EXPECT_EQ(labelpage::mapRows(c), (QList<R>{{"CONNECTION TYPE", "USB"},
                                              {"PROTOCOL", "ZPL (Zebra Printer)"},
                                              {"PAPER SIZE", "58mm"},
                                              {"IDENTIFIER (ADDR)", "1155:22336"},
                                              {"BAUD RATE", "9600"},
                                              {"USB ID METHOD", "SERIALNUMBER"},
                                              {"SYSTEM PATH", "/dev/usb/lp0"}}));
    c.type = PrinterType::network;
    EXPECT_TRUE(labelpage::mapRows(c).contains(R{"PORT", "9100"}));
    // With a default config and the third flag false, no reset is offered; a true third flag or a
    // changed config shows it, but a false first flag hides it in either case.
    EXPECT_FALSE(labelpage::showsReset(true, PrinterConfig::newLabelConfig(), false));
    EXPECT_TRUE(labelpage::showsReset(true, PrinterConfig::newLabelConfig(), true));
    EXPECT_TRUE(labelpage::showsReset(true, c, false));
    EXPECT_FALSE(labelpage::showsReset(false, c, true));
}

TEST(LabelPageRules, DeviceCardsAndTemplateChoice) {
    EXPECT_EQ(labelpage::bluetoothTitle(""), "Generic BT Printer");
    EXPECT_EQ(labelpage::usbTitle(Json::object()), "Unknown USB Device");
    // The serial number is appended only when it is present and non-empty.
    EXPECT_EQ(labelpage::usbSubtitle(Json{{"vendorId", 1155}, {"productId", 22336}}), "VID: 1155 | PID: 22336");
    EXPECT_EQ(labelpage::usbSubtitle(Json{{"vendorId", 1}, {"productId", 2}, {"serialNumber", ""}}), "VID: 1 | PID: 2");
    EXPECT_EQ(labelpage::usbSubtitle(Json{{"vendorId", 1}, {"productId", 2}, {"serialNumber", "A7"}}),
              "VID: 1 | PID: 2 | S/N: A7");
    const QList<std::optional<QString>> ids{QString("9"), QString("4")};
    // With no saved id the choice is 0; a found id gives its index plus one ("4" sits at index 1,
    // giving 2); an unknown id or an empty list gives no choice.
    EXPECT_EQ(labelpage::templateChoice(std::nullopt, ids), 0);
    EXPECT_EQ(labelpage::templateChoice(QString("4"), ids), 2);
    EXPECT_EQ(labelpage::templateChoice(QString("5"), ids), std::nullopt);  // deleted: the hint shows
    EXPECT_EQ(labelpage::templateChoice(QString("4"), {}), std::nullopt);   // list not loaded yet
}

TEST(ScalePageRules, SlotTexts) {
    // Slot index 0 is shown to the user as "Slot 1", and index 2 becomes "Slot 3" in the header
    // below.
    ScaleConnection slot(0);
    EXPECT_EQ(scalepage::slotWeight(slot), "OFF");
    EXPECT_EQ(scalepage::headerLine(0, false, std::nullopt), "Awaiting hardware on Slot 1...");
    slot.isConnected = true;
    slot.grossWeight = 1.255;
    slot.tareWeight = 0.005;
    // With gross 1.255 and tare 0.005, the slot text shows two decimals, while the live net weight
    // 1.250 is shown with three.
    EXPECT_EQ(scalepage::slotWeight(slot), "1.25kg");
    EXPECT_EQ(scalepage::liveWeight(slot.netWeight()), "1.250");
    EXPECT_EQ(scalepage::headerLine(2, true, QString("/dev/ttyUSB0")), "Active Slot 3: /dev/ttyUSB0");
    EXPECT_EQ(scalepage::linkStatus(false, true), "SYNCING");
    EXPECT_EQ(scalepage::dataFlow(false, true), "WAITING FOR DATA...");
    EXPECT_EQ(scalepage::dataFlow(false, false), "INACTIVE");
    // The first flag picks the ZERO caption and the second the HEX form; only these two
    // combinations are checked.
    EXPECT_EQ(scalepage::commandCaption(true, false), "ZERO COMMAND (ASCII)");
    EXPECT_EQ(scalepage::commandCaption(false, true), "TARE COMMAND (HEX)");
    // The number passed in is appended unchanged after the prefix.
    EXPECT_EQ(scalepage::exportDefaultName(1700000000123), "hardware_config_1700000000123");
}

TEST(ScalePageRules, FailureDialogText) {
    // A leading "Exception: " is removed and text without it is left as is; in the third case only
    // the first remaining "Exception", even inside a word, becomes "Unknown Error", while the
    // trailing one stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Exception: Port COM3 is already in use by another scale slot.", "Port COM3 is already in use by another scale slot."},
        {"Windows Serial Connection Failed", "Windows Serial Connection Failed"},
        {"Exception: PlatformException(X) Exception", "PlatformUnknown Error(X) Exception"},
        {"Exception", "Unknown Error"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(scalepage::failureText(in), out) << in;
}

TEST(ScalePageRules, HardwareMapOfANeverLinkedAndALinkedSlot) {
    using L = scalepage::MapLine;
    // A slot that has never linked shows the saved configuration heading, a 9600 bps default,
    // "Never" as last seen, and raises no warning.
    ScaleConnection slot(0, ScaleConfig(QStringLiteral("Scale 1"), true));
    EXPECT_EQ(scalepage::mapHeading(slot), "SAVED CONFIGURATION");
    EXPECT_EQ(scalepage::mapLines(slot), (QList<L>{{L::Kind::row, "LINK STATUS", "DISCONNECTED"},
                                                   {L::Kind::row, "DATA FLOW", "INACTIVE"},
                                                   {L::Kind::heading, "HARDWARE DETAILS", ""},
                                                   {L::Kind::row, "SCALE NAME", "Scale 1"},
                                                   {L::Kind::row, "BAUD RATE", "9600 bps"},
                                                   {L::Kind::row, "PARSING", parsingMethodLabel(slot.config.parsingMethod)},
                                                   {L::Kind::row, "LAST SEEN", "Never"}}));
    EXPECT_EQ(scalepage::warning(slot), scalepage::Warning::none);

    slot.isConnected = true;
    slot.connectedDeviceName = "COM3";
    slot.config.lastType = ScaleType::windowsSerial;
    slot.config.lastAddress = "COM3";
    slot.config.usbVid = 1155;  // shown only for the USB types
    const auto lines = scalepage::mapLines(slot);
    EXPECT_EQ(scalepage::mapHeading(slot), "ACTIVE DEVICE: COM3");
    EXPECT_TRUE(lines.contains(L{L::Kind::row, "DEVICE TYPE", scaleTypeLabel(ScaleType::windowsSerial)}));
    EXPECT_TRUE(lines.contains(L{L::Kind::row, "ID / ADDRESS", "COM3"}));
    // The VID:PID row is missing for the serial type even though a VID is set.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const L& l) { return l.caption == "USB VID:PID"; }));
    // A connected slot with no data flowing warns noData; once data flows, a parse error turns
    // this into formatMismatch.
    EXPECT_EQ(scalepage::warning(slot), scalepage::Warning::noData);
    slot.isDataFlowing = true;
    slot.parseError = true;
    EXPECT_EQ(scalepage::warning(slot), scalepage::Warning::formatMismatch);

    slot.config.lastType = ScaleType::aclasUsb;
    slot.config.usbPid = 22336;
    slot.config.usbSerialNumber = "SN1";
    const auto usb = scalepage::mapLines(slot);
    // VID and PID are joined with " : ".
    EXPECT_TRUE(usb.contains(L{L::Kind::row, "USB VID:PID", "1155 : 22336"}));
    EXPECT_TRUE(usb.contains(L{L::Kind::row, "SERIAL NO", "SN1"}));

    slot.isConnected = false;
    slot.isConnecting = true;
    slot.connectionStatus = "Opening COM3...";
    // While connecting, position 1, where the disconnected map had its DATA FLOW row, holds a
    // status line carrying the connection text.
    EXPECT_EQ(scalepage::mapLines(slot)[1], (L{L::Kind::status, "", "Opening COM3..."}));
}
