// The hub client against a running hub, a scripted peer and announcements on loopback.
#include "hub_fixture.h"
#include "testlib/fake_http_server.h"

#include <QSet>
#include <QTcpServer>

namespace {

using HubClientTest = HubFixture;

template <typename T>
QString thrownBy(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("<nothing thrown>");
}

// Signs the peer's successes under the key, as the hub does.
void signRepliesWith(FakeHttpServer& peer, const QString& key) {
    peer.replyHeaders = [key](const FakeHttpServer::Request& request, const FakeHttpServer::Reply& reply) {
        QList<std::pair<QByteArray, QByteArray>> out;
        if (reply.status / 100 == 2)
            out.push_back({"X-Hub-Signature",
                           HubSignature::signReply(key, request.headers.value("x-hub-signature"), reply.status, reply.body)});
        return out;
    };
}

// A client, holding kHubKey, of a scripted peer on loopback instead of a hub; the peer signs its
// successes under the key unless told otherwise.
std::unique_ptr<LocalNetworkService> clientOf(FakeHttpServer& peer, std::chrono::milliseconds callLimit = 10s) {
    LocalNetworkService::Config c = loopbackConfig();
    c.hubPort = peer.port();
    c.callLimit = callLimit;
    auto out = std::make_unique<LocalNetworkService>(c);
    out->setBranchId(QStringLiteral("B1"));
    out->setHubKey(kHubKey);
    signRepliesWith(peer, kHubKey);
    peer.enqueue(FakeHttpServer::json(R"({"success":true,"message":"Hub Online"})"));
    runTask(out->testConnection(QStringLiteral("127.0.0.1")));
    peer.clearRequests();
    return out;
}

// Sends a datagram to the discovery port from the given loopback address.
void announceFrom(const char* from, quint16 port, const QByteArray& datagram) {
    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress(QString::fromLatin1(from)), 0));
    sender.writeDatagram(datagram, QHostAddress::LocalHost, port);
    processEvents(30);
}

}  // namespace

TEST_F(HubClientTest, WithoutAHubAddressNothingIsSent) {
    LocalNetworkService c(loopbackConfig());
    ConsoleCapture console;
    EXPECT_FALSE(runTask(c.sendPreOrderToMain(sampleOrder(), "B1")));
    EXPECT_TRUE(console.has("Cannot send order: Main Terminal IP unknown"));
    EXPECT_EQ(thrownBy(c.updatePreOrderStatusOnMain("ORD-1", "Processing", "B1")), "Main Terminal IP unknown");
    EXPECT_EQ(thrownBy(c.cancelPreOrderOnMain("ORD-1", "B1")), "Main Terminal IP unknown");
    EXPECT_TRUE(runTask(c.fetchActivePreOrders()).isEmpty());
    EXPECT_EQ(runTask(c.fetchNextOrderSequence()), std::nullopt);
}

TEST_F(HubClientTest, TwoTerminalsExchangeOrdersThroughTheHub) {
    QList<PreOrder> stored;
    hub->activeOrdersProvider = [&stored] { return stored; };
    QObject::connect(hub.get(), &LocalNetworkService::onNewOrderReceived, [&stored](const PreOrder& o) { stored << o; });
    auto ordering = client();
    auto kiosk = client();
    ASSERT_EQ(ordering->mainTerminalIp(), "127.0.0.1");

    EXPECT_EQ(runTask(kiosk->fetchNextOrderSequence()), std::optional<QString>("A001"));
    EXPECT_TRUE(runTask(ordering->sendPreOrderToMain(sampleOrder("ORD-7 & 8"), "LOCAL_SHOP")));
    ASSERT_TRUE(waitFor([&] { return stored.size() == 1; }));
    const QList<PreOrder> seen = runTask(kiosk->fetchActivePreOrders());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], sampleOrder("ORD-7 & 8"));

    EXPECT_TRUE(runTask(kiosk->updatePreOrderStatusOnMain("ORD-7 & 8", "Ready for Collection", "LOCAL_SHOP")));
    EXPECT_TRUE(runTask(ordering->cancelPreOrderOnMain("ORD-7 & 8", "LOCAL_SHOP")));
    ASSERT_TRUE(waitFor([&] { return !cancellations.isEmpty() && !statusUpdates.isEmpty(); }));
    EXPECT_EQ(cancellations, QStringList{"ORD-7 & 8"});
    EXPECT_EQ(dumpJson(statusUpdates[0]), R"({"barcode":"ORD-7 & 8","status":"Ready for Collection"})");
}

TEST_F(HubClientTest, AHubOfAnotherBranchIsRefusedWithItsMessage) {
    startHub(loopbackConfig(), QStringLiteral("B2"));
    auto terminal = client(QStringLiteral("B1"));
    // The ping of another branch does not adopt the hub; the terminal is then given it by hand.
    EXPECT_TRUE(terminal->mainTerminalIp().isEmpty());
    ASSERT_FALSE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    terminal->setBranchId(QStringLiteral("B2"));
    ASSERT_TRUE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));

    ConsoleCapture console;
    EXPECT_EQ(thrownBy(terminal->updatePreOrderStatusOnMain("ORD-1", "Processing", "B1")),
              "Hub error (403): Branch mismatch. Hub: B2, Client: B1");
    EXPECT_EQ(console.startingWith("Error updating order status on Main Terminal: Hub error (403)").size(), 1);
    EXPECT_EQ(thrownBy(terminal->cancelPreOrderOnMain("ORD-1", "B1")), "Hub error (403): Branch mismatch. Hub: B2, Client: B1");
    EXPECT_EQ(thrownBy(terminal->sendPreOrderToMain(sampleOrder(), "B1")),
              "Hub error (403): Branch mismatch. Hub: B2, Client: B1");
    EXPECT_EQ(events(), 0);
}

TEST_F(HubClientTest, RequestsCarryTheirQueriesAndBodies) {
    FakeHttpServer peer;
    auto c = clientOf(peer);
    peer.setFallback(FakeHttpServer::json(R"({"success":true})"));
    runTask(c->sendPreOrderToMain(sampleOrder(), "B1"));
    runTask(c->updatePreOrderStatusOnMain("ORD 1/2", "Processing", "B1"));
    runTask(c->cancelPreOrderOnMain("ORD 1/2&x=y", "B1"));
    runTask(c->fetchActivePreOrders());
    runTask(c->fetchNextOrderSequence());

    const auto& r = peer.requests();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].method + ' ' + r[0].target, "POST /api/pre-order");
    EXPECT_EQ(r[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(r[0].body, dumpJson(Json{{"branchId", "B1"}, {"order", sampleOrder().toNetworkMap()}}).toUtf8());
    EXPECT_EQ(r[1].method + ' ' + r[1].target, "POST /api/pre-order/status");
    EXPECT_EQ(r[1].body, R"({"barcode":"ORD 1/2","status":"Processing","branchId":"B1"})");
    EXPECT_EQ(r[2].method + ' ' + r[2].target, "DELETE /api/pre-order?barcode=ORD%201%2F2%26x%3Dy&branchId=B1");
    EXPECT_EQ(r[3].method + ' ' + r[3].target, "GET /api/pre-orders/active?branchId=B1");
    EXPECT_EQ(r[4].method + ' ' + r[4].target, "GET /api/pre-orders/next-sequence?branchId=B1");
    // Each one signed under the key, for its own method, target and body, and each one once.
    QSet<QByteArray> nonces;
    for (const auto& request : r) {
        const QByteArray header = request.headers.value("x-hub-signature");
        EXPECT_TRUE(HubSignature::checkRequest(kHubKey, header, request.method, request.target, request.body,
                                               env.clock().now().msecsSinceEpoch()))
            << request.target.toStdString();
        nonces << header.split('.').value(1);
    }
    EXPECT_EQ(nonces.size(), 5);
}

TEST_F(HubClientTest, RepliesMapToResultsAndErrors) {
    FakeHttpServer peer;
    auto c = clientOf(peer);
    using R = FakeHttpServer;
    struct Case {
        const char* name;
        R::Reply reply;
        QString send;    // sendPreOrderToMain: "true", "false" or the error
        QString status;  // updatePreOrderStatusOnMain
    };
    const Case cases[] = {
        {"accepted", R::json(R"({"success":true,"id":1})"), "true", "true"},
        {"200 without success", R::json(R"({"success":false})"), "false", "true"},
        {"200 not JSON", R::html(200), "<error>", "true"},
        {"error with message", R::json(R"({"success":false,"message":"Nope"})", 409), "Hub error (409): Nope",
         "Hub error (409): Nope"},
        {"error with error", R::json(R"({"success":false,"error":"Bad order"})", 500), "Hub error (500): Bad order",
         "Hub error (500): Bad order"},
        {"error with neither", R::json(R"({"success":false})", 500), "Hub error (500): Request failed",
         "Hub error (500): Request failed"},
        {"404 without body", R::Reply{404, {}, {}}, "<error>", "<error>"},
    };
    auto outcome = [](QCoro::Task<bool>&& task) {
        try {
            return runTask(std::move(task)) ? QStringLiteral("true") : QStringLiteral("false");
        } catch (const std::exception& e) {
            return errorText(e);
        }
    };
    for (const Case& c2 : cases) {
        peer.enqueue(c2.reply);
        peer.enqueue(c2.reply);
        const QString sent = outcome(c->sendPreOrderToMain(sampleOrder(), "B1"));
        const QString status = outcome(c->updatePreOrderStatusOnMain("ORD-1", "Processing", "B1"));
        if (c2.send == "<error>") EXPECT_TRUE(sent != "true" && sent != "false" && !sent.startsWith("Hub error")) << c2.name << sent.toStdString();
        else EXPECT_EQ(sent, c2.send) << c2.name;
        if (c2.status == "<error>") EXPECT_TRUE(status != "true" && !status.startsWith("Hub error")) << c2.name;
        else EXPECT_EQ(status, c2.status) << c2.name;
    }

    // The fetches give nothing for anything but a good reply.
    peer.enqueue(R::json(R"({"success":true,"orders":"x"})"));
    peer.enqueue(R::json(R"({"success":false,"sequence":"A9"})"));
    peer.enqueue(R::json(R"({"success":true,"sequence":"A9"})", 500));
    peer.enqueue(R::json(R"({"success":true,"sequence":"ORD-X"})"));
    EXPECT_TRUE(runTask(c->fetchActivePreOrders()).isEmpty());
    EXPECT_EQ(runTask(c->fetchNextOrderSequence()), std::nullopt);
    EXPECT_EQ(runTask(c->fetchNextOrderSequence()), std::nullopt);
    EXPECT_EQ(runTask(c->fetchNextOrderSequence()), std::optional<QString>("ORD-X"));
}

// A peer that answers without end (a 300 MB reply cost a terminal 1 GB): the terminal takes no
// reply past its cap, whether the reply declares its length, declares none or comes in chunks,
// and the call fails as a hub error would. A reply at the cap is read whole.
TEST_F(HubClientTest, RepliesOverTheCapAreRefused) {
    FakeHttpServer peer;
    auto c = clientOf(peer);
    const qint64 cap = LocalNetworkService::Config().maxReplyBytes;
    const qint64 endless = 300LL * 1024 * 1024;
    const QByteArray block(64 * 1024, ' ');
    const QByteArray chunk = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
    };
    FakeHttpServer::Reply chunked;
    chunked.rawHeaders = "Transfer-Encoding: chunked\r\n";
    chunked.piece = [chunk, endless](qint64 offset) { return offset < endless ? chunk : QByteArray(); };
    const Case cases[] = {
        {"declares 300 MB", FakeHttpServer::filler(endless, true)},
        {"declares no length", FakeHttpServer::filler(endless, false)},
        {"in chunks", chunked},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const FakeHttpServer::Reply& endlessReply = k.reply;
        peer.enqueue(endlessReply);
        EXPECT_EQ(thrownBy(c->sendPreOrderToMain(sampleOrder(), "B1")), "Hub error: the reply from 127.0.0.1 is over 16 MB");
        peer.enqueue(endlessReply);
        EXPECT_TRUE(runTask(c->fetchActivePreOrders()).isEmpty());
    }

    // The last byte the cap allows, and one more.
    for (const qint64 size : {cap, cap + 1}) {
        QByteArray body = R"({"success":true})";
        body += QByteArray(size - body.size(), ' ');
        peer.enqueue(FakeHttpServer::json(body));
        const QString outcome = size <= cap ? (runTask(c->sendPreOrderToMain(sampleOrder(), "B1")) ? "accepted" : "refused")
                                            : thrownBy(c->sendPreOrderToMain(sampleOrder(), "B1"));
        EXPECT_EQ(outcome, size <= cap ? "accepted" : "Hub error: the reply from 127.0.0.1 is over 16 MB") << size;
    }
}

TEST_F(HubClientTest, AHubThatNeverAnswersIsCutOffAtTheCallsBound) {
    FakeHttpServer peer;
    auto c = clientOf(peer, 400ms);
    peer.setFallback(FakeHttpServer::hangingReply());
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(runTask(c->fetchActivePreOrders()).isEmpty());
    const QString error = thrownBy(c->updatePreOrderStatusOnMain("ORD-1", "Processing", "B1"));
    EXPECT_TRUE(error.startsWith("TimeoutException")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(HubClientTest, AStoppedHubIsUnreachable) {
    auto c = client();
    const quint16 was = port();
    hub->stopServer();
    ConsoleCapture console;
    const QString error = thrownBy(c->cancelPreOrderOnMain("ORD-1", "LOCAL_SHOP"));
    EXPECT_TRUE(error.startsWith("SocketException")) << error.toStdString();
    EXPECT_FALSE(runTask(c->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(console.startingWith("Connection test failed for 127.0.0.1: ").size(), 1);
    (void)was;
}

// A terminal listening for the hub of its branch, holding kHubKey, that pings what it hears.
struct Listening {
    LocalNetworkService terminal;
    QStringList found;
    int refusals = 0;
    explicit Listening(quint16 hubPort, const QString& key = kHubKey) : terminal(config(hubPort)) {
        terminal.setHubKey(key);
        QObject::connect(&terminal, &LocalNetworkService::mainTerminalDiscovery, [this](const QString& a) { found << a; });
        QObject::connect(&terminal, &LocalNetworkService::keyRefusedByChanged, [this] { ++refusals; });
        terminal.startDiscovery(QStringLiteral("LOCAL_SHOP"));
    }
    quint16 port() const { return terminal.discoveryListeningPort(); }
    static LocalNetworkService::Config config(quint16 hubPort) {
        LocalNetworkService::Config c = loopbackConfig();
        c.hubPort = hubPort;
        c.probeGap = 0ms;
        return c;
    }
};

// An announcement as the hub with `key` makes it.
QByteArray announcement(const QString& key, const QString& address, qint64 time, quint16 port = 48080,
                        const QString& branch = QStringLiteral("LOCAL_SHOP")) {
    const QByteArray sig = HubSignature::signAnnouncement(key, "HUB_ANNOUNCE", branch, port, time, address);
    return dumpJson(Json{{"type", "HUB_ANNOUNCE"}, {"branchId", str(branch)}, {"port", port}, {"time", time},
                         {"address", str(address)}, {"sig", str(QString::fromLatin1(sig))}})
        .toUtf8();
}

TEST_F(HubClientTest, DiscoveryAdoptsTheHubOnceAndIgnoresOthers) {
    Listening t(port());
    const quint16 discovery = t.port();
    ASSERT_NE(discovery, 0);
    const qint64 now = env.clock().now().msecsSinceEpoch();

    announceFrom("127.0.0.1", discovery, R"({"type":"HUB_ANNOUNCE","branchId":"B2","port":48080})");
    announceFrom("127.0.0.1", discovery, R"({"type":"OTHER","branchId":"LOCAL_SHOP","port":48080})");
    announceFrom("127.0.0.1", discovery, "not json");
    announceFrom("127.0.0.1", discovery, R"(["HUB_ANNOUNCE","LOCAL_SHOP"])");
    announceFrom("127.0.0.1", discovery, announcement(kHubKey, "127.0.0.1", now, 48080, "B2"));
    processEvents(100);
    EXPECT_TRUE(t.found.isEmpty());
    EXPECT_TRUE(t.terminal.mainTerminalIp().isEmpty());

    // A real hub announcing every 100 ms is found once, after it answered the ping.
    LocalNetworkService::Config c = loopbackConfig();
    c.discoveryPort = discovery;
    c.hubPort = port();
    hub->stopServer();
    startHub(c);
    ASSERT_TRUE(waitFor([&] { return !t.found.isEmpty(); }));
    processEvents(350);
    EXPECT_EQ(t.found, QStringList{"127.0.0.1"});
    EXPECT_EQ(t.terminal.mainTerminalIp(), "127.0.0.1");
    EXPECT_EQ(t.terminal.keyRefusedBy(), "");
}

// What a stranger on the network can do with announcements: send a captured one again from
// its own host, send an old one, or make one up. The terminal stays with its hub; it moves only
// to an address where the hub, holding the key, answers a signed ping.
TEST_F(HubClientTest, AnnouncementsMoveATerminalOnlyToAHubThatAnswersUnderTheKey) {
    Listening t(port());
    const quint16 discovery = t.port();
    announceFrom("127.0.0.1", discovery, announcement(kHubKey, "127.0.0.1", env.clock().now().msecsSinceEpoch(), port()));
    ASSERT_TRUE(waitFor([&] { return t.found.size() == 1; }));

    // Nobody answers as the hub on 127.0.0.2 yet.
    const qint64 now = env.clock().now().msecsSinceEpoch();
    struct Case {
        const char* name;
        const char* from;
        QByteArray datagram;
    };
    const Case cases[] = {
        {"the hub's own announcement sent again from another host", "127.0.0.2", announcement(kHubKey, "127.0.0.1", now, port())},
        {"an announcement of three minutes ago from the address it names", "127.0.0.2",
         announcement(kHubKey, "127.0.0.2", now - 180000, port())},
        {"one signed under another key", "127.0.0.2", announcement("guess", "127.0.0.2", now, port())},
        {"one without a signature", "127.0.0.2", R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48080})"},
        {"a fresh one of the hub, from 127.0.0.2, while no hub answers there", "127.0.0.2",
         announcement(kHubKey, "127.0.0.2", now, port())},
    };
    for (const Case& c : cases) {
        announceFrom(c.from, discovery, c.datagram);
        processEvents(200);  // a ping there would have been answered or refused by now
        EXPECT_EQ(t.terminal.mainTerminalIp(), "127.0.0.1") << c.name;
        EXPECT_EQ(t.found.size(), 1) << c.name;
    }

    // An impostor on 127.0.0.2 that answers every ping with success, but cannot sign it.
    QTcpServer impostor;
    ASSERT_TRUE(impostor.listen(QHostAddress(QStringLiteral("127.0.0.2")), port()));
    QObject::connect(&impostor, &QTcpServer::newConnection, [&impostor] {
        QTcpSocket* s = impostor.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            const QByteArray body = R"({"success":true,"message":"Hub Online"})";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    announceFrom("127.0.0.2", discovery, R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48080})");
    ASSERT_TRUE(waitFor([&] { return t.terminal.keyRefusedBy() == "127.0.0.2"; }));
    EXPECT_EQ(t.terminal.mainTerminalIp(), "127.0.0.1");
    impostor.close();

    // The hub moved to 127.0.0.2: its announcement from there, once it answers there, moves the terminal.
    LocalNetworkService::Config moved = loopbackConfig();
    moved.bindAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    moved.hubPort = port();
    moved.discoveryPort = discovery;
    LocalNetworkService second(moved);
    second.setHubKey(kHubKey);
    second.startServer(QStringLiteral("LOCAL_SHOP"));
    ASSERT_TRUE(second.isServerRunning());
    ASSERT_TRUE(waitFor([&] { return t.found.size() == 2; }));
    EXPECT_EQ(t.found[1], "127.0.0.2");
    EXPECT_EQ(t.terminal.mainTerminalIp(), "127.0.0.2");
    EXPECT_EQ(t.terminal.keyRefusedBy(), "");
}

// A terminal with the wrong key, or none, learns from the hub it hears that its key is refused,
// without a TEST; it never takes that hub.
TEST_F(HubClientTest, AHubFoundByDiscoveryThatRefusesTheKeyIsNamed) {
    for (const QString& key : {QStringLiteral("guess"), QString()}) {
        Listening t(port(), key);
        LocalNetworkService::Config c = loopbackConfig();
        c.discoveryPort = t.port();
        c.hubPort = port();
        hub->stopServer();
        startHub(c);
        ASSERT_TRUE(waitFor([&] { return t.terminal.keyRefusedBy() == "127.0.0.1"; })) << key.toStdString();
        processEvents(300);
        EXPECT_TRUE(t.terminal.mainTerminalIp().isEmpty()) << key.toStdString();
        EXPECT_TRUE(t.found.isEmpty()) << key.toStdString();
        EXPECT_EQ(t.refusals, 1) << key.toStdString();
        EXPECT_EQ(events(), 0);
    }
}

// The settings' status block names a hub that answers but refuses the key; other refusals and
// a hub that cannot be reached do not count.
TEST_F(HubClientTest, AHubThatRefusesTheKeyIsNamedUntilItAnswersOrTheKeyChanges) {
    auto terminal = client();
    ASSERT_EQ(terminal->mainTerminalIp(), "127.0.0.1");
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    hub->setHubKey(QStringLiteral("new-secret"));  // a new key made on the main terminal
    EXPECT_FALSE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
    EXPECT_TRUE(runTask(terminal->fetchActivePreOrders()).isEmpty());
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
    terminal->setHubKey(QStringLiteral("guess"));  // a new key is not yet refused
    EXPECT_EQ(terminal->keyRefusedBy(), "");
    EXPECT_EQ(runTask(terminal->fetchNextOrderSequence()), std::nullopt);
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
    terminal->setHubKey(QStringLiteral("guess"));  // the same key again changes nothing
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");

    // A hub that is gone leaves the last word standing; the same key clears it at the next answer.
    LocalNetworkService::Config c = loopbackConfig();
    c.hubPort = port();
    hub->stopServer();
    EXPECT_FALSE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
    startHub(c);
    terminal->setHubKey(kHubKey);
    EXPECT_TRUE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    // Another branch's refusal is a 403 too, but not about the key.
    auto stranger = client(QStringLiteral("B9"));
    EXPECT_FALSE(runTask(stranger->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(stranger->keyRefusedBy(), "");
}

// A terminal takes only a hub that holds its key: the hub refuses a terminal with another key
// or none, and a peer that answers with success but cannot sign it under the key is not taken
// for the hub, by a terminal with a key or without one.
TEST_F(HubClientTest, ATerminalTakesOnlyAHubThatHoldsItsKey) {
    auto terminal = client();
    for (const QString& key : {QStringLiteral("guess"), QString()}) {
        terminal->setHubKey(key);
        EXPECT_FALSE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1")))) << key.toStdString();
        EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
        EXPECT_EQ(thrownBy(terminal->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")), "Hub error (403): Hub key mismatch");
        EXPECT_EQ(thrownBy(terminal->updatePreOrderStatusOnMain("ORD-1", "Processing", "LOCAL_SHOP")),
                  "Hub error (403): Hub key mismatch");
    }
    processEvents(20);
    EXPECT_EQ(events(), 0);
    terminal->setHubKey(kHubKey);
    EXPECT_TRUE(runTask(terminal->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")));
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    for (const QString& key : {kHubKey, QString()}) {
        FakeHttpServer impostor;
        auto fooled = clientOf(impostor);
        fooled->setHubKey(key);
        impostor.replyHeaders = nullptr;
        impostor.enqueue(FakeHttpServer::json(R"({"success":true,"message":"Hub Online"})"));
        EXPECT_FALSE(runTask(fooled->testConnection(QStringLiteral("127.0.0.1")))) << key.toStdString();
        EXPECT_EQ(fooled->keyRefusedBy(), "127.0.0.1");
        impostor.enqueue(FakeHttpServer::json(R"({"success":true,"id":17})"));
        EXPECT_TRUE(thrownBy(fooled->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")).startsWith("Hub key mismatch"));
        impostor.enqueue(FakeHttpServer::json(R"({"success":true,"orders":[]})"));
        EXPECT_TRUE(runTask(fooled->fetchActivePreOrders()).isEmpty());
    }
}

TEST_F(HubClientTest, DiscoveryOnTheHubTerminalTakesOverItsOneUdpSocket) {
    LocalNetworkService::Config c = loopbackConfig();
    startHub(c);
    hub->startDiscovery(QStringLiteral("LOCAL_SHOP"));
    EXPECT_NE(hub->discoveryListeningPort(), 0);
    EXPECT_EQ(request("GET", "/api/ping?branchId=LOCAL_SHOP").status, 200);
    // The stop closes the discovery socket too.
    hub->stopServer();
    EXPECT_EQ(hub->discoveryListeningPort(), 0);
}
