#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/method_channel.h"
#include "platform/runtime_folder.h"
#include "platform/watchdog_signals.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"

// The main process's side, as the application's watchdog service reaches it.
TEST(WatchdogSignals, TheChannelPassesHeartbeatAndShutdownToTheWatchdogAndRefusesTheRest) {
    TestEnv env;
    auto& signals_ = WatchdogSignals::instance();
    ASSERT_TRUE(signals_.isListening());
    signals_.registerChannel();  // one heartbeat, before any watchdog listens
    const MethodChannel channel(QStringLiteral("com.kalvoro.pos/watchdog"));
    EXPECT_EQ(runTask(channel.invokeMethod("heartbeat")), QVariant(true));  // nobody listens yet either

    QLocalSocket watchdog;
    watchdog.connectToServer(WatchdogSignals::socketPath(QCoreApplication::applicationPid()));
    ASSERT_TRUE(watchdog.waitForConnected(5000));
    QByteArray heard;
    auto hear = [&](const QByteArray& what) {
        return waitFor([&] {
            heard += watchdog.readAll();
            return heard.contains(what);
        });
    };
    // What was signalled before it listened reaches it once, as one heartbeat.
    ASSERT_TRUE(hear("heartbeat\n"));
    EXPECT_EQ(heard, "heartbeat\n");

    EXPECT_EQ(runTask(channel.invokeMethod("heartbeat")), QVariant(true));
    EXPECT_EQ(runTask(channel.invokeMethod("shutdown")), QVariant(true));
    try {
        runTask(channel.invokeMethod("restart"));
        ADD_FAILURE() << "an unknown method was answered";
    } catch (const MethodChannelError& e) {
        EXPECT_EQ(e.code(), "notImplemented");
    }
    signals_.sendExitCode(3);
    ASSERT_TRUE(hear("exit 3\n"));
    EXPECT_EQ(heard, "heartbeat\nheartbeat\nshutdown\nexit 3\n");
}

// A close just after the start, before the watchdog it started has connected: the exit code
// must still reach it, or it restarts a program that was closed in order.
TEST(WatchdogSignals, AnExitWaitsForAStartedWatchdogThatHasNotConnectedYet) {
    TestEnv env;
    auto& signals_ = WatchdogSignals::instance();
    ASSERT_TRUE(signals_.isListening());
    signals_.expectWatchdog();
    QByteArray heard;
    std::thread watchdog([&] {
        QThread::msleep(300);
        const int fd = RuntimeFolder::connectLocal(WatchdogSignals::socketPath(QCoreApplication::applicationPid()));
        if (fd < 0) return;
        char chunk[64];
        for (pollfd p{fd, POLLIN, 0}; !heard.contains("exit") && ::poll(&p, 1, 5000) > 0;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            heard.append(chunk, n);
        }
        ::close(fd);
    });
    signals_.sendExitCode(0);
    watchdog.join();
    EXPECT_EQ(heard, "heartbeat\nexit 0\n");
}
