#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "models/item.h"
#include "models/stock_adjustment.h"
#include "support/date_time.h"

// The exports and printouts of the stock pages, and the date ranges they hand to the store.
namespace StockReports {

using QtyFormat = std::function<QString(double)>;

// Whole numbers without decimals, else three decimals with trailing zeros dropped.
QString csvNumber(double value);
// "yyyy-MM-dd HH:mm:ss.mmm", three further digits when the microseconds are not zero.
QString csvDateTime(const DateTime& dateTime);
// The "stock_adjustments" export: the header line and one line per movement, unquoted.
QString adjustmentsCsv(const QList<StockAdjustment>& adjustments);

struct Table {
    std::vector<QStringList> rows;
    QStringList headers;
    QString title;
    std::vector<int> colWidths;
};
Table adjustmentsTable(const QList<StockAdjustment>& adjustments, const QtyFormat& formatQty);
// The loaded items in their loaded order, service items included.
Table stockBalancesTable(const QList<Item>& items, const QtyFormat& formatQty, const QString& governanceMode);

// The adjustments range: the first day at 00:00 to the day after the last at 00:00.
std::pair<DateTime, DateTime> adjustmentsRange(const QDate& first, const QDate& last);
// The audit range: the first day at 00:00 to the very end of the last day.
std::pair<DateTime, DateTime> auditRange(const QDate& first, const QDate& last);

// Stock figure colour rule of the stock list: 5 or more is healthy.
inline bool isHealthyStock(double quantity) { return quantity >= 5; }

}  // namespace StockReports
