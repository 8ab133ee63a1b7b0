#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <utility>

#include "providers/store/inventory_provider.h"
#include "providers/store/hub_key.h"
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

    if (role == TerminalRole::main) {
        // The hub serves nobody without a key: the first start makes one.
        HubKey::ensureForHub();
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
        // No await between ending and making the subscriptions: overlapping set-ups leave one of each.
        _endHubSubscriptions();
        hubSubscription_ << connect(&net, &LocalNetworkService::onNewOrderReceived, this,
                                    [this](const PreOrder& order) { startDetached(_onHubNewOrder(order)); });
        hubSubscription_ << connect(&net, &LocalNetworkService::onOrderCancelledReceived, this,
                                    [this](const QString& number) { startDetached(_onHubCancellation(number)); });
        hubSubscription_ << connect(&net, &LocalNetworkService::onOrderStatusUpdateReceived, this,
                                    [this](const Json& update) { startDetached(_onHubStatusUpdate(update)); });
        co_return;
    }

    net.setHubKey(HubKey::stored());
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
        // A hub found but refusing the key shows in the status block without a TEST.
        hubSubscription_ << connect(&net, &LocalNetworkService::keyRefusedByChanged, this, [this] { notify(); });
        co_return;
    }

    _endHubSubscriptions();
    net.stopServer();
}

// ---- What other terminals send to the main terminal's hub ----

QCoro::Task<> InventoryProvider::_onHubNewOrder(PreOrder order) {
    QPointer<InventoryProvider> self(this);
    const QString number = order.orderBarcode;
    const bool held = DatabaseService::instance().getPreOrderByBarcode(number).has_value();
    QCoro::Task<qint64> save = savePreOrder(order, true);
    co_await std::move(save);
    if (!self) co_return;
    OrderAlertOptions alert;
    alert.isUpdate = held;
    startDetached(AudioAlertService::instance().playOrderAlert(number, alert));
    notifications_.showNotification(
        QStringLiteral("Order %1 %2 from Ordering Terminal.").arg(number, held ? QStringLiteral("updated") : QStringLiteral("received")));
}

QCoro::Task<> InventoryProvider::_onHubCancellation(QString orderNumber) {
    QPointer<InventoryProvider> self(this);
    const auto stored = DatabaseService::instance().getPreOrderByBarcode(orderNumber);
    if (!stored || !stored->id) co_return;
    QCoro::Task<> cancel = cancelPreOrder(*stored->id, true);
    co_await std::move(cancel);
    if (!self) co_return;
    notifications_.showNotification(QStringLiteral("Order %1 was cancelled from Ordering Terminal.").arg(orderNumber));
}

QCoro::Task<> InventoryProvider::_onHubStatusUpdate(Json update) {
    const QString number = jsonText(update, "barcode");
    const QString status = jsonText(update, "status");
    const auto stored = DatabaseService::instance().getPreOrderByBarcode(number);
    if (!stored || !stored->id) co_return;
    const qint64 id = *stored->id;
    if (status == QLatin1String("Processing")) {
        co_await markPreOrderAsProcessing(id, true);
    } else if (status == QLatin1String("Ready for Collection")) {
        co_await markPreOrderAsReadyForCollection(id, true);
    } else if (status == QLatin1String("Completed")) {
        co_await completePreOrder(id, true);
    } else if (status == QLatin1String("Pending")) {
        DatabaseService::instance().updatePreOrderStatus(id, status);
        co_await loadPreOrders();
    }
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
}

// ---- Hub failures as user texts ----

QString InventoryProvider::_handleP2PError(const QString& error) {
    const QString lower = error.toLower();
    if (lower.contains(QLatin1String("socketexception")) || lower.contains(QLatin1String("connection refused")))
        return QStringLiteral("Main Hub unreachable. Check WiFi.");
    if (lower.contains(QLatin1String("timeoutexception"))) return QStringLiteral("Connection timed out.");
    if (lower.contains(QLatin1String("hub key mismatch")))
        return QStringLiteral("Hub key mismatch. Check the hub key in LOCAL NETWORK.");
    if (lower.contains(QLatin1String("403")) || lower.contains(QLatin1String("branch mismatch")))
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
