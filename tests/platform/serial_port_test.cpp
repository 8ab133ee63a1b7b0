#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "platform/serial_port_system.h"
#include "support/app_error.h"

namespace {

// A pseudo-terminal whose far end nobody reads: a write to it blocks once its buffer is full,
// as a serial printer that is out of paper or switched off does.
struct StalledTerminal {
    int master = -1;
    int slave = -1;
    QString name;

    StalledTerminal() {
        char path[256] = {};
        if (::openpty(&master, &slave, path, nullptr, nullptr) != 0) return;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        name = QString::fromLocal8Bit(path);
    }
    ~StalledTerminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    int unread() const {
        int n = 0;
        ::ioctl(master, FIONREAD, &n);
        return n;
    }
};

}  // namespace

// The write runs on a worker while the UI thread closes the port (a new link, a mode switch):
// close must not return while the write still uses the port.
TEST(SerialPortTest, CloseWaitsForARunningWriteToLeave) {
    StalledTerminal pty;
    ASSERT_FALSE(pty.name.isEmpty()) << "no pseudo-terminal";
    LinuxSerialPortSystem system;
    std::unique_ptr<SerialPortHandle> port = system.open(pty.name);
    ASSERT_NE(port, nullptr);
    port->setBaudRate(9600);

    std::atomic<bool> writing{false}, returned{false};
    std::atomic<qint64> written{-1};
    std::thread writer([&] {
        writing = true;
        try {
            written = port->writeAll(QByteArray(1 << 20, 'x'), 10000);  // far more than the terminal holds
        } catch (const AppError&) {
            written = -2;
        }
        returned = true;
    });
    // Wait until the terminal is full and the write is stuck.
    QElapsedTimer t;
    t.start();
    int last = -1;
    while (t.elapsed() < 5000) {
        const int now = pty.unread();
        if (writing && now > 0 && now == last) break;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(returned) << "the write was not held up";

    QElapsedTimer closing;
    closing.start();
    port->close();
    // The write gave up within a short slice, not at the end of its 10 s limit, and the port
    // was closed only after it had.
    while (!returned && closing.elapsed() < 3000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(returned);
    EXPECT_LT(closing.elapsed(), 1000);
    writer.join();
    EXPECT_GE(written.load(), 0);
    EXPECT_LT(written.load(), 1 << 20);

    // A closed port refuses further writes instead of using a descriptor that is no longer its own.
    EXPECT_THROW(port->writeAll("late", 100), AppError);
}
