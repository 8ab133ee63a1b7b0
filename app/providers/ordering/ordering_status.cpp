/*
 * Derives the ordering terminal's top-bar indicators from the scale and printer providers, the
 * terminal role and the sync state; each function only reads its inputs and keeps no state.
 */
#include "providers/ordering/ordering_status.h"

#include "providers/devices/printer_test_provider.h"
#include "providers/devices/scale_test_provider.h"

namespace ordering_status {

Link scaleLink(const ScaleTestProvider& scales) { return {scales.isConnected(), scales.isConnecting()}; }

Link printerLink(const PrinterTestProvider& printers) {
    return {printers.isReceiptConnected(), printers.isScanning || printers.isPrinting};
}

std::optional<Role> roleIndicator(bool p2pEnabled, TerminalRole role, const QString& mainTerminalIp) {
    if (!p2pEnabled) return std::nullopt;
    Role r;
    // Any role other than main or kiosk gets the cart icon.
    r.icon = role == TerminalRole::main ? RoleIcon::server : role == TerminalRole::kiosk ? RoleIcon::touch : RoleIcon::cart;
    // A main terminal is its own hub.
    r.hubKnown = role == TerminalRole::main || !mainTerminalIp.isEmpty();
    return r;
}

QString syncLine(bool syncing, const QString& status) { return syncing ? status.toUpper() : QStringLiteral("SYNCED"); }

}  // namespace ordering_status
