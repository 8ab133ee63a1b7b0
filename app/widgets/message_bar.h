#pragma once
#include <QColor>
#include <QString>

class QWidget;

// The back office's message bars at the bottom of the page area, 4 s each: red for refused
// input and failures, orange for a missing choice, green for success, dark grey otherwise.
namespace MessageBar {
inline const QColor red{0xD3, 0x2F, 0x2F};
inline const QColor orange{0xF5, 0x7C, 0x00};
inline const QColor green{0x38, 0x8E, 0x3C};

void error(QWidget* context, const QString& text);
void warning(QWidget* context, const QString& text);
void success(QWidget* context, const QString& text);
void info(QWidget* context, const QString& text);
}  // namespace MessageBar
