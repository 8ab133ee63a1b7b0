// Item labels on the label printer: TSPL and ZPL programs, or ESC/POS bytes.
#include <QDebug>

#include "providers/devices/printer_test_provider.h"
#include "services/database/database_service.h"
#include "services/devices/label_print_job.h"
#include "services/devices/tspl_builder.h"
#include "services/devices/zpl_builder.h"
#include "support/clock.h"
#include "support/number_text.h"

namespace {

// Copies the label slot's protocol, size, dpi, offset and template id into the settings the
// item-label program builder takes. The switch maps each PrinterProtocol value to its counterpart.
LabelPrinterSettings labelSettingsOf(const PrinterConfig& c) {
    LabelPrinterSettings s;
    switch (c.protocol) {
    case PrinterProtocol::escPos: s.protocol = LabelPrinterSettings::Protocol::escPos; break;
    case PrinterProtocol::tspl: s.protocol = LabelPrinterSettings::Protocol::tspl; break;
    case PrinterProtocol::cpcl: s.protocol = LabelPrinterSettings::Protocol::cpcl; break;
    case PrinterProtocol::zpl: s.protocol = LabelPrinterSettings::Protocol::zpl; break;
    }
    s.labelWidth = c.labelWidth;
    s.labelHeight = c.labelHeight;
    s.dpi = c.dpi;
    s.verticalOffset = c.verticalOffset;
    s.selectedLabelTemplateId = c.selectedLabelTemplateId;
    return s;
}

// Reads a template row by id and returns its "design" text, or nothing when no row exists.
// printLabel passes this function to itemLabelProgram as its design lookup.
std::optional<QString> storedDesign(qint64 id) {
    const auto row = DatabaseService::instance().getLabelTemplate(id);
    if (!row) return std::nullopt;
    return jsonText(*row, "design");
}

// The stored template of the configuration for ESC/POS, or none for the fixed layout.
std::optional<LabelTemplate> escPosTemplate(const PrinterConfig& c) {
    if (!c.selectedLabelTemplateId) return std::nullopt;
    bool ok = false;
    // Unlike testPrint, the id is not trimmed here, so " 12" fails to parse. The label then fails
    // with this error's message.
    const qint64 id = c.selectedLabelTemplateId->toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("FormatException: Invalid radix-10 number (at character 1)\n") +
                       *c.selectedLabelTemplateId);
    const auto design = storedDesign(id);
    // An id with no stored template falls back to the fixed layout and is not an error.
    if (!design) return std::nullopt;
    return LabelTemplate::fromJsonString(*design);
}

PaperWidth labelPaper(const PrinterConfig& c) {
    // Every paper size other than mm58 is printed as 80 mm.
    return c.paperSize == PrinterPaperSize::mm58 ? PaperWidth::mm58 : PaperWidth::mm80;
}

// The barcode as a raster picture across the paper, 75 dots high; false when it cannot be drawn.
bool barcodePicture(EscPosGenerator& g, PaperWidth paper, const QString& code, const char* debugPrefix) {
    try {
        // The picture is 256 dots wide on 58 mm paper, 384 on any other, and 75 dots high.
        const QImage picture = code128Image(code, paper == PaperWidth::mm58 ? 256 : 384, 75);
        g.image(picture);
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << debugPrefix << errorText(e);
        // Returning false lets callers skip the "Code:" caption under a barcode that could not be
        // drawn; the rest of the label still prints.
        return false;
    }
}

}  // namespace

QCoro::Task<> PrinterTestProvider::printLabel(QString barcode, QString productCode, QString productName,
                                              QString storeName, QString unit, double totalPrice, double unitPrice,
                                              double weight, bool applyOffset) {
    // Checked before any await, and the flag is set right after, so a label requested while the
    // printer is still linking is refused too.
    if (isLabelPrinting) {
        // Dropped without a word, the cashier would think the label came out.
        _showError(QStringLiteral("Printer busy: label not printed"), true);
        co_return;
    }
    isLabelPrinting = true;
    try {
        if (!isLabelConnected) {
            const bool linked = co_await autoConnectLabelPrinter();
            // Thrown inside the try, so a failed link ends in the "Failed to print label: " toast
            // and the flag is cleared below.
            if (!linked) throw PrintError(QStringLiteral("Label printer not connected"));
        }
        notifyListeners();
        // A copy, so a settings write while the send awaits does not change this label's protocol
        // or size.
        const PrinterConfig c = labelConfig;
        const ItemLabel label{barcode, productCode, productName, storeName, unit, totalPrice, unitPrice, weight, applyOffset};
        switch (c.protocol) {
        case PrinterProtocol::tspl:
        case PrinterProtocol::zpl: {
            // The program builder gets the stored-design lookup and the current time, and its text
            // is sent as UTF-8.
            const QString program = itemLabelProgram(labelSettingsOf(c), label, storedDesign, Clock::instance().now());
            co_await _sendBytes(program.toUtf8(), true);
            break;
        }
        case PrinterProtocol::escPos: {
            // A stored template is used when one is selected and found; otherwise the fixed layout
            // below is built.
            const auto tpl = escPosTemplate(c);
            QByteArray bytes;
            if (tpl) {
                const LabelData data = itemLabelData(storeName, productName, weight, unitPrice, totalPrice, productCode,
                                                     barcode, unit, Clock::instance().now());
                bytes = co_await buildEscPosLabelFromTemplate(data, *tpl);
            } else {
                bytes = co_await _buildEscPosLabelBytes(barcode, productCode, productName, storeName, unit, totalPrice,
                                                        unitPrice, weight);
            }
            // The result is not checked, because _sendBytes reports its own failures.
            co_await _sendBytes(bytes, true);
            break;
        }
        // CPCL is refused with a toast and nothing is sent.
        case PrinterProtocol::cpcl: _showError(QStringLiteral("Selected protocol does not support labels yet"), true); break;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Label print error:" << errorText(e);
        _showError(QStringLiteral("Failed to print label: ") + errorText(e), true);
    }
    // Reached after success, after the protocol refusal and after any caught failure.
    isLabelPrinting = false;
    notifyListeners();
}

QCoro::Task<QByteArray> PrinterTestProvider::_buildEscPosLabelBytes(QString barcode, QString productCode,
                                                                    QString productName, QString storeName,
                                                                    QString unit, double totalPrice, double unitPrice,
                                                                    double weight) {
    const PaperWidth paper = labelPaper(labelConfig);
    // The paper width follows the label slot. _requireProfile may throw before anything is built,
    // ending the label.
    EscPosGenerator g(paper, _requireProfile());
    // One character the printer cannot take must not cost the whole label.
    productCode = _sanitizeText(productCode);
    unit = _sanitizeText(unit);
    barcode = _sanitizeText(barcode);
    // A unit containing "pc" in any case prints the weight with no decimals, e.g. "PCS" with 3.0
    // gives "3". Other units get three decimals, e.g. "kg" with 0.22 gives "0.220".
    const int weightDp = unit.toLower().contains(QStringLiteral("pc")) ? 0 : 3;
    const QString weightText = toFixed(weight, weightDp);
    // The total is rounded to a whole amount, e.g. 219.6 prints as "220"; the unit price below is
    // rounded the same way.
    const QString totalText = toFixed(totalPrice, 0);
    const DateTime now = Clock::instance().now();

    g.reset();
    g.text(_sanitizeText(storeName.toUpper()), PosStyles::boldCentred());
    g.rule();
    g.text(_sanitizeText(productName.toUpper()), {true, PosAlign::left, 2, 1});
    if (!productCode.isEmpty()) g.text(QStringLiteral("CODE: ") + productCode);
    g.feed(1);
    // Two rows of three columns, 4 wide each and 12 in all: headings first, values beneath.
    g.row({{4, QStringLiteral("PRICE/") + unit, PosStyles::boldLeft()},
           {4, QStringLiteral("NET WT"), PosStyles::boldCentred()},
           {4, QStringLiteral("TOTAL KSH"), {true, PosAlign::right, 1, 1}}});
    g.row({{4, toFixed(unitPrice, 0), PosStyles::boldLeft()},
           {4, weightText + QLatin1Char(' ') + unit, PosStyles::boldCentred()},
           {4, totalText, {true, PosAlign::right, 1, 1}}});
    g.feed(1);
    // An empty barcode falls back to the product code for the picture, its caption and the QR
    // text.
    const QString code = barcode.isEmpty() ? productCode : barcode;
    if (barcodePicture(g, paper, code, "Error generating Graphic Raster Code128:")) {
        g.feed(1);
        g.text(QStringLiteral("Code: ") + code, PosStyles::centred());
    }
    g.feed(1);
    // A QR failure is only logged; the label carries on without the QR code.
    try {
        g.qrcode(QStringLiteral("PROD:") + productName + QStringLiteral("|CODE:") + code + QStringLiteral("|WT:") +
                 weightText + unit + QStringLiteral("|TOTAL:") + totalText);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error generating 2D QR Code:" << errorText(e);
    }
    g.feed(1);
    // Two 6-wide columns: the sale date and time on the left, and the use-by date 172800 s (two
    // days) later on the right.
    g.row({{6, QStringLiteral("Sale: ") + now.format(QStringLiteral("yyyy.MM.dd")) + QLatin1Char(' ') +
                   now.format(QStringLiteral("HH:mm:ss")),
            PosStyles::plain()},
           {6, QStringLiteral("Use By: ") + now.addSecs(172800).format(QStringLiteral("yyyy.MM.dd")), PosStyles::right()}});
    g.text(_sanitizeText(storeName.toUpper()), PosStyles::boldCentred());
    g.feed(2);
    g.cut();
    co_return g.take();
}

QCoro::Task<QByteArray> PrinterTestProvider::buildEscPosLabelFromTemplate(LabelData data, LabelTemplate tpl) {
    const PaperWidth paper = labelPaper(labelConfig);
    EscPosGenerator g(paper, _requireProfile());
    g.reset();
    // Components print in their stored order, one below the other; positions only steer text
    // alignment.
    for (const LabelComponent& component : tpl.components) {
        const QString text = substituteLabelData(component, data);
        // A component whose filled-in text is empty is skipped whatever its type, lines and
        // rectangles included.
        if (text.isEmpty()) continue;
        switch (component.type) {
        case LabelComponentType::qrCode:
            try {
                g.qrcode(text);
                g.feed(1);
            } catch (const std::exception& e) {
                qDebug().noquote() << "Template QR error:" << errorText(e);
            }
            break;
        case LabelComponentType::line:
        // Lines and rectangles both print as the same horizontal rule.
        case LabelComponentType::rectangle: g.rule(); break;
        case LabelComponentType::barcode:
            if (barcodePicture(g, paper, text, "Template barcode error:")) {
                g.feed(1);
                g.text(QStringLiteral("Code: ") + _sanitizeText(text), PosStyles::centred());
                g.text(QString());
            }
            break;
        case LabelComponentType::text: {
            const Json& props = component.properties;
            // A missing or null value reads as empty, a string as it is and an integer as its
            // decimal text. Any other JSON type throws, which leaves this coroutine and fails the
            // label.
            const auto textProp = [&](const char* key) -> QString {
                const auto it = props.find(key);
                if (it == props.end() || it->is_null()) return {};
                if (it->is_string()) return qstr(it->get<std::string>());
                if (it->is_number_integer()) return QString::number(it->get<qint64>());
                throw LabelTemplateError(QStringLiteral("type '%1' is not a subtype of type 'String?'")
                                             .arg(qstr(it->type_name())));
            };
            const auto boldIt = props.find("bold");
            // Bold when "bold" is true or "font" reads "2"; an integer font 2 counts too, since
            // textProp turns it into "2".
            const bool bold = (boldIt != props.end() && boldIt->is_boolean() && boldIt->get<bool>()) ||
                              textProp("font") == QLatin1String("2");
            const QString align = textProp("align");
            PosAlign where = PosAlign::left;
            // Right is tested first: align "right" or x of 300 or more means right. Next, align
            // "center" or x strictly between 100 and 300 means centred; anything else is left. For
            // example, x 150 centres and x 100 stays left.
            if (align == QLatin1String("right") || component.x >= 300) where = PosAlign::right;
            else if (align == QLatin1String("center") || (component.x > 100 && component.x < 300)) where = PosAlign::center;
            g.text(_sanitizeText(text), {bold, where, 1, 1});
            break;
        }
        }
    }
    // Every template label ends with two feed lines and a cut.
    g.feed(2);
    g.cut();
    co_return g.take();
}
