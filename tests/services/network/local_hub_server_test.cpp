// The hub's routes, statuses and bodies over a raw connection, its life cycle and its limits.
#include "hub_fixture.h"

namespace {

using HubServerTest = HubFixture;

QByteArray orderBody(const QByteArray& branch, const Json& order) {
    return dumpJson(Json{{"branchId", str(QString::fromUtf8(branch))}, {"order", order}}).toUtf8();
}

const QByteArray kJsonUtf8 = "application/json; charset=utf-8";

}  // namespace

TEST_F(HubServerTest, RouteTableAnswersWithItsExactStatusesAndBodies) {
    const QByteArray order = orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap());
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        int status;
        QByteArray reply;        // exact, or the start when `prefix`
        bool prefix;
        QByteArray contentType;  // empty: none declared
        int events;
    };
    const Case cases[] = {
        {"ping", "GET", "/api/ping?branchId=LOCAL_SHOP", {}, 200, R"({"success":true,"message":"Hub Online"})", false, {}, 0},
        {"ping, branch in other letter case", "GET", "/api/ping?branchId=local_shop", {}, 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: local_shop"})", false, {}, 0},
        {"ping without branch", "GET", "/api/ping", {}, 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: null"})", false, {}, 0},
        {"ping with an empty branch", "GET", "/api/ping?branchId=", {}, 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: "})", false, {}, 0},
        {"trailing slash", "GET", "/api/ping/?branchId=LOCAL_SHOP", {}, 404, "", false, {}, 0},
        {"other method", "PUT", "/api/ping?branchId=LOCAL_SHOP", {}, 404, "", false, {}, 0},
        {"unknown path", "GET", "/api/orders?branchId=LOCAL_SHOP", {}, 404, "", false, {}, 0},
        {"cancel without barcode", "DELETE", "/api/pre-order?branchId=LOCAL_SHOP", {}, 400, "", false, {}, 0},
        {"cancel, branch checked first", "DELETE", "/api/pre-order?branchId=B9", {}, 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: B9"})", false, {}, 0},
        {"cancel", "DELETE", "/api/pre-order?barcode=ORD%201&branchId=LOCAL_SHOP", {}, 200, R"({"success":true})", false, {}, 1},
        {"next sequence without its callback", "GET", "/api/pre-orders/next-sequence?branchId=LOCAL_SHOP", {}, 200,
         R"({"success":true,"sequence":"A001"})", false, kJsonUtf8, 0},
        {"active without its callback", "GET", "/api/pre-orders/active?branchId=LOCAL_SHOP", {}, 200,
         R"({"success":true,"orders":[]})", false, kJsonUtf8, 0},
        {"statuses without barcodes", "GET", "/api/pre-orders/status?branchId=LOCAL_SHOP", {}, 400, "", false, {}, 0},
        {"statuses without their callback", "GET", "/api/pre-orders/status?branchId=LOCAL_SHOP&barcodes=A", {}, 200,
         R"({"success":true,"statuses":{}})", false, kJsonUtf8, 0},
        {"order body not json", "POST", "/api/pre-order", "not json", 500, R"({"success":false,"error":")", true, {}, 0},
        {"order body not an object", "POST", "/api/pre-order", "[1,2]", 500, R"({"success":false,"error":")", true, {}, 0},
        {"order body not UTF-8", "POST", "/api/pre-order", "{\"branchId\":\"\xff\"}", 500, R"({"success":false,"error":")",
         true, {}, 0},
        {"order missing", "POST", "/api/pre-order", R"({"branchId":"LOCAL_SHOP"})", 500, R"({"success":false,"error":")", true,
         {}, 0},
        {"order unreadable", "POST", "/api/pre-order", R"({"branchId":"LOCAL_SHOP","order":{"id":3}})", 500,
         R"({"success":false,"error":")", true, {}, 0},
        {"order of another branch, read before the check", "POST", "/api/pre-order", orderBody("B2", Json{{"id", 1}}), 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: B2"})", false, {}, 0},
        {"order with a numeric branch", "POST", "/api/pre-order", R"({"branchId":7,"order":{}})", 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: 7"})", false, {}, 0},
        {"order", "POST", "/api/pre-order", order, 200, R"({"success":true,"id":17})", false, kJsonUtf8, 1},
        {"status", "POST", "/api/pre-order/status", R"({"barcode":"ORD-1","status":"Processing","branchId":"LOCAL_SHOP"})",
         200, R"({"success":true})", false, {}, 1},
        {"status without branch", "POST", "/api/pre-order/status", R"({"barcode":"ORD-1","status":"Processing"})", 403,
         R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: null"})", false, {}, 0},
    };
    for (const Case& c : cases) {
        const int before = events();
        const RawReply reply = request(c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.prefix) EXPECT_TRUE(reply.body.startsWith(c.reply)) << c.name << ": " << reply.body.toStdString();
        else EXPECT_EQ(reply.body, c.reply) << c.name;
        EXPECT_EQ(reply.headers.value("content-type"), c.contentType) << c.name;
        EXPECT_EQ(events() - before, c.events) << c.name;
    }
    ASSERT_EQ(newOrders.size(), 1);
    EXPECT_EQ(newOrders[0], sampleOrder());
    ASSERT_EQ(cancellations, QStringList{"ORD 1"});
    ASSERT_EQ(statusUpdates.size(), 1);
    EXPECT_EQ(dumpJson(statusUpdates[0]), R"({"barcode":"ORD-1","status":"Processing"})");
}

TEST_F(HubServerTest, OrderReplyEchoesTheSendersIdAndRepeatsAreAccepted) {
    Json order = sampleOrder().toNetworkMap();
    order["id"] = nullptr;
    for (int i = 0; i < 2; ++i) {
        const RawReply reply = request("POST", "/api/pre-order", orderBody("LOCAL_SHOP", order));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, R"({"success":true,"id":null})");
    }
    EXPECT_EQ(newOrders.size(), 2);
}

TEST_F(HubServerTest, EventsReachListenersAfterTheHandlerHasMovedOn) {
    // A listener that stops the hub must not pull the connection from under the reply.
    QObject::connect(hub.get(), &LocalNetworkService::onNewOrderReceived, [this] { hub->stopServer(); });
    const RawReply reply = request("POST", "/api/pre-order", orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap()));
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(waitFor([this] { return !newOrders.isEmpty(); }));
}

TEST_F(HubServerTest, QueriesAnswerFromTheInstalledCallbacks) {
    hub->activeOrdersProvider = [] { return QList<PreOrder>{sampleOrder("ORD-A", 1), sampleOrder("ORD-B", 2)}; };
    hub->nextSequenceProvider = [] { return QStringLiteral("ORD-20240305-HUB-A007"); };
    QStringList asked;
    hub->orderStatusesProvider = [&asked](const QStringList& numbers) {
        asked = numbers;
        QMap<QString, QString> out;
        for (const QString& n : numbers)
            if (n != QLatin1String("UNKNOWN")) out.insert(n, QStringLiteral("Ready for Collection"));
        return out;
    };

    RawReply reply = request("GET", "/api/pre-orders/active?branchId=LOCAL_SHOP");
    ASSERT_EQ(reply.status, 200);
    const Json active = parseJson(reply.body);
    ASSERT_EQ(active["orders"].size(), 2u);
    EXPECT_EQ(active["orders"][1], sampleOrder("ORD-B", 2).toNetworkMap());

    reply = request("GET", "/api/pre-orders/next-sequence?branchId=LOCAL_SHOP");
    EXPECT_EQ(reply.body, R"({"success":true,"sequence":"ORD-20240305-HUB-A007"})");

    // A comma is part of one barcode; a barcode the store does not hold is left out.
    reply = request("GET", "/api/pre-orders/status?branchId=LOCAL_SHOP&barcodes=A%2CB&barcodes=UNKNOWN&barcodes=C+D");
    EXPECT_EQ(asked, (QStringList{"A,B", "UNKNOWN", "C D"}));
    EXPECT_EQ(reply.body, R"({"success":true,"statuses":{"A,B":"Ready for Collection","C D":"Ready for Collection"}})");

    // A failing callback is a 500 with its text.
    hub->nextSequenceProvider = [] () -> QString { throw AppError(QStringLiteral("No order number could be drawn.")); };
    reply = request("GET", "/api/pre-orders/next-sequence?branchId=LOCAL_SHOP");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"success":false,"error":"No order number could be drawn."})");
}

TEST_F(HubServerTest, StartWhileRunningKeepsTheBranchAndStopFreesThePortAndDropsConnections) {
    const quint16 first = port();
    hub->startServer(QStringLiteral("OTHER"));
    EXPECT_EQ(port(), first);
    EXPECT_EQ(request("GET", "/api/ping?branchId=LOCAL_SHOP").status, 200);

    // An open connection with half a request is dropped by the stop.
    QTcpSocket open;
    open.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(waitFor([&] { return open.state() == QAbstractSocket::ConnectedState; }));
    open.write("GET /api/ping?branchId=LOCAL_SHOP HTTP/1.1\r\n");
    processEvents(20);

    hub->stopServer();
    EXPECT_FALSE(hub->isServerRunning());
    EXPECT_EQ(hub->hubListeningPort(), 0);
    EXPECT_TRUE(waitFor([&] { return open.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(rawRequest(first, "GET", "/api/ping?branchId=LOCAL_SHOP").closed);

    // The same port again, now for another branch.
    LocalNetworkService::Config again = loopbackConfig();
    again.hubPort = first;
    startHub(again, QStringLiteral("B2"));
    EXPECT_EQ(request("GET", "/api/ping?branchId=B2").status, 200);
}

TEST_F(HubServerTest, APortInUseLeavesTheHubStopped) {
    ConsoleCapture console;
    LocalNetworkService::Config taken = loopbackConfig();
    taken.hubPort = port();
    LocalNetworkService second(taken);
    second.startServer(QStringLiteral("LOCAL_SHOP"));
    EXPECT_FALSE(second.isServerRunning());
    EXPECT_EQ(console.startingWith("Failed to start Local Hub: ").size(), 1);
}

TEST_F(HubServerTest, BodiesOverTheLimitAreCutOffWithoutAnEvent) {
    const qint64 limit = 256 * 1024;
    Json order = sampleOrder().toNetworkMap();
    order["notes"] = std::string(limit, 'x');
    const QByteArray large = orderBody("LOCAL_SHOP", order);

    // Declared over the limit: 413 without body, whether or not the body follows.
    for (const bool sendBody : {false, true}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write("POST /api/pre-order HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(large.size()) +
                     "\r\n\r\n" + (sendBody ? large : QByteArray()));
        const RawReply reply = readRawReply(socket);
        EXPECT_EQ(reply.status, 413) << sendBody;
        EXPECT_TRUE(reply.body.isEmpty()) << sendBody;
    }

    // Received over the limit without declaring it: the connection is closed.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write("POST /api/pre-order HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     QByteArray::number(large.size(), 16) + "\r\n" + large + "\r\n0\r\n\r\n");
        const RawReply reply = readRawReply(socket);
        EXPECT_TRUE(reply.closed);
    }
    processEvents(20);
    EXPECT_EQ(events(), 0);

    // Just under the limit still goes through.
    order["notes"] = std::string(limit - 1024, 'x');
    EXPECT_EQ(request("POST", "/api/pre-order", orderBody("LOCAL_SHOP", order)).status, 200);
    EXPECT_EQ(newOrders.size(), 1);
}

TEST_F(HubServerTest, IdleConnectionsCloseAndTheCountIsBounded) {
    LocalNetworkService::Config c = loopbackConfig();
    c.idleLimit = 1000ms;
    c.maxConnections = 3;
    startHub(c);

    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<QTcpSocket>());
        open.back()->connectToHost(QHostAddress::LocalHost, port());
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(open.begin(), open.end(), [](auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    }));
    processEvents(20);
    // A fourth is refused while three are open.
    EXPECT_TRUE(rawRequest(port(), "GET", "/api/ping?branchId=LOCAL_SHOP").closed);
    // The idle three are closed by the hub, and then it answers again.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(open.begin(), open.end(), [](auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    }));
    EXPECT_TRUE(waitFor([&] { return rawRequest(port(), "GET", "/api/ping?branchId=LOCAL_SHOP").status == 200; }));
}

TEST_F(HubServerTest, WithAKeyOnlySignedRequestsAreServed) {
    hub->setHubKey(QStringLiteral("shop-secret"));
    const qint64 now = env.clock().now().msecsSinceEpoch();
    const QByteArray body = orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap());
    auto sign = [&](const char* key, const QByteArray& method, const QByteArray& target, qint64 ms, const QByteArray& b) {
        return HubSignature::signRequest(QString::fromLatin1(key), method, target, ms, b);
    };
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        std::optional<QByteArray> signature;
        int status;
        QByteArray reply;
        int events;
    };
    const QByteArray mismatch = R"({"success":false,"message":"Hub key mismatch"})";
    const Case cases[] = {
        {"no signature", "POST", "/api/pre-order", body, std::nullopt, 403, mismatch, 0},
        {"wrong key", "POST", "/api/pre-order", body, sign("other", "POST", "/api/pre-order", now, body), 403, mismatch, 0},
        {"signed for another body", "POST", "/api/pre-order", body, sign("shop-secret", "POST", "/api/pre-order", now, "{}"),
         403, mismatch, 0},
        {"signed for another query", "DELETE", "/api/pre-order?barcode=B&branchId=LOCAL_SHOP", {},
         sign("shop-secret", "DELETE", "/api/pre-order?barcode=A&branchId=LOCAL_SHOP", now, {}), 403, mismatch, 0},
        {"over two minutes old", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         sign("shop-secret", "GET", "/api/ping?branchId=LOCAL_SHOP", now - 121000, {}), 403, mismatch, 0},
        {"garbage", "GET", "/api/ping?branchId=LOCAL_SHOP", {}, QByteArray("12.zz"), 403, mismatch, 0},
        {"key checked before the branch", "GET", "/api/ping?branchId=B9", {}, std::nullopt, 403, mismatch, 0},
        {"signed, other branch", "GET", "/api/ping?branchId=B9", {}, sign("shop-secret", "GET", "/api/ping?branchId=B9", now, {}),
         403, R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: B9"})", 0},
        {"signed a minute ago", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         sign("shop-secret", "GET", "/api/ping?branchId=LOCAL_SHOP", now - 60000, {}), 200,
         R"({"success":true,"message":"Hub Online"})", 0},
        {"signed order", "POST", "/api/pre-order", body, sign("shop-secret", "POST", "/api/pre-order", now, body), 200,
         R"({"success":true,"id":17})", 1},
    };
    for (const Case& c : cases) {
        const int before = events();
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (c.signature) headers.push_back({"X-Hub-Signature", *c.signature});
        const RawReply reply = request(c.method, c.target, c.body, headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
        EXPECT_EQ(events() - before, c.events) << c.name;
        // A success proves the key to the terminal, bound to its request; a refusal proves nothing.
        if (c.status == 200)
            EXPECT_EQ(reply.headers.value("x-hub-signature"),
                      HubSignature::signReply("shop-secret", *c.signature, 200, reply.body)) << c.name;
        else
            EXPECT_FALSE(reply.headers.contains("x-hub-signature")) << c.name;
    }
}

// The key set on an ordering terminal only: the hub without one refuses its signed requests
// and signs nothing.
TEST_F(HubServerTest, WithoutAKeySignedRequestsAreRefused) {
    const qint64 now = env.clock().now().msecsSinceEpoch();
    const QByteArray body = orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap());
    const RawReply refused = request("POST", "/api/pre-order", body,
                                     {{"X-Hub-Signature", HubSignature::signRequest("shop-secret", "POST", "/api/pre-order", now, body)}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, R"({"success":false,"message":"Hub key mismatch"})");
    EXPECT_EQ(events(), 0);
    const RawReply served = request("GET", "/api/ping?branchId=LOCAL_SHOP");
    EXPECT_EQ(served.status, 200);
    EXPECT_FALSE(served.headers.contains("x-hub-signature"));
}

TEST_F(HubServerTest, AnnouncementsCarryTheBranchAndWithAKeyTheirSignature) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    LocalNetworkService::Config c = loopbackConfig();
    c.discoveryPort = listener.localPort();
    c.announcePeriod = 200ms;
    startHub(c, QStringLiteral("B1"));

    auto next = [&listener] {
        QByteArray datagram;
        waitFor([&] { return listener.hasPendingDatagrams(); });
        if (listener.hasPendingDatagrams()) {
            datagram.resize(int(listener.pendingDatagramSize()));
            listener.readDatagram(datagram.data(), datagram.size());
        }
        return datagram;
    };
    QElapsedTimer timer;
    timer.start();
    const QByteArray first = next();
    // The first one goes out a period after the start, not at once.
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_EQ(first, QByteArray(R"({"type":"HUB_ANNOUNCE","branchId":"B1","port":)") + QByteArray::number(port()) + "}");

    hub->setHubKey(QStringLiteral("k"));
    next();  // one may already be on its way
    const Json signedOne = parseJson(next());
    EXPECT_EQ(signedOne["sig"], str(HubSignature::signAnnouncement("k", "HUB_ANNOUNCE", "B1", port())));
    EXPECT_EQ(signedOne.size(), 4u);

    // After the stop nothing more is announced.
    hub->stopServer();
    while (listener.hasPendingDatagrams()) next();
    processEvents(450);
    EXPECT_FALSE(listener.hasPendingDatagrams());
}

// A change is kept by the receiver before the terminal hears back; the receiver's refusal is the
// answer, with its status and reason, and no event follows it.
TEST_F(HubServerTest, ReceiversKeepAChangeBeforeTheAnswerAndTheirRefusalIsTheAnswer) {
    hub->setHubKey(QStringLiteral("shop-secret"));
    auto terminal = client();
    terminal->setHubKey(QStringLiteral("shop-secret"));
    ASSERT_TRUE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    QStringList kept;
    std::optional<HubRefusal> refusal;
    auto keep = [&](const QString& what) {
        if (refusal) throw *refusal;
        kept << what;
    };
    hub->orderReceiver = [&](const PreOrder& o) { keep(QStringLiteral("order ") + o.orderBarcode); };
    hub->statusReceiver = [&](const QString& n, const QString& s) { keep(QStringLiteral("status %1 %2").arg(n, s)); };
    hub->cancellationReceiver = [&](const QString& n) { keep(QStringLiteral("cancel ") + n); };
    const auto told = [&](QCoro::Task<bool>&& call) {
        try {
            return runTask(std::move(call)) ? QStringLiteral("accepted") : QStringLiteral("not accepted");
        } catch (const std::exception& e) {
            return errorText(e);
        }
    };
    const QString shop = QStringLiteral("LOCAL_SHOP");
    struct Case {
        std::optional<HubRefusal> refusal;
        const char* told;
        int events;
    };
    const Case cases[] = {
        {std::nullopt, "accepted", 1},
        {HubRefusal(409, QStringLiteral("Order A is already Completed.")), "Hub error (409): Order A is already Completed.", 0},
        {HubRefusal(422, QStringLiteral("Member 07 is not known at the main terminal.")),
         "Hub error (422): Member 07 is not known at the main terminal.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        refusal = c.refusal;
        kept.clear();
        const int before = events();
        EXPECT_EQ(told(terminal->sendPreOrderToMain(sampleOrder(QStringLiteral("A")), shop)), c.told);
        EXPECT_EQ(told(terminal->updatePreOrderStatusOnMain(QStringLiteral("A"), QStringLiteral("Processing"), shop)), c.told);
        EXPECT_EQ(told(terminal->cancelPreOrderOnMain(QStringLiteral("A"), shop)), c.told);
        // Kept by the time the terminal had its answer.
        EXPECT_EQ(kept, c.refusal ? QStringList() : QStringList({"order A", "status A Processing", "cancel A"}));
        processEvents(20);
        EXPECT_EQ(events() - before, 3 * c.events);
    }
}
