/*
 * Runs what follows an inventory write: a reload, then an optional understock check and notice,
 * then the cloud step that AfterWrite selects. Full syncs run detached and re-check a QPointer, so
 * a provider destroyed meanwhile is never reloaded.
 */
#include <QPointer>

#include "providers/store/inventory_provider.h"
#include "services/cloud/cloud_service.h"
#include "services/notification_service.h"
#include "support/async.h"

namespace {

QCoro::Task<> syncThenReload(CloudService* cloud, QPointer<InventoryProvider> provider) {
    co_await cloud->performFullSync();
    // The reload is skipped if the provider was destroyed during the sync.
    if (provider) co_await provider->loadData();
}

}  // namespace

void InventoryProvider::_syncAndReload() {
    startDetached(syncThenReload(&cloud_, QPointer<InventoryProvider>(this)),
                  QStringLiteral("InventoryProvider: sync and reload failed:"));
}

void InventoryProvider::_stockCloudStep(const QStringList& modules) {
    // Only the exact text "unified" uploads at once; anything else is the isolated mode.
    if (settings_.stockGovernanceMode == QLatin1String("unified")) {
        for (const auto& module : modules) startDetached(cloud_.fastUplinkModule(module));
    } else {
        _syncAndReload();
    }
}

QCoro::Task<> InventoryProvider::_reloadAfterWrite(AfterWrite after) {
    QPointer<InventoryProvider> self(this);
    co_await loadData();
    // Stops when the provider was destroyed during the reload; later steps use its members.
    if (!self) co_return;
    if (after.understock) _checkUnderstock();
    if (after.notice && settings_.notificationsEnabled) notifications_.showNotification(*after.notice);
    switch (after.cloud) {
    case CloudStep::none:
        break;
    case CloudStep::stock:
        _stockCloudStep(after.modules);
        break;
    case CloudStep::fullSync:
        _syncAndReload();
        break;
    case CloudStep::upload:
    case CloudStep::uploadThenFullSync:
        for (const auto& module : after.modules) startDetached(cloud_.fastUplinkModule(module));
        // Uploads start detached before the full sync, so they are not awaited first.
        if (after.cloud == CloudStep::uploadThenFullSync) _syncAndReload();
        break;
    }
    if (after.notifyAfter) notify();
}
