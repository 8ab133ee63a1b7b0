/*
 * Keeps one process-wide list of display sockets; each added socket leaves the list and is deleted
 * when it disconnects. A broadcast writes the same JSON line to every connected socket, and
 * closing sends "closeProcess", waits, then empties the list and closes each socket.
 */
#include "customer_display_service.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

namespace {
// QPointer entries become null once their socket is destroyed, so readers skip or drop null
// entries.
QList<QPointer<QTcpSocket>>& displays() {
    static QList<QPointer<QTcpSocket>> list;
    return list;
}
}  // namespace

void CustomerDisplayService::addDisplayConnection(QTcpSocket* socket) {
    if (!socket) return;
    displays().append(socket);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] {
        displays().removeAll(socket);
        socket->deleteLater();
    });
}

int CustomerDisplayService::connectedDisplayCount() {
    // Drops entries of sockets already destroyed, so only live sockets are counted.
    displays().removeAll(nullptr);
    return static_cast<int>(displays().size());
}

void CustomerDisplayService::_broadcast(const QString& method, const Json& data) {
    const QByteArray line = (dumpJson(Json{{"method", str(method)}, {"data", data}}) + QLatin1Char('\n')).toUtf8();
    const auto targets = displays();  // a failing display may drop out while we send
    for (const auto& socket : targets) {
        if (!socket) continue;
        // A short write counts as a failure; that display is skipped for this message but stays in
        // the list.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->write(line) != line.size()) {
            qWarning().noquote() << "Customer display send failed:" << socket->errorString();
            continue;
        }
        socket->flush();
    }
}

QCoro::Task<> CustomerDisplayService::closeAllDisplayInstances() {
    _broadcast(QStringLiteral("closeProcess"), Json::object());
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    const auto targets = std::exchange(displays(), {});
    for (const auto& socket : targets) {
        if (!socket) continue;
        // Cutting the socket's signal links first keeps the disconnected handler from scheduling a
        // second delete.
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
}
