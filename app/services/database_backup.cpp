#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "services/database_service.h"
#include "support/clock.h"

namespace fs = std::filesystem;

namespace {

// The tables of transactional history, in the order they are emptied.
const char* const kTransactionTables[] = {
    "sales",          "sale_items",          "sale_payments", "sale_item_batch_links", "stock_batches",
    "stock_adjustments", "stock_requests",   "stock_request_items", "expenses", "audit_logs",
    "hardware_logs",  "conversions",         "conversion_outputs"};

fs::path pathOf(const QString& p) { return fs::path(p.toStdString()); }

[[noreturn]] void fileError(const QString& what, const std::error_code& ec) {
    throw AppError(what + QStringLiteral(": ") + QString::fromStdString(ec.message()));
}

void removeQuietly(const QString& p) {
    std::error_code ec;
    fs::remove(pathOf(p), ec);
}

// A page-by-page copy through SQLite, so committed changes still in the source's write-ahead
// log are included. The copy is left in rollback-journal mode, like a VACUUM INTO snapshot.
void copyWithBackupApi(SqliteDb& source, const QString& target) {
    SqliteDb dest(target, SqliteDb::OpenMode::ReadWriteCreate);
    sqlite3_backup* backup = sqlite3_backup_init(dest.handle(), "main", source.handle(), "main");
    if (!backup) {
        throw SqliteError(QString::fromUtf8(sqlite3_errmsg(dest.handle())), sqlite3_extended_errcode(dest.handle()));
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw SqliteError(QString::fromUtf8(sqlite3_errstr(rc)), rc);
    dest.exec("PRAGMA journal_mode=DELETE");
    dest.close();
}

// What a store file of ours never holds: code that would run on its own inside our connection,
// apart from the item search triggers this program writes itself (compared text for text).
bool hasItemsAndNoCode(SqliteDb& db) {
    if (!db.queryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'items'")) return false;
    for (const auto& row : db.query("SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view')")) {
        if (row["type"] != "trigger" || !row["sql"].is_string() ||
            !DatabaseService::isItemSearchTrigger(row["name"].get<std::string>(), row["sql"].get<std::string>()))
            return false;
    }
    return true;
}

}  // namespace

// ---- Backup ----

QString DatabaseService::backupDatabase(const QString& folder) {
    SqliteDb& db = database();
    const QString name = QStringLiteral("Kalvoro_Backup_") + Clock::instance().now().format(QStringLiteral("yyyyMMdd")) +
                         QStringLiteral(".db");
    const QString target = QDir(folder).filePath(name);
    std::error_code ec;
    fs::create_directories(pathOf(folder), ec);
    if (ec) fileError(QStringLiteral("Cannot create the folder ") + folder, ec);

    // The day's earlier backup stays until the new one is complete.
    const QString temp = target + QStringLiteral(".tmp");
    removeQuietly(temp);
    try {
        try {
            db.execute("VACUUM INTO ?", {temp});
        } catch (const SqliteError&) {
            // A connection of its own reads the committed state, whatever this one is doing.
            removeQuietly(temp);
            SqliteDb source(db.path(), SqliteDb::OpenMode::ReadOnly);
            copyWithBackupApi(source, temp);
        }
        fs::rename(pathOf(temp), pathOf(target), ec);
        if (ec) fileError(QStringLiteral("Cannot write ") + target, ec);
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
    return target;
}

// ---- Restore ----

bool DatabaseService::isValidDatabase(const QString& path) {
    try {
        if (!QFileInfo(path).isFile()) return false;
        SqliteDb db(path, SqliteDb::OpenMode::ReadOnly);
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        const auto check = db.query("PRAGMA quick_check");
        if (check.size() != 1 || check.front().begin().value() != "ok") return false;
        return hasItemsAndNoCode(db);
    } catch (...) {
        return false;
    }
}

void DatabaseService::restoreDatabase(const QString& path) {
    const AppError invalid(QStringLiteral("Invalid database file."));
    if (!isValidDatabase(path)) throw invalid;

    const QString store = _databasePath();
    const QString temp = store + QStringLiteral(".restore");
    const QString aside = store + QStringLiteral(".pre-restore");
    removeQuietly(temp);
    try {
        SqliteDb source(path, SqliteDb::OpenMode::ReadOnly);
        sqlite3_db_config(source.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        copyWithBackupApi(source, temp);
        SqliteDb copy(temp, SqliteDb::OpenMode::ReadOnly);
        if (!hasItemsAndNoCode(copy)) throw invalid;
    } catch (...) {
        removeQuietly(temp);
        throw;
    }

    // From here the live store is closed; every way out leaves it open again.
    if (openConnection_ && openConnection_->isOpen()) {
        try {
            openConnection_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const std::exception&) {
        }
    }
    openConnection_.reset();
    removeQuietly(store + QStringLiteral("-wal"));
    removeQuietly(store + QStringLiteral("-shm"));

    // Keep the old store under a second name until the restored one has opened.
    std::error_code ec;
    removeQuietly(aside);
    bool kept = true;
    if (fs::exists(pathOf(store))) {
        fs::create_hard_link(pathOf(store), pathOf(aside), ec);
        if (ec) {
            ec.clear();
            kept = fs::copy_file(pathOf(store), pathOf(aside), ec) && !ec;
        }
    }
    if (kept) fs::rename(pathOf(temp), pathOf(store), ec);
    if (!kept || ec) {
        const std::error_code failure = ec;
        removeQuietly(temp);
        removeQuietly(aside);
        database();
        fileError(QStringLiteral("Cannot replace ") + store, failure);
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
    removeQuietly(aside);
}

// ---- Purges ----

void DatabaseService::clearTransactions() {
    transaction([](SqliteDb& db) {
        for (const char* table : kTransactionTables) db.execute(std::string("DELETE FROM ") + SqliteDb::identifier(table));
        db.execute("UPDATE items SET stockQuantity = 0, isSynced = 0");
        for (const char* table : kTransactionTables) db.execute("DELETE FROM sqlite_sequence WHERE name = ?", {table});
    });
}

void DatabaseService::clearHardwareLogs() { database().execute("DELETE FROM hardware_logs"); }

void DatabaseService::clearLocalCatalog() {
    try {
        SqliteDb& db = database();
        // Nothing that names an item may cascade or block: history stays as it is.
        db.exec("PRAGMA foreign_keys = OFF");
        try {
            transaction([](SqliteDb& tx) {
                tx.execute("DELETE FROM items");
                tx.execute("DELETE FROM categories");
                tx.execute("INSERT INTO categories (id, name, isSynced) VALUES (1, 'General', 1)");
            });
        } catch (...) {
            db.exec("PRAGMA foreign_keys = ON");
            throw;
        }
        db.exec("PRAGMA foreign_keys = ON");
    } catch (const std::exception& e) {
        _logError(QStringLiteral("CLEAR_CATALOG"), errorText(e), QStringLiteral("DatabaseService.clearLocalCatalog"));
        throw;
    }
}
