/*
 * Tests the customer display screen against the till-side service running in the same process. The
 * fixture swaps process starting, monitor lookup and video players for fakes, then starts the
 * service with long timers and opens a screen that connects to it. Each test drives the service
 * (cart, weight, adverts, view mode, status board, scale) and waits until the screen's state or
 * widgets show the change, or records how the screen asks to end. Other tests cover row redrawing,
 * text fitting at several sizes and scales, the link client's refusal of another user's listener,
 * and optional screenshots.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>

#include "platform/monitor_source.h"
#include "platform/process_starter.h"
#include "platform/socket_owner.h"
#include "providers/display/advert_area.h"
#include "providers/display/fake_video_player.h"
#include "screens/display/customer_display_app.h"
#include "screens/display/customer_display_screen.h"
#include "screens/display/status_board_view.h"
#include "services/display/customer_display_service.h"
#include "services/display/display_link_client.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "ui/settled.h"

namespace {
// Every launch request reports success and starts nothing, so the service never spawns a real
// display process here.
struct NoStarts : ProcessStarter {
    bool startDetached(const QString&, const QStringList&, QString*) override { return true; }
};
struct OneMonitor : MonitorSource {
    // Answers at once with a single 1280 x 800 monitor, the same size open() uses by default.
    void requestMonitors(Reply reply) override { reply(QList<Monitor>{{"eDP-1", 1280, 800}}); }
};
struct Stranger : SocketOwner {
    // Reports the socket's owner as the current user's id plus one, so every peer looks as if it
    // belongs to someone else.
    std::optional<uint> ownerOf(const QHostAddress&, quint16, const QHostAddress&, quint16) override {
        return currentUser() + 1;
    }
};

// The till's end of the link in this process, and a display screen connected to it.
struct DisplayScreenTest : ::testing::Test {
    TestEnv env;
    // The fixture keeps a shared handle to the factory it installs, so tests can reach the last
    // fake player the advert area created.
    std::shared_ptr<FakeVideoFactory> videos = std::make_shared<FakeVideoFactory>();
    std::unique_ptr<CustomerDisplayScreen> screen;
    // Each code passed to the screen's exit handler, in order; the handler only records it, so the
    // screen and the test keep running.
    std::vector<int> exits;
    // Counted through the service's onAdCompleted hook, so tests can check that an advert's end is
    // reported exactly once.
    int adsCompleted = 0;

    DisplayScreenTest() {
        ProcessStarter::setInstance(std::make_shared<NoStarts>());
        MonitorSource::setInstance(std::make_shared<OneMonitor>());
        VideoPlayerFactory::setInstance(videos);
        CustomerDisplayService::Timing t;
        // Launch wait, health check and relaunch are set to 600000 ms (ten minutes), so none of
        // them fires during a test; closing waits only 20 ms.
        t.launchWaitMs = t.healthCheckMs = t.relaunchMs = 600000;
        t.closeWaitMs = 20;
        // The service restarts on port 0, and open() reads back whatever port() then reports
        // rather than assuming one.
        CustomerDisplayService::resetForTests(0, t);
        runTask(CustomerDisplayService::init());
        // The hook is set after init() and cleared in the destructor before the service is reset.
        CustomerDisplayService::onAdCompleted = [this] { ++adsCompleted; };
    }
    ~DisplayScreenTest() override {
        // The screen goes first, while the service and the fake factories it used still exist.
        screen.reset();
        CustomerDisplayService::onAdCompleted = nullptr;
        CustomerDisplayService::resetForTests(CustomerDisplayService::kDefaultPort);
        // Lets queued teardown events run before the singletons below are cleared.
        processEvents(5);
        VideoPlayerFactory::setInstance(nullptr);
        // Cleared even though the fixture never sets it, so no socket owner is left behind for
        // later tests.
        SocketOwner::setInstance(nullptr);
        MonitorSource::setInstance(nullptr);
        ProcessStarter::setInstance(nullptr);
    }
    CustomerDisplayScreen& open(QSize size = {1280, 800}) {
        // The screen connects to the port the service is actually listening on.
        screen = std::make_unique<CustomerDisplayScreen>(CustomerDisplayService::port());
        screen->setExitHandler([this](int code) { exits.push_back(code); });
        // A 1 ms switch wait makes advert changes take effect almost at once.
        screen->advert().setSwitchWaitMs(1);
        screen->resize(size);
        screen->show();
        return *screen;
    }
    bool connected() {
        // Both ends must agree: the screen's link says it is connected and the service counts
        // exactly one display.
        return waitFor([&] { return screen->link().isConnected() && CustomerDisplayService::connectedDisplayCount() == 1; });
    }
    // Waits until the screen has taken a condition from the link.
    template <typename F>
    bool shows(F f) {
        // Polls the screen's state with waitFor until the predicate holds, returning false if it
        // never does.
        return waitFor([&] { return f(screen->state()); });
    }
};

// Writes a test file under env and returns its path: a .png name gets a real 320 x 180 image (one
// fill colour plus a rectangle in another), any other name gets the four bytes "clip", which is
// not a real video.
QString file(TestEnv& env, const QString& name) {
    const QString path = env.path(name);
    if (name.endsWith(".png")) {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(0x2E7D32);
        QPainter p(&image);
        p.fillRect(40, 40, 240, 100, 0xFFEB3B);
        p.end();
        image.save(path);
    } else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("clip");
    }
    return path;
}
}  // namespace

TEST_F(DisplayScreenTest, ItStartsOnTheWelcomeAndThenFollowsTheTill) {
    auto& s = open();
    // Before the link connects, the screen shows its own welcome defaults: a shop name and the
    // light theme.
    EXPECT_EQ(s.state().shopName, "Kalvoro");
    EXPECT_EQ(s.state().theme, "light");
    ASSERT_TRUE(connected());
    ASSERT_TRUE(shows([](auto& st) { return st.theme == "dark"; }));  // the till's state replaces it
    EXPECT_TRUE(s.state().isAdMuted);

    // showCart sets the shop name and welcome text, then updateCart adds the lines. Waiting for
    // the total confirms the later message arrived, and the shop name is checked after it.
    CustomerDisplayService::showCart(std::nullopt, Json::array(), "Duka la Mama", "forest", "Karibu", 1.0);
    const Json lines = Json::array({{{"name", "Beef"}, {"qty", "1.250"}, {"price", "KSh 625.00"}}});
    CustomerDisplayService::updateCart(lines, "625.00", "Karibu");
    ASSERT_TRUE(shows([](auto& st) { return st.total == "625.00"; }));
    EXPECT_EQ(s.state().shopName, "Duka la Mama");
    EXPECT_EQ(s.state().cartContent(), CustomerDisplayState::CartContent::cart);
    // A weight reading shows the weight panel over the cart.
    CustomerDisplayService::showWeight("Beef", "1.300", "500.00", "650.00", true);
    ASSERT_TRUE(shows([](auto& st) { return st.weightVisible; }));
    // The same cart sent again hides the weight panel, even though its lines and total are
    // unchanged.
    CustomerDisplayService::updateCart(lines, "625.00", "Karibu");
    ASSERT_TRUE(shows([](auto& st) { return !st.weightVisible; }));
}

TEST_F(DisplayScreenTest, CloseProcessAndADoubleTapEndTheProcessWithZero) {
    auto& s = open();
    ASSERT_TRUE(connected());
    QTest::mouseDClick(&s, Qt::LeftButton, {}, QPoint(5, 5));  // an empty corner
    // Checked straight after the click, with no event processing, so the double tap must call the
    // exit handler synchronously.
    EXPECT_EQ(exits, std::vector<int>{0});
    // Because the first exit only recorded its code, the screen is still connected and the till's
    // close request gives a second exit code.
    runTask(CustomerDisplayService::closeAllDisplayInstances());
    ASSERT_TRUE(waitFor([&] { return exits.size() == 2; }));
    EXPECT_EQ(exits[1], 0);
    // After the close the screen's link is down.
    EXPECT_FALSE(s.link().isConnected());
}

TEST_F(DisplayScreenTest, AVideoAdvertsEndReachesTheTillOnce) {
    auto& s = open();
    ASSERT_TRUE(connected());
    // Unmuted before the advert arrives, so the player is created at full volume.
    CustomerDisplayService::setAdMute(false);
    CustomerDisplayService::updateAd(file(env, "clip.mp4"));
    ASSERT_TRUE(waitFor([&] { return videos->last() && videos->last()->playing; }));
    EXPECT_EQ(videos->last()->volume, 1.0);
    CustomerDisplayService::setAdMute(true);
    // Muting from the till reaches the running player as volume 0.
    ASSERT_TRUE(waitFor([&] { return videos->last()->volume == 0.0; }));
    // Moves the fake player to position 10000, past its end, which should raise the completion.
    videos->last()->moveTo(10000);
    ASSERT_TRUE(waitFor([&] { return adsCompleted == 1; }));
    // More events run so any repeated completion would have time to arrive; the count must stay at
    // 1.
    processEvents(20);
    EXPECT_EQ(adsCompleted, 1);
    (void)s;
}

TEST_F(DisplayScreenTest, TheBoardShowsColumnsOnlyWhileThereAreOrders) {
    // Opened at 1920 x 1080, a larger size than the default.
    auto& s = open({1920, 1080});
    ASSERT_TRUE(connected());
    CustomerDisplayService::setViewMode("statusBoard");
    ASSERT_TRUE(shows([](auto& st) { return st.showsStatusBoard(); }));
    auto* board = s.board();
    ASSERT_TRUE(board->isVisible());
    EXPECT_TRUE(board->advertPanel()->isVisible());
    // With no orders, the advert panel fills the board and the order columns stay hidden.
    EXPECT_FALSE(board->orderColumn(0)->isVisible());

    // A single Pending order, which lands in the first column.
    CustomerDisplayService::updateStatusBoard(Json::array({{{"order_barcode", "ORD-20261213-HUB-B007"},
                                                            {"status", "Pending"},
                                                            {"dateTime", "2026-12-13T14:05:00.000"},
                                                            {"items", Json::array({{{"itemName", "Beef"}}})}}}));
    ASSERT_TRUE(shows([](auto& st) { return st.orders.size() == 1; }));
    // Any order hides the advert panel and shows all three order columns, including the two that
    // are still empty.
    EXPECT_FALSE(board->advertPanel()->isVisible());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(board->orderColumn(i)->isVisible());
    EXPECT_EQ(board->column(0).rowCount(), 1);
    EXPECT_EQ(board->column(1).rowCount(), 0);
    // A double tap on a list ends the process too.
    auto* list = board->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    // Double-clicks at (10, 10) inside the first list's viewport, which must exit with 0 just like
    // the screen's empty corner.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(exits, std::vector<int>{0});
}

// Tickets and menu rows are kept as drawn pictures: whatever a row shows must draw it anew.
TEST_F(DisplayScreenTest, ABoardRowThatChangesIsDrawnAgain) {
    // Builds one order whose ticket time and first item can vary; the barcode and status stay
    // fixed.
    auto order = [](const char* time, const char* item) {
        return Json::array({{{"order_barcode", "ORD-20261213-HUB-B007"},
                             {"status", "Pending"},
                             {"dateTime", std::string("2026-12-13T") + time + ":00.000"},
                             {"items", Json::array({{{"itemName", item}}})}}});
    };
    auto menu = [](const char* name, const char* category, const char* price) {
        return Json::array({{{"name", name}, {"price", price}, {"category", category}}});
    };
    struct Case {
        const char* what;
        Json orders, catalogue;
    };
    // The baseline. Each change below differs from it in exactly one shown field of a ticket or
    // menu row.
    const Case before{"before", order("14:05", "Beef"), menu("Beef", "Butchery", "KSh 500")};
    const std::vector<Case> changes{
        {"ticket items", order("14:05", "Pork"), before.catalogue},
        {"ticket time", order("15:40", "Beef"), before.catalogue},
        {"menu name", before.orders, menu("Lamb", "Butchery", "KSh 500")},
        {"menu category", before.orders, menu("Beef", "Grocery", "KSh 500")},
        {"menu price", before.orders, menu("Beef", "Butchery", "KSh 900")},
    };
    auto& s = open({1920, 1080});
    ASSERT_TRUE(connected());
    CustomerDisplayService::setViewMode("statusBoard");
    ASSERT_TRUE(shows([](auto& st) { return st.showsStatusBoard(); }));
    auto* board = s.board();
    auto lists = board->findChildren<QListView*>();
    // The board is expected to hold four lists: the three order columns and the menu.
    ASSERT_EQ(lists.size(), 4);
    auto draw = [&](const Case& c) {
        // The catalogue and the orders are both sent. The wait passes only when the screen's state
        // equals both, so the picture is taken from the new data.
        CustomerDisplayService::updateCatalogue(c.catalogue);
        CustomerDisplayService::updateStatusBoard(c.orders);
        EXPECT_TRUE(shows([&](auto& st) { return st.orders == c.orders && st.catalogue == c.catalogue; })) << c.what;
        const auto grabAll = [&] {
            QList<QImage> images;
            for (auto* l : lists) {
                l->verticalScrollBar()->setValue(0);  // the lists scroll by themselves
                images << l->viewport()->grab().toImage();
            }
            return images;
        };
        // A loaded machine may still be laying the new rows out: the picture once it settles.
        QList<QImage> last = grabAll();
        for (int i = 0; i < 50; ++i) {
            processEvents(20);
            QList<QImage> now = grabAll();
            if (now == last) break;
            last = std::move(now);
        }
        return last;
    };
    const auto first = draw(before);
    for (const auto& c : changes) {
        const auto changed = draw(c);
        // Every change must alter some list's picture, and going back to the baseline must
        // reproduce the first picture exactly. A row drawn from a stale cached picture fails one
        // of the two checks.
        EXPECT_NE(changed, first) << c.what;
        EXPECT_EQ(draw(before), first) << c.what;
    }
}

// The board's texts fit their room, whole, on every display from 1024 x 768 up: the column
// titles beside their count badges, the pickup numbers beside their times, the call to collect,
// the empty columns' notes. Where there is room (1920 x 1080) they keep their full size.
TEST_F(DisplayScreenTest, TheBoardsTextsFitFrom1024PixelsWide) {
    // How wide a text is drawn, its widest line.
    auto drawnWidth = [](const BoardText::Placed& t) {
        double w = 0;
        // Measures each line of a possibly wrapped text with its own font and keeps the widest.
        for (const QString& line : t.text.split('\n')) w = qMax(w, QFontMetricsF(t.font).horizontalAdvance(line));
        return w;
    };
    auto fits = [&](const BoardText::Placed& t) {
        // U+2026 is the ellipsis, which would mean the text was cut. The half-pixel margin absorbs
        // rounding between float metrics and the rect.
        return !t.text.contains(QChar(0x2026)) && drawnWidth(t) <= t.rect.width() + 0.5;  // whole, in its room
    };
    auto order = [](const std::string& number, const char* status) {
        return Json{{"order_barcode", "ORD-20261213-HUB-" + number},
                    {"status", status},
                    {"dateTime", "2026-12-13T23:58:00.000"},
                    {"items", Json::array({{{"itemName", "Beef Steak"}}, {{"itemName", "Pork Chops"}}})}};
    };
    // Wide letters and digits, and a two-digit count in the first column.
    Json everyColumn = Json::array({order("W888", "Processing"), order("M808", "Ready for Collection")});
    // Twelve Pending orders numbered A000 to A009, then A000 and A001 again (for example i = 11
    // gives "A001"). Together with W888 (Processing) and M808 (Ready for Collection), every column
    // has at least one ticket.
    for (int i = 0; i < 12; ++i) everyColumn.push_back(order("A00" + std::to_string(i % 10), "Pending"));
    // Leaves only the first column filled, so the other two show their empty-column notes.
    const Json oneReceived = Json::array({order("A002", "Pending")});

    struct Case {
        QSize size;
        double scale;
        bool fullSize;  // every text at its own size
    };
    // Only 1920 x 1080 at scale 1.0 is expected to give full sizes. 1024 x 768 at 1.25 is the
    // tightest case.
    const std::vector<Case> cases = {
        {{1024, 768}, 1.0, false}, {{1280, 800}, 1.0, false}, {{1366, 768}, 1.0, false},
        {{1920, 1080}, 1.0, true}, {{1024, 768}, 1.25, false},
    };
    // Opened at the first case's size; each case then resizes the same screen.
    auto& s = open(cases[0].size);
    ASSERT_TRUE(connected());
    CustomerDisplayService::setViewMode("statusBoard");
    CustomerDisplayService::updateCatalogue(
        Json::array({{{"name", "Beef Steak"}, {"price", "KSh 1,187"}, {"category", "Butchery"}}}));
    auto* board = s.board();
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1x%2 at %3").arg(c.size.width()).arg(c.size.height()).arg(c.scale).toStdString());
        s.resize(c.size);
        CustomerDisplayService::updateScale(c.scale);
        CustomerDisplayService::updateStatusBoard(everyColumn);
        // Waits until the state holds this case's scale and orders, then runs more events so the
        // layout can follow the resize before anything is measured.
        ASSERT_TRUE(shows([&](auto& st) { return st.scale == c.scale && st.orders == everyColumn; }));
        processEvents(20);
        for (int i = 0; i < 3; ++i) {
            const auto& column = StatusBoard::orderColumns()[i];
            SCOPED_TRACE(column.title.toStdString());
            BoardColumn* frame = board->orderColumn(i);
            // The head's layout is recomputed from the frame's live width and head height, with
            // the model's row count as the badge number and the frame's title limit. These are the
            // inputs the column itself draws with.
            const QRectF head(0, 0, frame->width(), frame->headHeight());
            const auto h =
                BoardText::columnHead(head, c.scale, column.title, board->column(i).rowCount(), frame->titleLimit());
            // A title may wrap, but with its line breaks turned back into spaces it must equal the
            // column's title exactly.
            EXPECT_EQ(QString(h.title.text).replace('\n', ' '), column.title);
            EXPECT_TRUE(fits(h.title) && fits(h.count));
            // The badge beside the title, not over it.
            EXPECT_LE(h.title.rect.left() + drawnWidth(h.title), h.badge.left());
            EXPECT_TRUE(head.contains(h.badge));

            QListView* list = board->orderList(i);
            const QModelIndex first = board->column(i).index(0);
            // The first ticket's visual size, placed at the origin, is the room the ticket text is
            // laid out in.
            const QRectF row(QPointF(0, 0), QSizeF(list->visualRect(first).size()));
            ASSERT_GT(row.width(), 0);
            const auto t = BoardText::ticket(row, c.scale, first.data(OrderTicketModel::pickupRole).toString(),
                                             first.data(OrderTicketModel::timeRole).toString(), column.status);
            EXPECT_EQ(t.pickup.text, "#" + first.data(OrderTicketModel::pickupRole).toString());
            // The time is expected to show only the hour and minute of the order's dateTime.
            EXPECT_EQ(t.time.text, "23:58");
            EXPECT_TRUE(fits(t.pickup) && fits(t.time));
            // The number beside the time, not over it.
            EXPECT_LE(t.pickup.rect.left() + drawnWidth(t.pickup), t.time.rect.right() - drawnWidth(t.time));
            EXPECT_TRUE(t.head.contains(t.time.rect));
            // Only the second and third columns are checked for a status line, which must fit
            // within the ticket's body.
            if (i > 0) {
                ASSERT_TRUE(t.status.has_value());
                EXPECT_EQ(QString(t.status->text).replace('\n', ' '),
                          i == 1 ? "PREPARING" : "PLEASE COLLECT AT COUNTER");
                EXPECT_TRUE(fits(*t.status));
                EXPECT_LE(t.status->rect.bottom(), t.body.bottom());  // inside the ticket
            }
            // The titles side by side at one size.
            const BoardColumn* menu = board->menuColumn();
            // Each order column's title must use the same pixel size as the MENU title laid out in
            // the menu column's own head, so all four headers match.
            EXPECT_EQ(h.title.font.pixelSize(),
                      BoardText::columnHead(QRectF(0, 0, menu->width(), menu->headHeight()), c.scale, "MENU",
                                            std::nullopt, menu->titleLimit())
                          .title.font.pixelSize());
            if (c.fullSize) {
                // At the full-size case the title and pickup number keep their expected pixel
                // sizes, and a status line must not wrap.
                EXPECT_EQ(h.title.font.pixelSize(), 19);
                EXPECT_EQ(t.pickup.font.pixelSize(), 40);
                if (t.status) { EXPECT_FALSE(t.status->text.contains('\n')); }
            }
        }
        // A menu row: the category and the price whole, apart; the name whole or cut only once
        // it has given up what it may of its size.
        const QModelIndex dish = board->menu().index(0);
        // Laid out with a name longer than the catalogue's, so the name has to shrink or be cut
        // while the category and price stay whole.
        const auto m = BoardText::menuRow(QRectF(QPointF(0, 0), QSizeF(board->menuList()->visualRect(dish).size())),
                                          c.scale, "Beef Steak Premium", "Butchery", "KSh 1,187");
        EXPECT_TRUE(fits(m.category) && fits(m.price));
        EXPECT_EQ(m.category.text, "BUTCHERY");
        // The name may be cut only once its font has shrunk to 14 px times the scale, for example
        // qRound(14 × 1.25) = 18 px.
        EXPECT_TRUE(fits(m.name) || m.name.font.pixelSize() == qRound(14 * c.scale));
        // The price beside the name must not overlap the category; otherwise the category must sit
        // wholly above the price.
        if (m.priceBesideName)
            EXPECT_LE(m.category.rect.left() + drawnWidth(m.category), m.price.rect.right() - drawnWidth(m.price));
        else
            EXPECT_LE(m.category.rect.bottom(), m.price.rect.top());

        // Now only one Pending order remains, so the second and third columns are empty.
        CustomerDisplayService::updateStatusBoard(oneReceived);
        ASSERT_TRUE(shows([&](auto& st) { return st.orders == oneReceived; }));
        for (int i = 1; i < 3; ++i) {
            BoardColumn* frame = board->orderColumn(i);
            const QString note = StatusBoard::emptyText(StatusBoard::orderColumns()[i].status);
            const auto e =
                BoardText::emptyColumn(QRectF(QPointF(0, 0), QSizeF(frame->size())), frame->headHeight(), note);
            EXPECT_EQ(e.text, note);
            EXPECT_TRUE(fits(e));
        }
    }
}

TEST(DisplayLinkClientTest, ItDoesNotTalkToAnotherUsersListenerAndKeepsTrying) {
    TestEnv env;
    ConsoleCapture console;
    // Every connection the client makes looks as if it belongs to another user, so the client must
    // refuse to read from it.
    SocketOwner::setInstance(std::make_shared<Stranger>());
    QTcpServer impostor;
    ASSERT_TRUE(impostor.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    int accepted = 0;
    QObject::connect(&impostor, &QTcpServer::newConnection, [&] {
        while (auto* c = impostor.nextPendingConnection()) {
            ++accepted;
            // Each accepted connection gets one well-formed message; the test expects none of them
            // to reach lineReceived.
            c->write("{\"method\":\"updateShopName\",\"data\":{\"shopName\":\"Phish\"}}\n");
        }
    });
    DisplayLinkClient client(impostor.serverPort());
    // Retries every 20 ms, so at least three attempts come quickly.
    client.setRetryInterval(20);
    int lines = 0;
    QObject::connect(&client, &DisplayLinkClient::lineReceived, [&] { ++lines; });
    client.start();
    ASSERT_TRUE(waitFor([&] { return accepted >= 3; }));  // it comes back, and leaves again
    // The client never emitted a line and is not connected, yet it went on reconnecting.
    EXPECT_EQ(lines, 0);
    EXPECT_FALSE(client.isConnected());
    SocketOwner::setInstance(nullptr);
}

// Pictures of the display for a person to look at: written only when KALVORO_SCREENSHOT_DIR
// names a folder.
TEST_F(DisplayScreenTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // An unset or empty variable skips the test, so no files are written.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    const QString advert = file(env, "advert.png");
    Json lines = Json::array();
    const char* names[] = {"Beef Steak Premium", "Goat Ribs", "Minced Beef", "Chicken Wings", "Fresh Milk 500ml",
                           "Brookside Yoghurt", "White Bread 400g", "Brown Bread", "Sukuma Wiki", "Tomatoes",
                           "Onions", "Rice 2kg"};
    for (int i = 0; i < 12; ++i)
        lines.push_back({{"name", names[i]}, {"qty", i % 3 ? "2" : "1.250"}, {"price", "KSh 1,187.50"}});
    Json orders = Json::array();
    const char* statuses[] = {"Pending", "Processing", "Ready for Collection"};
    // Seven orders cycling through the three statuses give three Pending, two Processing and two
    // Ready, dated 14:00 to 14:06.
    for (int i = 0; i < 7; ++i)
        orders.push_back({{"order_barcode", "ORD-20261213-HUB-B00" + std::to_string(i)},
                          {"status", statuses[i % 3]},
                          {"dateTime", "2026-12-13T14:0" + std::to_string(i) + ":00.000"},
                          {"items", Json::array({{{"itemName", "Beef Steak"}}, {{"itemName", "Pork Chops"}},
                                                 {{"itemName", "Chicken Wings"}}})}});
    auto& s = open();
    s.link().stop();  // these pictures are fed by hand
    auto send = [&](const char* method, Json data) {
        // Feeds one message straight into the screen, as if from the link, then waits up to 2000
        // for the screen to settle.
        s.handleLine({{"method", method}, {"data", std::move(data)}});
        waitForSettled(&s, 2000);
    };
    // Three sizes, two themes and two scales give twelve passes, each saving six pictures.
    for (QSize size : {QSize(1024, 768), QSize(1280, 800), QSize(1920, 1080)})
        for (const char* theme : {"light", "dark"})
            for (double scale : {1.0, 1.5}) {
                s.resize(size);
                // Names each picture after its pass, for example "1280x800_dark_1.5".
                const QString tag = QString("%1x%2_%3_%4").arg(size.width()).arg(size.height()).arg(theme).arg(scale);
                auto shoot = [&](const QString& what) {
                    processEvents(20);
                    s.grab().save(dir + "/display_" + what + "_" + tag + ".png");
                };
                // Each pass starts from a full state sync, so nothing carries over from the
                // previous pass's theme, scale or view.
                send("syncState", {{"viewMode", "cart"}, {"shopName", "Duka la Nyama"}, {"theme", theme}, {"scale", scale},
                                   {"cart", {{"welcomeMessage", "KARIBU\nWelcome to Duka la Nyama"}}}});
                shoot("welcome");
                send("updateCart", {{"items", lines}, {"total", "14,250.00"}});
                shoot("long_cart");
                send("showWeight", {{"itemName", "Beef Steak Premium"}, {"weight", "1.250"}, {"price", "950.00"},
                                    {"total", "1,187.50"}, {"visible", true}});
                shoot("weight");
                send("updateCart", {{"items", Json::array()}, {"total", "0.00"}});
                // The cart is emptied, then an image advert is sent; the shot waits up to 3000
                // until the advert area holds a picture.
                send("updateAd", {{"imagePath", advert.toStdString()}});
                waitFor([&] { return !s.advert().picture().isNull(); }, 3000);
                shoot("advert");
                send("setViewMode", {{"viewMode", "statusBoard"}});
                shoot("board_empty");
                send("updateStatusBoard", {{"orders", orders}});
                shoot("board_orders");
                // The advert is cleared so the next pass starts without one.
                send("updateAd", {{"imagePath", nullptr}});
            }
}
