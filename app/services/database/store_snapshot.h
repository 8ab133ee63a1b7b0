#pragma once
#include <QString>

class SqliteDb;

// Whole-file copies of a store, made on a connection of their own so that they can run on a
// worker thread while the main connection goes on: the daily backup file and the checked copy
// that a restore puts in place of the store.
class StoreSnapshot {
public:
    // Writes a consistent snapshot of the committed store into target through a temporary file
    // beside it, so an earlier file of that name stays until the new one is complete. One
    // snapshot is written at a time.
    static void write(const QString& storePath, const QString& target);

    // A file we may restore: SQLite opens it read-only, its quick check is "ok", it has an "items"
    // table and holds no views and no triggers but the item search's own. Never throws.
    static bool isRestorable(const QString& path);
    // Checks the chosen file and copies it to target, where it is upgraded and must then hold
    // the store's layout (DatabaseService::hasStoreLayout); AppError "Invalid database file."
    // otherwise. target is removed on any failure.
    static void copyForRestore(const QString& chosen, const QString& target);

    // A page-by-page copy through SQLite: it carries committed changes still in the source's
    // write-ahead log, which a plain file copy misses. The copy is in rollback-journal mode.
    static void copyWithBackupApi(SqliteDb& source, const QString& target);
};
