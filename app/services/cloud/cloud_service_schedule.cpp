// When the terminal exchanges data with the cloud: the two full syncs, the fast upload after
// a local change, its debounce, and the automatic timers.
#include <QDebug>

#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/cloud/cloud_service_internal.h"
#include "services/database/database_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include <QCoro/QCoroTimer>
#include <QPointer>

namespace {

// Defaults used when a preference is absent or unreadable: enabled, every five minutes.
struct AutoSyncSettings {
    bool enabled = true;
    qint64 intervalMinutes = 5;
    bool linked = false;
    bool unified = false;
};

// Each preference is read inside its own try, so a bad value resets only that field to its
// default.
AutoSyncSettings readAutoSyncSettings() {
    AutoSyncSettings s;
    auto& prefs = Preferences::instance();
    try {
        s.enabled = prefs.getBool(QStringLiteral("auto_sync_enabled")).value_or(true);
    } catch (const std::exception&) {
    }
    try {
        s.intervalMinutes = prefs.getInt(QStringLiteral("auto_sync_interval")).value_or(5);
    } catch (const std::exception&) {
    }
    s.linked = cloud::isLinked();
    s.unified = cloud::governanceMode() == QLatin1String("unified");
    return s;
}

void markCatalogueUnsynced() { DatabaseService::instance().database().execute("UPDATE items SET isSynced = 0"); }

// A case-insensitive substring test, so a download result such as "Error: timeout" or "Network
// ERROR" stops the upload in performFullSync.
bool reportsError(const QString& text) { return text.contains(QStringLiteral("error"), Qt::CaseInsensitive); }

}  // namespace

QString CloudService::storeHeldText() { return QStringLiteral("Sync paused while the database is restored"); }

// Throws rather than returns, so a loop such as the media phase stops part-way when a restore
// holds the store.
void CloudService::stopIfStoreHeld() const {
    if (isStoreHeld()) throw AppError(storeHeldText());
}

// Counts one more hold at once, then waits in 20 ms steps until storeWork_ drops to zero. The
// QPointer ends the wait if the service is destroyed meanwhile. Each hold needs one
// releaseStoreWork.
QCoro::Task<> CloudService::holdStoreWork() {
    ++storeHolds_;
    QPointer<CloudService> self(this);
    while (self && storeWork_ > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

void CloudService::releaseStoreWork() {
    if (storeHolds_ > 0) --storeHolds_;
}

QString CloudService::syncInProgressText() { return QStringLiteral("Sync already in progress"); }

QCoro::Task<QString> CloudService::performFullSync(bool forceMedia) {
    // A second request while one runs gets this text back at once instead of waiting.
    if (isSyncing_) co_return syncInProgressText();
    if (isStoreHeld()) co_return QStringLiteral("Error: ") + storeHeldText();
    const StoreWork work(*this);
    setSyncing(true);
    QString error;
    try {
        if (forceMedia) setSyncStatus(QStringLiteral("Starting Media Sync..."));
        const QString categories = QStringLiteral("categories");
        co_await syncModule(categories);
        const QString result = co_await _performDownlinkInternal(forceMedia);
        // The upload runs only when the download's result carries no error text; either way, that
        // result is what the caller gets.
        if (!reportsError(result)) co_await _performUplinkInternal();
        setSyncing(false);
        co_return result;
    } catch (const std::exception& e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    // Failures never escape. They are logged and returned as text starting with "Sync Failed: ",
    // and syncing is cleared on this path as on success.
    qInfo().noquote() << "SYNC_ERROR: " + error;
    setSyncing(false);
    co_return QStringLiteral("Sync Failed: ") + error;
}

// Runs the whole full sync, upload included, not a download alone.
QCoro::Task<QString> CloudService::performDownlink(bool forceMedia) { co_return co_await performFullSync(forceMedia); }

QCoro::Task<> CloudService::_runFullSyncSequence(bool isStartup) {
    // Returns silently, unlike performFullSync, so a timer firing during a sync or a restore is
    // simply dropped.
    if (isSyncing_ || isStoreHeld()) co_return;
    const StoreWork work(*this);
    setSyncing(true);
    QString error;
    bool failed = false;
    try {
        if (isStartup) setSyncStatus(QStringLiteral("Startup: Preparing stock uplink..."));
        setSyncStatus(QStringLiteral("Prioritizing Categories..."));
        const QString categories = QStringLiteral("categories");
        co_await syncModule(categories);
        // The download's result text is not checked here; the upload follows unless an exception
        // was thrown.
        co_await _performDownlinkInternal(false);
        // An isolated terminal owns its stock: the whole catalogue goes up with this sequence.
        // Marked after the download, which keeps every unsynced item as it is: marked before,
        // the cloud's own changes to the catalogue would never be taken, and then overwritten.
        if (isStartup && !isStoreHeld() && cloud::governanceMode() != QLatin1String("unified")) markCatalogueUnsynced();
        co_await _performUplinkInternal();
        setSyncStatus(QStringLiteral("Synchronized"));
    } catch (const std::exception& e) {
        error = errorText(e);
        failed = true;
    } catch (...) {
        error = QStringLiteral("Unknown error");
        failed = true;
    }
    if (failed) {
        qInfo().noquote() << "SYNC_SEQ_ERROR: " + error;
        setSyncStatus(QStringLiteral("Sync Interrupted"));
    }
    // The sync state is cleared after timing_.sequenceHold, on success and failure alike, not at
    // the end of this coroutine.
    startDetached(releaseSequenceLater(), QStringLiteral("CloudService: sync lock release failed:"));
}

QCoro::Task<> CloudService::releaseSequenceLater() {
    QPointer<CloudService> self(this);
    const std::chrono::milliseconds hold = timing_.sequenceHold;
    co_await QCoro::sleepFor(hold);
    if (self) setSyncState(false, QString());
}

// Modules go up one at a time in uploadOrder(). The store is checked again before the heartbeat
// because a restore may begin during the uploads.
QCoro::Task<> CloudService::_performUplinkInternal() {
    if (!cloud::isLinked() || isStoreHeld()) co_return;
    setSyncStatus(QStringLiteral("Uploading data..."));
    for (const QString& module : uploadOrder()) {
        const QString name = module;
        co_await syncModule(name);
    }
    if (isStoreHeld()) co_return;
    co_await sendHeartbeat();
}

// A sale is preceded by conversions and value additions. A unified terminal then fetches stock
// levels after sales, adjustments and requests; an isolated one re-syncs items after sales only.
// Failures are only logged, and no debounced sync is scheduled then.
QCoro::Task<> CloudService::fastUplinkModule(QString module) {
    try {
        const bool sales = module == QLatin1String("sales");
        if (sales) {
            const QString conversions = QStringLiteral("conversions");
            co_await syncModule(conversions);
            const QString valueAdditions = QStringLiteral("value_additions");
            co_await syncModule(valueAdditions);
        }
        co_await syncModule(module);
        if (sales || module == QLatin1String("stock_adjustments") || module == QLatin1String("stock_requests")) {
            if (cloud::governanceMode() == QLatin1String("unified")) {
                co_await _fetchLatestStockLevels();
            } else if (sales) {
                const QString items = QStringLiteral("items");
                co_await syncModule(items);
            }
        }
        co_await sendHeartbeat();
        triggerDebouncedSync();
    } catch (const std::exception& e) {
        qInfo().noquote() << "Fast Uplink Error: " + errorText(e);
    } catch (...) {
        qInfo().noquote() << "Fast Uplink Error: unknown error";
    }
}

void CloudService::triggerDebouncedSync() {
    debounceTimer_.stop();
    debounceTimer_.disconnect(this);
    connect(&debounceTimer_, &QTimer::timeout, this,
            [this] { startDetached(_runFullSyncSequence(false), QStringLiteral("CloudService: debounced sync failed:")); });
    debounceTimer_.start(timing_.debounce);
}

QCoro::Task<> CloudService::startAutoSync() {
    const AutoSyncSettings settings = readAutoSyncSettings();
    // All four timers stop before the settings are checked, so a disabled or unlinked terminal
    // ends with none running.
    autoSyncTimer_.stop();
    hourlySyncTimer_.stop();
    unifiedPollTimer_.stop();
    followUpSyncTimer_.stop();
    if (!settings.enabled || !settings.linked) co_return;

    // Started detached, not awaited, so the timers are set up while the start-up sequence runs.
    startDetached(_runFullSyncSequence(true), QStringLiteral("CloudService: start-up sync failed:"));
    // A period below one minute (the screen saves any whole number) runs every minute.
    const qint64 minutes = std::max<qint64>(1, settings.intervalMinutes);
    autoSyncTimer_.disconnect(this);
    connect(&autoSyncTimer_, &QTimer::timeout, this,
            [this] { startDetached(_runFullSyncSequence(false), QStringLiteral("CloudService: timed sync failed:")); });
    // An interval of 0 gives one timing_.minute; an interval of 10 gives ten.
    autoSyncTimer_.start(timing_.minute * minutes);

    unifiedPollTimer_.disconnect(this);
    // Only a unified terminal polls. Disconnecting first keeps a restart from adding a second
    // handler.
    if (settings.unified) {
        connect(&unifiedPollTimer_, &QTimer::timeout, this,
                [this] { startDetached(runUnifiedPoll(), QStringLiteral("CloudService: poll failed:")); });
        unifiedPollTimer_.start(timing_.unifiedPoll);
    }

    hourlySyncTimer_.disconnect(this);
    // The hourly and follow-up timers use performFullSync, whose upload depends on the download
    // result, and whose returned text is dropped.
    connect(&hourlySyncTimer_, &QTimer::timeout, this,
            [this] { startDetached(performFullSync(false), QStringLiteral("CloudService: hourly sync failed:")); });
    hourlySyncTimer_.start(timing_.hourly);

    followUpSyncTimer_.disconnect(this);
    connect(&followUpSyncTimer_, &QTimer::timeout, this,
            [this] { startDetached(performFullSync(false), QStringLiteral("CloudService: follow-up sync failed:")); });
    followUpSyncTimer_.start(timing_.followUp);
}

QCoro::Task<> CloudService::restartAutoSync() { co_await startAutoSync(); }

// Each fetch is awaited in turn, so the four requests never overlap.
QCoro::Task<> CloudService::runUnifiedPoll() {
    co_await _fetchLatestStockLevels();
    co_await _fetchLatestMemberBalances();
    co_await _fetchLatestSuppliers();
    co_await fetchTransferUpdates();
}
