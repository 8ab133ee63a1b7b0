#pragma once
#include <QCoreApplication>
#include <QTcpSocket>

#include "platform/monitor_source.h"
#include "platform/process_starter.h"
#include "platform/socket_owner.h"
#include "services/display/customer_display_service.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

// Monitors as the platform might give them: a list, a failure, or no answer at all.
class FakeMonitors : public MonitorSource {
public:
    enum Mode { answers, fails, hangs };
    Mode mode = answers;
    QList<Monitor> monitors;
    std::vector<Reply> unanswered;

    void requestMonitors(Reply reply) override {
        if (mode == answers) reply(monitors);
        if (mode == fails) reply(std::nullopt);
        if (mode == hangs) unanswered.push_back(std::move(reply));
    }
    void setCount(int n) {
        monitors.clear();
        for (int i = 0; i < n; ++i) monitors.append({QStringLiteral("HDMI-%1").arg(i + 1), 1920, 1080});
    }
};

// Records each process start instead of starting it.
class RecordingStarter : public ProcessStarter {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> starts;
    QString failure;  // when set, the start fails with it

    bool startDetached(const QString& program, const QStringList& arguments, QString* error) override {
        starts.push_back({program, arguments});
        if (failure.isEmpty()) return true;
        *error = failure;
        return false;
    }
};

// Every peer seen as another user's.
class StrangerOwner : public SocketOwner {
public:
    std::optional<uint> ownerOf(const QHostAddress&, quint16, const QHostAddress&, quint16) override {
        return currentUser() + 1;
    }
};

// A raw display on loopback: connects, reads the link's lines, writes what it is told.
class RawDisplay {
public:
    explicit RawDisplay(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool connected() { return waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000); }
    // The complete lines received so far.
    QStringList lines() {
        processEvents(5);
        buffer_ += socket.readAll();
        QStringList out;
        for (const QByteArray& l : buffer_.split('\n')) out << QString::fromUtf8(l);
        out.removeLast();  // the unfinished rest
        return out;
    }
    bool waitForLines(int n, int ms = 5000) {
        return waitFor([&] { return lines().size() >= n; }, ms);
    }
    QTcpSocket socket;

private:
    QByteArray buffer_;
};

// A fresh link on a free port with fakes for the platform, and the console captured.
struct DisplayLinkTest : ::testing::Test {
    TestEnv env;
    std::shared_ptr<FakeMonitors> monitors = std::make_shared<FakeMonitors>();
    std::shared_ptr<RecordingStarter> starter = std::make_shared<RecordingStarter>();
    ConsoleCapture console;

    DisplayLinkTest() {
        MonitorSource::setInstance(monitors);
        ProcessStarter::setInstance(starter);
        monitors->setCount(2);
        CustomerDisplayService::resetForTests(0, quickTiming());
    }
    ~DisplayLinkTest() override {
        CustomerDisplayService::resetForTests(CustomerDisplayService::kDefaultPort);
        CustomerDisplayService::onAdCompleted = nullptr;
        processEvents(5);
        SocketOwner::setInstance(nullptr);
        ProcessStarter::setInstance(nullptr);
        MonitorSource::setInstance(nullptr);
    }
    // Waits long enough to see timers fire in a test, and none so long that one is missed.
    static CustomerDisplayService::Timing quickTiming() {
        CustomerDisplayService::Timing t;
        t.launchWaitMs = 60000;  // tests that want the first launch set it
        t.healthCheckMs = 60000;
        t.relaunchMs = 60000;
        t.closeWaitMs = 20;
        t.monitorTimeoutMs = 50;
        return t;
    }
    void startServer(CustomerDisplayService::Timing t = quickTiming()) {
        CustomerDisplayService::resetForTests(0, t);
        runTask(CustomerDisplayService::init());
        ASSERT_TRUE(CustomerDisplayService::isServerRunning());
    }
    bool printed(const QString& line, int ms = 5000) {
        return waitFor([&] { return console.has(line); }, ms);
    }
};
