#include "services/network/local_network_service.h"

#include <QDebug>

#include "support/app_error.h"

namespace {
std::shared_ptr<LocalNetworkService>& current() {
    static std::shared_ptr<LocalNetworkService> s;
    return s;
}
}  // namespace

LocalNetworkService& LocalNetworkService::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<LocalNetworkService>();
    return *s;
}

void LocalNetworkService::setInstance(std::shared_ptr<LocalNetworkService> service) { current() = std::move(service); }

void LocalNetworkService::startServer(const QString&) {}

void LocalNetworkService::stopServer() { serverRunning_ = false; }

void LocalNetworkService::startDiscovery(const QString&) {}

QCoro::Task<bool> LocalNetworkService::testConnection(QString) { co_return false; }

QCoro::Task<bool> LocalNetworkService::sendPreOrderToMain(PreOrder, QString) {
    qDebug().noquote() << "Cannot send order: Main Terminal IP unknown";
    co_return false;
}

QCoro::Task<bool> LocalNetworkService::updatePreOrderStatusOnMain(QString, QString, QString) {
    throw AppError(QStringLiteral("Main Terminal IP unknown"));
    co_return false;
}

QCoro::Task<bool> LocalNetworkService::cancelPreOrderOnMain(QString, QString) {
    throw AppError(QStringLiteral("Main Terminal IP unknown"));
    co_return false;
}

QCoro::Task<QList<PreOrder>> LocalNetworkService::fetchActivePreOrders() { co_return QList<PreOrder>(); }

QCoro::Task<std::optional<QString>> LocalNetworkService::fetchNextOrderSequence() { co_return std::nullopt; }
