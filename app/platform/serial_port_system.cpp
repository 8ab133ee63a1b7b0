/*
 * Opens serial ports through libserialport when it can read their settings and through termios
 * otherwise. The port system is process-wide, guarded by a mutex and replaceable with setInstance.
 * The two handle types follow one pattern: an io_ mutex serialises speed changes, writes and
 * close, and an atomic closing_ flag is read inside the write loop without that mutex. Each write
 * loops until every byte is out, its deadline passes or closing_ is set, and returns the count
 * done so far.
 */
#include "platform/serial_port_system.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "support/app_error.h"

namespace {

std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<SerialPortSystem>& current() {
    static std::shared_ptr<SerialPortSystem> system = std::make_shared<LinuxSerialPortSystem>();
    return system;
}

QString lastSpError() {
    // The library allocates the message, which is freed whatever its content; a null message gets
    // a generic text.
    char* message = sp_last_error_message();
    const QString text = message ? QString::fromLocal8Bit(message) : QStringLiteral("Serial port error");
    sp_free_error_message(message);
    return text;
}

// Only these standard rates map to termios constants; any other rate, such as 14400, throws.
speed_t speedFor(int rate) {
    switch (rate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: throw AppError(QStringLiteral("Unsupported baud rate %1").arg(rate));
    }
}

// A write runs on a worker while the port may be closed from the UI thread (a new link, a mode
// switch). The write goes in short slices and gives up at the next one once a close is asked
// for; close waits for it, so the port is never freed or its descriptor reused under a write.
constexpr int kWriteSliceMs = 50;

class SpPort : public SerialPortHandle {
public:
    explicit SpPort(sp_port* port) : port_(port) {}
    ~SpPort() override { close(); }
    void setBaudRate(int rate) override {
        std::lock_guard lock(io_);
        if (!port_) throw AppError(QStringLiteral("Port closed"));
        sp_port_config* config = nullptr;
        if (sp_new_config(&config) < 0) throw AppError(lastSpError());
        // The port's current configuration is read and only its baud rate is changed, so the other
        // line settings carry over.
        const bool ok = sp_get_config(port_, config) >= 0 && sp_set_config_baudrate(config, rate) >= 0 &&
                        sp_set_config(port_, config) >= 0;
        // The text is taken before the config is freed, while the library's last error is still
        // this one.
        const QString error = ok ? QString() : lastSpError();
        sp_free_config(config);
        if (!ok) throw AppError(error);
    }
    qint64 writeAll(const QByteArray& bytes, int timeoutMs) override {
        std::lock_guard lock(io_);
        if (!port_ || closing_) throw AppError(QStringLiteral("Port closed"));
        QElapsedTimer timer;
        timer.start();
        qint64 done = 0;
        while (done < bytes.size() && !closing_) {
            // For example, a 120 ms time-out gives slices of 50, 50 and 20 ms, with closing_
            // checked between them.
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) break;
            const sp_return n = sp_blocking_write(port_, bytes.constData() + done, size_t(bytes.size() - done),
                                                  unsigned(std::min<qint64>(left, kWriteSliceMs)));
            if (n < 0) throw AppError(lastSpError());
            // A slice can end with only part of the bytes written; the next pass continues from
            // there.
            done += n;
        }
        return done;
    }
    void close() override {
        // Set before taking io_: taking the lock first would wait out the whole write's time-out
        // before the write could see the close.
        closing_ = true;
        std::lock_guard lock(io_);
        // A second close, such as the destructor's after an explicit close, does nothing.
        if (!port_) return;
        sp_close(port_);
        sp_free_port(port_);
        port_ = nullptr;
    }

private:
    std::mutex io_;
    std::atomic<bool> closing_{false};
    sp_port* port_;
};

// A terminal opened with termios: pseudo-terminals and ports libserialport will not configure.
class TermiosPort : public SerialPortHandle {
public:
    explicit TermiosPort(int fd) : fd_(fd) {}
    ~TermiosPort() override { close(); }
    void setBaudRate(int rate) override {
        std::lock_guard lock(io_);
        if (fd_ < 0) throw AppError(QStringLiteral("Port closed"));
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0) throw AppError(QString::fromLocal8Bit(strerror(errno)));
        const speed_t speed = speedFor(rate);
        cfmakeraw(&tio);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        if (tcsetattr(fd_, TCSANOW, &tio) != 0) throw AppError(QString::fromLocal8Bit(strerror(errno)));
    }
    qint64 writeAll(const QByteArray& bytes, int timeoutMs) override {
        std::lock_guard lock(io_);
        if (fd_ < 0 || closing_) throw AppError(QStringLiteral("Port closed"));
        QElapsedTimer timer;
        timer.start();
        qint64 done = 0;
        while (done < bytes.size() && !closing_) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) break;
            pollfd pfd{fd_, POLLOUT, 0};
            // The descriptor is non-blocking, so poll does the waiting, for at most one slice,
            // until the terminal accepts more bytes.
            const int ready = ::poll(&pfd, 1, int(std::min<qint64>(left, kWriteSliceMs)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) throw AppError(QString::fromLocal8Bit(strerror(errno)));
            if (ready == 0) continue;  // the slice ran out: look at the time and at a close
            if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) throw AppError(QStringLiteral("Port closed"));
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            // A full output buffer can still refuse the write after poll reported it ready; the
            // loop polls again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n < 0) throw AppError(QString::fromLocal8Bit(strerror(errno)));
            done += n;
        }
        return done;
    }
    void close() override {
        closing_ = true;
        std::lock_guard lock(io_);
        // Setting fd_ to -1 makes later writes and speed changes throw instead of using a closed
        // or reused descriptor.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::mutex io_;
    std::atomic<bool> closing_{false};
    int fd_;
};

}  // namespace

SerialPortSystem& SerialPortSystem::instance() {
    std::lock_guard lock(instanceMutex());
    return *current();
}

void SerialPortSystem::setInstance(std::shared_ptr<SerialPortSystem> system) {
    std::lock_guard lock(instanceMutex());
    current() = system ? std::move(system) : std::make_shared<LinuxSerialPortSystem>();
}

QStringList LinuxSerialPortSystem::listPorts() {
    QStringList names;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) >= 0) {
        for (int i = 0; ports[i]; ++i) names.append(QString::fromLocal8Bit(sp_get_port_name(ports[i])));
        sp_free_port_list(ports);
    }
    // Extra names are added after the system's, skipping any already listed; when listing fails,
    // only the extra names remain.
    for (const QString& name : extra_) {
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

std::unique_ptr<SerialPortHandle> LinuxSerialPortSystem::open(const QString& name) {
    const QByteArray path = name.toLocal8Bit();
    sp_port* port = nullptr;
    if (sp_get_port_by_name(path.constData(), &port) >= 0) {
        if (sp_open(port, SP_MODE_READ_WRITE) >= 0) {
            sp_port_config* config = nullptr;
            // libserialport cannot read the settings of a pseudo-terminal; those go to termios.
            const bool configurable = sp_new_config(&config) >= 0 && sp_get_config(port, config) >= 0;
            if (config) sp_free_config(config);
            if (configurable) return std::make_unique<SpPort>(port);
            // The port is closed here and freed below, so the same path can be opened again
            // through termios.
            sp_close(port);
        }
        sp_free_port(port);
    }
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and
    // O_NONBLOCK is what the write loop's poll relies on.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A path that opens but is not a terminal, such as a regular file, is refused.
    if (fd < 0 || !isatty(fd)) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::make_unique<TermiosPort>(fd);
}
