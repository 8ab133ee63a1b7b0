/*
 * Tests how PrinterConfig reads and writes its stored JSON record, and the display names of the
 * printer enumerations. fromJson fills every absent key with a default and throws on values of the
 * wrong kind, yet accepts a few loose forms. toJson writes a fixed key order that reads back to an
 * equal config.
 */
#include <gtest/gtest.h>

#include "models/printer_config.h"
#include "models/record_error.h"

TEST(PrinterConfigTest, SparseRecordTakesEveryDefault) {
    // Only type and address are given; type 1 is the network printer.
    const PrinterConfig c = PrinterConfig::fromJson(parseJson(QStringLiteral(R"({"type":1,"address":"10.0.0.5"})")));
    EXPECT_EQ(c.type, PrinterType::network);
    EXPECT_EQ(c.address, "10.0.0.5");
    EXPECT_EQ(c.port, 9100);
    EXPECT_EQ(c.baudRate, 9600);
    EXPECT_EQ(c.paperSize, PrinterPaperSize::mm58);
    EXPECT_EQ(c.protocol, PrinterProtocol::escPos);
    // Headers and footers hold five lines, blank by default.
    EXPECT_EQ(c.headers, QList<ReceiptLine>(5));
    EXPECT_EQ(c.footers, QList<ReceiptLine>(5));
    EXPECT_TRUE(c.enablePowerOnPrint);
    EXPECT_FALSE(c.useGraphicBarcode);
    EXPECT_EQ(c.labelWidth, 60.0);
    EXPECT_EQ(c.labelHeight, 40.0);
    EXPECT_EQ(c.dpi, 203);
    EXPECT_EQ(c.verticalOffset, 0.0);
    EXPECT_FALSE(c.lastSeen);
}

TEST(PrinterConfigTest, WritesTheStoredKeysInOrder) {
    // A label config stores type 0, protocol 1 and paper size 0.
    PrinterConfig c = PrinterConfig::newLabelConfig();
    c.lastSeen = DateTime::local(2025, 3, 30, 8, 1, 2, 3);
    const QString text = dumpJson(c.toJson());
    // An unset logo and template id are written as null, doubles keep their .0, some keys are
    // camelCase and others snake_case, and last_seen carries milliseconds.
    EXPECT_EQ(text,
              R"({"type":0,"protocol":1,"paperSize":0,"address":"","serial_number":"","device_name":"","model_name":"",)"
              R"("usb_id_method":0,"port":9100,"baud_rate":9600,"headers":[)" +
                  QStringList(5, R"({"content":"","isEnabled":false,"isBold":false,"fontSize":1})").join(',') +
                  R"(],"footers":[)" + QStringList(5, R"({"content":"","isEnabled":false,"isBold":false,"fontSize":1})").join(',') +
                  R"(],"logoPath":null,"enable_power_on_print":true,"use_graphic_barcode":false,"label_width":60.0,)"
                  R"("label_height":40.0,"dpi":203,"vertical_offset":0.0,"selected_label_template_id":null,)"
                  R"("last_seen":"2025-03-30T08:01:02.003"})");
    EXPECT_EQ(PrinterConfig::fromJson(parseJson(text)), c);
}

TEST(PrinterConfigTest, ValuesOfTheWrongKindFailTheRead) {
    // Paper size is an index, and both 3 and -1 are out of range; dpi must be an integer and flags
    // real booleans, so 203.0 and 1 fail too.
    const char* bad[] = {
        R"({"paperSize":3})", R"({"paperSize":-1})", R"({"dpi":203.0})", R"({"type":"1"})",
        R"({"address":5})",   R"({"headers":{}})",   R"({"headers":[1]})", R"({"last_seen":5})",
        R"({"enable_power_on_print":1})",
    };
    for (const char* json : bad) {
        // Only the failure is checked, not which error type is thrown.
        EXPECT_ANY_THROW(PrinterConfig::fromJson(parseJson(QString::fromUtf8(json)))) << json;
    }
}

TEST(PrinterConfigTest, LenientReads) {
    // An integer width reads as a double and an unreadable date as no date; a partial header line
    // takes defaults for its missing fields, and null footers become five blank lines.
    PrinterConfig c = PrinterConfig::fromJson(parseJson(QStringLiteral(
        R"({"label_width":50,"last_seen":"yesterday","headers":[{"content":"WELCOME"}],"footers":null,"logoPath":null})")));
    EXPECT_EQ(c.labelWidth, 50.0);
    EXPECT_FALSE(c.lastSeen);
    ASSERT_EQ(c.headers.size(), 5);
    EXPECT_EQ(c.headers[0], (ReceiptLine{"WELCOME", false, false, 1}));
    EXPECT_EQ(c.footers.size(), 5);
    // Six header entries are cut back to five, and a null last_seen is no date.
    c = PrinterConfig::fromJson(parseJson(QStringLiteral(R"({"last_seen":null,"headers":[{},{},{},{},{},{"content":"x"}]})")));
    EXPECT_FALSE(c.lastSeen);
    EXPECT_EQ(c.headers.size(), 5);
}

TEST(PrinterConfigTest, LabelsOfTheEnumerations) {
    // displayLabel gives the text shown to users, and valueName gives the enumerator's name.
    EXPECT_EQ(displayLabel(PrinterType::windows), "Windows System Printer");
    EXPECT_EQ(displayLabel(PrinterProtocol::zpl), "ZPL (Zebra Printer)");
    EXPECT_EQ(displayLabel(PrinterPaperSize::label60x40), "60x40mm Label");
    EXPECT_EQ(valueName(PrinterType::internal), "internal");
    EXPECT_EQ(valueName(UsbIdentificationMethod::serialNumber), "serialNumber");
}
