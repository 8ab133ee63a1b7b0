/*
 * Holds the home shell's fixed table of twenty pages and the pure functions that filter it for a
 * cashier, find the terminal's home page among the result and turn that result into drawer rows. A
 * second group works out the sync icon's look, the architecture label and cloud page addresses.
 * Every position taken or returned is an index into the list visiblePages returns, not into
 * pageTable, so callers pass that same list on.
 */
#include "providers/start/home_page_table.h"

namespace {

HomePageEntry entry(const char* id, const char* title, const char* category) {
    return {QString::fromLatin1(id), QString::fromLatin1(title), QString::fromLatin1(category)};
}

// The pre-order system's pages; visiblePages hides them whenever that system is off, even from a
// cashier holding their permission.
bool isPreOrderPage(const QString& id) {
    return id == QLatin1String("ordering") || id == QLatin1String("pending_preorders") || id == QLatin1String("kiosk");
}

}  // namespace

namespace HomePageTable {

const QList<HomePageEntry>& pageTable() {
    // Built once on first call and returned by reference; pages of one category sit together,
    // which gives drawerRows a single heading per group.
    static const QList<HomePageEntry> table = {
        entry("pos", "POS Terminal", "MAIN"),
        entry("ordering", "Ordering Terminal", "MAIN"),
        entry("pending_preorders", "Manage Pre-Orders", "MAIN"),
        entry("kiosk", "Kiosk Mode", "MAIN"),
        entry("items", "Items Management", "INVENTORY"),
        entry("stock_levels", "Stock Levels", "INVENTORY"),
        entry("adjustments", "Stock Adjustments", "INVENTORY"),
        entry("conversions", "Inventory Conversions", "INVENTORY"),
        entry("stock_requests", "Stock Requests", "INVENTORY"),
        entry("inter_store_transfers", "Inter-Store Transfers", "INVENTORY"),
        entry("sales_reports", "Sales Reports", "REPORTS"),
        entry("profits", "Profits & Margins", "REPORTS"),
        entry("audit_trail", "Audit Trail", "REPORTS"),
        entry("expenses", "Expense Manager", "FINANCE"),
        entry("reconciliation", "Daily Reconciliation", "FINANCE"),
        entry("members", "Member Directory", "PARTNERS"),
        entry("suppliers", "Suppliers", "PARTNERS"),
        entry("payment_methods", "Payment Methods", "SYSTEM"),
        entry("cashiers", "Cashier Management", "SYSTEM"),
        entry("guide", "User Guide", "SYSTEM"),
    };
    return table;
}

// The first rule that matches decides.
QList<HomePageEntry> visiblePages(const std::optional<Cashier>& cashier, bool preOrderSystemEnabled) {
    QList<HomePageEntry> out;
    for (const auto& page : pageTable()) {
        bool visible = false;
        // The guide passes before any other check, so with no cashier it is the only page
        // returned.
        if (page.id == QLatin1String("guide")) {
            visible = true;
        } else if (isPreOrderPage(page.id) && !preOrderSystemEnabled) {
            visible = false;
        } else if (cashier && cashier->hasPermission(page.id)) {
            visible = true;
        } else if (cashier && page.id == QLatin1String("conversions") &&
                   cashier->hasPermission(QStringLiteral("adjustments"))) {
            // A cashier allowed stock adjustments sees conversions without holding the conversions
            // permission itself.
            visible = true;
        }
        if (visible) out << page;
    }
    return out;
}

QString homePageId(TerminalHomePage page) {
    switch (page) {
    case TerminalHomePage::pos: return QStringLiteral("pos");
    case TerminalHomePage::ordering: return QStringLiteral("ordering");
    case TerminalHomePage::pendingOrders: return QStringLiteral("pending_preorders");
    case TerminalHomePage::kiosk: return QStringLiteral("kiosk");
    }
    return QStringLiteral("pos");
}

int homePagePosition(const QList<HomePageEntry>& visible, TerminalHomePage page) {
    const QString id = homePageId(page);
    for (int i = 0; i < visible.size(); ++i)
        if (visible[i].id == id) return i;
    // Also the result when the home page is hidden, e.g. a kiosk home with pre-orders off, so the
    // first visible page stands in.
    return 0;
}

std::optional<int> backTarget(const QList<HomePageEntry>& visible, TerminalHomePage page, int selectedIndex) {
    const int home = homePagePosition(visible, page);
    // With home at 2, a selection of 5 gives 2 and a selection of 2 gives none.
    if (home == selectedIndex) return std::nullopt;
    return home;
}

int clampSelection(int selectedIndex, int visibleCount) {
    // Any out-of-range index, such as -1 or one past a shrunken list, becomes 0; with no visible
    // pages the result is 0 too.
    return selectedIndex < 0 || selectedIndex >= visibleCount ? 0 : selectedIndex;
}

QList<HomeDrawerRow> drawerRows(const QList<HomePageEntry>& visible, int lowStockCount, int inTransitCount) {
    QList<HomeDrawerRow> rows;
    std::optional<QString> previous;
    for (int i = 0; i < visible.size(); ++i) {
        const auto& page = visible[i];
        const QString category = page.category.isEmpty() ? QStringLiteral("OTHER") : page.category;
        // A heading is added whenever the category differs from the previous page's, so a category
        // that came back after another would get a second heading.
        if (!previous || *previous != category) {
            rows << HomeDrawerRow{HomeDrawerRow::Kind::heading, category.toUpper(), -1, {}, 0};
            previous = category;
        }
        int badge = 0;
        if (page.id == QLatin1String("stock_levels")) badge = lowStockCount;
        if (page.id == QLatin1String("inter_store_transfers")) badge = inTransitCount;
        // A cashier seeing only the guide gets a SYSTEM heading, then USER GUIDE at position 0;
        // heading rows carry position -1 and no id.
        rows << HomeDrawerRow{HomeDrawerRow::Kind::page, page.title.toUpper(), i, page.id, badge};
    }
    return rows;
}

}  // namespace HomePageTable

namespace HomeStatus {

SyncIndicator syncIndicator(bool isSyncing, const QString& syncStatus, int unsyncedCount, bool darkTheme) {
    using Tone = SyncIndicator::Tone;
    SyncIndicator out;
    // While syncing, the status text is shown with the spinner and never a badge, whatever the
    // unsynced count.
    if (isSyncing) {
        out.busy = true;
        out.iconTone = Tone::faintWhite;
        out.caption = syncStatus.toUpper();
        out.captionTone = Tone::white;
        return out;
    }
    const Tone settled = darkTheme ? Tone::green : Tone::white;
    // A count of zero or below counts as synced.
    if (unsyncedCount >= 1) {
        out.iconTone = Tone::orange;
        out.caption = QStringLiteral("PENDING");
        out.captionTone = Tone::orange;
        out.badge = unsyncedCount;
    } else {
        out.iconTone = settled;
        out.caption = QStringLiteral("SYNCED");
        out.captionTone = settled;
    }
    return out;
}

QString architectureText(const QString& cpuArchitecture) {
    if (cpuArchitecture == QLatin1String("x86_64")) return QStringLiteral("X64");
    if (cpuArchitecture == QLatin1String("arm64")) return QStringLiteral("ARM64");
    if (cpuArchitecture == QLatin1String("i386")) return QStringLiteral("X86");
    return QStringLiteral("Unknown");
}

QString sitePageUrl(const QString& baseUrl, const QString& pagePath) {
    // Cuts at the first "/api" found, so a base ending in "/api/v1" loses that suffix before
    // pagePath is added; a base without one is used whole.
    const int api = baseUrl.indexOf(QLatin1String("/api"));
    return (api < 0 ? baseUrl : baseUrl.left(api)) + pagePath;
}

}  // namespace HomeStatus
