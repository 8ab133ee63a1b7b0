/*
 * Shows the text as a four-second snack bar over the context's area. The colour is read from the
 * current theme at each call: danger, warning or success, and none for info.
 */
#include "widgets/message_bar.h"

#include "widgets/app_alert.h"
#include "widgets/look.h"

namespace MessageBar {
void error(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, Look::roles().danger, 4000); }
void warning(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, Look::roles().warning, 4000); }
void success(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, Look::roles().success, 4000); }
void info(QWidget* context, const QString& text) { AppAlert::showSnackBar(context, text, std::nullopt, 4000); }
}  // namespace MessageBar
