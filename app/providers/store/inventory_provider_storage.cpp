// Backup, restore, purges, the storage report and the clean-up of media, logs and backups.
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>

#include "providers/store/inventory_provider.h"
#include "platform/preferences.h"
#include "providers/settings/admin_password.h"
#include "providers/store/write_rights.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {

constexpr double kMegabyte = 1048576.0;
constexpr int kBackupsKept = 5;

void checkListable(const QDir& dir) {
    if (!dir.isReadable()) throw AppError(QStringLiteral("Cannot list the folder ") + dir.path());
}

// Total length of the files under the folder, subfolders included when asked; 0 when it is missing.
qint64 folderBytes(const QString& path, bool recursive) {
    const QDir dir(path);
    if (!dir.exists()) return 0;
    checkListable(dir);
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The files directly in the folder; none when it is missing.
QFileInfoList filesIn(const QString& path) {
    const QDir dir(path);
    if (!dir.exists()) return {};
    checkListable(dir);
    return dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A path as written and as resolved, so an entry matches however the file was named.
void addPathForms(QSet<QString>& set, const QString& path) {
    if (path.isEmpty()) return;
    set.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) set.insert(canonical);
}

bool isInUse(const QSet<QString>& used, const QFileInfo& file) {
    return used.contains(QDir::cleanPath(file.absoluteFilePath())) || used.contains(file.canonicalFilePath());
}

void deleteFile(const QFileInfo& file) {
    QFile f(file.absoluteFilePath());
    if (!f.remove()) throw AppError(QStringLiteral("Cannot delete ") + file.absoluteFilePath() + QStringLiteral(": ") + f.errorString());
}

}  // namespace

QCoro::Task<QString> InventoryProvider::backupNow() {
    if (!settings_.backupPath) throw AppError(QStringLiteral("Backup path not set"));
    QPointer<InventoryProvider> self(this);
    const QString path = co_await DatabaseService::instance().backupDatabase(*settings_.backupPath);
    if (!self) co_return path;
    settings_.lastBackupDate = Clock::instance().now().format(QStringLiteral("yyyy-MM-dd HH:mm"));
    Preferences::instance().setString(QStringLiteral("last_backup_date"), *settings_.lastBackupDate);
    logAudit(AuditAction::databaseBackup, QStringLiteral("Backup created: ") + QFileInfo(path).fileName());
    notify();
    co_return path;
}

std::optional<QString> InventoryProvider::verifyAdminPassword(const QString& typed) {
    if (!WriteRights::canChangeSettings(currentCashier_)) return WriteRights::kDeniedText;
    return AdminPassword::verify(typed);
}

QCoro::Task<> InventoryProvider::restore(QString path, QString adminPassword) {
    WriteRights::require(WriteRights::canChangeSettings(currentCashier_));
    if (const auto refusal = AdminPassword::verify(adminPassword)) throw AppError(*refusal);
    QPointer<InventoryProvider> self(this);
    // No cloud work may write to the store while it is replaced, nor carry on afterwards with
    // what it read from the old one.
    CloudService& cloud = cloud_;
    co_await cloud.holdStoreWork();
    {
        const auto release = qScopeGuard([&cloud] { cloud.releaseStoreWork(); });
        // What the cloud sent since the backup was made is not in it: the next download is a full
        // one. The mark goes first, so a till killed during the swap never keeps it on the copy;
        // a refused file changes nothing and gets it back.
        Preferences& prefs = Preferences::instance();
        const QString key = QStringLiteral("last_downlink_time");
        std::optional<QString> mark;
        try {
            mark = prefs.getString(key);
        } catch (const std::exception&) {
            // A mark of another type is no mark: the next download is a full one all the same.
        }
        prefs.remove(key);
        try {
            co_await DatabaseService::instance().restoreDatabase(path);
        } catch (...) {
            if (mark) prefs.setString(key, *mark);
            throw;
        }
    }
    if (!self) co_return;
    logAudit(AuditAction::databaseRestore, QStringLiteral("Database restored from ") + QFileInfo(path).fileName());
    emit storeRestored();
    if (!self) co_return;
    QCoro::Task<> reloading = _reloadAfterWrite(AfterWrite::reloadOnly().notifyingAfter());
    co_await std::move(reloading);
}

QCoro::Task<> InventoryProvider::clearAllTransactions(QString adminPassword) {
    WriteRights::require(WriteRights::canChangeSettings(currentCashier_));
    if (const auto refusal = AdminPassword::verify(adminPassword)) throw AppError(*refusal);
    QPointer<InventoryProvider> self(this);
    co_await DatabaseService::instance().clearTransactions();
    if (!self) co_return;
    logAudit(AuditAction::dataCleared, QStringLiteral("All transactions cleared by Admin"));
    co_await loadData();
}

void InventoryProvider::clearHardwareLogs() {
    DatabaseService::instance().clearHardwareLogs();
    logAudit(AuditAction::dataCleared, QStringLiteral("Hardware logs cleared by Admin"));
    notify();
}

Json InventoryProvider::getStorageUsage() {
    const qint64 ads = folderBytes(advertFolder(), true);
    const qint64 products = folderBytes(photoFolder(), true);
    const QFileInfo store(DatabaseService::instance().database().path());
    const qint64 db = store.exists() ? store.size() : 0;
    const qint64 backups = settings_.backupPath ? folderBytes(*settings_.backupPath, false) : 0;
    return Json{{"ads", ads / kMegabyte},
                {"products", products / kMegabyte},
                {"db", db / kMegabyte},
                {"backups", backups / kMegabyte}};
}

void InventoryProvider::performStorageCleanup() {
    QSet<QString> adverts;
    for (const auto& path : settings_.adImages) addPathForms(adverts, path);
    for (const auto& file : filesIn(advertFolder()))
        if (!isInUse(adverts, file)) deleteFile(file);

    // Every item of the store, not only the page in memory.
    QSet<QString> photos;
    for (const auto& row : DatabaseService::instance().database().query(
             "SELECT imagePath FROM items WHERE imagePath IS NOT NULL AND imagePath <> ''")) {
        const Json& path = row.at("imagePath");
        if (path.is_string()) addPathForms(photos, qstr(path.get<std::string>()));
    }
    for (const auto& file : filesIn(photoFolder())) {
        if (isInUse(photos, file)) continue;
        deleteFile(file);
        qDebug().noquote() << "InventoryProvider: Cleaned up unused product image: " + file.absoluteFilePath();
    }

    LoggerService::instance().clearLogs();

    if (settings_.backupPath && QDir(*settings_.backupPath).exists()) {
        static const QRegularExpression backupName(QStringLiteral("^Kalvoro_Backup_\\d{8}\\.db$"));
        QFileInfoList backups;
        for (const auto& file : filesIn(*settings_.backupPath))
            if (backupName.match(file.fileName()).hasMatch()) backups.append(file);
        std::stable_sort(backups.begin(), backups.end(),
                         [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
        for (qsizetype i = kBackupsKept; i < backups.size(); ++i) deleteFile(backups[i]);
    }

    notify();
}

QCoro::Task<std::optional<QString>> InventoryProvider::wipeAndResyncCatalog() {
    CloudService& cloud = cloud_;
    // The running sync would refuse the download after the wipe: nothing is wiped then.
    if (cloud.isSyncing())
        co_return CloudService::syncInProgressText() + QStringLiteral(". Try again when it has finished.");
    isLoading_ = true;
    notify();
    QPointer<InventoryProvider> self(this);
    std::exception_ptr failure;
    try {
        co_await DatabaseService::instance().clearLocalCatalog();
        Preferences::instance().remove(QStringLiteral("last_downlink_time"));
        // The download reports failure in its result text; an empty catalogue is then no success,
        // nor is a sync that started during the wipe and refused this download.
        const QString result = co_await cloud.performFullSync(true);
        const bool downloaded = !result.contains(QStringLiteral("error"), Qt::CaseInsensitive) &&
                                !result.contains(QStringLiteral("not linked"), Qt::CaseInsensitive) &&
                                result != CloudService::syncInProgressText();
        if (self) {
            isLoading_ = false;
            co_await loadData();
        }
        if (self && downloaded) logAudit(AuditAction::dataCleared, QStringLiteral("Local catalog wiped and resynced from cloud"));
        if (self && !downloaded) {
            logAudit(AuditAction::dataCleared, QStringLiteral("Local catalog wiped; cloud download failed: ") + result);
            throw AppError(QStringLiteral("Catalog download failed: ") + result);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return std::nullopt;
    isLoading_ = false;
    notify();
    if (failure) std::rethrow_exception(failure);
    co_return std::nullopt;
}
