/*
 * Drives label printing end to end against a loopback printer: the fixture's provider is linked as
 * the label slot, prints a fixed beef label, and the test inspects the raw bytes the printer
 * received. The cases cover TSPL, ZPL and ESC/POS output, the built-in layout against templates
 * stored in the database, the toast for each failure path, the till's link object, and the test
 * page made by installed program builders. Jobs are told apart by counting connections: each print
 * opens one new connection, and its bytes are read once it has closed.
 */
#include "providers/devices/label_designer_provider.h"
#include "providers/devices/printer_label_programs.h"
#include "providers/devices/printer_fixture.h"
#include "providers/till/till_label_printer_link.h"
#include "services/devices/label_template.h"
#include "support/async.h"

namespace {

// A design with one component of each kind the ESC/POS path treats differently.
QString design(const QList<Json>& components) {
    // Components are copied into a JSON array inside a 60 × 40 mm design named "T", which is
    // dumped to the text that storeTemplate saves.
    Json list = Json::array();
    for (const auto& c : components) list.push_back(c);
    return qstr(Json{{"name", "T"}, {"widthMm", 60}, {"heightMm", 40}, {"direction", 1}, {"components", list}}.dump());
}
Json text(const char* id, double x, const char* data, Json props = Json::object()) {
    // Every component built here has type 0 and sits at y 10; only the id, x, data and properties
    // vary.
    return Json{{"id", id}, {"type", 0}, {"x", x}, {"y", 10}, {"data", data}, {"properties", props}};
}

class LabelPrintingTest : public PrinterFixture {
protected:
    // The label slot linked to a loopback printer; returns the bytes of the next label job.
    void link(PrinterProtocol protocol) {
        // The protocol is set before connecting. The connect itself opens and closes one
        // connection, which is awaited so that later counts start after it.
        provider->labelConfig.protocol = protocol;
        ASSERT_TRUE(runTask(provider->connectNetworkPrinter("127.0.0.1", printer.port(), true)));
        ASSERT_TRUE(printer.waitForClosed(1));
    }
    QByteArray printBeef(bool applyOffset = false, const QString& unit = "kg", double weight = 0.5) {
        // Counting connections first marks the next one as this job; e.g. with one earlier
        // connection the job is connections[1].
        const std::size_t before = printer.connections.size();
        // The 500 matches 0.5 kg at the unit price 1000, the TOTAL:500 that the ESC/POS line
        // prints.
        runTask(provider->printLabel("2246810013757", "2246810", "Beef Steak", "Kalvoro Mart", unit, 500, 1000, weight,
                                     applyOffset));
        // A missing job records a failure with the toasts for context and returns empty bytes, so
        // the caller's checks fail instead of reading past the list.
        if (!printer.waitForClosed(before + 1)) {
            ADD_FAILURE() << "no label job; toasts: " << toasts.join('\n').toStdString();
            return {};
        }
        return printer.connections[before].bytes;
    }
    qint64 storeTemplate(const QString& designText) {
        // The returned row id, as text, is what selectedLabelTemplateId takes.
        return DatabaseService::instance().insertLabelTemplate("T", designText);
    }
    FakeNetworkPrinter printer;
};

}  // namespace

TEST_F(LabelPrintingTest, TsplPricesFollowTheTemplateChoice) {
    link(PrinterProtocol::tspl);
    struct Case {
        std::optional<QString> templateId;
        const char* price;
        const char* absent;
    };
    const Case cases[] = {
        {std::nullopt, R"("1000.00")", R"("1000")"},  // built-in layout: prices with 2 decimals
        {QString("777"), R"("1000")", R"("1000.00")"},  // the chosen template was deleted: no decimals
    };
    for (const auto& c : cases) {
        // Each pass reuses the same link and changes only the selected template; id 777 is never
        // stored.
        provider->labelConfig.selectedLabelTemplateId = c.templateId;
        const QByteArray job = printBeef();
        // The weight 0.5 prints with three decimals in both cases.
        EXPECT_TRUE(job.contains(R"(TEXT 180,110,"2",0,1,1,"0.500")")) << job.toStdString();
        EXPECT_TRUE(job.contains(c.price)) << job.toStdString();
        EXPECT_FALSE(job.contains(c.absent));
        EXPECT_TRUE(job.contains(R"(BARCODE 139,145,"EAN13",70,1,0,2,2,"2246810013757")"));
    }
    // A selected template that does not exist raises no toast, and the printing flag is down again
    // afterwards.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
    EXPECT_FALSE(provider->isLabelPrinting);
}

TEST_F(LabelPrintingTest, StoredTemplateFillsItsPlaceholdersOnTsplAndZpl) {
    // The template is stored and selected before linking, and {{footerName}} is expected to come
    // out as the store name passed to printLabel.
    const qint64 id = storeTemplate(design({text("a", 20, "{{footerName}} {{weight}}{{unit}}")}));
    provider->labelConfig.selectedLabelTemplateId = QString::number(id);
    link(PrinterProtocol::tspl);
    EXPECT_TRUE(printBeef().contains("Kalvoro Mart 0.500kg"));
    // The protocol changes without relinking, and the same template then prints inside a ZPL job.
    provider->labelConfig.protocol = PrinterProtocol::zpl;
    const QByteArray zpl = printBeef();
    EXPECT_TRUE(zpl.contains("^XA")) << zpl.toStdString();
    EXPECT_TRUE(zpl.contains("Kalvoro Mart 0.500kg"));
}

TEST_F(LabelPrintingTest, EscPosFixedLabel) {
    link(PrinterProtocol::escPos);
    const QByteArray job = printBeef();
    ASSERT_FALSE(job.isEmpty());
    // Names are upper-cased in the header and kept as given in the PROD line, where TOTAL:500 is
    // 0.5 kg × 1000.
    for (const char* part : {"KALVORO MART", "BEEF STEAK", "CODE: 2246810", "PRICE/kg", "NET WT", "TOTAL KSH", "0.500 kg",
                             "Code: 2246810013757", "PROD:Beef Steak|CODE:2246810013757|WT:0.500kg|TOTAL:500",
                             "Sale: 2024.03.0", "Use By: 2024.03"})  // 58 mm columns wrap
        EXPECT_TRUE(job.contains(part)) << part << "\n" << job.toStdString();
    EXPECT_TRUE(job.contains(QByteArray::fromHex("1d7630")));        // the barcode as a raster picture
    EXPECT_TRUE(job.endsWith(QByteArray::fromHex("0a0a0a0a0a1d5630")));  // the full cut
    // Pieces print their weight without decimals.
    const QByteArray pieces = printBeef(false, "PC", 1);
    EXPECT_TRUE(pieces.contains("1 PC"));
    EXPECT_TRUE(pieces.contains("WT:1PC"));
}

// A code or unit the printer cannot take prints as "?" instead of failing the label.
TEST_F(LabelPrintingTest, EscPosLabelTextsOutsideLatin1PrintAsQuestionMarks) {
    link(PrinterProtocol::escPos);
    const std::size_t before = printer.connections.size();
    // The Greek letter in the code and the two-letter Cyrillic unit have no Latin-1 byte, so each
    // character becomes one "?".
    runTask(provider->printLabel("2246810013757", QStringLiteral("B\u03a91"), "Beef", "Kalvoro Mart",
                                 QStringLiteral("\u043a\u0433"), 500, 1000, 0.5));
    ASSERT_TRUE(printer.waitForClosed(before + 1)) << toasts.join('\n').toStdString();
    const QByteArray job = printer.connections[before].bytes;
    EXPECT_TRUE(job.contains("CODE: B?1")) << job.toStdString();
    EXPECT_TRUE(job.contains("0.500 ??")) << job.toStdString();
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
}

TEST_F(LabelPrintingTest, EscPosTemplateAlignsByPositionAndSkipsEmptyData) {
    const qint64 id = storeTemplate(design({
        text("r", 300, "RIGHT", Json{{"align", "center"}}),  // x 300 wins over "center"
        text("l", 100, "LEFT"),
        text("c", 150, "MIDDLE"),
        Json{{"id", "ln"}, {"type", 2}, {"x", 0}, {"y", 0}, {"data", ""}, {"properties", Json::object()}},
        text("f", 20, "{{footerName}}", Json{{"bold", true}}),
    }));
    provider->labelConfig.selectedLabelTemplateId = QString::number(id);
    link(PrinterProtocol::escPos);
    const QByteArray job = printBeef();
    // Each expected run is the alignment bytes chosen by the component's x, then the text and a
    // newline: x 300 gives right, 100 left and 150 middle.
    const QByteArray right = QByteArray::fromHex("1b6102") + "RIGHT\n";
    const QByteArray left = QByteArray::fromHex("1b6100") + "LEFT\n";
    const QByteArray middle = QByteArray::fromHex("1b6101") + "MIDDLE\n";
    EXPECT_TRUE(job.contains(right)) << job.toHex().toStdString();
    EXPECT_TRUE(job.contains(left));
    EXPECT_TRUE(job.contains(middle));
    // The bold footer gets its own prefix bytes first, then the left alignment its x of 20 gives.
    EXPECT_TRUE(job.contains(QByteArray::fromHex("1b45011b6100") + "Kalvoro Mart\n"));
    EXPECT_FALSE(job.contains("------"));  // the empty line component prints nothing
}

TEST_F(LabelPrintingTest, FailuresAreReportedOnTheLabelSlot) {
    // Nothing saved to link to.
    runTask(provider->printLabel("1", "1", "A", "S", "kg", 1, 1, 1));
    // Toasts pile up in order, one per failed print, so each step checks the next index.
    EXPECT_EQ(toasts.value(0), "[Label Printer] Failed to print label: Exception: Label printer not connected");
    EXPECT_FALSE(provider->isLabelPrinting);

    // CPCL links, but a print on it only reports that labels are not supported.
    link(PrinterProtocol::cpcl);
    const std::size_t jobs = printer.connections.size();
    runTask(provider->printLabel("1", "1", "A", "S", "kg", 1, 1, 1));
    EXPECT_EQ(toasts.value(1), "[Label Printer] Selected protocol does not support labels yet");

    provider->labelConfig.protocol = PrinterProtocol::tspl;
    // A template id that is not a number fails while parsing and is reported as a FormatException.
    provider->labelConfig.selectedLabelTemplateId = "12a";
    runTask(provider->printLabel("1", "1", "A", "S", "kg", 1, 1, 1));
    EXPECT_TRUE(toasts.value(2).startsWith("[Label Printer] Failed to print label: FormatException")) << toasts.value(2).toStdString();

    // A print that meets a busy label slot prints nothing and says so.
    provider->labelConfig.selectedLabelTemplateId.reset();
    // The busy flag is set by hand, and events are pumped for 200 ms so that a late job would
    // show. The count taken after the CPCL link must not move, so none of the three later prints
    // opened a connection.
    provider->isLabelPrinting = true;
    runTask(provider->printLabel("1", "1", "A", "S", "kg", 1, 1, 1));
    processEvents(200);
    EXPECT_EQ(printer.connections.size(), jobs);
    ASSERT_EQ(toasts.size(), 4);
    EXPECT_EQ(toasts.value(3), "[Label Printer] Printer busy: label not printed");
}

TEST_F(LabelPrintingTest, TheTillsLabelReachesTheLabelPrinter) {
    link(PrinterProtocol::tspl);
    LabelDesignerProvider designer;
    // The till link wraps the provider and the designer; it reports the label slot as connected,
    // and its print reaches the same printer.
    TillLabelPrinterLink till(*provider, designer);
    EXPECT_TRUE(till.isLabelConnected());
    const std::size_t before = printer.connections.size();
    runTask(till.printLabel("2246810013757", "2246810", "Beef Steak", "Kalvoro Mart", "kg", 500, 1000, 0.5, false));
    ASSERT_TRUE(printer.waitForClosed(before + 1));
    // The built-in TSPL layout prints the store name upper-cased.
    EXPECT_TRUE(printer.connections[before].bytes.contains(R"(TEXT 119,15,"2",0,1,1,"KALVORO MART")"));
}

TEST_F(LabelPrintingTest, LabelTestPageUsesTheProgramBuilders) {
    // The builders are installed globally, so they are cleared at the end to keep them from the
    // tests that follow.
    installLabelProgramBuilders();
    link(PrinterProtocol::tspl);
    const std::size_t before = printer.connections.size();
    EXPECT_TRUE(runTask(provider->testPrint("Kalvoro Mart", true)));
    ASSERT_TRUE(printer.waitForClosed(before + 1));
    EXPECT_TRUE(printer.connections[before].bytes.contains("TEST PRODUCT"));
    // After the built-in test page, a stored template is selected, and the test page is expected
    // to fill its placeholders too.
    const qint64 id = storeTemplate(design({text("a", 20, "{{productName}} {{saleDate}}")}));
    provider->labelConfig.selectedLabelTemplateId = QString::number(id);
    EXPECT_TRUE(runTask(provider->testPrint("Kalvoro Mart", true)));
    ASSERT_TRUE(printer.waitForClosed(before + 2));
    // The dates arrive as text and still print in the label's date pattern.
    EXPECT_TRUE(printer.connections[before + 1].bytes.contains("TEST PRODUCT 2024.03.05"))
        << printer.connections[before + 1].bytes.toStdString();
    PrinterTestProvider::setLabelProgramBuilders({});
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
}
