/*
 * Paints the label designer's parts onto a QPainter in canvas pixels: rulers with millimetre ticks
 * and numbers, a millimetre grid, a dashed margin guide, and a preview of each label component.
 * Component properties come from a Json object and are read leniently, falling back to defaults on
 * missing or unreadable values. Fonts and their metrics are built once per size, weight and
 * spacing and kept in a static map for all later repaints. ComponentPreview works out a
 * component's size, font and laid-out text once in its constructor, so paint() and turnedBounds()
 * only read those values.
 */
#include "screens/devices/label_designer_painters.h"

#include <QFontMetricsF>
#include <QTransform>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

// A property as a number for drawing; anything unreadable draws with the fallback.
double num(const Json& props, const char* key, double fallback) {
    if (!props.is_object()) return fallback;
    const auto it = props.find(key);
    if (it == props.end()) return fallback;
    // Numbers are taken as they are; numeric strings such as "12.5" are parsed, and a non-finite
    // parse falls back.
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double v = qstr(it->get<std::string>()).toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return fallback;
}

QString textProp(const Json& props, const char* key, const QString& fallback) {
    if (!props.is_object()) return fallback;
    const auto it = props.find(key);
    // Null counts as missing.
    if (it == props.end() || it->is_null()) return fallback;
    if (it->is_string()) return qstr(it->get<std::string>());
    // Integers become their digits, so a font given as 3 reads as "3"; other numbers and booleans
    // fall back.
    if (it->is_number_integer()) return QString::number(it->get<qint64>());
    return fallback;
}

int pixelSizeOf(const QString& font) {
    // Font codes map to the pixel heights shown; any other code, including the default "2", gives
    // 20.
    if (font == QLatin1String("1")) return 12;
    if (font == QLatin1String("0") || font == QLatin1String("3")) return 24;
    if (font == QLatin1String("4")) return 32;
    if (font == QLatin1String("5")) return 48;
    return 20;
}

struct Metrics {
    QFont font;
    QFontMetricsF metrics;
};

Metrics makeMetrics(int pixelSize, int weight, double spacing) {
    // The style hint lets a fixed-width fallback be chosen when no font named monospace exists.
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return {font, QFontMetricsF(font)};
}

// Fonts and their metrics by size: made once, read on every repaint. The map's nodes stay
// where they are as it grows, so a reference handed out stays good.
const Metrics& metricsFor(int pixelSize, int weight, double spacing) {
    static std::unordered_map<qint64, Metrics> cache;
    // Pixel size sits from bit 32, weight from bit 16, and spacing in tenths below it; spacing 1.2
    // adds 12. Spacings closer than a tenth share an entry.
    const qint64 key = (qint64(pixelSize) << 32) | (qint64(weight) << 16) | qint64(spacing * 10);
    auto it = cache.find(key);
    // The first request for a key builds the font and metrics, and later requests return that same
    // entry.
    if (it == cache.end()) it = cache.emplace(key, makeMetrics(pixelSize, weight, spacing)).first;
    return it->second;
}

const Metrics& captionMetrics() { return metricsFor(9, QFont::Normal, 1.2); }

}  // namespace

// ---- Rulers, grid, guide ----

QList<RulerPainter::Tick> RulerPainter::ticks() const {
    QList<Tick> out;
    // One tick for each whole millimetre from 0 to lengthMm inclusive.
    out.reserve(lengthMm + 1);
    // Ticks are 15 px long every 10 mm, 10 px every 5 mm and 5 px otherwise: 25 mm gets 10 and 30
    // mm gets 15.
    for (int i = 0; i <= lengthMm; ++i) out.append({i * pixelsPerMm, i % 10 == 0 ? 15.0 : i % 5 == 0 ? 10.0 : 5.0});
    return out;
}

QList<RulerPainter::Label> RulerPainter::labels() const {
    QList<Label> out;
    const bool horizontal = axis == Axis::horizontal;
    // Numbers appear every 10 mm, just right of the tick on a horizontal ruler and just above it
    // on a vertical one.
    for (int i = 0; i <= lengthMm; i += 10) {
        const double at = i * pixelsPerMm;
        out.append({horizontal ? QPointF(at + 2, 15) : QPointF(16, at - 4), QString::number(i)});
    }
    return out;
}

void RulerPainter::paint(QPainter& p, const QSizeF& size) const {
    const bool horizontal = axis == Axis::horizontal;
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 222), 1));
    // All ticks go out in one drawLines call.
    QVarLengthArray<QLineF, 160> lines;
    for (const Tick& t : ticks())
        lines.append(horizontal ? QLineF(t.at, 0, t.at, t.length) : QLineF(0, t.at, t.length, t.at));
    p.drawLines(lines.constData(), int(lines.size()));
    p.setFont(metricsFor(8, QFont::Normal, 0).font);
    p.setPen(Qt::black);
    const double ascent = metricsFor(8, QFont::Normal, 0).metrics.ascent();
    // Label positions are top-left corners, so adding the ascent moves each baseline down to
    // match.
    for (const Label& l : labels()) p.drawText(QPointF(l.topLeft.x(), l.topLeft.y() + ascent), l.text);
    if (marker) {
        p.setPen(QPen(QColor(0x21, 0x96, 0xF3), 2));
        if (horizontal)
            p.drawLine(QPointF(*marker, 0), QPointF(*marker, kThickness));
        else
            p.drawLine(QPointF(0, *marker), QPointF(kThickness, *marker));
    }
    // The translucent red pointer line is drawn last, over the ticks and the marker.
    p.setPen(QPen(QColor(255, 0, 0, 128), 1));
    if (horizontal)
        p.drawLine(QPointF(mouse, 0), QPointF(mouse, kThickness));
    else
        p.drawLine(QPointF(0, mouse), QPointF(kThickness, mouse));
    Q_UNUSED(size);
    p.restore();
}

namespace {
// The grid lines i = first..last whose place i * step lies within [from, to] and within the
// label's lines 0..count; none when that is empty.
std::pair<int, int> linesWithin(double from, double to, double step, double count) {
    // Widening by 1 px on each side keeps lines whose strip straddles the range edge. For example,
    // step 8 px, range 20 to 100 and count 50 give ceil(19/8) = 3.
    const double first = std::max(0.0, std::ceil((from - 1) / step));
    const double last = std::min({std::floor(count + 1e-9), std::floor((to + 1) / step)});
    // The test is negated so that NaN inputs also give the empty pair {0, -1}, which the loops
    // skip.
    if (!(first <= last)) return {0, -1};
    return {int(first), int(last)};
}
}  // namespace

void GridPainter::paint(QPainter& p, const QSizeF& size, const QRectF& visible) const {
    // A zero, negative or NaN density or step paints nothing.
    if (!(pixelsPerMm > 0) || !(stepMm > 0)) return;
    const QRectF area = QRectF(QPointF(0, 0), size) & visible;
    if (area.isEmpty()) return;
    // Thin filled strips rather than stroked lines: a stroked 0.5 px line costs far more.
    const QColor major(128, 128, 128, 77);
    const QColor minor(128, 128, 128, 38);
    const double step = stepMm * pixelsPerMm;
    // widthMm / stepMm is the index of the last line, for example 50 for a 50 mm label at 1 mm
    // steps.
    const auto [firstX, lastX] = linesWithin(area.left(), area.right(), step, widthMm / stepMm);
    for (int i = firstX; i <= lastX; ++i) {
        const double x = i * step;
        // Every tenth line is a 1 px major strip and the rest are 0.5 px, each centred on its
        // place.
        const bool big = i % 10 == 0;
        const double t = big ? 1 : 0.5;
        p.fillRect(QRectF(x - t / 2, area.top(), t, area.height()), big ? major : minor);
    }
    const auto [firstY, lastY] = linesWithin(area.top(), area.bottom(), step, heightMm / stepMm);
    for (int j = firstY; j <= lastY; ++j) {
        const double y = j * step;
        const bool big = j % 10 == 0;
        const double t = big ? 1 : 0.5;
        p.fillRect(QRectF(area.left(), y - t / 2, area.width(), t), big ? major : minor);
    }
}

void GuidePainter::paint(QPainter& p, const QSizeF& size, const QRectF& visible) const {
    const double m = marginMm * pixelsPerMm;
    const double w = size.width(), h = size.height();
    // The area is widened by one 10 px dash period, so a dash starting just outside still draws
    // its part inside.
    const QRectF area = QRectF(QPointF(0, 0), size) & visible.adjusted(-10, -10, 10, 10);
    if (area.isEmpty()) return;
    p.save();
    p.setPen(QPen(QColor(255, 0, 0, 77), 1));
    QVarLengthArray<QLineF, 512> dashes;
    // Dashes every 10 px from the margin, the ones in the shown area only.
    const double x0 = m + std::max(0.0, std::floor((area.left() - m) / 10)) * 10;
    // Dashes run along the top and bottom margin lines and stop before the right margin.
    for (double x = x0; x < std::min(w - m, area.right()); x += 10) {
        dashes.append(QLineF(x, m, x + 5, m));
        dashes.append(QLineF(x, h - m, x + 5, h - m));
    }
    const double y0 = m + std::max(0.0, std::floor((area.top() - m) / 10)) * 10;
    // Dashes run down the left and right margin lines in the same way.
    for (double y = y0; y < std::min(h - m, area.bottom()); y += 10) {
        dashes.append(QLineF(m, y, m, y + 5));
        dashes.append(QLineF(w - m, y, w - m, y + 5));
    }
    p.drawLines(dashes.constData(), int(dashes.size()));
    p.restore();
}

// ---- Component previews ----

QFont ComponentPreview::textFont(const QString& font) { return metricsFor(pixelSizeOf(font), QFont::Medium, 0).font; }

ComponentPreview::ComponentPreview(const LabelComponent& c, QString text)
    : type_(c.type), origin_(c.x, c.y), text_(std::move(text)) {
    const Json& props = c.properties;
    // Rotation is in degrees, truncated toward zero: 90.7 becomes 90.
    rotation_ = std::trunc(num(props, "rotation", 0));
    switch (type_) {
        case LabelComponentType::text: {
            const int px = pixelSizeOf(textProp(props, "font", QStringLiteral("2")));
            const Metrics& m = metricsFor(px, QFont::Medium, 0);
            font_ = m.font;
            xMulti_ = num(props, "xMulti", 1);
            yMulti_ = num(props, "yMulti", 1);
            // Width is the text advance times xMulti and height is the pixel size times yMulti;
            // for example, font "4" with yMulti 2 gives 64.
            size_ = QSizeF(m.metrics.horizontalAdvance(text_) * xMulti_, px * yMulti_);
            laidOut_.setTextFormat(Qt::PlainText);
            laidOut_.setPerformanceHint(QStaticText::AggressiveCaching);
            laidOut_.setText(text_);
            // Laid out once here, so paint() only draws the prepared text.
            laidOut_.prepare(QTransform(), font_);
            break;
        }
        case LabelComponentType::barcode:
            // Barcodes are a fixed 160 wide, and height defaults to 70.
            size_ = QSizeF(160, num(props, "height", 70));
            // Text over 15 characters is replaced before it is measured and laid out.
            if (text_.size() > 15) text_ = QStringLiteral("BC");
            font_ = captionMetrics().font;
            // This offset centres the caption across the 160 width; it is negative when the
            // caption is wider.
            captionX_ = (160 - captionMetrics().metrics.horizontalAdvance(text_)) / 2;
            laidOut_.setTextFormat(Qt::PlainText);
            laidOut_.setPerformanceHint(QStaticText::AggressiveCaching);
            laidOut_.setText(text_);
            laidOut_.prepare(QTransform(), font_);
            break;
        case LabelComponentType::line: size_ = QSizeF(num(props, "width", 200), num(props, "height", 2)); break;
        case LabelComponentType::rectangle: {
            // Size is the distance to the end point in either direction, and a missing end
            // defaults to 100 away. For example, x 30 and xEnd 33 give 3, which is raised to 20.
            double w = std::abs(num(props, "xEnd", c.x + 100) - c.x);
            double h = std::abs(num(props, "yEnd", c.y + 100) - c.y);
            if (w <= 5) w = 20;
            if (h <= 5) h = 20;
            size_ = QSizeF(w, h);
            thickness_ = num(props, "thickness", 2);
            break;
        }
        case LabelComponentType::qrCode: {
            // The square's side is ten times the width property, 40 by default.
            const double side = num(props, "width", 4) * 10;
            size_ = QSizeF(side, side);
            break;
        }
    }
    // Negative sizes, such as a line with negative width, become 0.
    size_ = size_.expandedTo(QSizeF(0, 0));
}

QRectF ComponentPreview::turnedBounds() const {
    // Unrotated, the bounds are the box itself.
    if (rotation_ == 0) return box();
    QTransform t;
    t.translate(origin_.x(), origin_.y());
    t.rotateRadians(rotation_ * 3.14159 / 180);
    // Returns the axis-aligned bounds of the box turned about its origin. For example, a 100×20
    // box at 90 degrees covers x from origin−20 to origin and y from origin to origin+100.
    return t.mapRect(QRectF(QPointF(0, 0), size_));
}

void ComponentPreview::paint(QPainter& p) const {
    p.save();
    p.translate(origin_);
    if (rotation_ != 0) p.rotate(rotation_ * 3.14159 / 180 * 180 / M_PI);
    const double w = size_.width(), h = size_.height();
    switch (type_) {
        case LabelComponentType::text: {
            p.setFont(font_);
            p.setPen(Qt::black);
            // Scaling after the translate and rotate stretches the glyphs by the same factors used
            // for size_.
            if (xMulti_ != 1 || yMulti_ != 1) p.scale(xMulti_, yMulti_);
            // Line height 1.0: the glyphs' box is the font's pixel size, centred on its line.
            const double px = font_.pixelSize();
            // Centres the laid-out text's height within the pixel-size box.
            p.drawStaticText(QPointF(0, (px - laidOut_.size().height()) / 2), laidOut_);
            break;
        }
        case LabelComponentType::barcode: {
            p.fillRect(QRectF(0, 0, w, h), Qt::white);
            p.setPen(QPen(QColor(158, 158, 158), 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0, 0, w, h));
            const Metrics& cm = captionMetrics();
            const double captionH = cm.metrics.height();
            // The bars fill the height above the caption, less a 2 px gap, and never go negative.
            const double barsH = std::max(0.0, h - captionH - 2);
            const double step = w / 20;
            QVarLengthArray<QRectF, 20> bars;
            // There are twenty bars 1.5 px wide, each centred in its w/20 slot: at w 160, bar i
            // starts at 8i + 3.25.
            for (int i = 0; i < 20; ++i) bars.append(QRectF(i * step + (step - 1.5) / 2, 0, 1.5, barsH));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRects(bars.constData(), int(bars.size()));
            p.setFont(font_);
            p.setPen(Qt::black);
            // The caption's top sits 2 px below the bars.
            p.drawStaticText(QPointF(captionX_, barsH + 2), laidOut_);
            break;
        }
        case LabelComponentType::line: p.fillRect(QRectF(0, 0, w, h), Qt::black); break;
        case LabelComponentType::rectangle: {
            // A negative thickness draws nothing. Each strip is capped at the box, so a border
            // thicker than the box fills it.
            const double t = std::max(0.0, thickness_);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            // The border lies inside the box.
            p.drawRect(QRectF(0, 0, w, std::min(t, h)));
            p.drawRect(QRectF(0, h - std::min(t, h), w, std::min(t, h)));
            p.drawRect(QRectF(0, 0, std::min(t, w), h));
            p.drawRect(QRectF(w - std::min(t, w), 0, std::min(t, w), h));
            break;
        }
        case LabelComponentType::qrCode: {
            // The square is filled black, then white shapes are cut into it.
            p.fillRect(QRectF(0, 0, w, h), Qt::black);
            // A stand-in symbol: three finder squares and a few modules, 80 % of the side.
            const double s = w * 0.8, o = w * 0.1, cell = s / 7;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // Three 3-cell squares sit at the top-left, top-right and bottom-left of the inner
            // part. For example, w 40 gives s 32, o 4 and cells of about 4.57 px.
            const QPointF corners[] = {{o, o}, {o + s - 3 * cell, o}, {o, o + s - 3 * cell}};
            for (const auto& c : corners) {
                // Each square is white, then gets a black inset half a cell in, then a white
                // centre one cell in.
                p.drawRect(QRectF(c, QSizeF(3 * cell, 3 * cell)));
                p.fillRect(QRectF(c + QPointF(cell * 0.5, cell * 0.5), QSizeF(cell * 2, cell * 2)), Qt::black);
                p.fillRect(QRectF(c + QPointF(cell, cell), QSizeF(cell, cell)), Qt::white);
            }
            // Three single white cells placed inside the symbol.
            p.drawRect(QRectF(o + 4 * cell, o + 4 * cell, cell, cell));
            p.drawRect(QRectF(o + 5 * cell, o + 6 * cell, cell, cell));
            p.drawRect(QRectF(o + 6 * cell, o + 4.5 * cell, cell, cell));
            break;
        }
    }
    p.restore();
}
