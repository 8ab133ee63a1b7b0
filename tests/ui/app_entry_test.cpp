/*
 * Checks the program's entry: which role a command line picks, what start() brings up for each
 * role, how a store that cannot be opened is logged, and how the start-up service group handles a
 * time-out and a failing member. EntryTest and StartupServicesTest each wrap a TestEnv and reset
 * the logger around every test. EntryTest also stops the watchdog before and after each test, and
 * clears the store state, window controller and error hooks that start() leaves behind. Log checks
 * read the logger's file back through logLines.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <memory>

#include "app_entry.h"
#include "platform/error_hooks.h"
#include "platform/window_controller.h"
#include "providers/store/inventory_provider.h"
#include "screens/display/customer_display_app.h"
#include "screens/start/landing_screen.h"
#include "screens/start/windows_startup_screen.h"
#include "services/database/database_service.h"
#include "services/logger_service.h"
#include "services/startup_services.h"
#include "services/windows_watchdog_service.h"
#include "support/app_error.h"
#include "testlib/console_capture.h"
#include "testlib/test_env.h"
#include "testlib/wait_for.h"
#include "widgets/hardware_tester_app.h"
#include "widgets/page_navigator.h"

namespace {

// Keeps only lines whose level field matches, by the "] [LEVEL] " pattern, so a bare level word
// elsewhere in a line is not counted. A missing or unreadable log file gives an empty list, which
// the tests read as no entries at that level.
QStringList logLines(const QString& level) {
    QFile f(LoggerService::instance().logFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.contains("] [" + level + "] ")) out << line;
    }
    return out;
}

struct EntryTest : ::testing::Test {
    TestEnv env;
    EntryTest() {
        LoggerService::resetForTests();
        // Stops a heartbeat left running by an earlier test, so isRunning() afterwards reflects
        // only this test's start().
        runTask(WindowsWatchdogService::shutdown());
    }
    ~EntryTest() override {
        runTask(WindowsWatchdogService::shutdown());
        InventoryProvider::resetInstanceForTests();
        WindowController::setInstance(nullptr);
        ErrorHooks::uninstallForTests();
        // Drains events still queued from the test and the teardown above before the logger is
        // reset for the next test.
        processEvents();
        LoggerService::resetForTests();
    }
};

}  // namespace

TEST(ProcessRoleTest, OnlyAnArgumentExactlyEqualToTheSwitchStartsTheCustomerDisplay) {
    using AppEntry::ProcessRole;
    // The match is exact and case-sensitive, but the switch may stand anywhere in the list. Any of
    // these gives the main role instead: a value suffix, a plural, a leading space, other casing
    // or missing dashes.
    const std::vector<std::pair<QStringList, ProcessRole>> cases = {
        {{}, ProcessRole::main},
        {{"--customer-display"}, ProcessRole::customerDisplay},
        {{"--restart-count=3", "--customer-display"}, ProcessRole::customerDisplay},
        {{"--customer-display", "--data-dir", "/tmp/x"}, ProcessRole::customerDisplay},
        {{"--customer-display=1"}, ProcessRole::main},
        {{"--customer-displays"}, ProcessRole::main},
        {{"--Customer-Display"}, ProcessRole::main},
        {{"--CUSTOMER-DISPLAY"}, ProcessRole::main},
        {{" --customer-display"}, ProcessRole::main},
        {{"customer-display"}, ProcessRole::main},
        {{"--restart-count=1"}, ProcessRole::main},
    };
    for (const auto& [arguments, role] : cases) {
        EXPECT_EQ(AppEntry::processRole(arguments), role) << arguments.join(' ').toStdString();
    }
}

TEST_F(EntryTest, TheCustomerDisplayRunsItsRootAloneButKeepsTheHeartbeat) {
    ConsoleCapture console;
    // A restart count beside the switch does not change the role. The display root still starts
    // the heartbeat, but it installs no error hooks, makes no store state and never opens the
    // database.
    const auto window = AppEntry::start({"--restart-count=2", "--customer-display"});
    processEvents(20);

    EXPECT_NE(dynamic_cast<CustomerDisplayApp*>(window.get()), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(WindowsWatchdogService::isRunning());
    EXPECT_FALSE(ErrorHooks::isInstalled());
    EXPECT_FALSE(InventoryProvider::hasInstance());
    EXPECT_FALSE(DatabaseService::instance().isOpen());
    EXPECT_FALSE(console.has("Database Warmed Up"));
}

TEST_F(EntryTest, TheMainRootRestoresTheCloudLinkBeforeTheStoreStateLoadsItsSettings) {
    // The preferences were cleared; the store still says the terminal is linked.
    auto& db = DatabaseService::instance();
    // These rows are written to the store before start(), while TestEnv's fresh preferences hold
    // none of them; start() must copy them into the preferences.
    db.saveSystemConfig("is_cloud_linked", "true");
    db.saveSystemConfig("cloud_branch_id", "42");
    db.saveSystemConfig("cloud_branch_name", "Westlands");
    db.saveSystemConfig("app_instance_id", "dev-7");
    ConsoleCapture console;

    // The casing differs from the switch, so this runs the main role, which shows a 1200x780
    // window holding the hardware tester root.
    const auto window = AppEntry::start({"--Customer-Display"});
    processEvents(20);

    auto* root = window->findChild<HardwareTesterApp*>();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1200, 780));
    EXPECT_TRUE(ErrorHooks::isInstalled());
    EXPECT_TRUE(WindowsWatchdogService::isRunning());
    EXPECT_EQ(env.prefs().getString("cloud_branch_id"), "42");
    EXPECT_EQ(env.prefs().getString("app_instance_id"), "dev-7");
    EXPECT_TRUE(console.has("RECOVERY: Cloud linking settings restored from Database."));
    EXPECT_TRUE(console.has("Database Warmed Up"));

    // The store state, made by the first frame, already sees the restored link.
    const auto& store = InventoryProvider::instance();
    EXPECT_TRUE(store.isInitialized());
    EXPECT_TRUE(store.settings().isCloudLinked);
    EXPECT_EQ(store.settings().storeName, "Westlands");
    // The start-up screen found the store loaded and led on to the first launch's landing.
    EXPECT_NE(qobject_cast<LandingScreen*>(navigatorKey.currentContext()), nullptr);
    EXPECT_TRUE(logLines("CRITICAL_CRASH").isEmpty());
}

TEST_F(EntryTest, AStoreThatCannotBeOpenedIsLoggedAndTheWindowStillComesUp) {
    // With a directory at the database file's path, opening the store fails, yet start() must
    // still show a window and reach a navigator context.
    QDir().mkpath(env.path("store/kalvoro_pos_v4.db"));  // a folder where the file belongs
    ConsoleCapture console;

    const auto window = AppEntry::start({});
    processEvents(20);

    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(navigatorKey.currentContext(), nullptr);
    EXPECT_FALSE(console.has("Database Warmed Up"));
    // The settings recovery and the warm-up each reach the asynchronous hook.
    const QStringList crashes = logLines("CRITICAL_CRASH");
    // Expects two crashes: one from the settings recovery and one from the warm-up, both logged
    // through the asynchronous hook. The store state also logs exactly one INVENTORY_PROVIDER
    // line.
    EXPECT_EQ(crashes.size(), 2);
    for (const QString& line : crashes) EXPECT_TRUE(line.contains("[ASYNC_WATCHDOG_ERROR] Message: ")) << line.toStdString();
    EXPECT_EQ(logLines("INVENTORY_PROVIDER").size(), 1);
}

namespace {

QCoro::Task<> quick() { co_await QCoro::sleepFor(std::chrono::milliseconds(5)); }
QCoro::Task<> failing() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw AppError("Settings store locked");
}

struct StartupServicesTest : ::testing::Test {
    TestEnv env;
    StartupServicesTest() {
        LoggerService::resetForTests();
        ErrorHooks::install();
    }
    ~StartupServicesTest() override {
        ErrorHooks::uninstallForTests();
        LoggerService::resetForTests();
    }
};

}  // namespace

TEST_F(StartupServicesTest, AGroupStillRunningAtTheTimeOutGetsOneNoticeAndNothingIsCancelled) {
    ConsoleCapture console;
    const auto notices = [&] { return console.startingWith("Startup services timed out"); };
    // Shared with the services, which outlive the test body when a check stops it early.
    auto finished = std::make_shared<int>(0);
    // Both flags are shared pointers because a failed ASSERT returns early while the coroutines
    // keep running and still write to them.
    auto slowEnded = std::make_shared<bool>(false);
    StartupServices::start({[slowEnded]() -> QCoro::Task<> {
                                // The 2000 ms sleep runs well past the group's 1000 ms time-out,
                                // so the group is still busy when the time-out falls due.
                                co_await QCoro::sleepFor(std::chrono::milliseconds(2000));  // well past the time-out
                                *slowEnded = true;
                            },
                            [finished]() -> QCoro::Task<> {
                                co_await quick();
                                ++*finished;
                            }},
                           1000);
    // The quick service ends long before the time-out, which says nothing yet.
    ASSERT_TRUE(waitFor([&] { return *finished == 1; }));
    EXPECT_TRUE(notices().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !notices().isEmpty(); }));
    EXPECT_EQ(notices(), QStringList{"Startup services timed out, proceeding to UI..."});
    // Nothing was cancelled: the slow service still runs to its end, and says nothing more.
    ASSERT_TRUE(waitFor([&] { return *slowEnded; }));
    // The slow service ending late adds no second notice, and the quick service ran only once.
    EXPECT_EQ(notices().size(), 1);
    EXPECT_EQ(*finished, 1);
}

TEST_F(StartupServicesTest, AFailingServiceIsLoggedOnceAndTheOthersRunToTheirEnd) {
    ConsoleCapture console;
    int finished = 0;
    // Both services end about 5 ms in, long before the 200 ms time-out, so the group is done
    // before it falls due.
    StartupServices::start({failing, [&]() -> QCoro::Task<> {
                                co_await quick();
                                ++finished;
                            }},
                           200);
    // Started after the group's time-out, so it fires after it: the time-out has passed by then.
    auto pastTimeOut = std::make_shared<bool>(false);
    // This timer starts after start() and waits 201 ms, so it fires after the group's 200 ms
    // time-out. Waiting for it shows that no time-out notice appears even once that moment has
    // passed.
    QTimer::singleShot(201, [pastTimeOut] { *pastTimeOut = true; });
    ASSERT_TRUE(waitFor([&] { return *pastTimeOut && finished == 1 && !logLines("CRITICAL_CRASH").isEmpty(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(logLines("CRITICAL_CRASH"),
              QStringList{"[2024-03-05 10:00:00] [CRITICAL_CRASH] [ASYNC_WATCHDOG_ERROR] Message: Settings store locked"});
    EXPECT_TRUE(console.startingWith("Startup services timed out").isEmpty());
}
