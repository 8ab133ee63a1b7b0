/*
 * Runs a scripted HTTP/1.1 peer over loopback TCP. Bytes from each connection collect in the
 * socket's "buffer" property until a whole request (headers plus Content-Length body) is there.
 * Each request is recorded and shown to onRequest, then answered by the front of the script queue,
 * else by handler, else by the fallback. An answer marks the socket "closing" and sends
 * Connection: close, so later requests on that socket are discarded and the client must reconnect.
 * Replies with a piece function go through stream, which feeds the body as the socket drains.
 */
#include "fake_http_server.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// Whatever the status, the body is the same Not Found page: html(500) sends it with status 500.
FakeHttpServer::Reply FakeHttpServer::html(int status) {
    Reply r;
    r.status = status;
    r.contentType = "text/html";
    r.body = "<!DOCTYPE html>\n<html><head><title>Not Found</title></head><body><h1>Not Found</h1></body></html>";
    return r;
}

// Every piece is cut from one shared 64 KB block. For size 100000 the pieces are 65536 bytes, then
// 34464, then empty at offset 100000, which ends the body. When not announced, size is -1, so no
// Content-Length is sent and the body ends when the connection closes.
FakeHttpServer::Reply FakeHttpServer::filler(qint64 size, bool announced, char fill) {
    Reply r;
    r.size = announced ? size : -1;
    const QByteArray block(64 * 1024, fill);
    r.piece = [size, block](qint64 offset) { return block.left(qsizetype(std::min<qint64>(block.size(), size - offset))); };
    return r;
}

FakeHttpServer::Reply FakeHttpServer::trickle(const QByteArray& body, int pauseMs) {
    Reply r;
    r.size = body.size();
    r.pauseMs = pauseMs;
    // mid past the end gives an empty piece, which ends the body after body.size() bytes.
    r.piece = [body](qint64 offset) { return body.mid(offset, 1); };
    return r;
}

// The shared pointer keeps the file open for as long as the piece function lives. Each piece is up
// to 256 KB read from its offset, and a read at the end returns empty, which ends the body.
FakeHttpServer::Reply FakeHttpServer::file(const QString& path, const QByteArray& contentType) {
    Reply r;
    r.contentType = contentType;
    auto source = std::make_shared<QFile>(path);
    source->open(QIODevice::ReadOnly);
    r.size = source->size();
    r.piece = [source](qint64 offset) {
        source->seek(offset);
        return source->read(256 * 1024);
    };
    return r;
}

FakeHttpServer::FakeHttpServer(quint16 port) {
    // Sockets are parented to the server so they go with it, and each is deleted once its peer
    // disconnects.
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

// Called on each readyRead; it may answer several requests that arrived in one batch.
void FakeHttpServer::readFrom(QTcpSocket* socket) {
    // An answer said "Connection: close": a request that still comes on the connection is not
    // served (nor does it take a scripted reply); the client sends it again on a new one.
    if (socket->property("closing").toBool()) {
        socket->readAll();
        return;
    }
    // Bytes of an unfinished request are kept in the socket's "buffer" property between calls.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    for (;;) {
        const auto headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) break;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        // "GET /x?a=1 HTTP/1.1" gives method GET and target /x?a=1. The lines were split on \n,
        // and trimming drops each \r.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const auto colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
            // Without a content-length header the body is taken as empty.
            if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toLongLong();
        }
        // If the body is not complete yet, the headers are parsed again when more bytes come.
        if (buffer.size() < headerEnd + 4 + length) break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        // The request is stored before it is answered, and onRequest and handler both get the
        // stored copy.
        requests_.push_back(request);
        if (onRequest) onRequest(requests_.back());
        // A queued reply wins, so handler is not called at all while the script has entries.
        std::optional<Reply> chosen;
        if (!script_.empty()) {
            chosen = std::move(script_.front());
            script_.pop_front();
        }
        if (!chosen && handler) chosen = handler(requests_.back());
        const Reply reply = chosen ? *chosen : fallback_;
        // A hanging reply writes nothing and does not mark the socket as closing, so a later
        // request on the same connection is still served.
        if (reply.hang) continue;
        if (reply.drop) {
            // A reply that breaks off after its first bytes: the client cannot take it for an
            // unanswered request and send it again on its own.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"succ");
            socket->flush();
            // Content-Length promises 64 bytes but far fewer were written; abort() then resets the
            // connection at once.
            socket->abort();
            return;
        }
        // Marked before writing, so anything that arrives later on this socket is drained
        // unanswered.
        socket->setProperty("closing", true);
        if (reply.piece) {
            stream(socket, reply);
            // A streamed reply stops the loop; any bytes after this request stay in the buffer
            // property.
            break;
        }
        // The reason phrase is always "Scripted"; only the status number varies.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        if (reply.delayMs > 0) {
            // The guard turns null if the socket is deleted before the timer fires, e.g. after the
            // client hung up, and the answer is then skipped.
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

// Content-Length goes out only when size is not negative; otherwise the closing connection marks
// the end of the body.
void FakeHttpServer::stream(QTcpSocket* socket, const Reply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.size >= 0) head += "Content-Length: " + QByteArray::number(reply.size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The next piece goes once the socket has sent most of the last one, so only a piece or
    // two is ever held here.
    auto offset = std::make_shared<qint64>(0);
    // waiting is true during a pause, so bytesWritten cannot send the next piece early and
    // trickle's pauses hold.
    auto waiting = std::make_shared<bool>(false);
    // The pump refers to itself only weakly. The strong reference sits in the bytesWritten
    // connection, so the pump is freed with the socket rather than keeping itself alive.
    auto pump = std::make_shared<std::function<void()>>();
    QPointer<QTcpSocket> guard(socket);
    const auto piece = reply.piece;
    const int pauseMs = reply.pauseMs;
    *pump = [guard, offset, waiting, piece, pauseMs, pumpWeak = std::weak_ptr<std::function<void()>>(pump), this] {
        if (!guard || *waiting || guard->state() != QAbstractSocket::ConnectedState) return;
        // With over 512 KB still unsent, it waits for the next bytesWritten.
        if (guard->bytesToWrite() > 512 * 1024) return;
        const QByteArray bytes = piece(*offset);
        if (bytes.isEmpty()) {
            // disconnectFromHost closes once the queued bytes have gone out.
            guard->disconnectFromHost();
            return;
        }
        *offset += bytes.size();
        guard->write(bytes);
        // With trickle(body, 50) this gives one byte every 50 ms.
        if (pauseMs > 0) {
            *waiting = true;
            QTimer::singleShot(pauseMs, this, [waiting, pumpWeak] {
                *waiting = false;
                if (auto p = pumpWeak.lock()) (*p)();
            });
        }
    };
    // The socket keeps the pump alive for as long as it sends.
    connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
    (*pump)();
}
