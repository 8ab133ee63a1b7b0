#pragma once
#include <QString>
#include <optional>

// The BACKUP tab's result texts. The password of the purge and the restore is checked by the
// store state (InventoryProvider::verifyAdminPassword and the writes themselves).
namespace BackupFlow {

QString backupFailedText(const QString& error);    // "Backup failed: <error>"
QString backupDoneText(const QString& backupPath);  // "Backup successful: <file name>"
// "Restore failed: " and the error as an exception prints ("Exception: Invalid database file.").
QString restoreFailedText(const QString& error);
QString purgeFailedText(const QString& error);  // "Error: <error>"
QString restoreQuestion(const QString& path);

}  // namespace BackupFlow
