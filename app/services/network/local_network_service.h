#pragma once
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "models/pre_order.h"
#include "services/network/http_client.h"
#include "support/app_error.h"
#include "support/json.h"

class LocalHubServer;
class QUdpSocket;

// A change the main terminal will not make, and why: the hub answers with the status and
// {"success": false, "message": reason}, and the sending terminal shows the reason.
class HubRefusal : public AppError {
public:
    HubRefusal(int status, const QString& reason) : AppError(reason), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// The terminal-to-terminal ordering link of the branch: the hub that a main terminal runs
// (an HTTP server and its UDP announcement) and the client of the other terminals. One
// instance per process.
//
// With a hub key set, every request to the hub and every announcement is signed with it,
// and the hub and the client refuse what is not.
class LocalNetworkService : public QObject {
    Q_OBJECT
public:
    // Where the hub listens and announces, its limits and the client's time bounds; tests
    // run a hub and its clients in one process on loopback with their own values.
    struct Config {
        quint16 hubPort = 48080;  // 0 for the hub: a free port (see hubListeningPort)
        quint16 discoveryPort = 45456;  // 0 for discovery: a free port (see discoveryListeningPort)
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        QHostAddress announceAddress = QHostAddress(QHostAddress::Broadcast);
        std::chrono::milliseconds announcePeriod{5000};
        std::chrono::milliseconds connectLimit{5000};
        std::chrono::milliseconds testConnectLimit{3000};
        std::chrono::milliseconds callLimit{10000};  // every client call, whole
        std::chrono::milliseconds idleLimit{10000};  // an idle connection to the hub closes
        qint64 maxBodyBytes = 256 * 1024;
        int maxConnections = 32;
    };
    // The defaults; KALVORO_HUB_ANNOUNCE_ADDRESS replaces the announce address.
    static Config defaultConfig();

    LocalNetworkService();
    explicit LocalNetworkService(Config config);
    ~LocalNetworkService() override;

    static LocalNetworkService& instance();
    static void setInstance(std::shared_ptr<LocalNetworkService> service);  // tests; null restores the default

    const Config& config() const { return config_; }

    bool isServerRunning() const { return serverRunning_; }
    // The hub's address once known (a tested address or one found by discovery).
    const QString& mainTerminalIp() const { return mainTerminalIp_; }

    // The branch id the fetches and the connection test send (set by the store state, and by
    // startServer and startDiscovery), and the branch's hub key (empty: none). The key is
    // never shown or logged.
    void setBranchId(const QString& branchId) { branchId_ = branchId; }
    const QString& branchId() const { return branchId_; }
    void setHubKey(const QString& key) {
        if (key != hubKey_) keyRefusedBy_.clear();
        hubKey_ = key;
    }
    bool hasHubKey() const { return !hubKey_.isEmpty(); }
    // The address of the hub whose last answer refused this terminal's key (or its lack of
    // one), or that answered without holding this terminal's key, empty when none did: that hub
    // is reachable but serves nothing until both sides hold the same key. Another answer from it
    // or a new key clears it; no answer leaves it.
    const QString& keyRefusedBy() const { return keyRefusedBy_; }

    // The port the running hub listens on, 0 when stopped; the discovery socket's port, 0 when
    // discovery does not run.
    quint16 hubListeningPort() const;
    quint16 discoveryListeningPort() const;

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
    // The hub's status of each order number it holds (others are left out); none on any
    // failure. Never throws.
    virtual QCoro::Task<std::optional<QMap<QString, QString>>> fetchOrderStatuses(QStringList orderNumbers);

    // How the hub answers the other terminals; unset: an empty map, no orders, "A001".
    std::function<QMap<QString, QString>(const QStringList& orderNumbers)> orderStatusesProvider;
    std::function<QList<PreOrder>()> activeOrdersProvider;
    std::function<QString()> nextSequenceProvider;

    // How the hub keeps what a terminal sends, before it answers: a terminal told that the
    // hub accepted a change finds it stored. Each throws HubRefusal to refuse with a reason;
    // any other failure answers 500. Unset: the hub only emits the event.
    std::function<void(const PreOrder& order)> orderReceiver;
    std::function<void(const QString& orderNumber, const QString& status)> statusReceiver;
    std::function<void(const QString& orderNumber)> cancellationReceiver;

signals:
    void mainTerminalDiscovery(const QString& address);
    // Emitted after the hub has kept the change (see the receivers) and answered with success.
    void onNewOrderReceived(const PreOrder& order);
    void onOrderCancelledReceived(const QString& orderNumber);
    // {"barcode", "status"}
    void onOrderStatusUpdateReceived(const Json& update);

protected:
    bool serverRunning_ = false;
    QString mainTerminalIp_;
    QString keyRefusedBy_;

private:
    friend class LocalHubServer;
    struct HubReply {
        int status = 0;
        QByteArray body;
    };
    // One request to the hub at `host`, signed when a key is set. Throws AppError whose text
    // starts with "SocketException" (no connection) or "TimeoutException", or with "Hub key
    // mismatch" when a key is set and a success does not carry the hub's signature under it.
    QCoro::Task<HubReply> hubRequest(QByteArray method, QString host, QString path, QList<std::pair<QString, QString>> query,
                                     QByteArray body, std::chrono::milliseconds connectLimit);
    QUrl hubUrl(const QString& host, const QString& path, const QList<std::pair<QString, QString>>& query) const;
    void closeUdpSocket();
    void announce();
    void readAnnouncements();

    Config config_;
    QString branchId_ = QStringLiteral("LOCAL_SHOP");
    QString hubKey_;
    QString hubBranchId_;
    QString discoveryBranchId_;
    LocalHubServer* server_ = nullptr;
    QUdpSocket* udpSocket_ = nullptr;
    bool discovering_ = false;  // the UDP socket listens for announcements
    QTimer announceTimer_;
    HttpClient http_;
};
