#include "widgets/message_bar.h"

#include "widgets/app_alert.h"

namespace MessageBar {
void error(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, red, 4000); }
void warning(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, orange, 4000); }
void success(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, green, 4000); }
void info(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, std::nullopt, 4000); }
}  // namespace MessageBar
