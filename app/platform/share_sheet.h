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
