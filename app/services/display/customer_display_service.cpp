#include "services/display/customer_display_service.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QList>
#include <QPointer>
#include <QTcpSocket>

namespace {
Json& state() {
    static Json s = Json::object();
    return s;
}

// Held as the base class: a socket destroyed while connected says disconnected from the
// base destructor, when it is no longer a QTcpSocket.
Json& lastWeightData() {
    static Json w;  // null until the first reading
    return w;
}

QList<QPointer<QAbstractSocket>>& displays() {
    static QList<QPointer<QAbstractSocket>> list;
    return list;
}
}  // namespace

void CustomerDisplayService::addDisplayConnection(QTcpSocket* socket) {
    if (!socket) return;
    QAbstractSocket* display = socket;
    displays().append(display);
    QObject::connect(display, &QAbstractSocket::disconnected, display, [display] {
        displays().removeAll(display);
        display->deleteLater();
    });
}

int CustomerDisplayService::connectedDisplayCount() {
    displays().removeAll(nullptr);
    return static_cast<int>(displays().size());
}

void CustomerDisplayService::_broadcast(const QString& method, const Json& data) {
    const QByteArray line = (dumpJson(Json{{"method", str(method)}, {"data", data}}) + QLatin1Char('\n')).toUtf8();
    const auto targets = displays();  // a failing display may drop out while we send
    for (const auto& socket : targets) {
        if (!socket) continue;
        if (socket->state() != QAbstractSocket::ConnectedState || socket->write(line) != line.size()) {
            qWarning().noquote() << "Customer display send failed:" << socket->errorString();
            continue;
        }
        socket->flush();
    }
}

QCoro::Task<> CustomerDisplayService::closeAllDisplayInstances() {
    _broadcast(QStringLiteral("closeProcess"), Json::object());
    co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    const auto targets = std::exchange(displays(), {});
    for (const auto& socket : targets) {
        if (!socket) continue;
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
}

QCoro::Task<> CustomerDisplayService::init() { co_return; }

QCoro::Task<> CustomerDisplayService::launchDisplayProcess(bool force) { co_return; }

const Json& CustomerDisplayService::lastState() { return state(); }

void CustomerDisplayService::showCart(const std::optional<QString>& imagePath, const Json& items,
                                      const QString& shopName, const QString& theme, const QString& welcomeMessage,
                                      double scale) {
    const Json image = imagePath ? Json(str(*imagePath)) : Json();
    auto& s = state();
    s["shopName"] = str(shopName);
    s["imagePath"] = image;
    s["theme"] = str(theme);
    s["scale"] = scale;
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
    _broadcast(QStringLiteral("updateCart"), cart);
    state()["cart"] = std::move(cart);
}

void CustomerDisplayService::setAdMute(bool isAdMuted) {
    state()["isAdMuted"] = isAdMuted;
    _broadcast(QStringLiteral("setAdMute"), Json{{"isAdMuted", isAdMuted}});
}

void CustomerDisplayService::updateAd(const QString& imagePath) {
    state()["imagePath"] = str(imagePath);
    _broadcast(QStringLiteral("updateAd"), Json{{"imagePath", str(imagePath)}});
}

void CustomerDisplayService::updateCatalogue(const Json& items) {
    state()["catalogue"] = items;
    _broadcast(QStringLiteral("updateCatalogue"), Json{{"items", items}});
}

void CustomerDisplayService::setViewMode(const QString& viewMode) {
    state()["viewMode"] = str(viewMode);
    _broadcast(QStringLiteral("setViewMode"), Json{{"viewMode", str(viewMode)}});
}

void CustomerDisplayService::updateTheme(const QString& theme) {
    state()["theme"] = str(theme);
    _broadcast(QStringLiteral("updateTheme"), Json{{"theme", str(theme)}});
}

void CustomerDisplayService::updateScale(double scale) {
    state()["scale"] = scale;
    _broadcast(QStringLiteral("updateScale"), Json{{"scale", scale}});
}

void CustomerDisplayService::updateShopName(const QString& shopName) {
    state()["shopName"] = str(shopName);
    _broadcast(QStringLiteral("updateShopName"), Json{{"shopName", str(shopName)}});
}

void CustomerDisplayService::updateStatusBoard(const Json& orders) {
    state()["statusBoard"] = orders;
    _broadcast(QStringLiteral("updateStatusBoard"), Json{{"orders", orders}});
}

void CustomerDisplayService::showWeight(const QString& itemName, const QString& weight, const QString& price,
                                        const QString& total, bool visible) {
    Json data{{"itemName", str(itemName)},
              {"weight", str(weight)},
              {"price", str(price)},
              {"total", str(total)},
              {"visible", visible}};
    if (lastWeightData() == data) return;
    lastWeightData() = data;
    _broadcast(QStringLiteral("showWeight"), data);
}
