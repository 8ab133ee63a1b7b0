// The hub client against a running hub, a scripted peer and announcements on loopback.
#include "hub_fixture.h"
#include "testlib/fake_http_server.h"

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

// A client of a scripted peer on loopback instead of a hub.
std::unique_ptr<LocalNetworkService> clientOf(FakeHttpServer& peer, std::chrono::milliseconds callLimit = 10s) {
    LocalNetworkService::Config c = loopbackConfig();
    c.hubPort = peer.port();
    c.callLimit = callLimit;
    auto out = std::make_unique<LocalNetworkService>(c);
    out->setBranchId(QStringLiteral("B1"));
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
    for (const auto& request : r) EXPECT_FALSE(request.headers.contains("x-hub-signature"));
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

TEST_F(HubClientTest, DiscoveryAdoptsTheHubOnceAndIgnoresOthers) {
    LocalNetworkService terminal(loopbackConfig());
    QStringList found;
    QObject::connect(&terminal, &LocalNetworkService::mainTerminalDiscovery, [&found](const QString& a) { found << a; });
    terminal.startDiscovery(QStringLiteral("B1"));
    const quint16 discovery = terminal.discoveryListeningPort();
    ASSERT_NE(discovery, 0);

    announceFrom("127.0.0.1", discovery, R"({"type":"HUB_ANNOUNCE","branchId":"B2","port":48080})");
    announceFrom("127.0.0.1", discovery, R"({"type":"OTHER","branchId":"B1","port":48080})");
    announceFrom("127.0.0.1", discovery, "not json");
    announceFrom("127.0.0.1", discovery, R"(["HUB_ANNOUNCE","B1"])");
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(terminal.mainTerminalIp().isEmpty());

    // A real hub announcing every 100 ms is found once.
    LocalNetworkService::Config c = loopbackConfig();
    c.discoveryPort = discovery;
    startHub(c, QStringLiteral("B1"));
    ASSERT_TRUE(waitFor([&] { return !found.isEmpty(); }));
    processEvents(350);
    EXPECT_EQ(found, QStringList{"127.0.0.1"});
    EXPECT_EQ(terminal.mainTerminalIp(), "127.0.0.1");

    // The same branch from another address replaces it.
    hub->stopServer();
    announceFrom("127.0.0.2", discovery, R"({"type":"HUB_ANNOUNCE","branchId":"B1","port":48080})");
    ASSERT_TRUE(waitFor([&] { return found.size() == 2; }));
    EXPECT_EQ(found[1], "127.0.0.2");
    EXPECT_EQ(terminal.mainTerminalIp(), "127.0.0.2");
}

TEST_F(HubClientTest, WithAKeyOnlySignedAnnouncementsAndRequestsPass) {
    LocalNetworkService terminal(loopbackConfig());
    terminal.setHubKey(QStringLiteral("shop-secret"));
    QStringList found;
    QObject::connect(&terminal, &LocalNetworkService::mainTerminalDiscovery, [&found](const QString& a) { found << a; });
    terminal.startDiscovery(QStringLiteral("LOCAL_SHOP"));
    const quint16 discovery = terminal.discoveryListeningPort();

    const QString good = HubSignature::signAnnouncement("shop-secret", "HUB_ANNOUNCE", "LOCAL_SHOP", 48080);
    announceFrom("127.0.0.1", discovery, R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48080})");
    announceFrom("127.0.0.1", discovery,
                 R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48081,"sig":")" + good.toLatin1() + "\"}");
    announceFrom("127.0.0.1", discovery,
                 R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48080,"sig":"00"})");
    EXPECT_TRUE(found.isEmpty());
    announceFrom("127.0.0.1", discovery,
                 R"({"type":"HUB_ANNOUNCE","branchId":"LOCAL_SHOP","port":48080,"sig":")" + good.toLatin1() + "\"}");
    ASSERT_TRUE(waitFor([&] { return found.size() == 1; }));

    // The hub with the same key serves the terminal; one with another key refuses it.
    hub->setHubKey(QStringLiteral("shop-secret"));
    LocalNetworkService::Config c = loopbackConfig();
    c.hubPort = port();
    LocalNetworkService keyed(c);
    keyed.setHubKey(QStringLiteral("shop-secret"));
    EXPECT_TRUE(runTask(keyed.testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_TRUE(runTask(keyed.sendPreOrderToMain(sampleOrder("ORD A&B"), "LOCAL_SHOP")));
    EXPECT_TRUE(runTask(keyed.cancelPreOrderOnMain("ORD A&B/ü", "LOCAL_SHOP")));
    ASSERT_TRUE(waitFor([&] { return newOrders.size() == 1 && cancellations.size() == 1; }));

    keyed.setHubKey(QStringLiteral("guess"));
    EXPECT_FALSE(runTask(keyed.testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(thrownBy(keyed.updatePreOrderStatusOnMain("ORD-1", "Processing", "LOCAL_SHOP")),
              "Hub error (403): Hub key mismatch");
    EXPECT_EQ(statusUpdates.size(), 0);
}

// The settings' status block names a hub that answers but refuses the key; other refusals and
// a hub that cannot be reached do not count.
TEST_F(HubClientTest, AHubThatRefusesTheKeyIsNamedUntilItAnswersOrTheKeyChanges) {
    auto terminal = client();
    ASSERT_EQ(terminal->mainTerminalIp(), "127.0.0.1");
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    hub->setHubKey(QStringLiteral("shop-secret"));  // the key set on the main terminal only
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
    hub->setHubKey(QStringLiteral("shop-secret"));
    terminal->setHubKey(QStringLiteral("shop-secret"));
    EXPECT_TRUE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    // Another branch's refusal is a 403 too, but not about the key.
    auto stranger = client(QStringLiteral("B9"));
    stranger->setHubKey(QStringLiteral("shop-secret"));
    EXPECT_FALSE(runTask(stranger->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(stranger->keyRefusedBy(), "");
}

// The key set on the ordering terminal only: the hub without it refuses the terminal, and a
// peer that answers with success but cannot sign it under the key is not taken for the hub.
TEST_F(HubClientTest, AKeyedTerminalTakesOnlyAHubThatHoldsItsKey) {
    auto terminal = client();
    terminal->setHubKey(QStringLiteral("shop-secret"));
    EXPECT_FALSE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(terminal->keyRefusedBy(), "127.0.0.1");
    EXPECT_EQ(thrownBy(terminal->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")), "Hub error (403): Hub key mismatch");
    processEvents(20);
    EXPECT_EQ(events(), 0);
    hub->setHubKey(QStringLiteral("shop-secret"));
    EXPECT_TRUE(runTask(terminal->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")));
    EXPECT_EQ(terminal->keyRefusedBy(), "");

    FakeHttpServer impostor;
    auto fooled = clientOf(impostor);
    fooled->setHubKey(QStringLiteral("shop-secret"));
    impostor.enqueue(FakeHttpServer::json(R"({"success":true,"message":"Hub Online"})"));
    EXPECT_FALSE(runTask(fooled->testConnection(QStringLiteral("127.0.0.1"))));
    EXPECT_EQ(fooled->keyRefusedBy(), "127.0.0.1");
    impostor.enqueue(FakeHttpServer::json(R"({"success":true,"id":17})"));
    EXPECT_TRUE(thrownBy(fooled->sendPreOrderToMain(sampleOrder(), "LOCAL_SHOP")).startsWith("Hub key mismatch"));
    impostor.enqueue(FakeHttpServer::json(R"({"success":true,"orders":[]})"));
    EXPECT_TRUE(runTask(fooled->fetchActivePreOrders()).isEmpty());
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
