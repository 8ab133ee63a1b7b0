#pragma once
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>
#include <algorithm>
#include <memory>

#include "services/network/hub_signature.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"
#include "support/clock.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

using namespace std::chrono_literals;

// One HTTP answer as it came over the wire.
struct RawReply {
    int status = 0;
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool closed = false;  // the hub closed the connection without a complete answer
};

// Reads one answer from a socket the caller has written a request to.
inline RawReply readRawReply(QTcpSocket& socket, int waitMs = 10000) {
    QByteArray data;
    RawReply out;
    auto complete = [&] {
        data += socket.readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return socket.state() == QAbstractSocket::UnconnectedState;
        qint64 length = 0;
        for (const QByteArray& line : data.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        return data.size() - (end + 4) >= length || socket.state() == QAbstractSocket::UnconnectedState;
    };
    waitFor(complete, waitMs);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        out.closed = true;
        return out;
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    out.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    out.body = data.mid(end + 4);
    return out;
}

// Connects to the hub on 127.0.0.1 from the given loopback address; whether it connected.
inline bool connectFrom(QTcpSocket& socket, quint16 port, const char* from = "127.0.0.1") {
    if (!socket.bind(QHostAddress(QString::fromLatin1(from)), 0)) return false;
    socket.connectToHost(QHostAddress::LocalHost, port);
    waitFor([&] {
        return socket.state() == QAbstractSocket::ConnectedState || socket.error() != QAbstractSocket::UnknownSocketError;
    }, 5000);
    return socket.state() == QAbstractSocket::ConnectedState;
}

inline QByteArray requestBytes(const QByteArray& method, const QByteArray& target, const QByteArray& body,
                               const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    if (!body.isEmpty() || method == "POST") request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

// A raw HTTP/1.1 request on a new connection to 127.0.0.1.
inline RawReply rawRequest(quint16 port, const QByteArray& method, const QByteArray& target,
                           const QByteArray& body = {}, const QList<std::pair<QByteArray, QByteArray>>& headers = {},
                           const char* from = "127.0.0.1") {
    QTcpSocket socket;
    if (!connectFrom(socket, port, from)) return RawReply{0, {}, {}, true};
    socket.write(requestBytes(method, target, body, headers));
    return readRawReply(socket);
}

// The branch's hub key in the hub tests.
inline const QString kHubKey = QStringLiteral("shop-secret");

// The signature header of a request, as a terminal with `key` makes it now.
inline std::pair<QByteArray, QByteArray> signedBy(const QString& key, const QByteArray& method, const QByteArray& target,
                                                  const QByteArray& body = {}) {
    return {"X-Hub-Signature", HubSignature::signRequest(key, method, target, Clock::instance().now().msecsSinceEpoch(),
                                                         HubSignature::newNonce(), body)};
}

// The hub's and its clients' ports on loopback: the hub listens on a free port, announces to
// 127.0.0.1 and gives up idle connections sooner.
inline LocalNetworkService::Config loopbackConfig() {
    LocalNetworkService::Config c;
    c.hubPort = 0;
    c.discoveryPort = 0;
    c.bindAddress = QHostAddress(QHostAddress::LocalHost);
    c.announceAddress = QHostAddress(QHostAddress::LocalHost);
    c.announcePeriod = 100ms;
    return c;
}

// A hub of "LOCAL_SHOP" on loopback, holding kHubKey, and the events it emits.
struct HubFixture : ::testing::Test {
    TestEnv env;
    std::unique_ptr<LocalNetworkService> hub;
    QList<PreOrder> newOrders;
    QList<Json> statusUpdates;
    QStringList cancellations;

    void SetUp() override { startHub(loopbackConfig()); }

    void startHub(LocalNetworkService::Config config, const QString& branch = QStringLiteral("LOCAL_SHOP")) {
        hub = std::make_unique<LocalNetworkService>(std::move(config));
        QObject::connect(hub.get(), &LocalNetworkService::onNewOrderReceived, [this](const PreOrder& o) { newOrders << o; });
        QObject::connect(hub.get(), &LocalNetworkService::onOrderStatusUpdateReceived,
                         [this](const Json& u) { statusUpdates << u; });
        QObject::connect(hub.get(), &LocalNetworkService::onOrderCancelledReceived,
                         [this](const QString& n) { cancellations << n; });
        hub->setHubKey(kHubKey);
        hub->startServer(branch);
        ASSERT_TRUE(hub->isServerRunning());
    }

    quint16 port() const { return hub->hubListeningPort(); }
    int events() const { return int(newOrders.size() + statusUpdates.size() + cancellations.size()); }

    // Signed with kHubKey unless the headers hold a signature.
    RawReply request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                     QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        if (std::none_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "X-Hub-Signature"; }))
            headers.push_back(signedBy(kHubKey, method, target, body));
        RawReply reply = rawRequest(port(), method, target, body, headers);
        processEvents();  // events queued by the hub are delivered
        return reply;
    }

    // A client of the hub's port, holding kHubKey, that already knows the hub's address.
    std::unique_ptr<LocalNetworkService> client(const QString& branch = QStringLiteral("LOCAL_SHOP")) {
        LocalNetworkService::Config c = loopbackConfig();
        c.hubPort = port();
        auto out = std::make_unique<LocalNetworkService>(c);
        out->setBranchId(branch);
        out->setHubKey(kHubKey);
        runTask(out->testConnection(QStringLiteral("127.0.0.1")));
        return out;
    }
};

// A small valid order in its network form.
inline PreOrder sampleOrder(const QString& barcode = QStringLiteral("ORD-20240305-A001"), std::optional<qint64> id = 17) {
    PreOrder o;
    o.id = id;
    o.orderBarcode = barcode;
    o.dateTime = DateTime::local(2024, 3, 5, 9, 30, 0);
    o.totalAmount = 450.0;
    o.paidAmount = 100.0;
    PreOrderItem line;
    line.itemId = 3;
    line.itemName = QStringLiteral("Beef steak");
    line.qty = 1.5;
    line.price = 300.0;
    o.items << line;
    return o;
}
