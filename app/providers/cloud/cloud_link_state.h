#pragma once
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

#include "support/json.h"

class CloudService;
class InventoryProvider;

// What the cloud connectivity screen shows and does, without widgets: the link state, the
// two-step link, the downloads, the governance check, the per-module uploads with SYNC ALL,
// and the two guarded dialogs. The screen owns it; every step that waits checks afterwards
// that it still exists, so a step ending after the screen closed changes nothing.
class CloudLinkState : public QObject {
    Q_OBJECT
public:
    struct Module {
        QString id;
        QString name;
    };
    // The modules uploaded one by one from the screen, in the screen's order.
    static const QList<Module>& syncModules();

    CloudLinkState(CloudService& cloud, InventoryProvider& store, QObject* parent = nullptr);

    // ---- Link state, as last loaded ----
    bool isBusy = false;
    bool autoSyncEnabled = true;
    QString intervalText = QStringLiteral("15");
    QString endpoint;
    Json branches = Json::array();
    std::optional<qint64> selectedBranchId;
    int linkStep = 1;
    bool isCheckingMode = false;
    bool isLinked = false;
    std::optional<QString> branchName, branchId, companyId, deviceId;

    // ---- Module uploads ----
    QHash<QString, qint64> unsyncedCounts;
    QHash<QString, QString> moduleMessages;
    QSet<QString> moduleSyncing;
    qint64 countOf(const QString& module) const { return unsyncedCounts.value(module, 0); }
    // The message when there is one, else "<n> unsynced records".
    QString moduleSubtitle(const QString& module) const;
    // "danger" when the message holds "Error", else "muted" below one row and "warning" from one.
    QString moduleTone(const QString& module) const;

    // ---- Steps ----
    QCoro::Task<> loadSettings();
    QCoro::Task<> refreshCounts();
    // Stores the endpoint first, then asks for the company's branches with the texts as typed.
    QCoro::Task<> fetchBranches(QString companyIdText, QString password);
    void backToCompanyStep();
    QCoro::Task<> linkBranch(QString branchPassword);
    // FETCH DATA (false) and MEDIA (true).
    QCoro::Task<> pullUpdates(bool forceMedia);
    QCoro::Task<> forceCheckGovernanceMode();
    QCoro::Task<> syncSingleModule(QString module);
    QCoro::Task<> syncAll();

    // ---- Guarded dialogs ----
    // None when the entry is the administrator password, else what to say.
    static std::optional<QString> refusal(const QString& typed, const QString& wrongText);
    // SAVE of "Connection Settings": true when the dialog may close.
    QCoro::Task<bool> saveConnectionSettings(QString adminPassword, QString newUrl);
    QCoro::Task<> saveSyncSettings();
    // The new identity, or none when refused (the message says why).
    std::optional<QString> regenerateDeviceId(const QString& adminPassword);
    // UNLINK NOW: true when the dialog may close.
    QCoro::Task<bool> unlink(QString adminPassword);

    // An optional sign and digits, else 15.
    static qint64 parseInterval(const QString& text);
    // The progress panel shows between 0 and 1, and at 1 while a download from here runs.
    static bool progressVisible(double progress, bool busy);
    static QString percentText(double progress);
    // A download's result is red when it says "Error" with that capital or the synchronisation
    // failed, amber when another one was running and nothing was done, else green.
    static QString resultTone(const QString& result);
    // "UNIFIED LEDGER (UMS)" or "ISOLATED TILLS (LOCAL)".
    static QString modeLabel(const QString& mode);
    QString governanceMode() const;

signals:
    void changed();
    // A message bar: its text, a tone ("success", "danger", "warning", "info", "fulfilment") and
    // how long it stays.
    void message(const QString& text, const QString& tone, int durationMs);
    // The company's branches came: the branch password field starts empty.
    void branchesLoaded();

private:
    void say(const QString& text, const QString& tone, int ms = 4000) { emit message(text, tone, ms); }

    CloudService& cloud_;
    InventoryProvider& store_;
};
