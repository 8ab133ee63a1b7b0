/*
 * Keeps one process per role by holding a QLockFile in the runtime folder. For the main role, it
 * also runs a local socket server through which a later start asks it to come forward. acquire()
 * must come before listen(), because listen() removes whatever socket is left at the path,
 * assuming the lock holder owns it. askRunningToComeForward runs in the second start on raw
 * descriptors: it writes "raise\n" and waits for "ok\n". Both ends drop a peer that
 * RuntimeFolder::sameUserPeer rejects before exchanging anything.
 */
#include "single_instance.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "platform/app_paths.h"
#include "platform/runtime_folder.h"

namespace {

// The server compares whole lines, newline included, since readLine keeps it.
const QByteArray kComeForward = "raise\n";

// A process that has ended but not yet been reaped still answers kill(pid, 0), so the lock
// file's own check would take it for a live holder.
bool hasEnded(qint64 pid) {
    // A pid that is zero or negative gives no live holder, so its lock may be removed.
    if (pid <= 0) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without /proc, only ESRCH from kill counts as ended; EPERM means a process of another user
    // exists.
    if (!stat.open(QIODevice::ReadOnly)) return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    // The name in parentheses may contain spaces or ')', so the state letter is found after the
    // last ')': in "123 (my app) Z 1", close+2 is 'Z'.
    return close >= 0 && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

}  // namespace

SingleInstance::SingleInstance(Role role, QObject* parent) : QObject(parent), role_(role) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath(Role role) {
    return AppPaths::runtimeDir() + (role == Role::main ? QStringLiteral("/main.lock") : QStringLiteral("/customer_display.lock"));
}

QString SingleInstance::socketPath() { return AppPaths::runtimeDir() + QStringLiteral("/main.sock"); }

bool SingleInstance::acquire(int retryMs) {
    if (!RuntimeFolder::ensure()) return false;
    lock_ = std::make_unique<QLockFile>(lockPath(role_));
    QDeadlineTimer deadline(retryMs);
    for (;;) {
        // tryLock(0) returns at once; this loop does the waiting, so a stale lock can be checked
        // on every round.
        if (lock_->tryLock(0)) return true;
        qint64 pid = 0;
        QString host, app;
        // The file's own flock keeps this from removing the lock of a live holder.
        if (lock_->error() == QLockFile::LockFailedError && lock_->getLockInfo(&pid, &host, &app) && hasEnded(pid) &&
            lock_->removeStaleLockFile()) {
            // After removing a stale lock, retries at once without sleeping or checking the
            // deadline.
            continue;
        }
        if (deadline.hasExpired()) break;
        // Sleeps between 1 and 50 ms and never past the deadline: with 30 ms left it sleeps 30.
        // With retryMs 0 the deadline has already expired, so one attempt is made.
        QThread::msleep(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime())));
    }
    // A failed acquire holds no QLockFile.
    lock_.reset();
    return false;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Restricts the socket file to the owning user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket left at the path is a dead process's.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        qWarning().noquote() << "Second starts cannot reach this process:" << server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Every accepted socket deletes itself once disconnected, including the aborted ones
        // below.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (RuntimeFolder::sameUserPeer(socket->socketDescriptor()) < 0) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line stays buffered until a later readyRead completes it.
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            if (line == kComeForward) {
                socket->write("ok\n");
                socket->flush();
                emit comeForwardRequested();
            }
            // Whatever the line, the connection ends after it: one request per connection.
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askRunningToComeForward(int timeoutMs) {
    // Plain socket calls: this runs before the application object exists.
    const int fd = RuntimeFolder::connectLocal(socketPath());
    if (fd < 0) return false;
    bool ok = false;
    // A short write counts as failure and skips waiting for a reply.
    if (RuntimeFolder::sameUserPeer(fd) >= 0 && ::write(fd, kComeForward.constData(), kComeForward.size()) == kComeForward.size()) {
        QByteArray reply;
        QDeadlineTimer deadline(timeoutMs);
        while (!reply.contains('\n') && !deadline.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) break;
            char chunk[16];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            reply.append(chunk, n);
        }
        // A timeout, a closed connection or any other reply leaves false.
        ok = reply.startsWith("ok\n");
    }
    ::close(fd);
    return ok;
}
