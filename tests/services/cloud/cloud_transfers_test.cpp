// Transfers between branches: the requests, what the replies become, and the update lists.
#include <QUrlQuery>

#include "cloud_fixture.h"

namespace {

using TransfersTest = CloudFixture;

// The query pairs of the last request of an action, in order.
QList<std::pair<QString, QString>> queryOf(FakeCloud& cloud, const QString& action) {
    // Walks the request log from newest to oldest, so a repeated action yields its latest query.
    // The pairs are fully decoded, and an action never sent gives an empty list.
    for (auto it = cloud.http().requests().rbegin(); it != cloud.http().requests().rend(); ++it)
        if (actionOf(it->target) == action)
            return QUrlQuery(QUrl(QString::fromUtf8(it->target))).queryItems(QUrl::FullyDecoded);
    return {};
}

QStringList keysOf(const QList<std::pair<QString, QString>>& pairs) {
    QStringList out;
    for (const auto& p : pairs) out << p.first;
    return out;
}

}  // namespace

// Every request carries action, branch_id and android_id in that order. History always asks for a
// limit of 50 and passes its third argument as the offset; "start" and "end" are appended only
// when dates are given.
TEST_F(TransfersTest, RequestsCarryTheBranchIdentityAndTheirArguments) {
    link();
    runTask(service.fetchTransferHistory(std::nullopt, std::nullopt, 0));
    EXPECT_EQ(keysOf(queryOf(cloud, "get_transfer_history")),
              (QStringList{"action", "branch_id", "android_id", "limit", "offset"}));
    runTask(service.fetchTransferHistory(QString("2024-03-01"), QString("2024-03-05"), 50));
    const auto history = queryOf(cloud, "get_transfer_history");
    EXPECT_EQ(history, (QList<std::pair<QString, QString>>{{"action", "get_transfer_history"},
                                                          {"branch_id", "7"},
                                                          {"android_id", "term-1"},
                                                          {"limit", "50"},
                                                          {"offset", "50"},
                                                          {"start", "2024-03-01"},
                                                          {"end", "2024-03-05"}}));
    runTask(service.fetchOtherBranches());
    EXPECT_EQ(queryOf(cloud, "get_other_branches"),
              (QList<std::pair<QString, QString>>{{"action", "get_other_branches"}, {"branch_id", "7"}, {"android_id", "term-1"}}));

    // The body that is sent must be the caller's map plus branch_id (as the string "7") and
    // android_id, with the empty notes and the null request_local_id kept.
    const Json transfer{{"to_branch_id", 8}, {"items", Json::array({Json{{"itemId", 3}, {"name", "Milk"}, {"qty", 2.0}}})},
                        {"notes", ""}, {"cashier_name", "System"}, {"request_local_id", nullptr}};
    runTask(service.initiateTransfer(transfer));
    const Json receipt{{"transfer_id", 31}, {"items", Json{{"C-Milk", 2.0}}}, {"is_final", true}, {"cashier_name", "Ann"},
                       {"cashier_id", 4}};
    runTask(service.receiveTransfer(receipt));
    // Each POST body is compared as dumped text against the map that was sent, with the two
    // identity keys added.
    for (const auto& [action, sent] : {std::pair{"initiate_transfer", transfer}, std::pair{"receive_transfer", receipt}}) {
        Json expected = sent;
        expected["branch_id"] = "7";
        expected["android_id"] = "term-1";
        const auto bodies = bodiesOf(action);
        ASSERT_EQ(bodies.size(), 1u) << action;
        EXPECT_EQ(dumpJson(bodies[0]), dumpJson(expected)) << action;
    }
    // Every POST is sent with a JSON content type.
    for (const auto& r : cloud.http().requests())
        if (r.method == "POST") { EXPECT_EQ(r.headers.value("content-type"), "application/json"); }
}

// A reply that is a JSON object comes back unchanged, even with status 500 or without data. An
// HTML page, a JSON list or no answer at all turns into an object with "success": false and a
// non-empty message.
TEST_F(TransfersTest, RepliesComeBackAsTheyCameAndFailuresAsUnsuccessfulReplies) {
    link();
    using R = FakeHttpServer;
    CloudService::Timing t = fastTiming();
    // The poll limit is 300 ms, so a transfer that is sent or received waits 2 × 300 = 600 ms
    // before it times out; this is the "600 ms" checked at the end.
    t.pollLimit = 300ms;  // sending and receiving: twice that
    service.setTiming(t);
    struct Case {
        const char* name;
        R::Reply reply;
        QString exact;  // the whole reply map, or empty to check only the failure
    };
    const Case cases[] = {
        {"a 500 with a JSON body", R::json(R"({"success":false,"message":"Branch closed"})", 500),
         R"({"success":false,"message":"Branch closed"})"},
        {"success without data", R::json(R"({"success":true})"), R"({"success":true})"},
        {"an HTML page", R::html(502), {}},
        {"a JSON list", R::json("[1]"), {}},
        {"no answer", R::hangingReply(), {}},
    };
    for (const Case& c : cases) {
        for (const char* call : {"history", "branches", "initiate", "receive"}) {
            // Each of the four calls uses up one queued reply, so every call sees this case's
            // reply.
            cloud.http().enqueue(c.reply);
            Json reply;
            if (QByteArray(call) == "history") reply = runTask(service.fetchTransferHistory(std::nullopt, std::nullopt, 0));
            else if (QByteArray(call) == "branches") reply = runTask(service.fetchOtherBranches());
            else if (QByteArray(call) == "initiate") reply = runTask(service.initiateTransfer(Json{{"to_branch_id", 8}}));
            else reply = runTask(service.receiveTransfer(Json{{"transfer_id", 1}}));
            if (!c.exact.isEmpty()) {
                EXPECT_EQ(dumpJson(reply), c.exact) << c.name << " " << call;
                continue;
            }
            ASSERT_TRUE(reply.is_object()) << c.name << " " << call;
            EXPECT_EQ(reply["success"], false) << c.name << " " << call;
            EXPECT_FALSE(jsonText(reply, "message").isEmpty()) << c.name << " " << call;
        }
    }
    // A time-out reaches the screen as its own text.
    cloud.http().enqueue(R::hangingReply());
    EXPECT_TRUE(jsonText(runTask(service.initiateTransfer(Json::object())), "message").contains("600 ms"));
}

// Unlinked, the update poll sends no request and leaves the lists empty. The other calls still go
// out, with branch_id as the text "null" in the query (the second pair) and as JSON null in the
// body.
TEST_F(TransfersTest, AnUnlinkedTerminalPollsNothingButTheOthersStillAsk) {
    runTask(service.fetchTransferUpdates());
    EXPECT_TRUE(cloud.http().requests().empty());
    EXPECT_TRUE(service.internalRequests.value().empty());

    runTask(service.fetchOtherBranches());
    EXPECT_EQ(queryOf(cloud, "get_other_branches").value(1), (std::pair<QString, QString>{"branch_id", "null"}));
    runTask(service.initiateTransfer(Json{{"to_branch_id", 8}}));
    ASSERT_EQ(bodiesOf("initiate_transfer").size(), 1u);
    EXPECT_TRUE(bodiesOf("initiate_transfer")[0]["branch_id"].is_null());
}

// The update poll rides on pull_data and replaces a list only when the reply holds that key. The
// changed signal is counted to show that failures emit nothing.
TEST_F(TransfersTest, UpdatesReplaceOnlyTheListsTheReplyHolds) {
    link();
    const Json request{{"cloud_id", 5}, {"requester_name", "Kilimani"}};
    const Json incoming{{"id", 31}, {"from_branch_name", "Kilimani"}};
    int changes = 0;
    QObject::connect(&service.incomingTransfers, &ListNotifier::changed, [&changes] { ++changes; });

    cloud.pullData = Json{{"internal_requests", Json::array({request})}, {"incoming_transfers", Json::array({incoming})}};
    runTask(service.fetchTransferUpdates());
    EXPECT_EQ(dumpJson(service.internalRequests.value()), dumpJson(Json::array({request})));
    EXPECT_EQ(dumpJson(service.incomingTransfers.value()), dumpJson(Json::array({incoming})));
    // "last_sync" is now, so the cloud sends nothing but the two lists.
    EXPECT_EQ(queryOf(cloud, "pull_data").value(3), (std::pair<QString, QString>{"last_sync", env.clock().now().toIso()}));

    // Absent: kept. Present and empty: emptied.
    cloud.pullData = Json{{"incoming_transfers", Json::array()}};
    runTask(service.fetchTransferUpdates());
    EXPECT_EQ(service.internalRequests.value().size(), 1u);
    EXPECT_TRUE(service.incomingTransfers.value().empty());

    // Failures keep both lists and announce nothing.
    cloud.pullData = Json{{"internal_requests", Json::array()}};
    const int before = changes;
    // The three failures are an HTML page, "success" given as a string instead of a boolean, and
    // an explicit false.
    for (const auto& reply : {FakeHttpServer::html(500), FakeHttpServer::json(R"({"success":"yes","data":{"internal_requests":[]}})"),
                              FakeHttpServer::json(R"({"success":false,"data":{"internal_requests":[]}})")}) {
        cloud.http().enqueue(reply);
        runTask(service.fetchTransferUpdates());
        EXPECT_EQ(service.internalRequests.value().size(), 1u);
    }
    EXPECT_EQ(changes, before);
}

// With 60 rows on the cloud, offset 0 returns rows 1–50 and offset 50 returns the last 10,
// starting at id 51.
TEST_F(TransfersTest, HistoryPagesFollowTheOffset) {
    link();
    for (int i = 1; i <= 60; ++i) cloud.transferHistory.push_back(Json{{"id", i}, {"status", "shipped"}});
    const Json first = runTask(service.fetchTransferHistory(std::nullopt, std::nullopt, 0));
    const Json second = runTask(service.fetchTransferHistory(std::nullopt, std::nullopt, 50));
    EXPECT_EQ(first["data"]["transfers"].size(), 50u);
    ASSERT_EQ(second["data"]["transfers"].size(), 10u);
    EXPECT_EQ(second["data"]["transfers"][0]["id"], 51);
}
