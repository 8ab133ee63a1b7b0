/*
 * Checks how CustomerDisplayState applies display messages, each a method name with JSON data, the
 * defaults every field falls back to, and the effect a message returns for the advert and the
 * process. Also covers the theme palettes and the status-board helpers that turn order JSON into
 * tickets, columns and the menu model. Most tests build a fresh state, send one or a few messages
 * and compare fields; table-driven cases use SCOPED_TRACE so a failure names its input.
 */
#include <gtest/gtest.h>

#include "providers/display/customer_display_state.h"
#include "providers/display/status_board.h"
#include "support/app_error.h"

namespace {
// One cart line in the shape the display reads, with name, qty and price all as strings.
Json line(const char* name, const char* qty = "1", const char* price = "KSh 10") {
    return Json{{"name", name}, {"qty", qty}, {"price", price}};
}
// n lines named Item 1 to Item n, in that order.
Json cartOf(int n) {
    Json items = Json::array();
    for (int i = 1; i <= n; ++i) items.push_back(line(("Item " + std::to_string(i)).c_str()));
    return items;
}
}  // namespace

TEST(CustomerDisplayStateTest, BeforeAnyConnectionItWelcomesInTheLightPalette) {
    CustomerDisplayState s;
    EXPECT_EQ(s.shopName, "Kalvoro");
    EXPECT_EQ(s.cartContent(), CustomerDisplayState::CartContent::welcome);
    EXPECT_EQ(s.welcomeMessage, "WELCOME");
    EXPECT_EQ(s.palette().background, QColor("#FFFFFF"));
    EXPECT_EQ(s.palette().welcomeText, QColor("#E65100"));
    EXPECT_FALSE(s.showsStatusBoard());
}

TEST(CustomerDisplayStateTest, SyncStateReplacesEverythingAndMissingFieldsTakeTheirDefaults) {
    CustomerDisplayState s;
    // Sets state that syncState must wipe: a visible weight, a changed shop name and muting.
    s.handleMessage("showWeight", {{"visible", true}, {"weight", "1.000"}});
    s.shopName = "Old";
    s.isAdMuted = true;
    // An empty object resets every field to its default, and the returned effect switches the
    // advert to none at volume 1.0.
    const auto effect = s.handleMessage("syncState", Json::object());
    EXPECT_EQ(s.viewMode, "cart");
    EXPECT_EQ(s.shopName, "Kalvoro");
    EXPECT_EQ(s.total, "0.00");
    EXPECT_EQ(s.welcomeMessage, "WELCOME");
    EXPECT_EQ(s.theme, "light");
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_FALSE(s.isAdMuted);  // a missing flag is not muted
    EXPECT_FALSE(s.weightVisible);
    EXPECT_TRUE(effect.switchAd);
    EXPECT_EQ(effect.adPath, std::nullopt);
    EXPECT_EQ(effect.volume, 1.0);

    // items, total and welcomeMessage sit under cart and orders under statusBoard; the other
    // fields are top level.
    s.handleMessage("syncState", {{"viewMode", "statusBoard"},
                                  {"shopName", "Duka"},
                                  {"cart", {{"items", cartOf(2)}, {"total", "20.00"}, {"welcomeMessage", "Karibu"}}},
                                  {"statusBoard", {{"orders", Json::array({{{"status", "Pending"}}})}}},
                                  {"catalogue", Json::array({{{"name", "Tea"}}})},
                                  {"imagePath", "/ads/a.png"},
                                  {"theme", "ocean"},
                                  {"scale", 1.5},
                                  {"isAdMuted", true}});
    EXPECT_TRUE(s.showsStatusBoard());
    EXPECT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.total, "20.00");
    EXPECT_EQ(s.orders.size(), 1u);
    EXPECT_EQ(s.catalogue.size(), 1u);
    EXPECT_EQ(s.scale, 1.5);
    EXPECT_TRUE(s.isAdMuted);
}

TEST(CustomerDisplayStateTest, CartWeightAndWelcomeFollowTheMessages) {
    CustomerDisplayState s;
    // All twelve lines are kept but only ten are shown, Item 1 to Item 10.
    s.handleMessage("updateCart", {{"items", cartOf(12)}, {"total", "120.00"}, {"welcomeMessage", "Karibu"}});
    EXPECT_EQ(s.cartContent(), CustomerDisplayState::CartContent::cart);
    ASSERT_EQ(s.shownLines().size(), 10u);  // the first ten, in order
    EXPECT_EQ(s.shownLines()[9]["name"], "Item 10");
    EXPECT_EQ(s.total, "120.00");

    // A visible weight takes over from the non-empty cart.
    s.handleMessage("showWeight", {{"itemName", "Beef"}, {"weight", "1.250"}, {"price", "500.00"},
                                   {"total", "625.00"}, {"visible", true}});
    EXPECT_EQ(s.cartContent(), CustomerDisplayState::CartContent::weight);
    EXPECT_EQ(s.weightText, "1.250");

    // An empty item list brings back the welcome content, and with no welcomeMessage sent the
    // previous one stays.
    s.handleMessage("updateCart", {{"items", Json::array()}, {"total", "0.00"}});  // no welcome: kept
    EXPECT_EQ(s.cartContent(), CustomerDisplayState::CartContent::welcome);
    EXPECT_EQ(s.welcomeMessage, "Karibu");

    s.handleMessage("showWeight", Json::object());  // every field missing
    EXPECT_FALSE(s.weightVisible);
    EXPECT_EQ(s.weightText, "0.000");
    EXPECT_EQ(s.weightPrice, "0.00");
    EXPECT_EQ(s.weightItemName, "");
}

TEST(CustomerDisplayStateTest, SmallMessagesAndTheirDefaults) {
    struct Case {
        const char* method;
        Json data;
        std::function<bool(const CustomerDisplayState&)> holds;
    };
    // Each case starts from a fresh state: a null name, a string scale or string orders fall back
    // to their defaults, an integer scale is read as 2.0, an unknown view mode is kept but is not
    // the status board, and an unknown method changes nothing.
    const std::vector<Case> cases = {
        {"setViewMode", {{"viewMode", "statusBoard"}}, [](auto& s) { return s.showsStatusBoard(); }},
        {"setViewMode", {{"viewMode", "kiosk"}}, [](auto& s) { return !s.showsStatusBoard(); }},
        {"setViewMode", Json::object(), [](auto& s) { return s.viewMode == "cart"; }},
        {"updateTheme", Json::object(), [](auto& s) { return s.theme == "light"; }},
        {"updateShopName", {{"shopName", nullptr}}, [](auto& s) { return s.shopName == "Kalvoro"; }},
        {"updateScale", {{"scale", "big"}}, [](auto& s) { return s.scale == 1.0; }},
        {"updateScale", {{"scale", 2}}, [](auto& s) { return s.scale == 2.0; }},
        {"updateStatusBoard", {{"orders", "none"}}, [](auto& s) { return s.orders == Json::array(); }},
        {"updateCatalogue", {{"items", Json::array({{{"name", "Tea"}}})}}, [](auto& s) { return s.catalogue.size() == 1; }},
        {"noSuchMethod", {{"shopName", "X"}}, [](auto& s) { return s.shopName == "Kalvoro"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.data.dump());
        CustomerDisplayState s;
        s.handleMessage(c.method, c.data);
        EXPECT_TRUE(c.holds(s));
    }
}

TEST(CustomerDisplayStateTest, AdvertPathsMuteAndClose) {
    CustomerDisplayState s;
    // Either field carries the advert path; a null imagePath falls through to adPath.
    EXPECT_EQ(s.handleMessage("updateAd", {{"imagePath", "/a.png"}}).adPath, "/a.png");
    EXPECT_EQ(s.handleMessage("showCart", {{"imagePath", nullptr}, {"adPath", "/b.mp4"}}).adPath, "/b.mp4");
    // A message with no advert field does not switch the advert.
    EXPECT_FALSE(s.handleMessage("updateCart", {{"items", Json::array()}}).switchAd);
    const auto mute = s.handleMessage("setAdMute", {{"isAdMuted", true}});
    EXPECT_EQ(mute.volume, 0.0);
    EXPECT_TRUE(s.isAdMuted);
    EXPECT_TRUE(s.handleMessage("closeProcess", Json::object()).closeProcess);
    // handleLine reads the whole line; with data absent, closeProcess still works.
    EXPECT_TRUE(s.handleLine({{"method", "closeProcess"}}).closeProcess);  // no data at all
}

TEST(CustomerDisplayStateTest, UnusableLinesAreRefusedAndChangeNothing) {
    CustomerDisplayState s;
    // A numeric or missing method, or data that is a string or an array, makes handleLine throw
    // AppError; the check after the loop shows the state was left as it was.
    for (const Json& bad : {Json{{"method", 5}, {"data", Json::object()}}, Json{{"data", Json::object()}},
                            Json{{"method", "updateShopName"}, {"data", "Duka"}},
                            Json{{"method", "showCart"}, {"data", Json::array()}}}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(s.handleLine(bad), AppError);
    }
    EXPECT_EQ(s.shopName, "Kalvoro");
}

TEST(DisplayPaletteTest, ThemesTheirColoursAndTheFallbacks) {
    struct Case {
        const char* theme;
        const char *background, *accent, *text;
        QColor cart;
    };
    // White at alpha 242 of 255, about 95 percent opaque, the cart colour of both brilliant
    // themes.
    const QColor white95(255, 255, 255, 242);
    // dark and system are expected to give the same palette.
    const std::vector<Case> cases = {
        {"light", "#FFFFFF", "#00796B", "#000000", QColor("#F5F5F5")},
        {"dim", "#15202B", "#00BCD4", "#FFFFFF", QColor("#192734")},
        {"sunset", "#1A0F05", "#FFAB40", "#FFFFFF", QColor("#2D1A0A")},
        {"brilliantBlue", "#E3F2FD", "#1565C0", "#000000", white95},
        {"brilliantGreen", "#FFFFFF", "#4CAF50", "#000000", white95},
        {"dark", "#000000", "#4CAF50", "#FFFFFF", QColor("#121212")},
        {"system", "#000000", "#4CAF50", "#FFFFFF", QColor("#121212")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        const auto p = DisplayPalette::forTheme(c.theme);
        EXPECT_EQ(p.background, QColor(c.background));
        EXPECT_EQ(p.accent, QColor(c.accent));
        EXPECT_EQ(p.text, QColor(c.text));
        EXPECT_EQ(p.cart, c.cart);
    }
}

TEST(StatusBoardTest, AnOrderGoesToItsColumnWithItsTicket) {
    const Json orders = Json::array({{{"order_barcode", "ORD-20261213-HUB-B007"},
                                      {"status", "Pending"},
                                      {"dateTime", "2026-12-13T14:05:00.000"},
                                      {"items", Json::array({{{"itemName", "Beef"}}, {{"itemName", "Pork"}}})}}});
    // now is used only when an order's own time cannot be read.
    const DateTime now = DateTime::local(2026, 12, 13, 16, 30);
    // Each model keeps only the orders whose status equals its own.
    OrderTicketModel received("Pending"), preparing("Processing");
    received.setOrders(orders, now);
    preparing.setOrders(orders, now);
    ASSERT_EQ(received.rowCount(), 1);
    const auto ticket = received.index(0);
    // The pickup role holds the barcode's trailing part B007 with no '#', and the time role is
    // hours and minutes.
    EXPECT_EQ("#" + ticket.data(OrderTicketModel::pickupRole).toString(), "#B007");
    EXPECT_EQ(ticket.data(OrderTicketModel::timeRole).toString(), "14:05");
    EXPECT_EQ(ticket.data(OrderTicketModel::itemsRole).toString(), "Beef, Pork");
    EXPECT_EQ(preparing.rowCount(), 0);
    // Each column's empty text comes from its status: Pending reads as received, Processing as
    // processing.
    EXPECT_EQ(StatusBoard::emptyText("Processing"), "No orders processing.");
    EXPECT_EQ(StatusBoard::emptyText("Pending"), "No orders received.");
    EXPECT_EQ(StatusBoard::emptyText("Ready for Collection"), "No orders ready for collection.");
}

TEST(StatusBoardTest, TicketsOfIncompleteOrders) {
    const DateTime now = DateTime::local(2026, 12, 13, 9, 7);
    struct Case {
        Json order;
        const char *pickup, *items, *time;
    };
    // Missing fields give empty pickup and items texts and the time of now, 09:07; a
    // space-separated dateTime is read, an unparsable one is not. Of the two item entries after
    // Tea, one is dropped and one adds an empty name, which gives the trailing separator in Tea,
    // followed by nothing.
    const std::vector<Case> cases = {
        {Json::object(), "", "", "09:07"},
        {{{"order_barcode", "B7"}}, "B7", "", "09:07"},
        {{{"order_barcode", "1234"}, {"dateTime", "2026-12-13 18:45:00"}}, "1234", "", "18:45"},
        {{{"items", Json::array({{{"itemName", "Tea"}}, "junk", {{"qty", 1}}})}}, "", "Tea, ", "09:07"},
        {{{"dateTime", "yesterday"}}, "", "", "09:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order.dump());
        EXPECT_EQ(StatusBoard::pickupNumber(c.order), c.pickup);
        EXPECT_EQ(StatusBoard::itemsText(c.order), c.items);
        EXPECT_EQ(StatusBoard::ticketTime(c.order, now), c.time);
    }
    // Other statuses show nowhere; each column keeps the received order.
    const Json orders = Json::array({{{"status", "Completed"}, {"order_barcode", "X001"}},
                                     {{"status", "Processing"}, {"order_barcode", "X002"}},
                                     {{"status", "Processing"}, {"order_barcode", "X003"}}});
    // Filtering keeps the received order, so X002 comes before X003.
    const auto preparing = StatusBoard::ordersWithStatus(orders, "Processing");
    ASSERT_EQ(preparing.size(), 2);
    EXPECT_EQ(preparing[0]["order_barcode"], "X002");
    int shown = 0;
    // Summed over all board columns only the two Processing orders appear; Completed belongs to no
    // column.
    for (const auto& c : StatusBoard::orderColumns()) shown += int(StatusBoard::ordersWithStatus(orders, c.status).size());
    EXPECT_EQ(shown, 2);
}

TEST(StatusBoardTest, TheMenuRepeatsItsEntriesOverAThousandRows) {
    // The menu always reports 1000 rows and cycles its entries by row index modulo the entry
    // count.
    MenuModel menu;
    EXPECT_EQ(menu.rowCount(), 1000);
    EXPECT_EQ(menu.entry(0).name, "Cappuccino");  // the demo menu while the catalogue is empty
    EXPECT_EQ(menu.entry(9).name, "Butter Croissant");
    menu.setCatalogue(Json::array({{{"name", "Tea"}, {"price", "KSh 50"}, {"imagePath", "/p/tea.png"}},
                                   {{"name", "Milk"}, {"category", "Dairy"}},
                                   {{"name", "Bread"}, {"category", nullptr}}}));
    EXPECT_EQ(menu.rowCount(), 1000);
    // 999 mod 3 = 0 gives Tea; 997 mod 3 = 1 gives Milk.
    EXPECT_EQ(menu.entry(999).name, "Tea");  // 999 = 3 x 333
    EXPECT_EQ(menu.entry(997).name, "Milk");
    // A missing category (Tea at row 0) and a null one (Bread at row 2) both read as General; row
    // 4 is Milk with Dairy.
    EXPECT_EQ(menu.entry(0).category, "General");
    EXPECT_EQ(menu.entry(2).category, "General");
    EXPECT_EQ(menu.entry(0).imagePath, "/p/tea.png");
    EXPECT_EQ(menu.index(4).data(MenuModel::categoryRole).toString(), "Dairy");
}
