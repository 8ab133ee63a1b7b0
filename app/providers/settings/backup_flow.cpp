/*
 * Words the BACKUP tab's results and the restore question; a path is shown only by its file name.
 */
#include "providers/settings/backup_flow.h"

#include <QFileInfo>


namespace BackupFlow {

QString backupFailedText(const QString& error) { return QStringLiteral("Backup failed: ") + error; }

QString backupDoneText(const QString& backupPath) {
    return QStringLiteral("Backup successful: ") + QFileInfo(backupPath).fileName();
}

QString restoreFailedText(const QString& error) {
    // The prefix is added only when missing, so "Exception: Invalid database file." is not
    // doubled.
    const QString printed = error.startsWith(QStringLiteral("Exception: ")) ? error : QStringLiteral("Exception: ") + error;
    return QStringLiteral("Restore failed: ") + printed;
}

QString purgeFailedText(const QString& error) { return QStringLiteral("Error: ") + error; }

QString restoreQuestion(const QString& path) {
    return QStringLiteral("Replace current database with ") + QFileInfo(path).fileName() +
           QStringLiteral("? Current data will be overwritten.");
}

}  // namespace BackupFlow
