#pragma once
#include <QString>

class QWidget;

// The message bars at the bottom of the page area, 4 s each: the danger colour for refused
// input and failures, the warning colour for a missing choice, the success colour for success,
// dark grey otherwise.
namespace MessageBar {

void error(QWidget* context, const QString& text);
void warning(QWidget* context, const QString& text);
void success(QWidget* context, const QString& text);
void info(QWidget* context, const QString& text);
}  // namespace MessageBar
