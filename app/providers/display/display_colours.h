#pragma once
#include <QColor>

// The fixed colours of the customer display, the same in every theme.
namespace DisplayColours {
inline QColor black() { return QColor::fromRgb(0x000000); }
inline QColor white() { return QColor::fromRgb(0xFFFFFF); }
inline QColor grey() { return QColor::fromRgb(0x9E9E9E); }
inline QColor weightOrange() { return QColor::fromRgb(0xFF9800); }
inline QColor amountGreen() { return QColor::fromRgb(0x4CAF50); }
inline QColor brokenRed() { return QColor::fromRgb(0xF44336); }
inline QColor panelDark() { return QColor::fromRgb(0x161616); }
inline QColor ticketPaper() { return QColor::fromRgb(0xFAFAFA); }
inline QColor ticketInk() { return QColor::fromRgb(0x212121); }
// The same colour at an opacity.
inline QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}
}  // namespace DisplayColours
