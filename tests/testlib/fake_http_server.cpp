#include "fake_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

FakeHttpServer::Reply FakeHttpServer::html(int status) {
    return Reply{status, "text/html",
                 "<!DOCTYPE html>\n<html><head><title>Not Found</title></head><body><h1>Not Found</h1></body></html>",
                 false};
}

FakeHttpServer::FakeHttpServer(quint16 port) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    server_.listen(QHostAddress::LocalHost, port);
}

QString FakeHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void FakeHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const auto headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) break;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
            if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length) break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        requests_.push_back(request);
        if (onRequest) onRequest(requests_.back());
        std::optional<Reply> chosen;
        if (!script_.empty()) {
            chosen = std::move(script_.front());
            script_.pop_front();
        }
        if (!chosen && handler) chosen = handler(requests_.back());
        const Reply reply = chosen ? *chosen : fallback_;
        if (reply.hang) continue;
        if (reply.drop) {
            // A reply that breaks off after its first bytes: the client cannot take it for an
            // unanswered request and send it again on its own.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"succ");
            socket->flush();
            socket->abort();
            return;
        }
        if (reply.streamBytes > 0) {
            stream(socket, reply);
            continue;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
        if (replyHeaders)
            for (const auto& [name, value] : replyHeaders(requests_.back(), reply)) out += name + ": " + value + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        if (reply.delayMs > 0) {
            QPointer<QTcpSocket> later(socket);
            QTimer::singleShot(reply.delayMs, this, [later, out] {
                if (!later) return;
                later->write(out);
                later->disconnectFromHost();
            });
            continue;
        }
        socket->write(out);
        socket->disconnectFromHost();
    }
    socket->setProperty("buffer", buffer);
}

void FakeHttpServer::stream(QTcpSocket* socket, const Reply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head += reply.rawHeaders + "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    auto sent = std::make_shared<qint64>(reply.body.size());
    const qint64 total = reply.streamBytes;
    const QByteArray piece = reply.piece;
    QPointer<QTcpSocket> alive(socket);
    // Keeps about a megabyte queued: what the client does not read stays unsent.
    auto more = [sent, alive, piece, total] {
        if (!alive || alive->state() != QAbstractSocket::ConnectedState) return;
        while (alive->bytesToWrite() < 1024 * 1024 && *sent < total) {
            alive->write(piece);
            *sent += piece.size();
        }
        if (*sent >= total) alive->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    more();
}
