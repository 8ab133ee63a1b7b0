#include "providers/store/hub_key.h"

#include "providers/store/inventory_provider.h"
#include "providers/store/write_rights.h"
#include "services/database/database_service.h"
#include "services/network/local_network_service.h"

namespace HubKey {

namespace {
const QString kConfigKey = QStringLiteral("hub_key");
}  // namespace

QString stored() { return DatabaseService::instance().getSystemConfig(kConfigKey).value_or(QString()); }

bool isSet() { return !stored().isEmpty(); }

void save(InventoryProvider& store, const QString& key) {
    WriteRights::require(WriteRights::canChangeSettings(store.currentCashier()));
    DatabaseService::instance().saveSystemConfig(kConfigKey, key);
    LocalNetworkService::instance().setHubKey(key);
    emit store.changed();
}

}  // namespace HubKey
