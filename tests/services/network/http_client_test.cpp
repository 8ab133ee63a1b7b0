// The one HTTP client of the cloud, M-Pesa and hub calls, against a scripted peer on loopback.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "services/network/http_client.h"
#include "testlib/fake_http_server.h"
#include "testlib/test_env.h"

using namespace std::chrono_literals;

namespace {

struct HttpClientTest : ::testing::Test {
    TestEnv env;
    FakeHttpServer peer;
    QObject owner;
    HttpClient client{&owner};

    HttpClient::Request get(qint64 cap = -1, std::chrono::milliseconds limit = 10s) {
        HttpClient::Request r;
        r.url = QUrl(peer.url("/data"));
        r.maxBytes = cap;
        r.limit = limit;
        return r;
    }

    // The failure of a request as "<kind>: <text>", or "ok <status> <body size>".
    QString outcome(HttpClient::Request request) {
        try {
            const HttpClient::Reply reply = runTask(client.send(std::move(request)));
            return QStringLiteral("ok %1 %2").arg(reply.status).arg(reply.body.size());
        } catch (const HttpError& e) {
            return QStringLiteral("%1: %2").arg(int(e.kind())).arg(e.message());
        }
    }
    static QString failure(HttpError::Kind kind, const QString& text) { return QStringLiteral("%1: %2").arg(int(kind)).arg(text); }
};

// A peer on a thread of its own, so that it answers while the client's thread is held: it takes
// one request and answers "{}" when told to.
class HeldPeer {
public:
    HeldPeer() : thread_([this] { serve(); }) {
        while (!ready_) std::this_thread::sleep_for(1ms);
    }
    ~HeldPeer() {
        stop_ = true;
        thread_.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/data").arg(port_.load())); }
    bool asked() const { return asked_; }
    bool answered() const { return answered_; }
    void answer() { go_ = true; }

private:
    void serve() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        ready_ = true;
        while (!stop_ && !server.waitForNewConnection(10)) {
        }
        if (stop_) return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        QByteArray head;
        while (!stop_ && !head.contains("\r\n\r\n"))
            if (socket->waitForReadyRead(10)) head += socket->readAll();
        asked_ = true;
        while (!stop_ && !go_) std::this_thread::sleep_for(1ms);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\n{}");
        while (!stop_ && socket->bytesToWrite() > 0) socket->waitForBytesWritten(10);
        answered_ = true;
        while (!stop_) std::this_thread::sleep_for(1ms);
    }

    std::atomic<bool> ready_{false}, asked_{false}, go_{false}, answered_{false}, stop_{false};
    std::atomic<quint16> port_{0};
    std::thread thread_;
};

}  // namespace

TEST_F(HttpClientTest, AReplyThatFinishesInTheTurnItsLimitComesDueEndsTheCallOnce) {
    // The client's thread is held from the moment the peer has the request until its answer is in
    // and the limit is past, so the finished reply and the limit come due in one turn. Each round
    // ends the call exactly once (a second resumption of the ended call is a crash), and a
    // reply that had come in by then is delivered, not timed out.
    constexpr auto kLimit = 50ms;
    const QString timedOut = failure(HttpError::Kind::Timeout, "Timed out after 50 ms");
    int held = 0, delivered = 0;
    for (int round = 0; round < 50; ++round) {
        HeldPeer peer;
        QElapsedTimer since;
        since.start();
        QTimer hold;
        hold.setInterval(1);
        QObject::connect(&hold, &QTimer::timeout, [&] {
            if (!peer.asked()) return;
            hold.stop();
            ++held;
            peer.answer();
            while (!peer.answered() && since.elapsed() < 5000) QThread::msleep(1);
            // Past the limit, and time for the client's network thread to hand the answer over.
            QThread::msleep(std::max<qint64>(kLimit.count() + 10 - since.elapsed(), 0) + 50);
        });
        hold.start();
        HttpClient::Request request;
        request.url = peer.url();
        request.limit = kLimit;
        const QString seen = outcome(request);
        hold.stop();
        if (seen == "ok 200 2") {
            ++delivered;
        } else {
            EXPECT_EQ(seen, timedOut) << "round " << round;
        }
        processEvents();  // whatever the ended call left queued runs now
    }
    EXPECT_GT(held, 0);
    EXPECT_GT(delivered, 0) << held << " rounds held";
}

TEST_F(HttpClientTest, ARepliesBodyIsCutOffAtTheCapWhetherOrNotItsSizeIsAnnounced) {
    constexpr qint64 kCap = 1024 * 1024;
    const QString tooLarge = failure(HttpError::Kind::TooLarge, "The reply is larger than 1 MB");
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        QString expected;
    };
    // Without the cut a gigabyte would be read whole: the case would take far longer than its bound.
    const Case cases[] = {
        {"announced, at the cap", FakeHttpServer::filler(kCap, true), "ok 200 1048576"},
        {"unannounced, at the cap", FakeHttpServer::filler(kCap, false), "ok 200 1048576"},
        {"announced, one byte over", FakeHttpServer::filler(kCap + 1, true), tooLarge},
        {"unannounced, one byte over", FakeHttpServer::filler(kCap + 1, false), tooLarge},
        {"announced gigabyte", FakeHttpServer::filler(1LL << 30, true), tooLarge},
        {"unannounced gigabyte", FakeHttpServer::filler(1LL << 30, false), tooLarge},
    };
    for (const Case& c : cases) {
        // A peer of its own: a connection cut off by the last case is no concern of this one.
        FakeHttpServer own;
        own.enqueue(c.reply);
        HttpClient::Request request = get(kCap);
        request.url = QUrl(own.url("/data"));
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(outcome(request), c.expected) << c.name;
        EXPECT_LT(t.elapsed(), 5000) << c.name;
    }
    // Without a cap the body is read whole.
    peer.enqueue(FakeHttpServer::filler(3 * kCap, false));
    EXPECT_EQ(outcome(get()), "ok 200 3145728");
}

TEST_F(HttpClientTest, AReplyThatTricklesInIsCutOffAtTheWholeExchangesLimit) {
    peer.enqueue(FakeHttpServer::trickle(QByteArray(1000, 'x'), 20));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(outcome(get(-1, 300ms)), failure(HttpError::Kind::Timeout, "Timed out after 300 ms"));
    EXPECT_LT(t.elapsed(), 3000);

    peer.enqueue(FakeHttpServer::hangingReply());
    EXPECT_EQ(outcome(get(-1, 2s)), failure(HttpError::Kind::Timeout, "Timed out after 2 s"));
}

TEST_F(HttpClientTest, ASinkTakesTheBodyAsItArrives) {
    QByteArray written;
    QBuffer sink(&written);
    sink.open(QIODevice::WriteOnly);
    peer.enqueue(FakeHttpServer::filler(300 * 1024, false, 'a'));
    HttpClient::Request request = get(1024 * 1024);
    request.sink = &sink;
    EXPECT_EQ(outcome(request), "ok 200 0");  // nothing kept in the reply
    EXPECT_EQ(written, QByteArray(300 * 1024, 'a'));

    // The cap holds for a sink too, and a sink that refuses the bytes ends the exchange.
    written.clear();
    sink.seek(0);
    peer.enqueue(FakeHttpServer::filler(2 * 1024 * 1024, false, 'a'));
    EXPECT_EQ(outcome(request), failure(HttpError::Kind::TooLarge, "The reply is larger than 1 MB"));
    EXPECT_LE(written.size(), 1024 * 1024);

    QBuffer closed;
    FakeHttpServer own;  // not the peer whose last connection was cut off
    own.enqueue(FakeHttpServer::filler(1000, true));
    request.url = QUrl(own.url("/data"));
    request.sink = &closed;
    EXPECT_TRUE(outcome(request).startsWith(failure(HttpError::Kind::Unwritable, "The reply could not be written: ")));
}

TEST_F(HttpClientTest, TheAddressRuleIsAskedBeforeAnythingIsSent) {
    HttpClient guarded(&owner, [](const QUrl& url) -> std::optional<QString> {
        if (url.path() == "/refused") return QStringLiteral("Not this one");
        return std::nullopt;
    });
    HttpClient::Request request = get();
    request.url = QUrl(peer.url("/refused"));
    try {
        runTask(guarded.send(request));
        ADD_FAILURE() << "not refused";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Refused);
        EXPECT_EQ(e.message(), "Not this one");
    }
    EXPECT_TRUE(peer.requests().empty());

    peer.enqueue(FakeHttpServer::json(R"({"success":true})", 404));
    const HttpClient::Reply reply = runTask(guarded.send(get()));
    EXPECT_EQ(reply.status, 404);  // any status is an answer
    EXPECT_EQ(reply.body, R"({"success":true})");
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_EQ(reply.header("content-type"), "application/json");
}

TEST_F(HttpClientTest, ObjectsAreDecodedAndOtherJsonIsRefusedInTheCallersWords) {
    EXPECT_EQ(HttpClient::decodeObject(R"({"a":1})"), (Json{{"a", 1}}));
    struct Case {
        QByteArray body;
        QString prefix;
    };
    const Case cases[] = {
        {"[1,2]", "FormatException: the reply is not a JSON object"},
        {"\"text\"", "FormatException: the reply is not a JSON object"},
        {"<!DOCTYPE html><html></html>", "FormatException: "},
        {"", "FormatException: "},
    };
    for (const Case& c : cases) {
        try {
            HttpClient::decodeObject(c.body);
            ADD_FAILURE() << c.body.toStdString();
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(c.prefix)) << c.body.toStdString() << " " << e.message().toStdString();
        }
    }
    EXPECT_THROW(
        {
            try {
                HttpClient::decodeObject("[]", "Mine");
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), "Mine");
                throw;
            }
        },
        AppError);
    EXPECT_EQ(HttpClient::sizeText(32 * 1024 * 1024), "32 MB");
    EXPECT_EQ(HttpClient::sizeText(1000), "1000 bytes");
}
