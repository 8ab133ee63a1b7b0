#pragma once
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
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
// Every request to the hub, every success it answers and every announcement is signed with the
// branch's hub key; the hub serves no request that is not signed with it, and a terminal takes
// no hub that cannot sign its answers.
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
        std::chrono::milliseconds requestLimit{10000};  // a request to the hub arrives whole, or is cut off
        std::chrono::milliseconds probeGap{10000};  // an announced address is pinged at most this often
        qint64 maxBodyBytes = 256 * 1024;
        // A hub's reply is refused beyond this; a shop's whole list of active orders stays far below.
        qint64 maxReplyBytes = 16 * 1024 * 1024;
        int maxConnections = 32;
        int maxConnectionsPerAddress = 8;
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
    // A new key clears the refusal and lets announced hubs be pinged again at once.
    void setHubKey(const QString& key) {
        if (key == hubKey_) return;
        hubKey_ = key;
        probedAt_.clear();
        setKeyRefusedBy(QString());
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

    // Starts the hub and its announcement of the branch id unless it runs; never throws. The hub
    // serves only requests signed with the hub key.
    virtual void startServer(const QString& branchId);
    // Closes the hub and its announcement socket; the hub is then marked as not running.
    virtual void stopServer();
    // Listens for announcements of a hub with this branch id; never throws. An announced address
    // is taken only once a signed ping there is answered under the hub key; one that refuses
    // the key is named by keyRefusedBy.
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
    void keyRefusedByChanged();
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
    // Where announcements go and the hub address each one names.
    QList<std::pair<QHostAddress, QString>> announceTargets() const;
    void readAnnouncements();
    // Pings an announced address (one vouched for by the key, or not) unless one such ping
    // is under way or that address was pinged within probeGap; adopts it when it answers.
    QCoro::Task<> probeAnnounced(QString address, bool vouched);
    void setKeyRefusedBy(const QString& address);
    // False when the signature was already served; remembers it in the store for as long as it
    // is valid.
    bool rememberServed(const QByteArray& signature, qint64 signedAtMs, qint64 nowMs);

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
    QHash<QString, qint64> probedAt_;  // announced address -> when it was last pinged (monotonic ms)
    bool probing_[2] = {false, false};  // a ping of an address vouched for by the key, of another
    QElapsedTimer since_;
};
