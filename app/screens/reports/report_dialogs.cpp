/*
 * Builds the parts that report dialogs share and assembles a date picker from them. body makes a
 * padded widget with a title and hands back its column through an out parameter. scrollingFields
 * and actions then append to that column in the order they are called. A dialog ends through
 * AppDialog: close and the OK button call done on the dialog holding the body. pickDay awaits
 * AppDialog::exec and treats an invalid result as cancelled.
 */
#include "screens/reports/report_dialogs.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/app_dialog.h"
#include "widgets/fit_scroll_area.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

namespace ReportDialogs {

// column is written only at the end; callers pass its address and keep adding to that layout
// afterwards.
QWidget* body(const QString& title, QVBoxLayout** column, int minWidth) {
    auto* w = new QWidget;
    w->setMinimumWidth(minWidth);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(22, 18, 22, 16);
    c->setSpacing(10);
    auto* t = new QLabel(title, w);
    t->setObjectName(QStringLiteral("dialogTitle"));
    Look::setFont(t, 18, true);
    Look::setKind(t, QStringLiteral("body"));
    c->addWidget(t);
    *column = c;
    return w;
}

QVBoxLayout* scrollingFields(QWidget* body, QVBoxLayout* column) {
    auto* scroll = new FitScrollArea(body);
    scroll->setObjectName(QStringLiteral("formFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Look::setKind(scroll, QStringLiteral("transparent"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* box = new QWidget;
    auto* fields = new QVBoxLayout(box);
    fields->setContentsMargins(0, 0, 0, 0);
    // The fields copy the column's spacing, so scrolled and fixed rows are spaced alike.
    fields->setSpacing(column->spacing());
    scroll->setWidget(box);
    box->setAutoFillBackground(false);  // the scroll area would paint it a box over the card
    // Stretch 1 gives the scroll area the spare height, leaving the title and buttons at their
    // natural size.
    column->addWidget(scroll, 1);
    return fields;
}

QPushButton* actions(QWidget* body, QVBoxLayout* column, const QString& mainText, const QString& mainKind,
                     const QString& cancelText) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel = UiKit::button(cancelText, QStringLiteral("neutral-text"), body);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel ends the dialog through close without giving a value.
    QObject::connect(cancel, &QPushButton::clicked, body, [body] { close(body); });
    QPushButton* main = UiKit::button(mainText, mainKind, body);
    main->setObjectName(QStringLiteral("mainButton"));
    main->setMinimumHeight(40);
    row->addWidget(cancel);
    row->addWidget(main);
    column->addSpacing(6);
    column->addLayout(row);
    return main;
}

void close(QWidget* inside) {
    // Does nothing when the widget does not lie inside an AppDialog.
    if (auto* d = AppDialog::of(inside)) d->done();
}

QWidget* heading(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    auto* t = new QLabel(title, w);
    Look::setFont(t, 20, true, 1);
    Look::setKind(t, QStringLiteral("body"));
    auto* s = new QLabel(subtitle, w);
    Look::setKind(s, QStringLiteral("muted"));
    c->addWidget(t);
    c->addWidget(s);
    return w;
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate first, QDate last, QDate initial) {
    QVBoxLayout* column = nullptr;
    QWidget* b = body(QStringLiteral("Select date"), &column, 340);
    auto* calendar = UiKit::calendar(b, first, last);
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    QPushButton* ok = actions(b, column, QStringLiteral("OK"), QStringLiteral("primary"));
    // OK ends the dialog with the calendar's selected date as its result.
    QObject::connect(ok, &QPushButton::clicked, b, [b, calendar] {
        if (auto* d = AppDialog::of(b)) d->done(calendar->selectedDate());
    });
    AppDialogOptions options;
    options.maxWidth = 420;
    const QVariant result = co_await AppDialog::exec(context, b, options);
    // Any invalid result counts as cancelled and yields no day.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toDate();
}

}  // namespace ReportDialogs
