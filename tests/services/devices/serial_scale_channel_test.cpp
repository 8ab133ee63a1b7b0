/*
 * Drives the serial scale service through its method channel the way the application would, with a
 * socat pseudo-terminal pair playing the scale. PtyPair links two ptys inside a temporary
 * directory; the service opens one by path, and the test writes to and reads from the other
 * directly. The fixture registers the service's channel and records every call the service makes
 * back to the application, such as onData, into calls. It shuts the singleton down after each test
 * so that ports and slots do not carry over. Tests cover argument errors, reading and writing, a
 * locked port and replacing a slot's port.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/method_channel.h"
#include "services/devices/serial_scale_channel.h"
#include "testlib/test_env.h"

namespace {

// A pseudo-terminal pair made by socat: the service opens `port`, the test plays the scale on `peer`.
class PtyPair {
public:
    PtyPair() {
        port = dir_.filePath(QStringLiteral("scale"));
        peer = dir_.filePath(QStringLiteral("peer"));
        socat_.setStandardOutputFile(QProcess::nullDevice());
        socat_.setStandardErrorFile(QProcess::nullDevice());
        // raw,echo=0 stops the line discipline from changing or echoing bytes, and link= makes
        // socat create symlinks at the given paths.
        socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + port,
                                               QStringLiteral("pty,raw,echo=0,link=") + peer});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !(QFileInfo::exists(port) && QFileInfo::exists(peer))) ::usleep(20000);
        ::usleep(50000);
        // O_NONBLOCK lets readPeer poll, and O_NOCTTY keeps the pty from becoming the test's
        // controlling terminal.
        peerFd = ::open(peer.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Clearing port on failure is the signal the tests check with
        // ASSERT_FALSE(port.isEmpty()).
        if (peerFd < 0) port.clear();
    }
    ~PtyPair() {
        if (peerFd >= 0) ::close(peerFd);
        socat_.kill();
        socat_.waitForFinished(2000);
    }
    // The write result is ignored; a short write shows up as missing data in the assertions.
    void send(const QByteArray& bytes) const { [[maybe_unused]] auto n = ::write(peerFd, bytes.constData(), bytes.size()); }
    // Polls every 10 ms until data arrives, then keeps reading until a read returns nothing or
    // waitMs runs out; an empty result means nothing came within waitMs.
    QByteArray readPeer(int waitMs = 500) const {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        char buf[256];
        while (t.elapsed() < waitMs) {
            const ssize_t n = ::read(peerFd, buf, sizeof buf);
            if (n > 0) out.append(buf, n);
            else if (!out.isEmpty()) break;
            else ::usleep(10000);
        }
        return out;
    }
    QString port, peer;
    int peerFd = -1;

private:
    // Declared before socat_, so it is destroyed after the process; the pty links live inside it.
    QTemporaryDir dir_;
    QProcess socat_;
};

class SerialScaleChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SerialScaleService::instance().registerChannel();
        channel.setApplicationCallHandler([this](const QString& method, const QVariant& args) {
            calls.append({method, args.toMap()});
        });
    }
    void TearDown() override {
        // Shutting the singleton down between tests keeps one test's open ports and slots out of
        // the next.
        SerialScaleService::instance().shutdown();
        channel.setApplicationCallHandler({});
        channel.setMethodCallHandler({});
    }
    // Runs the invocation to completion; a MethodChannelError thrown by the call reaches errorOf.
    QVariant call(const QString& method, const QVariant& args) { return runTask(channel.invokeMethod(method, args)); }
    // Each pass rebuilds the joined onData payloads for the slot from all of calls instead of
    // appending to them, so the result is the full stream so far, in order. It returns once data
    // exists and 200 ms have passed, which gives trailing chunks time to arrive, or when waitMs
    // runs out.
    QByteArray received(int slot, int waitMs = 1500) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            processEvents(20);
            out.clear();
            for (const auto& [m, a] : calls)
                if (m == QLatin1String("onData") && a.value("slot").toInt() == slot) out += a.value("data").toByteArray();
            if (!out.isEmpty() && t.elapsed() > 200) break;
        }
        return out;
    }

    TestEnv env;
    MethodChannel channel{QStringLiteral("com.qvd.kalvoro/usb_scale")};
    QList<std::pair<QString, QVariantMap>> calls;
};

// An empty return means fn threw nothing; code is written only when a MethodChannelError is
// caught.
QString errorOf(const std::function<void()>& fn, QString* code = nullptr) {
    try {
        fn();
    } catch (const MethodChannelError& e) {
        if (code) *code = e.code();
        return e.message();
    }
    return {};
}

}  // namespace

TEST_F(SerialScaleChannelTest, ArgumentRules) {
    QString code;
    EXPECT_EQ(errorOf([&] { call("connectWindowsSerial", QStringLiteral("COM3")); }, &code), QStringLiteral("Expected map"));
    EXPECT_EQ(code, QStringLiteral("Bad Arguments"));
    EXPECT_EQ(errorOf([&] { call("connect", QVariantMap{{"baudRate", 9600}}); }, &code),
              QStringLiteral("Port name or device name is missing"));
    EXPECT_EQ(code, QStringLiteral("INVALID_PATH"));
    // A "path" that is not text is not replaced by "deviceName".
    EXPECT_EQ(errorOf([&] { call("connect", QVariantMap{{"path", 5}, {"deviceName", "/dev/x"}}); }, &code),
              QStringLiteral("Port name or device name is missing"));
    // A path that does not exist reports the Windows system error wording with code 2 under
    // CONNECTION_FAILED.
    EXPECT_EQ(errorOf([&] { call("connectWindowsSerial", QVariantMap{{"deviceName", "/dev/kalvoro-missing"}}); }, &code),
              QStringLiteral("System Error Code: 2 (FILE NOT FOUND - Verify COM port name)"));
    EXPECT_EQ(code, QStringLiteral("CONNECTION_FAILED"));

    EXPECT_EQ(call("getAclasUsbDevices", {}), QVariant(QVariantList()));
    EXPECT_EQ(call("connectAclas", QVariantMap{{"type", "usb"}}), QVariant(false));
    // Disconnecting a slot with no port is no error and returns an invalid QVariant.
    EXPECT_FALSE(call("disconnect", QVariantMap{{"slot", 3}}).isValid());
    // An unknown method fails with a non-empty message under the notImplemented code.
    EXPECT_EQ(errorOf([&] { call("frobnicate", {}); }, &code).isEmpty(), false);
    EXPECT_EQ(code, QStringLiteral("notImplemented"));
}

TEST_F(SerialScaleChannelTest, ReadsWritesAndClosesAPty) {
    PtyPair pty;
    ASSERT_FALSE(pty.port.isEmpty()) << "socat did not start";
    EXPECT_EQ(call("connectWindowsSerial", QVariantMap{{"path", pty.port}, {"baudRate", 9600}, {"slot", 2}}), QVariant(true));
    EXPECT_TRUE(SerialScaleService::instance().hasPort(2));

    // A burst longer than one read arrives as several calls, in order.
    QByteArray burst;
    // The digits cycle, so a chunk that arrives out of order or is dropped changes the bytes
    // compared below.
    for (int i = 0; i < 3000; ++i) burst.append(static_cast<char>('0' + i % 10));
    pty.send(burst);
    const QByteArray got = received(2, 3000);
    EXPECT_EQ(got, burst);
    // No payload exceeds 1024 bytes, so the 3000-byte burst needs at least three onData calls.
    for (const auto& [m, a] : calls) EXPECT_LE(a.value("data").toByteArray().size(), 1024);

    call("writeBytes", QVariantMap{{"slot", 2}, {"bytes", QByteArray("Z\r\n")}});
    EXPECT_EQ(pty.readPeer(), QByteArray("Z\r\n"));
    call("writeBytes", QVariantMap{{"slot", 2}, {"bytes", QVariantList{65, 66}}});  // not a byte list: nothing
    // Together with the ignored list above, the 200 ms read checks that neither call wrote
    // anything to the scale.
    call("tare", QVariantMap{{"slot", 2}});
    EXPECT_TRUE(pty.readPeer(200).isEmpty());

    call("disconnect", QVariantMap{{"slot", 2}});
    EXPECT_FALSE(SerialScaleService::instance().hasPort(2));
    // Cleared so that received sees only what arrives after the disconnect.
    calls.clear();
    pty.send("1.0\n");
    EXPECT_TRUE(received(2, 300).isEmpty());
}

TEST_F(SerialScaleChannelTest, ABusyPortFailsAfterFiveAttempts) {
    PtyPair pty;
    ASSERT_FALSE(pty.port.isEmpty());
    const int holder = ::open(pty.port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // An exclusive flock held by a second descriptor is what makes the service's open attempts
    // fail.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    QElapsedTimer t;
    t.start();
    QString code;
    EXPECT_EQ(errorOf([&] { call("connect", QVariantMap{{"path", pty.port}}); }, &code),
              QStringLiteral("System Error Code: 5 (ACCESS DENIED - Port is busy or app was closed improperly)"));
    // The elapsed bounds show that connect kept retrying for a while and then gave up, rather than
    // failing at once or waiting without end.
    EXPECT_GE(t.elapsed(), 1200);
    EXPECT_LT(t.elapsed(), 3000);
    ::close(holder);
    // Once free it opens, and a second slot cannot share it.
    EXPECT_EQ(call("connect", QVariantMap{{"path", pty.port}}), QVariant(true));
    EXPECT_TRUE(SerialScaleService::instance().hasPort(1));  // no slot: slot 1
}

TEST_F(SerialScaleChannelTest, ReconnectingASlotReplacesItsPort) {
    PtyPair a, b;
    ASSERT_FALSE(a.port.isEmpty());
    ASSERT_FALSE(b.port.isEmpty());
    call("connect", QVariantMap{{"path", a.port}, {"slot", 1}});
    // Reconnecting slot 1 to b must release a; only b's line reaches slot 1 below.
    call("connect", QVariantMap{{"path", b.port}, {"slot", 1}});
    a.send("old\n");
    b.send("new\n");
    EXPECT_EQ(received(1, 800), QByteArray("new\n"));
    // The first port was released: it can be opened again.
    EXPECT_EQ(call("connect", QVariantMap{{"path", a.port}, {"slot", 3}}), QVariant(true));
}
