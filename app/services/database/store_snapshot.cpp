#include "services/database/store_snapshot.h"

#include <sqlite3.h>

#include <QDebug>
#include <QFileInfo>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "services/database/database_service.h"
#include "services/database/sqlite_db.h"

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString& p) { return fs::path(p.toStdString()); }

void removeQuietly(const QString& p) {
    std::error_code ec;
    fs::remove(pathOf(p), ec);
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

// A read-only connection that the file's contents cannot use to harm anything.
void makeDefensive(SqliteDb& db) { sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr); }

AppError invalidFile() { return AppError(QStringLiteral("Invalid database file.")); }

}  // namespace

void StoreSnapshot::write(const QString& storePath, const QString& target) {
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);
    const QString temp = target + QStringLiteral(".tmp");
    removeQuietly(temp);
    try {
        SqliteDb source(storePath, SqliteDb::OpenMode::ReadOnly);
        try {
            source.execute("VACUUM INTO ?", {temp});
        } catch (const SqliteError&) {
            removeQuietly(temp);
            copyWithBackupApi(source, temp);
        }
        source.close();
        std::error_code ec;
        fs::rename(pathOf(temp), pathOf(target), ec);
        if (ec) throw AppError(QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + QString::fromStdString(ec.message()));
    } catch (...) {
        removeQuietly(temp);
        throw;
    }
}

bool StoreSnapshot::isRestorable(const QString& path) {
    try {
        if (!QFileInfo(path).isFile()) return false;
        SqliteDb db(path, SqliteDb::OpenMode::ReadOnly);
        makeDefensive(db);
        const auto check = db.query("PRAGMA quick_check");
        if (check.size() != 1 || check.front().begin().value() != "ok") return false;
        return hasItemsAndNoCode(db);
    } catch (...) {
        return false;
    }
}

void StoreSnapshot::copyForRestore(const QString& chosen, const QString& target) {
    if (!isRestorable(chosen)) throw invalidFile();
    removeQuietly(target);
    try {
        {
            SqliteDb source(chosen, SqliteDb::OpenMode::ReadOnly);
            makeDefensive(source);
            copyWithBackupApi(source, target);
        }
        SqliteDb copy(target, SqliteDb::OpenMode::ReadWrite);
        makeDefensive(copy);
        // Every page and every index entry: a file cut inside its last page passes the quick
        // check, while an index then misses rows that later reads and writes trip over.
        const auto integrity = copy.query("PRAGMA integrity_check");
        if (integrity.size() != 1 || integrity.front().begin().value() != "ok") {
            qWarning().noquote() << QStringLiteral("Restore refused: ") + (integrity.empty() ? QString() : dumpJson(integrity.front()));
            throw invalidFile();
        }
        // What was checked is what was copied, unless the file changed in between.
        if (!hasItemsAndNoCode(copy)) throw invalidFile();
        // A file without a version is no store of ours (the create step would clash with it).
        if (copy.userVersion() == 0) throw invalidFile();
        // Upgraded here, where a failure costs nothing, then held against our own layout: a file
        // of another program, or one carrying someone else's indexes, would fail every sale after.
        DatabaseService::prepareSchema(copy);
        DatabaseService::ensureItemSearch(copy);
        QString why;
        if (!DatabaseService::hasStoreLayout(copy, &why)) {
            qWarning().noquote() << QStringLiteral("Restore refused: ") + why;
            throw invalidFile();
        }
    } catch (...) {
        removeQuietly(target);
        removeQuietly(target + QStringLiteral("-journal"));
        throw;
    }
}

void StoreSnapshot::copyWithBackupApi(SqliteDb& source, const QString& target) {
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
