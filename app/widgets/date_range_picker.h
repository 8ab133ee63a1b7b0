/*
 * Declares the two-calendar range picker. pick is the usual entry, while the constructor and the
 * calendar and range accessors expose the widget itself. from_, to_ and summary_ are all set in
 * the constructor before refresh first reads them.
 */
#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <optional>
#include <utility>

class QCalendarWidget;
class QLabel;

// Picks a first and a last day between two bounds; gives none when cancelled.
class DateRangePicker : public QWidget {
    Q_OBJECT
public:
    using Range = std::pair<QDate, QDate>;
    DateRangePicker(QDate firstAllowed, QDate lastAllowed, std::optional<Range> initial, QWidget* parent = nullptr);
    static QCoro::Task<std::optional<Range>> pick(QWidget* context, QDate firstAllowed, QDate lastAllowed,
                                                  std::optional<Range> initial = std::nullopt);

    QCalendarWidget* fromCalendar() const { return from_; }
    QCalendarWidget* toCalendar() const { return to_; }
    Range range() const;

private:
    void refresh();
    void markRange();
    QCalendarWidget* from_;
    QCalendarWidget* to_;
    QLabel* summary_;
};
