#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "support/json.h"

class QTcpSocket;

// The link to the customer-display processes: static operations with static state.
// Each message is one JSON object {"method", "data"} and a line end, sent to every
// connected display; with no display connected nothing is sent. No operation fails
// towards its caller.
class CustomerDisplayService {
public:
    // Takes over a display's connection (the link's server hands each accepted one here);
    // it receives every later message.
    static void addDisplayConnection(QTcpSocket* socket);
    static int connectedDisplayCount();

    // Sends "closeProcess" to every connected display, waits 150 ms, then closes every
    // connection; failures while closing are ignored.
    static QCoro::Task<> closeAllDisplayInstances();

    // Starts the loopback server the displays connect to and its health check. The server
    // and the display process's launcher belong to the display link; until it is built
    // both return at once.
    static QCoro::Task<> init();
    static QCoro::Task<> launchDisplayProcess(bool force = false);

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

    // Called when a display reports that its advert has ended; empty until the store state sets it.
    static inline std::function<void()> onAdCompleted;

private:
    static void _broadcast(const QString& method, const Json& data);
};
