#pragma once
#include <QString>

class InventoryProvider;

// The branch's shared hub key ("hub_key" in system_config; empty: none). Every terminal of the
// branch holds the same one; it is handed to the hub link and never shown or logged.
namespace HubKey {

QString stored();
bool isSet();
// Stores the key (empty removes it) and hands it to the link. Needs the settings right
// ("Permission denied").
void save(InventoryProvider& store, const QString& key);

}  // namespace HubKey
