// Displays that misbehave against the till's link: a line that never ends, a display that
// never reads, hundreds connecting at once. The till runs in a process of its own, as in a
// shop, and its memory is read from the kernel; the displays are plain loopback sockets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/socket_owner.h"
#include "services/display/customer_display_service.h"
#include "services/display/display_link_client.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// The till's end of the link in its own process (display_link_till).
class TillProcess {
public:
    explicit TillProcess(const QString& dataDir) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer holds freed blocks back (256 MB by default) to catch their later use,
        // which the memory bounds here would count as the till's. A small hold keeps that check.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=4"));
        process_.setProcessEnvironment(environment);
#endif
        process_.start(QStringLiteral(DISPLAY_LINK_TILL), {QStringLiteral("--data-dir"), dataDir});
        if (process_.waitForStarted(10000)) port = answer("port ").mid(5).toUShort();
    }
    ~TillProcess() {
        process_.closeWriteChannel();  // its input ends: it ends
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void command(const QByteArray& line) {
        process_.write(line + '\n');
        process_.waitForBytesWritten(5000);
    }
    // The next line it says that starts with `prefix`; empty when none comes in time.
    QByteArray answer(const QByteArray& prefix, int ms = 60000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith(prefix)) return line;
            }
            if (t.elapsed() > ms || process_.state() != QProcess::Running) return {};
            process_.waitForReadyRead(100);
        }
    }
    int displays() {
        command("displays");
        return answer("displays ").mid(9).toInt();
    }
    bool waitForDisplays(int n, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (displays() != n)
            if (t.elapsed() > ms) return false;
        return true;
    }
    // A field of /proc/<pid>/status in kB: "VmRSS" now, "VmHWM" the highest it has been.
    qint64 memoryKb(const QByteArray& field) const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }
    // What the link has printed, one entry a line.
    QStringList console() {
        processEvents(20);  // the error stream is read by the event loop
        console_ += process_.readAllStandardError();
        QStringList out;
        for (const QByteArray& l : console_.split('\n'))
            if (!l.isEmpty()) out << QString::fromUtf8(l);
        return out;
    }
    int printed(const QString& line) { return int(console().count(line)); }

    quint16 port = 0;

private:
    QProcess process_;
    QByteArray console_;
};

// A display played with a plain socket, so that what it reads, or does not, is the test's.
class Peer {
public:
    explicit Peer(quint16 port, int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Peer() { ::close(fd); }
    // Sends `total` bytes of `chunk` repeated, until all are sent or the till ends the
    // connection; the bytes it took.
    qint64 sendUntilRefused(qint64 total, const QByteArray& chunk) {
        qint64 sent = 0;
        while (sent < total) {
            const size_t part = size_t(qMin<qint64>(chunk.size(), total - sent));
            const ssize_t n = ::send(fd, chunk.constData(), part, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        return sent;
    }
    // Reads until `lines` line ends have come, the till ends the connection, or `ms` passed;
    // the line ends read.
    int readLines(int lines, int ms) {
        char buffer[1 << 16];
        QElapsedTimer t;
        t.start();
        while (count < lines && t.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            count += int(std::count(buffer, buffer + n, '\n'));
        }
        return count;
    }
    int fd = -1;
    bool connected = false;
    std::atomic<int> count = 0;
};

}  // namespace

// Hostile lines from one display: each is read within a line's bound or the display is dropped
// with one line on the console; the till's memory stays near where it was, and a well-behaved
// display beside them goes on getting its updates.
TEST(DisplayLinkLimits, ALineWithoutAnEndDropsItsDisplayAndCostsTheTillNoMore) {
    TestEnv env;
    TillProcess till(env.dataDir());
    ASSERT_NE(till.port, 0);
    Peer good(till.port);
    ASSERT_EQ(good.readLines(1, 10000), 1);  // the state
    const qint64 before = till.memoryKb("VmRSS");

    struct Case {
        const char* name;
        qint64 bytes;
        QByteArray chunk;  // repeated up to `bytes`
        bool dropped;
    };
    const QByteArray blanks = QByteArray(100, ' ') + '\n';
    const QByteArray event = QByteArray(60 * 1024, ' ') + "{\"event\":\"onAdCompleted\"}\n";
    const std::vector<Case> cases = {
        {"200 MB with no line end", 200 * kMiB, QByteArray(1 << 20, 'x'), true},
        {"one line of 1 MB, ended", 1 * kMiB, QByteArray(1 * kMiB - 1, 'x') + '\n', true},
        {"an event padded to just under the bound", event.size(), event, false},
        {"8 MB of short blank lines", 8 * kMiB / blanks.size() * blanks.size(), blanks, false},
    };
    const QString dropLine =
        QStringLiteral("Customer Display: dropped a display whose line passed %1 bytes without an end.")
            .arg(CustomerDisplayService::kMaxLineBytes);
    int drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer hostile(till.port);
        ASSERT_TRUE(hostile.connected);
        ASSERT_EQ(hostile.readLines(1, 10000), 1);
        const qint64 sent = hostile.sendUntilRefused(c.bytes, c.chunk);
        if (c.dropped) {
            ++drops;
            EXPECT_TRUE(till.waitForDisplays(1));
            if (c.bytes > 32 * kMiB) { EXPECT_LT(sent, 32 * kMiB); }  // cut off early, not read to the end
            EXPECT_TRUE(waitFor([&] { return till.printed(dropLine) == drops; }, 5000));
        } else {
            EXPECT_EQ(sent, c.bytes);
            EXPECT_EQ(till.displays(), 2);
        }
    }
    EXPECT_TRUE(till.waitForDisplays(1));
    EXPECT_EQ(till.printed(dropLine), drops);
    const qint64 grownMb = (till.memoryKb("VmHWM") - before) / 1024;
    EXPECT_LT(grownMb, 48) << "the till grew by " << grownMb << " MB";

    till.command("updates 1 2000 0");
    ASSERT_FALSE(till.answer("sent ").isEmpty());
    EXPECT_EQ(good.readLines(2, 10000), 2);
}

// A display that has stopped reading is dropped once its backlog passes the bound, instead of
// holding every later update in the till; the display that reads gets every one of them.
TEST(DisplayLinkLimits, ADisplayThatNeverReadsIsDroppedAndTheOtherGetsEveryUpdate) {
    TestEnv env;
    TillProcess till(env.dataDir());
    ASSERT_NE(till.port, 0);
    Peer good(till.port);
    Peer stuck(till.port, 4096);
    ASSERT_TRUE(good.connected && stuck.connected);
    ASSERT_TRUE(till.waitForDisplays(2));
    const qint64 before = till.memoryKb("VmRSS");

    const int updates = 4000;
    std::thread reader([&] { good.readLines(1 + updates, 180000); });
    till.command("updates " + QByteArray::number(updates) + " 37000 1");
    const bool sent = !till.answer("sent ", 180000).isEmpty();
    reader.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(good.count, 1 + updates);  // the state, then every update
    EXPECT_EQ(till.displays(), 1);
    EXPECT_EQ(till.console().filter(QStringLiteral("dropped a display that stopped reading")).size(), 1);
    const qint64 grownMb = (till.memoryKb("VmHWM") - before) / 1024;
    EXPECT_LT(grownMb, 48) << "the till grew by " << grownMb << " MB";
}

// Five hundred connections at once: the first few displays get the state, every other
// connection is closed at once, none is left waiting; once they have gone, a display
// connecting again is served.
TEST(DisplayLinkLimits, FiveHundredDisplaysAtOnceAreEachAnsweredAtOnce) {
    TestEnv env;
    TillProcess till(env.dataDir());
    ASSERT_NE(till.port, 0);
    const int crowd = 500;
    std::vector<int> fds;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(till.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < crowd; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
        fds.push_back(fd);
    }
    enum Outcome { waiting, synced, closed };
    std::vector<Outcome> outcome(crowd, waiting);
    QElapsedTimer t;
    t.start();
    int open = crowd;
    while (open > 0 && t.elapsed() < 20000) {
        std::vector<pollfd> watch;
        for (int i = 0; i < crowd; ++i)
            if (outcome[i] == waiting) watch.push_back({fds[i], POLLIN, 0});
        if (::poll(watch.data(), watch.size(), 200) <= 0) continue;
        for (const auto& w : watch) {
            if (!w.revents) continue;
            const int i = int(std::find(fds.begin(), fds.end(), w.fd) - fds.begin());
            char buffer[8192];
            const ssize_t n = ::recv(w.fd, buffer, sizeof buffer, 0);
            if (n > 0 && std::find(buffer, buffer + n, '\n') == buffer + n) continue;  // more to come
            outcome[i] = n > 0 ? synced : closed;
            --open;
        }
    }
    const auto count = [&](Outcome o) { return int(std::count(outcome.begin(), outcome.end(), o)); };
    EXPECT_EQ(count(waiting), 0) << "left waiting after " << t.elapsed() << " ms";
    EXPECT_EQ(count(synced), CustomerDisplayService::kMaxDisplays);
    EXPECT_EQ(count(closed), crowd - CustomerDisplayService::kMaxDisplays);
    const QString refusing = QStringLiteral("Customer Display: %1 displays connected already; refusing more.")
                                 .arg(CustomerDisplayService::kMaxDisplays);
    EXPECT_TRUE(waitFor([&] { return till.printed(refusing) > 0; }, 5000));
    EXPECT_EQ(till.printed(refusing), 1);

    for (int fd : fds) ::close(fd);
    ASSERT_TRUE(till.waitForDisplays(0));
    Peer later(till.port);
    EXPECT_EQ(later.readLines(1, 10000), 1);
}

// With many connections open, the check on each new display costs microseconds, not a read
// of the whole socket table.
TEST(SocketOwnerTest, TheCheckStaysCheapWithManyConnectionsOpen) {
    QTcpServer server;
    server.setListenBacklogSize(1024);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 600; ++i) peers.push_back(std::make_unique<Peer>(server.serverPort()));
    std::vector<std::unique_ptr<QTcpSocket>> accepted;
    ASSERT_TRUE(waitFor([&] {
        while (server.hasPendingConnections()) accepted.emplace_back(server.nextPendingConnection());
        return accepted.size() == peers.size();
    }));
    SocketOwner::setInstance(nullptr);  // the kernel's answer, as the till asks it
    QElapsedTimer t;
    t.start();
    int ours = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto& s : accepted) ours += SocketOwner::peerIsOurs(*s) ? 1 : 0;
    const qint64 ms = t.elapsed();
    EXPECT_EQ(ours, 2 * int(accepted.size()));
    EXPECT_LT(ms, 300) << "1200 checks took " << ms << " ms";
}

// A display that connects and hears nothing does not wait for ever: it leaves and tries
// again, while one that gets its state stays.
TEST(DisplayLinkClientTest, ATillThatSaysNothingIsLeftAndTriedAgain) {
    TestEnv env;
    struct Case {
        const char* name;
        int answerAfterMs;  // -1: never
        bool reconnects;
    };
    const std::vector<Case> cases = {
        {"silent", -1, true},
        {"answers at once", 0, false},
        {"answers within the wait", 150, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer till;
        ASSERT_TRUE(till.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        int connections = 0;
        std::vector<std::unique_ptr<QTcpSocket>> held;
        QObject::connect(&till, &QTcpServer::newConnection, [&] {
            while (till.hasPendingConnections()) {
                held.emplace_back(till.nextPendingConnection());
                ++connections;
                if (c.answerAfterMs < 0) continue;
                QPointer<QTcpSocket> s(held.back().get());
                QTimer::singleShot(c.answerAfterMs, [s] {
                    if (s) s->write("{\"method\":\"syncState\",\"data\":{}}\n");
                });
            }
        });
        DisplayLinkClient display(till.serverPort());
        display.setStateTimeout(400);
        display.setRetryInterval(50);
        int lines = 0;
        QObject::connect(&display, &DisplayLinkClient::lineReceived, [&] { ++lines; });
        display.start();
        if (c.reconnects) {
            EXPECT_TRUE(waitFor([&] { return connections >= 2; }, 5000));
        } else {
            ASSERT_TRUE(waitFor([&] { return lines == 1; }, 5000));
            waitFor([] { return false; }, 1200);  // three times the wait
            EXPECT_EQ(connections, 1);
            EXPECT_TRUE(display.isConnected());
        }
        display.stop();
    }
}
