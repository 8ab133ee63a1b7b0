// The hub's routes, statuses and bodies over a raw connection, its life cycle and its limits.
#include "hub_fixture.h"
#include "services/database/database_service.h"

namespace {

using HubServerTest = HubFixture;

// Builds the JSON body that the pre-order route reads: an object whose "branchId" is a string and
// whose "order" holds the order. The branch comes in as bytes and is read as UTF-8, so a case can
// claim any branch, including one whose order is only {"id":1}.
QByteArray orderBody(const QByteArray& branch, const Json& order) {
    return dumpJson(Json{{"branchId", str(QString::fromUtf8(branch))}, {"order", order}}).toUtf8();
}

// The content type the hub declares on order and query replies. Cases that expect an empty type
// assert that no content-type header came back at all, because QHash::value gives an empty array
// for a missing name.
const QByteArray kJsonUtf8 = "application/json; charset=utf-8";

}  // namespace

// Each case goes through request(), so it is signed with kHubKey. Events are counted as the
// difference of events() before and after each case, so a case's count does not depend on the
// cases before it. The asserts after the loop then check what the three cases that raised events
// carried.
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
        // How many of the three signals (new order, status update, cancellation) the case adds.
        int events;
    };
    // The cases show the order of checks. The branch is compared case-sensitively, and a missing
    // branch prints as "null". The branch is checked before a missing barcode, so a DELETE without
    // a barcode is 403 for B9 but 400 for LOCAL_SHOP. An order body that cannot be parsed, read or
    // decoded is a 500 whose error text varies. A readable body from another branch is a 403 even
    // when its order is incomplete, and a numeric branch is shown as its number.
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
    // Each case is judged on status, body, content type and the number of events, and its name is
    // streamed into every failure.
    for (const Case& c : cases) {
        const int before = events();
        // request() also processes events, so the signals the hub queued for this request are
        // counted before the next case starts.
        const RawReply reply = request(c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        // Prefix cases compare only the start, because the error text after "error":" depends on
        // what failed. The whole body is printed when the check fails.
        if (c.prefix) EXPECT_TRUE(reply.body.startsWith(c.reply)) << c.name << ": " << reply.body.toStdString();
        else EXPECT_EQ(reply.body, c.reply) << c.name;
        // Compared by lower-case name, since readRawReply lower-cases every header name.
        EXPECT_EQ(reply.headers.value("content-type"), c.contentType) << c.name;
        EXPECT_EQ(events() - before, c.events) << c.name;
    }
    // Only the "order", "cancel" and "status" cases raised events, so each list holds exactly one
    // entry.
    ASSERT_EQ(newOrders.size(), 1);
    // The received order equals sampleOrder() field by field, so its network form reads back into
    // the same order.
    EXPECT_EQ(newOrders[0], sampleOrder());
    // The barcode ORD%201 from the query string reaches listeners decoded, with %20 as a space.
    ASSERT_EQ(cancellations, QStringList{"ORD 1"});
    ASSERT_EQ(statusUpdates.size(), 1);
    // The update carries only the barcode and the status; the branchId from the body is not part
    // of it.
    EXPECT_EQ(dumpJson(statusUpdates[0]), R"({"barcode":"ORD-1","status":"Processing"})");
}

// An order sent with a null id gets "id":null echoed back. The same order sent twice is accepted
// twice and raises two events: each request() call makes a new signature, so the second is not a
// repeated request.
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
    // This listener stops the server while the signal is being delivered. The reply still arrives
    // as 200, so it was written before the listeners ran.
    const RawReply reply = request("POST", "/api/pre-order", orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap()));
    EXPECT_EQ(reply.status, 200);
    // Polled with waitFor because the fixture's own listener may only run once the event loop
    // turns again.
    EXPECT_TRUE(waitFor([this] { return !newOrders.isEmpty(); }));
}

// The providers replace the defaults that the route table saw: "A001", an empty list and an empty
// status map.
TEST_F(HubServerTest, QueriesAnswerFromTheInstalledCallbacks) {
    hub->activeOrdersProvider = [] { return QList<PreOrder>{sampleOrder("ORD-A", 1), sampleOrder("ORD-B", 2)}; };
    hub->nextSequenceProvider = [] { return QStringLiteral("ORD-20240305-HUB-A007"); };
    QStringList asked;
    // Records the barcodes exactly as the hub passed them, so the test can check how the query
    // string was split and decoded.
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
    // Compared with 2u because the Json size is unsigned.
    ASSERT_EQ(active["orders"].size(), 2u);
    // The second order comes back whole in its network form, so the list keeps the provider's
    // order.
    EXPECT_EQ(active["orders"][1], sampleOrder("ORD-B", 2).toNetworkMap());

    reply = request("GET", "/api/pre-orders/next-sequence?branchId=LOCAL_SHOP");
    EXPECT_EQ(reply.body, R"({"success":true,"sequence":"ORD-20240305-HUB-A007"})");

    // A comma is part of one barcode; a barcode the store does not hold is left out.
    reply = request("GET", "/api/pre-orders/status?branchId=LOCAL_SHOP&barcodes=A%2CB&barcodes=UNKNOWN&barcodes=C+D");
    // Repeated "barcodes" parameters each make one barcode: %2C decodes to a comma inside a
    // barcode rather than splitting it, and '+' decodes to a space.
    EXPECT_EQ(asked, (QStringList{"A,B", "UNKNOWN", "C D"}));
    // The UNKNOWN barcode is absent from "statuses" rather than mapped to an empty value.
    EXPECT_EQ(reply.body, R"({"success":true,"statuses":{"A,B":"Ready for Collection","C D":"Ready for Collection"}})");

    // A failing callback is a 500 with its text.
    hub->nextSequenceProvider = [] () -> QString { throw AppError(QStringLiteral("No order number could be drawn.")); };
    reply = request("GET", "/api/pre-orders/next-sequence?branchId=LOCAL_SHOP");
    EXPECT_EQ(reply.status, 500);
    // The AppError's text becomes the "error" field of the 500 body.
    EXPECT_EQ(reply.body, R"({"success":false,"error":"No order number could be drawn."})");
}

// A second startServer on a running hub changes nothing. The port stays the same, and pings for
// LOCAL_SHOP are still served, so the branch "OTHER" was ignored.
TEST_F(HubServerTest, StartWhileRunningKeepsTheBranchAndStopFreesThePortAndDropsConnections) {
    const quint16 first = port();
    hub->startServer(QStringLiteral("OTHER"));
    EXPECT_EQ(port(), first);
    EXPECT_EQ(request("GET", "/api/ping?branchId=LOCAL_SHOP").status, 200);

    // An open connection with half a request is dropped by the stop.
    QTcpSocket open;
    // Connected directly, without connectFrom, so no request is sent on it.
    open.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(waitFor([&] { return open.state() == QAbstractSocket::ConnectedState; }));
    // A request line without the blank line that ends the head, so the hub holds an unfinished
    // request on this connection.
    open.write("GET /api/ping?branchId=LOCAL_SHOP HTTP/1.1\r\n");
    // Gives the hub time to accept the connection and read the partial request before the stop.
    processEvents(20);

    hub->stopServer();
    EXPECT_FALSE(hub->isServerRunning());
    // After the stop the listening port reads as 0.
    EXPECT_EQ(hub->hubListeningPort(), 0);
    EXPECT_TRUE(waitFor([&] { return open.state() == QAbstractSocket::UnconnectedState; }));
    // With nothing listening, connectFrom fails and rawRequest returns a reply marked closed.
    EXPECT_TRUE(rawRequest(first, "GET", "/api/ping?branchId=LOCAL_SHOP").closed);

    // The same port again, now for another branch.
    LocalNetworkService::Config again = loopbackConfig();
    // Asking for the same port again shows that the stop released it.
    again.hubPort = first;
    // startHub replaces the fixture's hub, so the old service is destroyed here, and the new one
    // serves B2.
    startHub(again, QStringLiteral("B2"));
    EXPECT_EQ(request("GET", "/api/ping?branchId=B2").status, 200);
}

TEST_F(HubServerTest, APortInUseLeavesTheHubStopped) {
    // Captures console output while the capture is alive, so the failure line can be counted.
    ConsoleCapture console;
    LocalNetworkService::Config taken = loopbackConfig();
    taken.hubPort = port();
    // A second service on the fixture hub's port, which is still bound.
    LocalNetworkService second(taken);
    second.startServer(QStringLiteral("LOCAL_SHOP"));
    EXPECT_FALSE(second.isServerRunning());
    // The failure is reported once, with the prefix "Failed to start Local Hub: ".
    EXPECT_EQ(console.startingWith("Failed to start Local Hub: ").size(), 1);
}

TEST_F(HubServerTest, BodiesOverTheLimitAreCutOffWithoutAnEvent) {
    // 256 KiB, which is 262144 bytes.
    const qint64 limit = 256 * 1024;
    Json order = sampleOrder().toNetworkMap();
    // Notes of exactly the limit, so the whole body with its JSON wrapper and the rest of the
    // order is over the limit.
    order["notes"] = std::string(limit, 'x');
    const QByteArray large = orderBody("LOCAL_SHOP", order);

    // Declared over the limit: 413 without body, whether or not the body follows.
    for (const bool sendBody : {false, true}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // The declared Content-Length exceeds the limit. When sendBody is false, the hub must
        // answer from the head alone.
        socket.write("POST /api/pre-order HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(large.size()) +
                     "\r\n\r\n" + (sendBody ? large : QByteArray()));
        const RawReply reply = readRawReply(socket);
        // readRawReply finishes once the head has ended and the Content-Length bytes are in; a
        // reply with no length counts as 0.
        EXPECT_EQ(reply.status, 413) << sendBody;
        EXPECT_TRUE(reply.body.isEmpty()) << sendBody;
    }

    // Received over the limit without declaring it: the connection is closed.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        // Chunked encoding: the chunk size is written in hex and no length is declared up front,
        // so the hub can only notice the size from the bytes it actually receives.
        socket.write("POST /api/pre-order HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     QByteArray::number(large.size(), 16) + "\r\n" + large + "\r\n0\r\n\r\n");
        const RawReply reply = readRawReply(socket);
        // closed means the connection ended before any complete reply head arrived.
        EXPECT_TRUE(reply.closed);
    }
    processEvents(20);
    // None of the three over-limit requests raised an event.
    EXPECT_EQ(events(), 0);

    // Just under the limit still goes through.
    order["notes"] = std::string(limit - 1024, 'x');
    EXPECT_EQ(request("POST", "/api/pre-order", orderBody("LOCAL_SHOP", order)).status, 200);
    EXPECT_EQ(newOrders.size(), 1);
}

// startHub replaces the fixture hub with one that allows three connections and a one-second idle
// time.
TEST_F(HubServerTest, IdleConnectionsCloseAndTheCountIsBounded) {
    LocalNetworkService::Config c = loopbackConfig();
    c.idleLimit = 1000ms;
    c.maxConnections = 3;
    startHub(c);

    // Kept as unique_ptrs, so each socket stays at a stable address while the vector grows.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 3; ++i) {
        open.push_back(std::make_unique<QTcpSocket>());
        open.back()->connectToHost(QHostAddress::LocalHost, port());
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(open.begin(), open.end(), [](auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    }));
    // Lets the hub accept all three connections before the fourth one arrives.
    processEvents(20);
    // A fourth is refused while three are open.
    EXPECT_TRUE(rawRequest(port(), "GET", "/api/ping?branchId=LOCAL_SHOP").closed);
    // The idle three are closed by the hub, and then it answers again.
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(open.begin(), open.end(), [](auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    }));
    // Retried, because the hub's own count may drop a little after the clients see their sockets
    // close. Each try is a newly signed request on a new connection.
    EXPECT_TRUE(waitFor([&] { return request("GET", "/api/ping?branchId=LOCAL_SHOP").status == 200; }));
}

TEST_F(HubServerTest, OnlyRequestsSignedWithTheKeyAreServed) {
    // The test environment's clock. The signatures below are dated relative to it.
    const qint64 now = env.clock().now().msecsSinceEpoch();
    const QByteArray body = orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap());
    // Unlike signedBy, this takes an explicit time, so signatures can be dated in the past or the
    // future.
    auto sign = [&](const QString& key, const QByteArray& method, const QByteArray& target, qint64 ms, const QByteArray& b) {
        return HubSignature::signRequest(key, method, target, ms, HubSignature::newNonce(), b);
    };
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        // nullopt means no signature header at all. Such cases go through rawRequest, because
        // request() would add one.
        std::optional<QByteArray> signature;
        int status;
        QByteArray reply;
        int events;
    };
    const QByteArray mismatch = R"({"success":false,"message":"Hub key mismatch"})";
    // A valid ping signature. Its dot-separated parts (time first, MAC last, with the nonce
    // between them in the current form) are spliced together to build the old form and the
    // foreign-nonce case.
    const QByteArray good = sign(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP", now, {});
    // A signature 121000 ms away in either direction is refused, while one from 60000 ms ago is
    // served. An unsigned request to B9 gets the key error rather than the branch error, so the
    // key is checked first.
    const Case cases[] = {
        {"no signature", "POST", "/api/pre-order", body, std::nullopt, 403, mismatch, 0},
        {"no signature, active orders", "GET", "/api/pre-orders/active?branchId=LOCAL_SHOP", {}, std::nullopt, 403, mismatch, 0},
        {"wrong key", "POST", "/api/pre-order", body, sign("other", "POST", "/api/pre-order", now, body), 403, mismatch, 0},
        {"signed for another body", "POST", "/api/pre-order", body, sign(kHubKey, "POST", "/api/pre-order", now, "{}"),
         403, mismatch, 0},
        {"signed for another method", "DELETE", "/api/pre-order?barcode=A&branchId=LOCAL_SHOP", {},
         sign(kHubKey, "GET", "/api/pre-order?barcode=A&branchId=LOCAL_SHOP", now, {}), 403, mismatch, 0},
        {"signed for another query", "DELETE", "/api/pre-order?barcode=B&branchId=LOCAL_SHOP", {},
         sign(kHubKey, "DELETE", "/api/pre-order?barcode=A&branchId=LOCAL_SHOP", now, {}), 403, mismatch, 0},
        {"over two minutes old", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         sign(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP", now - 121000, {}), 403, mismatch, 0},
        {"over two minutes ahead", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         sign(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP", now + 121000, {}), 403, mismatch, 0},
        {"the old form without a nonce", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         QByteArray::number(now) + '.' + good.split('.').last(), 403, mismatch, 0},
        {"another nonce under the same mac", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         good.split('.')[0] + ".00ff." + good.split('.').last(), 403, mismatch, 0},
        {"garbage", "GET", "/api/ping?branchId=LOCAL_SHOP", {}, QByteArray("12.zz"), 403, mismatch, 0},
        {"key checked before the branch", "GET", "/api/ping?branchId=B9", {}, std::nullopt, 403, mismatch, 0},
        {"signed, other branch", "GET", "/api/ping?branchId=B9", {}, sign(kHubKey, "GET", "/api/ping?branchId=B9", now, {}),
         403, R"({"success":false,"message":"Branch mismatch. Hub: LOCAL_SHOP, Client: B9"})", 0},
        {"signed a minute ago", "GET", "/api/ping?branchId=LOCAL_SHOP", {},
         sign(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP", now - 60000, {}), 200,
         R"({"success":true,"message":"Hub Online"})", 0},
        {"signed order", "POST", "/api/pre-order", body, sign(kHubKey, "POST", "/api/pre-order", now, body), 200,
         R"({"success":true,"id":17})", 1},
    };
    for (const Case& c : cases) {
        const int before = events();
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (c.signature) headers.push_back({"X-Hub-Signature", *c.signature});
        // Signed cases keep their given header because request() adds a signature only when none
        // is present.
        const RawReply reply = c.signature ? request(c.method, c.target, c.body, headers)
                                           : rawRequest(port(), c.method, c.target, c.body);
        // Delivers queued events for the rawRequest path as well, which does not process them on
        // its own.
        processEvents();
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
        EXPECT_EQ(events() - before, c.events) << c.name;
        // A success proves the key to the terminal, bound to its request; a refusal proves nothing.
        if (c.status == 200)
            EXPECT_EQ(reply.headers.value("x-hub-signature"), HubSignature::signReply(kHubKey, *c.signature, 200, reply.body))
                << c.name;
        else
            EXPECT_FALSE(reply.headers.contains("x-hub-signature")) << c.name;
    }
}

// A hub whose key was never set serves nobody, signed or not.
TEST_F(HubServerTest, AHubWithoutAKeyServesNobody) {
    // An empty key leaves the hub without a key.
    hub->setHubKey(QString());
    const QByteArray body = orderBody("LOCAL_SHOP", sampleOrder().toNetworkMap());
    // First unsigned, then signed with the key the fixture normally uses. Both are refused with
    // the same 403 body.
    for (const QString& key : {QString(), kHubKey}) {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!key.isEmpty()) headers.push_back(signedBy(key, "POST", "/api/pre-order", body));
        const RawReply refused = rawRequest(port(), "POST", "/api/pre-order", body, headers);
        EXPECT_EQ(refused.status, 403);
        EXPECT_EQ(refused.body, R"({"success":false,"message":"Hub key mismatch"})");
        // The query route is refused as well, not just the order route.
        EXPECT_EQ(rawRequest(port(), "GET", "/api/pre-orders/active?branchId=LOCAL_SHOP").status, 403);
    }
    processEvents(20);
    // No order from either attempt reached a listener.
    EXPECT_EQ(events(), 0);
}

// A request caught on the network and sent again: a "Processing" sent back after the order was
// completed would reserve its stock again. Each signature is served once while it is valid, also
// across a restart of the hub; two terminals asking the same in the same millisecond differ by
// their nonces.
TEST_F(HubServerTest, ASignedRequestIsServedOnce) {
    const QByteArray status = R"({"barcode":"ORD-1","status":"Processing","branchId":"LOCAL_SHOP"})";
    // Signed once and then replayed unchanged, with the same time, nonce and MAC.
    const auto caught = signedBy(kHubKey, "POST", "/api/pre-order/status", status);
    const QByteArray repeated = R"({"success":false,"message":"Repeated request"})";

    // The first use is served and raises the one status update.
    EXPECT_EQ(request("POST", "/api/pre-order/status", status, {caught}).status, 200);
    EXPECT_EQ(statusUpdates.size(), 1);
    struct Case {
        const char* name;
        qint64 laterMs;  // the hub's clock moves on by this much first
        bool restart;
        QByteArray reply;
    };
    // Times are cumulative. The last case sends at 60000 + 61000 = 121000 ms after signing, which
    // is outside the window, so the key check refuses it before the repeat check runs.
    const Case cases[] = {
        {"at once", 0, false, repeated},
        {"a minute later", 60000, false, repeated},
        {"after the hub restarted", 0, true, repeated},
        {"once its time is up", 61000, false, R"({"success":false,"message":"Hub key mismatch"})"},
    };
    for (const Case& c : cases) {
        // The clock is advanced before the restart, so the restarted hub already sees the later
        // time.
        env.clock().advanceMSecs(c.laterMs);
        if (c.restart) {
            hub->stopServer();
            // Stop and start on the same service object. The record of served signatures outlives
            // this restart.
            hub->startServer(QStringLiteral("LOCAL_SHOP"));
            ASSERT_TRUE(hub->isServerRunning()) << c.name;
        }
        const RawReply reply = request("POST", "/api/pre-order/status", status, {caught});
        EXPECT_EQ(reply.status, 403) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }
    // None of the replays raised another update.
    EXPECT_EQ(statusUpdates.size(), 1);

    // The same request from two terminals at the same moment: both served.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(request("GET", "/api/pre-orders/active?branchId=LOCAL_SHOP").status, 200) << i;
}

// The program restarts: the hub and its store are made anew on the same data folder. What the
// hub served before is still refused while its signature is valid; the kept signatures do not
// pile up past their time.
TEST_F(HubServerTest, ServedRequestsStayRefusedWhenTheProgramRestarts) {
    const QByteArray status = R"({"barcode":"ORD-1","status":"Processing","branchId":"LOCAL_SHOP"})";
    const QByteArray ping = "/api/ping?branchId=LOCAL_SHOP";
    const QByteArray repeated = R"({"success":false,"message":"Repeated request"})";
    const QByteArray online = R"({"success":true,"message":"Hub Online"})";
    // Both signatures are taken at the starting time of the test clock.
    const auto caught = signedBy(kHubKey, "POST", "/api/pre-order/status", status);
    const auto caughtPing = signedBy(kHubKey, "GET", ping);
    // Signed before the restart and never sent: a terminal whose clock lags signs its first
    // requests after the restart with times like this one, so it is served once like any new one.
    const auto unsent = signedBy(kHubKey, "GET", ping);
    ASSERT_EQ(request("POST", "/api/pre-order/status", status, {caught}).status, 200);
    ASSERT_EQ(request("GET", ping, {}, {caughtPing}).status, 200);
    ASSERT_EQ(statusUpdates.size(), 1);

    // Drops the hub, resets the database service so the store is reopened from the same data, and
    // starts a new hub. startHub sets kHubKey again.
    auto restart = [this] {
        hub.reset();
        DatabaseService::resetForTests();
        startHub(loopbackConfig());
    };
    struct Case {
        const char* name;
        qint64 laterMs;  // the clock moves on by this much first
        bool restart;
        QByteArray target;
        QByteArray body;
        std::pair<QByteArray, QByteArray> signature;
        int status;
        QByteArray reply;
    };
    // The timeline shows that the unsent signature, once it is served after the first restart, is
    // still refused after the second restart at 90 s. At 90 + 31 = 121 s the status update is
    // outside the window, so it gets the key error.
    const Case cases[] = {
        {"a status update, after the restart", 0, true, "/api/pre-order/status", status, caught, 403, repeated},
        {"a ping, after the restart", 0, false, ping, {}, caughtPing, 403, repeated},
        {"signed before the restart, never sent", 0, false, ping, {}, unsent, 200, online},
        {"that one again", 0, false, ping, {}, unsent, 403, repeated},
        {"a status update, 90 s and another restart later", 90000, true, "/api/pre-order/status", status, caught, 403, repeated},
        {"the unsent one, after that restart", 0, false, ping, {}, unsent, 403, repeated},
        {"the status update once its time is up", 31000, false, "/api/pre-order/status", status, caught, 403,
         R"({"success":false,"message":"Hub key mismatch"})"},
    };
    for (const Case& c : cases) {
        env.clock().advanceMSecs(c.laterMs);
        if (c.restart) restart();
        // The method is chosen from the body: the status cases POST their body, and the pings are
        // GETs.
        const RawReply reply = request(c.body.isEmpty() ? "GET" : "POST", c.target, c.body, {c.signature});
        EXPECT_EQ(reply.status, c.status) << c.name;
        // Compared as std::string so that a failure prints both bodies readably.
        EXPECT_EQ(reply.body.toStdString(), c.reply.toStdString()) << c.name;
    }
    EXPECT_EQ(statusUpdates.size(), 1);

    // A fresh request after the restart is served; by then the store keeps only what is valid.
    env.clock().advanceMSecs(60000);
    EXPECT_EQ(request("GET", ping).status, 200);
    // Only one row remains, the fresh ping. Every earlier signature was removed from
    // hub_served_requests once it was past its time.
    EXPECT_EQ(DatabaseService::instance().database().queryValue("SELECT COUNT(*) FROM hub_served_requests"), 1);
}

// One host sending a byte now and then: each request has a deadline for its head and body
// whatever trickles in, and one address gets only its share of the connections, so a terminal on
// another address is served at once.
TEST_F(HubServerTest, ATricklingHostNeitherHoldsItsConnectionsNorLocksOutOtherTerminals) {
    // Both limits are 1.5 s, so the head deadline and idle closing can be observed quickly.
    LocalNetworkService::Config c = loopbackConfig();
    c.requestLimit = 1500ms;
    c.idleLimit = 1500ms;
    startHub(c);
    // A head cut off inside a header value. The drip below only lengthens that value, so the head
    // never ends.
    const QByteArray head = "GET /api/ping?branchId=LOCAL_SHOP HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";

    std::vector<std::unique_ptr<QTcpSocket>> trickling;
    for (int i = 0; i < 40; ++i) {
        trickling.push_back(std::make_unique<QTcpSocket>());
        trickling.back()->connectToHost(QHostAddress::LocalHost, port());
        trickling.back()->write(head.left(4));
    }
    QElapsedTimer since;
    since.start();
    // Every 200 ms each still-open socket gets one more byte, which is more often than the limits.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (auto& s : trickling)
            if (s->state() == QAbstractSocket::ConnectedState) s->write("x");
    });
    drip.start(200);
    auto open = [&] {
        return std::count_if(trickling.begin(), trickling.end(),
                             [](auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    auto closed = [&] {
        return std::count_if(trickling.begin(), trickling.end(),
                             [](auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    // Eight stay open; the rest are closed at once.
    EXPECT_TRUE(waitFor([&] { return open() == 8 && closed() == 32; }, 1000)) << open() << " open, " << closed() << " closed";

    // Another terminal's address is served while the host trickles.
    QElapsedTimer served;
    served.start();
    const auto sig = signedBy(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP");
    const RawReply other = rawRequest(port(), "GET", "/api/ping?branchId=LOCAL_SHOP", {}, {sig}, "127.0.0.2");
    EXPECT_EQ(other.status, 200);
    // Served in under a second, without waiting for the trickling connections to time out.
    EXPECT_LT(served.elapsed(), 1000);
    EXPECT_GT(open(), 0);  // the tricklers were still there

    // Their deadline cuts the trickling ones off although a byte came every 200 ms.
    EXPECT_TRUE(waitFor([&] { return open() == 0; }, 4000));
    EXPECT_LT(since.elapsed(), 3500);
    EXPECT_GE(since.elapsed(), 1400);
    drip.stop();
}

// Slow but whole requests are served, also several on one connection with pauses between
// them shorter than the idle limit.
TEST_F(HubServerTest, ARequestThatArrivesWholeInTimeIsServed) {
    LocalNetworkService::Config c = loopbackConfig();
    c.requestLimit = 1500ms;
    c.idleLimit = 1500ms;
    startHub(c);
    // One socket is reused across the cases in order.
    struct Case {
        const char* name;
        int pieces;
        int gapMs;  // between pieces
        int pauseMs;  // before the request, on the open connection
        bool served;
    };
    // Five pieces with 150 ms gaps take 4 × 150 = 600 ms, within 1500 ms. Twelve pieces with 200
    // ms gaps take 11 × 200 = 2200 ms, past it. The pauses of 1000 ms and 2000 ms fall on either
    // side of the idle limit.
    const Case cases[] = {
        {"at once", 1, 0, 0, true},
        {"in five pieces within the limit", 5, 150, 0, true},
        {"after a pause within the idle limit", 1, 0, 1000, true},
        {"in pieces past the limit", 12, 200, 0, false},
        {"after a pause past the idle limit", 1, 0, 2000, false},
    };
    QTcpSocket socket;
    for (const Case& k : cases) {
        // The socket is reconnected only after the hub has closed it, so the served cases share
        // one connection, and the last case starts its 2000 ms pause on a fresh one.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.abort();
            ASSERT_TRUE(connectFrom(socket, port())) << k.name;
        }
        processEvents(k.pauseMs);
        const QByteArray bytes =
            requestBytes("GET", "/api/ping?branchId=LOCAL_SHOP", {}, {signedBy(kHubKey, "GET", "/api/ping?branchId=LOCAL_SHOP")});
        // Adding 1 keeps the piece count at most `pieces`. For example, 250 bytes in 5 pieces
        // gives a step of 51, so the pieces are 51, 51, 51, 51 and 46 bytes.
        const qsizetype step = bytes.size() / k.pieces + 1;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            socket.write(bytes.mid(at, step));
            // Pushes each piece onto the wire now, so the gaps really separate them.
            socket.flush();
            // No gap after the last piece.
            if (at + step < bytes.size()) processEvents(k.gapMs);
        }
        const RawReply reply = readRawReply(socket, 3000);
        // A request that is not served ends with a closed connection and no status, so the status
        // reads 0.
        EXPECT_EQ(reply.status, k.served ? 200 : 0) << k.name;
        EXPECT_EQ(reply.closed, !k.served) << k.name;
    }
}

TEST_F(HubServerTest, AnnouncementsCarryTheBranchAndUnderTheKeyTheirTimeAndAddress) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    LocalNetworkService::Config c = loopbackConfig();
    c.discoveryPort = listener.localPort();
    c.announcePeriod = 200ms;
    startHub(c, QStringLiteral("B1"));

    // Waits for one datagram and reads it. If none came within the wait, it returns an empty
    // array.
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
    // The three fields first; what the key adds follows them.
    const qint64 now = env.clock().now().msecsSinceEpoch();
    const QByteArray sig = HubSignature::signAnnouncement(kHubKey, "HUB_ANNOUNCE", "B1", port(), now, "127.0.0.1");
    // The exact bytes, in this field order: type, branch, port, then time, address and the
    // signature over all of them.
    EXPECT_EQ(first, QByteArray(R"({"type":"HUB_ANNOUNCE","branchId":"B1","port":)") + QByteArray::number(port()) +
                         R"(,"time":)" + QByteArray::number(now) + R"(,"address":"127.0.0.1","sig":")" + sig + "\"}");

    // The time is the hub's clock at each announcement.
    env.clock().advanceSecs(30);
    // Dropped, because it may have been sent before the clock moved.
    next();  // one may already be on its way
    const Json later = parseJson(next());
    // The next announcement carries the clock 30000 ms later.
    EXPECT_EQ(later["time"], now + 30000);

    // Without a key, only the three fields.
    hub->setHubKey(QString());
    // Dropped again, because it may still have been signed.
    next();
    // With no key, the datagram ends right after the port.
    EXPECT_EQ(next(), QByteArray(R"({"type":"HUB_ANNOUNCE","branchId":"B1","port":)") + QByteArray::number(port()) + "}");

    // After the stop nothing more is announced.
    hub->stopServer();
    while (listener.hasPendingDatagrams()) next();
    // 450 ms covers more than two announce periods of 200 ms.
    processEvents(450);
    EXPECT_FALSE(listener.hasPendingDatagrams());
}

// A change is kept by the receiver before the terminal hears back; the receiver's refusal is the
// answer, with its status and reason, and no event follows it.
TEST_F(HubServerTest, ReceiversKeepAChangeBeforeTheAnswerAndTheirRefusalIsTheAnswer) {
    hub->setHubKey(QStringLiteral("shop-secret"));
    // A terminal holding the same key that has already tested its connection to this hub.
    auto terminal = client();
    terminal->setHubKey(QStringLiteral("shop-secret"));
    ASSERT_TRUE(runTask(terminal->testConnection(QStringLiteral("127.0.0.1"))));
    QStringList kept;
    std::optional<HubRefusal> refusal;
    // Throws the refusal when one is set, before recording anything, so a refused change is never
    // kept.
    auto keep = [&](const QString& what) {
        if (refusal) throw *refusal;
        kept << what;
    };
    // The receivers run inside the hub's handling of each request, before the terminal receives
    // its answer.
    hub->orderReceiver = [&](const PreOrder& o) { keep(QStringLiteral("order ") + o.orderBarcode); };
    hub->statusReceiver = [&](const QString& n, const QString& s) { keep(QStringLiteral("status %1 %2").arg(n, s)); };
    hub->cancellationReceiver = [&](const QString& n) { keep(QStringLiteral("cancel ") + n); };
    // Turns each call's outcome into text: true or false as accepted or not, and an exception as
    // its error text.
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
    // A refusal reaches the terminal as "Hub error (status): reason" and raises no event;
    // acceptance raises one event per call.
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
        // Three calls per case, so three times the per-call event count.
        EXPECT_EQ(events() - before, 3 * c.events);
    }
}
