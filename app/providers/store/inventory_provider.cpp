/*
 * Holds the process's store state. Construction arms the timers and starts the first load;
 * loadData runs every loader in a fixed order; and the session, audit and cloud-list code update
 * fields and emit changed through notify. loadData serialises full loads with two counters and a
 * per-object promise kept in a static map, so a caller arriving during a pass awaits a later pass
 * instead of starting its own. _runSearch lets a failing search empty just its own list. The audit
 * and conversion ranges end at the current day until a range is picked, and are widened again at
 * each read.
 */
#include "providers/store/inventory_provider.h"

#include "providers/store/inventory_provider_internal.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QDebug>
#include <QPointer>
#include <exception>
#include <memory>

#include "models/member.h"
#include "platform/preferences.h"
#include "services/cloud/cloud_service.h"
#include "services/display/customer_display_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/notification_service.h"
#include "services/database/value_addition_db_helper.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/search_text.h"

namespace {

using namespace inventorydetail;

// The preference under which the logged-in cashier's id survives a restart. _saveSession writes it
// and _restoreSession reads it.
const QString kSessionKey = QStringLiteral("current_cashier_id");

// A value of a cloud list entry as the decimal identity it names; anything else is 0.
qint64 entryIdentity(const Json& entry, const char* key) {
    // A missing or non-numeric text yields 0, which the listeners skip as no id.
    bool ok = false;
    const qint64 id = jsonText(entry, key).toLongLong(&ok);
    return ok ? id : 0;
}

QString joinedPermissions(const Cashier& c) { return c.permissions.join(QLatin1Char(',')); }

}  // namespace

InventoryProvider::InventoryProvider(QObject* parent) : InventoryProvider(Timing{}, parent) {}

InventoryProvider::InventoryProvider(Timing timing, QObject* parent)
    : QObject(parent),
      timing_(timing),
      cloud_(CloudService::instance()),
      notifications_(NotificationService::instance()) {
    // The audit range starts weekday()-1 days back at start of day; on weekday 4 that is three
    // days.
    const DateTime now = Clock::instance().now();
    auditStartDate_ = now.addDays(-(now.weekday() - 1)).startOfDay();
    _extendDefaultAuditRange();
    // Conversions start 604800 seconds, seven days, before the start of today.
    conversionStartDate_ = now.startOfDay().addSecs(-604800);
    _extendDefaultConversionRange();

    // Each of these four timers is single-shot, so every start arms one timeout; the status poll
    // timer is not among them.
    for (QTimer* t : {&idleTimer_, &searchDebounce_, &memberSearchDebounce_, &adTimer_}) t->setSingleShot(true);
    // This fires only after idleMs with no recordActivity call, because each call restarts the
    // timer.
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        qDebug().noquote() << "InventoryProvider: Terminal idle for 30 mins. Triggering background self-audit...";
        startDetached(cloud_.performCatalogueSelfAudit());
    });
    // This also covers a video advert whose completion callback never comes: the next advert is
    // shown either way.
    connect(&adTimer_, &QTimer::timeout, this, [this] {
        if (adTimerForVideo_) qDebug().noquote() << "InventoryProvider: Video rotation safety timeout reached.";
        _nextAd();
    });
    _connectCatalogueTimers();
    _connectPeopleTimers();

    // _init is not awaited, so the constructor returns before the first load ends; its failures go
    // to startDetached with this prefix.
    startDetached(_init(), QStringLiteral("InventoryProvider: start failed:"));
}

namespace {

// The end of the load pass under way, for callers waiting for a later one; one per store state.
// A future, not a signal: a waiter resumes once however many passes ended meanwhile.
QHash<const InventoryProvider*, std::shared_ptr<QPromise<void>>>& passEnds() {
    // Keyed by object address. An entry exists only while some waiter has made one and no pass has
    // ended since.
    static QHash<const InventoryProvider*, std::shared_ptr<QPromise<void>>> ends;
    return ends;
}

void endPass(const InventoryProvider* store) {
    // take removes the entry before finishing it, so the next waiter makes a fresh promise for the
    // pass after.
    if (auto end = passEnds().take(store)) end->finish();
}

// The range from its first page on, as many pages as hold `atLeast` records.
QList<Conversion> conversionPages(DatabaseService& db, const std::optional<DateTime>& start,
                                  const std::optional<DateTime>& end, qsizetype atLeast) {
    // Pages are read until one comes back short or atLeast records are held; with atLeast 0 only
    // the first page is read. Each further page starts after the last record's time and id.
    QList<Conversion> listed = db.getConversions(start, end);
    qsizetype page = listed.size();
    while (page == DatabaseService::kConversionPage && listed.size() < atLeast) {
        QList<Conversion> more =
            db.getConversions(start, end, ConversionPageEnd{listed.last().dateTime, listed.last().id.value_or(0)});
        page = more.size();
        listed.append(std::move(more));
    }
    return listed;
}

}  // namespace

// Releases any waiters and removes this object's entry, so the static map keeps no pointer to a
// destroyed object.
InventoryProvider::~InventoryProvider() { endPass(this); }

QCoro::Task<> InventoryProvider::_init() {
    startDetached(CustomerDisplayService::init());
    connect(&cloud_, &CloudService::onStockUpdated, this, [this] {
        qDebug().noquote() << "InventoryProvider: Background stock update detected, reloading data...";
        startDetached(loadData());
    });
    connect(&cloud_.internalRequests, &ListNotifier::changed, this, &InventoryProvider::_onInternalRequests);
    connect(&cloud_.incomingTransfers, &ListNotifier::changed, this, &InventoryProvider::_onIncomingTransfers);
    // The display service holds a plain callback; the QPointer turns it into a no-op once this
    // object is gone.
    CustomerDisplayService::onAdCompleted = [self = QPointer<InventoryProvider>(this)] {
        if (self) self->_onAdCompleted();
    };

    QPointer<InventoryProvider> self(this);
    co_await loadData();
    // The object may be destroyed while the load is awaited, and nothing of it may be touched
    // after that.
    if (!self) co_return;
    isInitialized_ = true;
    // isInitialized turns true, and auto sync starts, only after the first pass has ended.
    notify();
    startDetached(cloud_.startAutoSync());
}

void InventoryProvider::dispose() {
    // This stops the timers, ends the hub subscriptions and cuts every connection to changed, so
    // later notify calls reach no one.
    for (QTimer* t : {&searchDebounce_, &memberSearchDebounce_, &idleTimer_, &adTimer_, &statusPollTimer_}) t->stop();
    _endHubSubscriptions();
    disconnect(this, &InventoryProvider::changed, nullptr, nullptr);
}

// ---- Cloud list listeners ----

void InventoryProvider::_onInternalRequests() {
    const Json& list = cloud_.internalRequests.value();
    for (const auto& entry : list) {
        const qint64 id = entryIdentity(entry, "cloud_id");
        // Each id notifies at most once per object: ids already seen are skipped, but the stored
        // list is still replaced whole.
        if (id <= 0 || _notifiedRequestIds.contains(id)) continue;
        notifications_.showNotification(QStringLiteral("Branch %1 is requesting stock.")
                                            .arg(jsonText(entry, "requester_name", QStringLiteral("null"))));
        _notifiedRequestIds.insert(id);
    }
    incomingStockRequests_ = list;
    notify();
}

void InventoryProvider::_onIncomingTransfers() {
    const Json& list = cloud_.incomingTransfers.value();
    for (const auto& entry : list) {
        const qint64 id = entryIdentity(entry, "id");
        if (id <= 0 || _notifiedTransferIds.contains(id)) continue;
        notifications_.showNotification(QStringLiteral("New transfer #%1 from %2 is in transit.")
                                            .arg(jsonText(entry, "id", QStringLiteral("null")),
                                                 jsonText(entry, "from_branch_name", QStringLiteral("null"))));
        _notifiedTransferIds.insert(id);
    }
    inTransitTransfers_ = list;
    notify();
}

// ---- Full load ----

QCoro::Task<> InventoryProvider::loadData() {
    QPointer<InventoryProvider> self(this);
    // Each call takes a ticket. loadsDone_ holds the asks count taken at the start of the last
    // finished pass, so loadsDone_ >= ticket means a pass began after this ask.
    const quint64 ticket = ++loadsAsked_;
    if (loadRunning_) {
        // The pass under way may have read before the caller's write: wait for the one after it.
        while (self && loadsDone_ < ticket) {
            auto& end = passEnds()[this];
            if (!end) {
                end = std::make_shared<QPromise<void>>();
                // start puts the promise into its running state, so its future stays pending until
                // finish.
                end->start();
            }
            QFuture<void> passEnded = end->future();
            co_await passEnded;
        }
        co_return;
    }
    loadRunning_ = true;
    notify();
    for (;;) {
        // Asks taken up to here are covered by this pass because it reads after them; asks made
        // during it need another pass.
        const quint64 upTo = loadsAsked_;
        co_await _loadPass();
        if (!self) co_return;
        loadsDone_ = upTo;
        endPass(this);
        // loadRunning_ stays set across chained passes, so isLoading does not flicker between
        // them.
        const bool more = loadsDone_ < loadsAsked_;
        if (!more) {
            loadRunning_ = false;
            notify();
        }
        // Emitted after every pass, including those followed by another.
        emit loadPassEnded();
        if (!more) co_return;
    }
}

QCoro::Task<> InventoryProvider::_loadPass() {

    // Every loader runs to its end; the first failure fails the load afterwards.
    std::optional<QString> failure;
    QString failedStep = QStringLiteral("loadData");
    // run catches each step's exception so later loaders still run. Only the first failure's text
    // and step name are kept.
    auto run = [&](const char* name, auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (!failure) failure = errorText(e), failedStep = QLatin1String(name);
        } catch (...) {
            if (!failure) failure = QStringLiteral("unknown error"), failedStep = QLatin1String(name);
        }
    };
    // The database is opened first. If that fails, no loader and no after-load step runs, and the
    // pass only logs the failure.
    run("database", [] { DatabaseService::instance().database(); });
    if (!failure) {
        run("_loadValueAdditions", [this] { _loadValueAdditions(); });
        run("_loadInventoryCore", [this] { _loadInventoryCore(); });
        run("_loadFinancials", [this] { _loadFinancials(); });
        run("_loadAuditAndLogs", [this] { _loadAuditAndLogs(); });
        run("_loadSettings", [this] { _loadSettings(); });
        run("_loadPendingCarts", [this] { _loadPendingCarts(); });
        run("_restoreSession", [this] { _restoreSession(); });
        // loadPreOrders is awaited outside run; it is declared never to throw.
        co_await loadPreOrders();
    }
    // The low-stock notice, the customer display and the session check run only when every loader
    // succeeded, so they never work on partly loaded data.
    if (!failure) {
        run("afterLoad", [this] {
            _checkUnderstock();
            startCustomerDisplay();
            _refreshSessionState();
        });
    }
    if (failure) _logLoadFailure(*failure, QStringLiteral("InventoryProvider.") + failedStep);
}

// A search that fails (a text SQLite cannot take) leaves its list empty and says why; the rest
// of the load goes on. Each full load starts without the message.
void InventoryProvider::_runSearch(const std::function<void()>& search, const std::function<void()>& onFailure) {
    try {
        search();
    } catch (const std::exception& e) {
        // onFailure empties the list before the message is set, so a message always comes with an
        // empty list.
        onFailure();
        searchError_ = QStringLiteral("Search failed: ") + errorText(e);
        LoggerService::instance().log(QStringLiteral("INVENTORY_PROVIDER"), QStringLiteral("SEARCH_FAILED"),
                                      QStringLiteral("Error: ") + errorText(e));
        return;
    }
}

void InventoryProvider::_logLoadFailure(const QString& error, const QString& where) {
    qWarning().noquote() << "CRITICAL_LOAD_ERROR: " + error;
    LoggerService::instance().log(QStringLiteral("INVENTORY_PROVIDER"), QStringLiteral("LOAD_DATA_FAILED"),
                                  QStringLiteral("Error: ") + error + QStringLiteral("\nStack: ") + where, true);
}

void InventoryProvider::_loadValueAdditions() {
    // Errors here are caught and only printed, so run never sees them and a value-addition failure
    // does not fail the load.
    try {
        ValueAdditionDbHelper::ensureTablesCreated();
        recipes_ = ValueAdditionDbHelper::getRecipes();
        _extendDefaultConversionRange();
        valueAdditions_ = ValueAdditionDbHelper::getValueAdditions(conversionStartDate_, conversionEndDate_);
        breakdownTemplates_ = ValueAdditionDbHelper::getBreakdownTemplates();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading VAs: " + errorText(e);
    }
}

void InventoryProvider::_loadInventoryCore() {
    auto& db = DatabaseService::instance();
    categories_ = toList(db.getCategories());
    // Cleared before the item search so a message describes only this load. The supplier and
    // member searches later in the pass can still set it.
    searchError_.reset();
    _runSearch([&] { items_ = toList(db.getItems(kPageSize, ItemQuery{.query = searchQuery_, .categoryId = selectedCategoryId_})); },
               [&] { items_.clear(); });
    // Bumped even when the search failed, so views rebuild from the emptied list.
    ++itemsSerial_;
    // The last row as read is kept, and the next page starts after it.
    itemsPageEnd_ = items_.isEmpty() ? std::nullopt : std::optional<Item>(items_.last());
    stockRequests_ = db.getStockRequests();
    _updateDisplayCatalogue();
}

void InventoryProvider::_loadFinancials() {
    auto& db = DatabaseService::instance();
    const auto [expensesStart, expensesEnd] = expensesRange(*this);
    expenses_ = toList(db.getExpenses(kPageSize, ExpenseQuery{expensesStart, expensesEnd, std::nullopt, true}));
    totalExpenses_ = db.getTotalExpenses(expensesStart, expensesEnd);
    paymentMethods_ = toList(db.getPaymentMethods());
    // Any method named exactly "Credit" is renamed "Member" in the store and in the list. Once
    // renamed, later loads find nothing to change.
    for (auto& method : paymentMethods_) {
        if (method.name != QLatin1String("Credit")) continue;
        PaymentMethod renamed = method;
        renamed.name = QStringLiteral("Member");
        db.updatePaymentMethod(renamed);
        method = renamed;
    }
}

void InventoryProvider::_loadAuditAndLogs() {
    auto& db = DatabaseService::instance();
    supplierOffset_ = 0;
    _runSearch([&] { suppliers_ = db.getSuppliers(supplierSearchQuery_, 0); }, [&] { suppliers_.clear(); });
    // A full page of 50 is taken to mean more may follow; a shorter page ends the list.
    hasMoreSuppliers_ = suppliers_.size() == kPageSize;
    adjustments_ = db.getAdjustments({.start = adjustmentsStartDate_, .end = adjustmentsEndDate_, .limit = kPageSize});
    cashiers_ = toList(db.getCashiers());
    memberOffset_ = 0;
    _runSearch([&] { members_ = _readMembers(memberSearchQuery_, 0); }, [&] { members_.clear(); });
    hasMoreMembers_ = members_.size() == kPageSize;
    const Json summary = db.getMemberSummaryStats();
    // Missing keys read as zero.
    memberCount_ = summary.value("count", 0);
    totalMemberCredit_ = summary.value("totalCredit", 0.0);
    inductionChannels_ = toList(db.getInductionChannels());
    // The range is widened before the read, so entries made after the previous end show.
    _extendDefaultAuditRange();
    auditLogs_ = toList(db.getAuditLogs(auditStartDate_, auditEndDate_));
    auditLogsStale_ = false;
    _extendDefaultConversionRange();
    // A reload (a sync, a write, a search's pause) keeps the pages the history had loaded: its
    // first page alone took a list scrolled deep back to its top.
    _listConversions(conversionPages(db, conversionStartDate_, conversionEndDate_, conversions_.size()));
    // Taken from the cloud lists' current values, without the notices the listeners show.
    incomingStockRequests_ = cloud_.internalRequests.value();
    inTransitTransfers_ = cloud_.incomingTransfers.value();
}

QList<Member> InventoryProvider::_readMembers(const QString& query, int offset) {
    MemberQuery filter;
    // An empty query leaves the filter unset, so every member is listed page by page.
    if (!query.isEmpty()) filter.query = query;
    filter.limit = kPageSize;
    filter.offset = offset;
    return toList(DatabaseService::instance().getMembers(filter));
}

int InventoryProvider::lowStockCount() const {
    // Counted over the loaded page only. Below 5 is low, so a stock of exactly 5 is not counted.
    return int(std::count_if(items_.cbegin(), items_.cend(),
                             [](const Item& item) { return item.stockQuantity < kLowStockThreshold; }));
}

QList<Item> InventoryProvider::lowStockItems() const {
    QList<Item> low;
    for (const auto& item : items_)
        if (item.stockQuantity < kLowStockThreshold) low.append(item);
    return low;
}

void InventoryProvider::_checkUnderstock() {
    if (!settings_.notificationsEnabled) return;
    const auto low = lowStockItems();
    if (low.isEmpty()) return;
    // One notice giving the count, shown on every load in which the page holds low items.
    notifications_.showNotification(QStringLiteral("%1 items are running low on stock.").arg(low.size()));
}

// ---- Session ----

void InventoryProvider::_restoreSession() {
    // When no id is saved, or its cashier is no longer stored, the session is left as it was for
    // _refreshSessionState to judge.
    const auto id = Preferences::instance().getInt(kSessionKey);
    if (!id) return;
    for (const auto& cashier : DatabaseService::instance().getCashiers()) {
        if (cashier.id == *id) {
            currentCashier_ = cashier;
            notify();
            return;
        }
    }
}

void InventoryProvider::_refreshSessionState() {
    if (!currentCashier_) return;
    const Cashier& current = *currentCashier_;
    // The session survives a reload only while the cashier's PIN, role and permissions are
    // unchanged; an edited or removed cashier is logged out.
    for (const auto& cashier : cashiers_) {
        if (cashier.id != current.id) continue;
        if (cashier.pin == current.pin && cashier.role == current.role &&
            joinedPermissions(cashier) == joinedPermissions(current)) {
            // Other fields, such as the name, are taken from the fresh row.
            currentCashier_ = cashier;
        } else {
            logout();
        }
        return;
    }
    logout();
}

void InventoryProvider::_saveSession(std::optional<qint64> cashierId) {
    if (cashierId)
        Preferences::instance().setInt(kSessionKey, *cashierId);
    else
        Preferences::instance().remove(kSessionKey);
}

bool InventoryProvider::login(const QString& pin) {
    // Cleared first, so a successful login leaves no message behind.
    loginError_.reset();
    const auto cashier = DatabaseService::instance().login(pin);
    if (!cashier) {
        loginError_ = QStringLiteral("Invalid PIN");
        notify();
        return false;
    }
    currentCashier_ = *cashier;
    _saveSession(cashier->id);
    // Written after currentCashier_ is set, so the entry carries the new cashier's id.
    logAudit(AuditAction::login, QStringLiteral("Cashier %1 logged in").arg(cashier->name));
    notify();
    return true;
}

void InventoryProvider::logout() {
    // Nobody waits for the entry or the preference; their failures only reach the console.
    if (currentCashier_) {
        try {
            // Written before the reset, so the entry carries the leaving cashier's id.
            logAudit(AuditAction::logout, QStringLiteral("Cashier %1 logged out").arg(currentCashier_->name));
        } catch (const std::exception& e) {
            qWarning().noquote() << "InventoryProvider: logout audit failed:" << errorText(e);
        }
    }
    // The session ends in memory even when the audit entry or the preference write failed.
    currentCashier_.reset();
    try {
        _saveSession(std::nullopt);
    } catch (const std::exception& e) {
        qWarning().noquote() << "InventoryProvider: session removal failed:" << errorText(e);
    }
    notify();
}

void InventoryProvider::completeFirstLaunch() {
    settings_.isFirstLaunch = false;
    DatabaseService::instance().saveSystemConfig(QStringLiteral("is_first_launch"), QStringLiteral("false"));
    notify();
}

// Each activity restarts the single-shot idle timer, so the self-audit runs only after a full
// idleMs without activity.
void InventoryProvider::recordActivity() { idleTimer_.start(timing_.idleMs); }

void InventoryProvider::triggerResetToPos() {
    resetToPos_ = true;
    notify();
}

// Unlike triggerResetToPos, this emits nothing.
void InventoryProvider::clearResetToPos() { resetToPos_ = false; }

// ---- Audit ----

void InventoryProvider::logAudit(AuditAction action, const QString& details, bool rotateLater) {
    AuditLog entry;
    entry.dateTime = Clock::instance().now();
    entry.action = enumName(action);
    entry.details = details;
    if (currentCashier_) entry.cashierId = currentCashier_->id;
    DatabaseService::instance().insertAuditLog(entry, rotateLater);
    if (rotateLater) {
        auditLogsStale_ = true;  // the sale path: read when next asked for
    } else {
        // Otherwise the trail is read at once, so auditLogs() already shows the new entry.
        _reloadAuditLogs();
    }
    notify();
}

void InventoryProvider::_reloadAuditLogs() {
    auditLogsStale_ = false;
    _extendDefaultAuditRange();
    auditLogs_ = toList(DatabaseService::instance().getAuditLogs(auditStartDate_, auditEndDate_));
}

// The default range ends with the current day, read again each time the trail is read: what
// was done since the start, today or on a later day, is shown without picking a range.
void InventoryProvider::_extendDefaultAuditRange() {
    // A picked range is kept as it is; only the default end moves.
    if (auditRangePicked_) return;
    const QDate today = Clock::instance().now().toQDateTime().date();
    // The end is 23:59:59 of today with both trailing fields at 999, so anything logged today
    // falls inside.
    auditEndDate_ = DateTime::local(today.year(), today.month(), today.day(), 23, 59, 59, 999, 999);
}

// The production records' default range ends with the current day in the same way, so a
// breakdown or run recorded elsewhere after the start shows without picking a range.
void InventoryProvider::_extendDefaultConversionRange() {
    if (conversionRangePicked_) return;
    const QDate today = Clock::instance().now().toQDateTime().date();
    conversionEndDate_ = DateTime::local(today.year(), today.month(), today.day(), 23, 59, 59, 999, 999);
}

const QList<AuditLog>& InventoryProvider::auditLogs() const {
    if (auditLogsStale_) {
        try {
            // The getter is const, and the fields it writes are mutable. The stale flag is cleared
            // before the read, so a failed read returns the old list and is not tried again until
            // another entry marks the trail stale.
            const_cast<InventoryProvider*>(this)->_reloadAuditLogs();
        } catch (const std::exception& e) {
            qDebug().noquote() << "InventoryProvider: audit trail not read: " + errorText(e);
        }
    }
    return auditLogs_;
}
