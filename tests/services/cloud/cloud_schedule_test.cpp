// When the client syncs: full syncs, the start-up sequence, fast uploads and the timers.
#include <QElapsedTimer>

#include "cloud_fixture.h"

namespace {

// Links the terminal first, then marks every row already in each synced table as uploaded. Any
// table whose update throws is skipped, so one failing table does not stop the rest.
struct ScheduleTest : CloudFixture {
    ScheduleTest() {
        link();
        // The new store's seeded rows count as uploaded, so each test adds only what it means.
        for (const auto& table : DatabaseService::syncedTables()) {
            try {
                sql().execute("UPDATE " + table + " SET isSynced = 1");
            } catch (const std::exception&) {
            }
        }
    }

    // Keeps the cloud's action log without entries starting with "GET ", so the order checks below
    // compare only the uploads, downloads and heartbeats a sync makes.
    QStringList pushesAndCalls() {
        QStringList out;
        for (const QString& a : cloud.actions())
            if (!a.startsWith("GET ")) out << a;
        return out;
    }

    // Turns the event loop in 10 ms steps until the condition holds or the limit passes. A
    // time-out returns quietly, so the EXPECT or ASSERT that follows each call is what reports it.
    void waitUntil(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) processEvents(10);
    }

    // Adds one row each to suppliers, sales and items. The item's last argument is 0, so all three
    // are waiting for upload.
    void addSupplierSaleItem() {
        sql().insert("suppliers", Json{{"name", "Farm Fresh"}});
        sql().insert("sales", Json{{"dateTime", "2024-03-05T10:00:00.000"}, {"total", 100.0}, {"paymentMode", "Cash"}});
        addItem(5, "A100", 50, 7, 0);
    }
};

}  // namespace

// Categories go up before the download and the other modules only after it; the heartbeat ends the
// run. The second sync sends only pull_data and heartbeat, which shows the first one marked every
// row it sent.
TEST_F(ScheduleTest, AFullSyncUploadsCategoriesDownloadsThenUploadsEveryModule) {
    sql().insert("categories", Json{{"name", "Butchery"}});
    addSupplierSaleItem();
    const QString result = runTask(service.performFullSync());
    EXPECT_EQ(result, "Successfully synchronized data and 0 product images.");
    EXPECT_EQ(pushesAndCalls(),
              (QStringList{"push_categories", "pull_data", "push_suppliers", "push_sales", "push_items", "heartbeat"}));
    EXPECT_FALSE(service.isSyncing());

    // Clears the log so the next list holds only the second sync's calls.
    cloud.http().clearRequests();
    runTask(service.performFullSync());
    EXPECT_EQ(pushesAndCalls(), (QStringList{"pull_data", "heartbeat"}));
}

TEST_F(ScheduleTest, ASecondFullSyncMeanwhileIsRefused) {
    // The 300 ms delay keeps the first sync waiting on its download, so the second call arrives
    // while it is still running.
    auto slow = FakeHttpServer::json(R"({"success":true,"data":{"items":[],"server_time":"2024-03-05 10:00:00"}})");
    slow.delayMs = 300;
    cloud.http().enqueue(slow);
    std::optional<QString> first;
    // The coroutine stores its result when it ends; `task` keeps it alive while the test checks
    // the lock and makes the competing call.
    auto running = [&]() -> QCoro::Task<> { first = co_await service.performFullSync(); };
    auto task = running();
    EXPECT_TRUE(service.isSyncing());
    EXPECT_EQ(runTask(service.performFullSync()), "Sync already in progress");
    waitUntil([&] { return first.has_value(); });
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->startsWith("Successfully synchronized"));
    EXPECT_FALSE(service.isSyncing());
}

// A refused download ("success": false) returns "Error: " plus the server's message and sends
// nothing more. A reply whose data cannot be read gives "Error pulling data: ", again with no
// uploads.
TEST_F(ScheduleTest, NoUploadFollowsAFailedDownload) {
    addSupplierSaleItem();
    cloud.http().enqueue(FakeHttpServer::json(R"({"success":false,"message":"X"})"));
    EXPECT_EQ(runTask(service.performFullSync()), "Error: X");
    EXPECT_EQ(pushesAndCalls(), QStringList{"pull_data"});
    EXPECT_FALSE(service.isSyncing());

    cloud.http().clearRequests();
    cloud.http().enqueue(FakeHttpServer::json(R"({"success":true,"data":{"server_time":"x"}})"));
    EXPECT_TRUE(runTask(service.performFullSync()).startsWith("Error pulling data: "));
    EXPECT_EQ(pushesAndCalls(), QStringList{"pull_data"});

    // The comma operator unlinks the terminal before the sync starts, within one expression.
    EXPECT_EQ((env.prefs().setBool("is_cloud_linked", false), runTask(service.performFullSync())), "Error: Device not linked");
}

// Both items are already marked synced (last argument 1), yet the start-up sequence of an isolated
// terminal sends both of them up in a single batch of 2.
TEST_F(ScheduleTest, TheStartUpSequenceSendsTheWholeCatalogueOfAnIsolatedTerminal) {
    addItem(5, "A100", 50, 7, 1);
    addItem(6, "B200", 60, 4, 1);
    runTask(service._runFullSyncSequence(true));
    EXPECT_EQ(cloud.batchSizes("push_items"), std::vector<size_t>{2});
    // The start-up run announces itself first, then passes through the category and upload stages.
    EXPECT_EQ(statuses.first(), "Startup: Preparing stock uplink...");
    EXPECT_TRUE(statuses.contains("Prioritizing Categories..."));
    EXPECT_TRUE(statuses.contains("Uploading data..."));
    EXPECT_EQ(service.syncStatus(), "Synchronized");
    // The lock is kept a moment after the end, then everything clears.
    EXPECT_TRUE(service.isSyncing());
    // While the lock is held after the end, a new full sync is refused like any overlapping one.
    EXPECT_EQ(runTask(service.performFullSync()), "Sync already in progress");
    waitUntil([&] { return !service.isSyncing(); });
    EXPECT_EQ(service.syncStatus(), "");

    // A unified terminal's stock lives in the branch ledger: nothing is re-marked.
    env.prefs().setString("stock_governance_mode", "unified");
    cloud.http().clearRequests();
    // This is the same start-up call, now in unified mode; no items are sent because none were
    // marked unsynced.
    runTask(service._runFullSyncSequence(true));
    EXPECT_TRUE(cloud.batchSizes("push_items").empty());
    waitUntil([&] { return !service.isSyncing(); });
}

// With false as its argument the sequence still runs every upload after a 502 on the download, and
// still finishes as "Synchronized".
TEST_F(ScheduleTest, TheSequenceUploadsEvenWhenTheDownloadFails) {
    addSupplierSaleItem();
    cloud.http().enqueue(FakeHttpServer::html(502));  // categories: nothing to send, so this is the download
    runTask(service._runFullSyncSequence(false));
    EXPECT_EQ(pushesAndCalls(), (QStringList{"pull_data", "push_suppliers", "push_sales", "push_items", "heartbeat"}));
    EXPECT_EQ(service.syncStatus(), "Synchronized");
    waitUntil([&] { return !service.isSyncing(); });
}

// A fast sale upload is followed by push_items on an isolated terminal but by get_stock_updates on
// a unified one. Both end with a heartbeat and leave the debounced full sync armed.
TEST_F(ScheduleTest, AFastUploadOfASaleFollowsTheGovernanceMode) {
    struct Case {
        const char* mode;
        QStringList calls;
    };
    const Case cases[] = {{"isolated", {"push_sales", "push_items", "heartbeat"}},
                          {"unified", {"push_sales", "get_stock_updates", "heartbeat"}}};
    // Armed, never fired: the first case's sync must not land among the second case's calls.
    auto timing = fastTiming();
    // A 60 s debounce never fires during the test, so each case's calls come only from its own
    // fast upload.
    timing.debounce = 60s;
    service.setTiming(timing);
    for (const Case& c : cases) {
        env.prefs().setString("stock_governance_mode", c.mode);
        cloud.http().clearRequests();
        sql().insert("sales", Json{{"dateTime", "2024-03-05T10:00:00.000"}, {"total", 100.0}, {"paymentMode", "Cash"}});
        sql().insert("items", Json{{"code", str(QStringLiteral("C-%1").arg(c.mode))}, {"name", "n"}, {"price", 1.0}, {"categoryId", 1}});
        runTask(service.fastUplinkModule("sales"));
        EXPECT_EQ(pushesAndCalls(), c.calls) << c.mode;
        EXPECT_TRUE(service.isDebounceArmed()) << c.mode;
    }
}

// Three fast uploads 50 ms apart keep re-arming the 600 ms debounce, so one full sync follows the
// burst instead of three.
TEST_F(ScheduleTest, FastUploadsInABurstLeadToOneDebouncedSync) {
    auto timing = fastTiming();
    timing.debounce = 600ms;  // well above the time of one fast upload on a loaded machine
    service.setTiming(timing);
    for (int i = 0; i < 3; ++i) {
        runTask(service.fastUplinkModule("expenses"));
        processEvents(50);
    }
    // Right after the burst the debounce has not expired, so no download has happened yet.
    EXPECT_EQ(cloud.actions().count("pull_data"), 0);
    waitUntil([&] { return cloud.actions().count("pull_data") > 0; });
    // Waiting 800 ms more, past another whole debounce, would catch a second sync if one had been
    // scheduled.
    processEvents(800);
    EXPECT_EQ(cloud.actions().count("pull_data"), 1);
    waitUntil([&] { return !service.isSyncing(); });
}

// Unlinked, the fast upload sends nothing but still arms the debounce. The debounced run reports
// "Synchronized", clears the status when the lock ends, and no request is ever made.
TEST_F(ScheduleTest, AnUnlinkedTerminalStillDebouncesButSendsNothing) {
    env.prefs().setBool("is_cloud_linked", false);
    addExpenses(2);
    runTask(service.fastUplinkModule("expenses"));
    EXPECT_TRUE(service.isDebounceArmed());
    waitUntil([&] { return service.syncStatus() == "Synchronized"; });
    EXPECT_EQ(service.syncStatus(), "Synchronized");
    waitUntil([&] { return !service.isSyncing(); });
    EXPECT_EQ(service.syncStatus(), "");
    EXPECT_TRUE(cloud.http().requests().empty());
}

// Auto-sync takes its period from "auto_sync_interval" in minutes: 5 by default, and one minute
// for 0 or any negative value. The hourly and follow-up timers are armed together with it. The
// unified poll is armed only in unified mode, and being disabled or unlinked arms nothing.
TEST_F(ScheduleTest, StartAutoSyncArmsTheTimersFromThePreferences) {
    struct Case {
        const char* name;
        std::function<void(Preferences&)> set;
        bool armed;
        bool poll;
        std::chrono::milliseconds period;
    };
    // The fixture's shortened minute scales every expected period, e.g. an interval of 15 expects
    // 15 of these minutes.
    const auto minute = fastTiming().minute;
    const Case cases[] = {
        {"defaults", [](Preferences&) {}, true, false, minute * 5},
        {"interval 15", [](Preferences& p) { p.setInt("auto_sync_interval", 15); }, true, false, minute * 15},
        {"interval 0 runs every minute", [](Preferences& p) { p.setInt("auto_sync_interval", 0); }, true, false, minute},
        {"negative interval", [](Preferences& p) { p.setInt("auto_sync_interval", -3); }, true, false, minute},
        {"unified", [](Preferences& p) { p.setString("stock_governance_mode", "unified"); }, true, true, minute * 5},
        {"disabled", [](Preferences& p) { p.setBool("auto_sync_enabled", false); }, false, false, {}},
        {"unlinked", [](Preferences& p) { p.setBool("is_cloud_linked", false); }, false, false, {}},
    };
    for (const Case& c : cases) {
        // The preferences are reset and the terminal is linked again for every case, so the
        // "unlinked" and "disabled" cases do not carry over.
        for (const char* key : {"auto_sync_interval", "stock_governance_mode", "auto_sync_enabled"}) env.prefs().remove(key);
        link();
        c.set(env.prefs());
        runTask(service.startAutoSync());
        EXPECT_EQ(service.isAutoSyncArmed(), c.armed) << c.name;
        EXPECT_EQ(service.isHourlySyncArmed(), c.armed) << c.name;
        EXPECT_EQ(service.isFollowUpSyncArmed(), c.armed) << c.name;
        EXPECT_EQ(service.isUnifiedPollArmed(), c.poll) << c.name;
        if (c.armed) { EXPECT_EQ(service.autoSyncPeriod(), c.period) << c.name; }
        // Arming starts a sync, so each case waits for it to end before the next case re-arms.
        waitUntil([&] { return !service.isSyncing(); });
    }
}

// Starting auto-sync makes one download at once and another after one period. Calling it again
// re-arms it, and after "auto_sync_enabled" is turned off a new call leaves the timer disarmed.
TEST_F(ScheduleTest, TheAutoSyncTimerRunsTheSequence) {
    runTask(service.startAutoSync());  // the start-up sequence at once
    waitUntil([&] { return cloud.actions().count("pull_data") == 1 && !service.isSyncing(); });
    EXPECT_EQ(cloud.actions().count("pull_data"), 1);
    waitUntil([&] { return cloud.actions().count("pull_data") == 2; });  // one period later
    EXPECT_EQ(cloud.actions().count("pull_data"), 2);
    runTask(service.startAutoSync());
    waitUntil([&] { return !service.isSyncing(); });
    env.prefs().setBool("auto_sync_enabled", false);
    runTask(service.startAutoSync());
    EXPECT_FALSE(service.isAutoSyncArmed());
}
