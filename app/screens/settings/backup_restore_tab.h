#pragma once
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class SettingsSwitch;

// "BACKUP": the automatic backup, the backup folder, a backup now, the restore, and the
// purges of the hardware log and of all transactions. The restore and the purge both ask
// for the administrator password first.
class BackupRestoreTab : public QWidget {
    Q_OBJECT
public:
    explicit BackupRestoreTab(QWidget* parent = nullptr);

    bool isBackingUp() const { return backingUp_; }
    QCoro::Task<> backupNow();
    void pickBackupFolder();
    void restore();
    void clearHardwareLogs();
    void purge();

private:
    void buildPage();
    void refresh();
    // The password dialog of the purge and the restore: the typed password once the store
    // state took it (the write checks it again), none when cancelled.
    QCoro::Task<std::optional<QString>> askAdminPassword(QString title, QString text, QString confirmText);
    void showBackupDone(const QString& path);

    bool backingUp_ = false;
    SettingsSwitch* autoBackup_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    QAbstractButton* backupButton_ = nullptr;
    bool refreshing_ = false;
};
