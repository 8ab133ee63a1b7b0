/*
 * Keeps one process-wide share sheet and provides two implementations besides the default, which
 * only logs and declines. The desktop sheet copies files to a place the user picks, and the
 * recording sheet is for tests. Callers reach the sheet through instance(), and setInstance
 * replaces it. The desktop sheet asks its dialog for a file or a folder, starting in
 * startFolder(), then copies through copyFile. copyFile writes via QSaveFile, so a failed copy
 * throws AppError and leaves the target as it was.
 */
#include "share_sheet.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "support/app_error.h"

namespace {

// Until the screens install the "save a copy to…" dialog, nothing is offered.
class NoShareSheet : public ShareSheet {
public:
    QCoro::Task<bool> shareFiles(QStringList paths, QString subject) override {
        qDebug().noquote() << "No share sheet installed; not shared:" << subject << paths.join(QStringLiteral(", "));
        co_return false;
    }
};

// A function-local static, so the slot exists on first use whatever the static initialisation
// order; it stays null until instance() or setInstance fills it.
std::shared_ptr<ShareSheet>& current() {
    static std::shared_ptr<ShareSheet> s;
    return s;
}

}  // namespace

ShareSheet& ShareSheet::instance() {
    auto& s = current();
    // Installs the logging default lazily; after setInstance(nullptr) the next call installs a
    // fresh one.
    if (!s) s = std::make_shared<NoShareSheet>();
    return *s;
}

void ShareSheet::setInstance(std::shared_ptr<ShareSheet> sheet) { current() = std::move(sheet); }

// False before anything is set, after setInstance(nullptr), and while the logging default is
// installed.
bool ShareSheet::hasInstance() { return current() && !dynamic_cast<NoShareSheet*>(current().get()); }

// ---- Save a copy ----

namespace {

// Streams the file into a temporary beside the target, which replaces the target only once
// complete.
void copyFile(const QString& source, const QString& target) {
    auto failed = [&](const QString& why) {
        return AppError(QStringLiteral("Could not save a copy of %1 to %2: %3")
                            .arg(QFileInfo(source).fileName(), QDir::toNativeSeparators(target), why));
    };
    // Already there (a missing file has no canonical path, so it never counts as the same).
    const QString from = QFileInfo(source).canonicalFilePath();
    // Returns without error, so saving a file into the folder it already lives in succeeds without
    // writing.
    if (!from.isEmpty() && from == QFileInfo(target).canonicalFilePath()) return;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw failed(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw failed(out.errorString());
    QByteArray chunk;
    // Reads 1 MiB (1 << 20 bytes) at a time so large files are never held whole; an empty read
    // ends the loop both at the end and on a read error, which the check below tells apart.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) throw failed(out.errorString());
    }
    if (in.error() != QFileDevice::NoError) throw failed(in.errorString());
    // Only commit puts the temporary in place of the target; any throw before it destroys the
    // QSaveFile uncommitted, discarding the temporary.
    if (!out.commit()) throw failed(out.errorString());
}

}  // namespace

SaveCopyShareSheet::SaveCopyShareSheet(std::shared_ptr<SaveLocationDialog> dialog) : dialog_(std::move(dialog)) {}

QString SaveCopyShareSheet::startFolder() {
    std::optional<QString> chosen;
    try {
        // A failing preference store is logged and treated as having no preference, so sharing
        // still proceeds.
        chosen = Preferences::instance().getString(QStringLiteral("export_path"));
    } catch (const std::exception& e) {
        qDebug().noquote() << "export_path not read:" << e.what();
    }
    // A preference naming a missing folder or a plain file falls back too: an unmounted
    // "/media/usb" fails isDir and the documents folder is used.
    if (chosen && !chosen->isEmpty() && QFileInfo(*chosen).isDir()) return *chosen;
    const QString documents = AppPaths::documentsDir();
    QDir().mkpath(documents);
    return documents;
}

QCoro::Task<bool> SaveCopyShareSheet::shareFiles(QStringList paths, QString subject) {
    if (paths.isEmpty()) co_return false;
    const QString title = QStringLiteral("Save a copy to…");
    if (paths.size() == 1) {
        // For "/tmp/report.pdf" starting in "/home/u/Documents", the proposal is
        // "/home/u/Documents/report.pdf".
        const QString proposed = QDir(startFolder()).filePath(QFileInfo(paths.first()).fileName());
        const auto target = dialog_->saveFileName(title, proposed);
        // An empty answer from the dialog counts as cancelling.
        if (!target || target->isEmpty()) co_return false;
        copyFile(paths.first(), *target);
        qDebug().noquote() << "Shared" << subject << "as" << *target;
        co_return true;
    }
    const auto folder = dialog_->folder(title, startFolder());
    if (!folder || folder->isEmpty()) co_return false;
    // Files sharing a name overwrite each other: "/a/x.csv" then "/b/x.csv" both land on
    // folder/x.csv, the second winning. A throw midway keeps the copies already made.
    for (const QString& path : paths) copyFile(path, QDir(*folder).filePath(QFileInfo(path).fileName()));
    qDebug().noquote() << "Shared" << subject << "into" << *folder;
    co_return true;
}

QCoro::Task<bool> RecordingShareSheet::shareFiles(QStringList paths, QString subject) {
    // The call is recorded before any failure is thrown, so tests also see attempts that failed.
    calls.push_back({paths, subject});
    if (failure) throw AppError(*failure);
    co_return result;
}
