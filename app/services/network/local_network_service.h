#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "models/pre_order.h"
#include "support/json.h"

// The terminal-to-terminal ordering link of the branch: the hub that a main terminal runs
// and the client of the other terminals. One instance per process.
//
// The default instance runs no hub and knows no hub address: requests to the hub answer
// as they do while the main terminal has not been found.
class LocalNetworkService : public QObject {
    Q_OBJECT
public:
    ~LocalNetworkService() override = default;

    static LocalNetworkService& instance();
    static void setInstance(std::shared_ptr<LocalNetworkService> service);  // tests; null restores the default

    bool isServerRunning() const { return serverRunning_; }
    // The hub's address once known (a tested address or one found by discovery).
    const QString& mainTerminalIp() const { return mainTerminalIp_; }

    // Starts the hub and its announcement of the branch id unless it runs; never throws.
    virtual void startServer(const QString& branchId);
    // Closes the hub and its announcement socket; the hub is then marked as not running.
    virtual void stopServer();
    // Listens for announcements of a hub with this branch id; never throws.
    virtual void startDiscovery(const QString& branchId);
    // Pings the hub at that address; an answering hub becomes the hub address.
    virtual QCoro::Task<bool> testConnection(QString address);

    // Requests to the hub. Each yields whether the hub accepted; a hub that answers with an
    // error status throws "Hub error (<status>): <message>"; network failures are thrown.
    // Without a hub address sendPreOrderToMain yields false and the others throw
    // "Main Terminal IP unknown".
    virtual QCoro::Task<bool> sendPreOrderToMain(PreOrder order, QString branchId);
    virtual QCoro::Task<bool> updatePreOrderStatusOnMain(QString orderNumber, QString status, QString branchId);
    virtual QCoro::Task<bool> cancelPreOrderOnMain(QString orderNumber, QString branchId);
    // The hub's active orders; empty on any failure. Never throws.
    virtual QCoro::Task<QList<PreOrder>> fetchActivePreOrders();
    // The hub's next order number; none on any failure. Never throws.
    virtual QCoro::Task<std::optional<QString>> fetchNextOrderSequence();

    // How the hub answers the other terminals; unset: an empty map, no orders, "A001".
    std::function<QMap<QString, QString>(const QStringList& orderNumbers)> orderStatusesProvider;
    std::function<QList<PreOrder>()> activeOrdersProvider;
    std::function<QString()> nextSequenceProvider;

signals:
    void mainTerminalDiscovery(const QString& address);
    // Emitted after the hub has answered the sending terminal with success.
    void onNewOrderReceived(const PreOrder& order);
    void onOrderCancelledReceived(const QString& orderNumber);
    // {"barcode", "status"}
    void onOrderStatusUpdateReceived(const Json& update);

protected:
    bool serverRunning_ = false;
    QString mainTerminalIp_;
};
