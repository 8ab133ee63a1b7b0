#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>

// The Material symbols of the back-office pages, rendered in one colour and cached.
enum class BoIcon {
    add, addCircle, removeCircle, del, edit, search, print, share, dateRange, history, category, callSplit,
    addPhoto, brokenImage, refresh, qrScanner, calculate, sort, cart, store, visibilityOff, arrowRight, check,
    close, filterOff, expandMore, expandLess, inventory, scale, merge, receipt, bookmarks, bookmark, chart, undo,
    download, sparkle, hourglass, cancel, checkCircle, subArrow, arrowDown, dragIndicator
};

namespace BoIcons {
QPixmap pixmap(BoIcon icon, QColor colour, int size);
QIcon icon(BoIcon icon, QColor colour, int size = 24);
}  // namespace BoIcons
