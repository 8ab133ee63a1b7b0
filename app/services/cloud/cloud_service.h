#pragma once
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include "services/network/http_client.h"
#include "support/json.h"

class QIODevice;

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

// The outcome of one module upload, shown beside the module on the connectivity screen.
struct SyncResult {
    QString message;
};

// The cloud back-end client of the terminal and its synchronisation engine. Until a terminal
// is linked to a branch it sends nothing. One instance per process (tests install their own).
//
// Split by area: cloud_service.cpp (instance, HTTP, reply parsing), cloud_service_identity.cpp
// (base URL, identity, status values), cloud_service_recovery.cpp, cloud_service_link.cpp
// (branches, link, heartbeat, error logs), cloud_service_upload.cpp, cloud_service_schedule.cpp,
// cloud_service_download.cpp, cloud_service_updates.cpp (stock, members, suppliers,
// self-audit), cloud_service_media.cpp.
class CloudService : public QObject {
    Q_OBJECT
public:
    // Timer periods and the total time each kind of call may take; tests shorten them.
    struct Timing {
        std::chrono::milliseconds minute{60 * 1000};  // unit of "auto_sync_interval"
        std::chrono::milliseconds hourly{3600 * 1000};
        std::chrono::milliseconds unifiedPoll{60 * 1000};
        std::chrono::milliseconds followUp{120 * 1000};
        std::chrono::milliseconds debounce{30 * 1000};
        std::chrono::milliseconds sequenceHold{2000};  // the lock is kept this long after a sequence
        std::chrono::milliseconds authLimit{35 * 1000};
        std::chrono::milliseconds heartbeatLimit{30 * 1000};
        std::chrono::milliseconds errorLogLimit{15 * 1000};
        std::chrono::milliseconds uploadLimit{45 * 1000};
        std::chrono::milliseconds downloadLimit{55 * 1000};
        std::chrono::milliseconds pictureLimit{55 * 1000};
        std::chrono::milliseconds advertLimit{40 * 1000};
        std::chrono::milliseconds pollLimit{15 * 1000};
    };

    // The 15 modules in the order a full upload sends them.
    static const QStringList& uploadOrder();
    // The largest reply of a cloud call. The download of a branch of 20,000 items, 5,000
    // members and 50,000 ledger entries is about 11 MB; one of 24 MB is merged within 150 MiB
    // of memory, a larger one would not be.
    static constexpr qint64 kMaxReplyBytes = 24 * 1024 * 1024;
    static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;
    static constexpr qint64 kMaxAdvertBytes = 200 * 1024 * 1024;

    CloudService();
    ~CloudService() override;

    static CloudService& instance();
    static void setInstance(std::shared_ptr<CloudService> service);  // tests; null restores the default
    // Stops the timers and forgets the identity and sync state of the current instance, so the
    // next test starts on its own store.
    static void resetForTests();

    void setTiming(const Timing& timing) { timing_ = timing; }
    const Timing& timing() const { return timing_; }

    // The API base URL used while none is configured (a build setting).
    static QString defaultBaseUrl();

    // ---- Base URL and identity (cloud_service_identity.cpp) ----
    // The API base URL: the preferences' "cloud_base_url" when not blank, else the one in
    // "system_config", else the built-in default; unreadable stores are passed over.
    virtual QString getBaseUrl();
    // Trims, puts "https://" in front of a bare host and drops trailing "/"; a blank text
    // stores the default. Throws AppError only when neither store could be written.
    void setBaseUrl(const QString& url);
    // The terminal's identity ("app_instance_id"), made from the machine id when first needed.
    virtual QString getAndroidId();
    // A new identity: the machine identifier, "_" and 4 random characters of a-z0-9.
    QString regenerateDeviceId();
    // Run at every start of the main process: puts the branch link and the device id back
    // into the preferences store from "system_config" when the preferences were cleared.
    // A store that cannot be read fails the call.
    virtual QCoro::Task<> recoverSettingsFromDatabase();

    // The tolerant reader of the link calls' replies: always a map with "success".
    static Json _safeParseJson(int status, const QByteArray& body);

    // ---- Link, heartbeat, error logs (cloud_service_link.cpp); none of them throws ----
    QCoro::Task<Json> fetchBranches(QString companyId, QString password);
    QCoro::Task<Json> linkBranch(QString branchId, QString branchPassword);
    // Posts the heartbeat while linked; swallows its failures.
    virtual QCoro::Task<> sendHeartbeat();
    // Sends application-log entries to the branch; never throws for its own failures.
    virtual QCoro::Task<> pushErrorLogs(Json entries);

    // ---- Upload (cloud_service_upload.cpp) ----
    // Uploads one module's unsynced rows, 50 to a request; never throws.
    virtual QCoro::Task<SyncResult> syncModule(QString module);
    const QSet<QString>& modulesInFlight() const { return modulesInFlight_; }

    // ---- Scheduling (cloud_service_schedule.cpp) ----
    // Arms the synchronisation timers from the preferences; nothing runs while unlinked.
    virtual QCoro::Task<> startAutoSync();
    QCoro::Task<> restartAutoSync();
    // Uploads one module at once, then the heartbeat and a debounced full sync; never throws.
    virtual QCoro::Task<> fastUplinkModule(QString module);
    // A full synchronisation; its result text, never an exception.
    virtual QCoro::Task<QString> performFullSync(bool forceMedia = false);
    // The result of a full synchronisation asked for while one runs: nothing was done.
    static QString syncInProgressText();
    QCoro::Task<QString> performDownlink(bool forceMedia = false);
    QCoro::Task<> _runFullSyncSequence(bool isStartup);
    QCoro::Task<> _performUplinkInternal();
    void triggerDebouncedSync();

    // ---- While the store is replaced (cloud_service_schedule.cpp) ----
    // Stops the cloud work that writes to the store: none starts, the running work stops at its
    // next step, and the call returns once none runs. Each hold ends with releaseStoreWork.
    QCoro::Task<> holdStoreWork();
    void releaseStoreWork();
    bool isStoreHeld() const { return storeHolds_ > 0; }
    // The result of cloud work refused or stopped by a hold.
    static QString storeHeldText();

    // Armed timers, for the connectivity screen and tests.
    bool isAutoSyncArmed() const { return autoSyncTimer_.isActive(); }
    std::chrono::milliseconds autoSyncPeriod() const { return autoSyncTimer_.intervalAsDuration(); }
    bool isHourlySyncArmed() const { return hourlySyncTimer_.isActive(); }
    bool isUnifiedPollArmed() const { return unifiedPollTimer_.isActive(); }
    bool isFollowUpSyncArmed() const { return followUpSyncTimer_.isActive(); }
    bool isDebounceArmed() const { return debounceTimer_.isActive(); }

    // ---- Download and merge (cloud_service_download.cpp, cloud_service_media.cpp) ----
    // The result text; failures come back as "Error: ..." or "Error pulling data: ...".
    QCoro::Task<QString> _performDownlinkInternal(bool forceMedia = false);

    // The site root media files are fetched from: the base URL without "/api" and "/backend".
    static QString mediaBaseUrl(const QString& baseUrl);

    // ---- Cloud updates (cloud_service_updates.cpp) ----
    // Takes [{"id", "qty"}] as the stock of items without local changes, then onStockUpdated.
    virtual QCoro::Task<> applyStockUpdates(Json updates);
    QCoro::Task<> _fetchLatestStockLevels();
    QCoro::Task<> _fetchLatestMemberBalances();
    void _applyMemberUpdates(const Json& updates);
    QCoro::Task<> _fetchLatestSuppliers();
    void _applySupplierUpdates(const Json& updates);
    // Downloads missing item photos through a full synchronisation; never throws.
    virtual QCoro::Task<> performCatalogueSelfAudit();

    // ---- Transfers between branches ----
    // The reply maps carry "success" and "message"; a failure is a reply with "success"
    // false, never an exception.
    virtual QCoro::Task<Json> initiateTransfer(Json transfer);
    virtual QCoro::Task<Json> receiveTransfer(Json receipt);
    // Dates as "yyyy-MM-dd"; 50 rows a page under "data"."transfers".
    virtual QCoro::Task<Json> fetchTransferHistory(std::optional<QString> start, std::optional<QString> end,
                                                   int offset);
    // Refreshes internalRequests and incomingTransfers; swallows its failures.
    virtual QCoro::Task<> fetchTransferUpdates();
    virtual QCoro::Task<Json> fetchOtherBranches();

    // Stock requests of sister branches ("internal_requests") and transfers in transit to
    // this branch ("incoming_transfers"), replaced at each fetch of the transfer updates.
    ListNotifier internalRequests;
    ListNotifier incomingTransfers;

    // The synchronisation under way, as the home screen shows it.
    bool isSyncing() const { return isSyncing_; }
    const QString& syncStatus() const { return syncStatus_; }
    double syncProgress() const { return syncProgress_; }

    // An HTTP answer: the status (0 never happens: no answer is an exception) and the body.
    using HttpReply = HttpClient::Reply;

signals:
    // Stock levels from the server were written to the items table.
    void onStockUpdated();
    // isSyncing or syncStatus took a new value.
    void syncStateChanged();
    void syncProgressChanged(double progress);
    // A download wrote picture or advert files: cached pictures are to be read again.
    void mediaFilesChanged();

protected:
    void setSyncState(bool syncing, const QString& status);
    void setSyncing(bool syncing);
    void setSyncStatus(const QString& status);
    void setSyncProgress(double progress);

    // The machine identifier the identity is made from: 16 hex digits of a hash of the
    // machine id, empty when the system has none. Throws when it cannot be read.
    virtual QString machineIdentifier();

    // One request with a total time-out (zero: none). Throws HttpError for no answer, a
    // time-out, a broken transfer, a body over maxBytes (kMaxReplyBytes for a post) and an
    // insecure address. With a sink the body is written there as it arrives.
    QCoro::Task<HttpReply> httpGet(QString url, std::chrono::milliseconds limit, qint64 maxBytes = kMaxReplyBytes,
                                   QIODevice* sink = nullptr);
    QCoro::Task<HttpReply> httpPost(QString url, QByteArray body, QByteArray contentType,
                                    std::chrono::milliseconds limit);

private:
    // Counts one piece of cloud work that writes to the store while it lives.
    class StoreWork {
    public:
        explicit StoreWork(CloudService& cloud) : cloud_(cloud) { ++cloud_.storeWork_; }
        ~StoreWork() { --cloud_.storeWork_; }
        StoreWork(const StoreWork&) = delete;
        StoreWork& operator=(const StoreWork&) = delete;

    private:
        CloudService& cloud_;
    };
    // Throws the hold's text when the store is held.
    void stopIfStoreHeld() const;

    // What the media phase of a download hands to the item merge and the clean-up.
    struct MediaOutcome {
        QHash<QString, QString> pictures;  // item code -> local picture path
        QStringList replaced;              // pictures superseded by this download
        bool written = false;
    };
    struct MediaRun;
    QCoro::Task<MediaOutcome> _runMediaPhase(const Json& items, const Json* adverts, bool forceMedia);
    void _finishMediaPhase(const MediaOutcome& media);
    QCoro::Task<> downloadItem(Json entry, MediaRun* run);
    QCoro::Task<> downloadAd(Json entry, MediaRun* run);
    void countMediaDone(MediaRun& run);

    void armTimers();
    QCoro::Task<> runUnifiedPoll();
    QCoro::Task<> releaseSequenceLater();

    Timing timing_;
    HttpClient http_;
    QString cachedDeviceId_;
    bool isSyncing_ = false;
    QString syncStatus_;
    double syncProgress_ = 0.0;
    QSet<QString> modulesInFlight_;
    int storeHolds_ = 0;
    int storeWork_ = 0;
    QTimer autoSyncTimer_;
    QTimer hourlySyncTimer_;
    QTimer unifiedPollTimer_;
    QTimer followUpSyncTimer_;
    QTimer debounceTimer_;
};
