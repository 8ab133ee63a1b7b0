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

// The workers' read-only connections to the store file, kept open between reads (slot 0 for
// a read, 1 for a second connection the same read works on meanwhile): a connection opened
// afresh maps the file afresh, and faulting a long read's pages in again cost it some 50 ms.
// A connection is opened again when the file at the path is another one (a restore). Use and
// drop them only while holding storeFileMutex().
constexpr int kStoreReaderSlots = 2;
SqliteDb& storeReader(const QString& path, int slot = 0);
void dropStoreReaders();

// Runs fn(db) on the background lane with a read-only connection of its own to the store
// file: for a read measured to hold the screens for more than a frame. fn must use only the db
// it is given; its result or exception reaches the future. The file lock keeps a restore from
// swapping the file under the read.
template <typename F>
QFuture<std::invoke_result_t<F, SqliteDb&>> readStoreOnWorker(F fn) {
    const QString path = DatabaseService::instance().database().path();
    return startInBackground([path, fn = std::move(fn)]() mutable {
        std::lock_guard lock(storeFileMutex());
        try {
            SqliteDb& db = storeReader(path);
            auto result = fn(db);
            // A kept connection left in a transaction would hold its snapshot, and with it the
            // log's checkpoints, until the next read.
            if (db.inTransaction()) dropStoreReaders();
            return result;
        } catch (...) {
            // Whatever went wrong, the next read starts on a connection of its own.
            dropStoreReaders();
            throw;
        }
    });
}
