/*
 * Tests the printdocs builders that turn sales, table and list reports, goods receipt notes,
 * pre-order tickets, test pages and hardware maps into ESC/POS bytes or plain text. Most checks go
 * through textLines, which skips the ESC/POS commands and keeps the printed text line by line, so
 * a test can look for whole lines without caring about styling. Inputs are fixed, the time
 * included, so output is exact, and one sample receipt is compared byte for byte with a stored
 * file. Text bound for paper passes a sanitiser that maps typographic characters to ASCII and
 * other non-ASCII characters to question marks.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "platform/app_paths.h"
#include "services/devices/printer_documents.h"
#include "testlib/test_env.h"
#include "support/number_text.h"

using namespace printdocs;

namespace {

// Loaded once at static initialisation and shared by every builder call below.
const CapabilityProfile kProfile = CapabilityProfile::load(QStringLiteral("default"));
// Made after the test main has set the time zone.
DateTime nowFixture() { return DateTime::local(2025, 3, 30, 14, 5, 9); }
#define kNow nowFixture()

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// The printable lines of an ESC/POS document: the text between commands, split at line feeds.
QStringList textLines(const QByteArray& bytes) {
    // Only text ended by a line feed is returned; anything after the last line feed is dropped.
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Among ESC commands, ESC @ has no parameter, ESC $ has two position bytes, and every
        // other ESC command is taken to carry one.
        if (b == 0x1B) {
            const char c = bytes.at(i + 1);
            // The loop's own ++i steps past the last byte skipped here.
            i += (c == '$') ? 3 : (c == '@' ? 1 : 2);
        } else if (b == 0x1D) {
            const char c = bytes.at(i + 1);
            // For GS k, byte i+3 holds the data length n, so the jump lands on the last data byte.
            if (c == 'k') i += 2 + static_cast<unsigned char>(bytes.at(i + 3)) + 1;
            else if (c == 'v') {
                // For GS v 0, width in bytes and height in rows sit little-endian at i+4 to i+7,
                // followed by wb * h raster bytes.
                const int wb = static_cast<unsigned char>(bytes.at(i + 4)) | (static_cast<unsigned char>(bytes.at(i + 5)) << 8);
                const int h = static_cast<unsigned char>(bytes.at(i + 6)) | (static_cast<unsigned char>(bytes.at(i + 7)) << 8);
                i += 7 + wb * h;
            } else if (c == '(') {
                // For GS (, a two-byte little-endian length sits at i+3 and i+4, as the QR
                // commands use.
                const int len = static_cast<unsigned char>(bytes.at(i + 3)) | (static_cast<unsigned char>(bytes.at(i + 4)) << 8);
                i += 4 + len;
            } else i += 2;
        } else if (b == '\n') {
            lines.append(line);
            line.clear();
        } else {
            // Bytes become Latin-1 characters one for one, so a '?' on paper reads as '?' here.
            line.append(QChar(b));
        }
    }
    return lines;
}

Json item(const char* name, double qty, double price, double total) {
    return Json{{"name", name}, {"qty", qty}, {"price", price}, {"total", total}};
}

ReceiptRequest sampleReceipt() {
    ReceiptRequest r;
    // Lines of 100 and 150 make the total of 250 set below.
    r.items = Json::array({item("Sample Item 1", 2.0, 50.0, 100.0), item("Sample Item 2", 1.0, 150.0, 150.0)});
    r.paymentMode = QStringLiteral("Cash");
    r.storeName = QStringLiteral("TEST STORE");
    r.total = 250;
    return r;
}

PrinterConfig paper(PrinterPaperSize size) {
    PrinterConfig c;
    // Every other setting keeps the PrinterConfig defaults.
    c.paperSize = size;
    return c;
}

}  // namespace

TEST(ReceiptDocumentTest, SampleReceiptOn58mmMatchesTheGoldenBytes) {
    const QByteArray bytes = buildReceipt(sampleReceipt(), paper(PrinterPaperSize::mm58), kProfile, kNow);
    QFile golden(QStringLiteral(KALVORO_TEST_DIR "/golden/sample_receipt_58mm.bin"));
    // When the variable is set, the file is first rewritten from this run, so the comparison below
    // then passes by construction.
    if (qEnvironmentVariableIsSet("KALVORO_WRITE_GOLDEN") && golden.open(QIODevice::WriteOnly)) {
        golden.write(bytes);  // regenerate after a reviewed change of the layout
        golden.close();
    }
    // Without the stored file the test stops here.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(bytes.toHex(' '), golden.readAll().toHex(' '));
    EXPECT_TRUE(bytes.startsWith(hex("1b40")));
    // The document ends with a feed command, five line feeds and the cut.
    EXPECT_TRUE(bytes.endsWith(hex("1b6402" "0a0a0a0a0a" "1d5630")));
    const QStringList lines = textLines(bytes);
    EXPECT_TRUE(lines.contains("TEST STORE"));
    EXPECT_TRUE(lines.contains("TOTAL: KSh 250.00"));
    EXPECT_TRUE(lines.contains("Powered by Tessavon"));
    EXPECT_TRUE(lines.contains("Date: 2025-03-30 14:05"));
    // There is no saleId and no discounted item, so neither the receipt number nor the savings
    // line prints.
    for (const QString& l : lines) {
        EXPECT_FALSE(l.startsWith("Receipt #")) << l.toStdString();
        EXPECT_FALSE(l.startsWith("TOTAL SAVED")) << l.toStdString();
    }
}

TEST(ReceiptDocumentTest, DetailLinesFillThePaperWidth) {
    struct Case {
        PrinterPaperSize size;
        QString line;
    } cases[] = {
        {PrinterPaperSize::mm58, QStringLiteral("  2 pcs x 50.00     KSh 100.00")},
        {PrinterPaperSize::mm80, QStringLiteral("  2 pcs x 50.00") + QString(19, ' ') + QStringLiteral("KSh 100.00")},
        {PrinterPaperSize::label60x40, QStringLiteral("  2 pcs x 50.00") + QString(19, ' ') + QStringLiteral("KSh 100.00")},
    };
    // The 58 mm detail line is 30 characters and the 80 mm and 60x40 label ones are 44 (15 + 19 +
    // 10), with the gap taking whatever the two parts leave.
    for (const Case& c : cases) {
        const QStringList lines = textLines(buildReceipt(sampleReceipt(), paper(c.size), kProfile, kNow));
        EXPECT_TRUE(lines.contains(c.line)) << c.line.toStdString();
    }
    EXPECT_EQ(QString("  2 pcs x 50.00     KSh 100.00").size(), 30);
}

TEST(ReceiptDocumentTest, DetailLineEdges) {
    // Exactly no room: one blank anyway; too long: "KSh " leaves the left part.
    EXPECT_EQ(detailLine("abcde", "fghij", 10), "abcde fghij");
    // 15 + 5 exceed 12, so "KSh " is removed from the left part, leaving "  1 pcs x 5".
    EXPECT_EQ(detailLine("  1 pcs x KSh 5", "KSh 5", 12), "  1 pcs x 5 KSh 5");
    // With nothing to remove, the parts are joined with one blank: 41 characters on a width of 30.
    EXPECT_EQ(detailLine(QString(20, 'a'), QString(20, 'b'), 30), QString(20, 'a') + " " + QString(20, 'b'));
}

TEST(ReceiptDocumentTest, QuantityAndMoneyTexts) {
    // Weighted quantities get three decimals, whole counts none, and fractional counts two.
    EXPECT_EQ(quantityText(Json{{"qty", 0.5}, {"isWeighted", true}}), "0.500");
    EXPECT_EQ(quantityText(Json{{"qty", 2.0}}), "2");
    EXPECT_EQ(quantityText(Json{{"qty", 2.5}}), "2.50");
    EXPECT_EQ(quantityText(Json{{"qty", 2.0}, {"isWeighted", 1}}), "2");  // only true counts
    ReceiptRequest r;
    // Without a formatter, money has two decimals, so 0.125 gives 0.13.
    EXPECT_EQ(moneyText(r, 0.125), "0.13");
    r.moneyFormatter = [](double v) { return toFixed(v, 0); };
    EXPECT_EQ(moneyText(r, 250.5), "251");
    // A reprint prints whole amounts whatever the formatter does, so 2.5 becomes 3.
    r.isReprint = true;
    r.moneyFormatter = [](double v) { return toFixed(v, 2); };
    EXPECT_EQ(moneyText(r, 2.5), "3");
}

TEST(ReceiptDocumentTest, OptionalBlocksFollowTheirConditions) {
    ReceiptRequest r = sampleReceipt();
    // A sale id of 42 prints padded to six digits.
    r.saleId = 42;
    r.payments = Json::array({Json{{"method", "Cash"}, {"amount", 100.0}}});
    r.pointsBalance = 12.25;  // no member phone: nothing of the member block
    r.items[0] = Json{{"name", "Tea"}, {"qty", 0.01}, {"price", 50.0}, {"total", 0.5}, {"isDiscounted", true},
                      {"originalPrice", 51.0}};  // saving 0.01: no total saved line
    // The saving per unit, 51 - 50 = 1, times quantity 0.01 is 0.01, which prints no TOTAL SAVED
    // line, while the (Was:) price still prints.
    QStringList lines = textLines(buildReceipt(r, paper(PrinterPaperSize::mm58), kProfile, kNow));
    EXPECT_TRUE(lines.contains("Receipt #: 000042"));
    // A single payment prints no split block.
    EXPECT_FALSE(lines.contains("Split Details:"));
    EXPECT_FALSE(lines.join('\n').contains("Points Balance"));
    EXPECT_FALSE(lines.join('\n').contains("TOTAL SAVED"));
    EXPECT_TRUE(lines.contains("  (Was: KSh 51.00)"));

    r.payments = Json::array({Json{{"method", "Cash"}, {"amount", 100.0}}, Json{{"method", "M-Pesa"}, {"amount", 150.0}}});
    r.memberPhone = QStringLiteral("0712");
    r.memberName = QStringLiteral("Zo\u00eb");
    r.items[0]["qty"] = 0.02;  // saving 0.02
    // Eight digits need no padding.
    r.saleId = 12345678;
    lines = textLines(buildReceipt(r, paper(PrinterPaperSize::mm58), kProfile, kNow));
    EXPECT_TRUE(lines.contains("Receipt #: 12345678"));
    EXPECT_TRUE(lines.contains("Split Details:"));
    EXPECT_TRUE(lines.contains(" - M-Pesa: KSh 150.00"));
    // Two payments bring the split block. The points line needs a member phone and rounds 12.25 to
    // one decimal, and ë prints as ? even though it is Latin-1.
    EXPECT_TRUE(lines.contains("Points Balance: 12.3"));
    EXPECT_TRUE(lines.contains("Name: Zo?"));
    EXPECT_TRUE(lines.contains("TOTAL SAVED: KSh 0.02"));
}

TEST(ReceiptDocumentTest, ReprintHasWholeAmountsAndBothTimes) {
    ReceiptRequest r = sampleReceipt();
    // A reprint replaces the Date line with the transaction and reprint times, and the total drops
    // its decimals despite the two-decimal formatter.
    r.isReprint = true;
    r.moneyFormatter = [](double v) { return toFixed(v, 2); };
    r.transactionTime = QStringLiteral("2025-03-01 09:00");
    const QStringList lines = textLines(buildReceipt(r, paper(PrinterPaperSize::mm58), kProfile, kNow));
    EXPECT_TRUE(lines.contains("*** REPRINT ***"));
    EXPECT_TRUE(lines.contains("Transaction Time: 2025-03-01 09:00"));
    EXPECT_TRUE(lines.contains("Reprint Time: 2025-03-30 14:05"));
    EXPECT_TRUE(lines.contains("TOTAL: KSh 250"));
    EXPECT_FALSE(lines.join('\n').contains("Date: "));
}

TEST(ReceiptDocumentTest, HeaderLinesOnlyWhenEnabledWithText) {
    PrinterConfig c = paper(PrinterPaperSize::mm58);
    c.headers[0] = ReceiptLine{"HIDDEN", false, false, 1};
    c.headers[1] = ReceiptLine{"", true, false, 1};
    c.headers[2] = ReceiptLine{"BIG", true, true, 7};
    c.headers[3] = ReceiptLine{"HUGE", true, false, 3};
    const QByteArray bytes = buildReceipt(sampleReceipt(), c, kProfile, kNow);
    // The disabled header is left out entirely.
    EXPECT_FALSE(bytes.contains("HIDDEN"));
    // Size 7 prints at magnification 1 (GS ! 0), size 3 at 3 by 3 (GS ! 0x22).
    EXPECT_TRUE(bytes.contains(hex("1d2100") + "BIG\n")) << bytes.toHex(' ').toStdString();
    EXPECT_TRUE(bytes.contains(hex("1d2122") + "HUGE\n"));
}

TEST(ReceiptDocumentTest, TextsCannotCarryCommands) {
    ReceiptRequest r = sampleReceipt();
    // ESC, GS and DEL are stripped from the store name, leaving "SHOP@V0".
    r.storeName = QStringLiteral("SHOP\x1b@\x1dV0\x7f");
    r.paymentMode = QStringLiteral("Cash\x1d\x56\x30");  // not sanitised, still no command
    r.items[0]["name"] = "Caf\u00e9 \u2013 \u201cbest\u201d";
    const QByteArray bytes = buildReceipt(r, paper(PrinterPaperSize::mm58), kProfile, kNow);
    // Both counts are 1, so no command travels inside a text.
    EXPECT_EQ(bytes.count(hex("1d5630")), 1);  // only the cut
    EXPECT_EQ(bytes.count(hex("1b40")), 1);    // only the reset
    const QStringList lines = textLines(bytes);
    EXPECT_TRUE(lines.contains("SHOP@V0"));
    // Only the GS byte is lost; V0 stays as text.
    EXPECT_TRUE(lines.contains("Payment Mode: CashV0"));
    // é becomes ?, the en dash becomes - and the curly quotes become straight ones.
    EXPECT_TRUE(lines.contains("Caf? - \"best\""));
    // The plain-text receipt carries no ESC or GS either.
    const QString text = buildTextReceipt(r, paper(PrinterPaperSize::mm58), kNow);
    EXPECT_FALSE(text.contains(QChar(0x1b)));
    EXPECT_FALSE(text.contains(QChar(0x1d)));
}

// One character the printer cannot encode must not cost the receipt: every text on paper goes
// through the names' sanitiser.
TEST(ReceiptDocumentTest, TextsOutsideLatin1PrintAsQuestionMarks) {
    struct Case {
        const char* field;
        std::function<void(ReceiptRequest&)> set;
        const char* line;  // as printed
    };
    // Each case puts non-ASCII text in one field; the two-letter unit prints as two question
    // marks, one per character.
    const Case cases[] = {
        {"payment method", [](ReceiptRequest& r) { r.paymentMode = QStringLiteral("M-Pesa \u20ac"); },
         "Payment Mode: M-Pesa ?"},
        {"unit", [](ReceiptRequest& r) { r.items[0]["uom"] = "\u043a\u0433"; }, "  2 ?? x 50.00"},
        {"split method",
         [](ReceiptRequest& r) {
             r.payments = Json::array({Json{{"method", "Cash"}, {"amount", 100.0}},
                                       Json{{"method", "Card \u2713"}, {"amount", 150.0}}});
         },
         " - Card ?: KSh 150.00"},
        {"M-Pesa reference", [](ReceiptRequest& r) { r.mpesaReceipt = QStringLiteral("QX\u03a91"); }, "M-PESA Ref: QX?1"},
        {"member phone", [](ReceiptRequest& r) { r.memberPhone = QStringLiteral("\u0660712"); }, "Member: ?712"},
        {"device", [](ReceiptRequest& r) { r.deviceId = QStringLiteral("till-\u4e00"); }, "Device: till-?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ReceiptRequest r = sampleReceipt();
        c.set(r);
        QByteArray bytes;
        ASSERT_NO_THROW(bytes = buildReceipt(r, paper(PrinterPaperSize::mm58), kProfile, kNow));
        const QStringList lines = textLines(bytes);
        // Matched with startsWith, since the detail and amount lines carry more text after the
        // checked prefix.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(c.line); }))
            << lines.join('\n').toStdString();
    }
}

TEST(ReceiptDocumentTest, SanitiseTable) {
    // Dashes map to -, curly quotes to straight ones, the ellipsis to three dots and the bullet to
    // *.
    EXPECT_EQ(sanitizeText(QStringLiteral("a\u2013b\u2014c")), "a-b-c");
    EXPECT_EQ(sanitizeText(QStringLiteral("\u2018x\u2019 \u201cy\u201d")), "'x' \"y\"");
    EXPECT_EQ(sanitizeText(QStringLiteral("wait\u2026 \u2022")), "wait... *");
    // é and the emoji become three question marks, because the emoji is two UTF-16 units and each
    // turns into its own ?.
    EXPECT_EQ(sanitizeText(QStringLiteral("\u00e9\U0001F600")), "???");
}

TEST(ReceiptDocumentTest, PlainTextReceiptOfTheBuiltInPrinter) {
    ReceiptRequest r = sampleReceipt();
    r.memberPhone = QStringLiteral("0712");
    r.memberName = QStringLiteral("Jane");
    // printMemberDetails set to false hides the member even though a phone is set.
    r.printMemberDetails = false;
    PrinterConfig c = paper(PrinterPaperSize::mm80);
    c.footers[0] = ReceiptLine{"THANK YOU", true, false, 1};
    const QStringList lines = buildTextReceipt(r, c, kNow).split('\n');
    // Item names are upper-cased in the plain text.
    EXPECT_TRUE(lines.contains("SAMPLE ITEM 1"));
    // The plain-text detail drops the blank in "2pcs" and fills 32 characters: 14 + 8 + 10.
    EXPECT_TRUE(lines.contains("  2pcs x 50.00" + QString(8, ' ') + "KSh 100.00"));
    EXPECT_FALSE(lines.join('\n').contains("Jane"));
    // The powered-by text is centred in 30 characters: 5 blanks, 19 letters, 6 blanks.
    const qsizetype powered = lines.indexOf("     Powered by Tessavon      ");
    ASSERT_GE(powered, 0);
    // Footer lines follow the powered-by line.
    EXPECT_EQ(lines[powered + 1], "THANK YOU");
}

TEST(ReceiptDocumentTest, LogoIsScaledTo256DotsAndCentred) {
    TestEnv env;
    const QDir dir(AppPaths::logosDir());
    // The logo must live in AppPaths::logosDir(), and that folder may not exist yet.
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    QImage logo(512, 101, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString path = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(path));
    PrinterConfig c = paper(PrinterPaperSize::mm58);
    c.logoPath = path;
    const QByteArray bytes = buildReceipt(sampleReceipt(), c, kProfile, kNow);
    // 256 dots = 32 bytes a row, 101 * 256 / 512 = 50.5 -> 51 rows.
    EXPECT_TRUE(bytes.contains(hex("1b6101") + hex("1d763000") + hex("2000") + hex("3300")));
    // The same picture anywhere but the logo folder is not printed.
    const QString outside = env.path("logo.png");
    ASSERT_TRUE(logo.save(outside));
    c.logoPath = outside;
    // No raster command at all, so the receipt prints without a logo.
    EXPECT_FALSE(buildReceipt(sampleReceipt(), c, kProfile, kNow).contains(hex("1d7630")));
    // A new logo under the same name is printed as it now is: 128 wide, 20 rows.
    QImage smaller(128, 10, QImage::Format_RGB32);
    smaller.fill(Qt::black);
    ASSERT_TRUE(smaller.save(path));
    // The modification time is moved ahead so the rewritten file differs from the first save in
    // time as well as content.
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    c.logoPath = path;
    // 10 rows scaled by 256 / 128 give 20 rows, 0x14.
    EXPECT_TRUE(buildReceipt(sampleReceipt(), c, kProfile, kNow).contains(hex("1d763000") + hex("2000") + hex("1400")));
    c.logoPath = dir.filePath("missing.png");
    // A missing file prints no logo and does not throw, and neither does a file that isn't an
    // image.
    EXPECT_FALSE(buildReceipt(sampleReceipt(), c, kProfile, kNow).contains(hex("1d7630")));
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    c.logoPath = junk.fileName();
    EXPECT_FALSE(buildReceipt(sampleReceipt(), c, kProfile, kNow).contains(hex("1d7630")));
}

// ---- Grid and reports ----

TEST(TableReportTest, ColumnWidthsSpreadFromHeaders) {
    // Headers alone split the 12 units evenly and give the remainder to the first columns: 12 / 5
    // is 2 with 2 left over, giving 3,3,2,2,2, and 12 / 7 is 1 with 5 left over.
    EXPECT_EQ(columnWidths(3, {}), (QList<int>{4, 4, 4}));
    EXPECT_EQ(columnWidths(5, {}), (QList<int>{3, 3, 2, 2, 2}));
    EXPECT_EQ(columnWidths(7, {}), (QList<int>{2, 2, 2, 2, 2, 1, 1}));
    // Given widths are returned as they are, even when their count differs from the column count.
    EXPECT_EQ(columnWidths(2, {6, 3, 3}), (QList<int>{6, 3, 3}));
    EXPECT_THROW(columnWidths(0, {}), PrintError);
}

TEST(TableReportTest, ColumnCapacities) {
    EscPosGenerator g58(PaperWidth::mm58, kProfile);
    EscPosGenerator g80(PaperWidth::mm80, kProfile);
    // Start and width are in the 12 units, and the third argument is 1 throughout. Capacity
    // follows the width and the paper, not the start: 6 units hold 15 characters on 58 mm and 23
    // on 80 mm.
    EXPECT_EQ(g58.columnCapacity(0, 6, 1), 15);
    EXPECT_EQ(g58.columnCapacity(6, 3, 1), 7);
    EXPECT_EQ(g58.columnCapacity(9, 3, 1), 7);
    EXPECT_EQ(g80.columnCapacity(0, 6, 1), 23);
    EXPECT_EQ(g80.columnCapacity(6, 3, 1), 11);
    EXPECT_EQ(g80.columnCapacity(9, 3, 1), 11);
    EXPECT_EQ(g58.columnCapacity(0, 4, 1), 10);
}

TEST(TableReportTest, LongCellWrapsInItsColumn) {
    // Three headers give widths 4,4,4, and on 58 mm four units hold 10 characters, so the
    // 20-letter cell wraps into two lines of 10.
    const QByteArray bytes = buildTableReport({{"ABCDEFGHIJKLMNOPQRST", "2", "x"}}, {"Item", "Qty", "Date"}, "STOCK", {},
                                              PaperWidth::mm58, kProfile);
    // First line: three columns at dots 0, 127, 255; second line: the rest of the first cell only.
    const QByteArray first = hex("1b240000") + "ABCDEFGHIJ" + hex("1b247f00") + "2" + hex("1b24ff00") + "x\n";
    const QByteArray second = hex("1b240000") + "KLMNOPQRST\n";
    EXPECT_TRUE(bytes.contains(first + second)) << bytes.toHex(' ').toStdString();
}

TEST(TableReportTest, SeparatorsEmptyRowsAndFailures) {
    const QByteArray bytes = buildTableReport({{"---", "not", "shown"}, {}}, {"A", "B", "C"}, "T", {},
                                              PaperWidth::mm80, kProfile);
    // A row whose first cell is "---" prints a full dashed line instead, so its other cells never
    // appear.
    EXPECT_FALSE(bytes.contains("not"));
    EXPECT_TRUE(bytes.contains(QByteArray(48, '-') + "\n"));

    struct Failure {
        QList<QStringList> rows;
        QStringList headers;
        QList<int> widths;
        QString message;
    } failures[] = {
        {{}, {}, {}, "Exception: Table has no columns"},
        {{}, {"A", "B"}, {6, 3}, "Exception: Total columns width must be equal to 12"},
        {{{"a", "b", "c"}}, {"A", "B"}, {6, 6}, "Exception: Row has more cells than columns"},
        {{{"a"}}, {"A", "B"}, {6, 6}, "Exception: Total columns width must be equal to 12"},
        {{}, QStringList(13, "H"), {}, "Exception: Column width must be between 1..12"},
    };
    // Each message carries the "Exception: " prefix. A row with fewer cells than columns reports
    // the total-width message, and 13 headers leave under one of the 12 units each, hence the
    // width-range error.
    for (const Failure& f : failures) {
        try {
            buildTableReport(f.rows, f.headers, "T", f.widths, PaperWidth::mm58, kProfile);
            // Reaching this line means the call returned without throwing.
            ADD_FAILURE() << f.message.toStdString();
        } catch (const PrintError& e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }
}

TEST(TableReportTest, PlainTextFormsAreUnsanitised) {
    // The plain-text forms keep é, separate sections with 32 dashes, join cells with " | " and
    // turn a "---" row into a dashed line.
    EXPECT_EQ(buildTextTableReport({{"a", "b"}, {"---"}, {}}, {"A", "B"}, "T\u00e9"),
              "T\u00e9\n" + QString(32, '-') + "\nA | B\n" + QString(32, '-') + "\na | b\n" + QString(32, '-') +
                  "\n\n\n\n");
    // Only an item that is exactly "---" becomes a line; "---x" prints as text.
    EXPECT_EQ(buildTextListReport({"x", "---", "---x"}, "L"),
              "L\n" + QString(32, '-') + "\nx\n" + QString(32, '-') + "\n---x\n\n\n");
    // The ESC/POS list sanitises its title, so é prints as ?.
    const QStringList lines = textLines(buildListReport({"---", "---x"}, "T\u00e9", PaperWidth::mm58, kProfile));
    EXPECT_EQ(lines[0], "T?");
    EXPECT_EQ(lines[2], QString(32, '-'));
    EXPECT_EQ(lines[3], "---x");
}

// ---- Goods receipt note and ticket ----

TEST(GoodsReceiptNoteTest, ReturnLinesAndPadding) {
    GrnRequest r;
    // A negative quantity marks a return line, whose total is -2 × 150 = -300.
    r.items = Json::array({Json{{"name", "Beef"}, {"qty", -2.0}, {"cost", 150.0}}, Json{{"name", "Rice"}, {"qty", 1.0}, {"cost", 10.0}}});
    r.moneyFormatter = [](double v) { return toFixed(v, 0); };
    r.storeName = "Shop";
    r.supplierName = "Acme";
    r.totalCost = -290;
    r.date = kNow;
    QStringList lines = textLines(buildGrn(r, PaperWidth::mm58, kProfile));
    EXPECT_TRUE(lines.contains("[RETURN] Beef"));
    // On 58 mm each detail fills 30 characters (13 + 9 + 8 and 11 + 13 + 6); it fills 44 on 80 mm
    // and 32 in plain text.
    EXPECT_TRUE(lines.contains("  -2.00 x 150" + QString(9, ' ') + "KSh -300"));
    EXPECT_TRUE(lines.contains("  1.00 x 10" + QString(13, ' ') + "KSh 10"));
    EXPECT_TRUE(lines.contains("TOTAL COST: KSh -290"));
    lines = textLines(buildGrn(r, PaperWidth::mm80, kProfile));
    EXPECT_TRUE(lines.contains("  1.00 x 10" + QString(27, ' ') + "KSh 10"));
    const QStringList text = buildTextGrn(r).split('\n');
    EXPECT_TRUE(text.contains("[RETURN] BEEF"));
    EXPECT_TRUE(text.contains("  1.00 x 10" + QString(15, ' ') + "KSh 10"));
    EXPECT_FALSE(text.join('\n').contains("Received by"));
}

namespace {
// A total of 1250.5 against 500 paid leaves 750.5 due.
PreOrder sampleOrder() {
    PreOrder o;
    o.orderBarcode = "ORD-20250330-HUB-A001";
    o.dateTime = kNow;
    o.totalAmount = 1250.5;
    o.paidAmount = 500;
    PreOrderItem line;
    line.itemName = "Beef";
    line.qty = 2;
    line.price = 625.25;
    line.uom = "kg";
    o.items = {line};
    return o;
}
}  // namespace

TEST(PreOrderTicketTest, AmountsQuantitiesAndCommandBarcode) {
    PrinterConfig c = paper(PrinterPaperSize::mm58);
    const QByteArray bytes = buildPreOrderTicket(std::nullopt, sampleOrder(), "Shop", c, kProfile);
    const QStringList lines = textLines(bytes);
    // ticketAmount rounds to whole currency with thousands separators, so 1250.5 gives 1,251,
    // 750.5 gives 751, and the price 625.25 prints as 625.
    EXPECT_TRUE(lines.contains("TOTAL AMOUNT: KSh 1,251"));
    EXPECT_TRUE(lines.contains("DEPOSIT PAID: KSh 500"));
    EXPECT_TRUE(lines.contains("BALANCE DUE: KSh 751"));
    EXPECT_TRUE(lines.contains("  2.0 kg x 625"));
    // With no cashier name and no notes, both lines are left out.
    EXPECT_FALSE(lines.join('\n').contains("Cashier"));
    EXPECT_FALSE(lines.join('\n').contains("Notes"));
    // Without the graphic setting the barcode is a printer command; its length byte 0x17 is 23,
    // the order code's 21 characters plus two prefix bytes.
    EXPECT_TRUE(bytes.contains(hex("1d4802") + hex("1d7702") + hex("1d6850") + hex("1d6b49177b42") +
                               "ORD-20250330-HUB-A001"));
}

TEST(PreOrderTicketTest, GraphicBarcodeIsAnImageWithoutText) {
    PrinterConfig c = paper(PrinterPaperSize::mm80);
    c.useGraphicBarcode = true;
    PreOrder o = sampleOrder();
    o.paidAmount = 2000;
    o.notes = "Cut thin";
    const QByteArray bytes = buildPreOrderTicket(QStringLiteral("Ann"), o, "Shop", c, kProfile);
    // The graphic barcode sends no GS k command, only a raster 48 bytes (384 dots) wide and 80
    // rows high.
    EXPECT_FALSE(bytes.contains(hex("1d6b")));
    EXPECT_TRUE(bytes.contains(hex("1d763000") + hex("3000") + hex("5000")));  // 384 dots, 80 rows
    const QStringList lines = textLines(bytes);
    // Paying more than the total gives 1250.5 - 2000 = -749.5, rounded to -750.
    EXPECT_TRUE(lines.contains("BALANCE DUE: KSh -750"));
    EXPECT_TRUE(lines.contains("Cashier: Ann"));
    EXPECT_TRUE(lines.contains("Notes: Cut thin"));
}

TEST(PreOrderTicketTest, TicketAmountsAndPlainText) {
    EXPECT_EQ(ticketAmount(1250), "1,250");
    // Halves round away from zero, and a negative that rounds to zero prints as 0 with no sign.
    EXPECT_EQ(ticketAmount(999.5), "1,000");
    EXPECT_EQ(ticketAmount(0), "0");
    EXPECT_EQ(ticketAmount(-1234567.4), "-1,234,567");
    EXPECT_EQ(ticketAmount(-0.4), "0");
    const QString text = buildTextPreOrderTicket(std::nullopt, sampleOrder(), "Shop");
    // The plain text fills a missing cashier with N/A and ends with four empty lines.
    EXPECT_TRUE(text.contains("Cashier: N/A\n"));
    EXPECT_TRUE(text.contains("BALANCE DUE:  KSh 751\n"));
    EXPECT_TRUE(text.endsWith("SCAN AT POS TO PROCESS\n\n\n\n\n"));
}

// ---- Test page and hardware map ----

TEST(TestPageTest, BarcodeImageSizesFollowThePaper) {
    // Reads each raster header, with width in bytes times 8 giving dots; the search resumes past
    // the image data, so bytes inside a raster are never taken for a header.
    auto imageHeaders = [](const QByteArray& bytes) {
        QList<QPair<int, int>> sizes;
        for (qsizetype at = bytes.indexOf(hex("1d763000")); at >= 0; at = bytes.indexOf(hex("1d763000"), at + 1)) {
            const int wb = static_cast<unsigned char>(bytes[at + 4]) | (static_cast<unsigned char>(bytes[at + 5]) << 8);
            const int h = static_cast<unsigned char>(bytes[at + 6]) | (static_cast<unsigned char>(bytes[at + 7]) << 8);
            sizes.append({wb * 8, h});
            at += 7 + wb * h;
        }
        return sizes;
    };
    // Three barcode images span the paper, 256 dots on 58 mm and 384 on 80 mm, and the fourth is
    // narrower.
    EXPECT_EQ(imageHeaders(buildTestPage("S", false, PaperWidth::mm58, kProfile, kNow)),
              (QList<QPair<int, int>>{{256, 75}, {256, 70}, {256, 85}, {200, 60}}));
    EXPECT_EQ(imageHeaders(buildTestPage("S", true, PaperWidth::mm80, kProfile, kNow)),
              (QList<QPair<int, int>>{{384, 75}, {384, 70}, {384, 85}, {288, 60}}));
    const QStringList lines = textLines(buildTestPage("S", true, PaperWidth::mm80, kProfile, kNow));
    // The label flag changes the page title.
    EXPECT_EQ(lines[0], "*** ESC/POS LABEL TEST PAGE ***");
    EXPECT_TRUE(lines.contains("Code: 12345678"));
    EXPECT_TRUE(lines.contains("Date: 2025-03-30 14:05:09"));
}

TEST(TestPageTest, Code128ImageIsBlackOnWhiteOverTheWholeImage) {
    const QImage image = code128Image("ORD-2025-X89", 256, 70);
    EXPECT_EQ(image.size(), QSize(256, 70));
    // Code 128 starts with a bar, so the first column is black.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));  // the start bar
    int dark = 0;
    // Across the middle row, dark pixels must be neither almost none nor almost all.
    for (int x = 0; x < 256; ++x) dark += image.pixelColor(x, 35) == QColor(Qt::black);
    EXPECT_GT(dark, 60);
    EXPECT_LT(dark, 200);
}

TEST(HardwareMapTest, LinesFollowTheType) {
    PrinterConfig net;
    net.type = PrinterType::network;
    net.address = "192.168.1.50";
    QString text = hardwareMapText(net, false, kNow);
    // The rule under the title matches its 26 characters, and a network printer lists its port but
    // no baud rate.
    EXPECT_TRUE(text.startsWith("HARDWARE CONFIGURATION MAP\n" + QString(26, '-') + "\nTYPE: Network (LAN)\n"));
    EXPECT_TRUE(text.contains("PORT: 9100\n"));
    EXPECT_FALSE(text.contains("BAUD RATE"));
    // The text ends with three empty lines.
    EXPECT_TRUE(text.endsWith("Generated: 2025-03-30 14:05:09\n\n\n\n"));

    PrinterConfig usb = PrinterConfig::newLabelConfig();
    usb.type = PrinterType::usb;
    usb.modelName = "XP-365B";
    text = hardwareMapText(usb, true, kNow);
    EXPECT_TRUE(text.startsWith("LABEL HARDWARE CONFIGURATION MAP\n"));
    // A label config adds its size, with one decimal, and its dpi.
    EXPECT_TRUE(text.contains("SIZE: 60.0x40.0mm @ 203DPI\n"));
    // USB printers list baud rate, identification method and model instead of a port.
    EXPECT_TRUE(text.contains("BAUD RATE: 9600\nUSB ID METHOD: vidPid\nMODEL: XP-365B\n"));
    EXPECT_FALSE(text.contains("PORT:"));

    // The ESC/POS form prints every piece, so four empty lines follow "Generated:".
    const QByteArray bytes = buildHardwareMap(hardwareMapText(net, false, kNow), PaperWidth::mm58, kProfile);
    EXPECT_TRUE(bytes.contains("Generated: 2025-03-30 14:05:09\n\n\n\n\n" + hex("1b6402")));
}
