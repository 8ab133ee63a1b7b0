#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "support/json.h"

class CloudService;
class InventoryProvider;

// The online setup of a new terminal, without widgets: the company check, the branch link
// and the first download. The screen owns it; after every wait it checks it still exists.
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    OnboardingFlow(CloudService& cloud, InventoryProvider& store, QObject* parent = nullptr);

    int step = 1;  // 1 company, 2 branch
    bool isBusy = false;
    Json branches = Json::array();
    std::optional<qint64> selectedBranchId;
    // What the download view shows: set here at the start of the link, then the cloud's.
    QString status;
    double progress = 0;

    // "Branch" for a branch without a name.
    static QString branchLabel(const Json& branch);

    // The id and password are trimmed; both must be given.
    QCoro::Task<> fetchBranches(QString companyId, QString password);
    // The key goes as typed. On success finished() says where to go.
    QCoro::Task<> link(QString linkKey);
    // Step 2 goes back to step 1 (false); on step 1 the choice page takes over (true).
    bool back();

    // None when the entry is the administrator password, else what to say.
    static std::optional<QString> adminRefusal(const QString& typed);
    // "Failed to save URL: ..." on failure, none when stored.
    std::optional<QString> saveBaseUrl(const QString& text);

signals:
    void changed();
    void message(const QString& text, const QString& tone, int durationMs);
    // The terminal is linked and loaded: to the landing while the first launch is pending.
    void finished(bool toLanding);

private:
    CloudService& cloud_;
    InventoryProvider& store_;
};
