#pragma once
#include <QString>

#include <QColor>
#include <QPixmap>

enum class ShellIcon;
enum class BoIcon;
class QBoxLayout;
class QLabel;
class QPainter;
class QRect;
class QPushButton;
class QWidget;
class AppTextField;

// Small pieces the cloud, transfer and stock request pages share.
namespace CloudScreenParts {

// A message bar in the colour of a tone ("success", "danger", "warning", "fulfilment", else grey).
void say(QWidget* context, const QString& text, const QString& tone, int durationMs = 4000);
// A small status badge in a tone's colours.
QLabel* badge(const QString& text, const QString& tone, QWidget* parent);
// A dialog's bold title.
QLabel* dialogTitle(const QString& text, QWidget* parent);
// A single-line field with a label; obscured for passwords.
AppTextField* field(const QString& label, QWidget* parent, bool obscured = false, const QString& hint = {});
// A quantity field (digits and one point).
AppTextField* quantityField(const QString& label, const QString& text, QWidget* parent);
// CANCEL (closes the dialog) and the action button at the right of a dialog.
QPushButton* dialogActions(QBoxLayout* column, QWidget* content, const QString& action, const QString& kind = QStringLiteral("primary"));

// Symbols for painted rows, drawn once per colour and size: a list repaints many rows a frame.
QPixmap cachedIcon(ShellIcon icon, const QColor& colour, int size);
QPixmap cachedIcon(BoIcon icon, const QColor& colour, int size);
// A rounded rectangle (a disc when the radius is half its side), filled and with an optional
// 1 px edge, drawn once per look at the painter's pixel ratio: Qt blends a large antialiased
// shape on pool threads and waits for them, which under load costs a frame; a copy does not.
void drawShape(QPainter* p, const QRect& rect, qreal radius, const QColor& fill, const QColor& edge = {});

}  // namespace CloudScreenParts
