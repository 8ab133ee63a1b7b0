/*
 * Builds the stock pages' CSV export and printable tables from loaded adjustments and items, and
 * the date spans used to query them. CSV numbers go through quantityText and dates through
 * csvDateTime; the tables use the caller's quantity formatter instead.
 */
#include "providers/backoffice/stock_reports.h"

#include "providers/backoffice/item_form_state.h"
#include "support/csv_text.h"

namespace StockReports {

QString csvNumber(double value) { return quantityText(value); }

QString csvDateTime(const DateTime& dateTime) {
    QString text = dateTime.format(QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS"));
    // Microseconds are appended only when non-zero, padded to three digits, so 6 becomes "006"
    // after the milliseconds.
    if (dateTime.microsecond() != 0) text += QStringLiteral("%1").arg(dateTime.microsecond(), 3, 10, QLatin1Char('0'));
    return text;
}

QString adjustmentsCsv(const QList<StockAdjustment>& adjustments) {
    QString csv = QStringLiteral("Item,Quantity,Reason,Before,After,Date,Supplier\n");
    for (const auto& a : adjustments) {
        // The After column is derived rather than stored: before 10 with quantity -3 gives 7.
        csv += csvRow({a.itemName, CsvCell::number(csvNumber(a.quantity)), a.reason,
                       CsvCell::number(csvNumber(a.balanceBefore)),
                       CsvCell::number(csvNumber(a.balanceBefore + a.quantity)), csvDateTime(a.dateTime),
                       a.supplierName.value_or(QString())}) +
               QLatin1Char('\n');
    }
    return csv;
}

Table adjustmentsTable(const QList<StockAdjustment>& adjustments, const QtyFormat& formatQty) {
    Table t;
    t.headers = {QStringLiteral("ITEM"), QStringLiteral("QTY"), QStringLiteral("DATE")};
    t.title = QStringLiteral("STOCK ADJUSTMENTS");
    t.colWidths = {6, 3, 3};
    for (const auto& a : adjustments)
        t.rows.push_back({a.itemName, (a.quantity > 0 ? QStringLiteral("+") : QString()) + formatQty(a.quantity),
                          a.dateTime.format(QStringLiteral("MM/dd"))});
    return t;
}

Table stockBalancesTable(const QList<Item>& items, const QtyFormat& formatQty, const QString& governanceMode) {
    Table t;
    t.headers = {QStringLiteral("ITEM"), QStringLiteral("QTY")};
    t.title = governanceMode == QLatin1String("unified") ? QStringLiteral("BRANCH STOCK BALANCES")
                                                         : QStringLiteral("STOCK BALANCES");
    t.colWidths = {9, 3};
    for (const auto& item : items) t.rows.push_back({item.name, formatQty(item.stockQuantity)});
    return t;
}

std::pair<DateTime, DateTime> adjustmentsRange(const QDate& first, const QDate& last) {
    const DateTime start = DateTime::local(first.year(), first.month(), first.day());
    // The end is the midnight after the last day, so a range whose first and last day are the same
    // spans that day's 00:00 to the next day's 00:00.
    const DateTime end = DateTime::local(last.year(), last.month(), last.day()).addDays(1);
    return {start, end};
}

std::pair<DateTime, DateTime> auditRange(const QDate& first, const QDate& last) {
    const DateTime start = DateTime::local(first.year(), first.month(), first.day());
    // Unlike adjustmentsRange, the end falls inside the last day instead of at the next midnight.
    const DateTime end = DateTime::local(last.year(), last.month(), last.day(), 23, 59, 59, 999, 999);
    return {start, end};
}

}  // namespace StockReports
