#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "support/json.h"

class QAbstractSocket;
class QTcpSocket;

// The link to the customer-display processes: static operations with static state. A
// loopback server the displays connect to; each message is one JSON object {"method",
// "data"} and a line end, sent to every connected display. Every feed also keeps its value
// so that a display connecting later starts from the current state. No operation fails
// towards its caller: failures are printed.
class CustomerDisplayService {
public:
    static constexpr quint16 kDefaultPort = 45450;
    // Bounds that keep one display from costing the till more than a display's share: a
    // display's longest line (its one event is 25 bytes), the bytes waiting for a display
    // that has stopped reading (an update is a few kB), how many displays may be connected
    // at once (one per monitor, with room for a restart) and how many connections the
    // kernel holds for the till between two turns of its event loop.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    static constexpr qint64 kMaxBacklogBytes = 4 * 1024 * 1024;
    static constexpr int kMaxDisplays = 8;
    static constexpr int kListenBacklog = 1024;

    // Starts the server (once per process) and the health check; may be called again.
    static QCoro::Task<> init();
    // Starts the display process when a second monitor is attached and no display is
    // connected; `force` skips both checks.
    static QCoro::Task<> launchDisplayProcess(bool force = false);

    // Takes over a display's connection without the ownership check or the state replay;
    // it receives every later message and its events reach onAdCompleted.
    static void addDisplayConnection(QTcpSocket* socket);
    static int connectedDisplayCount();

    // Sends "closeProcess" to every connected display, waits 150 ms, then closes every
    // connection and the server; failures while closing are ignored.
    static QCoro::Task<> closeAllDisplayInstances();

    // One text per monitor, "name (WxH)"; ["Monitor detection failed"] when none answer.
    static QStringList getAvailableDisplays();

    // The store state's feeds. Each keeps its value as the display's last state and sends it.
    static void showCart(const std::optional<QString>& imagePath, const Json& items, const QString& shopName,
                         const QString& theme, const QString& welcomeMessage, double scale);
    // The till's cart: its display lines ({"name", "qty", "price"}, texts) and total text.
    static void updateCart(const Json& items, const QString& total, const QString& welcomeMessage);
    static void setAdMute(bool isAdMuted);
    static void updateAd(const QString& imagePath);
    static void updateCatalogue(const Json& items);
    static void setViewMode(const QString& viewMode);
    static void updateTheme(const QString& theme);
    static void updateScale(double scale);
    static void updateShopName(const QString& shopName);
    // The order status board: the active orders' network maps.
    static void updateStatusBoard(const Json& orders);
    // The weighing dialogs' reading; a call repeating the last one sends nothing, so a
    // steady weight makes no traffic. A display that connects later gets no weight.
    static void showWeight(const QString& itemName, const QString& weight, const QString& price,
                           const QString& total, bool visible);
    // The last value of each kind sent, by kind ("shopName", "imagePath", "theme", "scale",
    // "cart", "isAdMuted", "catalogue", "viewMode", "statusBoard").
    static const Json& lastState();
    // What a display receives first when it connects.
    static Json syncStateData();

    // Called when a display reports that its advert has ended; empty until the store state sets it.
    static inline std::function<void()> onAdCompleted;

    // Waits of the link, in milliseconds.
    struct Timing {
        int launchWaitMs = 1500;      // after the server start, before the first launch
        int healthCheckMs = 10000;    // between checks for a missing display
        int relaunchMs = 3000;        // after the last display dropped
        int closeWaitMs = 150;        // for "closeProcess" to leave before the sockets close
        int monitorTimeoutMs = 2000;  // for the monitor enumeration
    };
    // Tests: forgets every connection, timer and cached value and listens on `port` next.
    static void resetForTests(quint16 port, Timing timing);
    static void resetForTests(quint16 port);
    static quint16 port();  // the bound port while listening
    static bool isServerRunning();

private:
    static QCoro::Task<> _startWindowsServer();
    static void _startHealthCheckWatcher();
    static void _acceptConnection(QTcpSocket* socket);
    static void _attach(QAbstractSocket* socket);
    static void _syncNewClient(QAbstractSocket* socket);
    static void _onClientDisconnected(QAbstractSocket* socket);
    static void _dropDisplay(QAbstractSocket* socket, const QString& why);
    static QCoro::Task<int> _monitorCount();
    static void _broadcast(const QString& method, const Json& data);
};
