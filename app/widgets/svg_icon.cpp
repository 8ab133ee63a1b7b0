/*
 * render wraps the given SVG elements in a group on a 24-unit viewBox, filled with the colour. It
 * draws that group into a transparent square pixmap of size times devicePixelRatio pixels. Results
 * are kept in a static cache keyed by elements, colour, size and ratio. path builds one path
 * element from its d data.
 */
#include "widgets/svg_icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace SvgIcon {

QPixmap render(const QByteArray& elements, QColor colour, int size, qreal devicePixelRatio) {
    static QHash<QByteArray, QPixmap> cache;
    const QByteArray key = elements + '|' + QByteArray::number(colour.rgba()) + '|' + QByteArray::number(size) + '|' +
                           QByteArray::number(devicePixelRatio);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // The fill takes only the RGB name, so the colour's alpha goes separately into fill-opacity.
    const QByteArray svg = QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><g fill='") +
                           colour.name(QColor::HexRgb).toLatin1() + QByteArrayLiteral("' fill-opacity='") +
                           QByteArray::number(colour.alphaF()) + QByteArrayLiteral("'>") + elements +
                           QByteArrayLiteral("</g></svg>");
    // At size 24 and ratio 2 the pixmap is 48 by 48 pixels, and it is tagged with ratio 2 so it
    // paints at 24 logical pixels.
    QPixmap out(QSize(size, size) * devicePixelRatio);
    out.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&out);
    renderer.render(&painter);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    // Once the cache passes 1024 entries it is emptied whole, which bounds its memory without
    // tracking use.
    if (cache.size() > 1024) cache.clear();
    cache.insert(key, out);
    return out;
}

QByteArray path(const QByteArray& d) { return QByteArrayLiteral("<path d='") + d + QByteArrayLiteral("'/>"); }

}  // namespace SvgIcon
