/*
 * Stateless drawing helpers for the customer display and its status board: building fonts, fitting
 * text to a width, placing images, and the vector placeholders shown in the advert area.
 * drawAdvert picks one helper from the AdvertArea's shown state; the others are also called
 * directly. Every shape and picture helper saves and restores the painter, so the render hints,
 * pens and clips set inside do not reach the caller.
 */
#include "screens/display/display_painting.h"

#include <QPainterPath>

#include "providers/display/advert_area.h"
#include "providers/display/display_colours.h"

namespace DisplayPainting {

QFont sizedFont(double pixelSize, int weight, double spacing, bool monospace) {
    QFont f;
    if (monospace) {
        f.setFamilies({QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    }
    // Pixel size is rounded and held at 1 or more, so a scale near zero still yields a usable
    // font.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(QFont::Weight(weight));
    // A zero spacing leaves the font's own letter spacing untouched.
    if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

QFont boardFont(double pixelSize, int weight, double spacing) {
    QFont f = sizedFont(pixelSize, weight, spacing);
    // If the first family is absent, the default font's family follows it in the list.
    f.setFamilies({QStringLiteral("Space Grotesk"), QFont().family()});
    return f;
}

double widest(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    double w = 0;
    // Multi-line text is as wide as its widest line.
    for (const QString& line : text.split(QLatin1Char('\n'))) w = qMax(w, fm.horizontalAdvance(line));
    return w;
}

Fitted fitted(const QString& text, const QFont& font, double width, int smallest) {
    QFont f = font;
    // The floor is at least 1 px and never above the starting size.
    smallest = qMax(1, qMin(font.pixelSize(), smallest));
    double w = widest(f, text);
    // A width of zero or less skips shrinking and goes straight to eliding.
    if (w > width && width > 0) {
        // A first guess in proportion, then a pixel at a time: widths do not scale exactly.
        f.setPixelSize(qBound(smallest, int(f.pixelSize() * width / w), f.pixelSize()));
        while ((w = widest(f, text)) > width && f.pixelSize() > smallest) f.setPixelSize(f.pixelSize() - 1);
    }
    // If the text fits, it comes back unchanged in the shrunk font. Otherwise each line is elided
    // to the width at the floor size.
    if (w <= width) return {text, f};
    const QFontMetricsF fm(f);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = fm.elidedText(line, Qt::ElideRight, qMax(0.0, width));
    return {lines.join(QLatin1Char('\n')), f};
}

void drawPicture(QPainter& p, const QImage& image, const QRectF& area, bool cover) {
    if (image.isNull() || area.isEmpty()) return;
    // Contain scales the image to lie inside the area, while cover scales it to fill the area and
    // the clip crops the overflow. Both keep the aspect ratio and centre the image.
    const QSizeF size = QSizeF(image.size()).scaled(area.size(), cover ? Qt::KeepAspectRatioByExpanding
                                                                        : Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(area.center());
    p.save();
    p.setClipRect(area, Qt::IntersectClip);  // inside a rounded frame, keep its corners
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(target, image);
    p.restore();
}

void drawStorefront(QPainter& p, const QRectF& area, double size, const QColor& colour) {
    // The box is size wide and 0.8·size tall, centred; the awning is its top 28%.
    QRectF box(0, 0, size, size * 0.8);
    box.moveCenter(area.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double awning = box.height() * 0.28;
    p.drawRoundedRect(QRectF(box.left(), box.top(), box.width(), awning), size * 0.04, size * 0.04);
    // The body is inset 8% at each side. The door, 24% of the body's width and 60% of its height
    // at the bottom centre, is subtracted so the background shows through.
    const QRectF body(box.left() + box.width() * 0.08, box.top() + awning, box.width() * 0.84, box.height() - awning);
    QPainterPath shop;
    shop.addRect(body);
    QPainterPath door;
    door.addRect(QRectF(body.center().x() - body.width() * 0.12, body.bottom() - body.height() * 0.6,
                        body.width() * 0.24, body.height() * 0.6));
    p.drawPath(shop.subtracted(door));
    p.restore();
}

void drawBrokenPicture(QPainter& p, const QRectF& area, double size, const QColor& colour) {
    QRectF box(0, 0, size, size * 0.8);
    box.moveCenter(area.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, size * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, size * 0.06, size * 0.06);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.restore();
}

void drawSpinner(QPainter& p, const QRectF& area, double size, const QColor& colour, int phase) {
    QRectF box(0, 0, size, size);
    box.moveCenter(area.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, size * 0.1, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree. Each phase turns the start 30 degrees
    // clockwise, and the arc spans 270 degrees.
    p.drawArc(box, -phase * 16 * 30, 270 * 16);
    p.restore();
}

void drawBasket(QPainter& p, const QRectF& area, double size, const QColor& colour) {
    QRectF box(0, 0, size, size * 0.7);
    // The box is shifted down a tenth of size, so the basket and its handle together stay centred.
    box.moveCenter(area.center() + QPointF(0, size * 0.1));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, size * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A trapezoid from 30% down the box, narrowing by 12% at each side towards the bottom.
    QPolygonF basket{{box.left(), box.top() + box.height() * 0.3},
                     {box.right(), box.top() + box.height() * 0.3},
                     {box.right() - box.width() * 0.12, box.bottom()},
                     {box.left() + box.width() * 0.12, box.bottom()}};
    p.drawPolygon(basket);
    // The handle is the upper half of an ellipse over the middle 60% of the box.
    p.drawArc(QRectF(box.left() + box.width() * 0.2, box.top() - box.height() * 0.3, box.width() * 0.6,
                     box.height() * 1.1),
              0, 180 * 16);
    p.restore();
}

void drawAdvert(QPainter& p, const AdvertArea& advert, const QRectF& area, bool cover, double scale,
                const QColor& accent, int spinnerPhase) {
    using DisplayColours::withAlpha;
    // Placeholders are translucent tints of the accent or of red; while loading, the spinner is
    // drawn at the given phase.
    switch (advert.shown()) {
    case AdvertArea::Shown::placeholder: drawStorefront(p, area, 200 * scale, withAlpha(accent, 0.3)); break;
    case AdvertArea::Shown::brokenPicture:
        drawBrokenPicture(p, area, 100 * scale, withAlpha(DisplayColours::brokenRed(), 0.3));
        break;
    case AdvertArea::Shown::picture: drawPicture(p, advert.picture(), area, cover); break;
    case AdvertArea::Shown::videoLoading: drawSpinner(p, area, 48 * scale, accent, spinnerPhase); break;
    case AdvertArea::Shown::videoFrame: drawPicture(p, advert.videoFrame(), area, cover); break;
    }
}

}  // namespace DisplayPainting
