#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>

// The Material symbols the shell draws, rendered in one colour.
enum class AppIcon {
    checkCircle,
    checkCircleOutline,
    errorOutline,
    infoOutline,
    keyboard,
    keyboardHide,
    backspace,
    arrowUpward,
    keyboardReturn,
    spaceBar,
    close,
    store,
    minimize,
    maximize,
    restore,
};

namespace AppIcons {
QPixmap pixmap(AppIcon icon, QColor colour, int size, qreal devicePixelRatio = 1.0);
QIcon icon(AppIcon icon, QColor colour, int size = 24);
}  // namespace AppIcons
