// Synchronisation bookkeeping: rows not yet uploaded (isSynced 0), their counts, and
// marking uploaded rows. Table names come only from the fixed lists below.
#include <algorithm>
#include <mutex>

#include "services/database/database_service.h"
#include "support/worker.h"

namespace {
// Returns a pointer into the list itself, so the name later spliced into SQL is the list's own
// string, never the caller's text. Returns null when the name is not listed.
const std::string* knownTable(const std::vector<std::string>& list, const QString& name) {
    const std::string n = str(name);
    const auto it = std::find(list.begin(), list.end(), n);
    return it == list.end() ? nullptr : &*it;
}

// Resolves a module name against syncedTables and throws AppError for any other name.
const std::string& syncedTable(const QString& name) {
    const std::string* t = knownTable(DatabaseService::syncedTables(), name);
    if (!t) throw AppError(QStringLiteral("Unknown module: ") + name);
    return *t;
}

std::string countSql(const std::string& table) {
    return "SELECT COUNT(*) as cnt FROM " + table + " WHERE isSynced = 0";
}
}  // namespace

// The 18 tables whose pending rows can be fetched or marked by module name.
const std::vector<std::string>& DatabaseService::syncedTables() {
    static const std::vector<std::string> tables = {
        "categories",      "items",          "sales",           "suppliers",  "stock_adjustments", "cashiers",
        "members",         "expenses",       "payment_methods", "stock_requests", "audit_logs",     "label_templates",
        "conversions",     "member_transactions", "item_components", "recipes", "value_additions", "conversion_templates"};
    return tables;
}

// The 13 tables summed for the pending counts, a subset of syncedTables.
const std::vector<std::string>& DatabaseService::countedTables() {
    static const std::vector<std::string> tables = {
        "categories", "items",      "sales",           "suppliers",   "stock_adjustments", "cashiers",           "members",
        "expenses",   "stock_requests", "audit_logs",  "payment_methods", "conversions",   "member_transactions"};
    return tables;
}

// At most kSyncBatchSize pending rows of one table. An unknown name still throws, because it is
// resolved before the try.
std::vector<Json> DatabaseService::getUnsyncedRecords(const QString& table) {
    const std::string& t = syncedTable(table);
    SqliteDb& db = database();
    try {
        return db.query("SELECT * FROM " + t + " WHERE isSynced = 0 LIMIT " + std::to_string(kSyncBatchSize));
    } catch (const SqliteError&) {
        // The table (or its flag) does not exist yet, e.g. production tables before the first load.
        return {};
    }
}

// Sets the flag on one row, so later getUnsyncedRecords calls leave it out.
void DatabaseService::markAsSynced(const QString& table, qint64 id) {
    const std::string& t = syncedTable(table);
    database().execute("UPDATE " + t + " SET isSynced = 1 WHERE id = ?", {id});
}

namespace {
// Sums the pending rows of every counted table on the given connection.
qint64 countUnsynced(SqliteDb& db) {
    qint64 total = 0;
    for (const auto& t : DatabaseService::countedTables()) {
        try {
            total += db.queryValue(countSql(t)).get<qint64>();
        } catch (const std::exception&) {
            // A table that cannot be counted adds nothing.
        }
    }
    return total;
}
}  // namespace

std::mutex& storeFileMutex();  // database_service.cpp

qint64 DatabaseService::getUnsyncedCount() { return countUnsynced(database()); }

// Copies the path so the worker opens its own read-only connection, since a SqliteDb is used only
// from the thread that opened it.
QFuture<qint64> DatabaseService::getUnsyncedCountInBackground() {
    const QString path = database().path();
    return startOnWorker([path] {
        // Held while the connection is open, so a restore never swaps the file under it.
        std::lock_guard lock(storeFileMutex());
        SqliteDb db(path, SqliteDb::OpenMode::ReadOnly);
        return countUnsynced(db);
    });
}

// Every counted table gets a key, with 0 when its count fails, so callers can read any module
// without checking for absence.
Json DatabaseService::getUnsyncedCountsByModule() {
    SqliteDb& db = database();
    Json counts = Json::object();
    for (const auto& t : countedTables()) {
        qint64 n = 0;
        try {
            n = db.queryValue(countSql(t)).get<qint64>();
        } catch (const std::exception&) {
            n = 0;
        }
        counts[t] = n;
    }
    return counts;
}
