#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the report pages' dialogs share.
namespace ReportDialogs {

// A dialog body: a padded column with a bold title.
QWidget* body(const QString& title, QVBoxLayout** column, int minWidth = 380);
// A column for a form's fields, added to the body's column between its title and its buttons: the
// fields scroll when the page is short (the on-screen keyboard up), the title and buttons stay.
// Widgets added to it are moved onto its own box.
QVBoxLayout* scrollingFields(QWidget* body, QVBoxLayout* column);
// The row of CANCEL (closes) and the main button, added to the column; returns the main button.
QPushButton* actions(QWidget* body, QVBoxLayout* column, const QString& mainText, const QString& mainKind,
                     const QString& cancelText = QStringLiteral("CANCEL"));
// Closes the dialog the widget lies in.
void close(QWidget* inside);
// A page heading: a bold title over a muted subtitle.
QWidget* heading(const QString& title, const QString& subtitle, QWidget* parent);
// One day between the bounds, or none when cancelled.
QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate first, QDate last, QDate initial);

}  // namespace ReportDialogs
