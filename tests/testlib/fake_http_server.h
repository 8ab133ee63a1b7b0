#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QTcpSocket;

// A scripted HTTP/1.1 peer on 127.0.0.1 (random port), so the real network client runs in
// tests. Records every request; answers with the queued replies in order, then the fallback.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                  // path and query, as sent
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";  // empty: no Content-Type header
        QByteArray body;
        bool hang = false;  // never answer
        int delayMs = 0;    // answer this much later
        bool drop = false;  // break the answer off after its first bytes (after the handler ran)
        // A reply without end: the head (with `rawHeaders`, "Name: value\r\n" each, and no
        // Content-Length of the server's own), the body, then `piece` over and over as fast as
        // the client takes it, up to `streamBytes` in all; then the connection closes.
        QByteArray rawHeaders;
        QByteArray piece;
        qint64 streamBytes = 0;
    };
    static Reply json(const QByteArray& body, int status = 200) { return Reply{status, "application/json", body, false}; }
    static Reply html(int status);
    static Reply hangingReply() { return Reply{200, {}, {}, true}; }
    static Reply dropped() {
        Reply r;
        r.drop = true;
        return r;
    }

    // Port 0: a free one.
    explicit FakeHttpServer(quint16 port = 0);
    quint16 port() const { return server_.serverPort(); }
    bool isListening() const { return server_.isListening(); }
    QString url(const QString& path = QString()) const;

    void enqueue(Reply reply) { script_.push_back(std::move(reply)); }
    void setFallback(Reply reply) { fallback_ = std::move(reply); }
    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Called for each request before it is answered.
    std::function<void(const Request&)> onRequest;
    // Answers the requests the script does not (before the fallback); nullopt passes on.
    std::function<std::optional<Reply>(const Request&)> handler;
    // Headers added to each reply, made from its request (a signature, say).
    std::function<QList<std::pair<QByteArray, QByteArray>>(const Request&, const Reply&)> replyHeaders;

private:
    void readFrom(QTcpSocket* socket);
    void stream(QTcpSocket* socket, const Reply& reply);

    QTcpServer server_;
    std::deque<Reply> script_;
    Reply fallback_;
    std::vector<Request> requests_;
};
