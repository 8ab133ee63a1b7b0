/*
 * Serves the branch hub's pre-order endpoints over HTTP. HubTcpServer accepts each connection,
 * refuses those over maxConnections and attaches a ConnectionWatch that peeks at arriving bytes
 * before the HTTP layer reads them. The watch cuts off heads over 16 KiB and bodies over
 * maxBodyBytes, and aborts idle sockets. handleRequest resets the watch for each request and
 * passes it to route. route matches method and path, checks the hub signature when the service
 * holds a key, checks the branch id, then calls the service's receivers or providers and replies.
 * The service's signal is queued so it fires after the reply is flushed.
 */
#include "services/network/local_hub_server.h"

#include <QDebug>
#include <QHttpServerRequest>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "services/network/hub_signature.h"
#include "services/network/local_network_service.h"
#include "support/app_error.h"
#include "support/clock.h"

namespace {

// Cap on a request's head; a connection that sends more than this without a blank line is aborted.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// Dynamic property under which each socket keeps its ConnectionWatch, read back by watchOf.
const char* const kWatchProperty = "kalvoroHubWatch";

// What one connection has sent of its current request, so a body over the limit is cut off
// before the HTTP layer buffers it.
class ConnectionWatch : public QObject {
public:
    // Parented to the socket, so it is destroyed with it; the idle timer is restarted by every
    // read and write, and if it ever fires the socket is aborted.
    ConnectionWatch(QTcpSocket* socket, qint64 maxBody, std::chrono::milliseconds idle)
        : QObject(socket), socket_(socket), maxBody_(maxBody) {
        idle_.setSingleShot(true);
        idle_.setInterval(idle);
        connect(&idle_, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle_.start();
        // Time spent sending a reply counts as activity, so writing a reply does not run down the
        // idle limit.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { idle_.start(); });
    }

    bool rejected() const { return rejected_; }
    // A request was handed on; what follows belongs to the next one.
    void nextRequest() {
        // Clears the head state so the next readyRead starts looking for a new blank line.
        head_.clear();
        headDone_ = false;
        bodySeen_ = 0;
    }

    // Runs before the HTTP layer reads the same bytes.
    void onReadyRead() {
        // Any arrival restarts the idle timer, even on a connection already cut off.
        idle_.start();
        if (rejected_) {
            // Drains what a cut-off connection keeps sending so none of it reaches the HTTP layer.
            socket_->readAll();
            return;
        }
        // peek leaves the bytes buffered, so the HTTP layer still reads them after this slot.
        const QByteArray chunk = socket_->peek(socket_->bytesAvailable());
        if (headDone_) {
            bodySeen_ += chunk.size();
            // Once the head is done every chunk counts as body; passing maxBody_ aborts without
            // any reply.
            if (bodySeen_ > maxBody_) cutOff(false);
            return;
        }
        head_ += chunk;
        // The head ends at the first blank line; until it arrives, chunks accumulate in head_.
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head_.size() > kMaxHeadBytes) cutOff(false);
            return;
        }
        headDone_ = true;
        // Bytes after the blank line are the body's start, e.g. a 200-byte head_ whose blank line
        // starts at 150 gives 200 - 154 = 46 body bytes.
        bodySeen_ = head_.size() - (end + 4);
        // A declared Content-Length over the cap is answered with 413 before any body is read.
        if (declaredLength(head_.left(end)) > maxBody_) {
            cutOff(true);
            return;
        }
        head_.clear();
        if (bodySeen_ > maxBody_) cutOff(false);
    }

private:
    // Value of the first Content-Length line, matched case-insensitively after trimming (which
    // also drops the trailing \r); 0 when there is none, and qint64 max when the value is not a
    // number, so an unreadable length is treated as too large.
    static qint64 declaredLength(const QByteArray& head) {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length") continue;
            bool ok = false;
            const qint64 n = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok ? n : std::numeric_limits<qint64>::max();
        }
        return 0;
    }

    // answer true sends a 413 and closes once it is written; false aborts at once. Either way
    // rejected_ stays set and later bytes are drained.
    void cutOff(bool answer) {
        rejected_ = true;
        socket_->readAll();  // the HTTP layer never sees this request
        if (answer) {
            socket_->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket_->disconnectFromHost();
        } else {
            socket_->abort();
        }
    }

    QTcpSocket* socket_;
    const qint64 maxBody_;
    QTimer idle_;
    QByteArray head_;
    bool headDone_ = false;
    // Body bytes seen for the current request, counted from the end of its head.
    qint64 bodySeen_ = 0;
    bool rejected_ = false;
};

// The watch set in incomingConnection; a socket without the property yields null.
ConnectionWatch* watchOf(QTcpSocket* socket) {
    return static_cast<ConnectionWatch*>(socket->property(kWatchProperty).value<QObject*>());
}

// Form decoding: '+' becomes a space before percent-decoding, so a literal plus must arrive as
// %2B.
QString queryDecode(QByteArray part) {
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// The query's pairs in order, decoded as form components ("+" is a space).
QList<std::pair<QString, QString>> queryPairs(const QUrl& url) {
    QList<std::pair<QString, QString>> out;
    // Taken fully encoded so an encoded '&' or '=' inside a value is not read as a separator.
    const QByteArray raw = url.query(QUrl::FullyEncoded).toUtf8();
    if (raw.isEmpty()) return out;
    for (const QByteArray& pair : raw.split('&')) {
        // Empty pieces from "&&" or a trailing '&' are skipped; a piece without '=' gives an empty
        // value.
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0) out.push_back({queryDecode(pair), QString()});
        else out.push_back({queryDecode(pair.left(eq)), queryDecode(pair.mid(eq + 1))});
    }
    return out;
}

// First value for the key, so later duplicates are ignored; nullopt when absent, which differs
// from an empty value.
std::optional<QString> firstValue(const QList<std::pair<QString, QString>>& pairs, const QString& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

Json decodeObject(const QByteArray& body) {
    // Bytes that are not valid UTF-8 throw instead of being decoded with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) throw AppError(QStringLiteral("FormatException: Invalid UTF-8 byte"));
    Json parsed = parseJson(text);
    // Arrays and scalars throw too, so callers can use find on the result.
    if (!parsed.is_object()) throw AppError(QStringLiteral("The body is not a JSON object"));
    return parsed;
}

// Renders the client's branchId for the mismatch text: a string as is, absent or null as "null",
// any other JSON dumped, e.g. the number 7 shows as 7.
QString branchText(const Json* value) {
    if (!value || value->is_null()) return QStringLiteral("null");
    if (value->is_string()) return qstr(value->get<std::string>());
    return dumpJson(*value);
}

using Status = QHttpServerResponder::StatusCode;

// With a hub key, a success carries the hub's signature, by which a terminal with a key knows
// that this hub holds the same one.
struct ReplySigning {
    QString key;
    // The request's X-Hub-Signature header, which the reply's signature is bound to.
    QByteArray requestHeader;
};

// With signing and a 200, the status line and headers are written one by one so X-Hub-Signature
// over the exact body bytes can be added; any other status, or no signing, goes out in one
// unsigned write. typed adds the JSON content type.
void replyJson(QHttpServerResponder& responder, Status status, const Json& body, bool typed,
               const ReplySigning* signing = nullptr) {
    const QByteArray bytes = dumpJson(body).toUtf8();
    if (signing && status == Status::Ok) {
        responder.writeStatusLine(status);
        if (typed) responder.writeHeader("Content-Type", "application/json; charset=utf-8");
        responder.writeHeader("X-Hub-Signature",
                              HubSignature::signReply(signing->key, signing->requestHeader, int(status), bytes));
        responder.writeHeader("Content-Length", QByteArray::number(bytes.size()));
        responder.writeBody(bytes);
        return;
    }
    if (typed) responder.write(bytes, {{"Content-Type", "application/json; charset=utf-8"}}, status);
    else responder.write(bytes, {}, status);
}

// Empty body and no headers, used for the 404 and 400 answers.
void replyEmpty(QHttpServerResponder& responder, Status status) { responder.write(QByteArray(), {}, status); }

}  // namespace

// Counts its connections and refuses those over the limit; each one gets its watch before
// the HTTP layer connects to it.
class HubTcpServer : public QTcpServer {
public:
    // The counter sits behind a shared_ptr so each socket's destroyed handler keeps it alive for
    // as long as that handler can run.
    HubTcpServer(LocalHubServer::Limits limits, QObject* parent)
        : QTcpServer(parent), limits_(limits), open_(std::make_shared<int>(0)) {}

    void dropAll() {
        // Connection sockets are made as children of this server, so findChildren reaches those
        // still parented here.
        for (QTcpSocket* socket : findChildren<QTcpSocket*>()) socket->abort();
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        // A descriptor that cannot be adopted is dropped without touching the count.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // At the limit, e.g. 32 open with the default of 32, the new socket is aborted and never
        // reaches the HTTP layer.
        if (*open_ >= limits_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++*open_;
        // The count drops when the socket is destroyed, not when it disconnects.
        connect(socket, &QObject::destroyed, [open = open_] { --*open; });
        auto* watch = new ConnectionWatch(socket, limits_.maxBodyBytes, limits_.idle);
        socket->setProperty(kWatchProperty, QVariant::fromValue<QObject*>(watch));
        // Connected before addPendingConnection, so the watch's slot runs ahead of any readyRead
        // slot the HTTP layer attaches later.
        connect(socket, &QTcpSocket::readyRead, watch, &ConnectionWatch::onReadyRead);
        addPendingConnection(socket);
    }

private:
    LocalHubServer::Limits limits_;
    std::shared_ptr<int> open_;
};

LocalHubServer::LocalHubServer(LocalNetworkService& service, QString branchId, Limits limits, QObject* parent)
    : QAbstractHttpServer(parent), service_(service), branchId_(std::move(branchId)),
      tcp_(new HubTcpServer(limits, this)) {}

// Destruction stops listening and aborts the connections first.
LocalHubServer::~LocalHubServer() { closeNow(); }

// The TCP server is bound to the HTTP layer only after listen succeeds; on failure the error text
// is returned and nothing is bound.
std::optional<QString> LocalHubServer::start(const QHostAddress& address, quint16 port) {
    if (!tcp_->listen(address, port)) return tcp_->errorString();
    bind(tcp_);
    return std::nullopt;
}

// 0 when not listening.
quint16 LocalHubServer::port() const { return tcp_->isListening() ? tcp_->serverPort() : 0; }

void LocalHubServer::closeNow() {
    tcp_->close();
    // Closing first means no new connection arrives while the open ones are aborted.
    tcp_->dropAll();
}

bool LocalHubServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (ConnectionWatch* watch = watchOf(socket)) {
        // A request on a cut-off connection gets no answer; returning true marks it handled.
        if (watch->rejected()) return true;
        watch->nextRequest();
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    // A HubRefusal answers with its own status and message, any other std::exception with 500 and
    // the error text; a failure while writing either answer is swallowed so nothing leaves this
    // method.
    try {
        route(request, responder);
    } catch (const HubRefusal& refusal) {
        try {
            replyJson(responder, Status(refusal.status()), Json{{"success", false}, {"message", str(refusal.message())}}, false);
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            replyJson(responder, Status::InternalServerError, Json{{"success", false}, {"error", str(errorText(e))}}, false);
        } catch (...) {
        }
    }
    // On the wire before any event it queued reaches a listener that may stop the hub.
    socket->flush();
    // Returning true keeps missingHandler out; route answers unknown paths with 404 itself.
    return true;
}

void LocalHubServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    replyEmpty(responder, Status::NotFound);
}

void LocalHubServer::route(const QHttpServerRequest& request, QHttpServerResponder& responder) {
    using Method = QHttpServerRequest::Method;
    const Method method = request.method();
    const QString path = request.url().path();
    // The order of these values matches kMethods below, which is indexed by them.
    enum class Route { newOrder, status, cancel, active, nextSequence, ping, statuses, none };
    Route which = Route::none;
    // Method and path must both match, e.g. GET /api/pre-order matches nothing and gets 404.
    if (method == Method::Post && path == QLatin1String("/api/pre-order")) which = Route::newOrder;
    else if (method == Method::Post && path == QLatin1String("/api/pre-order/status")) which = Route::status;
    else if (method == Method::Delete && path == QLatin1String("/api/pre-order")) which = Route::cancel;
    else if (method == Method::Get && path == QLatin1String("/api/pre-orders/active")) which = Route::active;
    else if (method == Method::Get && path == QLatin1String("/api/pre-orders/next-sequence")) which = Route::nextSequence;
    else if (method == Method::Get && path == QLatin1String("/api/ping")) which = Route::ping;
    else if (method == Method::Get && path == QLatin1String("/api/pre-orders/status")) which = Route::statuses;
    if (which == Route::none) {
        replyEmpty(responder, Status::NotFound);
        return;
    }

    // The key is checked before anything of the request is read. A signed request to a hub
    // without a key comes from a terminal with one: the two do not hold the same key.
    std::optional<ReplySigning> signing;
    if (service_.hubKey_.isEmpty() && !request.value("X-Hub-Signature").isEmpty()) {
        replyJson(responder, Status::Forbidden, Json{{"success", false}, {"message", "Hub key mismatch"}}, false);
        return;
    }
    if (!service_.hubKey_.isEmpty()) {
        // Indexed by Route, so the signed method is the one the route requires, e.g. Route::cancel
        // (2) is checked as DELETE.
        static const QByteArray kMethods[] = {"POST", "POST", "DELETE", "GET", "GET", "GET", "GET"};
        signing = ReplySigning{service_.hubKey_, request.value("X-Hub-Signature")};
        // Verified over the fully encoded path and query, the raw body and the clock's current
        // time; a stale, malformed or mismatched header is refused with 403 before the body is
        // parsed.
        const bool signedOk = HubSignature::checkRequest(
            service_.hubKey_, signing->requestHeader, kMethods[int(which)],
            HubSignature::pathAndQuery(request.url()), request.body(), Clock::instance().now().msecsSinceEpoch());
        if (!signedOk) {
            replyJson(responder, Status::Forbidden, Json{{"success", false}, {"message", "Hub key mismatch"}}, false);
            return;
        }
    }

    // Null without a key, so replies then go out unsigned.
    const ReplySigning* sign = signing ? &*signing : nullptr;

    // Answers 403 naming both this hub's branch id and the client's.
    auto mismatch = [&](const QString& client) {
        replyJson(responder, Status::Forbidden,
                  Json{{"success", false},
                       {"message", str(QStringLiteral("Branch mismatch. Hub: %1, Client: %2").arg(branchId_, client))}},
                  false);
    };
    // A change is kept by the receivers before the reply; its event reaches the listeners after
    // the reply is on its way.
    QPointer<LocalNetworkService> service(&service_);
    // Queues the signal on the service's thread; the QPointer skips it if the service is gone by
    // then.
    auto later = [service](auto emitIt) {
        QMetaObject::invokeMethod(
            service.data(), [service, emitIt] { if (service) emitIt(*service); }, Qt::QueuedConnection);
    };

    if (which == Route::newOrder || which == Route::status) {
        // POST routes carry branchId inside the JSON body; a body that is not a JSON object throws
        // to handleRequest.
        const Json body = decodeObject(request.body());
        const auto it = body.find("branchId");
        const Json* client = it == body.end() ? nullptr : &*it;
        // The branchId must be a string equal to this hub's; a number, null or absence is a
        // mismatch.
        if (!client || !client->is_string() || qstr(client->get<std::string>()) != branchId_) {
            mismatch(branchText(client));
            return;
        }
        if (which == Route::newOrder) {
            const auto order = body.find("order");
            if (order == body.end() || !order->is_object()) throw AppError(QStringLiteral("The order is missing"));
            PreOrder received = PreOrder::fromMapWithItems(*order);
            const auto id = order->find("id");
            // The order's id is echoed back as sent, null when absent.
            const Json idValue = id == order->end() ? Json(nullptr) : *id;
            // The receiver runs before the reply, so its change is in place when the client hears
            // success.
            if (service_.orderReceiver) service_.orderReceiver(received);
            later([received](LocalNetworkService& s) { emit s.onNewOrderReceived(received); });
            replyJson(responder, Status::Ok, Json{{"success", true}, {"id", idValue}}, true, sign);
        } else {
            // barcode and status are kept as sent, null when absent; the receiver gets them only
            // when both are strings, while the event carries them in any case.
            const Json update{{"barcode", body.contains("barcode") ? body["barcode"] : Json(nullptr)},
                              {"status", body.contains("status") ? body["status"] : Json(nullptr)}};
            if (service_.statusReceiver && update["barcode"].is_string() && update["status"].is_string())
                service_.statusReceiver(qstr(update["barcode"].get<std::string>()), qstr(update["status"].get<std::string>()));
            later([update](LocalNetworkService& s) { emit s.onOrderStatusUpdateReceived(update); });
            replyJson(responder, Status::Ok, Json{{"success", true}}, false, sign);
        }
        return;
    }

    // GET and DELETE routes take branchId from the query; only its first occurrence counts.
    const auto query = queryPairs(request.url());
    const auto client = firstValue(query, QStringLiteral("branchId"));
    if (!client || *client != branchId_) {
        // A missing branchId shows as "null" in the mismatch text.
        mismatch(client.value_or(QStringLiteral("null")));
        return;
    }
    switch (which) {
    case Route::cancel: {
        const auto barcode = firstValue(query, QStringLiteral("barcode"));
        // No barcode key gives 400; an empty "barcode=" still passes as an empty string.
        if (!barcode) {
            replyEmpty(responder, Status::BadRequest);
            return;
        }
        const QString number = *barcode;
        if (service_.cancellationReceiver) service_.cancellationReceiver(number);
        later([number](LocalNetworkService& s) { emit s.onOrderCancelledReceived(number); });
        replyJson(responder, Status::Ok, Json{{"success", true}}, false, sign);
        return;
    }
    case Route::active: {
        Json orders = Json::array();
        // Without a provider the list is empty rather than an error.
        if (service_.activeOrdersProvider)
            for (const PreOrder& order : service_.activeOrdersProvider()) orders.push_back(order.toNetworkMap());
        replyJson(responder, Status::Ok, Json{{"success", true}, {"orders", std::move(orders)}}, true, sign);
        return;
    }
    case Route::nextSequence: {
        QString sequence;
        if (service_.nextSequenceProvider) sequence = service_.nextSequenceProvider();
        // A null text, from no provider or a provider returning a null QString, falls back to
        // A001; an empty non-null text is sent as is.
        if (sequence.isNull()) sequence = QStringLiteral("A001");
        replyJson(responder, Status::Ok, Json{{"success", true}, {"sequence", str(sequence)}}, true, sign);
        return;
    }
    case Route::ping:
        replyJson(responder, Status::Ok, Json{{"success", true}, {"message", "Hub Online"}}, false, sign);
        return;
    case Route::statuses: {
        QStringList barcodes;
        // Every barcodes pair counts, e.g. "?barcodes=X&barcodes=Y" asks for both.
        for (const auto& [k, v] : query)
            if (k == QLatin1String("barcodes")) barcodes << v;
        if (barcodes.isEmpty()) {
            replyEmpty(responder, Status::BadRequest);
            return;
        }
        Json statuses = Json::object();
        if (service_.orderStatusesProvider) {
            const auto found = service_.orderStatusesProvider(barcodes);
            // Only what the provider returns is listed, so barcodes it leaves out are absent from
            // the map.
            for (auto it = found.cbegin(); it != found.cend(); ++it) statuses[str(it.key())] = str(it.value());
        }
        replyJson(responder, Status::Ok, Json{{"success", true}, {"statuses", std::move(statuses)}}, true, sign);
        return;
    }
    default:
        replyEmpty(responder, Status::NotFound);
        return;
    }
}
