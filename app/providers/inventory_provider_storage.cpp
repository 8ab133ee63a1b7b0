#include <QFileInfo>

#include "inventory_provider.h"
#include "platform/preferences.h"
#include "services/database_service.h"
#include "support/app_error.h"
#include "support/clock.h"

QString InventoryProvider::backupNow() {
    if (!settings_.backupPath) throw AppError(QStringLiteral("Backup path not set"));
    const QString path = DatabaseService::instance().backupDatabase(*settings_.backupPath);
    settings_.lastBackupDate = Clock::instance().now().format(QStringLiteral("yyyy-MM-dd HH:mm"));
    Preferences::instance().setString(QStringLiteral("last_backup_date"), *settings_.lastBackupDate);
    logAudit(AuditAction::databaseBackup, QStringLiteral("Backup created: ") + QFileInfo(path).fileName());
    notify();
    return path;
}
