/*
 * Tests the service that sends mobile-payment prompts and polls their status, running it against a
 * fake HTTP server. Each fixture gets its own test environment, server and service. The fixture
 * points the cloud preferences at the server and sets short timings. A test queues the replies the
 * server gives, in order, then runs a push or a poll through runTask. It then checks the recorded
 * requests, the result, and the entries in the logger queue. Free tests cover reply decoding by
 * content type and phone masking.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include "services/cloud/cloud_service.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/cloud/mpesa_service.h"
#include "testlib/console_capture.h"
#include "testlib/fake_http_server.h"
#include "testlib/test_env.h"

using namespace std::chrono_literals;

namespace {

// Expected cashier message when an HTML page comes back with status 404 or 500, per the failure
// table below.
const char* const kNotFound =
    "Server Error (404/500). The M-Pesa API endpoint was not found at the configured URL. Check 'Cloud Link' settings.";
// Expected message when an HTML page comes back with status 200, so the status alone does not make
// the reply acceptable.
const char* const kHtmlInstead =
    "Connection Error: Received HTML instead of JSON. This usually means the API URL in 'Cloud Link' is incorrect or "
    "the server is redirecting the request.";

// Splices one status word into an otherwise successful status reply. For example, "pending" gives
// data.status "pending" with the same receipt and phone. That receipt is what the paid cases
// check.
QByteArray statusReply(const char* status) {
    return QByteArray(R"({"success":true,"data":{"status":")") + status +
           R"(","mpesa_receipt":"SBK12XYZ","phone":"254712345678"}})";
}

// Members are built in declaration order, so the server already has its URL when the constructor
// stores it in the preferences.
struct MpesaTest : ::testing::Test {
    TestEnv env;
    FakeHttpServer cloud;
    MpesaService service;

    MpesaTest() {
        // Resetting empties the log queue, so size and lastLog checks see only this test's
        // entries. The destructor resets again for the next test.
        LoggerService::resetForTests();
        // With base ".../api", requests go to "/api/mpesa.php?endpoint=..." as the target checks
        // expect.
        env.prefs().setString("cloud_base_url", cloud.url("/api"));
        // Sent as branch_id in the payment body. Removing it stops the push before any request.
        env.prefs().setString("cloud_branch_id", "BR-7");
        // Limits well above a loaded machine's reply time; the test of the limit shortens them.
        service.setTimings({3000ms, 1000ms, 10ms});
    }
    ~MpesaTest() override { LoggerService::resetForTests(); }

    // The phone is given with blanks as a cashier might type it. The default amount 150 is
    // serialised as 150.0 in the body.
    MpesaResponse push(double amount = 150) {
        return runTask(service.initiateStkPush("0712 345 678", "ORD1709622000000", amount));
    }
    // The tests pass an empty function when they give none. FollowingTellsARefusalFromGivingUp
    // shows that this does not stop the polling early.
    std::optional<Json> poll(std::function<bool()> isCancelled = {}) {
        return runTask(service.pollTransactionStatus("ws_CO_1", std::move(isCancelled)));
    }
    // Reads the newest entry. Callers only use it after a push that is expected to log, so the
    // queue is not empty.
    const Json& lastLog() { return LoggerService::instance().queue().back(); }
};

}  // namespace

// The body must match byte for byte: field order, amount as 150.0 and account_number as null. The
// reply's data object comes back unchanged, with the unknown key x kept.
TEST_F(MpesaTest, PaymentRequestCarriesTheExactBodyAndReadsTheReply) {
    cloud.enqueue(FakeHttpServer::json(R"({"success":true,"message":"Request accepted","data":{"checkout_request_id":"ws_CO_1","x":1}})"));
    const MpesaResponse r = push(150);

    ASSERT_EQ(cloud.requests().size(), 1u);
    const auto& req = cloud.requests()[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api/mpesa.php?endpoint=initiate_payment");
    EXPECT_EQ(req.headers.value("content-type"), "application/json");
    EXPECT_EQ(req.body,
              R"({"branch_id":"BR-7","phone":"0712 345 678","amount":150.0,"reference":"ORD1709622000000","account_number":null})");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Request accepted");
    ASSERT_TRUE(r.data.has_value());
    EXPECT_EQ(dumpJson(*r.data), R"({"checkout_request_id":"ws_CO_1","x":1})");
}

// The branch check runs before any network work, so the failure carries a message but the server
// records nothing.
TEST_F(MpesaTest, WithoutABranchNothingIsSent) {
    env.prefs().remove("cloud_branch_id");
    const MpesaResponse r = push();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Device not linked to an outlet");
    EXPECT_TRUE(cloud.requests().empty());
}

// Every case gets an answer, whatever its content. The table shows that any status other than 200
// fails, 201 included. HTML bodies and JSON bodies get different messages. A refusal from the back
// end passes its own message through and logs nothing.
TEST_F(MpesaTest, FailedRepliesGiveTheCashierAMessage) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        bool success;
        QString message;  // a trailing "*" matches the start only
        const char* logMessage;  // nullptr: nothing logged
    };
    const std::vector<Case> cases = {
        {"html 404", FakeHttpServer::html(404), false, kNotFound, "HTTP_404"},
        {"html 500", FakeHttpServer::html(500), false, kNotFound, "HTTP_500"},
        {"plain 500", FakeHttpServer::json(R"({"error":"db down"})", 500), false, "Server Error: HTTP 500", "HTTP_500"},
        {"created is not ok", FakeHttpServer::json(R"({"success":true})", 201), false, "Server Error: HTTP 201", "HTTP_201"},
        {"html with 200", FakeHttpServer::html(200), false, kHtmlInstead, "CONNECTION_EXCEPTION"},
        {"not an object", FakeHttpServer::json("[1,2]"), false, "Connection Error: FormatException*", "CONNECTION_EXCEPTION"},
        {"success of another type", FakeHttpServer::json(R"({"success":"yes"})"), false,
         "Connection Error: Unexpected reply*", "CONNECTION_EXCEPTION"},
        {"data of another type", FakeHttpServer::json(R"({"success":true,"data":"x"})"), false,
         "Connection Error: Unexpected reply*", "CONNECTION_EXCEPTION"},
        {"back end refuses", FakeHttpServer::json(R"({"success":false,"message":"Invalid phone number"})"), false,
         "Invalid phone number", nullptr},
        {"empty object", FakeHttpServer::json("{}"), false, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Per-case reset, so the size-1 check counts only the entry of this push.
        LoggerService::resetForTests();
        cloud.enqueue(c.reply);
        const MpesaResponse r = push();
        EXPECT_EQ(r.success, c.success);
        EXPECT_FALSE(r.mayHaveGone);  // an answer, readable or not: no prompt in doubt
        // chopped(1) drops the star, and the actual message need only start with what remains.
        if (c.message.endsWith('*'))
            EXPECT_TRUE(r.message.startsWith(c.message.chopped(1))) << r.message.toStdString();
        else
            EXPECT_EQ(r.message, c.message);
        if (c.logMessage) {
            ASSERT_EQ(LoggerService::instance().queue().size(), 1u);
            EXPECT_EQ(lastLog()["logLevel"], "MPESA_STK_ERROR");
            EXPECT_EQ(lastLog()["message"], c.logMessage);
        } else {
            EXPECT_TRUE(LoggerService::instance().queue().empty());
        }
    }
}

// For an HTTP failure the log's stackTrace holds the URL, the masked phone, the amount and at most
// 200 characters of body. The 300 extra x characters make sure the cut falls inside the page.
TEST_F(MpesaTest, HttpFailureLogNamesUrlPhoneAmountAndBodyStart) {
    FakeHttpServer::Reply page = FakeHttpServer::html(404);
    page.body += QByteArray(300, 'x');
    cloud.enqueue(page);
    push(99.5);
    // Builds the expected body start the same way: decode, then keep the first 200 characters.
    const QString body = QString::fromUtf8(page.body).left(200);
    EXPECT_EQ(qstr(lastLog()["stackTrace"].get<std::string>()),
              "URL: " + cloud.url("/api/mpesa.php?endpoint=initiate_payment") +
                  "\nPhone: 0712***678\nAmount: 99.5\nBody: " + body);
}

// The log goes up with the error logs and the console may be kept: the customer's number shows
// masked wherever it appears, the back end's echo of it included.
TEST_F(MpesaTest, NoPhoneNumberIsLoggedOrPrintedWhole) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
    };
    // The back end echoes the number both as a string and as a bare JSON number. Both must come
    // out masked.
    const QByteArray echo = R"({"error":"rejected","phone":"254712345678","PhoneNumber":254712345678})";
    FakeHttpServer::Reply longPage = FakeHttpServer::html(500);
    // The 195 x characters place the number at characters 196 to 205. A plain cut at 200 would
    // leave "07123" showing, which the check below looks for.
    longPage.body = QByteArray(195, 'x') + "0712345678 was refused";  // the number straddles the 200th character
    const std::vector<Case> cases = {
        {"server error echoing the phone", FakeHttpServer::json(echo, 500)},
        {"unreadable reply echoing it", FakeHttpServer::json(QByteArray("[") + echo)},
        {"phone where the body is cut", longPage},
        {"accepted", FakeHttpServer::json(R"({"success":true,"data":{"checkout_request_id":"ws_CO_1","phone":"254712345678"}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerService::resetForTests();
        // Collects what is printed during this case only.
        ConsoleCapture console;
        cloud.enqueue(c.reply);
        // A second reply is queued so the poll also runs, and its output is checked too.
        cloud.enqueue(FakeHttpServer::json(statusReply("completed")));
        push();
        poll();
        // Gathers every place the number could land: console lines, queued log entries, and the
        // log file if it can be opened.
        QString written = console.lines().join('\n');
        for (const auto& entry : LoggerService::instance().queue()) written += '\n' + dumpJson(entry);
        QFile file(LoggerService::instance().logFile());
        if (file.open(QIODevice::ReadOnly)) written += '\n' + QString::fromUtf8(file.readAll());
        // Forms checked: the number without its 0 or 254 prefix, the spaced form as typed, and the
        // five-character start a body cut could leave.
        for (const char* whole : {"712345678", "712 345 678", "07123"})
            EXPECT_FALSE(written.contains(QLatin1String(whole))) << written.toStdString();
        // The masked form must be present, so an empty output cannot pass.
        EXPECT_TRUE(written.contains("0712***678")) << written.toStdString();
    }
}

// A hanging reply never answers, so only the 300 ms limit ends the push.
TEST_F(MpesaTest, PaymentRequestGivesUpAtItsLimit) {
    service.setTimings({300ms, 300ms, 10ms});
    cloud.enqueue(FakeHttpServer::hangingReply());
    QElapsedTimer t;
    t.start();
    const MpesaResponse r = push();
    EXPECT_GE(t.elapsed(), 270);  // coarse timers may fire up to 5 % early
    // The upper bound shows that the shortened limit is used rather than the fixture's longer
    // ones.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Connection Error: Timed out after 300 ms");
    EXPECT_TRUE(r.mayHaveGone);  // the back end may have sent the prompt all the same
    EXPECT_EQ(lastLog()["message"], "CONNECTION_EXCEPTION");
    // A timeout log carries the error, the masked phone and the amount, but no URL or body line.
    EXPECT_EQ(lastLog()["stackTrace"], "Error: Timed out after 300 ms\nPhone: 0712***678\nAmount: 150.0");
}

// A fresh service shows the defaults: 45 s for the payment request, 4 s between polls and 15
// attempts. The status limit is only required to be positive.
TEST_F(MpesaTest, DefaultLimitsAreThoseOfTheBackEndContract) {
    const MpesaService fresh;
    EXPECT_EQ(fresh.timings().initiateLimit, 45s);
    EXPECT_EQ(fresh.timings().pollInterval, 4s);
    EXPECT_GT(fresh.timings().statusLimit, 0ms);
    EXPECT_EQ(MpesaService::kPollAttempts, 15);
}

// Payments go to the address the sync uses: after a recovery only the store's copy may be
// left, and an entry with blanks around it reads as the sync reads it.
TEST_F(MpesaTest, PaymentsGoToTheCloudAddressTheSyncUses) {
    // All cases must resolve to this URL. The cases are no preference with a stored copy, a blank
    // preference that falls back to the store, and a preference that is trimmed.
    const QString here = cloud.url("/api");
    struct Case {
        const char* name;
        std::optional<QString> preference;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"only the store's copy", std::nullopt, here},
        {"a blank preference", QStringLiteral("   "), here},
        {"a preference with blanks around it", " " + here + " ", std::nullopt},
    };
    // The store is a shared instance, so each case sets or removes its own copy before checking.
    auto& db = DatabaseService::instance();
    for (const Case& c : cases) {
        if (c.preference) env.prefs().setString("cloud_base_url", *c.preference);
        else env.prefs().remove("cloud_base_url");
        if (c.stored) db.saveSystemConfig("cloud_base_url", *c.stored);
        else db.removeSystemConfig("cloud_base_url");
        // CloudService must resolve the same address the payment calls use, and both are checked.
        EXPECT_EQ(CloudService().getBaseUrl(), here) << c.name;

        // Cleared per case, so the two-request count and the indexes refer to this case's push and
        // poll.
        cloud.clearRequests();
        cloud.enqueue(FakeHttpServer::json(R"({"success":true,"message":"ok","data":{"checkout_request_id":"ws_CO_1"}})"));
        cloud.enqueue(FakeHttpServer::json(statusReply("completed")));
        EXPECT_TRUE(push().success) << c.name;
        EXPECT_TRUE(poll().has_value()) << c.name;
        ASSERT_EQ(cloud.requests().size(), 2u) << c.name;
        EXPECT_EQ(cloud.requests()[0].target, "/api/mpesa.php?endpoint=initiate_payment") << c.name;
        EXPECT_EQ(cloud.requests()[1].target, "/api/mpesa.php?endpoint=check_status") << c.name;
    }
}

// The server is destroyed at the end of the block, so nothing listens on its port and the
// connection is refused.
TEST_F(MpesaTest, UnreachableBackEndIsAConnectionError) {
    quint16 closedPort;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    env.prefs().setString("cloud_base_url", QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort));
    const MpesaResponse r = push();
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Connection Error: Connection refused");
}

// The first reply carries its charset in the header, and its accented byte must be read as
// Latin-1. The second has no charset and is read as UTF-8.
TEST_F(MpesaTest, RepliesAreReadInTheirCharset) {
    FakeHttpServer::Reply latin1 = FakeHttpServer::json("{\"success\":false,\"message\":\"Num\xE9ro invalide\"}");
    latin1.contentType = "application/json; charset=ISO-8859-1";
    cloud.enqueue(latin1);
    EXPECT_EQ(push().message, QString::fromUtf8("Numéro invalide"));

    cloud.enqueue(FakeHttpServer::json("{\"success\":false,\"message\":\"Num\xC3\xA9ro\"}"));
    EXPECT_EQ(push().message, QString::fromUtf8("Numéro"));
}

// JSON without a charset is read as UTF-8, and case, blanks and quotes in the header are
// tolerated. Other types, an empty type or an unknown charset fall back to Latin-1. Invalid UTF-8
// in JSON throws, whether the bad byte ends the text or sits inside it.
TEST(ReplyDecoding, FollowsTheContentType) {
    const QByteArray utf8 = "caf\xC3\xA9";
    EXPECT_EQ(HttpClient::decodeText(utf8, "application/json"), QString::fromUtf8("café"));
    EXPECT_EQ(HttpClient::decodeText(utf8, "Application/JSON ; charset=\"utf-8\""), QString::fromUtf8("café"));
    EXPECT_EQ(HttpClient::decodeText(utf8, "text/plain"), QString::fromLatin1(utf8));
    EXPECT_EQ(HttpClient::decodeText(utf8, ""), QString::fromLatin1(utf8));
    EXPECT_EQ(HttpClient::decodeText(utf8, "application/json; charset=no-such-charset"), QString::fromLatin1(utf8));
    EXPECT_THROW(HttpClient::decodeText("caf\xE9", "application/json"), AppError);
    EXPECT_THROW(HttpClient::decodeText("caf\xE9!", "application/json"), AppError);
}

// The fallback would answer "pending" forever, so exactly 11 requests proves polling stops at the
// first "completed".
TEST_F(MpesaTest, PollingGoesOnUntilThePaymentIsCompleted) {
    for (int i = 0; i < 10; ++i) cloud.enqueue(FakeHttpServer::json(statusReply("pending")));
    cloud.enqueue(FakeHttpServer::json(statusReply("completed")));
    cloud.setFallback(FakeHttpServer::json(statusReply("pending")));

    const auto data = poll();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(dumpJson(*data), R"({"status":"completed","mpesa_receipt":"SBK12XYZ","phone":"254712345678"})");
    ASSERT_EQ(cloud.requests().size(), 11u);
    for (const auto& req : cloud.requests()) {
        EXPECT_EQ(req.target, "/api/mpesa.php?endpoint=check_status");
        EXPECT_EQ(req.headers.value("content-type"), "application/json");
        EXPECT_EQ(req.body, R"({"checkout_request_id":"ws_CO_1"})");
    }
}

// A fresh server per case. Its fallback "completed" would make a third request visible and turn a
// refusal into data. Exactly two requests and no data for "failed" and "cancelled" show those
// words end polling.
TEST_F(MpesaTest, SettledStatusWordsEndThePollingAtOnce) {
    struct Case {
        const char* status;
        bool paid;
    };
    for (const Case c : {Case{"completed", true}, Case{"success", true}, Case{"failed", false}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.status);
        FakeHttpServer server;
        env.prefs().setString("cloud_base_url", server.url("/api"));
        server.enqueue(FakeHttpServer::json(statusReply("queued")));
        server.enqueue(FakeHttpServer::json(statusReply(c.status)));
        server.setFallback(FakeHttpServer::json(statusReply("completed")));
        const auto data = poll();
        EXPECT_EQ(data.has_value(), c.paid);
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// The first eight replies are all unsettled: HTML pages, a missing or string "success", a
// non-string status, a refusal, data missing, and a hang. Polling must pass each one and reach the
// ninth. Finishing under 5 s shows the hang is cut by the fixture's status limit.
TEST_F(MpesaTest, UnreadableOrHungStatusRepliesCountAsNotSettled) {
    cloud.enqueue(FakeHttpServer::html(500));
    cloud.enqueue(FakeHttpServer::html(200));
    cloud.enqueue(FakeHttpServer::json(R"({"data":{"status":"completed"}})"));         // no "success"
    cloud.enqueue(FakeHttpServer::json(R"({"success":"true","data":{"status":"completed"}})"));
    cloud.enqueue(FakeHttpServer::json(R"({"success":true,"data":{"status":1}})"));
    cloud.enqueue(FakeHttpServer::json(R"({"success":false,"data":{"status":"failed"}})"));
    cloud.enqueue(FakeHttpServer::json(R"({"success":true})"));
    cloud.enqueue(FakeHttpServer::hangingReply());  // bounded by its own limit
    cloud.enqueue(FakeHttpServer::json(statusReply("completed")));

    QElapsedTimer t;
    t.start();
    const auto data = poll();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)["mpesa_receipt"], "SBK12XYZ");
    EXPECT_EQ(cloud.requests().size(), 9u);
    EXPECT_LT(t.elapsed(), 5000);
}

// Every reply is pending, so polling stops after kPollAttempts requests (15) and returns nothing.
TEST_F(MpesaTest, PollingGivesUpAfterFifteenUnsettledAttempts) {
    cloud.setFallback(FakeHttpServer::json(statusReply("pending")));
    EXPECT_FALSE(poll().has_value());
    EXPECT_EQ(cloud.requests().size(), 15u);
}

// The cancel check runs before the first request, so a poll cancelled up front sends nothing.
TEST_F(MpesaTest, CancelStopsThePollingAtTheNextAttempt) {
    cloud.setFallback(FakeHttpServer::json(statusReply("pending")));
    // Cancelled before the start: nothing is asked.
    EXPECT_FALSE(poll([] { return true; }).has_value());
    EXPECT_TRUE(cloud.requests().empty());

    // Cancelled while the second request is under way: that reply is read, then polling stops.
    bool cancelled = false;
    // The hook fires when the server records a request. Cancelling on the second means that reply
    // is still read, and no third request follows.
    cloud.onRequest = [&](const FakeHttpServer::Request&) {
        if (cloud.requests().size() == 2) cancelled = true;
    };
    EXPECT_FALSE(poll([&] { return cancelled; }).has_value());
    EXPECT_EQ(cloud.requests().size(), 2u);
}

// Cancelling during the only request still returns its "completed" data, because a confirmed
// payment is not dropped.
TEST_F(MpesaTest, PaymentConfirmedWhileCancellingIsStillReturned) {
    bool cancelled = false;
    cloud.onRequest = [&](const FakeHttpServer::Request&) { cancelled = true; };
    cloud.enqueue(FakeHttpServer::json(statusReply("completed")));
    const auto data = poll([&] { return cancelled; });
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)["status"], "completed");
}

// What a caller needs before it sends another prompt: a refusal is final, giving up is not.
TEST_F(MpesaTest, OneStatusRequestTellsPaidRefusedPendingAndUnknownApart) {
    using State = MpesaStatus::State;
    // One request per case, mapped to a state: completed or success is paid, failed or cancelled
    // is refused, any other word is pending. A refused request, a missing status, HTML or a hang
    // give unknown.
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        State state;
    };
    const std::vector<Case> cases = {
        {"completed", FakeHttpServer::json(statusReply("completed")), State::paid},
        {"success", FakeHttpServer::json(statusReply("success")), State::paid},
        {"failed", FakeHttpServer::json(statusReply("failed")), State::refused},
        {"cancelled", FakeHttpServer::json(statusReply("cancelled")), State::refused},
        {"pending", FakeHttpServer::json(statusReply("pending")), State::pending},
        {"a status word of its own", FakeHttpServer::json(statusReply("queued")), State::pending},
        {"refused request", FakeHttpServer::json(R"({"success":false,"message":"unknown id"})"), State::unknown},
        {"no status", FakeHttpServer::json(R"({"success":true,"data":{}})"), State::unknown},
        {"html", FakeHttpServer::html(500), State::unknown},
        {"hung", FakeHttpServer::hangingReply(), State::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting from before makes each case prove exactly one request, whatever earlier cases
        // sent.
        const auto before = cloud.requests().size();
        cloud.enqueue(c.reply);
        const MpesaStatus status = runTask(service.checkTransactionStatus("ws_CO_1"));
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(cloud.requests().size(), before + 1);
        if (c.state == State::paid) { EXPECT_EQ(status.data["mpesa_receipt"], "SBK12XYZ"); }
    }
}

// A pending reply followed by a cancelled one ends as refused. Using up the attempts or cancelling
// at once both end as unknown.
TEST_F(MpesaTest, FollowingTellsARefusalFromGivingUp) {
    using State = MpesaStatus::State;
    cloud.enqueue(FakeHttpServer::json(statusReply("pending")));
    cloud.enqueue(FakeHttpServer::json(statusReply("cancelled")));
    EXPECT_EQ(runTask(service.followTransaction("ws_CO_1", {})).state, State::refused);

    cloud.setFallback(FakeHttpServer::json(statusReply("pending")));
    EXPECT_EQ(runTask(service.followTransaction("ws_CO_2", {})).state, State::unknown);  // tries used up
    EXPECT_EQ(runTask(service.followTransaction("ws_CO_3", [] { return true; })).state, State::unknown);
}

// Both tasks exist before either is awaited. Each still gets its own queued reply, and two
// requests reach the server.
TEST_F(MpesaTest, CallsMayOverlap) {
    cloud.enqueue(FakeHttpServer::json(R"({"success":true,"data":{"checkout_request_id":"A"}})"));
    cloud.enqueue(FakeHttpServer::json(R"({"success":true,"data":{"checkout_request_id":"B"}})"));
    auto first = service.initiateStkPush("0711111111", "ORD1", 10);
    auto second = service.initiateStkPush("0722222222", "ORD2", 20);
    const MpesaResponse a = runTask(std::move(first));
    const MpesaResponse b = runTask(std::move(second));
    ASSERT_TRUE(a.success && b.success);
    EXPECT_NE((*a.data)["checkout_request_id"], (*b.data)["checkout_request_id"]);
    EXPECT_EQ(cloud.requests().size(), 2u);
}

// Numbers that reduce to the ten-digit local form, from 07, 254 or "+254 " with blanks, become the
// first four digits, three stars and the last three. For example, "+254 712 345 678" gives
// 0712***678. Numbers of any other length are returned untouched, blanks included.
TEST(MaskPhone, KeepsFourAndThreeDigitsOfKenyanNumbers) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"0712345678", "0712***678"},
        {"+254 712 345 678", "0712***678"},
        {"254712345678", "0712***678"},
        {"071234567", "071234567"},          // 9 characters: unchanged
        {"+2547123", "+2547123"},
        {"071 234 567 89", "071 234 567 89"},  // 11 digits: unchanged, blanks kept
        {"+25471234567", "+25471234567"},
        {"07123456789", "07123456789"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MpesaService::maskPhone(in), out) << in.toStdString();
}
