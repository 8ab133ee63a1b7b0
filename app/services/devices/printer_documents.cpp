/*
 * Builds ESC/POS byte programs, and plain-text versions, for sale receipts, table and list
 * reports, goods receipt notes, pre-order tickets, test pages, a hardware map and a startup slip.
 * Each ESC/POS builder makes an EscPosGenerator for the paper and profile, resets it, writes
 * styled text, rules, images and barcodes, then feeds, cuts and returns take(). The text versions
 * other than hardwareMapText gather their lines in a TextDoc and use 32-dash rules. Shared helpers
 * keep names, quantities and amounts printing alike in both forms, and loadLogo keeps the last
 * decoded logo in a mutex-guarded cache.
 */
#include "services/devices/printer_documents.h"

#include <QDebug>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <cmath>

#include "platform/app_paths.h"
#include "support/confined_picture.h"
#include "support/number_text.h"
#include "support/picture_size.h"

namespace printdocs {
namespace {

// Thirty-two dashes: the rule line of the plain-text documents, whose item lines are also fitted
// to 32 characters.
const QString kRule32 = QStringLiteral("--------------------------------");

// A name never fails to print. Missing or null gives "null", text is kept as is, numbers and
// booleans are written out, and any other value is printed as its JSON.
QString nameText(const Json& item) {
    auto it = item.find("name");
    if (it == item.end() || it->is_null()) return QStringLiteral("null");
    if (it->is_string()) return qstr(it->get<std::string>());
    if (it->is_number_float()) return numberText(it->get<double>());
    if (it->is_number()) return QString::number(it->get<qint64>());
    if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return dumpJson(*it);
}

// Any key for which jsonNumber has no value counts as 0, so a line with no "qty" prints and totals
// as zero.
double num(const Json& map, const char* key) { return jsonNumber(map, key).value_or(0.0); }

// Only a JSON boolean true counts; the string "true" or the number 1 is false.
bool isTrue(const Json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// A non-empty "uom" string wins. Otherwise, weighted items are "kg" and all others are "pcs".
QString unitOf(const Json& item) {
    auto it = item.find("uom");
    if (it != item.end() && it->is_string() && !it->get<std::string>().empty()) return qstr(it->get<std::string>());
    return isTrue(item, "isWeighted") ? QStringLiteral("kg") : QStringLiteral("pcs");
}

// Padded on the left with zeros to six characters, so 42 prints as "000042". Longer ids are kept
// whole, not cut.
QString saleIdText(const Json& id) {
    QString text;
    if (id.is_string()) text = qstr(id.get<std::string>());
    else if (id.is_number_integer()) text = QString::number(id.get<qint64>());
    else if (id.is_number()) text = numberText(id.get<double>());
    else text = dumpJson(id);
    // rightJustified is called without truncation, so "1234567" stays seven characters long.
    return text.rightJustified(6, QLatin1Char('0'));
}

// Adds (originalPrice − price) × qty for each discounted item. For example, 120 against 100 with
// qty 3 adds 60. An item priced above its original lowers the sum.
double savingOf(const ReceiptRequest& r) {
    double saving = 0;
    for (const Json& item : r.items) {
        if (!isTrue(item, "isDiscounted")) continue;
        saving += (num(item, "originalPrice") - num(item, "price")) * num(item, "qty");
    }
    return saving;
}

PosStyles lineStyles(const ReceiptLine& line) {
    // Only sizes 2 and 3 magnify, and they magnify both ways. Size 4, 0 or any other value prints
    // at 1×.
    const int mag = (line.fontSize == 2 || line.fontSize == 3) ? line.fontSize : 1;
    return PosStyles{line.isBold, PosAlign::center, mag, mag};
}

void printLines(EscPosGenerator& g, const QList<ReceiptLine>& lines) {
    for (const ReceiptLine& line : lines) {
        // Disabled lines and empty lines are both skipped, so they leave no blank gap.
        if (line.isEnabled && !line.content.isEmpty()) g.text(sanitizeText(line.content), lineStyles(line));
    }
}

// Missing or null gives "null", text is kept as is, and any other value goes through jsonText.
QString payText(const Json& payment, const char* key) {
    auto it = payment.find(key);
    if (it == payment.end() || it->is_null()) return QStringLiteral("null");
    if (it->is_string()) return qstr(it->get<std::string>());
    return jsonText(payment, key);
}

// Plain-text documents: each text loses its control characters; lines end with a line feed.
struct TextDoc {
    QString out;
    // Control characters are stripped before the line feed is added, so a field cannot start lines
    // of its own.
    void line(const QString& text) {
        out += stripControls(text);
        out += QLatin1Char('\n');
    }
};

}  // namespace

QString sanitizeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x2013:
        case 0x2014: out += QLatin1Char('-'); break;
        case 0x2018:
        case 0x2019: out += QLatin1Char('\''); break;
        case 0x201C:
        case 0x201D: out += QLatin1Char('"'); break;
        case 0x2026: out += QStringLiteral("..."); break;
        case 0x2022: out += QLatin1Char('*'); break;
        default: out += c.unicode() > 127 ? QChar(u'?') : c;
        }
    }
    return out;
}

// A reprint always uses no decimals and ignores the formatter. Otherwise the request's formatter
// is used when set, else two decimals, so 1234.5 gives "1234.50".
QString moneyText(const ReceiptRequest& r, double value) {
    if (r.isReprint) return toFixed(value, 0);
    if (r.moneyFormatter) return r.moneyFormatter(value);
    return toFixed(value, 2);
}

// Weighted items get three decimals (0.25 → "0.250"). Whole counts get none (2 → "2"). Any other
// count gets two (1.5 → "1.50"). NaN and infinity fail isfinite and take the two-decimal branch.
QString quantityText(const Json& item) {
    const double qty = num(item, "qty");
    if (isTrue(item, "isWeighted")) return toFixed(qty, 3);
    if (std::isfinite(qty) && qty == std::floor(qty)) return toFixed(qty, 0);
    return toFixed(qty, 2);
}

// Right-aligns the amount after the left part. For example, "  2 pcs x 100.00" (16) and "KSh
// 200.00" (10) at width 30 leave four spaces. When the two do not fit, "KSh " is first removed
// from the left part. At least one space always separates them, even when the line then runs past
// the width.
QString detailLine(QString left, const QString& right, int width) {
    qsizetype room = width - left.size() - right.size();
    if (room < 0) {
        left.remove(QStringLiteral("KSh "));
        room = width - left.size() - right.size();
    }
    return left + QString(std::max<qsizetype>(room, 1), QLatin1Char(' ')) + right;
}

// Only pictures under the logo folder are read, within the size bound given to ConfinedPicture.
// The result is always 256 dots wide with a proportional height of at least 1, so 512×200 becomes
// 256×100. An unreadable or zero-width picture gives a null image.
static QImage decodeLogo(const QString& path) {
    // Only from the logo folder; never wider than printed, any height up to the longest side
    // a picture may have.
    QImage image = ConfinedPicture::read(path, AppPaths::logosDir(), QSize(256, PictureSize::kMaxSide));
    if (image.isNull() || image.width() <= 0) return {};
    const int height = int(std::lround(double(image.height()) * 256.0 / image.width()));
    return image.scaled(256, std::max(1, height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The logo as printed, decoded once and again only when its file changes.
QImage loadLogo(const QString& path) {
    // The key joins the path, the modification time in milliseconds and the size, so replacing the
    // file with a changed one forces a fresh decode.
    struct Decoded {
        QString key;
        QImage image;
    };
    // One cache serves every caller. The lock is held only to compare and to store, not while
    // decoding, so two threads may both decode and the last to store wins.
    static std::mutex lock;
    static Decoded last;
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1:%2:%3").arg(path).arg(info.lastModified().toMSecsSinceEpoch()).arg(info.size());
    {
        const std::lock_guard<std::mutex> held(lock);
        if (last.key == key) return last.image;
    }
    QImage image = decodeLogo(path);
    const std::lock_guard<std::mutex> held(lock);
    last = {key, image};
    return image;
}

// Sections print in a fixed order: the reprint banner, logo, store and headers, id and time,
// items, totals and savings, payment, M-PESA and member details, footers, device and cashier, then
// the brand line, feed and cut.
QByteArray buildReceipt(const ReceiptRequest& r, const PrinterConfig& config, const CapabilityProfile& profile,
                        const DateTime& now) {
    EscPosGenerator g(paperOf(config), profile);
    // Item detail lines fit 30 characters on 58 mm paper and 44 otherwise.
    const int itemWidth = config.is58mm() ? 30 : 44;
    const QString nowText = now.format(QStringLiteral("yyyy-MM-dd HH:mm"));
    auto money = [&](double v) { return moneyText(r, v); };

    g.reset();
    if (r.isReprint) g.text(QStringLiteral("*** REPRINT ***"), PosStyles::boldCentred());
    if (config.logoPath && !config.logoPath->isEmpty()) {
        // A logo that fails to load is only logged; the receipt prints without it.
        try {
            const QImage logo = loadLogo(*config.logoPath);
            if (!logo.isNull()) g.image(logo);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Error printing logo:" << e.what();
        }
    }
    g.text(sanitizeText(r.storeName), PosStyles::title());
    printLines(g, config.headers);
    // A null sale id leaves out the receipt number line entirely.
    if (!r.saleId.is_null()) g.text(QStringLiteral("Receipt #: ") + sanitizeText(saleIdText(r.saleId)), PosStyles::centred());
    if (r.isReprint) {
        if (r.transactionTime) g.text(QStringLiteral("Transaction Time: ") + sanitizeText(*r.transactionTime), PosStyles::centred());
        g.text(QStringLiteral("Reprint Time: ") + nowText, PosStyles::centred());
    } else {
        // A first print shows the transaction time when given, else the current time. A reprint
        // shows both times on separate lines.
        g.text(QStringLiteral("Date: ") + sanitizeText(r.transactionTime.value_or(nowText)), PosStyles::centred());
    }
    g.rule();
    for (const Json& item : r.items) {
        g.text(sanitizeText(nameText(item)), PosStyles::boldLeft());
        const QString left = QStringLiteral("  ") + quantityText(item) + QLatin1Char(' ') + sanitizeText(unitOf(item)) +
                             QStringLiteral(" x ") + money(num(item, "price"));
        g.text(detailLine(left, QStringLiteral("KSh ") + money(num(item, "total")), itemWidth), PosStyles::plain());
        // The "Was" line needs both showDiscount and the item's own isDiscounted flag.
        if (r.showDiscount && isTrue(item, "isDiscounted")) {
            g.text(QStringLiteral("  (Was: KSh ") + money(num(item, "originalPrice")) + QLatin1Char(')'), PosStyles::plain());
        }
    }
    g.rule();
    g.text(QStringLiteral("TOTAL: KSh ") + money(r.total), PosStyles::total());
    if (r.showDiscount) {
        const double saving = savingOf(r);
        // Only savings above one hundredth are printed.
        if (saving > 0.01) g.text(QStringLiteral("TOTAL SAVED: KSh ") + money(saving), PosStyles::boldLeft());
    }
    g.rule();
    g.text(QStringLiteral("Payment Mode: ") + sanitizeText(r.paymentMode), PosStyles::plain());
    if (r.cashReceived) g.text(QStringLiteral("CASH RECEIVED: KSh ") + money(*r.cashReceived), PosStyles::plain());
    if (r.change) g.text(QStringLiteral("CHANGE: KSh ") + money(*r.change), PosStyles::boldLeft());
    // Split details print only for a payments array of two or more entries; a single payment is
    // covered by the payment mode line.
    if (r.payments && r.payments->is_array() && r.payments->size() >= 2) {
        g.text(QStringLiteral("Split Details:"), PosStyles::plain());
        for (const Json& p : *r.payments) {
            g.text(QStringLiteral(" - ") + sanitizeText(payText(p, "method")) + QStringLiteral(": KSh ") + money(num(p, "amount")),
                   PosStyles::plain());
        }
    }
    if (r.mpesaReceipt) g.text(QStringLiteral("M-PESA Ref: ") + sanitizeText(*r.mpesaReceipt), PosStyles::boldLeft());
    if (r.mpesaPhone) g.text(QStringLiteral("M-PESA Phone: ") + sanitizeText(*r.mpesaPhone), PosStyles::plain());
    if (r.memberPhone) {
        g.text(QStringLiteral("Member: ") + sanitizeText(*r.memberPhone), PosStyles::plain());
        // Name and location need printMemberDetails as well. Points print with one decimal, and
        // all of these print only when a member phone is present.
        if (r.printMemberDetails && r.memberName) g.text(QStringLiteral("Name: ") + sanitizeText(*r.memberName));
        if (r.printMemberDetails && r.memberLocation) g.text(QStringLiteral("Loc: ") + sanitizeText(*r.memberLocation));
        if (r.pointsBalance) g.text(QStringLiteral("Points Balance: ") + toFixed(*r.pointsBalance, 1));
    }
    g.rule();
    printLines(g, config.footers);
    if (r.deviceId) g.text(QStringLiteral("Device: ") + sanitizeText(*r.deviceId), PosStyles::centred());
    if (r.cashierName) g.text(QStringLiteral("Served by: ") + sanitizeText(*r.cashierName), PosStyles::centred());
    if (r.isReprint && r.reprintedBy) {
        g.text(QStringLiteral("Reprinted by: ") + sanitizeText(*r.reprintedBy), PosStyles::centred());
    }
    g.text(QStringLiteral(" "), PosStyles::plain());
    g.text(QStringLiteral("Powered by Tessavon"), PosStyles::centred());
    g.feed(2);
    g.cut();
    return g.take();
}

// Works on a copy so that the member name and location can be dropped when member details are not
// to be printed. This text form differs from the ESC/POS one: names are upper-cased, the unit
// follows the quantity with no space, amounts are not shortened to fit, split lines have no "KSh
// ", and the footers come after the brand line.
QString buildTextReceipt(const ReceiptRequest& in, const PrinterConfig& config, const DateTime& now) {
    ReceiptRequest r = in;
    if (!r.printMemberDetails) {
        r.memberName.reset();
        r.memberLocation.reset();
    }
    const QString nowText = now.format(QStringLiteral("yyyy-MM-dd HH:mm"));
    auto money = [&](double v) { return moneyText(r, v); };
    TextDoc d;
    if (r.isReprint) d.line(QStringLiteral("      *** REPRINT ***      "));
    d.line(sanitizeText(r.storeName));
    for (const ReceiptLine& line : config.headers) {
        if (line.isEnabled && !line.content.isEmpty()) d.line(sanitizeText(line.content));
    }
    d.line(kRule32);
    if (!r.saleId.is_null()) d.line(QStringLiteral("Receipt #: ") + saleIdText(r.saleId));
    if (r.isReprint) {
        if (r.transactionTime) d.line(QStringLiteral("Transaction Time: ") + *r.transactionTime);
        d.line(QStringLiteral("Reprint Time: ") + nowText);
    } else {
        d.line(QStringLiteral("Date: ") + r.transactionTime.value_or(nowText));
    }
    d.line(kRule32);
    for (const Json& item : r.items) {
        d.line(sanitizeText(nameText(item).toUpper()));
        const QString left = QStringLiteral("  ") + quantityText(item) + unitOf(item) + QStringLiteral(" x ") +
                             money(num(item, "price"));
        const QString right = QStringLiteral("KSh ") + money(num(item, "total"));
        // Fits the line to the 32-character text width and keeps at least one space before the
        // amount.
        d.line(left + QString(std::max<qsizetype>(32 - left.size() - right.size(), 1), QLatin1Char(' ')) + right);
        if (r.showDiscount && isTrue(item, "isDiscounted")) {
            d.line(QStringLiteral("  (Was: KSh ") + money(num(item, "originalPrice")) + QLatin1Char(')'));
        }
    }
    d.line(kRule32);
    d.line(QStringLiteral("TOTAL: KSh ") + money(r.total));
    if (r.showDiscount) {
        const double saving = savingOf(r);
        if (saving > 0.01) d.line(QStringLiteral("TOTAL SAVED: KSh ") + money(saving));
    }
    d.line(kRule32);
    d.line(QStringLiteral("Payment Mode: ") + r.paymentMode);
    if (r.cashReceived) d.line(QStringLiteral("CASH RECEIVED: KSh ") + money(*r.cashReceived));
    if (r.change) d.line(QStringLiteral("CHANGE: KSh ") + money(*r.change));
    if (r.payments && r.payments->is_array() && r.payments->size() >= 2) {
        d.line(QStringLiteral("Split Details:"));
        // These split lines give the amount without the "KSh " prefix.
        for (const Json& p : *r.payments) d.line(QStringLiteral(" - ") + payText(p, "method") + QStringLiteral(": ") + money(num(p, "amount")));
    }
    if (r.mpesaReceipt) d.line(QStringLiteral("M-PESA Ref: ") + *r.mpesaReceipt);
    if (r.mpesaPhone) d.line(QStringLiteral("M-PESA Phone: ") + *r.mpesaPhone);
    if (r.memberPhone) {
        d.line(QStringLiteral("Member: ") + *r.memberPhone);
        if (r.memberName) d.line(sanitizeText(QStringLiteral("Name: ") + *r.memberName));
        if (r.memberLocation) d.line(sanitizeText(QStringLiteral("Loc: ") + *r.memberLocation));
        if (r.pointsBalance) d.line(QStringLiteral("Points Balance: ") + toFixed(*r.pointsBalance, 1));
    }
    d.line(kRule32);
    if (r.deviceId) d.line(QStringLiteral("Device: ") + *r.deviceId);
    if (r.cashierName) d.line(sanitizeText(QStringLiteral("Served by: ") + *r.cashierName));
    if (r.isReprint && r.reprintedBy) d.line(sanitizeText(QStringLiteral("Reprinted by: ") + *r.reprintedBy));
    d.line(kRule32);
    // Two empty lines end the text, after the footers.
    d.line({});
    d.line(QStringLiteral("     Powered by Tessavon      "));
    for (const ReceiptLine& line : config.footers) {
        if (line.isEnabled && !line.content.isEmpty()) d.line(sanitizeText(line.content));
    }
    d.line({});
    d.line({});
    return d.out;
}

// ---- Reports ----

QList<int> columnWidths(int headerCount, const QList<int>& given) {
    // Widths given by the caller are used as they are. Otherwise 12 is shared out and the first
    // columns take the remainder, so 5 headers give 3, 3, 2, 2, 2. A table with no headers throws.
    if (!given.isEmpty()) return given;
    if (headerCount <= 0) throw PrintError(QStringLiteral("Table has no columns"));
    const int base = 12 / headerCount;
    const int extra = 12 - headerCount * base;
    QList<int> widths;
    for (int i = 0; i < headerCount; ++i) widths.append(base + (i < extra ? 1 : 0));
    return widths;
}

namespace {
void gridRow(EscPosGenerator& g, const QStringList& texts, const QList<int>& widths, const PosStyles& styles) {
    // A row with more cells than columns throws PrintError. A shorter row prints only the cells it
    // has.
    if (texts.size() > widths.size()) throw PrintError(QStringLiteral("Row has more cells than columns"));
    QList<PosColumn> columns;
    for (qsizetype i = 0; i < texts.size(); ++i) columns.append({widths[i], sanitizeText(texts[i]), styles});
    g.row(columns);
}
}  // namespace

// Headers print bold between two rules. Empty rows are skipped, and a row whose first cell is
// "---" prints a dash line as wide as the printer's line.
QByteArray buildTableReport(const QList<QStringList>& rows, const QStringList& headers, const QString& title,
                            const QList<int>& colWidths, PaperWidth paper, const CapabilityProfile& profile) {
    EscPosGenerator g(paper, profile);
    g.reset();
    g.text(sanitizeText(title), PosStyles::title());
    g.rule();
    const QList<int> widths = columnWidths(int(headers.size()), colWidths);
    // Any header cell beyond the computed widths makes gridRow throw, which can only happen when
    // the caller gives fewer widths than headers.
    gridRow(g, headers, widths, PosStyles{true, PosAlign::left, 1, 1});
    g.rule();
    for (const QStringList& row : rows) {
        if (row.isEmpty()) continue;
        if (row.first() == QLatin1String("---")) {
            g.text(QString(g.charsPerLine(), QLatin1Char('-')), PosStyles::plain());
            continue;
        }
        gridRow(g, row, widths, PosStyles::plain());
    }
    g.rule();
    g.feed(2);
    g.cut();
    return g.take();
}

// Cells are joined with " | " without any width fitting. A "---" row gives the 32-dash rule, and
// an empty row gives an empty line.
QString buildTextTableReport(const QList<QStringList>& rows, const QStringList& headers, const QString& title) {
    TextDoc d;
    d.line(title);
    d.line(kRule32);
    d.line(headers.join(QStringLiteral(" | ")));
    d.line(kRule32);
    for (const QStringList& row : rows) {
        if (!row.isEmpty() && row.first() == QLatin1String("---")) d.line(kRule32);
        else d.line(row.join(QStringLiteral(" | ")));
    }
    d.line({});
    d.line({});
    return d.out;
}

// A "---" line becomes a printed rule; every other line prints plain as given.
QByteArray buildListReport(const QStringList& lines, const QString& title, PaperWidth paper,
                           const CapabilityProfile& profile) {
    EscPosGenerator g(paper, profile);
    g.reset();
    g.text(sanitizeText(title), PosStyles::title());
    g.rule();
    for (const QString& line : lines) {
        if (line == QLatin1String("---")) g.rule();
        else g.text(sanitizeText(line), PosStyles::plain());
    }
    g.feed(2);
    g.cut();
    return g.take();
}

QString buildTextListReport(const QStringList& lines, const QString& title) {
    TextDoc d;
    d.line(title);
    d.line(kRule32);
    // Lines are not passed through sanitizeText here; TextDoc only strips their control
    // characters.
    for (const QString& line : lines) d.line(line == QLatin1String("---") ? kRule32 : line);
    d.line({});
    d.line({});
    return d.out;
}

// ---- Goods receipt note ----

namespace {
// A negative quantity marks the item as a return, for example "[RETURN] RICE 2KG".
QString grnName(const Json& item, bool upper) {
    const QString name = upper ? nameText(item).toUpper() : nameText(item);
    return sanitizeText((num(item, "qty") < 0 ? QStringLiteral("[RETURN] ") : QString()) + name);
}
// The line total is cost × qty, so qty 2.5 at cost 40 gives 100, and the quantity always shows two
// decimals. moneyFormatter is called without a check here, so it must be set.
QString grnDetail(const GrnRequest& r, const Json& item, int width) {
    const double qty = num(item, "qty");
    const double cost = num(item, "cost");
    const QString left = QStringLiteral("  ") + toFixed(qty, 2) + QStringLiteral(" x ") + r.moneyFormatter(cost);
    const QString right = QStringLiteral("KSh ") + r.moneyFormatter(cost * qty);
    return left + QString(std::max<qsizetype>(width - left.size() - right.size(), 1), QLatin1Char(' ')) + right;
}
}  // namespace

// Detail lines fit 30 characters on 58 mm paper and 44 otherwise; the text version uses 32.
QByteArray buildGrn(const GrnRequest& r, PaperWidth paper, const CapabilityProfile& profile) {
    EscPosGenerator g(paper, profile);
    const int width = paper == PaperWidth::mm58 ? 30 : 44;
    g.reset();
    g.text(QStringLiteral("GOODS RECEIPT NOTE"), PosStyles::title());
    g.text(sanitizeText(r.storeName), PosStyles::boldCentred());
    g.feed(1);
    g.text(sanitizeText(QStringLiteral("Supplier: ") + r.supplierName), PosStyles::boldLeft());
    g.text(QStringLiteral("Date: ") + r.date.format(QStringLiteral("yyyy-MM-dd HH:mm")), PosStyles::plain());
    g.rule();
    for (const Json& item : r.items) {
        g.text(grnName(item, false), PosStyles::boldLeft());
        g.text(grnDetail(r, item, width), PosStyles::plain());
    }
    g.rule();
    g.text(QStringLiteral("TOTAL COST: KSh ") + r.moneyFormatter(r.totalCost), PosStyles::total());
    g.rule();
    if (r.receivedBy) g.text(sanitizeText(QStringLiteral("Received by: ") + *r.receivedBy), PosStyles::centred());
    g.feed(2);
    g.cut();
    return g.take();
}

QString buildTextGrn(const GrnRequest& r) {
    TextDoc d;
    d.line(QStringLiteral("    GOODS RECEIPT NOTE    "));
    // The text form upper-cases the store name and the item names.
    d.line(sanitizeText(r.storeName.toUpper()));
    d.line(kRule32);
    d.line(sanitizeText(QStringLiteral("SUPPLIER: ") + r.supplierName));
    d.line(QStringLiteral("DATE: ") + r.date.format(QStringLiteral("yyyy-MM-dd HH:mm")));
    d.line(kRule32);
    for (const Json& item : r.items) {
        d.line(grnName(item, true));
        d.line(grnDetail(r, item, 32));
    }
    d.line(kRule32);
    d.line(QStringLiteral("TOTAL COST: KSh ") + r.moneyFormatter(r.totalCost));
    d.line(kRule32);
    if (r.receivedBy) d.line(sanitizeText(QStringLiteral("Received by: ") + *r.receivedBy));
    d.line({});
    d.line({});
    return d.out;
}

// ---- Pre-order ticket ----

QString ticketAmount(double value) {
    // Rounds to a whole number and groups thousands with commas: 1234567.4 gives "1,234,567" and
    // −1500 gives "-1,500". A value that rounds to "-0" prints as "0".
    QString digits = toFixed(value, 0);
    bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative) digits.remove(0, 1);
    if (digits == QLatin1String("0")) negative = false;
    // Commas go in from the right, every three digits. For seven digits they go at positions 4 and
    // then 1.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

namespace {
// The quantity uses numberText, not quantityText. The unit is not sanitised here; the ESC/POS
// ticket sanitises the whole line.
QString ticketItemLine(const PreOrderItem& item) {
    return QStringLiteral("  ") + numberText(item.qty) + QLatin1Char(' ') + item.uom + QStringLiteral(" x ") +
           ticketAmount(item.price);
}
}  // namespace

// The order barcode is printed as the ticket number and as a Code128 barcode for scanning. The
// balance due is the total minus the paid amount, so it is negative when more was paid than the
// total.
QByteArray buildPreOrderTicket(const std::optional<QString>& cashierName, const PreOrder& order,
                               const QString& storeName, const PrinterConfig& config, const CapabilityProfile& profile) {
    EscPosGenerator g(paperOf(config), profile);
    const QString number = order.orderBarcode;
    g.reset();
    g.text(QStringLiteral("PRE-ORDER TICKET"), PosStyles::title());
    g.text(sanitizeText(storeName), PosStyles::boldCentred());
    g.rule();
    g.text(QStringLiteral("Order #: ") + sanitizeText(number), PosStyles::boldLeft());
    g.text(QStringLiteral("Date: ") + order.dateTime.format(QStringLiteral("yyyy-MM-dd HH:mm")), PosStyles::plain());
    if (cashierName) g.text(QStringLiteral("Cashier: ") + sanitizeText(*cashierName), PosStyles::plain());
    g.rule();
    for (const PreOrderItem& item : order.items) {
        g.text(sanitizeText(item.itemName), PosStyles::boldLeft());
        g.text(sanitizeText(ticketItemLine(item)), PosStyles::plain());
    }
    g.rule();
    g.text(QStringLiteral("TOTAL AMOUNT: KSh ") + ticketAmount(order.totalAmount), PosStyles::boldLeft());
    g.text(QStringLiteral("DEPOSIT PAID: KSh ") + ticketAmount(order.paidAmount), PosStyles::plain());
    g.text(QStringLiteral("BALANCE DUE: KSh ") + ticketAmount(order.totalAmount - order.paidAmount), PosStyles::total());
    g.rule();
    if (order.notes && !order.notes->isEmpty()) {
        g.text(QStringLiteral("Notes: ") + sanitizeText(*order.notes), PosStyles::plain());
        g.rule();
    }
    g.text(QStringLiteral("SCAN AT POS TO PROCESS"), PosStyles::boldCentred());
    g.feed(1);
    bool printed = false;
    // The graphic barcode is 256 dots wide on 58 mm paper and 384 otherwise, and 80 tall. When it
    // is turned off or fails, the printer's own Code128 command prints it instead.
    if (config.useGraphicBarcode) {
        try {
            const QImage image = code128Image(number, config.is58mm() ? 256 : 384, 80);
            g.image(image);
            g.feed(1);
            printed = true;
        } catch (const std::exception& e) {
            qDebug().noquote() << "Graphic barcode generation failed:" << e.what();
        }
    }
    if (!printed) g.barcode128(number);
    g.feed(3);
    g.cut();
    return g.take();
}

QString buildTextPreOrderTicket(const std::optional<QString>& cashierName, const PreOrder& order,
                                const QString& storeName) {
    TextDoc d;
    d.line(QStringLiteral("PRE-ORDER TICKET"));
    d.line(sanitizeText(storeName));
    d.line(kRule32);
    d.line(QStringLiteral("Order #: ") + order.orderBarcode);
    d.line(QStringLiteral("Date: ") + order.dateTime.format(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Unlike the ESC/POS ticket, the text ticket always has a cashier line and shows "N/A" when
    // there is no name.
    d.line(QStringLiteral("Cashier: ") + sanitizeText(cashierName.value_or(QStringLiteral("N/A"))));
    d.line(kRule32);
    for (const PreOrderItem& item : order.items) {
        d.line(sanitizeText(item.itemName));
        d.line(ticketItemLine(item));
    }
    d.line(kRule32);
    d.line(QStringLiteral("TOTAL AMOUNT: KSh ") + ticketAmount(order.totalAmount));
    d.line(QStringLiteral("DEPOSIT PAID: KSh ") + ticketAmount(order.paidAmount));
    d.line(QStringLiteral("BALANCE DUE:  KSh ") + ticketAmount(order.totalAmount - order.paidAmount));
    d.line(kRule32);
    if (order.notes && !order.notes->isEmpty()) {
        d.line(QStringLiteral("Notes: ") + sanitizeText(*order.notes));
        d.line(kRule32);
    }
    // The closing line and its four blank lines are appended directly, outside TextDoc::line.
    d.out += QStringLiteral("SCAN AT POS TO PROCESS\n\n\n\n\n");
    return d.out;
}

// ---- Test and diagnostic prints ----

QByteArray buildTestPage(const QString& storeName, bool isLabel, PaperWidth paper, const CapabilityProfile& profile,
                         const DateTime& now) {
    EscPosGenerator g(paper, profile);
    // Samples use 256 dots of width on 58 mm paper and 384 otherwise; the compact sample is
    // narrower, at 200 or 288.
    const int w = paper == PaperWidth::mm58 ? 256 : 384;
    g.reset();
    g.text(isLabel ? QStringLiteral("*** ESC/POS LABEL TEST PAGE ***") : QStringLiteral("*** ESC/POS TEST PAGE ***"),
           PosStyles::title());
    g.text(sanitizeText(storeName), PosStyles::boldCentred());
    g.text(QStringLiteral("Date: ") + now.format(QStringLiteral("yyyy-MM-dd HH:mm:ss")), PosStyles::centred());
    g.rule();
    g.text(QStringLiteral("TEXT FORMATTING TEST:"), PosStyles::boldLeft());
    g.text(QStringLiteral("Normal Text"), PosStyles::plain());
    g.text(QStringLiteral("Bold Text Sample"), PosStyles::boldLeft());
    g.text(QStringLiteral("Left Aligned"), PosStyles::plain());
    g.text(QStringLiteral("Center Aligned"), PosStyles::centred());
    g.text(QStringLiteral("Right Aligned"), PosStyles::right());
    g.rule();
    g.text(QStringLiteral("--- GRAPHIC RASTER CODE128 SAMPLES ---"), PosStyles::boldCentred());
    g.feed(1);
    struct Sample {
        QString heading;
        QString data;
        int height;
        int width;
    };
    const Sample samples[] = {
        {QStringLiteral("1. Numeric Code128 (Item Barcode):"), QStringLiteral("12345678"), 75, w},
        {QStringLiteral("2. Alphanumeric Code128 (Order/Ticket):"), QStringLiteral("ORD-2025-X89"), 70, w},
        {QStringLiteral("3. Price/Weight Code128 (EAN13 Format):"), QStringLiteral("6901720002203"), 85, w},
        {QStringLiteral("4. Compact Code128 (Small Label Fit):"), QStringLiteral("POS-590172"), 60,
         paper == PaperWidth::mm58 ? 200 : 288},
    };
    bool firstSample = true;
    for (const Sample& s : samples) {
        if (!firstSample) g.feed(1);
        firstSample = false;
        g.text(s.heading, PosStyles::boldLeft());
        // A sample that fails prints its error in its place, so one bad barcode does not stop the
        // rest of the page.
        try {
            const QImage image = code128Image(s.data, s.width, s.height);
            g.image(image);
            g.feed(1);
            g.text(QStringLiteral("Code: ") + s.data, PosStyles::centred());
        } catch (const std::exception& e) {
            g.text(QStringLiteral("Graphic Barcode Error: ") + errorText(e), PosStyles::centred());
        }
    }
    g.rule();
    g.text(QStringLiteral("--- 2D QR CODE SAMPLES ---"), PosStyles::boldCentred());
    const QString url = QStringLiteral("https://receipts.kalvoro.example/verify/1002");
    struct Qr {
        QString heading;
        QString data;
        QString caption;
    };
    const Qr qrs[] = {
        {QStringLiteral("1. Web / E-Receipt URL QR:"), url, url},
        {QStringLiteral("2. POS Transaction Payload QR:"), QStringLiteral("POS:1002|STORE:KALVORO|TOTAL:2500.00|DATE:2025-03-30"),
         QStringLiteral("POS:1002|TOTAL:2500.00")},
        {QStringLiteral("3. Scale Item & Weight Spec QR:"),
         QStringLiteral("ITEM:590172|NAME:TEST PRODUCT|WT:0.220KG|PRICE:220.00"),
         QStringLiteral("ITEM:590172|WT:0.220KG|PRICE:220.00")},
    };
    for (const Qr& q : qrs) {
        g.feed(1);
        g.text(q.heading, PosStyles::boldLeft());
        // QR failures are caught one by one like the barcode ones, and each prints a "QR Error:"
        // line.
        try {
            g.qrcode(q.data);
            g.text(q.caption, PosStyles::centred());
        } catch (const std::exception& e) {
            g.text(QStringLiteral("QR Error: ") + errorText(e), PosStyles::centred());
        }
    }
    g.rule();
    g.text(QStringLiteral("STATUS: ONLINE & READY"), PosStyles::boldCentred());
    g.feed(2);
    g.cut();
    return g.take();
}

QString hardwareMapText(const PrinterConfig& c, bool isLabel, const DateTime& now) {
    // This text form uses its own 26-dash rule, not the 32-dash rule of the other text documents.
    const QString dashes(26, QLatin1Char('-'));
    QString t;
    auto line = [&t](const QString& s) { t += s + QLatin1Char('\n'); };
    line(isLabel ? QStringLiteral("LABEL HARDWARE CONFIGURATION MAP") : QStringLiteral("HARDWARE CONFIGURATION MAP"));
    line(dashes);
    line(QStringLiteral("TYPE: ") + displayLabel(c.type));
    line(QStringLiteral("PROTOCOL: ") + displayLabel(c.protocol));
    line(QStringLiteral("PAPER: ") + displayLabel(c.paperSize));
    // The label size and dpi line appears only for TSPL and ZPL printers.
    if (c.protocol == PrinterProtocol::tspl || c.protocol == PrinterProtocol::zpl) {
        line(QStringLiteral("SIZE: ") + numberText(c.labelWidth) + QLatin1Char('x') + numberText(c.labelHeight) +
             QStringLiteral("mm @ ") + QString::number(c.dpi) + QStringLiteral("DPI"));
    }
    line(QStringLiteral("ADDRESS: ") + c.address);
    // Port, baud rate and USB id method lines show only for the printer types they apply to. The
    // model, serial number and device lines are left out when empty.
    if (c.type == PrinterType::network) line(QStringLiteral("PORT: ") + QString::number(c.port));
    if (c.type == PrinterType::serial || c.type == PrinterType::usb) line(QStringLiteral("BAUD RATE: ") + QString::number(c.baudRate));
    if (c.type == PrinterType::usb) line(QStringLiteral("USB ID METHOD: ") + valueName(c.usbIdMethod));
    if (!c.modelName.isEmpty()) line(QStringLiteral("MODEL: ") + c.modelName);
    if (!c.serialNumber.isEmpty()) line(QStringLiteral("S/N: ") + c.serialNumber);
    if (!c.deviceName.isEmpty()) line(QStringLiteral("DEVICE: ") + c.deviceName);
    line(dashes);
    line(QStringLiteral("Generated: ") + now.format(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    line({});
    line({});
    line({});
    return t;
}

QByteArray buildHardwareMap(const QString& text, PaperWidth paper, const CapabilityProfile& profile) {
    EscPosGenerator g(paper, profile);
    g.reset();
    // Each newline-separated piece prints as one plain line, including the empty pieces from the
    // trailing blank lines of hardwareMapText.
    for (const QString& piece : text.split(QLatin1Char('\n'))) g.text(sanitizeText(piece), PosStyles::plain());
    g.feed(2);
    g.cut();
    return g.take();
}

// The smallest program here: a centred bold "PRINTER ONLINE", one line feed and a cut.
QByteArray buildStartupSlip(PaperWidth paper, const CapabilityProfile& profile) {
    EscPosGenerator g(paper, profile);
    g.reset();
    g.text(QStringLiteral("PRINTER ONLINE"), PosStyles::boldCentred());
    g.feed(1);
    g.cut();
    return g.take();
}

}  // namespace printdocs
