/*
 * Builds the backup settings page as three cards and runs its long operations as detached
 * coroutines. refresh reloads the switch, folder label, last-backup line and backup button from
 * the InventoryProvider settings on every change signal, and refreshing_ stops those reloads from
 * writing back. Backup, restore, log clearing and purge each hold the page only through a QPointer
 * and check it after every await, so a page closed mid-operation is never touched. Restore and
 * purge first pass through askAdminPassword.
 */
#include "screens/settings/backup_restore_tab.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/share_sheet.h"
#include "providers/settings/backup_flow.h"
#include "providers/store/inventory_provider.h"
#include "screens/settings/settings_pickers.h"
#include "screens/settings/settings_widgets.h"
#include "support/app_error.h"
#include "support/async.h"
#include "widgets/app_dialog.h"
#include "widgets/app_text_field.h"
#include "widgets/look.h"
#include "widgets/overlay_host.h"
#include "widgets/ui_kit.h"

namespace {

// The object name is the caption itself, so each danger button can be looked up by its visible
// text.
QPushButton* dangerButton(const QString& text, const QString& kind, QWidget* parent) {
    QPushButton* b = UiKit::button(text, kind, parent);
    b->setObjectName(text);
    b->setMinimumHeight(38);
    return b;
}

// A copy that could not be saved is said on the page.
// Its texts are built outside: g++ 12 mishandles literals and temporaries inside a coroutine.
void showShareFailure(QWidget* page, const std::exception& e) {
    showSettingsSnack(page, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
}

// Everything is taken by value and the page through a QPointer, because the coroutine outlives its
// caller; if the page was deleted while the share sheet was open, the failure goes unreported.
QCoro::Task<> shareBackup(QPointer<QWidget> page, QStringList files, QString subject) {
    try {
        co_await ShareSheet::instance().shareFiles(files, subject);
    } catch (const std::exception& e) {
        if (page) showShareFailure(page, e);
    }
}

// The green result of a backup: it stays until closed, with SHARE beside the text.
class BackupDoneBar : public QFrame {
public:
    // The bar is a child of the host overlay, not of the tab, and has no layout slot, so place()
    // positions it by hand.
    BackupDoneBar(QWidget* host, const QString& text, const QString& path) : QFrame(host), host_(host) {
        setObjectName(QStringLiteral("backupDoneBar"));
        Look::setKind(this, QStringLiteral("bar-success"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 8, 8);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("backupDoneText"));
        Look::setKind(label, QStringLiteral("on-success"));
        row->addWidget(label, 1);
        auto* share = new QPushButton(QStringLiteral("SHARE"), this);
        share->setObjectName(QStringLiteral("SHARE"));
        auto* close = new QPushButton(QStringLiteral("✕"), this);
        close->setObjectName(QStringLiteral("closeBackupBar"));
        for (QPushButton* b : {share, close}) Look::setKind(b, QStringLiteral("on-bar-success"));
        row->addWidget(share);
        row->addWidget(close);
        // The share coroutine captures host_ and a copy of the path rather than the bar, so
        // deleting the bar right after starting it does not cut it short.
        connect(share, &QPushButton::clicked, this, [this, path] {
            startDetached(shareBackup(host_, QStringList{path}, QStringLiteral("Kalvoro POS backup")));
            deleteLater();
        });
        // Closing removes the bar; nothing else keeps it, since its parent host_ deletes it only
        // if it is still alive when the host itself goes.
        connect(close, &QPushButton::clicked, this, [this] { deleteLater(); });
        // Watching the host's resize events keeps the bar centred at the bottom as the window
        // changes size.
        host->installEventFilter(this);
        place();
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && event->type() == QEvent::Resize) place();
        // The event is passed on to the base filter rather than consumed, so the host still
        // handles its own resize.
        return QFrame::eventFilter(watched, event);
    }

private:
    void place() {
        // Width is the host width minus 32, capped at 640: a 1000-pixel host gives 640 at x = 180,
        // and a 500-pixel host gives 468 at x = 16.
        const int w = std::min(host_->width() - 32, 640);
        // adjustSize runs first so height() reflects the content before the y position, 24 pixels
        // above the host's bottom, is computed.
        adjustSize();
        setGeometry((host_->width() - w) / 2, host_->height() - height() - 24, w, height());
    }
    QWidget* host_;
};

}  // namespace

BackupRestoreTab::BackupRestoreTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backupRestoreTab"));
    // buildPage must come first, because refresh dereferences the widgets it creates.
    buildPage();
    refresh();
    // Any store change, including this page's own updates, redraws the page from the stored
    // settings.
    connect(&InventoryProvider::instance(), &InventoryProvider::changed, this, &BackupRestoreTab::refresh);
}

void BackupRestoreTab::buildPage() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* col = nullptr;
    // settingsScrollPage hands back the inner column through the out-parameter; every section
    // below is added to col.
    outer->addWidget(settingsScrollPage(this, &col, settingsSideMargin(parentWidget())));

    col->addWidget(_sectionHeader(this, QStringLiteral("Backup Automation")));
    auto* automation = new SettingsCard(this);
    auto* autoRow = _buildSwitchSetting(
        [this](bool on) {
            // refresh calls setChecked on this switch; if that reaches this callback, the guard
            // keeps it from writing the same value back to the store.
            if (refreshing_) return;
            SettingsUpdate u;
            u.autoBackup = on;
            InventoryProvider::instance().updateSettings(u);
        },
        QStringLiteral("Take snapshot after every sale"), QStringLiteral("Auto-Backup Service"),
        InventoryProvider::instance().settings().autoBackup);
    // The helper returns only the row, so the switch is found inside it and kept for refresh to
    // set later.
    autoBackup_ = autoRow->findChild<SettingsSwitch*>();
    automation->addRow(autoRow);
    auto* caption = new QLabel(QStringLiteral("BACKUP STORAGE TARGET"), this);
    caption->setContentsMargins(0, 6, 0, 0);
    Look::setFont(caption, 11, true, 1);
    automation->addRow(caption);
    auto* folderBox = new QPushButton(this);
    folderBox->setObjectName(QStringLiteral("backupFolder"));
    folderBox->setMinimumHeight(44);
    Look::setKind(folderBox, QStringLiteral("picker"));
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->setContentsMargins(12, 0, 12, 0);
    folder_ = new QLabel(folderBox);
    folder_->setObjectName(QStringLiteral("backupFolderText"));
    folder_->setMinimumWidth(10);
    // An ignored horizontal policy lets the label shrink below its text width; refresh elides the
    // text to fit.
    folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(folder_, 1);
    connect(folderBox, &QPushButton::clicked, this, &BackupRestoreTab::pickBackupFolder);
    automation->addRow(folderBox);
    lastBackup_ = new QLabel(this);
    lastBackup_->setObjectName(QStringLiteral("lastBackup"));
    lastBackup_->setContentsMargins(0, 6, 0, 6);
    Look::setKind(lastBackup_, QStringLiteral("success"));
    Look::setFont(lastBackup_, 0, true);
    automation->addRow(lastBackup_);
    backupButton_ = settingsPrimaryButton(QStringLiteral("☁  INITIATE MANUAL BACKUP"), this);
    backupButton_->setObjectName(QStringLiteral("INITIATE MANUAL BACKUP"));
    // backupNow is a coroutine, so the click starts it detached instead of waiting for it.
    connect(backupButton_, &QAbstractButton::clicked, this, [this] { startDetached(backupNow()); });
    automation->addRow(backupButton_);
    col->addWidget(automation);

    col->addWidget(_sectionHeader(this, QStringLiteral("System Recovery")));
    auto* recovery = new SettingsCard(this);
    auto* browse = new QPushButton(QStringLiteral("BROWSE SNAPSHOTS"), this);
    browse->setObjectName(QStringLiteral("BROWSE SNAPSHOTS"));
    browse->setMinimumHeight(40);
    Look::setKind(browse, QStringLiteral("neutral-outlined"));
    connect(browse, &QPushButton::clicked, this, &BackupRestoreTab::restore);
    recovery->addRow(_buildListTileSetting(
        QStringLiteral("Select a previously saved database snapshot to restore system state."),
        QStringLiteral("RESTORE DATA"), browse));
    col->addWidget(recovery);

    col->addWidget(_sectionHeader(this, QStringLiteral("Danger Zone")));
    auto* danger = new SettingsCard(this);
    auto* clear = dangerButton(QStringLiteral("CLEAR"), QStringLiteral("warning-tonal"), this);
    connect(clear, &QPushButton::clicked, this, &BackupRestoreTab::clearHardwareLogs);
    auto* hwRow = _buildListTileSetting(QStringLiteral("Wipe device connection history"), QStringLiteral("HARDWARE LOGS PURGE"), clear);
    // The title is restyled only if the helper's row has a label named tileTitle; otherwise the
    // row keeps its default look.
    if (auto* t = hwRow->findChild<QLabel*>(QStringLiteral("tileTitle")))
        Look::setKind(t, QStringLiteral("warning"));
    danger->addRow(hwRow);
    auto* purgeButton = dangerButton(QStringLiteral("PURGE"), QStringLiteral("danger"), this);
    connect(purgeButton, &QPushButton::clicked, this, &BackupRestoreTab::purge);
    auto* dbRow = _buildListTileSetting(QStringLiteral("Wipe all transactions and history"), QStringLiteral("DATABASE PURGE"), purgeButton);
    if (auto* t = dbRow->findChild<QLabel*>(QStringLiteral("tileTitle")))
        Look::setKind(t, QStringLiteral("danger"));
    danger->addRow(dbRow);
    col->addWidget(danger);
    col->addStretch(1);
}

void BackupRestoreTab::refresh() {
    refreshing_ = true;
    const StoreSettings& s = InventoryProvider::instance().settings();
    autoBackup_->setChecked(s.autoBackup);
    // An empty stored path counts as no folder and shows the muted system-managed text.
    const bool hasFolder = s.backupPath && !s.backupPath->isEmpty();
    const QString text = hasFolder ? *s.backupPath : QStringLiteral("System Managed Storage");
    // The elision width is the label width but never less than 300: a label only 120 pixels wide
    // before layout still gets a 300-pixel cut, and the tooltip keeps the full path.
    folder_->setText(folder_->fontMetrics().elidedText(text, Qt::ElideMiddle, std::max(folder_->width(), 300)));
    folder_->setToolTip(text);
    Look::setKind(folder_, hasFolder ? QStringLiteral("body") : QStringLiteral("muted"));
    lastBackup_->setVisible(s.lastBackupDate.has_value());
    if (s.lastBackupDate) lastBackup_->setText(QStringLiteral("✔ LAST SNAPSHOT: ") + *s.lastBackupDate);
    // The button mirrors backingUp_, so it is disabled and relabelled for as long as a backup
    // runs.
    backupButton_->setEnabled(!backingUp_);
    backupButton_->setText(backingUp_ ? QStringLiteral("BACKING UP...") : QStringLiteral("☁  INITIATE MANUAL BACKUP"));
    refreshing_ = false;
}

QCoro::Task<> BackupRestoreTab::backupNow() {
    // This re-entry guard also covers direct calls, not only clicks on the disabled button.
    if (backingUp_) co_return;
    backingUp_ = true;
    refresh();
    // The pointer is taken before the await, so it can tell afterwards whether the tab survived
    // the backup.
    QPointer<BackupRestoreTab> self(this);
    std::optional<QString> path;
    QString error;
    try {
        path = co_await InventoryProvider::instance().backupNow();
    } catch (const std::exception& e) {
        // Only the message is kept here; the outcome is reported after the page check below.
        error = errorText(e);
    }
    // If the tab was deleted during the backup, nothing further is touched, including backingUp_.
    if (!self) co_return;
    backingUp_ = false;
    refresh();
    // An empty result without an exception is also treated as a failure, with an empty error text.
    if (path) showBackupDone(*path);
    else showSettingsSnack(this, BackupFlow::backupFailedText(error), SnackTone::failure);
}

void BackupRestoreTab::showBackupDone(const QString& path) {
    QWidget* host = OverlayHost::of(this);
    if (!host) return;
    // Only one bar is shown at a time: earlier bars directly under the host are removed on the
    // next event-loop turn.
    for (auto* old : host->findChildren<QFrame*>(QStringLiteral("backupDoneBar"), Qt::FindDirectChildrenOnly)) old->deleteLater();
    // The bar is not kept anywhere; the host parents it and it deletes itself on SHARE or close.
    new BackupDoneBar(host, BackupFlow::backupDoneText(path), path);
}

void BackupRestoreTab::pickBackupFolder() {
    // A cancelled picker leaves the stored path unchanged.
    const auto folder = SettingsPickers::folder(this);
    if (!folder) return;
    SettingsUpdate u;
    u.backupPath = *folder;
    InventoryProvider::instance().updateSettings(u);
}

QCoro::Task<std::optional<QString>> BackupRestoreTab::askAdminPassword(QString title, QString text, QString confirmText) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("adminPasswordCheck"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 22, 24, 16);
    col->setSpacing(12);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    Look::setKind(heading, QStringLiteral("danger"));
    Look::setFont(heading, 17, true);
    col->addWidget(heading);
    auto* body = new QLabel(text, content);
    body->setWordWrap(true);
    col->addWidget(body);
    AppTextFieldParams p;
    p.decoration.labelText = QStringLiteral("ADMIN PASSWORD");
    p.obscureText = true;
    QFont bold;
    bold.setBold(true);
    p.font = bold;
    auto* field = new AppTextField(p, content);
    field->setObjectName(QStringLiteral("adminPassword"));
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = UiKit::button(QStringLiteral("CANCEL"), QStringLiteral("neutral-text"), content);
    cancel->setObjectName(QStringLiteral("CANCEL"));
    auto* confirm = dangerButton(confirmText, QStringLiteral("danger"), content);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    QPointer<BackupRestoreTab> self(this);
    // Cancel closes the dialog with false, a non-string answer, which the check below turns into
    // no password.
    connect(cancel, &QPushButton::clicked, cancel, [cancel] { AppDialog::of(cancel)->done(false); });
    // The connection's context is the confirm button, so the slot goes away with the dialog; the
    // QPointer only guards the snack on the tab.
    connect(confirm, &QPushButton::clicked, confirm, [self, confirm, field] {
        // The store state compares it as typed and counts wrong ones; it is never kept.
        if (const auto error = InventoryProvider::instance().verifyAdminPassword(field->text())) {
            if (self) showSettingsSnack(self, *error, SnackTone::failure);
            return;
        }
        AppDialog::of(confirm)->done(field->text());
    });
    // The dialog closes only through done(), from CANCEL or from an accepted password.
    const QVariant answer = co_await AppDialog::exec(this, content, dialogWidth(460));
    // Only a string answer counts as a password; false from CANCEL, or any other close value,
    // gives none.
    if (answer.typeId() != QMetaType::QString) co_return std::nullopt;
    co_return answer.toString();
}

void BackupRestoreTab::restore() {
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine frame, while captures would live in the lambda object, which is destroyed when
    // restore() returns.
    auto run = [](QPointer<BackupRestoreTab> self) -> QCoro::Task<> {
        // The file picker returns synchronously; a cancelled pick ends the flow before the
        // password is asked for.
        const auto file = SettingsPickers::file(self);
        if (!file || !self) co_return;
        const std::optional<QString> password = co_await self->askAdminPassword(
            QStringLiteral("RESTORE SYSTEM?"), BackupFlow::restoreQuestion(*file), QStringLiteral("RESTORE"));
        if (!self || !password) co_return;
        try {
            // The accepted password is passed again with the file, so the store checks it at the
            // write as well.
            co_await InventoryProvider::instance().restore(*file, *password);
        } catch (const std::exception& e) {
            if (self) showSettingsSnack(self, BackupFlow::restoreFailedText(errorText(e)), SnackTone::failure);
            co_return;
        }
        if (self) showSettingsSnack(self, QStringLiteral("Restore successful"), SnackTone::success);
    };
    startDetached(run(QPointer<BackupRestoreTab>(this)));
}

void BackupRestoreTab::clearHardwareLogs() {
    auto run = [](QPointer<BackupRestoreTab> self) -> QCoro::Task<> {
        // A single yes/no dialog is enough here; no password is needed to clear the hardware logs.
        const bool yes = co_await askSettingsQuestion(self, QStringLiteral("CLEAR HARDWARE LOGS?"),
                                                      QStringLiteral("This will delete all hardware connection and error history."),
                                                      QStringLiteral("CANCEL"), QStringLiteral("CLEAR"));
        if (!self || !yes) co_return;
        try {
            // The clear is synchronous, and any exception it throws ends as a failure snack.
            InventoryProvider::instance().clearHardwareLogs();
        } catch (const std::exception& e) {
            if (self) showSettingsSnack(self, QStringLiteral("Error: ") + errorText(e), SnackTone::failure);
            co_return;
        }
        if (self) showSettingsSnack(self, QStringLiteral("Hardware logs cleared"), SnackTone::neutral);
    };
    startDetached(run(QPointer<BackupRestoreTab>(this)));
}

void BackupRestoreTab::purge() {
    auto run = [](QPointer<BackupRestoreTab> self) -> QCoro::Task<> {
        // The purge asks in two steps, the password first and then a final yes/no, before anything
        // is erased.
        const std::optional<QString> password = co_await self->askAdminPassword(
            QStringLiteral("PURGE SYSTEM DATA?"),
            QStringLiteral("This will delete all sales, adjustments, and expense history permanently."), QStringLiteral("PURGE"));
        if (!self || !password) co_return;
        const bool sure = co_await askSettingsQuestion(self, QStringLiteral("FINAL CONFIRMATION"),
                                                       QStringLiteral("ARE YOU SURE? This action cannot be undone."),
                                                       QStringLiteral("CANCEL"), QStringLiteral("ERASE NOW"));
        if (!self || !sure) co_return;
        try {
            // The password from the first step is passed to the wipe, so the store checks it again
            // there.
            co_await InventoryProvider::instance().clearAllTransactions(*password);
        } catch (const std::exception& e) {
            if (self) showSettingsSnack(self, BackupFlow::purgeFailedText(errorText(e)), SnackTone::failure);
            co_return;
        }
        if (self) showSettingsSnack(self, QStringLiteral("System database cleared"), SnackTone::success);
    };
    startDetached(run(QPointer<BackupRestoreTab>(this)));
}
