/*
 * Drives the till's start-up path through its real widgets: the first-launch landing cards, the
 * PIN login, the home shell with its drawer and page list, the map picker, and picture runs of
 * these screens. Each test gets its own TestEnv, and the fixture places a HardwareTesterApp inside
 * a plain window through mount(). After that, current() and currentAs() read whichever page its
 * navigator shows. Work queued on the event loop is pumped with processEvents or polled with
 * waitUntil, so each assertion runs only after the screens have reacted to a click or a store
 * change. Shared singletons (logger, theme, PIN limiter, title bar, store) are reset around every
 * test so no state leaks from one to the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/item.h"
#include "providers/shell/theme_provider.h"
#include "providers/shell/virtual_keyboard_provider.h"
#include "providers/start/home_page_table.h"
#include "providers/start/home_timers.h"
#include "providers/start/login_pin_entry.h"
#include "providers/start/pin_attempt_limiter.h"
#include "providers/store/inventory_provider.h"
#include "screens/start/home_drawer.h"
#include "screens/start/home_screen.h"
#include "screens/till/pos_screen.h"
#include "screens/till/quick_expense_dialog.h"
#include "screens/till/till_dialogs.h"
#include "screens/start/landing_screen.h"
#include "screens/start/login_screen.h"
#include "screens/start/map_picker_screen.h"
#include "screens/start/unavailable_page.h"
#include "screens/start/user_guide_screen.h"
#include "screens/start/windows_startup_screen.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "testlib/test_env.h"
#include "ui/settled.h"
#include "widgets/app_alert.h"
#include "widgets/app_dialog.h"
#include "widgets/count_badge.h"
#include "widgets/hardware_tester_app.h"
#include "widgets/page_navigator.h"
#include "widgets/pin_pad.h"
#include "widgets/theme_style.h"
#include "widgets/windows_title_bar.h"

namespace {

// Polls `done` and pumps events in 5 ms slices until it holds or `ms` has passed, then checks it
// once more. A condition that becomes true during the last slice therefore still counts as
// success.
template <typename F>
bool waitUntil(F done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) processEvents(5);
    return done();
}

// The root as the entry point builds it, on a fresh store, with the manual clock.
struct StartScreensTest : ::testing::Test {
    // Declared first, so it is destroyed last: the window and any screens still alive are torn
    // down while the environment still exists.
    TestEnv env;
    QWidget window;
    // Stays null until mount(). The destructor deletes it explicitly rather than leaving it to the
    // window.
    HardwareTesterApp* root = nullptr;

    StartScreensTest() {
        // The logger, theme and PIN limiter are process-wide. Resetting them here means a test
        // never starts with another test's log, theme or run of failed PINs.
        LoggerService::resetForTests();
        ThemeProvider::instance().setAppTheme(AppTheme::light);
        PinAttemptLimiter::instance().recordSuccess();
    }
    ~StartScreensTest() override {
        // Teardown order matters. The shell is closed and deleted before the store instance is
        // reset, so no screen is left holding the old store. processEvents then runs whatever the
        // deletions queued, before the logger is cleared.
        window.close();
        delete root;
        root = nullptr;
        PinAttemptLimiter::instance().recordSuccess();
        // Undoes the caption hiding that a kiosk home page turns on, so a later test starts with
        // the title bar showing.
        WindowsTitleBar::setHideTitleBar(false, "home_kiosk_tab");
        InventoryProvider::resetInstanceForTests();
        processEvents();
        LoggerService::resetForTests();
    }
    InventoryProvider& store() {
        auto& s = InventoryProvider::instance();
        // Uses EXPECT rather than ASSERT, so a store that is slow to initialise is reported, but
        // the reference is still returned and the test carries on.
        EXPECT_TRUE(waitUntil([&] { return s.isInitialized(); }));
        return s;
    }
    // Call at most once per test, because it adds a layout to `window`. SyncIconScreenshots checks
    // `root` first and afterwards swaps pages through the navigator instead. Zero margins let the
    // shell fill the window exactly at the requested size.
    void mount(QWidget* first, QSize size = {1200, 780}) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new HardwareTesterApp(first);
        layout->addWidget(root);
        window.resize(size);
        window.show();
        processEvents(10);
    }
    // Whatever page the navigator is showing now. This changes after logins, logouts and
    // first-launch completion.
    QWidget* current() const { return root->navigator()->currentPage(); }
    template <typename T>
    T* currentAs() const {
        // Null when the current page has another type. Tests therefore use it both to check the
        // page and, inside waitUntil, to wait for a navigation.
        return qobject_cast<T*>(current());
    }
    static void tap(PinKeypad* pad, const QString& digits) {
        // Clicks the key for each character in turn, as a cashier would. Each click goes through
        // the pad's own handling rather than setting the entry directly.
        for (QChar d : digits) QTest::mouseClick(pad->key(d), Qt::LeftButton);
    }
    // Logs in through the store, not the keypad. The tests that need a keypad login tap the login
    // screen instead.
    void loginAs(const QString& pin) { ASSERT_TRUE(store().login(pin)); }
    void addCashier(const QString& name, const QString& pin, CashierRole role, QStringList permissions) {
        Cashier c;
        c.name = name;
        c.pin = pin;
        c.role = role;
        c.permissions = std::move(permissions);
        // Writes straight to the database, so call it before the store loads the cashiers that the
        // login is checked against.
        DatabaseService::instance().insertCashier(c);
    }
    QString toastText() const {
        auto* toast = window.findChild<AppToast*>();
        // Empty when no toast is open under the window, so a failed lookup still prints cleanly in
        // failure messages.
        return toast ? toast->message() : QString();
    }
};

// ---- Start-up and landing ----

TEST_F(StartScreensTest, AFirstLaunchLeadsThroughTheLandingCardsToTheLoginAndIsThenCompleted) {
    // The store is reached before the startup screen is built, so the screen finds it initialised.
    store();
    mount(new WindowsStartupScreen);
    ASSERT_TRUE(waitUntil([&] { return currentAs<LandingScreen>() != nullptr; }));
    auto* landing = currentAs<LandingScreen>();
    EXPECT_EQ(landing->currentPage(), 0);
    EXPECT_EQ(landing->nextButton()->text(), "NEXT");
    // Card index 3 is the fourth of eight, hence "04 / 08".
    EXPECT_EQ(landing->card(3)->typeLabel(), "TYPE 04 / 08");

    QTest::mouseClick(landing->nextButton(), Qt::LeftButton);
    EXPECT_EQ(landing->currentPage(), 1);
    // Page 7 is the last of the eight cards, the only one whose button reads GET STARTED.
    landing->goToPage(7);
    EXPECT_EQ(landing->nextButton()->text(), "GET STARTED");
    landing->goToPage(6);  // swiped back
    EXPECT_EQ(landing->nextButton()->text(), "NEXT");

    QTest::mouseClick(landing->skipButton(), Qt::LeftButton);
    processEvents(10);
    EXPECT_NE(currentAs<LoginScreen>(), nullptr);
    // Skipping has to clear the flag both in memory and in the stored system config, so a restart
    // does not show the cards again.
    EXPECT_FALSE(InventoryProvider::instance().settings().isFirstLaunch);
    EXPECT_EQ(DatabaseService::instance().getSystemConfig("is_first_launch"), "false");
}

TEST_F(StartScreensTest, GetStartedOnTheLastCardAlsoCompletesTheFirstLaunch) {
    store();
    mount(new LandingScreen);
    auto* landing = currentAs<LandingScreen>();
    // Seven clicks move from page 0 to page 7. The eighth click, below, is the one that finishes.
    for (int i = 0; i < 7; ++i) QTest::mouseClick(landing->nextButton(), Qt::LeftButton);
    EXPECT_EQ(landing->nextButton()->text(), "GET STARTED");
    QTest::mouseClick(landing->nextButton(), Qt::LeftButton);
    processEvents(10);
    EXPECT_NE(currentAs<LoginScreen>(), nullptr);
    EXPECT_FALSE(InventoryProvider::instance().settings().isFirstLaunch);
}

TEST_F(StartScreensTest, ALaterStartGoesStraightToTheLogin) {
    // Marking the first launch done before mounting sends the startup screen past the landing
    // cards.
    store().completeFirstLaunch();
    mount(new WindowsStartupScreen);
    EXPECT_TRUE(waitUntil([&] { return currentAs<LoginScreen>() != nullptr; }));
}

// ---- Login ----

TEST_F(StartScreensTest, AWrongPinSaysInvalidPinWithEmptyDotsAndTheRightOneOpensTheHomeScreen) {
    store().completeFirstLaunch();
    mount(new LoginScreen);
    auto* login = currentAs<LoginScreen>();
    // The footer shows the version and build. The branch label stays hidden while the terminal has
    // no cloud link.
    EXPECT_EQ(login->footerLabel()->text(), "Version 1.4.4+31");
    EXPECT_FALSE(login->branchLabel()->isVisible());  // not linked to the cloud

    tap(login->keypad(), "12");
    EXPECT_EQ(login->dots()->filled(), 2);
    // The fourth digit completes the wrong PIN "1200": the dots empty at once and the error
    // appears.
    tap(login->keypad(), "00");
    EXPECT_EQ(login->dots()->filled(), 0);
    EXPECT_EQ(login->errorLabel()->text(), "Invalid PIN");
    // Typing again clears the error. The backspace then removes that single digit, leaving zero
    // dots.
    tap(login->keypad(), "1");
    EXPECT_EQ(login->errorLabel()->text(), "");
    QTest::mouseClick(login->keypad()->backspaceKey(), Qt::LeftButton);
    EXPECT_EQ(login->dots()->filled(), 0);

    tap(login->keypad(), "1234");
    processEvents(10);
    auto* home = currentAs<HomeScreen>();
    ASSERT_NE(home, nullptr);
    // 1234 logs in the administrator, who sees 17 pages while pre-orders are off. The till comes
    // first.
    EXPECT_EQ(home->visiblePages().size(), 17);  // the administrator, pre-orders off
    EXPECT_EQ(home->appBarTitle(), "POS Terminal");
    EXPECT_NE(qobject_cast<PosScreen*>(home->currentPage()), nullptr);  // the till is the first page
}

TEST_F(StartScreensTest, FiveWrongPinsPauseThePadWithALineSayingSo) {
    store().completeFirstLaunch();
    mount(new LoginScreen);
    auto* login = currentAs<LoginScreen>();
    // Five full wrong PINs reach the lockout. The message names the 30 s wait.
    for (int i = 0; i < 5; ++i) tap(login->keypad(), "9999");
    EXPECT_EQ(login->errorLabel()->text(), "Too many attempts. Try again in 30 s.");
    // During the lockout, taps fill no dots and do not log in.
    tap(login->keypad(), "1234");
    EXPECT_EQ(login->dots()->filled(), 0);
    EXPECT_NE(currentAs<LoginScreen>(), nullptr);
    // The manual clock moves 30 s ahead. refreshLockout makes the entry re-read the lockout at
    // that time instead of relying on any timer.
    env.clock().advanceSecs(30);
    login->entry()->refreshLockout();
    EXPECT_EQ(login->errorLabel()->text(), "");
    tap(login->keypad(), "1234");
    processEvents(10);
    EXPECT_NE(currentAs<HomeScreen>(), nullptr);
}

TEST_F(StartScreensTest, TheLayoutIsWideOnlyStrictlyAbove950By600) {
    store();
    struct Case {
        QSize size;
        bool wide;
        bool branding;
    };
    // Both sides must strictly pass the edges: 951x601 is wide, while 950 wide or 600 high is not.
    // The last two sizes are small enough to drop the branding. The footer stays visible at every
    // size.
    const Case cases[] = {
        {{951, 601}, true, true}, {{950, 601}, false, true}, {{951, 600}, false, true}, {{359, 700}, false, false},
        {{700, 499}, false, false},
    };
    for (const Case& c : cases) {
        // A fresh screen per case, destroyed at the end of each loop pass, so no layout state
        // carries from one size to the next.
        LoginScreen login;
        login.resize(c.size);
        login.show();
        processEvents();
        EXPECT_EQ(login.isWideLayout(), c.wide) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(login.branding()->isVisible(), c.branding) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(login.footerLabel()->text(), "Version 1.4.4+31");
        EXPECT_TRUE(login.footerLabel()->isVisible());
    }
}

TEST_F(StartScreensTest, ALinkedTerminalShowsItsBranchAboveThePin) {
    // The link preferences are set before the store is first reached. The branch name appears
    // upper-cased above the PIN.
    env.prefs().setBool("is_cloud_linked", true);
    env.prefs().setString("cloud_branch_name", "Westlands");
    store();
    LoginScreen login;
    login.resize(1200, 780);
    login.show();
    processEvents();
    EXPECT_TRUE(login.branchLabel()->isVisible());
    EXPECT_EQ(login.branchLabel()->text(), "WESTLANDS");
}

TEST_F(StartScreensTest, TheBackgroundRunsOnlyWhileTheLoginIsShown) {
    store();
    LoginScreen login;
    login.resize(1200, 780);
    // Not animating before it is shown. Showing starts the background; minimising and then hiding
    // stops it again.
    EXPECT_FALSE(login.isAnimating());
    login.show();
    processEvents();
    EXPECT_TRUE(login.isAnimating());
    login.showMinimized();
    processEvents(20);
    login.hide();
    processEvents();
    EXPECT_FALSE(login.isAnimating());
}

// A till waits at the login for hours: once the logo has faded in, the slow background is
// drawn a few times a second, not sixty.
TEST_F(StartScreensTest, TheWaitingLoginDrawsAFewFramesASecond) {
    // Counts paint events through an event filter that lets every event pass. It waits past the
    // entrance animation plus a 200 ms margin, then counts over one second: at least 2 proves it
    // still moves, at most 10 proves it is throttled.
    store();
    LoginScreen login;
    login.resize(1200, 780);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    login.installEventFilter(&counter);
    login.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < LoginScreen::kEntranceMs + 200) processEvents(10);
    counter.paints = 0;
    t.restart();
    while (t.elapsed() < 1000) processEvents(10);
    EXPECT_GE(counter.paints, 2);  // it still moves
    EXPECT_LE(counter.paints, 10);
}

// ---- Home ----

TEST_F(StartScreensTest, AManagerSeesTheirGroupsAndBadgesButNoCloudOrSettings) {
    // A manager with only items and stock-level rights, and three items at stock 2. Those three
    // are what the stock-levels badge counts.
    addCashier("Otieno", "5555", CashierRole::manager, {"items", "stock_levels"});
    for (int i = 0; i < 3; ++i) {
        Item item;
        item.code = QString("LOW%1").arg(i);
        item.name = QString("Low item %1").arg(i);
        item.price = 10;
        item.stockQuantity = 2;
        item.categoryId = 1;
        DatabaseService::instance().insertItem(item);
    }
    auto& s = store();
    // The items must be loaded into the store before the home screen reads its badges.
    runTask(s.loadData());
    loginAs("5555");
    auto* home = new HomeScreen;
    mount(home);
    processEvents(10);
    home->openDrawer();
    auto* drawer = home->drawer();
    EXPECT_TRUE(drawer->isOpen());
    // A manager gets two actions and three groups: no cloud or settings entries, and no sync icon.
    EXPECT_EQ(drawer->headings(), (QStringList{"INVENTORY", "SYSTEM", "CONNECTIVITY & SUPPORT"}));
    EXPECT_EQ(drawer->actionLabels(), (QStringList{"About Software", "Logout"}));
    EXPECT_EQ(drawer->headerName(), "Otieno");
    EXPECT_EQ(drawer->headerRole(), "MANAGER");
    EXPECT_TRUE(drawer->deviceLine().startsWith("DEVICE ID: "));
    const auto rows = drawer->destinations();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->row().text, "ITEMS MANAGEMENT");
    EXPECT_TRUE(rows[0]->isSelected());
    // The second row is stock levels, whose badge shows the three low items. The third row has
    // nothing to count, so its badge is hidden.
    EXPECT_EQ(rows[1]->badge()->count(), 3);
    EXPECT_TRUE(rows[1]->badge()->isVisibleTo(rows[1]));
    EXPECT_FALSE(rows[2]->badge()->isVisibleTo(rows[2]));
    EXPECT_FALSE(home->syncIcon()->isVisibleTo(home));

    // Choosing the stock levels page keeps its badge on the selected row.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    processEvents(10);
    // Choosing a row closes the drawer and switches the page. Reopening rebuilds the rows, and the
    // selection and badge must survive that.
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_EQ(home->appBarTitle(), "Stock Levels");
    home->openDrawer();
    const auto again = drawer->destinations();
    EXPECT_TRUE(again[1]->isSelected());
    EXPECT_EQ(again[1]->badge()->count(), 3);
}

TEST_F(StartScreensTest, TheBackKeyGoesToTheHomePageAndSaysSoWhenAlreadyThere) {
    // A regular cashier with no rights is offered only the guide. That page is the home page, so
    // Back there only shows a toast.
    addCashier("Achieng", "2468", CashierRole::regular, {});
    store();
    loginAs("2468");
    auto* home = new HomeScreen;
    mount(home);
    ASSERT_EQ(home->visiblePages().size(), 1);
    EXPECT_EQ(home->currentPageId(), "guide");
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(home, &back);
    EXPECT_EQ(toastText(), "Back navigation restricted to home page.");

    // An administrator on another page goes back to the till.
    InventoryProvider::instance().logout();
    processEvents(10);
    loginAs("1234");
    processEvents(10);
    home->onPageSelected(2);
    EXPECT_EQ(home->currentPageId(), "stock_levels");
    home->handleBack();
    EXPECT_EQ(home->currentPageId(), "pos");
}

// The sync step under the cloud shows whole beside the page's title, which stays whole too;
// cut to the icon's width, "SYNCHRONIZED" read "SYNCHRO…".
TEST_F(StartScreensTest, TheSyncStepShowsWholeBesideTheTitle) {
    store();
    loginAs("1234");
    auto* home = new HomeScreen;
    // Mounted at full HD, then tried at two widths with four captions, from short to long. The
    // caption must appear upper-cased in full, and the title's width must hold its whole text.
    mount(home, {1920, 1080});
    const auto* title = home->findChild<QLabel*>(QStringLiteral("homeTitle"));
    ASSERT_NE(title, nullptr);
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800)}) {
        window.resize(size);
        processEvents(10);
        for (const char* step : {"Synchronized", "Uploading data...", "Downlink: Merging Categories...",
                                 "Uplink: Sending sales (50)..."}) {
            SCOPED_TRACE(std::to_string(size.width()) + " " + step);
            home->syncIcon()->setIndicator(HomeStatus::syncIndicator(true, QString::fromLatin1(step), 0, false));
            processEvents(10);
            EXPECT_EQ(home->syncIcon()->shownCaption().toStdString(), QString::fromLatin1(step).toUpper().toStdString());
            EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        }
    }
}

TEST_F(StartScreensTest, LoggingOutShowsTheLoginInPlaceAndTheNextLoginMakesANewShell) {
    store();
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home);
    // The administrator's shell starts the sync check and heartbeat timers and shows the sync
    // icon.
    EXPECT_TRUE(home->timers()->isSyncCheckActive());
    EXPECT_TRUE(home->timers()->isHeartbeatActive());
    EXPECT_TRUE(home->syncIcon()->isVisibleTo(home));
    // The login's own audit entry already waits for upload; the count arrives from its worker.
    ASSERT_TRUE(waitUntil([&] { return home->timers()->unsyncedCount() > 0; }));
    // The count is read once it is non-zero. The icon then reads PENDING with that count as its
    // badge.
    const int waiting = home->timers()->unsyncedCount();
    EXPECT_EQ(home->syncIcon()->indicator().caption, "PENDING");
    EXPECT_EQ(home->syncIcon()->indicator().badge, waiting);

    home->openDrawer();
    EXPECT_EQ(home->drawer()->actionLabels(),
              (QStringList{"Cloud Connectivity", "Settings", "About Software", "Logout"}));
    // The keyboard of a field on the page left is up as the cashier logs out.
    TextEditingController typed;
    // A keyboard opened for a page field before logout. Logout has to close it so the login's
    // keypad stays uncovered.
    VirtualKeyboardProvider::instance().show(&typed, {}, KeyboardType::alphanumeric);
    InventoryProvider::instance().logout();
    processEvents(10);
    // Logout keeps the same shell. It shows the login inside it and hides the app bar and drawer.
    ASSERT_NE(home->loginInPlace(), nullptr);
    EXPECT_TRUE(home->loginInPlace()->isVisible());
    EXPECT_FALSE(home->appBar()->isVisible());
    EXPECT_FALSE(home->drawer()->isOpen());
    EXPECT_FALSE(VirtualKeyboardProvider::instance().isVisible());  // not over the login's keypad

    // Logging in again replaces the whole home route with a new shell.
    tap(home->loginInPlace()->keypad(), "1234");
    processEvents(10);
    // After the keypad login, the navigator holds a different HomeScreen object from the one that
    // was logged out of.
    auto* fresh = currentAs<HomeScreen>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, home);
}

TEST_F(StartScreensTest, AKioskHomePageStartsThereWithoutAppBarAndHidesTheCaption) {
    auto& s = store();
    // The kiosk home page is chosen with pre-orders on. The kiosk page then opens first with no
    // app bar and a hidden caption, and the drawer refuses to open.
    s.updateSettings({.isPreOrderSystemEnabled = true});
    s.setTerminalHomePage(TerminalHomePage::kiosk);
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home);
    processEvents(20);
    EXPECT_EQ(home->currentPageId(), "kiosk");
    EXPECT_FALSE(home->appBar()->isVisible());
    EXPECT_TRUE(WindowsTitleBar::hideTitleBarNotifier().value());
    home->openDrawer();
    EXPECT_FALSE(home->drawer()->isOpen());

    // Selecting page 0 leaves the kiosk. The app bar returns and the caption shows again.
    home->onPageSelected(0);
    processEvents(10);
    EXPECT_TRUE(home->appBar()->isVisible());
    EXPECT_FALSE(WindowsTitleBar::hideTitleBarNotifier().value());
}

// The page list changes under the shown page (a setting, a right): the page stays by its id,
// the same page object, wherever it now stands; a page no longer offered gives way to the first.
TEST_F(StartScreensTest, APageStaysShownWhenThePageListChangesAroundIt) {
    auto& s = store();
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home);
    struct Case {
        const char* page;
        const char* shown;  // after the pre-order pages went
    };
    // Each case turns pre-orders on, finds the page's index in that list, selects it, then turns
    // pre-orders off. Ordering and kiosk disappear and fall back to the till; the others stay by
    // id.
    const Case cases[] = {{"guide", "guide"}, {"sales_reports", "sales_reports"}, {"items", "items"},
                          {"ordering", "pos"}, {"kiosk", "pos"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        s.updateSettings({.isPreOrderSystemEnabled = true});
        processEvents(10);
        // Looks the index up afresh in each pass, because a page's position differs between the
        // two lists.
        const auto pages = HomePageTable::visiblePages(s.currentCashier(), true);
        int at = -1;
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].id == QLatin1String(c.page)) at = i;
        ASSERT_GE(at, 0);
        home->onPageSelected(at);
        ASSERT_EQ(home->currentPageId(), c.page);
        // A guarded pointer, so the identity check below still works if the page was deleted.
        QPointer<QWidget> before = home->currentPage();
        s.updateSettings({.isPreOrderSystemEnabled = false});
        processEvents(10);
        EXPECT_EQ(home->currentPageId(), c.shown);
        if (QLatin1String(c.page) == QLatin1String(c.shown)) { EXPECT_EQ(home->currentPage(), before.data()); }  // not made anew
    }
    // With pre-orders off again, index 7 is sales reports. A reset-to-till request from the store
    // must move away from it.
    home->onPageSelected(7);  // sales reports
    s.triggerResetToPos();    // a page crash
    processEvents(10);
    EXPECT_EQ(home->currentPageId(), "pos");
}

// A page that goes takes the dialogs it opened along; it is deleted after the store's notice.
TEST_F(StartScreensTest, DialogsCloseWithThePageThatOpenedThem) {
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home);
    ASSERT_EQ(home->currentPageId(), "pos");
    auto* pos = qobject_cast<PosScreen*>(home->currentPage());
    ASSERT_NE(pos, nullptr);
    // Opens the pending-carts dialog from the till, then switches to items. The dialog must be
    // hidden at once and, with the till page, deleted afterwards.
    pos->_showPendingCartsDialog();
    processEvents(10);
    QPointer<AppDialog> dialog = pos->openDialog();
    ASSERT_TRUE(dialog);
    QPointer<PosScreen> page(pos);
    int items = -1;
    for (int i = 0; i < home->visiblePages().size(); ++i)
        if (home->visiblePages()[i].id == QLatin1String("items")) items = i;
    ASSERT_GE(items, 0);
    home->onPageSelected(items);
    EXPECT_FALSE(dialog && dialog->isVisible());
    // Deleted once control is back in the event loop (here: the deletions it would run).
    EXPECT_TRUE(waitUntil([&] {
        // Runs the posted deferred deletions on each poll, until both guarded pointers have gone
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !page && !dialog;
    }));
    EXPECT_EQ(home->currentPageId(), "items");
}

TEST_F(StartScreensTest, TheUserGuideStartsCollapsedAndOpensOneCardAtATime) {
    store();
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home);
    // The guide is the last of the administrator's 17 pages, at index 16. It has six category
    // headings and 17 sections, all collapsed at first.
    home->onPageSelected(16);  // the guide, last of 17
    auto* guide = qobject_cast<UserGuideScreen*>(home->currentPage());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->categoryHeadings(),
              (QStringList{"MAIN OPERATIONS", "INVENTORY MANAGEMENT", "REPORTS & ANALYTICS", "FINANCE & CASH CONTROL",
                           "PARTNERS & DIRECTORY", "SYSTEM & CONFIGURATION"}));
    const auto sections = guide->sections();
    ASSERT_EQ(sections.size(), 17);
    for (auto* s : sections) EXPECT_FALSE(s->isExpanded());
    EXPECT_EQ(sections.last()->title(), "Settings");
    // Expanding the third section leaves its neighbours collapsed.
    QTest::mouseClick(sections[2]->header(), Qt::LeftButton);
    EXPECT_TRUE(sections[2]->isExpanded());
    EXPECT_FALSE(sections[1]->isExpanded());
    EXPECT_FALSE(sections[3]->isExpanded());
}

// ---- Map picker ----

TEST_F(StartScreensTest, TheMapPickerClosesWithoutAResultAndLooksUpOnlyAfterHalfASecond) {
    store();
    // A bare page beneath, so popping the picker has something to return to.
    mount(new QWidget);
    int results = 0;
    // Starts with a value, so the test can tell that closing the picker reported an empty result
    // rather than never calling back.
    std::optional<QVariantMap> last = QVariantMap{{"address", "x"}};
    auto* early = MapPickerScreen::open({-1.2833, 36.8167}, [&](const MapPickerScreen::Result& r) {
        ++results;
        last = r;
    });
    ASSERT_NE(early, nullptr);
    processEvents(50);
    EXPECT_FALSE(early->lookupStarted());
    // Popped after 50 ms, before the lookup delay: no lookup has started. The callback is called
    // once, with no result, once the deferred deletion has run.
    root->navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return results == 1; }));
    EXPECT_FALSE(last.has_value());

    QElapsedTimer opened;
    opened.start();
    auto* late = MapPickerScreen::open({-1.2833, 36.8167}, [](const MapPickerScreen::Result&) {});
    // The placeholder shows until the lookup starts. Afterwards, the address text reads as the
    // coordinates formatted with six decimals.
    EXPECT_EQ(late->addressText(), "Searching address...");
    ASSERT_TRUE(waitUntil([&] { return late->lookupStarted(); }));
    EXPECT_GE(opened.elapsed(), MapPickerScreen::kLookupDelayMs * 9 / 10);  // a coarse timer may fire a little early
    EXPECT_EQ(late->addressText(), "-1.283300, 36.816700");
    // Still one callback in total, so the first picker's callback was not called again after it
    // closed.
    EXPECT_EQ(results, 1);  // the closed picker's lookup never ran after it
}

}  // namespace

// The app bar's held-carts and expense buttons open the till's dialogs; a resumed cart
// lands in the till.
TEST_F(StartScreensTest, AppBarHeldCartsAndExpenseButtonsOpenTheirDialogs) {
    // One item in stock, loaded into the store so the till can add it to a cart.
    Item item;
    item.name = "Soap";
    item.price = 100;
    item.stockQuantity = 10;
    item.categoryId = 1;
    DatabaseService::instance().insertItem(item);
    auto& s = store();
    runTask(s.loadData());
    loginAs("1234");
    auto* home = new HomeScreen;
    mount(home, {1280, 800});
    auto* till = window.findChild<PosScreen*>();
    ASSERT_NE(till, nullptr);
    // Two of the item go into the cart, which is then held under a name. It becomes the store's
    // single pending cart and empties the till's cart.
    till->state()._addToCart(s.items().first(), 2);
    till->heldCarts()._holdCart("Green Shirt");
    ASSERT_EQ(s.pendingCarts().size(), 1);
    EXPECT_TRUE(till->state().cart().isEmpty());

    home->heldCartsButton()->click();
    processEvents(10);
    // Found by object name under the window. On failure, the toast is printed to show why the
    // dialog did not open.
    auto* resume = window.findChild<QPushButton*>("resumeHeldCart");
    ASSERT_NE(resume, nullptr) << toastText().toStdString();
    resume->click();
    processEvents(50);
    // Resuming removes the cart from the pending list and puts it back in the till with its
    // quantity of 2.
    EXPECT_TRUE(s.pendingCarts().isEmpty());
    ASSERT_EQ(till->state().cart().size(), 1);
    EXPECT_EQ(till->state().cart().first().qty(), 2);

    // The expense button must open a visible QuickExpenseDialog under the window.
    home->expenseButton()->click();
    processEvents(10);
    auto* expense = window.findChild<QuickExpenseDialog*>();
    ASSERT_NE(expense, nullptr) << toastText().toStdString();
    EXPECT_TRUE(expense->isVisible());
}

// Pictures of the start screens for looking at side by side: the landing (its own colours), the
// login in four themes, and the home screen with its drawer switched live through the same four.
// Written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(StartScreensTest, Screenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    // Skips rather than fails when no folder is given, so normal runs write nothing.
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    const std::pair<AppTheme, const char*> themes[] = {
        {AppTheme::light, "light"}, {AppTheme::dark, "dark"}, {AppTheme::midnight, "midnight"}, {AppTheme::brilliantOrange, "orange"}};
    const QSize sizes[] = {{1280, 800}, {1920, 1080}};
    const auto tag = [](QSize size) { return QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()); };
    // Shows the widget at the given size and waits for its animations to end before grabbing it.
    // Files are named start_<name>_<W>x<H>.png.
    const auto shoot = [&](QWidget* w, const QString& name, QSize size) {
        w->resize(size);
        w->show();
        waitForSettled(w);
        w->grab().save(dir + "/start_" + name + tag(size) + ".png");
    };
    for (const QSize size : sizes) {
        LandingScreen landing;
        shoot(&landing, "landing", size);
    }
    // The login is pictured with the first launch done, in each theme and at both sizes.
    store().completeFirstLaunch();
    for (const auto& [theme, name] : themes) {
        ThemeProvider::instance().setAppTheme(theme);
        for (const QSize size : sizes) {
            LoginScreen login;
            shoot(&login, QString("login_%1").arg(name), size);
        }
    }
    loginAs("1234");
    auto* home = new HomeScreen;
    // The home shell is mounted once. Each size then resizes the window, and each theme is
    // switched live on the same shell.
    mount(home, sizes[0]);
    for (const QSize size : sizes) {
        window.resize(size);
        processEvents(10);
        for (const auto& [theme, name] : themes) {
            ThemeProvider::instance().setAppTheme(theme);
            // The old look fades out over the new one: the picture is taken once it has gone.
            EXPECT_TRUE(waitFor([&] { return !root->isFading(); }));
            waitForSettled(&window);
            window.grab().save(dir + QString("/start_home_%1%2.png").arg(name, tag(size)));
            home->openDrawer();
            waitForSettled(&window);
            window.grab().save(dir + QString("/start_drawer_%1%2.png").arg(name, tag(size)));
            // The drawer is closed before the next theme. The guide is pictured as a separate
            // screen at the current size.
            home->drawer()->close();
            UserGuideScreen guide;
            shoot(&guide, QString("guide_%1").arg(name), size);
        }
    }
    // Restores the light theme, which the fixture also sets for the next test.
    ThemeProvider::instance().setAppTheme(AppTheme::light);
}

// Pictures of the app bar's sync icon over the till, syncing, synced and failed with rows
// waiting, light and dark at two sizes: written only when KALVORO_SCREENSHOT_DIR names a folder.
TEST_F(StartScreensTest, SyncIconScreenshots) {
    const QString dir = qEnvironmentVariable("KALVORO_SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "KALVORO_SCREENSHOT_DIR not set";
    // Creates the folder if needed, since the pictures are saved straight into it.
    QDir().mkpath(dir);
    Item item;
    item.code = "A100";
    item.name = "Beef Steak";
    item.price = 950;
    item.stockQuantity = 12;
    item.categoryId = 1;
    DatabaseService::instance().insertItem(item);
    auto& s = store();
    runTask(s.loadData());
    loginAs("1234");
    struct State {
        const char* name;
        bool syncing;
        const char* status;
        int unsynced;
    };
    // Three indicator states: syncing with 120 rows waiting, synced with none, and failed with 7.
    // Each is set directly on the icon rather than produced by a real sync.
    const State states[] = {{"syncing", true, "Uplink: Sending sales (50)...", 120},
                            {"synced", false, "Synced 120 records", 0},
                            {"failed", false, "Sync failed: connection refused", 7}};
    for (const AppTheme theme : {AppTheme::light, AppTheme::dark}) {
        ThemeProvider::instance().setAppTheme(theme);
        // The theme's style is applied as well as selected. The dark flag read here is passed on
        // to build the indicator.
        ThemeStyle::apply(ThemeProvider::instance().themeData());
        const bool dark = ThemeProvider::instance().themeData().dark;
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            auto* home = new HomeScreen;
            // The first pass mounts the shell. Later passes replace the page with a fresh
            // HomeScreen and resize the window, because mount() must not run twice.
            if (!root) {
                mount(home, size);
            } else {
                root->navigator()->pushReplacement(home);
                window.resize(size);
            }
            processEvents(50);
            for (const State& st : states) {
                home->syncIcon()->setIndicator(HomeStatus::syncIndicator(st.syncing, st.status, st.unsynced, dark));
                processEvents(20);
                // For example, sync_light_1280x800_syncing.png for the first state at the first
                // size in the light theme.
                const QString name = QString("sync_%1_%2x%3_%4.png")
                                         .arg(dark ? "dark" : "light")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(st.name);
                window.grab().save(dir + "/" + name);
            }
        }
    }
    // Puts the light theme back after the dark passes.
    ThemeProvider::instance().setAppTheme(AppTheme::light);
}
