/*
 * Turns picked days, or the current time, into the local-time start and end of each report page's
 * query. Most ranges begin at atMidnight of a day.
 */
#include "providers/reports/report_periods.h"

namespace ReportPeriods {

DateTime atMidnight(const QDate& day) { return DateTime::local(day.year(), day.month(), day.day()); }

Range salesDefault(SalesReportType type, const DateTime& now) {
    const DateTime today = now.startOfDay();
    switch (type) {
    case SalesReportType::dailySummary:
        // This steps back weekday() - 1 days from today's 00:00. With weekday 3, the start is two
        // days before today.
        return {today.addDays(-(now.weekday() - 1)), now};
    case SalesReportType::weeklySummary:
        return {DateTime::local(now.year(), now.month(), 1), now};
    default:
        return {today, today};
    }
}

Range salesPicked(const QDate& first, const QDate& last) { return {atMidnight(first), atMidnight(last)}; }

// Adding 24 hours to an end at 00:00 reaches the next 00:00, so the last picked day is covered
// whole.
DateTime salesQueryEnd(const DateTime& periodEnd) { return periodEnd.addSecs(24 * 3600); }

Range expenses(const QDate& first, const QDate& last) { return {atMidnight(first), atMidnight(last).addSecs(86400)}; }

Range reconciliationDay(const QDate& day) { return {atMidnight(day), atMidnight(day).addSecs(24 * 3600)}; }

// A rolling 24 hours ending at now, not the calendar day.
Range profitsDefault(const DateTime& now) { return {now.addSecs(-86400), now}; }

Range profitsPicked(const QDate& first, const QDate& last) {
    return {atMidnight(first), DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59, 999)};
}

Range supplyDay(const DateTime& day) {
    const DateTime start = day.startOfDay();
    return {start, DateTime::local(start.year(), start.month(), start.day(), 23, 59, 59)};
}

}  // namespace ReportPeriods
