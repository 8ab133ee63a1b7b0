#pragma once
#include <QString>
#include <optional>

// The BACKUP tab's result texts and the password step of the purge and the restore.
namespace BackupFlow {

QString backupFailedText(const QString& error);    // "Backup failed: <error>"
QString backupDoneText(const QString& backupPath);  // "Backup successful: <file name>"
// "Restore failed: " and the error as an exception prints ("Exception: Invalid database file.").
QString restoreFailedText(const QString& error);
QString purgeFailedText(const QString& error);  // "Error: <error>"
QString restoreQuestion(const QString& path);

// The password step: none when the typed text matches, else the red message
// ("Verification failed", or that no password is set); the dialog stays open then.
std::optional<QString> passwordError(const QString& typed);

}  // namespace BackupFlow
