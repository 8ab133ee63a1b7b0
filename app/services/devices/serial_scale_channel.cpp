/*
 * Serves the serial scale method channel on Linux. handleCall dispatches connect, disconnect and
 * write calls, and opens ports on a detached worker, so the caller's coroutine waits without
 * blocking. openPort opens a device through libserialport, or through plain termios for
 * pseudo-terminals or when that fails, locks it exclusively, and registers one Entry per slot.
 * Each Entry's reader thread polls the descriptor and an eventfd, and deliver posts each read to
 * the service's thread as "onData". ports_ is guarded by portLock_: every removal takes the Entry
 * out under the lock and closes it outside, because closing joins a reader that takes the same
 * lock.
 */
#include "serial_scale_channel.h"

#include <QMetaObject>
#include <QVariantMap>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <system_error>
#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/method_channel.h"
#include "support/task_limit.h"

namespace {

// Folds errno values into the codes connectErrorMessage names: 2 for a missing device, 5 for
// denied or busy, 121 for a timeout. Any other errno passes through unchanged. Only 5 makes
// openPort retry.
int systemCodeOf(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return 2;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK: return 5;
    case ETIMEDOUT: return 121;
    default: return err;
    }
}

// The slot of a call: a 32-bit integer as it is, a 64-bit one cut to its low 32 bits, else 0;
// 1 without a map or without "slot".
int slotOf(const QVariant& arguments) {
    if (arguments.typeId() != QMetaType::QVariantMap) return 1;
    const QVariantMap map = arguments.toMap();
    if (!map.contains(QStringLiteral("slot"))) return 1;
    const QVariant v = map.value(QStringLiteral("slot"));
    switch (v.typeId()) {
    case QMetaType::Int: return v.toInt();
    case QMetaType::LongLong:
    // Example: 4294967297 (2^32 + 1) keeps its low 32 bits and gives slot 1.
    case QMetaType::ULongLong: return static_cast<int>(static_cast<quint32>(v.toLongLong() & 0xFFFFFFFF));
    default: return 0;
    }
}

speed_t speedOf(int baud) {
    // Only the listed rates are mapped. Any other baud, including 0 from a bad argument, runs at
    // 9600 on the termios path.
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
    }
}

// 8N1 raw with DTR and RTS on, for a descriptor that libserialport cannot configure (a pty).
bool configureTermios(int fd, int baud) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    // Parity, two stop bits and hardware flow control are cleared, and 8 data bits are set. CLOCAL
    // ignores modem status, so a line without carrier still reads.
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&tio, speedOf(baud));
    cfsetospeed(&tio, speedOf(baud));
    if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pty has no modem lines and answers ENOTTY or EINVAL, which is accepted. Any other failure
    // fails the open.
    if (ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return false;
    return true;
}

// One open attempt. Returns the descriptor or -1 with errno set.
int openOnce(const QByteArray& path, int baud, sp_port** portOut) {
    *portOut = nullptr;
    sp_port* port = nullptr;
    int fd = -1;
    char resolved[PATH_MAX];
    // The path is resolved first, so a symbolic link to a pty also takes the termios path.
    const bool pty = ::realpath(path.constData(), resolved) && std::strncmp(resolved, "/dev/pts/", 9) == 0;
    // When libserialport can find and open the port, it is configured through libserialport, which
    // keeps owning the descriptor. The port is handed back through portOut.
    if (!pty && sp_get_port_by_name(path.constData(), &port) == SP_OK && sp_open(port, SP_MODE_READ_WRITE) == SP_OK) {
        sp_set_baudrate(port, baud);
        sp_set_bits(port, 8);
        sp_set_parity(port, SP_PARITY_NONE);
        sp_set_stopbits(port, 1);
        sp_set_dtr(port, SP_DTR_ON);  // ENOTTY on adapters without modem lines is ignored
        sp_set_rts(port, SP_RTS_ON);
        sp_get_port_handle(port, &fd);
        *portOut = port;
    } else {
        // A port that was found but not opened is freed before the fallback.
        if (port) sp_free_port(port);
        // Pseudo-terminals (and devices without modem control) are opened with termios alone.
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return -1;
        if (!configureTermios(fd, baud)) {
            const int e = errno;
            ::close(fd);
            // errno is kept across close and forced to EIO if it was zero, so the caller always
            // sees a nonzero cause.
            errno = e ? e : EIO;
            return -1;
        }
    }
    // Exclusive: another program (or another copy of this one, also as root) finds the port busy.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A held lock reports as EBUSY, which openPort maps to 5 and retries.
        const int e = errno == EWOULDBLOCK ? EBUSY : errno;
        // The port is released through libserialport when it owns the descriptor, and closed
        // directly otherwise.
        if (*portOut) {
            sp_close(*portOut);
            sp_free_port(*portOut);
            *portOut = nullptr;
        } else {
            ::close(fd);
        }
        errno = e;
        return -1;
    }
    // TIOCEXCL also refuses further opens of the tty by non-root processes. Its result is not
    // checked.
    ioctl(fd, TIOCEXCL);
    // Both paths end non-blocking, so a read after poll cannot stall the reader.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

SerialScaleService& SerialScaleService::instance() {
    static SerialScaleService* service = new SerialScaleService();  // torn down by shutdown()
    return *service;
}

SerialScaleService::~SerialScaleService() { shutdown(); }

void SerialScaleService::registerChannel() {
    // Cleared so that a service registered again after shutdown delivers data again.
    shutDown_ = false;
    MethodChannel(QString::fromLatin1(kChannel)).setMethodCallHandler([this](const QString& method, const QVariant& args) {
        return handleCall(method, args);
    });
}

QString SerialScaleService::connectErrorMessage(int code) {
    QString message = QStringLiteral("System Error Code: %1").arg(code);
    // Example: 5 gives "System Error Code: 5 (ACCESS DENIED - ...)". Codes without a label carry
    // only the number.
    if (code == 5) message += QStringLiteral(" (ACCESS DENIED - Port is busy or app was closed improperly)");
    else if (code == 2) message += QStringLiteral(" (FILE NOT FOUND - Verify COM port name)");
    else if (code == 121) message += QStringLiteral(" (TIMEOUT - Hardware not responding)");
    return message;
}

QCoro::Task<QVariant> SerialScaleService::handleCall(const QString& method, const QVariant& arguments) {
    const bool isMap = arguments.typeId() == QMetaType::QVariantMap;
    const QVariantMap map = isMap ? arguments.toMap() : QVariantMap();
    // Every method reads the slot the same way, so a call without a map targets slot 1.
    const int slot = slotOf(arguments);
    if (method == QLatin1String("connectWindowsSerial") || method == QLatin1String("connect")) {
        if (!isMap) throw MethodChannelError(QStringLiteral("Bad Arguments"), QStringLiteral("Expected map"));
        QString port;
        // "path" wins whenever the key exists. If its value is not a string, port stays empty and
        // the call fails with INVALID_PATH.
        const QString key = map.contains(QStringLiteral("path")) ? QStringLiteral("path") : QStringLiteral("deviceName");
        if (map.value(key).typeId() == QMetaType::QString) port = map.value(key).toString();
        int baud = 9600;
        if (map.contains(QStringLiteral("baudRate"))) {
            const QVariant b = map.value(QStringLiteral("baudRate"));
            // A baudRate of any other type gives 0, which is passed on to openPort unchanged.
            baud = b.typeId() == QMetaType::Int                                   ? b.toInt()
                   : (b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::ULongLong)
                       ? static_cast<int>(static_cast<quint32>(b.toLongLong() & 0xFFFFFFFF))
                       : 0;
        }
        if (port.isEmpty())
            throw MethodChannelError(QStringLiteral("INVALID_PATH"), QStringLiteral("Port name or device name is missing"));
        // The open (with its busy retries) runs on a worker; only plain values come back.
        struct Outcome {
            TaskDone notifier;
            int code = -1;
        };
        // The worker and the coroutine share ownership of the outcome. code stays -1 on success
        // and holds the system code otherwise.
        auto outcome = std::make_shared<Outcome>();
        try {
            std::thread([this, port, baud, slot, outcome] {
                int error = 0;
                const int code = openPort(port, baud, slot, error) ? -1 : error;
                // The result is posted to the notifier's thread, where the awaiting coroutine
                // resumes. Because delivery is queued, done cannot fire before the co_await below
                // has connected to it.
                QMetaObject::invokeMethod(&outcome->notifier, [outcome, code] {
                    outcome->code = code;
                    emit outcome->notifier.done();
                }, Qt::QueuedConnection);
            }).detach();
        } catch (const std::system_error&) {
            throw MethodChannelError(QStringLiteral("CONNECTION_FAILED"), QStringLiteral("Could not start the connect worker"));
        }
        co_await qCoro(&outcome->notifier, &TaskDone::done);
        const int code = outcome->code;
        // Any code of 0 or more is a failure, including an errno that systemCodeOf passed through.
        if (code >= 0) throw MethodChannelError(QStringLiteral("CONNECTION_FAILED"), connectErrorMessage(code));
        co_return QVariant(true);
    }
    if (method == QLatin1String("disconnect")) {
        closePort(slot);
        co_return QVariant();
    }
    if (method == QLatin1String("writeBytes")) {
        // Only a byte array is written. Any other value is ignored, and the call still succeeds.
        if (isMap && map.value(QStringLiteral("bytes")).typeId() == QMetaType::QByteArray)
            writePort(map.value(QStringLiteral("bytes")).toByteArray(), slot);
        co_return QVariant();
    }
    // zero and tare are accepted without sending anything. The Aclas calls report no devices and a
    // failed connect.
    if (method == QLatin1String("zero") || method == QLatin1String("tare")) co_return QVariant();
    if (method == QLatin1String("getAclasUsbDevices")) co_return QVariant(QVariantList());
    if (method == QLatin1String("connectAclas")) co_return QVariant(false);
    throw MethodChannelError(QStringLiteral("notImplemented"),
                             QStringLiteral("No implementation found for method %1 on channel %2")
                                 .arg(method, QString::fromLatin1(kChannel)));
}

bool SerialScaleService::openPort(const QString& portName, int baudRate, int slot, int& error) {
    // Runs on the connect worker. Closing the slot's port first means a reconnect to the same
    // device is not refused by the slot's own lock.
    closePort(slot);
    const QByteArray path = portName.toLocal8Bit();
    int fd = -1;
    sp_port* port = nullptr;
    // Only a busy or denied result (5) is retried, up to kOpenAttempts times with kBusyPauseMs
    // between attempts. Any other error returns at once.
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        errno = 0;
        fd = openOnce(path, baudRate, &port);
        if (fd >= 0) break;
        error = systemCodeOf(errno);
        if (error != 5) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
    }
    if (fd < 0) return false;

    auto entry = std::make_unique<Entry>();
    entry->fd = fd;
    entry->port = port;
    entry->slot = slot;
    entry->portName = portName;
    // If eventfd fails, wakeFd is -1, which poll ignores. The reader then notices a close only at
    // its 200 ms timeout.
    entry->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Entry* raw = entry.get();
    std::unique_ptr<Entry> replaced;
    bool started = true;
    {
        std::lock_guard lock(portLock_);
        auto& cell = ports_[slot];
        replaced = std::move(cell);  // an overlapping connect of the same slot: the newest wins
        cell = std::move(entry);
        try {
            // The reader starts while the lock is held, so its first lookup waits and then finds
            // this Entry registered.
            raw->reader = std::thread([this, slot, raw] { readLoop(slot, raw); });
        } catch (...) {
            started = false;
            // If the thread cannot start, the Entry is taken back out and closed like any other,
            // and EAGAIN reports the failure.
            entry = std::move(cell);
            ports_.erase(slot);
        }
    }
    if (!started) {
        closeEntry(std::move(entry));
        error = EAGAIN;
    }
    // The replaced Entry is closed outside the lock, because closeEntry joins its reader, which
    // takes the same lock.
    if (replaced) closeEntry(std::move(replaced));
    return started;
}

void SerialScaleService::readLoop(int slot, Entry* self) {
    char buffer[kReadSize];
    while (true) {
        int fd = -1;
        {
            std::lock_guard lock(portLock_);
            const auto it = ports_.find(slot);
            // Checked on every turn, so the reader of a replaced or closed Entry ends even before
            // closeEntry joins it.
            if (!self->running || it == ports_.end() || it->second.get() != self) return;
            fd = self->fd;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {self->wakeFd, POLLIN, 0}};
        // On close, the wake descriptor ends the wait at once. Otherwise the 200 ms timeout bounds
        // it.
        const int ready = ::poll(fds, 2, 200);
        if (!self->running) return;
        // POLLHUP and POLLERR also lead to a read. Its 0 or -1 result takes the pause below
        // instead of spinning.
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        // fd is read outside the lock. closeEntry closes it only after joining this thread, so it
        // is still open here.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            deliver(slot, QByteArray(buffer, static_cast<qsizetype>(n)));
        } else {
            // A vanished device or a closed far end: keep trying quietly until the slot is closed.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

void SerialScaleService::deliver(int slot, QByteArray bytes) {
    // Called on reader threads. shutDown_ is checked both before posting and again when the posted
    // lambda runs.
    if (shutDown_) return;
    QMetaObject::invokeMethod(
        this,
        [this, slot, bytes = std::move(bytes)] {
            if (shutDown_ || !hasPort(slot)) return;  // read before the slot was closed
            QVariantMap args{{QStringLiteral("slot"), slot}, {QStringLiteral("data"), bytes}};
            MethodChannel(QString::fromLatin1(kChannel)).sendToApplication(QStringLiteral("onData"), args);
        },
        Qt::QueuedConnection);
}

void SerialScaleService::closeEntry(std::unique_ptr<Entry> entry) {
    if (!entry) return;
    // Order matters here. running is cleared and the eventfd signalled before the join, so the
    // reader leaves poll promptly. The descriptor is closed only after the join, so the reader
    // never reads a closed or reused descriptor.
    entry->running = false;
    if (entry->wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(entry->wakeFd, &one, sizeof one);
    }
    if (entry->reader.joinable()) entry->reader.join();
    if (entry->fd >= 0) {
        // Pending input and output are discarded, and the lock is released before the descriptor
        // goes away.
        tcflush(entry->fd, TCIOFLUSH);
        flock(entry->fd, LOCK_UN);
        if (entry->port) {
            sp_close(entry->port);
            sp_free_port(entry->port);
        } else {
            ::close(entry->fd);
        }
        entry->fd = -1;
    }
    if (entry->wakeFd >= 0) ::close(entry->wakeFd);
}

void SerialScaleService::closePort(int slot) {
    std::unique_ptr<Entry> entry;
    {
        std::lock_guard lock(portLock_);
        const auto it = ports_.find(slot);
        // A slot without a port is left alone, so disconnect on an idle slot succeeds.
        if (it == ports_.end()) return;
        entry = std::move(it->second);
        ports_.erase(it);
    }
    closeEntry(std::move(entry));
}

void SerialScaleService::writePort(const QByteArray& bytes, int slot) {
    // The write runs under portLock_, so a close cannot release the descriptor mid-write. EAGAIN,
    // EINTR or a zero-byte write pauses 2 ms and retries, up to 50 tries. Any other error gives up
    // silently.
    std::lock_guard lock(portLock_);
    const auto it = ports_.find(slot);
    if (it == ports_.end() || it->second->fd < 0) return;
    const int fd = it->second->fd;
    qsizetype done = 0;
    for (int tries = 0; done < bytes.size() && tries < 50; ++tries) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n > 0) done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        else ::poll(nullptr, 0, 2);
    }
}

void SerialScaleService::shutdown() {
    std::map<int, std::unique_ptr<Entry>> all;
    {
        std::lock_guard lock(portLock_);
        // Every Entry is taken out under the lock and closed outside it. Once ports_ is empty,
        // hasPort is false, so reads already posted are dropped when they run.
        all.swap(ports_);
    }
    for (auto& [slot, entry] : all) closeEntry(std::move(entry));
    shutDown_ = true;
}

bool SerialScaleService::hasPort(int slot) const {
    std::lock_guard lock(portLock_);
    return ports_.count(slot) > 0;
}
