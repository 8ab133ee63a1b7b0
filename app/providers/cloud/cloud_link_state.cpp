/*
 * Backs the cloud link screen: stored link and sync preferences, two-step company-then-branch
 * linking, downloads, per-module uploads, governance checks and admin-guarded changes. Most
 * coroutines raise a busy flag and emit changed before awaiting CloudService. After each await
 * they check a QPointer to themselves and stop if the object was destroyed in the meantime.
 * Results reach the screen through say with a tone name. Unsynced counts come from the database
 * per module, and a module's sync message overrides its count text.
 */
#include "providers/cloud/cloud_link_state.h"

#include <QPointer>
#include <QRegularExpression>
#include <cmath>
#include <exception>

#include "platform/preferences.h"
#include "providers/settings/admin_password.h"
#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "support/app_error.h"

namespace {

// These lists are what unlink removes from preferences and from system config. is_cloud_linked is
// set to false as a preference rather than removed there.
const QStringList kLinkPreferenceKeys{QStringLiteral("cloud_branch_id"), QStringLiteral("cloud_branch_name"),
                                      QStringLiteral("cloud_company_id")};
const QStringList kLinkConfigKeys{QStringLiteral("is_cloud_linked"), QStringLiteral("cloud_branch_id"),
                                  QStringLiteral("cloud_branch_name"), QStringLiteral("cloud_company_id")};

QString replyMessage(const Json& reply, const QString& fallback) {
    // A missing or empty message falls back, so a reply of {"success": false} shows the fallback
    // text.
    const QString m = reply.is_object() ? jsonText(reply, "message") : QString();
    return m.isEmpty() ? fallback : m;
}

bool replySucceeded(const Json& reply) {
    // Only a JSON true counts; a missing key, the string "true" or a reply that is not an object
    // is a failure.
    return reply.is_object() && reply.contains("success") && reply.at("success") == true;
}

// The preference as text, whatever type it was stored with.
std::optional<QString> prefText(const QString& key) {
    auto& prefs = Preferences::instance();
    if (!prefs.containsKey(key)) return std::nullopt;
    try {
        return prefs.getString(key);
    } catch (const std::exception&) {
    }
    // If getString throws, the integer reading is tried; an integer read that yields nothing or
    // throws ends in nullopt.
    try {
        if (auto n = prefs.getInt(key)) return QString::number(*n);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

template <typename T, typename F>
std::optional<T> readPref(F read) {
    try {
        // Any std::exception from the read becomes an empty optional, so each caller's value_or
        // default applies.
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

const QList<CloudLinkState::Module>& CloudLinkState::syncModules() {
    static const QList<Module> list{
        {QStringLiteral("categories"), QStringLiteral("Categories")},
        {QStringLiteral("items"), QStringLiteral("Products/Items")},
        {QStringLiteral("suppliers"), QStringLiteral("Suppliers")},
        {QStringLiteral("cashiers"), QStringLiteral("Staff/Cashiers")},
        {QStringLiteral("members"), QStringLiteral("Members")},
        {QStringLiteral("expenses"), QStringLiteral("Expenses")},
        {QStringLiteral("stock_adjustments"), QStringLiteral("Adjustments")},
        {QStringLiteral("sales"), QStringLiteral("Sales Reports")},
        {QStringLiteral("stock_requests"), QStringLiteral("Stock Requests")},
        {QStringLiteral("payment_methods"), QStringLiteral("Payment Methods")},
        {QStringLiteral("audit_logs"), QStringLiteral("Audit Logs")},
    };
    return list;
}

CloudLinkState::CloudLinkState(CloudService& cloud, InventoryProvider& store, QObject* parent)
    : QObject(parent), cloud_(cloud), store_(store) {}

QString CloudLinkState::moduleSubtitle(const QString& module) const {
    // A module message, once a sync has set one, replaces the count text until the next sync
    // overwrites it.
    if (moduleMessages.contains(module)) return moduleMessages.value(module);
    return QStringLiteral("%1 unsynced records").arg(countOf(module));
}

QString CloudLinkState::moduleTone(const QString& module) const {
    // An error message marks the module danger; otherwise modules with fewer than one unsynced
    // record are muted and the rest warn.
    if (moduleMessages.value(module).contains(QLatin1String("Error"))) return QStringLiteral("danger");
    return countOf(module) < 1 ? QStringLiteral("muted") : QStringLiteral("warning");
}

QCoro::Task<> CloudLinkState::loadSettings() {
    const QString identity = cloud_.getAndroidId();
    const std::optional<QString> storedUrl = prefText(QStringLiteral("cloud_base_url"));
    // A stored URL takes precedence over the service's current one.
    endpoint = storedUrl ? *storedUrl : cloud_.getBaseUrl();
    auto& prefs = Preferences::instance();
    // Missing or unreadable preferences default to auto sync on, an interval of 15, and not
    // linked.
    autoSyncEnabled = readPref<bool>([&] { return prefs.getBool(QStringLiteral("auto_sync_enabled")); }).value_or(true);
    const auto interval = readPref<qint64>([&] { return prefs.getInt(QStringLiteral("auto_sync_interval")); });
    intervalText = QString::number(interval.value_or(15));
    isLinked = readPref<bool>([&] { return prefs.getBool(QStringLiteral("is_cloud_linked")); }).value_or(false);
    branchName = prefText(QStringLiteral("cloud_branch_name"));
    branchId = prefText(QStringLiteral("cloud_branch_id"));
    companyId = prefText(QStringLiteral("cloud_company_id"));
    deviceId = identity;
    emit changed();
    co_return;
}

QCoro::Task<> CloudLinkState::refreshCounts() {
    Json counts;
    try {
        counts = DatabaseService::instance().getUnsyncedCountsByModule();
    } catch (const std::exception&) {
        // A failing count query leaves every module without an entry instead of aborting the
        // refresh.
        counts = Json::object();
    }
    unsyncedCounts.clear();
    if (counts.is_object())
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.value().is_number()) unsyncedCounts.insert(qstr(it.key()), it.value().get<qint64>());
    emit changed();
    co_return;
}

QCoro::Task<> CloudLinkState::fetchBranches(QString companyIdText, QString password) {
    QPointer<CloudLinkState> self(this);
    try {
        cloud_.setBaseUrl(endpoint);
    } catch (const std::exception&) {
        // Returning here leaves isBusy untouched and shows no message.
        co_return;  // neither store took it: nothing is asked
    }
    isBusy = true;
    emit changed();
    const Json reply = co_await cloud_.fetchBranches(companyIdText, password);
    // Once the object is gone, self is null and nothing else is touched.
    if (!self) co_return;
    isBusy = false;
    if (replySucceeded(reply)) {
        // A success reply without an array "data" field yields an empty branch list. The earlier
        // branch choice is cleared because the list was replaced.
        branches = reply.contains("data") && reply.at("data").is_array() ? reply.at("data") : Json::array();
        selectedBranchId.reset();
        linkStep = 2;
        emit changed();
        emit branchesLoaded();
        co_return;
    }
    emit changed();
    say(replyMessage(reply, QStringLiteral("Fetch failed")), QStringLiteral("danger"));
}

void CloudLinkState::backToCompanyStep() {
    linkStep = 1;
    emit changed();
}

QCoro::Task<> CloudLinkState::linkBranch(QString branchPassword) {
    // Without a chosen branch, nothing happens and no message is shown.
    if (!selectedBranchId) co_return;
    QPointer<CloudLinkState> self(this);
    isBusy = true;
    emit changed();
    const Json reply = co_await cloud_.linkBranch(QString::number(*selectedBranchId), branchPassword);
    if (!self) co_return;
    isBusy = false;
    emit changed();
    if (!replySucceeded(reply)) {
        say(replyMessage(reply, QStringLiteral("Linking failed")), QStringLiteral("danger"));
        co_return;
    }
    say(QStringLiteral("Successfully linked to Cloud!"), QStringLiteral("success"));
    // On success, the store, the settings and the counts reload in that order.
    co_await store_.loadData();
    if (!self) co_return;
    co_await loadSettings();
    if (!self) co_return;
    co_await refreshCounts();
}

QCoro::Task<> CloudLinkState::pullUpdates(bool forceMedia) {
    QPointer<CloudLinkState> self(this);
    isBusy = true;
    emit changed();
    const QString result = co_await cloud_.performDownlink(forceMedia);
    if (!self) co_return;
    // isBusy is cleared only after the store reload, so the screen stays busy through it.
    co_await store_.loadData();
    if (!self) co_return;
    isBusy = false;
    emit changed();
    say(result, resultTone(result), 5000);
    co_await refreshCounts();
}

QString CloudLinkState::governanceMode() const { return store_.settings().stockGovernanceMode; }

QString CloudLinkState::modeLabel(const QString& mode) {
    return mode == QLatin1String("unified") ? QStringLiteral("UNIFIED LEDGER (UMS)") : QStringLiteral("ISOLATED TILLS (LOCAL)");
}

QCoro::Task<> CloudLinkState::forceCheckGovernanceMode() {
    QPointer<CloudLinkState> self(this);
    isCheckingMode = true;
    emit changed();
    try {
        // Heartbeat and reload failures thrown as std::exception become one danger message; either
        // way, isCheckingMode is cleared afterwards if the object still exists.
        co_await cloud_.sendHeartbeat();
        if (self) {
            co_await store_.loadData();
            if (self) {
                const QString mode = governanceMode();
                say(QStringLiteral("Governance Mode Checked: ") + modeLabel(mode),
                    mode == QLatin1String("unified") ? QStringLiteral("fulfilment") : QStringLiteral("warning"));
            }
        }
    } catch (const std::exception& e) {
        if (self) say(QStringLiteral("Error checking mode: ") + errorText(e), QStringLiteral("danger"));
    }
    if (!self) co_return;
    isCheckingMode = false;
    emit changed();
}

QCoro::Task<> CloudLinkState::syncSingleModule(QString module) {
    QPointer<CloudLinkState> self(this);
    moduleSyncing.insert(module);
    // "Syncing..." shows until the result message replaces it, whether the sync succeeded or not.
    moduleMessages.insert(module, QStringLiteral("Syncing..."));
    emit changed();
    const SyncResult result = co_await cloud_.syncModule(module);
    if (!self) co_return;
    moduleSyncing.remove(module);
    moduleMessages.insert(module, result.message);
    emit changed();
    co_await refreshCounts();
}

QCoro::Task<> CloudLinkState::syncAll() {
    QPointer<CloudLinkState> self(this);
    isBusy = true;
    emit changed();
    // Modules sync one after another in syncModules order, each with its own count refresh. A
    // destroyed object ends the loop and leaves isBusy as it was.
    for (const auto& m : syncModules()) {
        co_await syncSingleModule(m.id);
        if (!self) co_return;
    }
    isBusy = false;
    emit changed();
}

std::optional<QString> CloudLinkState::refusal(const QString& typed, const QString& wrongText) {
    // notSet returns the shared not-set text instead of the caller's wrong-password text.
    switch (AdminPassword::check(typed)) {
    case AdminPassword::Check::ok: return std::nullopt;
    case AdminPassword::Check::notSet: return AdminPassword::kNotSetText;
    case AdminPassword::Check::wrong: break;
    }
    return wrongText;
}

QCoro::Task<bool> CloudLinkState::saveConnectionSettings(QString adminPassword, QString newUrl) {
    if (const auto no = refusal(adminPassword, QStringLiteral("Incorrect Password"))) {
        say(*no, QStringLiteral("danger"));
        co_return false;
    }
    QPointer<CloudLinkState> self(this);
    // An empty URL keeps the current endpoint and only saves the sync settings.
    if (!newUrl.isEmpty()) {
        try {
            cloud_.setBaseUrl(newUrl);
        } catch (const std::exception&) {
            co_return false;  // neither store took it: the sync settings stay as they were
        }
        // endpoint changes only after the service has accepted the URL.
        if (self) endpoint = newUrl;
    }
    if (!self) co_return false;
    co_await saveSyncSettings();
    if (self) emit changed();
    co_return true;
}

qint64 CloudLinkState::parseInterval(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d+$"));
    // Only whole numbers with an optional sign pass: "10" gives 10 and "-3" gives -3, while "7.5",
    // "" and "abc" give 15, as does a number too large for qint64.
    if (!whole.match(text).hasMatch()) return 15;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 15;
}

QCoro::Task<> CloudLinkState::saveSyncSettings() {
    QPointer<CloudLinkState> self(this);
    auto& prefs = Preferences::instance();
    prefs.setBool(QStringLiteral("auto_sync_enabled"), autoSyncEnabled);
    prefs.setInt(QStringLiteral("auto_sync_interval"), parseInterval(intervalText));
    // The preferences are written before startAutoSync is awaited.
    co_await cloud_.startAutoSync();
    if (self) say(QStringLiteral("Sync settings saved"), QStringLiteral("info"));
}

std::optional<QString> CloudLinkState::regenerateDeviceId(const QString& adminPassword) {
    // A refusal here uses the info tone and returns no id.
    if (const auto no = refusal(adminPassword, QStringLiteral("Enter Admin Password first"))) {
        say(*no, QStringLiteral("info"));
        return std::nullopt;
    }
    const QString id = cloud_.regenerateDeviceId();
    deviceId = id;
    emit changed();
    say(QStringLiteral("New ID Generated: ") + id, QStringLiteral("info"));
    return id;
}

QCoro::Task<bool> CloudLinkState::unlink(QString adminPassword) {
    if (const auto no = refusal(adminPassword, QStringLiteral("Incorrect Password"))) {
        say(*no, QStringLiteral("danger"));
        co_return false;
    }
    QPointer<CloudLinkState> self(this);
    // The first exception stops the unlink: keys already removed stay removed and no reload
    // happens.
    try {
        auto& prefs = Preferences::instance();
        prefs.setBool(QStringLiteral("is_cloud_linked"), false);
        for (const auto& key : kLinkPreferenceKeys) prefs.remove(key);
        auto& db = DatabaseService::instance();
        for (const auto& key : kLinkConfigKeys) db.removeSystemConfig(key);
    } catch (const std::exception& e) {
        say(errorText(e), QStringLiteral("danger"));
        co_return false;
    }
    // The store and the settings reload so the screen reflects the cleared link.
    co_await store_.loadData();
    if (!self) co_return false;
    co_await loadSettings();
    if (!self) co_return false;
    say(QStringLiteral("Terminal Unlinked"), QStringLiteral("warning"));
    co_return true;
}

bool CloudLinkState::progressVisible(double progress, bool busy) {
    // The bar shows strictly between 0 and 1, and at 1 or more only while busy: 0.5 shows, while
    // 1.0 shows only when busy.
    if (progress <= 0) return false;
    if (progress >= 1) return busy;
    return true;
}

QString CloudLinkState::percentText(double progress) {
    // Truncates toward zero: 0.999 gives "99%" and 1.0 gives "100%".
    return QString::number(static_cast<qint64>(std::trunc(progress * 100))) + QLatin1Char('%');
}

QString CloudLinkState::resultTone(const QString& result) {
    // Error text anywhere, or a "Sync Failed" prefix, is checked before the in-progress text.
    if (result.contains(QLatin1String("Error")) || result.startsWith(QLatin1String("Sync Failed"))) return QStringLiteral("danger");
    // Nothing was downloaded: the running synchronisation goes on, so no failure either.
    if (result == CloudService::syncInProgressText()) return QStringLiteral("warning");
    return QStringLiteral("success");
}
