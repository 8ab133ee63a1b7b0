/*
 * Tests two platform services through fakes. WatchdogHost registers a handler on the watchdog's
 * method channel that records each method name and can be told to throw on "shutdown"; its
 * destructor unregisters the handler. The watchdog tests check that start sends a heartbeat at
 * once, that a second start adds a heartbeat but no second timer, and that channel errors become
 * printed warnings rather than exceptions. The display test connects two local sockets and checks
 * that each receives the close message and is then disconnected.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/method_channel.h"
#include "services/display/customer_display_service.h"
#include "services/windows_watchdog_service.h"
#include "testlib/test_env.h"

namespace {

// Plays the host's side of the watchdog channel.
struct WatchdogHost {
    QStringList calls;
    // When this is set, the handler throws for "shutdown" only, after recording the call.
    bool failShutdown = false;
    WatchdogHost() {
        MethodChannel(WindowsWatchdogService::kChannel)
            .setMethodCallHandler([this](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                calls << method;
                if (method == "shutdown" && failShutdown) throw MethodChannelError("error", "watchdog gone");
                co_return QVariant(true);
            });
    }
    ~WatchdogHost() { MethodChannel(WindowsWatchdogService::kChannel).setMethodCallHandler({}); }
};

// Filled by collectWarnings only while it is the installed message handler, and only with
// warning-level messages. The test clears it first because it lives for the whole run.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) warnings << text;
}

}  // namespace

TEST(WindowsWatchdogService, OneHeartbeatAtOnceThenEvery2500MsFromASingleTimer) {
    WatchdogHost host;
    WindowsWatchdogService::start();
    // Each start sends a heartbeat immediately. The count after the wait shows that only one timer
    // repeats: two immediate calls plus one tick make three, where two timers would make four.
    WindowsWatchdogService::start();
    EXPECT_EQ(host.calls, (QStringList{"heartbeat", "heartbeat"}));
    // 2800 ms covers one 2500 ms period, with room for lateness, and ends well before the second
    // tick at 5000 ms.
    processEvents(2800);  // the timer may run 5 % late
    EXPECT_EQ(host.calls.size(), 3);
    runTask(WindowsWatchdogService::shutdown());
    EXPECT_FALSE(WindowsWatchdogService::isRunning());
    EXPECT_EQ(host.calls.last(), "shutdown");
}

TEST(WindowsWatchdogService, FailuresArePrintedAndGoNoFurther) {
    warnings.clear();
    auto previous = qInstallMessageHandler(collectWarnings);
    // With no handler registered, the immediate heartbeat fails with "No implementation found",
    // which becomes the first warning.
    WindowsWatchdogService::start();  // nobody serves the channel
    {
        WatchdogHost host;
        host.failShutdown = true;
        // The host leaves scope at the closing brace, which unregisters its handler before the
        // previous message handler is restored.
        EXPECT_NO_THROW(runTask(WindowsWatchdogService::shutdown()));
    }
    // Restoring the previous handler before the assertions keeps any later warnings out of the
    // list being checked.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith("WindowsWatchdog error sending heartbeat: No implementation found"));
    EXPECT_EQ(warnings[1], "WindowsWatchdog error sending shutdown: watchdog gone");
}

TEST(CustomerDisplayService, ClosingSendsCloseProcessToEveryDisplayThenDropsThem) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket display1, display2;
    for (auto* d : {&display1, &display2}) {
        d->connectToHost(QHostAddress::LocalHost, server.serverPort());
        // Each connection is accepted before the next client connects, so nextPendingConnection
        // returns the server side of the socket that just connected.
        ASSERT_TRUE(server.waitForNewConnection(3000));
        CustomerDisplayService::addDisplayConnection(server.nextPendingConnection());
    }
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 2);
    runTask(CustomerDisplayService::closeAllDisplayInstances());
    // The event loop has to run before the written bytes and the disconnect reach the client
    // sockets.
    processEvents(50);
    for (auto* d : {&display1, &display2}) {
        // Each display receives one newline-terminated JSON line with the method closeProcess and
        // empty data.
        EXPECT_EQ(d->readAll(), "{\"method\":\"closeProcess\",\"data\":{}}\n");
        EXPECT_EQ(d->state(), QAbstractSocket::UnconnectedState);
    }
    EXPECT_EQ(CustomerDisplayService::connectedDisplayCount(), 0);
    EXPECT_NO_THROW(runTask(CustomerDisplayService::closeAllDisplayInstances()));  // none left: nothing sent
}
