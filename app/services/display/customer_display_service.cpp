/*
 * Runs a loopback TCP server that customer-display processes connect to, keeps the last state the
 * till sent them, and launches a display process when none is connected. All state lives in one
 * function-static Link used from the UI thread: the server, the attached sockets, the cached
 * state, two timers and a generation counter. Each update method writes its part into the cache
 * and then broadcasts one JSON line, {"method", "data"} followed by LF, to every display. A newly
 * accepted display first receives the whole cache as "syncState". Launches go through
 * launchDisplayProcess(), which requires a second monitor unless forced.
 */
#include "services/display/customer_display_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/monitor_source.h"
#include "platform/process_starter.h"
#include "platform/socket_owner.h"
#include "services/display/json_line_reader.h"
#include "support/async.h"

namespace {
struct Link {
    // The port asked for. port() reports the bound port once listening, which differs when this is
    // 0 and the system picks one.
    quint16 port = CustomerDisplayService::kDefaultPort;
    CustomerDisplayService::Timing timing;
    // A QPointer, so a server deleted elsewhere reads as null instead of dangling.
    QPointer<QTcpServer> server;
    bool isServerRunning = false;
    // Held as the base class: a socket destroyed while connected says disconnected from the
    // base destructor, when it is no longer a QTcpSocket.
    QList<QPointer<QAbstractSocket>> clients;
    // Merged state sent to new displays. Keys exist once an update method has set them, and
    // syncStateData() fills the missing ones with defaults.
    Json cache = Json::object();
    Json lastWeightData;  // null until the first reading
    QTimer* healthCheckTimer = nullptr;
    QTimer* relaunchTimer = nullptr;
    int generation = 0;  // a reset ends the waits begun before it
    bool refusing = false;  // said that the displays are full, until one leaves
};

// Built on first call, and every static method shares this one instance.
Link& link() {
    static Link l;
    return l;
}

// Timers live as long as the process; created on first use, on the UI thread.
QTimer* timer(QTimer*& slot) {
    if (!slot) slot = new QTimer;
    return slot;
}

void say(const QString& text) { qInfo().noquote() << text; }
void warn(const QString& text) { qWarning().noquote() << text; }

// One message per line: UTF-8 JSON with a trailing LF.
QByteArray encode(const QString& method, const Json& data) {
    return (dumpJson(Json{{"method", str(method)}, {"data", data}}) + QLatin1Char('\n')).toUtf8();
}

bool isConnected(const QAbstractSocket* s) { return s && s->state() == QAbstractSocket::ConnectedState; }

// Signals are cut before abort(), so the disconnected or error signal that abort() may raise never
// reaches _onClientDisconnected(). The socket is freed later from the event loop, not while a
// handler may still be on the stack.
void dropClient(QAbstractSocket* socket) {
    if (!socket) return;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}
}  // namespace

quint16 CustomerDisplayService::port() { return link().server ? link().server->serverPort() : link().port; }
bool CustomerDisplayService::isServerRunning() { return link().isServerRunning; }

void CustomerDisplayService::resetForTests(quint16 port) { resetForTests(port, Timing()); }

// Raising generation first makes a pending launch wait from the old server return without
// launching. Then the timers stop, the sockets and server go, and the cache, the weight dedupe and
// refusing are cleared.
void CustomerDisplayService::resetForTests(quint16 port, Timing timing) {
    auto& l = link();
    ++l.generation;
    if (l.healthCheckTimer) l.healthCheckTimer->stop();
    if (l.relaunchTimer) l.relaunchTimer->stop();
    for (const auto& s : std::exchange(l.clients, {})) dropClient(s);
    if (l.server) {
        l.server->close();
        l.server->deleteLater();
    }
    l.server = nullptr;
    l.isServerRunning = false;
    l.cache = Json::object();
    l.lastWeightData = Json();
    l.refusing = false;
    l.port = port;
    l.timing = timing;
}

// The server starts as a detached task while the watchdog starts at once either way. The watchdog
// stays idle while isServerRunning is false, which is how a failed listen leaves it.
QCoro::Task<> CustomerDisplayService::init() {
    startDetached(_startWindowsServer(), QStringLiteral("Customer Display Server Error:"));
    _startHealthCheckWatcher();
    co_return;
}

QCoro::Task<> CustomerDisplayService::_startWindowsServer() {
    auto& l = link();
    // A second call while listening does nothing, so there is one server per process.
    if (l.isServerRunning) co_return;
    auto* server = new QTcpServer;
    // Many displays connecting at once wait in the kernel instead of being turned away there,
    // where a connection can hang half made; each is answered from the event loop.
    server->setListenBacklogSize(kListenBacklog);
    // Bound to loopback only, so displays must run on this machine. On failure isServerRunning
    // stays false and the server object is deleted.
    if (!server->listen(QHostAddress(QStringLiteral("127.0.0.1")), l.port)) {
        warn(QStringLiteral("Customer Display Server Error: ") + server->errorString());
        delete server;
        co_return;
    }
    l.server = server;
    l.isServerRunning = true;
    say(QStringLiteral("POS Customer Display Server listening on 127.0.0.1:%1").arg(server->serverPort()));
    // One newConnection signal can stand for several queued connections, so the queue is drained
    // each time.
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (server->hasPendingConnections()) _acceptConnection(server->nextPendingConnection());
    });

    // A timer of the server's rather than a coroutine parked on a sleep: a stopped server or a
    // program that ends first leaves no suspended frame behind.
    const int generation = l.generation;
    // After launchWaitMs a display is launched unless one has connected in the meantime, such as
    // an older display reconnecting. Parented to the server, so the timer goes when the server is
    // deleted.
    QTimer::singleShot(std::chrono::milliseconds(l.timing.launchWaitMs), server, [generation] {
        // resetForTests() raises the generation, so a wait begun by an older server does nothing.
        if (generation != link().generation) return;
        if (connectedDisplayCount() > 0) {
            say(QStringLiteral("Existing Customer Display reconnected, skipping launch."));
            return;
        }
        startDetached(launchDisplayProcess(false), QStringLiteral("Customer Display Server Error:"));
    });
}

void CustomerDisplayService::_startHealthCheckWatcher() {
    // The same timer is reused across calls. Stopping it and cutting its old handler first keeps a
    // second call from running the check twice per tick.
    QTimer* t = timer(link().healthCheckTimer);
    t->stop();
    t->disconnect();
    t->setInterval(link().timing.healthCheckMs);
    QObject::connect(t, &QTimer::timeout, [] {
        // Each tick with a listening server and no display launches one unforced, so it still
        // needs a second monitor. This repeats every healthCheckMs until a display connects.
        if (!link().isServerRunning || connectedDisplayCount() > 0) return;
        say(QStringLiteral("Customer Display Watchdog: No active instance connected. Verifying hardware & relaunching..."));
        startDetached(launchDisplayProcess(false));
    });
    t->start();
}

void CustomerDisplayService::_acceptConnection(QTcpSocket* socket) {
    if (!socket) return;
    // Beyond the cap a connection is closed at once, before any other work, so that a crowd
    // of them is answered as fast as it comes.
    if (connectedDisplayCount() >= kMaxDisplays) {
        // refusing makes the message appear once while the cap holds; _onClientDisconnected()
        // clears it when the count drops below kMaxDisplays.
        if (!std::exchange(link().refusing, true))
            say(QStringLiteral("Customer Display: %1 displays connected already; refusing more.").arg(kMaxDisplays));
        dropClient(socket);
        return;
    }
    // The port is open to every user of the machine; only our own processes may see the till.
    if (!SocketOwner::peerIsOurs(*socket)) {
        say(QStringLiteral("Customer Display: refused connection from another user."));
        dropClient(socket);
        return;
    }
    say(QStringLiteral("Customer Display Client connected"));
    _attach(socket);
    // A display arriving cancels a relaunch that was scheduled when the last one left.
    if (link().relaunchTimer) link().relaunchTimer->stop();
    // Sent after _attach(), so the socket is already counted and wired for disconnect by the time
    // the sync line is queued.
    _syncNewClient(socket);
}

// Attaches without the cap, the owner check, the relaunch stop or the initial syncState.
void CustomerDisplayService::addDisplayConnection(QTcpSocket* socket) {
    if (socket) _attach(socket);
}

// Each socket gets its own JsonLineReader, kept alive by the handler's capture for as long as the
// connection. The handlers use the socket as context, so they end with it.
void CustomerDisplayService::_attach(QAbstractSocket* socket) {
    link().clients.append(socket);
    auto reader = std::make_shared<JsonLineReader>(kMaxLineBytes);
    // The socket takes in no more than a line's worth ahead of the reader.
    socket->setReadBufferSize(kMaxLineBytes);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, reader] {
        // Every line the reader yields is handled in turn. A line that is not a JSON object is
        // logged and skipped, and only an "event" of "onAdCompleted" is acted on, and only when a
        // handler is set.
        for (const auto& line : reader->feed(socket->readAll())) {
            if (!line.object) {
                warn(QStringLiteral("Customer Display Callback JSON Error: ") + line.error);
                continue;
            }
            const auto event = line.object->find("event");
            if (event != line.object->end() && *event == "onAdCompleted" && onAdCompleted) onAdCompleted();
        }
        // An overflowed reader means a line ran past kMaxLineBytes with no end, and the display is
        // dropped instead of buffering without limit.
        if (reader->overflowed())
            _dropDisplay(socket, QStringLiteral("Customer Display: dropped a display whose line passed %1 bytes "
                                                "without an end.")
                                     .arg(kMaxLineBytes));
    });
    // Both signals lead to the same cleanup, which ignores a socket it has already removed, since
    // a failing socket often reports an error and then a disconnect.
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [socket] { _onClientDisconnected(socket); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { _onClientDisconnected(socket); });
}

int CustomerDisplayService::connectedDisplayCount() {
    // Deleted sockets leave null QPointers, which are pruned first. The count is therefore of live
    // attached sockets, whatever their connection state.
    link().clients.removeAll(nullptr);
    return static_cast<int>(link().clients.size());
}

Json CustomerDisplayService::syncStateData() {
    const Json& s = link().cache;
    // Missing keys take defaults, so a display that connects before any update still gets a full
    // state, for example a total of "0.00" and an empty item list.
    const Json cart = s.value("cart", Json::object());
    const Json board = s.value("statusBoard", Json::array());
    // statusBoard is cached as the bare orders array and wrapped here as {"orders": ...}, the same
    // shape updateStatusBoard() broadcasts.
    return Json{{"viewMode", s.value("viewMode", "cart")},
                {"shopName", s.value("shopName", "Kalvoro")},
                {"cart",
                 {{"items", cart.value("items", Json::array())},
                  {"total", cart.value("total", "0.00")},
                  {"welcomeMessage", cart.value("welcomeMessage", "WELCOME")}}},
                {"statusBoard", {{"orders", board}}},
                {"catalogue", s.value("catalogue", Json::array())},
                {"imagePath", s.value("imagePath", Json())},
                {"theme", s.value("theme", "dark")},
                {"scale", s.value("scale", 1.0)},
                // Muted until the store state has read its setting: a fresh display stays silent.
                {"isAdMuted", s.value("isAdMuted", true)}};
}

void CustomerDisplayService::_syncNewClient(QAbstractSocket* socket) {
    const QByteArray line = encode(QStringLiteral("syncState"), syncStateData());
    // A socket that is not connected, or a write() that queues fewer bytes than the line, is only
    // logged; the display is not dropped.
    if (!isConnected(socket) || socket->write(line) != line.size())
        warn(QStringLiteral("Error syncing new client: ") + socket->errorString());
}

void CustomerDisplayService::_onClientDisconnected(QAbstractSocket* socket) {
    auto& l = link();
    const auto before = l.clients.size();
    // Removes this socket along with any entries whose socket is already deleted.
    l.clients.removeIf([socket](const QPointer<QAbstractSocket>& p) { return !p || p.data() == socket; });
    if (l.clients.size() == before) return;  // already handled (an error, then the end)
    // deleteLater, not delete, because this runs from one of the socket's own signals.
    socket->deleteLater();
    if (l.clients.size() < kMaxDisplays) l.refusing = false;
    // Only the last display leaving starts the relaunch countdown.
    if (!l.clients.isEmpty()) return;
    say(QStringLiteral("Customer Display client disconnected. Scheduling auto-relaunch check..."));
    QTimer* t = timer(l.relaunchTimer);
    t->stop();
    t->disconnect();
    // Reconfigured on each use. After relaunchMs a launch runs only if still no display has
    // connected, and _acceptConnection() stops the timer earlier when one does.
    t->setSingleShot(true);
    t->setInterval(l.timing.relaunchMs);
    QObject::connect(t, &QTimer::timeout, [] {
        if (connectedDisplayCount() > 0) return;
        say(QStringLiteral("Customer Display process appears dead. Auto-relaunching..."));
        startDetached(launchDisplayProcess(false));
    });
    t->start();
}

void CustomerDisplayService::_dropDisplay(QAbstractSocket* socket, const QString& why) {
    warn(why);
    // The socket is removed from the list and scheduled for deletion first; then its signals are
    // cut so that abort() raises no second cleanup.
    _onClientDisconnected(socket);
    socket->disconnect();
    socket->abort();  // what it had not taken yet is let go with it
}

QCoro::Task<int> CustomerDisplayService::_monitorCount() {
    // Shared with the monitor callback, which may run after this coroutine returns. done turns a
    // late answer into a no-op, and the QPointer goes null once the local deadline timer is gone.
    struct Wait {
        bool done = false;
        int count = 0;
        QPointer<QTimer> timer;
    };
    auto wait = std::make_shared<Wait>();
    QTimer deadline;
    deadline.setSingleShot(true);
    wait->timer = &deadline;
    // The deadline bounds the wait. An answer restarts the timer with 0 ms to wake the coroutine
    // at once.
    deadline.start(link().timing.monitorTimeoutMs);
    MonitorSource::instance().requestMonitors([wait](std::optional<QList<MonitorSource::Monitor>> monitors) {
        if (wait->done) return;  // answered after the time-out
        wait->done = true;
        // A failed detection, with no list, counts as 0 monitors.
        wait->count = monitors ? int(monitors->size()) : 0;
        if (wait->timer) wait->timer->start(0);
    });
    // An answer given synchronously inside requestMonitors() skips the wait entirely.
    if (!wait->done) co_await qCoro(&deadline).waitForTimeout();
    // On time-out the count stays 0, and setting done makes a later answer ignored.
    if (!wait->done) {
        wait->done = true;
        say(QStringLiteral("Customer Display: Hardware detection timeout."));
    }
    co_return wait->count;
}

QCoro::Task<> CustomerDisplayService::launchDisplayProcess(bool force) {
    const int monitors = co_await _monitorCount();
    // With fewer than two monitors the display would cover the till screen. force skips this check
    // and the connected check below.
    if (monitors < 2 && !force) {
        say(QStringLiteral(
            "Customer Display: NO secondary monitor detected. Aborting launch to prevent main screen overlap."));
        co_return;
    }
    if (connectedDisplayCount() > 0 && !force) {
        say(QStringLiteral("Customer Display is already active. Launch aborted."));
        co_return;
    }
    say(QStringLiteral("Starting Customer Display process (Hardware: %1 monitor(s))...").arg(monitors));
    QString error;
    // The display runs as this same executable with --customer-display; a start failure is only
    // logged.
    if (!ProcessStarter::instance().startDetached(QCoreApplication::applicationFilePath(),
                                                  {QStringLiteral("--customer-display")}, &error))
        warn(QStringLiteral("Failed to launch Customer Display process: ") + error);
}

// Synchronous: only an answer given during the requestMonitors() call is used. Without one, the
// list holds the single entry "Monitor detection failed".
QStringList CustomerDisplayService::getAvailableDisplays() {
    std::optional<QList<MonitorSource::Monitor>> answer;
    bool answered = false;
    MonitorSource::instance().requestMonitors([&](std::optional<QList<MonitorSource::Monitor>> monitors) {
        if (answered) return;
        answered = true;
        answer = std::move(monitors);
    });
    answered = true;  // a later answer finds the list already given
    if (!answer) return {QStringLiteral("Monitor detection failed")};
    QStringList out;
    for (const auto& m : *answer) {
        // Entries read "name (WxH)", with "Monitor" for an unnamed screen, e.g. "Monitor
        // (1920x1080)".
        const QString name = m.name.isEmpty() ? QStringLiteral("Monitor") : m.name;
        out << QStringLiteral("%1 (%2x%3)").arg(name).arg(qint64(m.width)).arg(qint64(m.height));
    }
    return out;
}

void CustomerDisplayService::_broadcast(const QString& method, const Json& data) {
    const QByteArray line = encode(method, data);  // once, the same bytes for every display
    const auto targets = link().clients;  // a failing display may drop out while we send
    for (const auto& socket : targets) {
        if (!socket) continue;
        // A display that has stopped reading would keep every update in the till's memory.
        // Skipping updates would leave it showing a wrong state; dropped, it reconnects and
        // starts again from the whole state.
        if (socket->bytesToWrite() > kMaxBacklogBytes) {
            _dropDisplay(socket, QStringLiteral("Customer Display: dropped a display that stopped reading "
                                                "(%1 bytes waiting).")
                                     .arg(socket->bytesToWrite()));
            continue;
        }
        // A display under the backlog limit whose write fails is only logged and kept.
        if (!isConnected(socket) || socket->write(line) != line.size())
            warn(QStringLiteral("Error broadcasting to client: ") + socket->errorString());
    }
}

// Both timers stop first so neither relaunches a display during the close. Every display is asked
// to close and the sockets are flushed, and the method waits closeWaitMs for the message to go
// out. It then removes the clients with their signals cut, so no relaunch countdown starts, and
// closes the server.
QCoro::Task<> CustomerDisplayService::closeAllDisplayInstances() {
    auto& l = link();
    if (l.healthCheckTimer) l.healthCheckTimer->stop();
    if (l.relaunchTimer) l.relaunchTimer->stop();
    _broadcast(QStringLiteral("closeProcess"), Json::object());
    for (const auto& s : l.clients)
        if (s) s->flush();
    co_await QCoro::sleepFor(std::chrono::milliseconds(l.timing.closeWaitMs));
    // The list is read again from link() after the wait, because displays may have connected or
    // left while the coroutine was suspended.
    for (const auto& socket : std::exchange(link().clients, {})) {
        if (!socket) continue;
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
    if (link().server) {
        link().server->close();
        link().server->deleteLater();
        link().server = nullptr;
    }
}

const Json& CustomerDisplayService::lastState() { return link().cache; }

void CustomerDisplayService::showCart(const std::optional<QString>& imagePath, const Json& items,
                                      const QString& shopName, const QString& theme, const QString& welcomeMessage,
                                      double scale) {
    // An absent image path is stored and sent as JSON null.
    const Json image = imagePath ? Json(str(*imagePath)) : Json();
    auto& s = link().cache;
    s["shopName"] = str(shopName);
    s["imagePath"] = image;
    s["theme"] = str(theme);
    s["scale"] = scale;
    // A new cart always starts at a total of "0.00"; updateCart() sets the real total later.
    s["cart"] = Json{{"items", items}, {"total", "0.00"}, {"welcomeMessage", str(welcomeMessage)}};
    _broadcast(QStringLiteral("showCart"), Json{{"shopName", str(shopName)},
                                                {"items", items},
                                                {"total", "0.00"},
                                                {"imagePath", image},
                                                {"welcomeMessage", str(welcomeMessage)},
                                                {"theme", str(theme)},
                                                {"scale", scale}});
}

void CustomerDisplayService::updateCart(const Json& items, const QString& total, const QString& welcomeMessage) {
    Json cart{{"items", items}, {"total", str(total)}, {"welcomeMessage", str(welcomeMessage)}};
    // Broadcast first, then moved into the cache, because the move leaves cart empty.
    _broadcast(QStringLiteral("updateCart"), cart);
    link().cache["cart"] = std::move(cart);
}

void CustomerDisplayService::setAdMute(bool isAdMuted) {
    // Stored before sending, so a display that connects later gets the same mute state through
    // syncState.
    link().cache["isAdMuted"] = isAdMuted;
    _broadcast(QStringLiteral("setAdMute"), Json{{"isAdMuted", isAdMuted}});
}

void CustomerDisplayService::updateAd(const QString& imagePath) {
    link().cache["imagePath"] = str(imagePath);
    _broadcast(QStringLiteral("updateAd"), Json{{"imagePath", str(imagePath)}});
}

void CustomerDisplayService::updateCatalogue(const Json& items) {
    link().cache["catalogue"] = items;
    _broadcast(QStringLiteral("updateCatalogue"), Json{{"items", items}});
}

void CustomerDisplayService::setViewMode(const QString& viewMode) {
    link().cache["viewMode"] = str(viewMode);
    _broadcast(QStringLiteral("setViewMode"), Json{{"viewMode", str(viewMode)}});
}

void CustomerDisplayService::updateTheme(const QString& theme) {
    link().cache["theme"] = str(theme);
    _broadcast(QStringLiteral("updateTheme"), Json{{"theme", str(theme)}});
}

void CustomerDisplayService::updateScale(double scale) {
    link().cache["scale"] = scale;
    _broadcast(QStringLiteral("updateScale"), Json{{"scale", scale}});
}

void CustomerDisplayService::updateShopName(const QString& shopName) {
    link().cache["shopName"] = str(shopName);
    _broadcast(QStringLiteral("updateShopName"), Json{{"shopName", str(shopName)}});
}

void CustomerDisplayService::updateStatusBoard(const Json& orders) {
    link().cache["statusBoard"] = orders;
    _broadcast(QStringLiteral("updateStatusBoard"), Json{{"orders", orders}});
}

void CustomerDisplayService::showWeight(const QString& itemName, const QString& weight, const QString& price,
                                        const QString& total, bool visible) {
    Json data{{"itemName", str(itemName)},
              {"weight", str(weight)},
              {"price", str(price)},
              {"total", str(total)},
              {"visible", visible}};
    // Identical readings are not resent. lastWeightData is kept apart from the cache, so syncState
    // carries no weight, and resetForTests() clears it.
    if (link().lastWeightData == data) return;
    link().lastWeightData = data;
    _broadcast(QStringLiteral("showWeight"), data);
}
