/*
 * Draws the sale screen's one-colour line icons and keeps every drawn result for reuse. `render`
 * paints one icon on a 24-unit grid scaled to the requested size, into a pixmap with twice the
 * pixels and a device pixel ratio of 2. `pixmap` looks the icon, size and colour up in a
 * function-local static hash and calls `render` only on a miss. `icon` wraps that cached pixmap in
 * a QIcon. Entries are never removed from the hash.
 */
#include "screens/till/till_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace TillIcons {

namespace {

// The canvas is size*2 pixels square with a device pixel ratio of 2, so it lays out as size×size
// logical pixels; at size 24 that is 48×48 real pixels.
QPixmap render(TillIcon icon, QColor colour, int size) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    // A transparent start lets unpainted areas, and the parts later erased with
    // CompositionMode_Clear, show whatever the icon is drawn over.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape below is written in 24-unit grid coordinates; at size 18, s is 0.75, so the
    // search handle's end at (20, 20) lands at (15, 15) logical pixels.
    const double s = size / 24.0;
    p.scale(s, s);
    // The pen width is in grid units and scales too: 2 units become 1.5 logical pixels at size 18.
    // Round caps and joins soften the line ends and corners.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Outlines are the default; the cases that fill set the brush themselves, and because the
    // painter lives only for this call the change cannot reach another icon.
    p.setBrush(Qt::NoBrush);
    switch (icon) {
        case TillIcon::search:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            break;
        case TillIcon::scan:
            // Six vertical bars from y 8 to 16 form the code, and four L-shaped polylines form the
            // corner brackets.
            for (double x : {6.0, 9.0, 11.0, 14.0, 16.0, 18.0}) p.drawLine(QPointF(x, 8), QPointF(x, 16));
            p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 3), QPointF(7, 3)}));
            p.drawPolyline(QPolygonF({QPointF(17, 3), QPointF(21, 3), QPointF(21, 7)}));
            p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(3, 21), QPointF(7, 21)}));
            p.drawPolyline(QPolygonF({QPointF(17, 21), QPointF(21, 21), QPointF(21, 17)}));
            break;
        case TillIcon::cart:
            // The polyline starts at the handle, runs down to the base and ends back at (6, 7), so
            // the basket's top edge is drawn as part of the same stroke.
            p.drawPolyline(QPolygonF({QPointF(2, 3), QPointF(5, 3), QPointF(7.5, 15), QPointF(19, 15), QPointF(21, 7),
                                      QPointF(6, 7)}));
            // Filling the brush makes the two wheels solid dots rather than rings.
            p.setBrush(colour);
            p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
            p.drawEllipse(QPointF(17, 19.5), 1.5, 1.5);
            break;
        case TillIcon::pause:
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
            p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
            break;
        case TillIcon::basket:
            p.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(21, 10), QPointF(18.5, 20), QPointF(5.5, 20)}));
            p.drawLine(QPointF(8, 10), QPointF(12, 3));
            p.drawLine(QPointF(16, 10), QPointF(12, 3));
            break;
        case TillIcon::tag: {
            QPainterPath path;
            path.moveTo(3, 3);
            path.lineTo(12, 3);
            path.lineTo(21, 12);
            path.lineTo(12, 21);
            path.lineTo(3, 12);
            path.closeSubpath();
            p.drawPath(path);
            p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
            break;
        }
        case TillIcon::removeCircle:
            // The disc is filled and has radius 10, spanning 2 to 22 on the grid.
            p.setBrush(colour);
            p.drawEllipse(QPointF(12, 12), 10, 10);
            // The bar is cut out of the disc, so it shows what the icon stands on.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            // In Clear mode the pen's colour is ignored: every pixel the 2.4-unit stroke touches
            // becomes fully transparent.
            p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(7, 12), QPointF(17, 12));
            break;
        case TillIcon::star: {
            QPolygonF star;
            // Ten vertices alternate between outer radius 9.5 and inner radius 4.2, stepping 36°
            // from straight up; i = 0 gives the top tip at (12, 3) and the lowest outer tips fall
            // near y 20.2, which is why the centre sits at y 12.5.
            for (int i = 0; i < 10; ++i) {
                const double r = i % 2 ? 4.2 : 9.5, a = -M_PI / 2 + i * M_PI / 5;
                star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
            }
            p.setBrush(colour);
            p.drawPolygon(star);
            break;
        }
        case TillIcon::split:
            p.drawLine(QPointF(12, 21), QPointF(12, 12));
            p.drawLine(QPointF(12, 12), QPointF(5, 4));
            p.drawLine(QPointF(12, 12), QPointF(19, 4));
            p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 4), QPointF(10, 4)}));
            p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 9)}));
            break;
        case TillIcon::person:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            // Arc angles are in sixteenths of a degree; 0 to 180*16 draws only the upper half of
            // the 16×14 ellipse, the shoulders, and its lower half would fall below the 24-unit
            // grid anyway.
            p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
            break;
        case TillIcon::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case TillIcon::chevronUp:
            p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
            break;
        case TillIcon::chevronDown:
            p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
            break;
        case TillIcon::bag:
            p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
            p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
            break;
        case TillIcon::cloudDone: {
            QPainterPath cloud;
            // Three overlapping circles and a rectangle form the cloud; `simplified()` merges them
            // into one outline, because under the path's default odd-even fill rule the
            // overlapping regions would otherwise be left empty.
            cloud.addEllipse(QPointF(8, 14), 5, 5);
            cloud.addEllipse(QPointF(14, 11), 6.5, 6.5);
            cloud.addEllipse(QPointF(18, 15), 4, 4);
            cloud.addRect(QRectF(8, 14, 10, 5));
            p.fillPath(cloud.simplified(), colour);
            p.setCompositionMode(QPainter::CompositionMode_Clear);  // the tick is cut out of the cloud
            p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(9.5, 14), QPointF(12, 16.5), QPointF(16.5, 11.5)}));
            break;
        }
        case TillIcon::sync:
            // Two 150° arcs start at 30° and 210°, leaving 30° gaps where the two arrowheads below
            // are drawn.
            p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 150 * 16);
            p.drawArc(QRectF(4, 4, 16, 16), 210 * 16, 150 * 16);
            p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(5.5, 10), QPointF(9.5, 9)}));
            p.drawPolyline(QPolygonF({QPointF(20, 18), QPointF(18.5, 14), QPointF(14.5, 15)}));
            break;
        case TillIcon::receipt:
            p.drawPolyline(QPolygonF({QPointF(6, 21), QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(15, 19),
                                      QPointF(12, 21), QPointF(9, 19), QPointF(6, 21)}));
            p.drawLine(QPointF(9, 8), QPointF(15, 8));
            p.drawLine(QPointF(9, 12), QPointF(15, 12));
            break;
        case TillIcon::label:
            p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(16, 6), QPointF(21, 12), QPointF(16, 18), QPointF(3, 18)}));
            break;
        case TillIcon::plus:
            p.drawLine(QPointF(12, 5), QPointF(12, 19));
            p.drawLine(QPointF(5, 12), QPointF(19, 12));
            break;
        case TillIcon::camera:
            p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
            p.drawRect(QRectF(8, 4, 8, 3));
            p.drawEllipse(QPointF(12, 13.5), 3.5, 3.5);
            break;
        case TillIcon::cartPlus:
            p.drawPolyline(QPolygonF({QPointF(2, 3), QPointF(5, 3), QPointF(7.5, 15), QPointF(19, 15), QPointF(21, 7),
                                      QPointF(17, 7)}));
            p.drawLine(QPointF(12.5, 5), QPointF(12.5, 12));
            p.drawLine(QPointF(9, 8.5), QPointF(16, 8.5));
            p.setBrush(colour);
            p.drawEllipse(QPointF(9, 19.5), 1.5, 1.5);
            p.drawEllipse(QPointF(17, 19.5), 1.5, 1.5);
            break;
        case TillIcon::handTouch:
            // A raised finger over a palm, with the touch ring above it.
            p.drawArc(QRectF(6, 1.5, 8, 8), 0, 180 * 16);
            p.drawLine(QPointF(10, 6), QPointF(10, 15));
            p.drawPolyline(QPolygonF({QPointF(10, 11), QPointF(13, 10.5), QPointF(16, 11), QPointF(18.5, 12),
                                      QPointF(18.5, 17), QPointF(16, 21.5), QPointF(10.5, 21.5), QPointF(6.5, 16.5),
                                      QPointF(8, 15), QPointF(10, 15.5)}));
            break;
        case TillIcon::scale:
            p.drawRoundedRect(QRectF(3, 9, 18, 12), 2, 2);
            p.drawLine(QPointF(6, 6), QPointF(18, 6));
            p.drawLine(QPointF(12, 6), QPointF(12, 9));
            // A 120° arc from 30° to 150° forms the dial, and the short line from its centre forms
            // the needle.
            p.drawArc(QRectF(8, 11, 8, 8), 30 * 16, 120 * 16);
            p.drawLine(QPointF(12, 15), QPointF(14, 12.5));
            break;
        case TillIcon::printer:
            p.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(7, 3), QPointF(17, 3), QPointF(17, 9)}));
            p.drawRoundedRect(QRectF(3, 9, 18, 8), 1.5, 1.5);
            p.drawRect(QRectF(7, 14, 10, 7));
            break;
        case TillIcon::server:
            p.drawRoundedRect(QRectF(3, 4, 18, 7), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3, 13, 18, 7), 1.5, 1.5);
            // The filled brush turns the two small circles into solid status lights, one per drive
            // bay.
            p.setBrush(colour);
            p.drawEllipse(QPointF(7, 7.5), 0.8, 0.8);
            p.drawEllipse(QPointF(7, 16.5), 0.8, 0.8);
            break;
        case TillIcon::cloudUpload: {
            // The cloud is built exactly as in cloudDone, so both icons share one outline.
            QPainterPath cloud;
            cloud.addEllipse(QPointF(8, 14), 5, 5);
            cloud.addEllipse(QPointF(14, 11), 6.5, 6.5);
            cloud.addEllipse(QPointF(18, 15), 4, 4);
            cloud.addRect(QRectF(8, 14, 10, 5));
            p.fillPath(cloud.simplified(), colour);
            p.setCompositionMode(QPainter::CompositionMode_Clear);  // the arrow is cut out of the cloud
            p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(13, 18), QPointF(13, 11));
            p.drawPolyline(QPolygonF({QPointF(10, 13.5), QPointF(13, 10.5), QPointF(16, 13.5)}));
            break;
        }
        case TillIcon::personSearch:
            p.drawEllipse(QPointF(10, 8), 4, 4);
            p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
            p.drawEllipse(QPointF(17.5, 15.5), 2.5, 2.5);
            p.drawLine(QPointF(19.3, 17.3), QPointF(21.5, 19.5));
            break;
        case TillIcon::expense:
            p.drawPolyline(QPolygonF({QPointF(5, 21), QPointF(5, 3), QPointF(19, 3), QPointF(19, 21), QPointF(16.5, 19),
                                      QPointF(14, 21), QPointF(11.5, 19), QPointF(9, 21), QPointF(6.5, 19), QPointF(5, 21)}));
            p.drawLine(QPointF(8, 8), QPointF(16, 8));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            p.drawLine(QPointF(8, 16), QPointF(12, 16));
            break;
        case TillIcon::arrowBack:
            p.drawLine(QPointF(20, 12), QPointF(4, 12));
            p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)}));
            break;
        case TillIcon::assignment:
            p.drawRoundedRect(QRectF(4.5, 4.5, 15, 17), 1.5, 1.5);
            p.drawRoundedRect(QRectF(9, 2.5, 6, 4), 1, 1);
            p.drawLine(QPointF(8, 11), QPointF(16, 11));
            p.drawLine(QPointF(8, 14.5), QPointF(16, 14.5));
            p.drawLine(QPointF(8, 18), QPointF(13, 18));
            break;
        case TillIcon::bin:
            p.drawLine(QPointF(4, 6), QPointF(20, 6));
            p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3), QPointF(15, 3), QPointF(15, 6)}));
            p.drawPolyline(QPolygonF({QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)}));
            p.drawLine(QPointF(10, 10), QPointF(10, 17));
            p.drawLine(QPointF(14, 10), QPointF(14, 17));
            break;
    }
    return pm;
}

}  // namespace

QPixmap pixmap(TillIcon icon, QColor colour, int size) {
    // Drawn once per look: the cart lines ask for theirs on every paint.
    static QHash<quint64, QPixmap> drawn;
    // The icon takes bits 48 and up, the low 16 bits of size take bits 32 to 47 and the ARGB
    // colour takes the low 32 bits, so the key is unique for sizes 0 to 65535. For example, search
    // (0) at size 24 in opaque black (0xFF000000) gives 0x00000018FF000000.
    const quint64 key = (quint64(icon) << 48) | (quint64(size & 0xffff) << 32) | colour.rgba();
    auto it = drawn.constFind(key);
    // On a miss the newly rendered pixmap is inserted and the iterator points at it, so both paths
    // return the stored entry; QPixmap is implicitly shared, which keeps returning it by value
    // cheap.
    if (it == drawn.constEnd()) it = drawn.insert(key, render(icon, colour, size));
    return *it;
}

// The QIcon is built from the cached pixmap, so it carries the same device pixel ratio of 2 and
// needs no further drawing.
QIcon icon(TillIcon icon, QColor colour, int size) { return QIcon(pixmap(icon, colour, size)); }

}  // namespace TillIcons
