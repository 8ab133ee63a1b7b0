#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include "platform/method_channel.h"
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
