#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <utility>

#include "providers/store/inventory_provider.h"
#include "providers/store/hub_key.h"
#include "providers/store/inventory_provider_internal.h"
#include "services/audio_alert_service.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"
#include "services/notification_service.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"

namespace {
const QString kManualHubKey = QStringLiteral("manual_main_terminal_ip");
}  // namespace

// ---- Set-up by role ----

void InventoryProvider::_endHubSubscriptions() {
    for (const auto& connection : std::as_const(hubSubscription_)) disconnect(connection);
    hubSubscription_.clear();
}

QCoro::Task<> InventoryProvider::_initP2P() {
    QPointer<InventoryProvider> self(this);
    auto& net = LocalNetworkService::instance();
    const TerminalRole role = settings_.terminalRole;
    net.setBranchId(_hubBranchId());
    net.setHubKey(HubKey::stored());

    if (role == TerminalRole::main) {
        if (!net.isServerRunning()) net.startServer(_hubBranchId());
        net.orderStatusesProvider = [self](const QStringList& numbers) {
            QMap<QString, QString> statuses;
            if (!self) return statuses;
            for (const auto& number : numbers)
                if (const auto order = DatabaseService::instance().getPreOrderByBarcode(number))
                    statuses.insert(number, order->status);
            return statuses;
        };
        net.activeOrdersProvider = [] {
            auto& db = DatabaseService::instance();
            QList<PreOrder> orders = db.getPreOrders(QStringLiteral("Pending"));
            orders += db.getPreOrders(QStringLiteral("Processing"));
            orders += db.getPreOrders(QStringLiteral("Ready for Collection"));
            return orders;
        };
        net.nextSequenceProvider = [self] {
            if (!self) throw AppError(QStringLiteral("No order number could be drawn."));
            const QString day = Clock::instance().now().format(QStringLiteral("yyyyMMdd"));
            return QStringLiteral("ORD-") + day + QStringLiteral("-HUB-") + self->_drawLocalSuffix(day);
        };
        // What the other terminals send is kept before the hub answers them.
        net.orderReceiver = [self](const PreOrder& order) {
            if (!self) throw AppError(QStringLiteral("The main terminal is closing."));
            self->_receiveHubOrder(order);
        };
        net.statusReceiver = [self](const QString& number, const QString& status) {
            if (self) self->_receiveHubStatus(number, status);
        };
        net.cancellationReceiver = [self](const QString& number) {
            if (self) self->_receiveHubCancellation(number);
        };
        _endHubSubscriptions();
        co_return;
    }

    if (role == TerminalRole::ordering || role == TerminalRole::kiosk) {
        net.stopServer();
        _endHubSubscriptions();
        const QString manual = DatabaseService::instance().getSystemConfig(kManualHubKey).value_or(QString());
        if (!manual.isEmpty()) {
            QCoro::Task<bool> test = net.testConnection(manual);
            const bool answered = co_await std::move(test);
            if (!self) co_return;
            if (answered) {
                mainTerminalIp_ = manual;
                startP2PStatusPolling();
                notify();
            }
        }
        net.startDiscovery(_hubBranchId());
        _endHubSubscriptions();
        hubSubscription_ << connect(&net, &LocalNetworkService::mainTerminalDiscovery, this,
                                    [this](const QString& address) {
                                        mainTerminalIp_ = address;
                                        startP2PStatusPolling();
                                        notify();
                                    });
        co_return;
    }

    _endHubSubscriptions();
    net.stopServer();
}

// ---- What other terminals send to the main terminal's hub ----
// Each is stored before the hub answers; the list, the alerts and the notices follow after.

using namespace inventorydetail;

namespace {
// Remote status changes only move an order forward, never out of "Completed" or "Cancelled".
int statusRank(const QString& status) {
    static const QStringList kForward{QStringLiteral("Pending"), QStringLiteral("Processing"),
                                      QStringLiteral("Ready for Collection"), QStringLiteral("Completed")};
    return int(kForward.indexOf(status));
}

// How long changes from other terminals gather before the list is read again.
constexpr int kHubFollowUpMs = 150;

HubRefusal alreadyRefusal(const QString& number, const QString& status) {
    return HubRefusal(409, QStringLiteral("Order %1 is already %2.").arg(number, status));
}
}  // namespace

// An order another terminal sent, as the main terminal keeps it. It is the same order as a
// stored one when it has the same number and the same creation time (an edit keeps both, from
// whichever terminal it comes); a different order under a stored number is refused, and so is
// an edit of a completed or cancelled order. Yields the stored id and whether it was an edit.
std::pair<qint64, bool> InventoryProvider::_storeRemoteOrder(const PreOrder& order) {
    auto& db = DatabaseService::instance();
    const QString& number = order.orderBarcode;
    const auto stored = db.getPreOrderByBarcode(number);
    if (stored && stored->dateTime != order.dateTime) throw HubRefusal(409, orderNumberTaken(number));
    if (stored && isFinalStatus(stored->status)) throw alreadyRefusal(number, stored->status);
    if (order.memberPhone && !order.memberPhone->isEmpty() && !db.getMemberByPhone(*order.memberPhone))
        throw HubRefusal(422, QStringLiteral("Member %1 is not known at the main terminal.").arg(*order.memberPhone));
    if (!stored) return {db.insertPreOrder(withoutLineIds(order)), false};
    PreOrder edit = withoutLineIds(order);
    edit.id = stored->id;
    db.updatePreOrder(edit);
    return {*stored->id, true};
}

void InventoryProvider::_receiveHubOrder(const PreOrder& order) {
    const QString number = order.orderBarcode;
    const bool held = _storeRemoteOrder(order).second;
    _followHubChange([this, number, held] {
        OrderAlertOptions alert;
        alert.isUpdate = held;
        startDetached(AudioAlertService::instance().playOrderAlert(number, alert));
        notifications_.showNotification(QStringLiteral("Order %1 %2 from Ordering Terminal.")
                                            .arg(number, held ? QStringLiteral("updated") : QStringLiteral("received")));
    });
}

void InventoryProvider::_receiveHubStatus(const QString& number, const QString& status) {
    const int to = statusRank(status);
    if (to < 0) return;  // "Cancelled" travels as a cancellation
    auto& db = DatabaseService::instance();
    const auto stored = db.getPreOrderByBarcode(number);
    if (!stored || !stored->id || stored->status == status) return;
    if (stored->status == QLatin1String("Cancelled") || to < statusRank(stored->status))
        throw alreadyRefusal(number, stored->status);
    const qint64 id = *stored->id;
    db.updatePreOrderStatus(id, status);
    _followHubChange([this, id, number, status] {
        if (status == QLatin1String("Ready for Collection") && settings_.terminalRole == TerminalRole::main &&
            _orderNumberInList(id))
            startDetached(AudioAlertService::instance().playReadyForCollectionAlert(number));
    });
}

void InventoryProvider::_receiveHubCancellation(const QString& number) {
    auto& db = DatabaseService::instance();
    const auto stored = db.getPreOrderByBarcode(number);
    if (!stored || !stored->id || stored->status == QLatin1String("Cancelled")) return;
    if (stored->status == QLatin1String("Completed")) throw alreadyRefusal(number, stored->status);
    db.updatePreOrderStatus(*stored->id, QStringLiteral("Cancelled"));
    _followHubChange([this, number] {
        notifications_.showNotification(QStringLiteral("Order %1 was cancelled from Ordering Terminal.").arg(number));
    });
}

// Changes that arrive within a moment share one reload of the list: a busy branch sends many,
// and each reload reads every active order.
void InventoryProvider::_followHubChange(std::function<void()> then) {
    hubFollowUps_.append(std::move(then));
    if (hubFollowUps_.size() == 1)
        QTimer::singleShot(kHubFollowUpMs, this, [this] { startDetached(_runHubFollowUps()); });
}

QCoro::Task<> InventoryProvider::_runHubFollowUps() {
    QPointer<InventoryProvider> self(this);
    const QList<std::function<void()>> followUps = std::exchange(hubFollowUps_, {});
    co_await loadPreOrders();
    if (!self) co_return;
    for (const auto& then : followUps) then();
}

// ---- Following the hub from an ordering terminal or kiosk ----

void InventoryProvider::startP2PStatusPolling() {
    statusPollTimer_.stop();
    statusPollTimer_.disconnect();
    statusPollTimer_.setSingleShot(false);
    connect(&statusPollTimer_, &QTimer::timeout, this, [this] {
        if (_isConnectedNetworkedTerminal()) startDetached(_pollHubOrders());
    });
    statusPollTimer_.start(timing_.hubPollMs);
}

QCoro::Task<> InventoryProvider::_pollHubOrders() {
    QPointer<InventoryProvider> self(this);
    QList<PreOrder> fetched;
    try {
        QCoro::Task<QList<PreOrder>> pending = LocalNetworkService::instance().fetchActivePreOrders();
        QList<PreOrder> answer = co_await std::move(pending);
        fetched.swap(answer);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error fetching active pre-orders: " + errorText(e);
    }
    if (!self) co_return;
    std::stable_sort(fetched.begin(), fetched.end(),
                     [](const PreOrder& a, const PreOrder& b) { return a.dateTime > b.dateTime; });
    preOrders_ = fetched;
    notify();
    co_await _settleOwnCopies(fetched);
}

// This terminal keeps a copy of each order it took. Once the hub no longer lists one as active,
// the copy takes the status the hub holds ("Completed" or "Cancelled"): it leaves the orders
// this terminal counts as active and its stock is no longer held. An order the hub does not
// answer for, or still holds as active, is left as it is.
QCoro::Task<> InventoryProvider::_settleOwnCopies(QList<PreOrder> active) {
    if (settlingCopies_ || !_isConnectedNetworkedTerminal()) co_return;
    QPointer<InventoryProvider> self(this);
    auto& db = DatabaseService::instance();
    QSet<QString> listed;
    for (const auto& order : active) listed.insert(order.orderBarcode);
    QStringList missing;
    for (const char* status : {"Pending", "Processing", "Ready for Collection"})
        for (const auto& copy : db.getPreOrders(QString::fromLatin1(status)))
            if (!listed.contains(copy.orderBarcode)) missing << copy.orderBarcode;
    if (missing.isEmpty()) co_return;

    settlingCopies_ = true;
    QCoro::Task<std::optional<QMap<QString, QString>>> asking =
        LocalNetworkService::instance().fetchOrderStatuses(missing);
    const auto statuses = co_await std::move(asking);
    if (!self) co_return;
    settlingCopies_ = false;
    if (!statuses) co_return;
    bool settled = false;
    for (auto it = statuses->cbegin(); it != statuses->cend(); ++it) {
        if (it.value() != QLatin1String("Completed") && it.value() != QLatin1String("Cancelled")) continue;
        const auto copy = db.getPreOrderByBarcode(it.key());
        if (!copy || !copy->id || copy->status == it.value()) continue;
        db.updatePreOrderStatus(*copy->id, it.value());
        settled = true;
    }
    // The catalogue shows the stock these orders held. Not awaited: this may run inside a load.
    if (settled) startDetached(loadData());
}

// ---- Hub failures as user texts ----

QString InventoryProvider::_handleP2PError(const QString& error) {
    const QString lower = error.toLower();
    if (lower.contains(QLatin1String("socketexception")) || lower.contains(QLatin1String("connection refused")))
        return QStringLiteral("Main Hub unreachable. Check WiFi.");
    if (lower.contains(QLatin1String("timeoutexception"))) return QStringLiteral("Connection timed out.");
    if (lower.contains(QLatin1String("hub key mismatch")))
        return QStringLiteral("Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    // The status, not any "403" of an order number or a date in the hub's message.
    if (lower.contains(QLatin1String("hub error (403)")) || lower.contains(QLatin1String("branch mismatch")))
        return QStringLiteral("Conflicting branch setup.");
    if (lower.contains(QLatin1String("hub error"))) {
        static const QRegularExpression hubMessage(QStringLiteral("hub error \\(.*?\\): (.*)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const auto match = hubMessage.match(error);
        return match.hasMatch() ? match.captured(1) : QStringLiteral("Main Hub returned an error.");
    }
    return QStringLiteral("P2P Sync Error: ") + error;
}

// ---- Settings of the link ----

void InventoryProvider::setTerminalRole(TerminalRole role) {
    settings_.terminalRole = role;
    _saveConfigInt(QStringLiteral("terminal_role"), enumIndex(role));
    if (settings_.isP2PEnabled) startDetached(_initP2P());
    notify();
}

QCoro::Task<bool> InventoryProvider::testLocalHubConnection(QString address) {
    QPointer<InventoryProvider> self(this);
    LocalNetworkService::instance().setBranchId(_hubBranchId());
    LocalNetworkService::instance().setHubKey(HubKey::stored());
    QCoro::Task<bool> test = LocalNetworkService::instance().testConnection(address);
    const bool answered = co_await std::move(test);
    if (answered && self) setMainTerminalIpManual(address);
    else if (self) notify();  // a hub that refused the key shows in the status block
    co_return answered;
}

void InventoryProvider::setMainTerminalIpManual(const QString& address) {
    mainTerminalIp_ = address;
    DatabaseService::instance().saveSystemConfig(kManualHubKey, address);
    notify();
}
