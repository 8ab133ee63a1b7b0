/*
 * Turns label values into ZPL printer programs, using the same fixed layout and template
 * components as the TSPL builder. Each program opens with ^XA and sets the print width and label
 * length from millimetres converted by mmToDots(). It then selects ^MNN, shifts the label home
 * down by the vertical offset when that is non-zero, and closes with ^XZ. Every piece of text,
 * barcode and QR data passes through field(), which escapes ZPL command characters. Commands are
 * joined with bare LF, and no newline follows ^XZ.
 */
#include "zpl_builder.h"

#include <cmath>

#include "support/number_text.h"

namespace {
// Truncates toward zero, so 12.9 dots becomes 12.
int toDots(double v) { return static_cast<int>(std::trunc(v)); }
// Counts 20 dots per character and clamps to 0 when the text is wider than the label, the same
// centring as the TSPL layout.
int centred(int width, const QString& text) { return std::max(0, (width - 20 * static_cast<int>(text.size())) / 2); }
}  // namespace

// 60 mm at 203 dpi is 60 * 203 / 25.4 = 479.5, so 479 dots.
int ZplBuilder::mmToDots(double mm) const { return toDots(mm * dpi_ / 25.4); }

QString ZplBuilder::field(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    bool command = false;
    for (QChar c : text) {
        // Control characters are dropped so that a CR or LF cannot split the field.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
        // The first pass only detects a command character. Text without one is written plain with
        // its underscores as they stand, because '_' acts as an escape marker only under ^FH.
        if (c == QLatin1Char('^') || c == QLatin1Char('~')) command = true;
        clean += c;
    }
    if (!command) return QStringLiteral("^FD") + clean + QStringLiteral("^FS");
    // Under ^FH an underscore introduces a hex byte, so a literal '_' must be encoded too: "A^B_C"
    // becomes ^FH^FDA_5EB_5FC^FS.
    QString out = QStringLiteral("^FH^FD");
    for (QChar c : clean) {
        if (c == QLatin1Char('^')) out += QStringLiteral("_5E");
        else if (c == QLatin1Char('~')) out += QStringLiteral("_7E");
        else if (c == QLatin1Char('_')) out += QStringLiteral("_5F");
        else out += c;
    }
    return out + QStringLiteral("^FS");
}

QString ZplBuilder::build(const FixedLabel& l, const DateTime& now) const {
    // Width, length and offset are all in dots. The offset moves the label home with ^LH instead
    // of being added to every y.
    const int w = mmToDots(labelWidth_), h = mmToDots(labelHeight_), o = mmToDots(l.verticalOffsetMm);
    const DateTime later = now.addSecs(172800);
    const QString store = l.storeName.toUpper();
    const QString footer = l.footerName.value_or(l.storeName).toUpper();
    // ^A0N selects scalable font 0, unrotated, with equal height and width: size 30 for headings
    // and values, 20 for captions.
    const auto at = [](int x, int y, int size, const QString& t) {
        return QStringLiteral("^FO%1,%2^A0N,%3,%3").arg(x).arg(y).arg(size) + field(t);
    };
    QStringList lines{QStringLiteral("^XA"), QStringLiteral("^PW%1").arg(w), QStringLiteral("^LL%1").arg(h),
                      QStringLiteral("^MNN")};
    // A zero offset writes no ^LH command.
    if (o != 0) lines << QStringLiteral("^LH0,%1").arg(o);
    lines << at(centred(w, store), 15, 30, store) << at(20, 50, 30, l.productName.toUpper())
          << at(400, 50, 20, l.productCode) << at(20, 85, 20, QStringLiteral("PriceKSH/") + l.unit)
          << at(180, 85, 20, QStringLiteral("NetWT") + l.unit) << at(380, 85, 20, QStringLiteral("Total KSH"))
          << at(20, 110, 30, toFixed(l.unitPrice, l.moneyDP)) << at(180, 110, 30, toFixed(l.weight, l.weightDP))
          << at(380, 110, 30, toFixed(l.totalPrice, l.moneyDP));
    if (!l.barcode.isEmpty()) {
        // The barcode is centred on an assumed 300-dot width with a floor of 20, and ^BY2 sets a
        // module width of 2 dots: for w = 479, (479 - 300) / 2 = 89.
        lines << QStringLiteral("^FO%1,145^BY2").arg(std::max(20, (w - 300) / 2));
        // Both symbologies are 70 dots high with the readable line printed below. EAN-13 is chosen
        // by the same 12-or-13-digit test the TSPL builder uses.
        lines << (isEan13Text(l.barcode) ? QStringLiteral("^BEN,70,Y,N") : QStringLiteral("^BCN,70,Y,N,N")) + field(l.barcode);
    }
    lines << at(20, 235, 20, QStringLiteral("Sale Date")) << at(180, 235, 20, QStringLiteral("Sale Time"))
          << at(360, 235, 20, QStringLiteral("Shelf Date")) << at(20, 255, 20, now.format(QStringLiteral("yyyy.MM.dd")))
          << at(180, 255, 20, now.format(QStringLiteral("HH:mm:ss")))
          << at(360, 255, 20, later.format(QStringLiteral("yyyy.MM.dd"))) << at(centred(w, footer), 285, 30, footer)
          << QStringLiteral("^XZ");
    return lines.join(QLatin1Char('\n'));
}

QString ZplBuilder::buildFromTemplate(const LabelTemplate& tpl, const LabelData& data, double verticalOffsetMm) const {
    QStringList lines{QStringLiteral("^XA"), QStringLiteral("^PW%1").arg(mmToDots(tpl.widthMm)),
                      QStringLiteral("^LL%1").arg(mmToDots(tpl.heightMm)), QStringLiteral("^MNN")};
    if (const int o = mmToDots(verticalOffsetMm); o != 0) lines << QStringLiteral("^LH0,%1").arg(o);
    for (const LabelComponent& c : tpl.components) {
        const QString content = substituteLabelData(c, data);
        const int x = toDots(c.x), y = toDots(c.y);
        const Json& p = c.properties;
        switch (c.type) {
        case LabelComponentType::text: {
            const int height = labelIntProperty(p, "height", 30);
            const int width = labelIntProperty(p, "width", 30);
            // Lines of a multi-line value step by 1.2 times the font height, truncated: height 30
            // gives 36 dots, so the second line starts at y + 36. Blank lines still take their
            // step.
            const int step = toDots(height * 1.2);
            const QStringList parts = content.split(QLatin1Char('\n'));
            for (int i = 0; i < parts.size(); ++i)
                if (!parts[i].isEmpty())
                    lines << QStringLiteral("^FO%1,%2^A0N,%3,%4").arg(x).arg(y + i * step).arg(height).arg(width) +
                                 field(parts[i]);
            break;
        }
        case LabelComponentType::barcode: {
            QString type = labelTextProperty(p, "type", QStringLiteral("AUTO"));
            if (type == QLatin1String("AUTO")) type = isEan13Text(content) ? QStringLiteral("EAN13") : QStringLiteral("128");
            const int height = labelIntProperty(p, "height", 70);
            const int narrow = labelIntProperty(p, "narrow", 2);
            // The template's narrow value becomes the ^BY module width (default 2); its "wide"
            // property has no counterpart here.
            lines << QStringLiteral("^FO%1,%2^BY%3").arg(x).arg(y).arg(narrow);
            // Only an exact "EAN13" selects ^BE. Any other type, whether resolved from AUTO or
            // stored in the template, prints as Code 128.
            lines << (type == QLatin1String("EAN13") ? QStringLiteral("^BEN,%1,Y,N").arg(height)
                                                     : QStringLiteral("^BCN,%1,Y,N,N").arg(height)) +
                         field(content);
            break;
        }
        case LabelComponentType::line: {
            const int width = labelIntProperty(p, "width", 200);
            const int height = labelIntProperty(p, "height", 2);
            // ^GB with a thickness equal to its height draws a solid bar of width by height dots.
            lines << QStringLiteral("^FO%1,%2^GB%3,%4,%4^FS").arg(x).arg(y).arg(width).arg(height);
            break;
        }
        case LabelComponentType::rectangle: {
            const int xEnd = toDots(labelNumberProperty(p, "xEnd", x + 100));
            const int yEnd = toDots(labelNumberProperty(p, "yEnd", y + 100));
            // ^GB takes a width and height, so the template's far corner is turned into a size:
            // xEnd 300 at x 100 gives width 200. An absent corner defaults to 100 dots from x,y.
            lines << QStringLiteral("^FO%1,%2^GB%3,%4,%5^FS").arg(x).arg(y).arg(xEnd - x).arg(yEnd - y)
                         .arg(labelIntProperty(p, "thickness", 2));
            break;
        }
        case LabelComponentType::qrCode:
            // "QA," is the ^BQ data prefix (error level Q, automatic input) and is escaped
            // together with the content. The width property becomes the magnification, default 4.
            lines << QStringLiteral("^FO%1,%2^BQN,2,%3").arg(x).arg(y).arg(labelIntProperty(p, "width", 4)) +
                         field(QStringLiteral("QA,") + content);
            break;
        }
    }
    lines << QStringLiteral("^XZ");
    return lines.join(QLatin1Char('\n'));
}
