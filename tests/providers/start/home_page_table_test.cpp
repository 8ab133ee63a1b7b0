/*
 * Checks the pure functions behind the home screen. They cover the fixed table of pages and which
 * of them a cashier may see. They also cover where the back key leads, how a stale selection is
 * clamped, and how drawer rows are grouped under category headings with badges. Finally they cover
 * how the status bar's sync indicator, site links and architecture text are formed. Later tests
 * build their page lists through visiblePages, which feeds backTarget and drawerRows.
 */
#include <gtest/gtest.h>

#include "providers/start/home_page_table.h"

namespace {

// Builds a cashier with a given role and permission ids; only role and permissions vary between
// cases.
Cashier cashier(CashierRole role, QStringList permissions = {}) {
    Cashier c;
    c.id = 7;
    c.name = "Wanjiru";
    c.pin = "5678";
    c.role = role;
    c.permissions = std::move(permissions);
    return c;
}

QStringList ids(const QList<HomePageEntry>& pages) {
    QStringList out;
    for (const auto& p : pages) out << p.id;
    return out;
}

TEST(HomePageTableTest, TheTableHoldsTwentyPagesInDrawerOrder) {
    const auto& table = HomePageTable::pageTable();
    ASSERT_EQ(table.size(), 20);
    EXPECT_EQ(table.first().id, "pos");
    EXPECT_EQ(table.first().title, "POS Terminal");
    EXPECT_EQ(table.last().id, "guide");
    // Fixed indexes pin the drawer order, so inserting a page moves these entries.
    EXPECT_EQ(table[16].title, "Suppliers");
    EXPECT_EQ(table[9].id, "inter_store_transfers");
}

TEST(HomePageTableTest, WhoSeesWhichPages) {
    const QStringList all = ids(HomePageTable::pageTable());
    // Admins see every page, except that turning pre-orders off removes ordering,
    // pending_preorders and kiosk.
    QStringList withoutPreOrders = all;
    for (const char* id : {"ordering", "pending_preorders", "kiosk"}) withoutPreOrders.removeAll(id);
    struct Case {
        const char* name;
        std::optional<Cashier> who;
        bool preOrders;
        QStringList expected;
    };
    const Case cases[] = {
        {"admin, pre-orders on", cashier(CashierRole::admin), true, all},
        {"admin, pre-orders off", cashier(CashierRole::admin), false, withoutPreOrders},
        {"manager with two rights", cashier(CashierRole::manager, {"items", "stock_levels"}), true,
         {"items", "stock_levels", "guide"}},
        {"regular with nothing", cashier(CashierRole::regular), true, {"guide"}},
        {"regular with adjustments", cashier(CashierRole::regular, {"adjustments"}), true,
         {"adjustments", "conversions", "guide"}},
        {"older id preorders", cashier(CashierRole::regular, {"preorders"}), true, {"pending_preorders", "guide"}},
        {"older id preorders, system off", cashier(CashierRole::regular, {"preorders", "kiosk"}), false, {"guide"}},
        {"transfers only by their stored id", cashier(CashierRole::manager, {"inter_store_transfers", "pos"}), false,
         {"pos", "inter_store_transfers", "guide"}},
        {"nobody logged in", std::nullopt, true, {"guide"}},
    };
    // Managers and regular cashiers see only the pages named in their permissions, plus guide. The
    // pages come in table order, not the order the permissions are listed. Everyone sees guide,
    // even with nobody logged in. The "adjustments" right also brings in "conversions", and the
    // older id "preorders" opens pending_preorders. With pre-orders off, the pre-order pages stay
    // hidden whatever is granted.
    for (const Case& c : cases)
        EXPECT_EQ(ids(HomePageTable::visiblePages(c.who, c.preOrders)), c.expected) << c.name;
}

TEST(HomePageTableTest, TheBackKeyGoesHomeOrSaysItIsThere) {
    // For an admin the visible list is the whole table, with kiosk at index 3 and pos at 0.
    const auto admin = HomePageTable::visiblePages(cashier(CashierRole::admin), true);
    // Home page kiosk is position 3.
    EXPECT_EQ(HomePageTable::backTarget(admin, TerminalHomePage::kiosk, 10), 3);
    // Being on the home page already gives no target, so the caller can report that it is there.
    EXPECT_EQ(HomePageTable::backTarget(admin, TerminalHomePage::kiosk, 3), std::nullopt);
    EXPECT_EQ(HomePageTable::backTarget(admin, TerminalHomePage::pos, 5), 0);
    // A home page the cashier cannot see sends back to the first visible page.
    const auto guideOnly = HomePageTable::visiblePages(cashier(CashierRole::regular), true);
    // With only guide visible, the fallback is index 0, which is already the current page, so
    // again there is no target.
    EXPECT_EQ(HomePageTable::backTarget(guideOnly, TerminalHomePage::pos, 0), std::nullopt);
    const auto stock = HomePageTable::visiblePages(cashier(CashierRole::regular, {"items"}), true);
    // With items granted, the list is items then guide. Ordering is not in it, so the back key
    // leads to index 0.
    EXPECT_EQ(HomePageTable::backTarget(stock, TerminalHomePage::ordering, 1), 0);
}

TEST(HomePageTableTest, ASelectionPastTheEndOfShrunkPagesFallsBackToTheFirst) {
    // A selection of 19 in a list of 17 is past the end and resets to 0, while 16, the last valid
    // index, is kept.
    EXPECT_EQ(HomePageTable::clampSelection(19, 17), 0);
    EXPECT_EQ(HomePageTable::clampSelection(16, 17), 16);
    EXPECT_EQ(HomePageTable::clampSelection(0, 1), 0);
}

TEST(HomePageTableTest, DrawerRowsGroupPagesUnderHeadingsWithTheirBadges) {
    const auto pages = HomePageTable::visiblePages(cashier(CashierRole::manager, {"items", "stock_levels"}), true);
    using K = HomeDrawerRow::Kind;
    const QList<HomeDrawerRow> expected = {
        {K::heading, "INVENTORY", -1, {}, 0},
        {K::page, "ITEMS MANAGEMENT", 0, "items", 0},
        {K::page, "STOCK LEVELS", 1, "stock_levels", 3},
        {K::heading, "SYSTEM", -1, {}, 0},
        {K::page, "USER GUIDE", 2, "guide", 0},
    };
    // The second argument is the stock_levels badge and the third the inter_store_transfers badge.
    // A heading row has index -1 and no id. A page row carries its position in the page list and
    // its upper-cased title.
    EXPECT_EQ(HomePageTable::drawerRows(pages, 3, 2), expected);

    const auto admin = HomePageTable::visiblePages(cashier(CashierRole::admin), false);
    const auto rows = HomePageTable::drawerRows(admin, 0, 2);
    QStringList headings;
    for (const auto& r : rows) {
        if (r.kind == K::heading) headings << r.text;
        if (r.id == "inter_store_transfers") {
            EXPECT_EQ(r.badge, 2);
        }
        if (r.id == "stock_levels") {
            EXPECT_EQ(r.badge, 0);
        }
    }
    // A heading is added each time the category changes along the list, which gives the admin list
    // these six in order.
    EXPECT_EQ(headings, (QStringList{"MAIN", "INVENTORY", "REPORTS", "FINANCE", "PARTNERS", "SYSTEM"}));

    // A page without a category counts as OTHER.
    const QList<HomePageEntry> odd = {{"x", "Extra", ""}, {"y", "More", ""}};
    // Two pages with empty categories share one OTHER heading, three rows in all.
    EXPECT_EQ(HomePageTable::drawerRows(odd, 0, 0).first().text, "OTHER");
    EXPECT_EQ(HomePageTable::drawerRows(odd, 0, 0).size(), 3);
}

TEST(HomeStatusTest, TheSyncIconFollowsTheSyncAndTheCount) {
    using T = SyncIndicator::Tone;
    struct Case {
        bool syncing;
        const char* status;
        int count;
        bool dark;
        SyncIndicator expected;
    };
    const Case cases[] = {
        {false, "", 0, false, {false, T::white, "SYNCED", T::white, 0}},
        {false, "", 0, true, {false, T::green, "SYNCED", T::green, 0}},
        {false, "", 12, false, {false, T::orange, "PENDING", T::orange, 12}},
        {true, "Uploading data...", 12, true, {true, T::faintWhite, "UPLOADING DATA...", T::white, 0}},
    };
    // With nothing pending, the icon is white on a light bar and green on a dark one. Pending
    // items turn it orange and show their count. While syncing, the icon is faint white, the label
    // is the status text upper-cased, and no count is shown.
    for (const Case& c : cases)
        EXPECT_EQ(HomeStatus::syncIndicator(c.syncing, c.status, c.count, c.dark), c.expected) << c.status << c.count;
}

TEST(HomeStatusTest, SitePagesDropTheApiPartOfTheBaseAddress) {
    // Everything from the "/api" segment onward is dropped from the base before the page path is
    // added. A base without that segment is used as it is.
    EXPECT_EQ(HomeStatus::sitePageUrl("https://pos.example.com/api", "/admin/privacy_policy.php"),
              "https://pos.example.com/admin/privacy_policy.php");
    EXPECT_EQ(HomeStatus::sitePageUrl("https://pos.example.com/v2/api/x", "/admin/terms_of_service.php"),
              "https://pos.example.com/v2/admin/terms_of_service.php");
    EXPECT_EQ(HomeStatus::sitePageUrl("https://pos.example.com", "/admin/privacy_policy.php"),
              "https://pos.example.com/admin/privacy_policy.php");
    // x86_64 is shown as X64, and an empty architecture as Unknown.
    EXPECT_EQ(HomeStatus::architectureText("x86_64"), "X64");
    EXPECT_EQ(HomeStatus::architectureText(""), "Unknown");
}

}  // namespace
