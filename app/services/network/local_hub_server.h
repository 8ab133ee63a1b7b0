#pragma once
#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerResponder>
#include <QString>
#include <chrono>
#include <optional>

class LocalNetworkService;
class HubTcpServer;

// The hub's HTTP side: the route table over the service's answers and events. The TCP
// server below it bounds the number of connections (in all and from one address), the time a
// request may take to arrive and its reply to leave, the idle time between requests and the
// body size.
class LocalHubServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBodyBytes = 256 * 1024;
        int maxConnections = 32;
        int maxPerAddress = 8;
        std::chrono::milliseconds idle{10000};
        std::chrono::milliseconds request{10000};  // a request's head and body, whole; its reply likewise
    };

    LocalHubServer(LocalNetworkService& service, QString branchId, Limits limits, QObject* parent = nullptr);
    ~LocalHubServer() override;

    // Listens; the error text when the port cannot be bound.
    std::optional<QString> start(const QHostAddress& address, quint16 port);
    quint16 port() const;
    // Stops listening and drops every open connection.
    void closeNow();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void route(const QHttpServerRequest& request, QHttpServerResponder& responder);

    LocalNetworkService& service_;
    const QString branchId_;
    HubTcpServer* tcp_ = nullptr;
};
