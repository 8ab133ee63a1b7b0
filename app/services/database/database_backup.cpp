// Backup, restore and the purges. On the benchmark store each of the heavy ones takes far longer
// than a frame, so their work runs on a worker thread with a connection of its own; only the
// swap of the restored file happens on the caller's thread.
#include <QDebug>
#include <QDir>
#include <QRandomGenerator>
#include <QThreadPool>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>

#include "services/database/database_service.h"
#include "services/database/store_reader.h"
#include "services/database/store_snapshot.h"
#include "support/clock.h"
#include "support/worker.h"

namespace fs = std::filesystem;

namespace {

// The tables of transactional history.
const char* const kTransactionTables[] = {
    "sales",         "sale_items",         "sale_payments",       "sale_item_batch_links", "stock_batches",
    "stock_adjustments", "stock_requests", "stock_request_items", "expenses",              "audit_logs",
    "hardware_logs", "conversions",        "conversion_outputs"};

fs::path pathOf(const QString& p) { return fs::path(p.toStdString()); }

void removeQuietly(const QString& p) {
    std::error_code ec;
    fs::remove(pathOf(p), ec);
}

// A writing connection of the worker's own. Foreign keys stay off on it: each purge deletes
// whole families of rows, and with enforcement off SQLite empties a table at once instead of
// row by row (seconds on a large store).
void runPurge(const QString& storePath, const std::function<void(SqliteDb&)>& body) {
    SqliteDb db(storePath, SqliteDb::OpenMode::ReadWrite);
    db.exec("PRAGMA foreign_keys = OFF");
    db.exec("PRAGMA synchronous=NORMAL");
    SqliteTransaction tx(db);
    body(db);
    tx.commit();
}

// The M-Pesa prompts the till kept say what is waiting on customers' phones, which no backup
// knows: the restored copy takes the live store's rows in place of its own, ids and all, since
// the till holds those ids. The sequence is carried too, so no id once given comes back.
void carryMpesaPrompts(SqliteDb& live, const QString& copy) {
    const std::vector<Json> rows = live.query("SELECT * FROM mpesa_prompts ORDER BY id");
    const Json lastId = live.queryValue("SELECT seq FROM sqlite_sequence WHERE name = 'mpesa_prompts'");
    SqliteDb db(copy, SqliteDb::OpenMode::ReadWrite);
    SqliteTransaction tx(db);
    db.execute("DELETE FROM mpesa_prompts");
    for (const Json& row : rows) db.insert("mpesa_prompts", row);
    if (lastId.is_number_integer()) {
        if (db.execute("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = 'mpesa_prompts'", {SqlValue(lastId)})
                .changes == 0)
            db.execute("INSERT INTO sqlite_sequence (name, seq) VALUES ('mpesa_prompts', ?)", {SqlValue(lastId)});
    }
    tx.commit();
}

}  // namespace

// ---- Backup ----

QCoro::Task<QString> DatabaseService::backupDatabase(QString folder) {
    const QString store = database().path();
    const QString name = QStringLiteral("Kalvoro_Backup_") + Clock::instance().now().format(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral(".db");
    const QString target = QDir(folder).filePath(name);
    // Named, not temporaries, in the awaited expression: g++ 12 destroys such temporaries twice.
    auto work = [store, folder, target] {
        std::error_code ec;
        fs::create_directories(pathOf(folder), ec);
        if (ec) {
            throw AppError(QStringLiteral("Cannot create the folder ") + folder + QStringLiteral(": ") +
                           QString::fromStdString(ec.message()));
        }
        StoreSnapshot::write(store, target);
        return target;
    };
    QCoro::Task<QString> task = runOnWorker(std::move(work));
    const QString written = co_await std::move(task);
    co_return written;
}

// ---- Restore ----

bool DatabaseService::isValidDatabase(const QString& path) { return StoreSnapshot::isRestorable(path); }

QCoro::Task<> DatabaseService::restoreDatabase(QString path) {
    const QString store = _databasePath();
    const QString copy = store + QStringLiteral(".restore-") + QString::number(QRandomGenerator::global()->generate(), 16);
    auto work = [path, copy] { StoreSnapshot::copyForRestore(path, copy); };
    QCoro::Task<> task = runOnWorker(std::move(work));
    co_await std::move(task);
    _putRestoredCopyInPlace(store, copy);
}

void DatabaseService::_putRestoredCopyInPlace(const QString& store, const QString& copy) {
    // No checkpoint or worker read may hold the files while they are swapped.
    std::lock_guard lock(storeFileMutex());
    dropStoreReaders();
    // The old store's last commits may sit in its "-wal" file, which goes below; they must be in
    // the main file first, since that file is what comes back if the restored one does not open.
    // When they cannot be moved there, or the kept M-Pesa prompts cannot be carried over,
    // nothing is touched.
    if (openConnection_ && openConnection_->isOpen()) {
        QString reason;
        try {
            const auto row = openConnection_->queryOne("PRAGMA wal_checkpoint(TRUNCATE)");
            if (row && !row->empty() && row->begin()->is_number_integer() && row->begin()->get<qint64>() != 0)
                reason = QStringLiteral("the store is in use");
            else
                carryMpesaPrompts(*openConnection_, copy);
        } catch (const std::exception& e) {
            reason = errorText(e);
        }
        if (!reason.isNull()) {
            removeQuietly(copy);
            removeQuietly(copy + QStringLiteral("-journal"));
            throw AppError(QStringLiteral("Restore stopped: the current data could not be saved first (") + reason +
                           QStringLiteral("). Nothing was changed."));
        }
    }
    // The hub's served requests are no part of the shop's data: the restored file keeps those of
    // the live store, so a request caught in the last minutes is not new again after the restore.
    std::vector<Json> served;
    if (openConnection_ && openConnection_->isOpen()) {
        try {
            served = openConnection_->query("SELECT signature, validUntil FROM hub_served_requests");
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Served hub requests not read before the restore: ") + errorText(e);
        }
    }
    // From here the live store is closed; every way out leaves a store open again.
    openConnection_.reset();
    removeQuietly(store + QStringLiteral("-wal"));
    removeQuietly(store + QStringLiteral("-shm"));

    // The old store stays under a second name until the restored one has opened.
    const QString aside = copy + QStringLiteral("-old");
    std::error_code ec;
    bool kept = true;
    if (fs::exists(pathOf(store))) {
        fs::create_hard_link(pathOf(store), pathOf(aside), ec);
        if (ec) {
            ec.clear();
            kept = fs::copy_file(pathOf(store), pathOf(aside), ec) && !ec;
        }
    }
    if (kept) fs::rename(pathOf(copy), pathOf(store), ec);
    if (!kept || ec) {
        const std::error_code failure = ec;
        removeQuietly(copy);
        removeQuietly(aside);
        database();
        throw AppError(QStringLiteral("Cannot replace ") + store + QStringLiteral(": ") +
                       QString::fromStdString(failure.message()));
    }

    try {
        database();
    } catch (...) {
        openConnection_.reset();
        removeQuietly(store + QStringLiteral("-wal"));
        removeQuietly(store + QStringLiteral("-shm"));
        if (fs::exists(pathOf(aside))) fs::rename(pathOf(aside), pathOf(store), ec);
        database();
        throw;
    }
    if (!served.empty()) {
        try {
            transaction([&](SqliteDb& db) {
                for (const Json& row : served)
                    db.execute("INSERT INTO hub_served_requests (signature, validUntil) VALUES (?, ?) ON CONFLICT "
                               "(signature) DO UPDATE SET validUntil = max(validUntil, excluded.validUntil)",
                               {SqlValue(row["signature"]), SqlValue(row["validUntil"])});
            });
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Served hub requests not kept over the restore: ") + errorText(e);
        }
    }
    // Freeing a large file takes longer than a frame; the name is this restore's own.
    QThreadPool::globalInstance()->start([aside] { removeQuietly(aside); });
}

// ---- Purges ----

QCoro::Task<> DatabaseService::clearTransactions() {
    const QString store = database().path();
    auto work = [store] {
        runPurge(store, [](SqliteDb& db) {
            // Nothing outside these tables names their rows, so emptying all of them leaves
            // no dangling key.
            for (const char* table : kTransactionTables)
                db.execute(std::string("DELETE FROM ") + SqliteDb::identifier(table));
            db.execute("UPDATE items SET stockQuantity = 0, isSynced = 0");
            for (const char* table : kTransactionTables)
                db.execute("DELETE FROM sqlite_sequence WHERE name = ?", {table});
        });
    };
    QCoro::Task<> task = runOnWorker(std::move(work));
    co_await std::move(task);
}

void DatabaseService::clearHardwareLogs() { database().execute("DELETE FROM hardware_logs"); }

QCoro::Task<> DatabaseService::clearLocalCatalog() {
    try {
        const QString store = database().path();
        // Nothing that names an item may cascade or block: history stays as it is.
        auto work = [store] {
            runPurge(store, [](SqliteDb& db) {
                db.execute("DELETE FROM items");
                db.execute("DELETE FROM categories");
                db.execute("INSERT INTO categories (id, name, isSynced) VALUES (1, 'General', 1)");
            });
        };
        QCoro::Task<> task = runOnWorker(std::move(work));
        co_await std::move(task);
    } catch (const std::exception& e) {
        _logError(QStringLiteral("CLEAR_CATALOG"), errorText(e), QStringLiteral("DatabaseService.clearLocalCatalog"));
        throw;
    }
}
