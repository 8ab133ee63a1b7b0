/*
 * Keeps the display process connected to the till. Each attempt makes a fresh socket, and only
 * after the ownership check passes do reads and sendEvent treat it as connected. Every drop,
 * error, refusal or silent till goes through _reconnect, which discards the socket and arms the
 * retry. stop ends the cycle, because _connectToServer checks stopped_.
 */
#include "services/display/display_link_client.h"

#include <QDebug>
#include <QTcpSocket>

#include "platform/socket_owner.h"

DisplayLinkClient::DisplayLinkClient(quint16 port, QObject* parent) : QObject(parent), port_(port) {
    // Single-shot, and _reconnect restarts it, so a burst of errors still leads to just one
    // attempt after the full interval.
    retry_.setSingleShot(true);
    retry_.setInterval(3000);
    connect(&retry_, &QTimer::timeout, this, &DisplayLinkClient::_connectToServer);
    stateWait_.setSingleShot(true);
    stateWait_.setInterval(5000);
    connect(&stateWait_, &QTimer::timeout, this, [this] {
        qWarning().noquote() << "Customer Display: no state from the till after connecting; retrying.";
        _reconnect();
    });
}

DisplayLinkClient::~DisplayLinkClient() { stop(); }

void DisplayLinkClient::start() {
    stopped_ = false;
    _connectToServer();
}

bool DisplayLinkClient::isConnected() const {
    return verified_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void DisplayLinkClient::_connectToServer() {
    if (stopped_) return;
    auto* socket = new QTcpSocket(this);
    socket_ = socket;
    verified_ = false;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (!SocketOwner::peerIsOurs(*socket)) {  // another user's program on our port
            qWarning().noquote() << "Customer Display: the listener belongs to another user; retrying.";
            _reconnect();
            return;
        }
        // Set before the state wait starts, because isConnected, and so the read handler, ignores
        // the socket until now.
        verified_ = true;
        stateWait_.start();
        emit connectedChanged(true);
    });
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        // Bytes from a replaced socket, or bytes that arrive before the ownership check has
        // passed, are left unread.
        if (socket != socket_ || !isConnected()) return;
        for (const auto& line : reader_.feed(socket->readAll())) {
            // Any complete line, even one that fails to parse, shows the till is talking and so
            // ends the wait for state.
            stateWait_.stop();
            if (!line.object) {
                qWarning().noquote() << "JSON Error:" << line.error;
                continue;
            }
            emit lineReceived(*line.object);
            if (socket != socket_) return;  // closed while handling
        }
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket == socket_) _reconnect();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        if (socket == socket_) _reconnect();
    });
    socket->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port_);
}

void DisplayLinkClient::_reconnect() {
    const bool was = isConnected();
    if (QTcpSocket* s = socket_) {
        socket_ = nullptr;
        // The socket is cut off from this object first, so the disconnected signal that abort()
        // raises does not re-enter _reconnect. It is deleted later because this may be running
        // inside one of the socket's own signals.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    verified_ = false;
    stateWait_.stop();
    // Read before the socket is cleared, so listeners hear false only when the link had counted as
    // connected.
    if (was) emit connectedChanged(false);
    retry_.stop();
    if (!stopped_) retry_.start();
}

bool DisplayLinkClient::sendEvent(const Json& event, QString* error) {
    if (!isConnected()) return false;
    const QByteArray line = (dumpJson(event) + QLatin1Char('\n')).toUtf8();
    // A full count means the line is queued in the socket's buffer, not that the till has read it.
    if (socket_->write(line) == line.size()) return true;
    if (error) *error = socket_->errorString();
    return false;
}

void DisplayLinkClient::stop() {
    // Unlike _reconnect, this emits no connectedChanged and arms no retry.
    stopped_ = true;
    verified_ = false;
    retry_.stop();
    stateWait_.stop();
    if (QTcpSocket* s = socket_) {
        socket_ = nullptr;
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}
