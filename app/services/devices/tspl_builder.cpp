/*
 * Turns label values into TSPL printer programs. build() lays out the fixed item label at set dot
 * positions, and buildFromTemplate() walks a stored template's components, emitting one TSPL
 * command per component, or one per line for multi-line text. Both start from the same header of
 * SIZE, GAP, an optional OFFSET, DIRECTION and CLS, and end with PRINT 1. Every command is joined
 * with CR LF, including a CR LF after the last one. All user text and template strings go through
 * quoted(), so no value can close its quoted field and start a command of its own.
 */
#include "tspl_builder.h"

#include <cmath>

#include "support/number_text.h"

namespace {

// Millimetres to printer dots, truncated: 50 mm at 203 dpi is 50 * 203 / 25.4 = 399.6, so 399.
int dots(double mm, int dpi) { return static_cast<int>(std::trunc(mm * dpi / 25.4)); }
// Template coordinates are already dots; only the fraction is dropped, so 12.9 becomes 12.
int toDots(double v) { return static_cast<int>(std::trunc(v)); }

// Left x that centres text, counting 20 dots per character. For width 399 and a 7-character name,
// (399 - 140) / 2 = 129. Text wider than the label gives a negative value, which is clamped to 0
// so the text starts at the left edge.
int centred(int width, const QString& text) { return std::max(0, (width - 20 * static_cast<int>(text.size())) / 2); }

QString text(int x, int y, const QString& font, int rotation, int xMulti, int yMulti, const QString& content) {
    // Concatenated, not arg()-chained: a "%1" in a user's text must stay as written.
    return QStringLiteral("TEXT %1,%2,\"").arg(x).arg(y) + TsplBuilder::quoted(font) +
           QStringLiteral("\",%1,%2,%3,\"").arg(rotation).arg(xMulti).arg(yMulti) + TsplBuilder::quoted(content) +
           QLatin1Char('"');
}

QString header(double widthMm, double heightMm, double offsetMm, int direction) {
    // The 3 mm gap between labels is fixed; only size, offset and direction vary with the caller.
    QStringList lines{QStringLiteral("SIZE %1 mm,%2 mm").arg(numberText(widthMm), numberText(heightMm)),
                      QStringLiteral("GAP 3 mm,0")};
    // A zero offset writes no OFFSET command at all.
    if (offsetMm != 0) lines << QStringLiteral("OFFSET %1 mm").arg(numberText(offsetMm));
    lines << QStringLiteral("DIRECTION %1").arg(direction) << QStringLiteral("CLS");
    return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

// Only length and digit range are checked, not a check digit. Both "123456789012" and
// "1234567890123" pass, while a 13-character code holding a letter, or a 14-digit code, goes to
// Code 128.
bool isEan13Text(const QString& barcode) {
    if (barcode.size() != 12 && barcode.size() != 13) return false;
    for (QChar c : barcode)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString TsplBuilder::quoted(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Control characters such as CR and LF are dropped: one of them inside a field would end
        // the TSPL line and let the rest run as a command.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
        // TSPL's escape for a literal double quote: 5" becomes 5\["].
        if (c == QLatin1Char('"')) out += QStringLiteral("\\[\"]");
        else out += c;
    }
    return out;
}

QString TsplBuilder::build(const FixedLabel& l, const DateTime& now) const {
    const int w = dots(labelWidth_, dpi_);
    // The shelf date is two days after the sale: 172800 seconds is 48 hours.
    const DateTime later = now.addSecs(172800);
    const QString store = l.storeName.toUpper();
    const QString footer = l.footerName.value_or(l.storeName).toUpper();
    const QString one = QStringLiteral("1"), two = QStringLiteral("2");
    // Direction 1 is fixed for this layout. The x and y values below are fixed dots; only the
    // centred store and footer lines and the barcode follow the label width.
    QStringList lines{header(labelWidth_, labelHeight_, l.verticalOffsetMm, 1)};
    lines << text(centred(w, store), 15, two, 0, 1, 1, store)
          << text(20, 50, two, 0, 1, 1, l.productName.toUpper())
          << text(400, 50, one, 0, 1, 1, l.productCode)
          << text(20, 85, one, 0, 1, 1, QStringLiteral("PriceKSH/") + l.unit)
          << text(180, 85, one, 0, 1, 1, QStringLiteral("NetWT") + l.unit)
          << text(380, 85, one, 0, 1, 1, QStringLiteral("Total KSH"))
          << text(20, 110, two, 0, 1, 1, toFixed(l.unitPrice, l.moneyDP))
          << text(180, 110, two, 0, 1, 1, toFixed(l.weight, l.weightDP))
          << text(380, 110, two, 0, 1, 1, toFixed(l.totalPrice, l.moneyDP));
    // With no barcode the date rows keep their fixed y and leave the space empty. The barcode's
    // left edge is centred on an assumed 200-dot width and never goes below 20: for w = 399, (399
    // - 200) / 2 = 99.
    if (!l.barcode.isEmpty())
        lines << QStringLiteral("BARCODE %1,145,\"%2\",70,1,0,2,2,\"")
                         .arg(std::max(20, (w - 200) / 2))
                         .arg(isEan13Text(l.barcode) ? QStringLiteral("EAN13") : QStringLiteral("128")) +
                     quoted(l.barcode) + QLatin1Char('"');
    lines << text(20, 235, one, 0, 1, 1, QStringLiteral("Sale Date"))
          << text(180, 235, one, 0, 1, 1, QStringLiteral("Sale Time"))
          << text(360, 235, one, 0, 1, 1, QStringLiteral("Shelf Date"))
          << text(20, 255, one, 0, 1, 1, now.format(QStringLiteral("yyyy.MM.dd")))
          << text(180, 255, one, 0, 1, 1, now.format(QStringLiteral("HH:mm:ss")))
          << text(360, 255, one, 0, 1, 1, later.format(QStringLiteral("yyyy.MM.dd")))
          << text(centred(w, footer), 285, two, 0, 1, 1, footer)
          << QStringLiteral("PRINT 1");
    // A CR LF follows PRINT 1 as well, so the program ends on a complete line.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString TsplBuilder::buildFromTemplate(const LabelTemplate& tpl, const LabelData& data, double verticalOffsetMm,
                                       const DateTime&) const {
    // The template supplies its own size and direction; the offset comes from the caller instead.
    QStringList lines{header(tpl.widthMm, tpl.heightMm, verticalOffsetMm, tpl.direction)};
    for (const LabelComponent& c : tpl.components) {
        const QString content = substituteLabelData(c, data);
        const int x = toDots(c.x), y = toDots(c.y);
        const Json& p = c.properties;
        switch (c.type) {
        case LabelComponentType::text: {
            const QString font = labelTextProperty(p, "font", QStringLiteral("2"));
            const int rotation = labelIntProperty(p, "rotation", 0);
            const int xMulti = labelIntProperty(p, "xMulti", 1);
            const int yMulti = labelIntProperty(p, "yMulti", 1);
            // Line step per TSPL font: font "1" steps 12 dots, font "0" steps 24, and any other
            // font name steps 20, each multiplied by yMulti. With font "2" and yMulti 2 the step
            // is 40, so the third line of a value lands at y + 80.
            const int base = font == QLatin1String("1") ? 12 : font == QLatin1String("0") ? 24 : 20;
            const int step = base * yMulti;
            const QStringList parts = content.split(QLatin1Char('\n'));
            for (int i = 0; i < parts.size(); ++i)
                if (!parts[i].isEmpty()) lines << text(x, y + i * step, font, rotation, xMulti, yMulti, parts[i]);
            break;
        }
        case LabelComponentType::barcode: {
            QString type = labelTextProperty(p, "type", QStringLiteral("AUTO"));
            // AUTO decides from the substituted content, so one template prints EAN-13 or Code 128
            // depending on the item.
            if (type == QLatin1String("AUTO")) type = isEan13Text(content) ? QStringLiteral("EAN13") : QStringLiteral("128");
            const int height = labelIntProperty(p, "height", 70);
            const int readable = labelIntProperty(p, "readable", 1);
            const int rotation = labelIntProperty(p, "rotation", 0);
            const int narrow = labelIntProperty(p, "narrow", 2);
            const int wide = labelIntProperty(p, "wide", 2);
            // The type is quoted as well, because it comes from stored template properties.
            lines << QStringLiteral("BARCODE %1,%2,\"").arg(x).arg(y) + quoted(type) +
                         QStringLiteral("\",%1,%2,%3,%4,%5,\"").arg(height).arg(readable).arg(rotation).arg(narrow).arg(wide) +
                         quoted(content) + QLatin1Char('"');
            break;
        }
        case LabelComponentType::line:
            // A filled bar from x,y; width and height are in dots and default to 200 by 2.
            lines << QStringLiteral("BAR %1,%2,%3,%4").arg(x).arg(y)
                         .arg(labelIntProperty(p, "width", 200)).arg(labelIntProperty(p, "height", 2));
            break;
        case LabelComponentType::rectangle: {
            // BOX takes the far corner, not a size. When xEnd or yEnd is absent, the box is 100
            // dots square from x,y.
            const int xEnd = toDots(labelNumberProperty(p, "xEnd", x + 100));
            const int yEnd = toDots(labelNumberProperty(p, "yEnd", y + 100));
            lines << QStringLiteral("BOX %1,%2,%3,%4,%5").arg(x).arg(y).arg(xEnd).arg(yEnd)
                         .arg(labelIntProperty(p, "thickness", 2));
            break;
        }
        case LabelComponentType::qrCode:
            // The width property (default 4) fills the cell-width field; error level L, automatic
            // mode and no rotation are fixed.
            lines << QStringLiteral("QRCODE %1,%2,L,%3,A,0,\"").arg(x).arg(y).arg(labelIntProperty(p, "width", 4)) +
                         quoted(content) + QLatin1Char('"');
            break;
        }
    }
    lines << QStringLiteral("PRINT 1");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
