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
        // A body written piece by piece as the peer takes it, never held whole: piece(offset)
        // gives the bytes from offset on (an empty piece ends the body). size is announced as
        // Content-Length; negative: none, the body ends when the connection closes.
        std::function<QByteArray(qint64 offset)> piece;
        qint64 size = -1;
        int pauseMs = 0;  // between pieces: a reply that trickles in
    };
    static Reply json(const QByteArray& body, int status = 200) {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }
    static Reply html(int status);
    static Reply hangingReply() {
        Reply r;
        r.contentType.clear();
        r.hang = true;
        return r;
    }
    // `size` bytes of `fill`, in pieces of 64 KB; announced or not.
    static Reply filler(qint64 size, bool announced, char fill = ' ');
    // The body one byte at a time, pauseMs apart.
    static Reply trickle(const QByteArray& body, int pauseMs);
    // A file's bytes, as they are read from the disk.
    static Reply file(const QString& path, const QByteArray& contentType = "application/json");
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

private:
    void readFrom(QTcpSocket* socket);
    void stream(QTcpSocket* socket, const Reply& reply);

    QTcpServer server_;
    std::deque<Reply> script_;
    Reply fallback_;
    std::vector<Request> requests_;
};
