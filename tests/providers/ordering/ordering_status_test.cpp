/*
 * Checks the pure helpers in ordering_status by feeding each one fixed inputs and comparing what
 * it returns. The cases cover three helpers: the role indicator built from the P2P flag, the
 * terminal role and the hub address; the sync line built from a syncing flag and the current step;
 * and the printer link read from a printer provider's connected, scanning and printing flags.
 */
#include <gtest/gtest.h>

#include "providers/devices/printer_test_provider.h"
#include "providers/ordering/ordering_status.h"
#include "testlib/test_env.h"

namespace {

using ordering_status::Role;
using ordering_status::RoleIcon;

// The table shows that turning P2P off hides the indicator for every role, even when a hub address
// is known. Main is green with no hub, ordering and kiosk turn green only once the hub string is
// non-empty, and standalone stays a grey cart.
TEST(OrderingStatusTest, TheRoleIconIsGreenOnlyOnTheMainTerminalOrOnceTheHubIsKnown) {
    struct Case {
        const char* name;
        bool p2p;
        TerminalRole role;
        const char* hub;
        // std::nullopt here means no indicator is shown at all.
        std::optional<Role> shown;
    } cases[] = {
        {"network off", false, TerminalRole::main, "", std::nullopt},
        {"network off, hub known", false, TerminalRole::ordering, "192.168.1.5", std::nullopt},
        {"main needs no hub", true, TerminalRole::main, "", Role{RoleIcon::server, true}},
        {"ordering looking", true, TerminalRole::ordering, "", Role{RoleIcon::cart, false}},
        {"ordering found", true, TerminalRole::ordering, "192.168.1.5", Role{RoleIcon::cart, true}},
        {"kiosk looking", true, TerminalRole::kiosk, "", Role{RoleIcon::touch, false}},
        {"kiosk found", true, TerminalRole::kiosk, "192.168.1.5", Role{RoleIcon::touch, true}},
        {"standalone", true, TerminalRole::standalone, "", Role{RoleIcon::cart, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ordering_status::roleIndicator(c.p2p, c.role, QString::fromLatin1(c.hub)), c.shown) << c.name;
}

TEST(OrderingStatusTest, TheSyncLineNamesTheStepOnlyWhileSyncing) {
    // While syncing, the step text comes back upper-cased; when not syncing, the step is ignored.
    EXPECT_EQ(ordering_status::syncLine(true, QStringLiteral("Uploading sales...")), "UPLOADING SALES...");
    EXPECT_EQ(ordering_status::syncLine(false, QStringLiteral("Uploading sales...")), "SYNCED");
    EXPECT_EQ(ordering_status::syncLine(false, QString()), "SYNCED");  // never linked to the cloud
}

TEST(OrderingStatusTest, ThePrinterIsBusyWhileScanningOrPrinting) {
    TestEnv env;
    PrinterTestProvider printers({}, false);
    struct Case {
        bool connected, scanning, printing;
        // The first flag of Link follows connected alone, and the second is true when either
        // scanning or printing is set, as the disconnected-but-scanning case shows.
        ordering_status::Link shown;
    } cases[] = {
        {false, false, false, {false, false}},
        {true, false, false, {true, false}},
        {true, false, true, {true, true}},
        {false, true, false, {false, true}},
    };
    for (const auto& c : cases) {
        // The fake's flags are set directly before each call, so every case reads fresh state from
        // the same provider.
        printers.isConnected = c.connected;
        printers.isScanning = c.scanning;
        printers.isPrinting = c.printing;
        EXPECT_EQ(ordering_status::printerLink(printers), c.shown)
            << c.connected << c.scanning << c.printing;
    }
}

}  // namespace
