/*
 * Backs up the database to the configured path, then records the time, an audit entry and a change
 * notice on the provider.
 */
#include <QFileInfo>
#include <QPointer>

#include "inventory_provider.h"
#include "platform/preferences.h"
#include "services/database_service.h"
#include "support/app_error.h"
#include "support/clock.h"

QCoro::Task<QString> InventoryProvider::backupNow() {
    if (!settings_.backupPath) throw AppError(QStringLiteral("Backup path not set"));
    // Guards the steps after the await. If the provider is destroyed during the backup, the path
    // is still returned but nothing is recorded.
    QPointer<InventoryProvider> self(this);
    const QString path = co_await DatabaseService::instance().backupDatabase(*settings_.backupPath);
    if (!self) co_return path;
    settings_.lastBackupDate = Clock::instance().now().format(QStringLiteral("yyyy-MM-dd HH:mm"));
    Preferences::instance().setString(QStringLiteral("last_backup_date"), *settings_.lastBackupDate);
    logAudit(AuditAction::databaseBackup, QStringLiteral("Backup created: ") + QFileInfo(path).fileName());
    notify();
    co_return path;
}
