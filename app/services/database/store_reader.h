#pragma once
#include <QFuture>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "services/database/database_service.h"
#include "services/database/sales_query.h"
#include "services/database/sqlite_db.h"
#include "support/worker.h"

class Conversion;
class Expense;
class Sale;
class StockAdjustment;

// The report reads on a given connection: the store's own (DatabaseService's get... calls)
// or a worker's (readStoreOnWorker).
namespace StoreReads {
// Newest first, voided sales included; with details, the lines and payments in one query each.
QList<Sale> sales(SqliteDb& db, std::optional<int> limit, const SalesQuery& query);
std::vector<Expense> expenses(SqliteDb& db, std::optional<qint64> limit, const ExpenseQuery& filter);
QList<StockAdjustment> adjustments(SqliteDb& db, const AdjustmentQuery& query);
std::vector<Json> batchReport(SqliteDb& db, const DateTime& start, const DateTime& end);
double totalShrinkageCost(SqliteDb& db, const DateTime& start, const DateTime& end);
// A page of DatabaseService::getConversions.
QList<Conversion> conversions(SqliteDb& db, const std::optional<DateTime>& start, const std::optional<DateTime>& end,
                              const std::optional<ConversionPageEnd>& after);
}  // namespace StoreReads

std::mutex& storeFileMutex();  // database_service.cpp

// Runs fn(db) on a pool thread with a read-only connection of its own to the store file: for
// a read measured to hold the screens for more than a frame. fn must use only the db it is
// given; its result or exception reaches the future. The file lock keeps a restore from
// swapping the file under the read.
template <typename F>
QFuture<std::invoke_result_t<F, SqliteDb&>> readStoreOnWorker(F fn) {
    const QString path = DatabaseService::instance().database().path();
    return startOnWorker([path, fn = std::move(fn)]() mutable {
        std::lock_guard lock(storeFileMutex());
        SqliteDb db(path, SqliteDb::OpenMode::ReadOnly);
        // A long read walks pages all over the file: mapped, they are not copied in one by one.
        db.exec("PRAGMA mmap_size = 1073741824");
        return fn(db);
    });
}
