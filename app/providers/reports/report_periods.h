#pragma once
#include <QDate>
#include <QString>
#include <utility>

#include "models/enums.h"
#include "support/date_time.h"

// The date ranges the report pages hand to the store (both bounds inclusive).
namespace ReportPeriods {

using Range = std::pair<DateTime, DateTime>;

// A sales view's first period: the daily view from Monday 00:00 of this week, the weekly view
// from the first of this month, both to now; the others today 00:00 to today 00:00.
Range salesDefault(SalesReportType type, const DateTime& now);
// A picked sales period: both days at 00:00.
Range salesPicked(const QDate& first, const QDate& last);
// The sales query's end: a period ending on a day at 00:00 takes in that whole day.
DateTime salesQueryEnd(const DateTime& periodEnd);

// Expenses: the first day at 00:00 to 00:00 of the day after the last.
Range expenses(const QDate& first, const QDate& last);
// Reconciliation: the day at 00:00 to 24 hours later.
Range reconciliationDay(const QDate& day);
// Profits: the 24 hours before now until a range is picked; a picked range runs from its first
// day at 00:00:00.000 to its last day at 23:59:59.999.
Range profitsDefault(const DateTime& now);
Range profitsPicked(const QDate& first, const QDate& last);
// A supplier's supply day: 00:00:00.000 to 23:59:59.000.
Range supplyDay(const DateTime& day);

DateTime atMidnight(const QDate& day);

}  // namespace ReportPeriods
