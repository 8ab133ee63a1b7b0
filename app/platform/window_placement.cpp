#include "window_placement.h"

QRect WindowPlacement::customerDisplay(const QList<Screen>& screens) {
    for (const Screen& s : screens) {
        if (!s.primary) return s.geometry;
    }
    QRect primary;
    for (const Screen& s : screens) {
        if (s.primary) primary = s.geometry;
    }
    if (primary.isEmpty() && !screens.isEmpty()) primary = screens.first().geometry;
    const int x = primary.x() + (primary.width() - kDisplayFallbackSize.width()) / 2;
    const int y = primary.y() + (primary.height() - kDisplayFallbackSize.height()) / 2;
    return QRect(QPoint(x, y), kDisplayFallbackSize);
}
