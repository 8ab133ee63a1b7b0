#pragma once
#include <QByteArray>
#include <QColor>
#include <QPixmap>

// Draws icons given as SVG elements on a 24×24 grid, filled in one colour. Screens redraw
// often with the same few icons, so what was rendered is kept.
namespace SvgIcon {
QPixmap render(const QByteArray& elements, QColor colour, int size, qreal devicePixelRatio = 1.0);
// One path element for `d`.
QByteArray path(const QByteArray& d);
}  // namespace SvgIcon
