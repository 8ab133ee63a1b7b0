#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The platform's share sheet: offers files to the user to save a copy or send them on.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;

    // Hands the files over; true when the user took them, false when dismissed. Failures to
    // open the sheet are thrown.
    virtual QCoro::Task<bool> shareFiles(QStringList paths, QString subject) = 0;

    static ShareSheet& instance();
    static void setInstance(std::shared_ptr<ShareSheet> sheet);  // null restores the default
    static bool hasInstance();  // whether one was set (the default only logs)
};

// Where the desktop share sheet asks the user to put the copies; a window's dialogs, or a
// fake in tests.
class SaveLocationDialog {
public:
    virtual ~SaveLocationDialog() = default;
    // The file to write, proposing `proposed` (folder and file name); none when cancelled.
    virtual std::optional<QString> saveFileName(const QString& title, const QString& proposed) = 0;
    // The folder to copy several files into, starting in `start`; none when cancelled.
    virtual std::optional<QString> folder(const QString& title, const QString& start) = 0;
};

// The desktop share sheet: "save a copy to…". One file: a save dialog proposing the file's own
// name; several: a folder dialog, each copy keeping its name. Both start in the "export_path"
// preference when it names a folder, else the documents folder. Cancelling answers false and
// writes nothing; a copy that cannot be written is thrown (no half-written file is left).
class SaveCopyShareSheet : public ShareSheet {
public:
    explicit SaveCopyShareSheet(std::shared_ptr<SaveLocationDialog> dialog);
    QCoro::Task<bool> shareFiles(QStringList paths, QString subject) override;
    static QString startFolder();

private:
    std::shared_ptr<SaveLocationDialog> dialog_;
};

// Records what it is handed, for tests; answers `result`, or throws `failure` when set.
class RecordingShareSheet : public ShareSheet {
public:
    struct Call {
        QStringList paths;
        QString subject;
    };
    QCoro::Task<bool> shareFiles(QStringList paths, QString subject) override;

    std::vector<Call> calls;
    bool result = true;
    std::optional<QString> failure;
};
