// The client's base URL, identity, reply parsing, link calls, heartbeat and error-log push.
#include <QRegularExpression>

#include "cloud_fixture.h"
#include "services/cloud/cloud_url_policy.h"
#include "services/cloud/mpesa_service.h"
#include "services/logger_service.h"

namespace {

// A client whose machine identifier the test chooses (or makes unreadable).
class FixedMachineCloud : public CloudService {
public:
    // The default identifier. A test sets it to an empty string for the empty case, or resets it
    // to nullopt so that machineIdentifier throws.
    std::optional<QString> machine = QStringLiteral("a1b2c3d4e5f60718");

protected:
    // Overrides the hook the client uses to build its identity, so no real device information is
    // read.
    QString machineIdentifier() override {
        if (!machine) throw AppError(QStringLiteral("no device information"));
        return *machine;
    }
};

using ClientTest = CloudFixture;

}  // namespace

TEST_F(ClientTest, SetBaseUrlNormalisesWhatIsTyped) {
    struct Case {
        const char* typed;
        QString stored;
    };
    const Case cases[] = {
        {"  example.test/api/// ", "https://example.test/api"},
        {"http://10.0.0.5/api/", "http://10.0.0.5/api"},
        {"https://cloud.example/api", "https://cloud.example/api"},
        {"HTTPS://shop.example/api/", "HTTPS://shop.example/api"},  // a scheme in capitals is still a scheme
        {"   ", CloudService::defaultBaseUrl()},
    };
    for (const Case& c : cases) {
        service.setBaseUrl(c.typed);
        EXPECT_EQ(env.prefs().getString("cloud_base_url"), c.stored) << c.typed;
        EXPECT_EQ(DatabaseService::instance().getSystemConfig("cloud_base_url"), c.stored) << c.typed;
        EXPECT_EQ(service.getBaseUrl(), c.stored) << c.typed;
    }
}

// A blank preference counts as unset, so the stored value is used after trimming. Once that is
// empty too, the default is used.
TEST_F(ClientTest, BaseUrlFallsBackFromPreferencesToTheStoreToTheDefault) {
    env.prefs().setString("cloud_base_url", "   ");
    DatabaseService::instance().saveSystemConfig("cloud_base_url", " https://store.example/api ");
    EXPECT_EQ(service.getBaseUrl(), "https://store.example/api");
    DatabaseService::instance().saveSystemConfig("cloud_base_url", "");
    EXPECT_EQ(service.getBaseUrl(), CloudService::defaultBaseUrl());
    EXPECT_TRUE(CloudService::defaultBaseUrl().startsWith("https://"));
    EXPECT_TRUE(CloudService::defaultBaseUrl().endsWith("/api"));
}

// The identity is the machine identifier, an underscore and four lower-case letters or digits. It
// is written to both stores, and a second call returns the same value.
TEST_F(ClientTest, IdentityIsMadeOnceAndKeptInBothStores) {
    env.prefs().remove("app_instance_id");
    FixedMachineCloud unlinked;
    const QString first = unlinked.getAndroidId();
    EXPECT_TRUE(QRegularExpression("^a1b2c3d4e5f60718_[a-z0-9]{4}$").match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(env.prefs().getString("app_instance_id"), first);
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("app_instance_id"), first);
    EXPECT_EQ(unlinked.getAndroidId(), first);

    // Cleared preferences: the store's copy comes back, unchanged.
    env.prefs().remove("app_instance_id");
    // A new client whose preferences were cleared takes the database copy and writes it back to
    // the preferences.
    FixedMachineCloud again;
    EXPECT_EQ(again.getAndroidId(), first);
    EXPECT_EQ(env.prefs().getString("app_instance_id"), first);
}

TEST_F(ClientTest, IdentityRulesForLinkedTerminalsAndUnreadableMachines) {
    env.prefs().remove("app_instance_id");
    {
        link();
        FixedMachineCloud linked;
        EXPECT_EQ(linked.getAndroidId(), "a1b2c3d4e5f60718");  // both copies lost: the bare identifier
    }
    {
        // An empty identifier still gets the underscore and suffix, giving "_" plus four
        // characters, with no "dev" prefix.
        FixedMachineCloud empty;
        empty.machine = QString();
        EXPECT_TRUE(QRegularExpression("^_[a-z0-9]{4}$").match(empty.regenerateDeviceId()).hasMatch());
    }
    {
        // When the identifier throws, regenerateDeviceId uses the "dev_" prefix instead.
        FixedMachineCloud broken;
        broken.machine.reset();
        EXPECT_TRUE(QRegularExpression("^dev_[a-z0-9]{4}$").match(broken.regenerateDeviceId()).hasMatch());
    }
    {
        // With both stored copies removed and no readable identifier, getAndroidId falls back to a
        // "fallback_" value and logs exactly one DEVICE_INFO_ERROR line.
        env.prefs().remove("app_instance_id");
        DatabaseService::instance().removeSystemConfig("app_instance_id");
        ConsoleCapture console;
        FixedMachineCloud broken;
        broken.machine.reset();
        EXPECT_TRUE(broken.getAndroidId().startsWith("fallback_"));
        EXPECT_EQ(console.startingWith("DEVICE_INFO_ERROR: ").size(), 1);
    }
}

// _safeParseJson finds the object amid text before and after it and skips a leading byte order
// mark. A 500 status wins over a body that claims success, and an empty 204 body also gives the
// server-error message with its status. A top-level array is refused, and a body with no JSON gets
// the message about the response format.
TEST_F(ClientTest, TolerantParserAlwaysGivesAMap) {
    struct Case {
        int status;
        QByteArray body;
        QString expected;  // compact JSON
    };
    const Case cases[] = {
        {200, "Warning: deprecated call\n{\"success\":true,\"data\":[1]}\n<!-- 3ms -->", R"({"success":true,"data":[1]})"},
        {200, "\xEF\xBB\xBF{\"success\":false,\"message\":\"No\"}", R"({"success":false,"message":"No"})"},
        {500, "{\"success\":true}", R"({"success":false,"message":"Cloud server error (HTTP 500). Please try again."})"},
        {204, "", R"({"success":false,"message":"Cloud server error (HTTP 204). Please try again."})"},
        {200, "[1,2]", R"({"success":false,"message":"Invalid cloud server response."})"},
        {200, "<html>Bad gateway</html>",
         R"({"success":false,"message":"Cloud server returned an invalid response format. Please verify company ID and credentials."})"},
    };
    for (const Case& c : cases) EXPECT_EQ(dumpJson(CloudService::_safeParseJson(c.status, c.body)), c.expected) << c.body.toStdString();
}

// The same refusal reaches every call, each wrapping it in its own prefix.
TEST_F(ClientTest, PlainHttpIsRefusedExceptOnLoopbackOrWhenAllowed) {
    link();
    env.prefs().setString("cloud_base_url", "http://cloud.example.test/api");
    sql().insert("expenses", Json{{"description", "Fuel"}, {"amount", 1.0}, {"paymentMode", "Cash"}, {"dateTime", "2024-03-05T09:00:00.000"}});
    EXPECT_EQ(runTask(service.syncModule("expenses")).message, "Network Error: Insecure connection refused: use https://");
    EXPECT_EQ(runTask(service.fetchBranches("C-1", "x"))["message"], "Connection error: Insecure connection refused: use https://");
    EXPECT_EQ(runTask(service.performFullSync()), "Error pulling data: Insecure connection refused: use https://");

    MpesaService mpesa;
    const MpesaResponse paid = runTask(mpesa.initiateStkPush("0712345678", "R1", 10));
    EXPECT_EQ(paid.message, "Connection Error: Insecure connection refused: use https://");

    // Loopback hosts, and any host once the operator allows plain http.
    EXPECT_FALSE(insecureCloudUrlRefusal(QUrl("http://localhost:8080/api")).has_value());
    EXPECT_FALSE(insecureCloudUrlRefusal(QUrl("http://127.0.0.2/api")).has_value());
    EXPECT_FALSE(insecureCloudUrlRefusal(QUrl("http://[::1]:81/api")).has_value());
    EXPECT_TRUE(insecureCloudUrlRefusal(QUrl("ftp://cloud.example.test/api")).has_value());
    qputenv("KALVORO_ALLOW_HTTP_CLOUD", "1");
    EXPECT_FALSE(insecureCloudUrlRefusal(QUrl("http://cloud.example.test/api")).has_value());
    // The environment is shared by the whole process, so the variable is removed before later
    // checks and tests.
    qunsetenv("KALVORO_ALLOW_HTTP_CLOUD");
    // Loopback in plain http is the fake cloud itself.
    env.prefs().setString("cloud_base_url", cloud.baseUrl());
    EXPECT_EQ(runTask(service.syncModule("expenses")).message, "Synced 1 records");
}

// A cloud (or a proxy in front of it) that answers with an endless body: each call stops
// reading at its cap instead of holding all that comes until its time is up.
TEST_F(ClientTest, EveryCloudAndMpesaCallStopsReadingAtItsCap) {
    link();
    // One expense row gives the upload something to send.
    sql().insert("expenses", Json{{"description", "Fuel"}, {"amount", 1.0}, {"paymentMode", "Cash"}, {"dateTime", "2024-03-05T09:00:00.000"}});
    auto endless = [] {
        // A body of 2^40 bytes (1099511627776) is far past every cap, so only a cap, not the end
        // of the body, can stop the read.
        FakeHttpServer::Reply r = FakeHttpServer::filler(1LL << 40, false, ' ');
#if defined(__SANITIZE_ADDRESS__)
        // Unpaced, this loopback writer outruns the sanitizer's network thread, which then
        // drains the cut-off connection for as long as it writes before taking the next request.
        r.pauseMs = 1;
#endif
        return r;
    };
    MpesaService mpesa;
    struct Case {
        const char* name;
        std::function<QString()> call;
        QString message;
    };
    // Cloud calls stop at 24 MB and the payment prompt at 1 MB. Each message carries that call's
    // own prefix, and transfer history carries none.
    const Case cases[] = {
        {"branch list", [&] { return jsonText(runTask(service.fetchBranches("C-1", "x")), "message"); },
         "Connection error: The reply is larger than 24 MB"},
        {"upload", [&] { return runTask(service.syncModule("expenses")).message; },
         "Network Error: The reply is larger than 24 MB"},
        {"transfer history", [&] { return jsonText(runTask(service.fetchTransferHistory(std::nullopt, std::nullopt, 0)), "message"); },
         "The reply is larger than 24 MB"},
        {"payment prompt", [&] { return runTask(mpesa.initiateStkPush("0712345678", "R1", 10)).message; },
         "Connection Error: The reply is larger than 1 MB"},
    };
    // Every request, a request sent again after a cut-off connection included, gets the same.
    cloud.http().handler = [&](const FakeHttpServer::Request&) { return std::optional(endless()); };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.message) << c.name;  // not "Timed out after 5 s"
}

// A wrong company password gives the server's message. The right one gives the branch list, sent
// form-encoded to the get_branches action.
TEST_F(ClientTest, BranchesAndLinkFollowTheReplies) {
    ConsoleCapture console;
    const Json wrong = runTask(service.fetchBranches("C-1", "nope"));
    EXPECT_EQ(wrong["success"], false);
    EXPECT_EQ(wrong["message"], "Invalid company ID or password");
    const Json listed = runTask(service.fetchBranches("C-1", "company-secret"));
    EXPECT_EQ(dumpJson(listed["data"]), R"([{"id":7,"name":"Westlands"},{"id":8,"name":"Kilimani"}])");
    EXPECT_EQ(cloud.http().requests()[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(cloud.http().requests()[0].target, "/api/auth.php?action=get_branches");

    // A refused link leaves is_cloud_linked unset, not false.
    const Json refused = runTask(service.linkBranch("7", "wrong"));
    EXPECT_EQ(refused["message"], "Invalid branch password");
    EXPECT_FALSE(env.prefs().getBool("is_cloud_linked").has_value());

    cloud.companyId = "42";
    const Json linked = runTask(service.linkBranch("7", "branch-secret"));
    EXPECT_EQ(linked["success"], true);
    // The branch password is sent twice, as branch_password and as password, along with the
    // terminal's identity.
    EXPECT_EQ(cloud.http().requests().back().body,
              "branch_id=7&branch_password=branch-secret&password=branch-secret&android_id=term-1");
    EXPECT_EQ(env.prefs().getBool("is_cloud_linked"), true);
    EXPECT_EQ(env.prefs().getString("cloud_branch_id"), "7");
    EXPECT_EQ(env.prefs().getString("cloud_branch_name"), "Westlands");
    EXPECT_EQ(env.prefs().getString("cloud_company_id"), "42");
    // The link state is mirrored into the system config, where the flag is stored as the string
    // "true".
    auto& db = DatabaseService::instance();
    EXPECT_EQ(db.getSystemConfig("is_cloud_linked"), "true");
    EXPECT_EQ(db.getSystemConfig("cloud_branch_name"), "Westlands");
    EXPECT_EQ(db.getSystemConfig("cloud_company_id"), "42");

    // No line of the console holds a password.
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains("branch-secret")) << line.toStdString();
        EXPECT_FALSE(line.contains("company-secret")) << line.toStdString();
        EXPECT_FALSE(line.contains("nope")) << line.toStdString();
    }
    // Both linkBranch calls, the refused one and the accepted one, log their request URL.
    EXPECT_EQ(console.startingWith("LINK_BRANCH_REQUEST: URL=").size(), 2);
}

TEST_F(ClientTest, LinkFailuresComeBackAsMessages) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        QString message;
    };
    auto slow = FakeHttpServer::json(R"({"success":true,"data":{}})");
    slow.delayMs = 1500;
    // Each case queues one reply. With authLimit at 300 ms, both the hanging reply and the one
    // delayed by 1500 ms time out. A success without data still counts as success.
    const Case cases[] = {
        {"server error", FakeHttpServer::html(500), "Cloud server error (HTTP 500). Please try again."},
        {"no answer", FakeHttpServer::hangingReply(), "Connection error: Timed out after 300 ms"},
        {"late answer", slow, "Connection error: Timed out after 300 ms"},
        {"success without data", FakeHttpServer::json(R"({"success":true})"), ""},
    };
    auto timing = fastTiming();
    timing.authLimit = 300ms;
    service.setTiming(timing);
    for (const Case& c : cases) {
        cloud.http().enqueue(c.reply);
        const Json reply = runTask(service.linkBranch("7", "branch-secret"));
        if (c.message.isEmpty()) {
            EXPECT_EQ(reply["success"], true) << c.name;
        } else {
            EXPECT_EQ(reply["success"], false) << c.name;
            EXPECT_EQ(reply["message"], str(c.message)) << c.name;
        }
        // No case links the terminal, not even the success without data.
        EXPECT_FALSE(env.prefs().getBool("is_cloud_linked").has_value()) << c.name;
    }
}

TEST_F(ClientTest, HeartbeatCarriesTheTerminalAndTakesTheBranchNews) {
    // The comma operator runs the unlinked heartbeat first, then checks that no request was made.
    EXPECT_TRUE((runTask(service.sendHeartbeat()), cloud.http().requests().empty()));  // unlinked: nothing sent

    link();
    cloud.branchName = "Westlands West";
    cloud.governanceMode = "isolated";
    runTask(service.sendHeartbeat());
    ASSERT_EQ(cloud.heartbeats(), 1);
    const Json body = bodiesOf("heartbeat")[0];
    EXPECT_EQ(body["branch_id"], "7");
    EXPECT_EQ(body["android_id"], "term-1");
    EXPECT_EQ(body["app_version"], "1.4.4+31");
    EXPECT_TRUE(body["model"].is_string());
    EXPECT_EQ(env.prefs().getString("cloud_branch_name"), "Westlands West");
    // The isolated mode is checked together with the auto-sync timer, which stays unarmed here.
    EXPECT_FALSE(env.prefs().getString("stock_governance_mode").has_value());  // same as the default: not stored
    EXPECT_FALSE(service.isAutoSyncArmed());

    cloud.governanceMode = "unified";
    runTask(service.sendHeartbeat());
    EXPECT_EQ(env.prefs().getString("stock_governance_mode"), "unified");
    EXPECT_TRUE(service.isUnifiedPollArmed());  // the timers were armed again for the new mode

    while (service.isSyncing()) processEvents(10);
    // The queued reply names another branch, yet the stored name must stay the same.
    cloud.http().enqueue(FakeHttpServer::json(R"({"success":true,"data":{"branch_name":"Other"}})", 500));
    runTask(service.sendHeartbeat());
    EXPECT_EQ(env.prefs().getString("cloud_branch_name"), "Westlands West");
}

// With a hanging reply and a 200 ms limit, the heartbeat must return well inside the loose 3 s
// bound.
TEST_F(ClientTest, HeartbeatGivesUpAfterItsLimit) {
    link();
    auto timing = fastTiming();
    timing.heartbeatLimit = 200ms;
    service.setTiming(timing);
    cloud.http().enqueue(FakeHttpServer::hangingReply());
    QElapsedTimer t;
    t.start();
    runTask(service.sendHeartbeat());
    EXPECT_LT(t.elapsed(), 3000);
}

// Unlinked, nothing is sent. Once linked, the body has an exact shape, and a 500 reply raises
// nothing because the reply is not read. A dropped connection is logged as exactly one
// PUSH_ERROR_LOGS_ERROR line.
TEST_F(ClientTest, ErrorLogsGoOnlyWhileLinkedAndTheReplyIsNotRead) {
    const Json entries = Json::array({Json{{"logLevel", "CRITICAL_CRASH"}, {"message", "boom"}}});
    runTask(service.pushErrorLogs(entries));
    EXPECT_TRUE(cloud.http().requests().empty());

    link();
    cloud.http().enqueue(FakeHttpServer::html(500));
    runTask(service.pushErrorLogs(entries));
    ASSERT_EQ(bodiesOf("push_error_logs").size(), 1u);
    EXPECT_EQ(dumpJson(bodiesOf("push_error_logs")[0]),
              R"({"branch_id":"7","android_id":"term-1","error_logs":[{"logLevel":"CRITICAL_CRASH","message":"boom"}]})");

    ConsoleCapture console;
    cloud.http().enqueue(FakeHttpServer::dropped());
    runTask(service.pushErrorLogs(entries));
    EXPECT_EQ(console.startingWith("PUSH_ERROR_LOGS_ERROR: ").size(), 1);
}
