#include "services/database/database_service.h"

#include <sqlite3.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(Q_OS_UNIX) || defined(__unix__)
#include <sys/stat.h>
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/app_paths.h"
#include "services/database/store_reader.h"
#include "services/logger_service.h"

namespace {

std::unique_ptr<DatabaseService>& current() {
    static std::unique_ptr<DatabaseService> s;
    return s;
}

// How the logs write absent values and argument lists: null, or [a, b].
QString orNull(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }

QString argsText(const std::optional<Json>& args) {
    if (!args) return QStringLiteral("null");
    if (!args->is_array()) return SqlValue(*args).toText();
    QStringList items;
    for (const auto& a : *args) {
        if (a.is_boolean()) {
            items << (a.get<bool>() ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (a.is_structured()) {
            items << dumpJson(a);
        } else {
            items << SqlValue(a).toText();
        }
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

SqlParams paramsOf(const std::optional<Json>& args) { return args ? sqlParams(*args) : SqlParams{}; }

// What stands in for a stack trace: the operation and, for SQLite failures, the statement.
QString traceOf(const char* operation, const std::exception& e) {
    QString t = QLatin1String(operation);
    if (auto* s = dynamic_cast<const SqliteError*>(&e); s && !s->sql().empty())
        t += QStringLiteral(" | SQL: ") + qstr(s->sql());
    return t;
}

bool makeFolder(const QString& dir, QString* error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir.toStdString()), ec);
    if (!ec && QFileInfo(dir).isDir()) return true;
    if (error) *error = ec ? QString::fromStdString(ec.message()) : QStringLiteral("not a folder");
    return false;
}

// The log size (pages) past which a checkpoint is due: SQLite's own automatic threshold.
int checkpointPages = 1000;
// How long the store must go without a commit before the housekeeping runs. A checkpoint
// copying and syncing beside a run of sales, or an audit trim on this thread in the middle
// of one, stalled those sales by tens of milliseconds.
constexpr int kHousekeepingDelayMs = 1000;
// A log past this size (pages, about 40 MB) is checkpointed even while commits keep coming,
// so that a store that never pauses keeps its log bounded. Trims still wait for a pause.
int checkpointForcePages = 10000;
// Rounds of one checkpoint chasing the commits that come in while it copies, and the log
// growth (pages) during a round below which the rest is left to the store's connection.
constexpr int kCheckpointRounds = 8;
constexpr qint64 kCheckpointRestPages = 500;

// The store's last commit and its log size then, as the commit hook saw them (one store
// connection per process).
std::chrono::steady_clock::time_point lastCommitAt;
int walPagesAtLastCommit = 0;

// SQLite allocates and frees temporary page caches (IN lists, unions, sorts) many times per
// sale. With glibc's defaults the freed top of the heap went back to the system after each
// and was faulted in again: several milliseconds of every sale until some large free
// happened to raise glibc's thresholds. Freed memory up to 64 MB is kept for reuse, and
// blocks up to 32 MB (glibc's most) come from the heap rather than from their own mapping: a
// long period's report holds lists of several megabytes, and a mapping of their own was
// faulted in afresh, page by page, at every read.
void keepFreedHeapForReuse() {
#if defined(__GLIBC__)
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)done;
#endif
}

// Writes a checkpoint's copy out a megabyte at a time, resting twice as long as each part
// took. Left to one sync, the tens of megabytes of a busy second's copy went to the disk
// in one go, and the sales committing meanwhile waited behind it for their own sync (10-20 ms
// each, several in a row).
void writeOutPaced(const QString& path) {
#if defined(__linux__)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    constexpr off_t kPart = 1 << 20;
    for (off_t at = 0; at < size; at += kPart) {
        const auto started = std::chrono::steady_clock::now();
        if (::sync_file_range(fd, at, kPart,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            break;
        const auto took = std::chrono::steady_clock::now() - started;
        // A part with nothing to write costs microseconds: no rest.
        if (took > std::chrono::microseconds(200)) std::this_thread::sleep_for(took * 2);
    }
    ::close(fd);
#else
    (void)path;
#endif
}

// Writes what the connection's checkpoints copied into the store file to the disk. SQLite
// syncs the file only when a checkpoint has copied the whole log: a round overtaken by
// commits left its copy unsynced until the store's own connection completed the log, and
// that sync, with the copy of a whole forced checkpoint behind it, stalled a sale by some
// 60 ms.
void syncStoreFile(SqliteDb& db, const QString& path) {
    writeOutPaced(path);
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return;
    if (const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
        throw std::runtime_error(std::string("sync of the store file failed: ") + sqlite3_errstr(rc));
}

// Passive checkpoints on a connection of their own, each round's copy on the disk before the
// next round. What is committed while a round copies is left for the next one, so rounds
// chase the commits until a round finds (almost) nothing new. Yields whether the log was
// found wholly copied (the next commit then starts it again from its beginning).
bool copyLogIntoFile(const QString& path) {
    SqliteDb db(path, SqliteDb::OpenMode::ReadWrite);
    qint64 previousLog = -1;
    for (int r = 0; r < kCheckpointRounds; ++r) {
        const auto row = db.queryOne("PRAGMA wal_checkpoint(PASSIVE)");
        if (!row) return false;
        const qint64 log = row->value("log", qint64(-1));
        const qint64 copied = row->value("checkpointed", qint64(-2));
        if (log < 0) return false;  // the log was busy (another checkpoint)
        // No commit since the last round, whose copy was the whole log (and synced by SQLite),
        // or the log has started again already.
        if (copied == log && (log == previousLog || log < previousLog)) return true;
        syncStoreFile(db, path);
        // A reader still needs older frames, or little was committed since the last round:
        // another round would copy next to nothing.
        if (copied < log || log - previousLog < kCheckpointRestPages) return false;
        previousLog = log;
    }
    return false;
}

qint64 msSinceLastCommit() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastCommitAt).count();
}

}  // namespace

// Held by a checkpoint on its own connection, by a worker's read and by the file swap of a
// restore.
std::mutex& storeFileMutex() {
    static std::mutex m;
    return m;
}

namespace {

struct KeptReader {
    std::unique_ptr<SqliteDb> db;
    QString file;  // the file it opened: its path, and where it can be told, its device, inode and birth
};

struct KeptReaders {
    std::array<KeptReader, kStoreReaderSlots> each;
    // At exit, a read still running on a worker finishes first.
    ~KeptReaders() {
        std::lock_guard lock(storeFileMutex());
        for (KeptReader& kept : each) kept.db.reset();
    }
};

std::array<KeptReader, kStoreReaderSlots>& keptReaders() {
    static KeptReaders readers;
    return readers.each;
}

QString fileIdentity(const QString& path) {
#if defined(__linux__)
    // An inode number freed by a deleted store can come back for the next one: its birth time
    // tells them apart.
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &st) != 0)
        return QString();
    return path + QLatin1Char(':') + QString::number(st.stx_dev_major) + QLatin1Char(':') +
           QString::number(st.stx_dev_minor) + QLatin1Char(':') + QString::number(quint64(st.stx_ino)) +
           QLatin1Char(':') + QString::number(qint64(st.stx_btime.tv_sec)) + QLatin1Char('.') +
           QString::number(st.stx_btime.tv_nsec);
#elif defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    return path + QLatin1Char(':') + QString::number(quint64(st.st_dev)) + QLatin1Char(':') +
           QString::number(quint64(st.st_ino));
#else
    // Elsewhere an open file cannot be replaced; a restore drops the readers first anyway.
    return QFileInfo::exists(path) ? path : QString();
#endif
}

}  // namespace

SqliteDb& storeReader(const QString& path, int slot) {
    KeptReader& kept = keptReaders().at(size_t(slot));
    const QString file = fileIdentity(path);
    if (kept.db && (file.isEmpty() || file != kept.file)) kept.db.reset();
    if (!kept.db) {
        auto db = std::make_unique<SqliteDb>(path, SqliteDb::OpenMode::ReadOnly);
        // A long read walks pages all over the file: mapped, they are not copied in one by one.
        db->exec("PRAGMA mmap_size = 1073741824");
        kept.db = std::move(db);
        kept.file = file;
    }
    return *kept.db;
}

void dropStoreReaders() {
    for (KeptReader& kept : keptReaders()) {
        kept.db.reset();
        kept.file.clear();
    }
}

DatabaseService& DatabaseService::instance() {
    auto& s = current();
    if (!s) s.reset(new DatabaseService());
    return *s;
}

void DatabaseService::setCheckpointPagesForTests(int due, int forced) {
    checkpointPages = due;
    checkpointForcePages = forced;
}

void DatabaseService::resetForTests() {
    {
        std::lock_guard lock(storeFileMutex());
        dropStoreReaders();
    }
    // The object stays, so references held elsewhere remain valid; its state starts afresh.
    if (auto& s = current()) {
        const quint64 round = s->housekeepingRound_ + 1;
        *s = DatabaseService();
        s->housekeepingRound_ = round;
    }
}

// ---- Connection ----

SqliteDb& DatabaseService::database() {
    if (openConnection_ && openConnection_->isOpen()) return *openConnection_;
    openConnection_.reset();
    try {
        openConnection_ = _initDatabase();
    } catch (const std::exception& e) {
        _logError(QStringLiteral("GET_DATABASE"), errorText(e), traceOf("DatabaseService.database", e));
        throw;
    } catch (...) {
        _logError(QStringLiteral("GET_DATABASE"), QStringLiteral("unknown error"), QStringLiteral("DatabaseService.database"));
        throw;
    }
    return *openConnection_;
}

QString DatabaseService::_databasePath() {
    const QString first = AppPaths::storeDir();
    QString error;
    if (makeFolder(first, &error)) return first + QLatin1Char('/') + QLatin1String(kFileName);
    const QString fallback = AppPaths::storeFallbackDir();
    qDebug().noquote() << QStringLiteral("%1 directory creation failed (%2), falling back to %3...").arg(first, error, fallback);
    if (!makeFolder(fallback, &error)) {
        throw AppError(QStringLiteral("Cannot create the folder %1: %2").arg(fallback, error));
    }
    return fallback + QLatin1Char('/') + QLatin1String(kFileName);
}

void DatabaseService::moveFromOlderLocation(const QString& path) {
    const QString name = QLatin1String(kFileName);
    const QStringList older = {
        AppPaths::appSupportDir() + QStringLiteral("/.pos/") + name,
        AppPaths::documentsDir() + QStringLiteral("/.pos/") + name,
        AppPaths::documentsDir() + QStringLiteral("/KalvoroPOS/.pos/") + name,
    };
    try {
        namespace fs = std::filesystem;
        const fs::path target(path.toStdString());
        for (const QString& candidate : older) {
            const fs::path source(candidate.toStdString());
            if (QFileInfo(candidate).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) continue;
            if (!fs::exists(source)) continue;
            if (fs::exists(target)) return;
            fs::copy_file(source, target);
            // Committed changes may still sit in the write-ahead log of a file that was never closed.
            const fs::path sourceWal(source.string() + "-wal");
            if (fs::exists(sourceWal)) fs::copy_file(sourceWal, fs::path(target.string() + "-wal"), fs::copy_options::overwrite_existing);
            qDebug().noquote() << QStringLiteral("Database successfully auto-migrated from %1 to %2").arg(candidate, path);
            if (QFile::rename(candidate, candidate + QStringLiteral(".bak")) && QFile::exists(candidate + QStringLiteral("-wal")))
                QFile::rename(candidate + QStringLiteral("-wal"), candidate + QStringLiteral(".bak-wal"));
            return;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Windows comprehensive auto-migration error: ") + QString::fromUtf8(e.what());
    }
}

void DatabaseService::configureConnection(SqliteDb& db) {
    try {
        db.exec("PRAGMA foreign_keys = ON");
        db.exec("PRAGMA journal_mode=WAL");
        // FULL: a commit is on the disk before recordSale returns, so a sale whose receipt was
        // printed survives a power cut (NORMAL kept it only until the next checkpoint).
        db.exec("PRAGMA synchronous=FULL");
        // Reads of pages all over the file (the names of a reload's production records) map
        // them rather than copy them in one by one; writes still go through the log and its sync.
        db.exec("PRAGMA mmap_size = 1073741824");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("WAL mode not supported: ") + errorText(e);
    }
}

std::unique_ptr<SqliteDb> DatabaseService::_initDatabase() {
    const QString path = _databasePath();
    moveFromOlderLocation(path);
    keepFreedHeapForReuse();
    auto db = std::make_unique<SqliteDb>(path);
    configureConnection(*db);
    prepareSchema(*db);
    migratePreferencesToDatabase(*db);
    itemSearchReady_ = ensureItemSearch(*db);
    // Counts a closed program held back are folded with the first pause (a newer program's
    // file may lack the table).
    try {
        selectionsDue_ = db->queryValue("SELECT EXISTS (SELECT 1 FROM item_selections)") == 1;
    } catch (const std::exception&) {
        selectionsDue_ = false;
    }
    if (selectionsDue_) _scheduleHousekeeping();
    // Replaces the automatic checkpoint, which would run inside whichever commit crosses the
    // threshold (a sale's, with its fsync): the checkpoint runs off this thread instead.
    sqlite3_wal_hook(db->handle(), &DatabaseService::_onWalCommit, this);
    return db;
}

// ---- Housekeeping ----

int DatabaseService::_onWalCommit(void* self, sqlite3*, const char*, int pages) {
    lastCommitAt = std::chrono::steady_clock::now();
    walPagesAtLastCommit = pages;
    if (pages >= checkpointPages) {
        auto* service = static_cast<DatabaseService*>(self);
        service->checkpointDue_ = true;
        service->_scheduleHousekeeping();
    }
    return SQLITE_OK;
}

void DatabaseService::_scheduleHousekeeping() {
    if (housekeepingPending_) return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to come back to: the checkpoint starts now (it needs nothing of this
        // thread), a rotation runs with the next audit entry.
        if (checkpointDue_) _runHousekeeping();
        return;
    }
    housekeepingPending_ = true;
    const quint64 round = housekeepingRound_;
    QTimer::singleShot(kHousekeepingDelayMs, app, [this, round] {
        if (round != housekeepingRound_) return;  // the store was reset meanwhile
        housekeepingPending_ = false;
        if (msSinceLastCommit() < kHousekeepingDelayMs) {
            // Still busy: only a log past its bound is checkpointed now; the rest waits.
            if (walPagesAtLastCommit >= checkpointForcePages && checkpointDue_) {
                const bool rotation = std::exchange(rotationDue_, false);
                const bool selections = std::exchange(selectionsDue_, false);
                _runHousekeeping();
                rotationDue_ = rotation;
                selectionsDue_ = selections;
            }
            if (checkpointDue_ || rotationDue_ || selectionsDue_) _scheduleHousekeeping();
            return;
        }
        _runHousekeeping();
    });
}

void DatabaseService::_runHousekeeping() {
    if (selectionsDue_ && QCoreApplication::instance() && isOpen()) {
        selectionsDue_ = false;
        try {
            // A long run of sales is folded a part at each pause, so no fold holds the screen.
            if (foldItemSelections() >= kSelectionFoldLimit) {
                selectionsDue_ = true;
                _scheduleHousekeeping();
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "Selection counts not folded:" << errorText(e);
        }
    }
    if (rotationDue_ && QCoreApplication::instance()) {
        rotationDue_ = false;
        try {
            rotateAuditLogs();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Audit trail rotation failed:" << errorText(e);
        }
    }
    if (checkpointDue_ && isOpen()) {
        checkpointDue_ = false;
        const QString path = openConnection_->path();
        const quint64 round = housekeepingRound_;
        // Passive: it copies what no reader needs and never waits for the store's connection.
        QThreadPool::globalInstance()->start([path, round] {
            std::lock_guard lock(storeFileMutex());
            if (!QFileInfo::exists(path)) return;
            try {
                if (copyLogIntoFile(path)) return;
            } catch (const std::exception& e) {
                qWarning().noquote() << "Checkpoint failed:" << e.what();
                return;
            }
            // Commits never paused for a whole round. The last few frames are copied by the
            // store's own connection between two of its commits, so the log is then wholly
            // copied and the next commit starts it again from its beginning, over blocks the
            // file already has. Left to the rounds alone, sales coming faster than a round kept
            // the log growing (and every commit writing to new blocks) for as long as they kept
            // coming. The rounds' copy is on the disk already: this copies and syncs only the
            // frames of the last round's few commits.
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [round] {
                    DatabaseService& service = instance();
                    if (round != service.housekeepingRound_ || !service.isOpen()) return;
                    try {
                        service.openConnection_->exec("PRAGMA wal_checkpoint(PASSIVE)");
                    } catch (const std::exception& e) {
                        qWarning().noquote() << "Checkpoint failed:" << e.what();
                    }
                }, Qt::QueuedConnection);
        });
    }
}

void DatabaseService::_logError(const QString& tag, const QString& error, const QString& stackTrace) {
    LoggerService::instance().log(QStringLiteral("DATABASE"), tag,
                                  QStringLiteral("Error: ") + error + QStringLiteral("\nStack: ") + stackTrace, true);
}

// ---- Guarded table operations ----

std::vector<Json> DatabaseService::safeQuery(const QString& table, const std::optional<QString>& where,
                                             const std::optional<Json>& whereArgs) {
    try {
        return database().queryTable(str(table), where ? str(*where) : std::string(), paramsOf(whereArgs));
    } catch (const std::exception& e) {
        _logError(QStringLiteral("QUERY"),
                  QStringLiteral("Table: %1 | Where: %2 | Args: %3 | Error: %4")
                      .arg(table, orNull(where), argsText(whereArgs), errorText(e)),
                  traceOf("DatabaseService.safeQuery", e));
        throw;
    }
}

qint64 DatabaseService::safeInsert(const QString& table, const Json& values) {
    try {
        return database().insert(str(table), values);
    } catch (const std::exception& e) {
        _logError(QStringLiteral("INSERT"), QStringLiteral("Table: %1 | Error: %2").arg(table, errorText(e)),
                  traceOf("DatabaseService.safeInsert", e));
        throw;
    }
}

qint64 DatabaseService::safeUpdate(const QString& table, const Json& values, const std::optional<QString>& where,
                                   const std::optional<Json>& whereArgs) {
    try {
        return database().update(str(table), values, where ? str(*where) : std::string(), paramsOf(whereArgs));
    } catch (const std::exception& e) {
        _logError(QStringLiteral("UPDATE"),
                  QStringLiteral("Table: %1 | Where: %2 | Args: %3 | Error: %4")
                      .arg(table, orNull(where), argsText(whereArgs), errorText(e)),
                  traceOf("DatabaseService.safeUpdate", e));
        throw;
    }
}

qint64 DatabaseService::safeDelete(const QString& table, const std::optional<Json>& whereArgs) {
    const QString where = QStringLiteral("id = ?");
    try {
        return database().remove(str(table), str(where), paramsOf(whereArgs));
    } catch (const std::exception& e) {
        _logError(QStringLiteral("DELETE"),
                  QStringLiteral("Table: %1 | Where: %2 | Args: %3 | Error: %4")
                      .arg(table, where, argsText(whereArgs), errorText(e)),
                  traceOf("DatabaseService.safeDelete", e));
        throw;
    }
}

// ---- Key-value settings ----

std::optional<QString> DatabaseService::getSystemConfig(const QString& key) {
    const Json v = database().queryValue("SELECT value FROM system_config WHERE key = ? LIMIT 1", {key});
    if (v.is_null()) {
        // A row whose value is NULL reads like a missing one.
        return std::nullopt;
    }
    return v.is_string() ? qstr(v.get<std::string>()) : qstr(v.dump());
}

void DatabaseService::saveSystemConfig(const QString& key, const QString& value) {
    database().execute("INSERT OR REPLACE INTO system_config (key, value) VALUES (?, ?)", {key, value});
}

void DatabaseService::removeSystemConfig(const QString& key) {
    database().execute("DELETE FROM system_config WHERE key = ?", {key});
}
