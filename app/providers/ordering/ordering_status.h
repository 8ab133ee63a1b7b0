#pragma once
#include <QString>
#include <optional>

#include "models/enums.h"

class PrinterTestProvider;
class ScaleTestProvider;

// What the ordering terminal's top bar shows of its links, worked out without widgets.
namespace ordering_status {

// A tap-to-reconnect indicator: the icon is dimmed while not connected, a spinner shows
// while busy, else a green or red dot.
struct Link {
    bool connected = false;
    bool busy = false;
    bool operator==(const Link&) const = default;
};
// "S": the selected scale slot.
Link scaleLink(const ScaleTestProvider& scales);
// "P": the receipt printer; a scan or a print job counts as busy.
Link printerLink(const PrinterTestProvider& printers);

enum class RoleIcon { server, touch, cart };
struct Role {
    RoleIcon icon = RoleIcon::cart;
    bool hubKnown = false;  // light green; orange while a networked terminal looks for its hub
    bool operator==(const Role&) const = default;
};
// None with the local network off.
std::optional<Role> roleIndicator(bool p2pEnabled, TerminalRole role, const QString& mainTerminalIp);

// The line under the sync icon: the step in capitals while syncing, else "SYNCED".
QString syncLine(bool syncing, const QString& status);

}  // namespace ordering_status
