/*
 * Shows two calendars, From and To, within the allowed bounds, and hands the chosen pair back
 * through the dialog host. Changing either selection pushes the other calendar along so the first
 * day never follows the last. refresh then rewrites the summary line, and markRange repaints the
 * range on both calendars; page turns and theme changes only repaint. pick opens the widget in an
 * AppDialog and awaits it, turning SAVE's two-date list into a Range and any other result into no
 * range.
 */
#include "widgets/date_range_picker.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/app_dialog.h"
#include "widgets/back_office_style.h"
#include "widgets/look.h"
#include "widgets/ui_kit.h"

DateRangePicker::DateRangePicker(QDate firstAllowed, QDate lastAllowed, std::optional<Range> initial, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    auto* title = new QLabel(QStringLiteral("Select date range"), this);
    Look::setFont(title, 18, true);
    column->addWidget(title);
    summary_ = new QLabel(this);
    Look::setKind(summary_, QStringLiteral("muted"));
    column->addWidget(summary_);
    auto* row = new QHBoxLayout;
    const auto calendar = [&](const QString& caption, QDate selected) {
        auto* box = new QVBoxLayout;
        auto* label = new QLabel(caption, this);
        Look::setFont(label, 0, true);
        box->addWidget(label);
        auto* c = new QCalendarWidget(this);
        UiKit::dressCalendar(c);
        c->setDateRange(firstAllowed, lastAllowed);
        c->setSelectedDate(selected);
        connect(c, &QCalendarWidget::currentPageChanged, this, [this] { markRange(); });
        box->addWidget(c);
        row->addLayout(box);
        return c;
    };
    // Without an initial range both calendars start on today, or on lastAllowed when today lies
    // past it.
    const QDate today = std::min(QDate::currentDate(), lastAllowed);
    from_ = calendar(QStringLiteral("From"), initial ? initial->first : today);
    to_ = calendar(QStringLiteral("To"), initial ? initial->second : today);
    column->addLayout(row);
    connect(from_, &QCalendarWidget::selectionChanged, this, [this] {
        // Moving From past To drags To along to the same day; that change fires To's own handler,
        // which finds the order kept and only refreshes again.
        if (to_->selectedDate() < from_->selectedDate()) to_->setSelectedDate(from_->selectedDate());
        refresh();
    });
    connect(to_, &QCalendarWidget::selectionChanged, this, [this] {
        if (to_->selectedDate() < from_->selectedDate()) from_->setSelectedDate(to_->selectedDate());
        refresh();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = BoStyle::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), this);
    auto* ok = BoStyle::button(QStringLiteral("SAVE"), QStringLiteral("primary"), this);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (auto* d = AppDialog::of(this)) d->done();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // pick reads this two-date list back; any other result, such as the one CANCEL produces,
        // means no range.
        if (auto* d = AppDialog::of(this)) d->done(QVariant::fromValue(QList<QDate>{range().first, range().second}));
    });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // A theme change alters the colour roles, so the marks are redrawn with the new primary and
    // selection colours.
    connect(&Look::instance(), &Look::changed, this, [this] { markRange(); });
    refresh();
}

DateRangePicker::Range DateRangePicker::range() const { return {from_->selectedDate(), to_->selectedDate()}; }

void DateRangePicker::refresh() {
    summary_->setText(QStringLiteral("%1 – %2").arg(from_->selectedDate().toString(QStringLiteral("MMM d, yyyy")),
                                                    to_->selectedDate().toString(QStringLiteral("MMM d, yyyy"))));
    markRange();
}

// Both calendars show the whole range: its first and last day filled, the days between tinted.
// A calendar's own selection marks one day only, and none until it was clicked once the
// dialog stood on the screen.
void DateRangePicker::markRange() {
    const ColourRoles& r = Look::roles();
    const auto [first, last] = range();
    for (QCalendarWidget* c : {from_, to_}) {
        // Old marks are cleared first, so days left behind by a shrunk range or a turned page lose
        // their tint.
        UiKit::clearCalendarMarks(c);
        // Only the days of the page shown (with the next and last months' edges) are marked:
        // a range can run over years.
        const QDate shown(c->yearShown(), c->monthShown(), 1);
        // Marking covers the seven days before the shown month's first day through the fourteenth
        // day of the next month, clipped to the range, so a range spanning years paints only a few
        // dozen days.
        const QDate from = std::max(first, shown.addDays(-7));
        const QDate to = std::min(last, shown.addMonths(1).addDays(14));
        // When the range lies wholly off this page, from exceeds to and nothing is marked; isValid
        // stops the walk if addDays leaves the valid dates.
        for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1)) {
            QTextCharFormat f;
            // Both ends get the primary fill; a one-day range has first equal to last and shows a
            // single filled day.
            const bool end = d == first || d == last;
            f.setBackground(end ? r.primary : r.selection);
            f.setForeground(end ? r.onPrimary : r.onSelection);
            c->setDateTextFormat(d, f);
        }
    }
}

QCoro::Task<std::optional<DateRangePicker::Range>> DateRangePicker::pick(QWidget* context, QDate firstAllowed,
                                                                         QDate lastAllowed,
                                                                         std::optional<Range> initial) {
    AppDialogOptions options;
    options.maxWidth = 680;
    const QVariant result =
        co_await AppDialog::exec(context, new DateRangePicker(firstAllowed, lastAllowed, initial), options);
    const auto days = result.value<QList<QDate>>();
    // Only a list of exactly two dates counts as a choice, so a dialog closed without SAVE gives
    // nullopt.
    if (days.size() != 2) co_return std::nullopt;
    co_return Range{days[0], days[1]};
}
