#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/cashier.h"
#include "models/enums.h"

// One page of the home shell: its id (also the permission that guards it), its title and
// the heading of its drawer group.
struct HomePageEntry {
    QString id;
    QString title;
    QString category;

    bool operator==(const HomePageEntry&) const = default;
};

// A line of the drawer's page list: a group heading, or the page at a position of the
// visible pages with its badge count.
struct HomeDrawerRow {
    enum class Kind { heading, page };
    Kind kind = Kind::page;
    QString text;       // heading text, or the page title in upper case
    int position = -1;  // pages only
    QString id;         // pages only
    int badge = 0;

    bool operator==(const HomeDrawerRow&) const = default;
};

// The home shell's fixed page table and the rules that pick, order and reach its pages.
namespace HomePageTable {
// The 20 pages in drawer order; the order decides every position.
const QList<HomePageEntry>& pageTable();
// The pages the cashier may use, in table order; nobody logged in sees only the guide.
QList<HomePageEntry> visiblePages(const std::optional<Cashier>& cashier, bool preOrderSystemEnabled);
// The page id of the terminal's home page.
QString homePageId(TerminalHomePage page);
// The home page's position among the visible pages, 0 when it is not among them.
int homePagePosition(const QList<HomePageEntry>& visible, TerminalHomePage page);
// The back key: the position to show, or none when already on the home page (the shell
// then says so).
std::optional<int> backTarget(const QList<HomePageEntry>& visible, TerminalHomePage page, int selectedIndex);
// The page position to keep after the visible pages changed.
int clampSelection(int selectedIndex, int visibleCount);
// Headings and page rows of the drawer; badges on stock levels and transfers.
QList<HomeDrawerRow> drawerRows(const QList<HomePageEntry>& visible, int lowStockCount, int inTransitCount);
}  // namespace HomePageTable

// What the sync icon of the home app bar shows.
struct SyncIndicator {
    enum class Tone { white, faintWhite, green, orange };
    bool busy = false;  // the progress ring over the icon
    Tone iconTone = Tone::white;
    QString caption;
    Tone captionTone = Tone::white;
    int badge = 0;  // 0: no badge

    bool operator==(const SyncIndicator&) const = default;
};

namespace HomeStatus {
SyncIndicator syncIndicator(bool isSyncing, const QString& syncStatus, int unsyncedCount, bool darkTheme);
// The About dialog's architecture: "X64" on x86-64, "Unknown" when it cannot be told.
QString architectureText(const QString& cpuArchitecture);
// The cloud site's page: the base address up to its first "/api", then the page path.
QString sitePageUrl(const QString& baseUrl, const QString& pagePath);
}  // namespace HomeStatus
