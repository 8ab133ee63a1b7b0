#include "services/cloud/cloud_service.h"

#include "platform/preferences.h"

namespace {
Json notLinkedReply() { return resultMap(false, QStringLiteral("Device not linked")); }

std::shared_ptr<CloudService>& current() {
    static std::shared_ptr<CloudService> s;
    return s;
}
}  // namespace

CloudService& CloudService::instance() {
    auto& s = current();
    if (!s) s = std::make_shared<CloudService>();
    return *s;
}

QString CloudService::defaultBaseUrl() { return QStringLiteral(KALVORO_CLOUD_BASE_URL); }

void CloudService::setInstance(std::shared_ptr<CloudService> service) { current() = std::move(service); }

// Not linked to a branch: nothing is sent and no timer is armed.

QCoro::Task<> CloudService::pushErrorLogs(Json entries) { co_return; }

QCoro::Task<> CloudService::startAutoSync() { co_return; }

QCoro::Task<> CloudService::performCatalogueSelfAudit() { co_return; }

QCoro::Task<> CloudService::fastUplinkModule(QString module) { co_return; }

QCoro::Task<QString> CloudService::performFullSync(bool forceMedia) { co_return QStringLiteral("Device not linked"); }

QCoro::Task<Json> CloudService::initiateTransfer(Json transfer) { co_return notLinkedReply(); }

QCoro::Task<Json> CloudService::receiveTransfer(Json receipt) { co_return notLinkedReply(); }

QCoro::Task<Json> CloudService::fetchTransferHistory(std::optional<QString> start, std::optional<QString> end, int offset) {
    co_return notLinkedReply();
}

QCoro::Task<> CloudService::fetchTransferUpdates() { co_return; }

QCoro::Task<Json> CloudService::fetchOtherBranches() { co_return notLinkedReply(); }

QCoro::Task<> CloudService::applyStockUpdates(Json updates) { co_return; }
