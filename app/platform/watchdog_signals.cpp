/*
 * The main process's end of the watchdog link. One object listens on a local socket named after
 * this process, accepts only same-user peers, and writes newline-ended lines ("heartbeat",
 * "shutdown", "exit <code>") to every watchdog that is still connected. A heartbeat or shutdown
 * signalled before any watchdog has connected is kept as a flag and replayed when one connects.
 * The method channel forwards heartbeat and shutdown calls to the single object.
 * startWatchdogProcess launches this executable as the watchdog, then marks a watchdog as expected
 * so that sendExitCode waits for it to connect.
 */
#include "watchdog_signals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include "platform/app_paths.h"
#include "platform/method_channel.h"
#include "platform/runtime_folder.h"

namespace {
const QString kChannel = QStringLiteral("com.kalvoro.pos/watchdog");
// The watchdog connects within milliseconds of its start; a loaded machine may take longer.
constexpr int kConnectWaitMs = 5000;
}

WatchdogSignals& WatchdogSignals::instance() {
    // A heap object that is never deleted, so no destructor closes the server or sockets while the
    // process is ending.
    static auto* signals_ = new WatchdogSignals;  // lives until the process ends
    return *signals_;
}

QString WatchdogSignals::socketPath(qint64 mainPid) {
    // For process id 4211 this is the runtime folder followed by "/watchdog-4211".
    return AppPaths::runtimeDir() + QStringLiteral("/watchdog-") + QString::number(mainPid);
}

WatchdogSignals::WatchdogSignals() {
    // Without the runtime folder no server is made; server_ stays null, isListening() is false and
    // startWatchdogProcess does nothing.
    if (!RuntimeFolder::ensure()) return;
    server_ = new QLocalServer(this);
    // The socket file is limited to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath(QCoreApplication::applicationPid());
    QLocalServer::removeServer(path);  // a socket of an ended process that had this id
    // On failure the server is deleted and nulled, so later calls see no server at all.
    if (!server_->listen(path)) {
        qWarning().noquote() << "Watchdog socket cannot be opened:" << server_->errorString();
        delete server_;
        server_ = nullptr;
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &WatchdogSignals::onConnection);
}

bool WatchdogSignals::isListening() const { return server_ && server_->isListening(); }

void WatchdogSignals::onConnection() {
    // Drains every queued connection, since one signal may stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A peer for which sameUserPeer returns a negative value is dropped before it is added or
        // told anything.
        if (RuntimeFolder::sameUserPeer(socket->socketDescriptor()) < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // When a socket is deleted after disconnecting, its QPointer in clients_ turns null, and
        // send and heartbeat prune it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        clients_.append(socket);
        // What was signalled before the watchdog listened is not lost.
        if (heartbeatPending_) socket->write("heartbeat\n");
        if (shutdownSet_) socket->write("shutdown\n");
        socket->flush();
        // Only the first watchdog takes the held heartbeat; shutdownSet_ stays set, so every later
        // watchdog also hears "shutdown".
        heartbeatPending_ = false;
        emit watchdogConnected();
    }
}

void WatchdogSignals::send(const QByteArray& line, bool wait) {
    clients_.removeIf([](const QPointer<QLocalSocket>& s) { return s.isNull(); });
    for (const auto& socket : clients_) {
        // A watchdog told "shutdown" may already have gone.
        if (socket->state() != QLocalSocket::ConnectedState) continue;
        socket->write(line);
        socket->flush();
        // For shutdown and exit lines each socket gets up to 1000 ms, so the bytes leave before
        // the process may end.
        if (wait) socket->waitForBytesWritten(1000);
    }
}

void WatchdogSignals::heartbeat() {
    clients_.removeIf([](const QPointer<QLocalSocket>& s) { return s.isNull(); });
    // With no watchdog connected, the heartbeat is held for the next one to connect instead of
    // being lost.
    if (clients_.isEmpty()) heartbeatPending_ = true;
    send("heartbeat\n", false);
}

void WatchdogSignals::shutdown() {
    // Set before sending, so a watchdog that connects later still gets it from onConnection.
    shutdownSet_ = true;
    send("shutdown\n", true);
}

void WatchdogSignals::sendExitCode(int code) {
    // A close right after the start would otherwise reach a watchdog that has not connected
    // yet, which takes the silent end for a crash and starts the program again.
    clients_.removeIf([](const QPointer<QLocalSocket>& s) { return s.isNull(); });
    // Blocks for at most kConnectWaitMs, and only when a watchdog was started, none is connected
    // and a server exists. A connection that arrives is adopted at once, with its held lines,
    // before the exit line is sent.
    if (watchdogExpected_ && clients_.isEmpty() && server_ && server_->waitForNewConnection(kConnectWaitMs)) {
        onConnection();
    }
    // Code 3, for example, is sent as "exit 3\n".
    send("exit " + QByteArray::number(code) + '\n', true);
}

void WatchdogSignals::registerChannel() {
    // The call's argument is ignored; any other method name throws, and the channel reports the
    // error.
    MethodChannel(kChannel).setMethodCallHandler([](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("heartbeat")) {
            WatchdogSignals::instance().heartbeat();
        } else if (method == QLatin1String("shutdown")) {
            WatchdogSignals::instance().shutdown();
        } else {
            throw MethodChannelError(QStringLiteral("notImplemented"), QStringLiteral("Not implemented: ") + method);
        }
        co_return QVariant(true);
    });
    // If no watchdog has connected yet, this heartbeat is held for the first one.
    heartbeat();
}

void WatchdogSignals::startWatchdogProcess(int restartCount) {
    // This call creates and opens the server if it does not exist yet.
    if (!instance().isListening()) return;  // nothing the watchdog could reach
    // For process 4211 and count 1: "--watchdog --parent-pid=4211 --restart-count=1".
    const QStringList arguments{QStringLiteral("--watchdog"),
                                QStringLiteral("--parent-pid=") + QString::number(QCoreApplication::applicationPid()),
                                QStringLiteral("--restart-count=") + QString::number(restartCount)};
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments, QDir::currentPath())) {
        qWarning().noquote() << "Watchdog could not be started";
        return;
    }
    // Reached only after a successful start, so a failed start never makes an exit wait.
    instance().expectWatchdog();
}
