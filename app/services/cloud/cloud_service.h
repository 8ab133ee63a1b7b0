#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

#include "support/json.h"

// A list value that announces each replacement (the cloud client's lists of incoming
// requests and transfers). The value is a JSON array of objects.
class ListNotifier : public QObject {
    Q_OBJECT
public:
    const Json& value() const { return value_; }
    void setValue(Json value) {
        value_ = std::move(value);
        emit changed();
    }

signals:
    void changed();

private:
    Json value_ = Json::array();
};

// The cloud back-end client of the terminal. Until a terminal is linked to a branch it
// sends nothing; the operations the rest of the system relies on are declared here.
class CloudService : public QObject {
    Q_OBJECT
public:
    ~CloudService() override = default;

    static CloudService& instance();
    static void setInstance(std::shared_ptr<CloudService> service);  // tests; null restores the default

    // The API base URL used while none is configured (a build setting).
    static QString defaultBaseUrl();

    // Run at every start of the main process: puts the branch link and the device id back
    // into the preferences store from "system_config" when the preferences were cleared.
    // A store that cannot be read fails the call.
    virtual QCoro::Task<> recoverSettingsFromDatabase();

    // Sends application-log entries to the branch; never throws for its own failures.
    virtual QCoro::Task<> pushErrorLogs(Json entries);

    // Arms the synchronisation timers from the preferences; nothing runs while unlinked.
    virtual QCoro::Task<> startAutoSync();
    // Downloads missing item photos through a full synchronisation; never throws.
    virtual QCoro::Task<> performCatalogueSelfAudit();
    // Uploads one table's unsynced rows at once; never throws.
    virtual QCoro::Task<> fastUplinkModule(QString module);
    // A full synchronisation; its result text, never an exception.
    virtual QCoro::Task<QString> performFullSync(bool forceMedia = false);

    // Transfers between branches. The reply maps carry "success" and "message"; a failure
    // is a reply with "success" false, never an exception.
    virtual QCoro::Task<Json> initiateTransfer(Json transfer);
    virtual QCoro::Task<Json> receiveTransfer(Json receipt);
    // Dates as "yyyy-MM-dd"; 50 rows a page under "data"."transfers".
    virtual QCoro::Task<Json> fetchTransferHistory(std::optional<QString> start, std::optional<QString> end,
                                                   int offset);
    // Refreshes internalRequests and incomingTransfers; swallows its failures.
    virtual QCoro::Task<> fetchTransferUpdates();
    virtual QCoro::Task<Json> fetchOtherBranches();
    // Takes [{"id", "qty"}] as the stock of items without local changes, then onStockUpdated.
    virtual QCoro::Task<> applyStockUpdates(Json updates);

    // Stock requests of sister branches ("internal_requests") and transfers in transit to
    // this branch ("incoming_transfers"), replaced at each fetch of the transfer updates.
    ListNotifier internalRequests;
    ListNotifier incomingTransfers;

    // The API base URL: the preferences' "cloud_base_url" when not blank, else the one in
    // "system_config", else the built-in default; unreadable stores are passed over.
    virtual QString getBaseUrl();
    // The terminal's identity ("app_instance_id"), derived from the machine id when first needed.
    virtual QString getAndroidId();
    // Posts the heartbeat while linked; swallows its failures.
    virtual QCoro::Task<> sendHeartbeat();
    // The synchronisation under way, as the home screen shows it.
    bool isSyncing() const { return isSyncing_; }
    const QString& syncStatus() const { return syncStatus_; }

signals:
    // Stock levels from the server were written to the items table.
    void onStockUpdated();
    void syncStateChanged();

protected:
    void setSyncState(bool syncing, const QString& status);

private:
    bool isSyncing_ = false;
    QString syncStatus_;
};
