/*
 * Runs this terminal's side of the branch ordering link: as hub, it starts a LocalHubServer and a
 * timer that broadcasts signed UDP announcements; as client, it listens for those announcements,
 * pings each announced address, and sends signed HTTP requests to the adopted hub. One UDP socket
 * is shared by the announcer and the discovery listener, so starting either closes the other.
 * mainTerminalIp_ is set by testConnection or by a successful probe and read by every client call.
 * hubKey_ signs requests and announcements and checks replies. keyRefusedBy_ records the last host
 * whose answer showed a key mismatch.
 */
#include "services/network/local_network_service.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "services/database/database_service.h"
#include "services/network/hub_signature.h"
#include "services/network/local_hub_server.h"
#include "support/app_error.h"
#include "support/async.h"
#include "support/clock.h"
#include "support/task_limit.h"

namespace {
// A function-local static, so the pointer exists on first use. instance() fills it lazily;
// setInstance replaces it, and after a null set the next instance() builds a default service
// again.
std::shared_ptr<LocalNetworkService>& current() {
    static std::shared_ptr<LocalNetworkService> s;
    return s;
}

// The same text is sent as "type", required by readAnnouncements, and fed into the announcement
// signature, so sender and listener must agree on it.
const QString kAnnounceType = QStringLiteral("HUB_ANNOUNCE");
const QString kIpUnknown = QStringLiteral("Main Terminal IP unknown");

// Parses through HttpClient with this text as the error. A body that is not a JSON object
// therefore throws inside the callers' try blocks instead of reaching them as a non-object.
Json decodeObject(const QByteArray& body) {
    return HttpClient::decodeObject(body, QStringLiteral("FormatException: The reply is not a JSON object"));
}

// True only for a present key holding the JSON boolean true; the string "true" or the number 1
// both give false.
bool isTrue(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// The hub's answer to a request whose signature it does not accept.
bool isKeyRefusal(const QByteArray& body) {
    // A parse failure counts as no refusal, so a 403 with a non-JSON body never marks the host in
    // keyRefusedBy.
    try {
        const Json reply = parseJson(body);
        const auto message = reply.find("message");
        return reply.is_object() && message != reply.end() && message->is_string() &&
               message->get<std::string>() == "Hub key mismatch";
    } catch (const std::exception&) {
        return false;
    }
}

// "Hub error (<status>): <message>" of a decoded reply that is not a 200.
AppError hubError(int status, const Json& reply) {
    QString message = QStringLiteral("Request failed");
    // "message" is tried before "error", and the first present non-null one wins; a non-string
    // value is dumped as JSON text. With neither, the text stays "Request failed", e.g. status 500
    // with {} gives "Hub error (500): Request failed".
    for (const char* key : {"message", "error"}) {
        const auto it = reply.find(key);
        if (it != reply.end() && !it->is_null()) {
            message = it->is_string() ? qstr(it->get<std::string>()) : dumpJson(*it);
            break;
        }
    }
    return AppError(QStringLiteral("Hub error (%1): %2").arg(status).arg(message));
}
}  // namespace

LocalNetworkService::Config LocalNetworkService::defaultConfig() {
    Config config;
    // Only a non-empty value that parses as a host address replaces the broadcast default; an
    // unparsable value is ignored without a log.
    const QByteArray announce = qgetenv("KALVORO_HUB_ANNOUNCE_ADDRESS");
    if (!announce.isEmpty()) {
        const QHostAddress address(QString::fromLatin1(announce));
        if (!address.isNull()) config.announceAddress = address;
    }
    return config;
}

LocalNetworkService::LocalNetworkService() : LocalNetworkService(defaultConfig()) {}

// announce is connected to the timer once here; startServer only starts the timer. since_ starts
// now, so probedAt_ stamps are monotonic milliseconds since construction.
LocalNetworkService::LocalNetworkService(Config config) : config_(std::move(config)), http_(this) {
    connect(&announceTimer_, &QTimer::timeout, this, &LocalNetworkService::announce);
    since_.start();
}

// The server is closed and deleted at once rather than with deleteLater. The UDP socket is a child
// of this object and is destroyed along with it.
LocalNetworkService::~LocalNetworkService() {
    announceTimer_.stop();
    if (server_) {
        server_->closeNow();
        delete server_;
    }
}

LocalNetworkService& LocalNetworkService::instance() {
    auto& s = current();
    // Builds a default-config service only when none is set, including after setInstance(nullptr).
    if (!s) s = std::make_shared<LocalNetworkService>();
    return *s;
}

void LocalNetworkService::setInstance(std::shared_ptr<LocalNetworkService> service) { current() = std::move(service); }

// With hubPort 0 the server binds a free port, and this reports the real one.
quint16 LocalNetworkService::hubListeningPort() const { return server_ ? server_->port() : 0; }

quint16 LocalNetworkService::discoveryListeningPort() const {
    // The socket also exists while announcing. discovering_ keeps this at 0 then, because that
    // socket sits on the announcer's free port.
    return udpSocket_ && discovering_ ? udpSocket_->localPort() : 0;
}

void LocalNetworkService::closeUdpSocket() {
    // deleteLater keeps the socket alive until control returns to the event loop, so a readyRead
    // of this socket still being handled higher up the stack does not touch freed memory.
    // discovering_ is reset, so discoveryListeningPort reports 0.
    if (!udpSocket_) return;
    udpSocket_->close();
    udpSocket_->deleteLater();
    udpSocket_ = nullptr;
    discovering_ = false;
}

// ---- The hub ----

void LocalNetworkService::startServer(const QString& branchId) {
    // A second call while running does nothing, even with a different branch id.
    if (serverRunning_) return;
    LocalHubServer::Limits limits;
    limits.maxBodyBytes = config_.maxBodyBytes;
    limits.maxConnections = config_.maxConnections;
    limits.maxPerAddress = config_.maxConnectionsPerAddress;
    limits.idle = config_.idleLimit;
    limits.request = config_.requestLimit;
    // The server gets this service by reference, and as a friend reaches its private members such
    // as rememberServed. Its limits are copied from config_ just above.
    auto* server = new LocalHubServer(*this, branchId, limits, this);
    // On failure the server is deleted and no state changes, so isServerRunning stays false and no
    // announcer starts.
    if (const auto error = server->start(config_.bindAddress, config_.hubPort)) {
        qDebug().noquote() << QStringLiteral("Failed to start Local Hub: %1").arg(*error);
        delete server;
        return;
    }
    server_ = server;
    serverRunning_ = true;
    // hubBranchId_ is what announcements carry. branchId_ is set as well, so this terminal's own
    // fetches use the same branch.
    hubBranchId_ = branchId;
    branchId_ = branchId;
    qDebug().noquote() << QStringLiteral("Local HTTP Hub started on port %1").arg(server->port());

    // The announcer: its own socket on a free port; the hub runs on without it if that fails.
    closeUdpSocket();
    // Sent from the address the hub listens on, which the announcement names.
    auto* socket = new QUdpSocket(this);
    // Port 0 lets the system pick a free port. Any discovery socket was closed just above, so
    // running the hub ends discovery. If this bind fails, the hub keeps serving but nothing is
    // announced and the timer never starts.
    if (!socket->bind(config_.bindAddress, 0)) {
        qDebug().noquote() << QStringLiteral("Failed to bind UDP socket for heartbeat: %1").arg(socket->errorString());
        delete socket;
        return;
    }
    udpSocket_ = socket;
    // QTimer fires only after one full period, so the first announcement goes out announcePeriod
    // after the start, not at once.
    announceTimer_.start(config_.announcePeriod);
}

// The three fields first; with a key, the time and the hub's address follow under its signature,
// so an announcement passed on from another host, or kept and sent again later, is not taken.
void LocalNetworkService::announce() {
    // Covers a stopped hub and a socket taken over by startDiscovery, which closes the announcer
    // without stopping this timer.
    if (!serverRunning_ || !udpSocket_) {
        announceTimer_.stop();
        return;
    }
    // Uses the server's actual port, which differs from config_.hubPort when that is 0.
    const qint64 port = server_ ? server_->port() : config_.hubPort;
    // One time stamp is shared by every target in this round.
    const qint64 time = Clock::instance().now().msecsSinceEpoch();
    for (const auto& [target, address] : announceTargets()) {
        // A fresh message is built per target because the named address, and therefore the
        // signature over type, branch, port, time and address, differs per network.
        Json message{{"type", str(kAnnounceType)}, {"branchId", str(hubBranchId_)}, {"port", port}};
        if (!hubKey_.isEmpty()) {
            message["time"] = time;
            message["address"] = str(address);
            message["sig"] = str(QString::fromLatin1(
                HubSignature::signAnnouncement(hubKey_, kAnnounceType, hubBranchId_, port, time, address)));
        }
        const QByteArray bytes = dumpJson(message).toUtf8();
        // A failed send is logged and the loop goes on to the remaining targets.
        if (udpSocket_->writeDatagram(bytes, target, config_.discoveryPort) < 0)
            qDebug().noquote() << QStringLiteral("UDP Heartbeat error: %1").arg(udpSocket_->errorString());
    }
}

QList<std::pair<QHostAddress, QString>> LocalNetworkService::announceTargets() const {
    QList<std::pair<QHostAddress, QString>> out;
    const QHostAddress& to = config_.announceAddress;
    // True when the hub is bound to one specific address rather than to either "any" address.
    const bool boundToOne = config_.bindAddress != QHostAddress(QHostAddress::AnyIPv4) &&
                            config_.bindAddress != QHostAddress(QHostAddress::Any);
    QList<QNetworkAddressEntry> entries;
    // Keeps only IPv4 addresses of interfaces that are up, running and not loopback.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) entries << entry;
    }
    // A broadcast goes to each network the hub is on, naming the hub's address there.
    if (to == QHostAddress(QHostAddress::Broadcast)) {
        // Entries without a broadcast address are skipped. When bound to one address, only the
        // entry holding that address is used.
        for (const QNetworkAddressEntry& entry : entries)
            if (!entry.broadcast().isNull() && (!boundToOne || entry.ip() == config_.bindAddress))
                out.push_back({entry.broadcast(), entry.ip().toString()});
        return out;
    }
    QString address;
    if (boundToOne) address = config_.bindAddress.toString();
    else if (to.isLoopback()) address = QStringLiteral("127.0.0.1");
    else
        for (const QNetworkAddressEntry& entry : entries)
            if (to.isInSubnet(entry.ip(), entry.prefixLength())) address = entry.ip().toString();
    // Falls back to the first interface address. With no usable interface and no other choice, the
    // list stays empty and nothing is sent.
    if (address.isEmpty() && !entries.isEmpty()) address = entries.first().ip().toString();
    if (!address.isEmpty()) out.push_back({to, address});
    return out;
}

// The entry expires at signedAtMs + kMaxAgeMs, the same age bound readAnnouncements applies to
// announcement times.
bool LocalNetworkService::rememberServed(const QByteArray& signature, qint64 signedAtMs, qint64 nowMs) {
    // Kept in the store: a restart of the program must not make a caught request new again.
    return DatabaseService::instance().keepServedHubRequest(signature, signedAtMs + HubSignature::kMaxAgeMs, nowMs);
}

// Uses deleteLater, unlike the destructor, since the event loop keeps running afterwards.
// closeUdpSocket also ends discovery if that is what holds the socket.
void LocalNetworkService::stopServer() {
    if (server_) {
        server_->closeNow();
        server_->deleteLater();
        server_ = nullptr;
    }
    closeUdpSocket();
    announceTimer_.stop();
    serverRunning_ = false;
}

// ---- Discovery ----

void LocalNetworkService::startDiscovery(const QString& branchId) {
    // Closes the announcer if the hub runs. The hub keeps serving, and announce stops its timer on
    // the next tick. branchId_ is set even when the bind below fails.
    closeUdpSocket();
    branchId_ = branchId;
    auto* socket = new QUdpSocket(this);
    // ShareAddress with ReuseAddressHint lets other sockets on the same host bind the discovery
    // port too.
    if (!socket->bind(config_.bindAddress, config_.discoveryPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qDebug().noquote() << QStringLiteral("Discovery failed to start: %1").arg(socket->errorString());
        delete socket;
        return;
    }
    udpSocket_ = socket;
    discoveryBranchId_ = branchId;
    discovering_ = true;
    // Connected only after a successful bind, so a failed start leaves no listener.
    connect(socket, &QUdpSocket::readyRead, this, &LocalNetworkService::readAnnouncements);
}

void LocalNetworkService::readAnnouncements() {
    QUdpSocket* socket = udpSocket_;
    // The socket is re-checked on every pass, so reading stops if the socket was closed or
    // replaced while datagrams were handled.
    while (socket && socket == udpSocket_ && socket->hasPendingDatagrams()) {
        // pendingDatagramSize can be negative; it is clamped to 0, and a failed read skips the
        // datagram.
        QByteArray datagram(int(std::max<qint64>(socket->pendingDatagramSize(), 0)), Qt::Uninitialized);
        QHostAddress sender;
        if (socket->readDatagram(datagram.data(), datagram.size(), &sender) < 0) continue;
        Json message;
        try {
            message = parseJson(datagram);
        } catch (const std::exception&) {
            continue;
        }
        if (!message.is_object()) continue;
        const auto type = message.find("type");
        const auto branch = message.find("branchId");
        // Both the type and the branch id must match exactly; announcements of other branches are
        // ignored.
        if (type == message.end() || !type->is_string() || qstr(type->get<std::string>()) != kAnnounceType) continue;
        if (branch == message.end() || !branch->is_string() || qstr(branch->get<std::string>()) != discoveryBranchId_)
            continue;
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        const QString address = isV4 ? QHostAddress(v4).toString() : sender.toString();
        // Signed under this terminal's key, it must come from the address it names and be fresh:
        // else it is an old or passed-on copy and says nothing about where the hub is.
        bool vouched = false;
        // A message without a key, without all four fields, or with a non-matching signature is
        // not dropped; it is only probed unvouched. A matching signature with a different address,
        // or a time more than kMaxAgeMs in the past or future, drops the datagram.
        if (!hubKey_.isEmpty()) {
            const auto port = message.find("port");
            const auto time = message.find("time");
            const auto named = message.find("address");
            const auto sig = message.find("sig");
            if (port != message.end() && port->is_number_integer() && time != message.end() &&
                time->is_number_integer() && named != message.end() && named->is_string() && sig != message.end() &&
                sig->is_string()) {
                const QString namedAddress = qstr(named->get<std::string>());
                const QByteArray expected = HubSignature::signAnnouncement(
                    hubKey_, kAnnounceType, discoveryBranchId_, port->get<qint64>(), time->get<qint64>(), namedAddress);
                if (HubSignature::sameText(QByteArray::fromStdString(sig->get<std::string>()), expected)) {
                    const qint64 age = Clock::instance().now().msecsSinceEpoch() - time->get<qint64>();
                    if (namedAddress != address || age > HubSignature::kMaxAgeMs || -age > HubSignature::kMaxAgeMs)
                        continue;
                    vouched = true;
                }
            }
        }
        // The hub already adopted is not probed again.
        if (address == mainTerminalIp_) continue;
        // Started detached; the gating on concurrent pings and probeGap happens inside
        // probeAnnounced.
        startDetached(probeAnnounced(address, vouched));
    }
}

// Whatever the announcement says, only a hub that answers a signed ping under the key is taken;
// one that refuses the key (or this terminal's lack of one) is named instead.
QCoro::Task<> LocalNetworkService::probeAnnounced(QString address, bool vouched) {
    const qint64 now = since_.elapsed();
    const auto last = probedAt_.constFind(address);
    // Slot 0 is for vouched pings, slot 1 for others, so an unvouched ping under way never holds
    // back a vouched one. Example: probeGap 10000, last ping at 5000, now 12000: 7000 < 10000, so
    // it is skipped.
    if (probing_[vouched ? 0 : 1] || (last != probedAt_.cend() && now - last.value() < config_.probeGap.count())) co_return;
    probing_[vouched ? 0 : 1] = true;
    // Stamped before the ping, so a failed ping also waits out the gap.
    probedAt_.insert(address, now);
    // The QPointer shows whether the service was destroyed while the ping was awaited.
    QPointer<LocalNetworkService> self(this);
    bool answered = false;
    try {
        QList<std::pair<QString, QString>> query = {{QStringLiteral("branchId"), discoveryBranchId_}};
        QCoro::Task<HubReply> pending = hubRequest(QByteArrayLiteral("GET"), address, QStringLiteral("/api/ping"),
                                                   std::move(query), QByteArray(), config_.testConnectLimit);
        // hubRequest updates keyRefusedBy itself. Its exceptions (timeout, key mismatch,
        // non-object body) all simply leave answered false.
        const HubReply reply = co_await std::move(pending);
        answered = reply.status == 200 && isTrue(decodeObject(reply.body), "success");
    } catch (const std::exception&) {
    }
    // After destruction no member is touched, not even the probing_ flag.
    if (!self) co_return;
    probing_[vouched ? 0 : 1] = false;
    // The address is adopted and the signal emitted only on a change.
    if (!answered || address == mainTerminalIp_) co_return;
    mainTerminalIp_ = address;
    qDebug().noquote() << QStringLiteral("Main Terminal discovered at %1").arg(address);
    emit mainTerminalDiscovery(address);
}

void LocalNetworkService::setKeyRefusedBy(const QString& address) {
    // The signal fires only when the value changes.
    if (address == keyRefusedBy_) return;
    keyRefusedBy_ = address;
    emit keyRefusedByChanged();
}

// ---- The client ----

QUrl LocalNetworkService::hubUrl(const QString& host, const QString& path,
                                 const QList<std::pair<QString, QString>>& query) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    // The port always comes from config_.hubPort.
    url.setPort(config_.hubPort);
    url.setPath(path);
    if (!query.isEmpty()) {
        QString text;
        // Each key and value is percent-encoded on its own and joined with '&', and StrictMode
        // keeps that encoding. Repeated keys survive, e.g. {"barcodes","A 1"} twice gives
        // "barcodes=A%201&barcodes=A%201".
        for (const auto& [key, value] : query) {
            if (!text.isEmpty()) text += QLatin1Char('&');
            text += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                    QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(text, QUrl::StrictMode);
    }
    return url;
}

QCoro::Task<LocalNetworkService::HubReply> LocalNetworkService::hubRequest(QByteArray method, QString host, QString path,
                                                                           QList<std::pair<QString, QString>> query,
                                                                           QByteArray body,
                                                                           std::chrono::milliseconds connectLimit) {
    const QUrl url = hubUrl(host, path, query);
    // For example an empty host, or one QUrl rejects, throws before any connection is made.
    if (!url.isValid() || url.host().isEmpty())
        throw AppError(QStringLiteral("SocketException: Invalid hub address %1").arg(host));
    HttpClient::Request request;
    request.method = method;
    request.url = url;
    request.body = body;
    if (method == "POST") request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // The key is copied, so a setHubKey during the await does not change which key checks the
    // reply.
    const QString key = hubKey_;
    QByteArray signature;
    if (!key.isEmpty()) {
        // Signs method, path with query, current time, a fresh nonce and the body. The signature
        // is kept so checkReply can tie the reply to this exact request.
        signature = HubSignature::signRequest(key, method, HubSignature::pathAndQuery(url),
                                              Clock::instance().now().msecsSinceEpoch(), HubSignature::newNonce(), body);
        request.headers.append({QByteArrayLiteral("X-Hub-Signature"), signature});
    }
    // The connection has its own bound; a hub that connects and never answers is cut off at
    // the call's overall bound. The reply is cut off at the cap as it arrives.
    request.connectLimit = connectLimit;
    request.limit = config_.callLimit;
    request.maxBytes = config_.maxReplyBytes;
    HttpClient::Reply reply;
    std::optional<AppError> failure;
    try {
        reply = co_await http_.send(std::move(request));
    } catch (const HttpError& e) {
        // Each HttpError kind is mapped to the message prefixes the callers expect and thrown
        // after the catch; exceptions of other types pass through unchanged.
        switch (e.kind()) {
        case HttpError::Kind::ConnectTimeout:
            failure = AppError(QStringLiteral("TimeoutException: No connection to %1 within %2").arg(host, limitText(connectLimit)));
            break;
        case HttpError::Kind::Timeout:
            failure = AppError(QStringLiteral("TimeoutException: No reply from %1 within %2").arg(host, limitText(config_.callLimit)));
            break;
        case HttpError::Kind::TooLarge:
            failure = AppError(QStringLiteral("Hub error: the reply from %1 is over %2")
                                   .arg(host, HttpClient::sizeText(config_.maxReplyBytes)));
            break;
        default: failure = AppError(QStringLiteral("SocketException: ") + e.message());
        }
    }
    if (failure) throw *failure;
    HubReply out{reply.status, std::move(reply.body)};
    // A success from a hub that cannot sign it under this terminal's key comes from a hub without
    // that key: refused like the hub refuses a terminal without its key. Without a key nothing
    // the terminal hears is the hub's.
    const bool unproven = out.status / 100 == 2 &&
                          (key.isEmpty() ||
                           !HubSignature::checkReply(key, reply.header("X-Hub-Signature"), signature, out.status, out.body));
    if (unproven || (out.status == 403 && isKeyRefusal(out.body))) setKeyRefusedBy(host);
    else if (keyRefusedBy_ == host) setKeyRefusedBy(QString());
    if (unproven)
        throw AppError(key.isEmpty() ? QStringLiteral("Hub key mismatch: this terminal has no hub key")
                                     : QStringLiteral("Hub key mismatch: the hub at %1 does not hold this terminal's key").arg(host));
    co_return out;
}

QCoro::Task<bool> LocalNetworkService::testConnection(QString address) {
    try {
        const QByteArray method("GET");
        // Uses branchId_ and the shorter testConnectLimit. A success adopts the address directly,
        // without emitting mainTerminalDiscovery.
        QList<std::pair<QString, QString>> query = {{QStringLiteral("branchId"), branchId_}};
        QCoro::Task<HubReply> pending = hubRequest(method, address, QStringLiteral("/api/ping"), std::move(query), QByteArray(), config_.testConnectLimit);
        const HubReply reply = co_await std::move(pending);
        const Json body = decodeObject(reply.body);
        if (reply.status == 200 && isTrue(body, "success")) {
            mainTerminalIp_ = address;
            co_return true;
        }
        co_return false;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Connection test failed for %1: %2").arg(address, errorText(e));
        co_return false;
    }
}

QCoro::Task<bool> LocalNetworkService::sendPreOrderToMain(PreOrder order, QString branchId) {
    const QString host = mainTerminalIp_;
    // Unlike the other calls, a missing hub address gives false here instead of throwing.
    if (host.isEmpty()) {
        qDebug().noquote() << "Cannot send order: Main Terminal IP unknown";
        co_return false;
    }
    try {
        const Json payload{{"branchId", str(branchId)}, {"order", order.toNetworkMap()}};
        const QByteArray method("POST");
        QList<std::pair<QString, QString>> query;
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-order"), std::move(query), dumpJson(payload).toUtf8(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        const Json body = decodeObject(reply.body);
        // A non-200 throws the hub's message; a 200 whose "success" is not true gives false. Every
        // failure is logged and rethrown.
        if (reply.status != 200) throw hubError(reply.status, body);
        co_return isTrue(body, "success");
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error sending order to Main Terminal: %1").arg(errorText(e));
        throw;
    }
}

QCoro::Task<bool> LocalNetworkService::updatePreOrderStatusOnMain(QString orderNumber, QString status, QString branchId) {
    const QString host = mainTerminalIp_;
    if (host.isEmpty()) throw AppError(kIpUnknown);
    try {
        const Json payload{{"barcode", str(orderNumber)}, {"status", str(status)}, {"branchId", str(branchId)}};
        const QByteArray method("POST");
        QList<std::pair<QString, QString>> query;
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-order/status"), std::move(query), dumpJson(payload).toUtf8(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        // Any 200 counts as accepted; its body is not read.
        if (reply.status == 200) co_return true;
        throw hubError(reply.status, decodeObject(reply.body));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error updating order status on Main Terminal: %1").arg(errorText(e));
        throw;
    }
}

QCoro::Task<bool> LocalNetworkService::cancelPreOrderOnMain(QString orderNumber, QString branchId) {
    const QString host = mainTerminalIp_;
    if (host.isEmpty()) throw AppError(kIpUnknown);
    try {
        const QByteArray method("DELETE");
        // DELETE carries its data in the query, with no body and so no Content-Type header.
        QList<std::pair<QString, QString>> query = {{QStringLiteral("barcode"), orderNumber}, {QStringLiteral("branchId"), branchId}};
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-order"), std::move(query), QByteArray(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        if (reply.status == 200) co_return true;
        throw hubError(reply.status, decodeObject(reply.body));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error cancelling order on Main Terminal: %1").arg(errorText(e));
        throw;
    }
}

QCoro::Task<QList<PreOrder>> LocalNetworkService::fetchActivePreOrders() {
    const QString host = mainTerminalIp_;
    QList<PreOrder> orders;
    if (host.isEmpty()) co_return orders;
    try {
        const QByteArray method("GET");
        QList<std::pair<QString, QString>> query = {{QStringLiteral("branchId"), branchId_}};
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-orders/active"), std::move(query), QByteArray(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        // Returns an empty list for a non-200, for "success" not true, or for "orders" missing or
        // null. A non-list "orders", or an exception while converting any one entry, also ends in
        // an empty list via the catch.
        if (reply.status != 200) co_return orders;
        const Json body = decodeObject(reply.body);
        const auto list = body.find("orders");
        if (!isTrue(body, "success") || list == body.end() || list->is_null()) co_return orders;
        if (!list->is_array()) throw AppError(QStringLiteral("Type error: \"orders\" must be a list"));
        for (const Json& entry : *list) orders.push_back(PreOrder::fromMapWithItems(entry));
        co_return orders;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error fetching active pre-orders: %1").arg(errorText(e));
        co_return QList<PreOrder>();
    }
}

QCoro::Task<std::optional<QString>> LocalNetworkService::fetchNextOrderSequence() {
    const QString host = mainTerminalIp_;
    if (host.isEmpty()) co_return std::nullopt;
    try {
        const QByteArray method("GET");
        QList<std::pair<QString, QString>> query = {{QStringLiteral("branchId"), branchId_}};
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-orders/next-sequence"), std::move(query), QByteArray(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        // Same pattern as the active-orders fetch: a missing or null "sequence" gives none, and a
        // non-text one throws into the catch, which also gives none.
        if (reply.status != 200) co_return std::nullopt;
        const Json body = decodeObject(reply.body);
        const auto sequence = body.find("sequence");
        if (!isTrue(body, "success") || sequence == body.end() || sequence->is_null()) co_return std::nullopt;
        if (!sequence->is_string()) throw AppError(QStringLiteral("Type error: \"sequence\" must be a text"));
        co_return qstr(sequence->get<std::string>());
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error fetching next order sequence: %1").arg(errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QMap<QString, QString>>> LocalNetworkService::fetchOrderStatuses(QStringList orderNumbers) {
    const QString host = mainTerminalIp_;
    // An empty list returns none without making any request.
    if (host.isEmpty() || orderNumbers.isEmpty()) co_return std::nullopt;
    try {
        const QByteArray method("GET");
        QList<std::pair<QString, QString>> query = {{QStringLiteral("branchId"), branchId_}};
        // One "barcodes" parameter is added per number, so the query repeats that key.
        for (const QString& number : orderNumbers) query.push_back({QStringLiteral("barcodes"), number});
        QCoro::Task<HubReply> pending = hubRequest(method, host, QStringLiteral("/api/pre-orders/status"), std::move(query), QByteArray(), config_.connectLimit);
        const HubReply reply = co_await std::move(pending);
        if (reply.status != 200) co_return std::nullopt;
        const Json body = decodeObject(reply.body);
        const auto statuses = body.find("statuses");
        if (!isTrue(body, "success") || statuses == body.end() || !statuses->is_object()) co_return std::nullopt;
        QMap<QString, QString> out;
        // Non-string values are skipped, so those orders are simply absent from the map.
        for (auto it = statuses->begin(); it != statuses->end(); ++it)
            if (it->is_string()) out.insert(qstr(it.key()), qstr(it->get<std::string>()));
        co_return out;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error fetching order statuses: %1").arg(errorText(e));
        co_return std::nullopt;
    }
}
