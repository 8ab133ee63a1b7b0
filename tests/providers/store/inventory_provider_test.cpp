/*
 * Tests for the inventory provider, each driven through the test base: a test seeds store rows,
 * system_config keys or preferences, calls start() to build the provider and run its first load,
 * and can call reload() to run another full load. It then checks what the provider exposes, and
 * what it wrote, through helpers: config() for system_config text, value() and auditRows() for
 * database rows, logCount() for logger entries, notifications for change notices, and notices and
 * DisplayProbe for messages shown on screen or sent to the customer display. The groups cover full
 * loads and their failures, the cashier session and its audit trail, how each setting is stored
 * and read back, and advert rotation on the customer display.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "providers/store/provider_fixture.h"

namespace {

// ---- Full load ----

TEST_F(ProviderTest, FirstLoadOfAnEmptyStoreGivesEveryDefault) {
    // start() hands back the provider only once its first load has ended, so it is already
    // initialized, is not loading, and has asked for exactly one automatic cloud sync.
    auto& p = start();
    EXPECT_TRUE(p.isInitialized());
    EXPECT_FALSE(p.isLoading());
    EXPECT_EQ(cloud->autoSyncs, 1);
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 0);

    const auto& s = p.settings();
    EXPECT_FALSE(s.isCloudLinked);
    EXPECT_EQ(s.stockGovernanceMode, "isolated");
    EXPECT_EQ(s.storeName, "Kalvoro POS");
    EXPECT_EQ(s.pointWorth, 1.0);
    EXPECT_EQ(s.minRedeemablePoints, 100.0);
    EXPECT_FALSE(s.exportPath);
    EXPECT_EQ(s.backupPath, AppPaths::documentsDir());
    // The backup path default is derived at load time and not written to preferences, unlike the
    // chime path and the voice speed, which the load does store in preferences.
    EXPECT_FALSE(env.prefs().containsKey("backup_path"));
    EXPECT_TRUE(s.isCostingEnabled);
    EXPECT_TRUE(s.notificationsEnabled);
    EXPECT_TRUE(s.isFirstLaunch);
    EXPECT_FALSE(s.isScalesSystemEnabled);
    EXPECT_TRUE(s.isScaleEnabledInPreOrder);
    EXPECT_TRUE(s.isAdMediaMuted);
    EXPECT_EQ(s.selectedChimePath, "audio/chime.mp3");
    EXPECT_EQ(env.prefs().getString("selected_chime_path"), "audio/chime.mp3");
    EXPECT_EQ(env.prefs().getDouble("voice_announcement_speed"), 1.0);
    EXPECT_EQ(s.decimalPlaces, 0);
    EXPECT_EQ(s.roundingRule, RoundingRule::none);
    EXPECT_EQ(s.roundingInterval, 0.01);
    EXPECT_EQ(s.customerDisplayViewMode, "cart");
    EXPECT_EQ(s.terminalHomePage, TerminalHomePage::pos);
    EXPECT_EQ(s.terminalRole, TerminalRole::standalone);
    EXPECT_EQ(s.barcodeScannerType, BarcodeScannerType::hid);
    EXPECT_TRUE(s.adImages.isEmpty());
    EXPECT_EQ(s.adInterval, 5);
    EXPECT_EQ(s.welcomeMessage, "WELCOME TO KALVORO");
    EXPECT_EQ(s.customerDisplayTheme, AppTheme::light);
    // An empty advert list is kept in system_config as the JSON text of an empty array.
    EXPECT_EQ(config("ad_images_list"), "[]");

    EXPECT_FALSE(p.cashiers().isEmpty());  // the seeded administrator
    EXPECT_FALSE(p.currentCashier());
    // Even an empty store comes out of the first load with one category.
    EXPECT_EQ(p.categories().size(), 1);
}

// The rename is checked twice: once at the first load, and again after the row is set back to the
// exact name, to show that every full load applies it and not only the first.
TEST_F(ProviderTest, OnlyAPaymentMethodNamedExactlyCreditBecomesMemberAtEveryLoad) {
    // The seeded payment methods are removed so that only the three names below exist.
    db().execute("DELETE FROM payment_methods");
    for (const char* name : {"Credit", "credit", "Credit "})
        db().insert("payment_methods", Json{{"name", name}, {"isSynced", 1}});
    auto& p = start();
    QStringList names;
    for (const auto& m : p.paymentMethods()) names << m.name;
    // Only the exact spelling is renamed; a lowercase variant and one with a trailing space are
    // kept as they are, and the renamed row keeps its place at the head of the list.
    EXPECT_EQ(names, (QStringList{"Member", "credit", "Credit "}));
    // The renamed row is marked unsynced, while the other two keep isSynced 1, which gives the
    // count of 2.
    EXPECT_EQ(value("SELECT isSynced FROM payment_methods WHERE name = 'Member'"), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM payment_methods WHERE isSynced = 1"), 2);

    db().execute("UPDATE payment_methods SET name = 'Credit' WHERE name = 'Member'");
    reload();
    EXPECT_EQ(p.paymentMethods().first().name, "Member");
}

// Several loads asked for while a pass is running are merged into one extra pass that runs after
// it.
TEST_F(ProviderTest, LoadsAskedForWhileOneRunsShareOneMoreRunAfterIt) {
    auto& p = start();
    int passes = 0;
    // loadPassEnded fires once per finished pass, so passes counts how many passes actually ran.
    QObject::connect(&p, &InventoryProvider::loadPassEnded, [&] { ++passes; });
    std::vector<QCoro::Task<>> asked;
    int seen = 0;
    // The handler asks only once, on the second change notice seen while loading, so that both
    // asks land while the pass is already reading.
    auto c = QObject::connect(&p, &InventoryProvider::changed, [&] {
        // Asked for once the pass has begun reading (after the load's own start notice).
        if (!p.isLoading() || !asked.empty() || ++seen < 2) return;
        asked.push_back(p.loadData());
        asked.push_back(p.loadData());
    });
    const int before = notifications;
    reload();
    // Disconnecting keeps the later change notices from asking for more loads.
    QObject::disconnect(c);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(waitFor([&] { return asked[0].isReady() && asked[1].isReady(); }));
    EXPECT_EQ(passes, 2);  // the outer pass and one shared by both asks
    EXPECT_FALSE(p.isLoading());
    EXPECT_GE(notifications - before, 2);  // the start and the end

    // A later reload adds exactly one pass, which shows that no queued ask was left over.
    reload();
    EXPECT_EQ(passes, 3);  // nothing left over
}

// Each bad index is tried in a fresh provider. The index fails the load with a range error that is
// logged once, keys read before it keep their stored values, and keys read after it keep their
// defaults.
TEST_F(ProviderTest, AnEnumerationIndexOutOfRangeFailsTheLoadOnceAndStopsTheSettingsThere) {
    for (const char* bad : {"4", "-1"}) {
        SCOPED_TRACE(bad);
        // Resetting the logger makes each round count its failures from zero.
        LoggerService::resetForTests();
        setConfig("decimal_places", "2");     // read before the bad key
        setConfig("rounding_rule", bad);
        setConfig("rounding_interval", "0.5");  // read after it
        // An item with quantity 1 would raise the low-stock notice if that check ran, so an empty
        // notice list shows that the check was skipped.
        addItem(QStringLiteral("Low %1").arg(bad), 1);
        // Dropping the provider makes start() build a new one that reads the changed config.
        provider.reset();
        auto& p = start();
        EXPECT_TRUE(p.isInitialized());
        EXPECT_FALSE(p.isLoading());
        EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 1);
        const auto entry = LoggerService::instance().queue().back();
        EXPECT_EQ(entry.value("logLevel", ""), "INVENTORY_PROVIDER");
        EXPECT_TRUE(QString::fromStdString(entry.value("stackTrace", "")).startsWith("Error: Range error"));
        EXPECT_EQ(p.settings().decimalPlaces, 2);
        EXPECT_EQ(p.settings().roundingRule, RoundingRule::none);
        EXPECT_EQ(p.settings().roundingInterval, 0.01);
        EXPECT_TRUE(notices->shown.isEmpty());  // the low-stock check is skipped
        EXPECT_FALSE(p.items().isEmpty());      // other loaders still filled their lists
    }
}

TEST_F(ProviderTest, AStoreThatDoesNotOpenEndsTheFirstLoadWithOneFailure) {
    // A directory at the database file's path keeps the store from opening as a file.
    QDir().mkpath(QDir(AppPaths::storeDir()).filePath(DatabaseService::kFileName));  // a folder, not a file
    auto& p = start();
    EXPECT_TRUE(p.isInitialized());
    EXPECT_FALSE(p.isLoading());
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 1);
    EXPECT_TRUE(p.items().isEmpty());
    EXPECT_TRUE(p.cashiers().isEmpty());
    EXPECT_TRUE(p.paymentMethods().isEmpty());
    // The automatic cloud sync is still asked for once, even though the load failed.
    EXPECT_EQ(cloud->autoSyncs, 1);
}

// The threshold is strictly below 5: the item at 5 is not low, while the items at 4.999 and 0 are,
// which gives 2.
TEST_F(ProviderTest, LowStockMeansBelowFiveOnTheLoadedPageAndIsGatedByTheSetting) {
    addItem("Exactly five", 5);
    addItem("Nearly five", 4.999);
    addItem("Empty", 0);
    auto& p = start();
    EXPECT_EQ(p.lowStockItems().size(), 2);
    EXPECT_EQ(notices->shown, QStringList{"2 items are running low on stock."});

    notices->shown.clear();
    // With notifications off, the same low items on reload raise no notice.
    p.updateSettings({.notificationsEnabled = false});
    reload();
    EXPECT_TRUE(notices->shown.isEmpty());
}

// Only positive ids, whether numbers or numeric text, are announced, and each id only once in a
// run. 0, -3 and "abc" are never announced, 5.0 counts as the same identity as 5, and a missing
// branch name prints as null. All six entries still land in the list.
TEST_F(ProviderTest, CloudListsAnnounceEachIdentityOncePerRun) {
    auto& p = start();
    cloud->incomingTransfers.setValue(Json::parse(R"([
        {"id": 5, "from_branch_name": "Town"}, {"id": "7"}, {"id": 0}, {"id": -3},
        {"id": "abc", "from_branch_name": "X"}, {"id": 5.0}])"));
    EXPECT_EQ(notices->shown, (QStringList{"New transfer #5 from Town is in transit.",
                                           "New transfer #7 from null is in transit."}));
    EXPECT_EQ(p.inTransitTransfers().size(), 6);

    // Emptying the list and then sending id 5 again raises no new notice, so an id is remembered
    // for the rest of the run even after it leaves the list.
    cloud->incomingTransfers.setValue(Json::array());
    cloud->incomingTransfers.setValue(Json::parse(R"([{"id": 5, "from_branch_name": "Town"}])"));
    EXPECT_EQ(notices->shown.size(), 2);

    // Stock requests are keyed on cloud_id and are announced with the requester's name.
    cloud->internalRequests.setValue(Json::parse(R"([{"cloud_id": "12", "requester_name": "Westside"}])"));
    EXPECT_EQ(notices->shown.last(), "Branch Westside is requesting stock.");
    EXPECT_EQ(p.incomingStockRequests().size(), 1);

    notices->shown.clear();
    reload();  // the full load takes the lists without announcing
    EXPECT_TRUE(notices->shown.isEmpty());
    EXPECT_EQ(p.incomingStockRequests().size(), 1);
}

TEST_F(ProviderTest, StockUpdateEventsReload) {
    auto& p = start();
    // The item is added after start(), so only a reload triggered by the event can bring it into
    // the list.
    const qint64 id = addItem("Arrived", 12);
    emit cloud->onStockUpdated();
    // The reload runs on the event loop, so events are processed before the list is checked.
    processEvents(10);
    ASSERT_EQ(p.items().size(), 1);
    EXPECT_EQ(p.items().first().id, id);
}

// ---- Session ----

TEST_F(ProviderTest, LoginChecksThePinAndWritesTheAuditEntry) {
    const qint64 id = addCashier("Jane", "4321");
    auto& p = start();
    // A stale preference value shows that a failed login leaves the stored cashier id as it was.
    env.prefs().setInt("current_cashier_id", 999);

    // A wrong PIN fails with the error text, writes no audit row and does not touch the
    // preference.
    EXPECT_FALSE(p.login("0000"));
    EXPECT_EQ(p.loginError(), "Invalid PIN");
    EXPECT_TRUE(auditRows().empty());
    EXPECT_EQ(env.prefs().getInt("current_cashier_id"), 999);

    EXPECT_TRUE(p.login("4321"));
    EXPECT_FALSE(p.loginError());
    EXPECT_EQ(p.currentCashier()->name, "Jane");
    // A successful login stores the cashier's id in preferences and clears the error.
    EXPECT_EQ(env.prefs().getInt("current_cashier_id"), id);
    const auto audit = auditRows();
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0]["action"], "login");
    EXPECT_EQ(audit[0]["details"], "Cashier Jane logged in");
    EXPECT_EQ(audit[0]["cashierId"], id);
}

// A logout with nobody logged in still removes the preference and notifies, but writes no audit
// row.
TEST_F(ProviderTest, LogoutWritesItsEntryOnlyForALoggedInCashier) {
    const qint64 id = addCashier("Jane", "4321");
    auto& p = start();
    ASSERT_TRUE(p.login("4321"));
    const int before = notifications;
    p.logout();
    EXPECT_FALSE(p.currentCashier());
    EXPECT_FALSE(env.prefs().containsKey("current_cashier_id"));
    auto audit = auditRows();
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[1]["details"], "Cashier Jane logged out");
    EXPECT_EQ(audit[1]["cashierId"], id);
    EXPECT_GT(notifications, before);

    // The preference is set again by hand while nobody is logged in, to show that logout still
    // clears it.
    env.prefs().setInt("current_cashier_id", id);
    const int again = notifications;
    p.logout();
    EXPECT_EQ(auditRows().size(), 2u);
    EXPECT_FALSE(env.prefs().containsKey("current_cashier_id"));
    EXPECT_GT(notifications, again);
}

TEST_F(ProviderTest, ARestartLogsTheStoredCashierInAgainWithoutAnAuditEntry) {
    const qint64 id = addCashier("Jane", "4321");
    // A cashier id stored in preferences before start() is used to restore the session at load
    // time.
    env.prefs().setInt("current_cashier_id", id);
    auto& p = start();
    ASSERT_TRUE(p.currentCashier());
    EXPECT_EQ(p.currentCashier()->id, id);
    // Restoring the session is not a login, so it writes no audit row.
    EXPECT_TRUE(auditRows().empty());
}

TEST_F(ProviderTest, ARestartWithTheCashierGoneLeavesNobodyLoggedInAndThePreferenceInPlace) {
    // No cashier row has id 777, so nobody can be restored.
    env.prefs().setInt("current_cashier_id", 777);
    auto& p = start();
    EXPECT_FALSE(p.currentCashier());
    // The unmatched id is kept in preferences rather than cleared.
    EXPECT_EQ(env.prefs().getInt("current_cashier_id"), 777);
}

TEST_F(ProviderTest, AFullLoadFollowsChangesToTheLoggedInCashierAndLogsOutADeletedOne) {
    const qint64 id = addCashier("Jane", "4321");
    auto& p = start();
    ASSERT_TRUE(p.login("4321"));
    // Role 1 reads back as the manager role.
    db().execute("UPDATE cashiers SET pin = '5555', role = 1, permissions = 'reports' WHERE id = ?", {id});
    // The reload replaces the current cashier with the fresh row, so the changed PIN and role show
    // without a new login.
    reload();
    ASSERT_TRUE(p.currentCashier());
    EXPECT_EQ(p.currentCashier()->pin, "5555");
    EXPECT_EQ(p.currentCashier()->role, CashierRole::manager);

    // Clearing the audit trail makes back() the logout row that the reload writes when the
    // logged-in cashier has been deleted.
    db().execute("DELETE FROM audit_logs");
    db().execute("DELETE FROM cashiers WHERE id = ?", {id});
    reload();
    EXPECT_FALSE(p.currentCashier());
    EXPECT_EQ(auditRows().back()["details"], "Cashier Jane logged out");
}

// Until a range is picked the trail runs to the end of the current day, so the login just made shows.
TEST_F(ProviderTest, AuditEntriesAfterConstructionLieInsideTheDefaultRange) {
    addCashier("Jane", "4321");
    auto& p = start();
    // Moving the clock forward puts the login after construction, so it has to fall inside the
    // default range to be listed.
    env.clock().advanceSecs(5);
    ASSERT_TRUE(p.login("4321"));
    EXPECT_EQ(auditRows().size(), 1u);
    ASSERT_EQ(p.auditLogs().size(), 1);
    EXPECT_EQ(p.auditLogs().first().details, "Cashier Jane logged in");
    EXPECT_EQ(p.auditEndDate()->toIso(), "2024-03-05T23:59:59.999999");
    // Monday 00:00 of the week of construction (5 March 2024 was a Tuesday).
    EXPECT_EQ(p.auditStartDate()->toIso(), "2024-03-04T00:00:00.000");
    // The conversion range starts at midnight seven days before the day of construction.
    EXPECT_EQ(p.conversionStartDate()->toIso(), "2024-02-27T00:00:00.000");
}

TEST_F(ProviderTest, FirstLaunchResetRequestAndIdleTimer) {
    // An idle time of 300 ms keeps the timer checks short.
    auto& p = start({.idleMs = 300});
    p.completeFirstLaunch();
    EXPECT_FALSE(p.settings().isFirstLaunch);
    EXPECT_EQ(config("is_first_launch"), "false");

    p.triggerResetToPos();
    EXPECT_TRUE(p.resetToPos());
    const int before = notifications;
    // Clearing the reset request changes the flag without sending a change notice.
    p.clearResetToPos();
    EXPECT_FALSE(p.resetToPos());
    EXPECT_EQ(notifications, before);

    // The idle timer is armed only by recordActivity, so no self audit happens before it.
    processEvents(400);
    EXPECT_EQ(cloud->selfAudits, 0);  // nothing is timed before the first activity
    QElapsedTimer t;
    t.start();
    p.recordActivity();
    processEvents(150);
    // A second activity within the idle time restarts the count from zero.
    p.recordActivity();  // starts the count again
    t.restart();
    ASSERT_TRUE(waitFor([&] { return cloud->selfAudits > 0; }));
    // The self audit comes a full idle time after the second activity, about 300 ms with slack,
    // and not after the remaining part of the first count.
    EXPECT_GE(t.elapsed(), 250);  // not the 150 left of the first count
    processEvents(400);
    // The idle timer fires once per activity and does not repeat on its own.
    EXPECT_EQ(cloud->selfAudits, 1);
}

// ---- Settings ----

TEST_F(ProviderTest, StoredTextsThatDoNotReadFallBackToTheirDefaults) {
    // Text that does not parse as a number falls back to the default (0 places, 0.01 interval).
    setConfig("decimal_places", "two");
    setConfig("rounding_interval", "");
    // A boolean is true only for the text "true", so "yes" reads as false even though the default
    // is true.
    setConfig("is_first_launch", "yes");
    setConfig("pos_ui_scale", "1.5");
    // Enumerations are stored by index: 0 is nearest, 3 is kiosk, and theme index 1 is dark.
    setConfig("rounding_rule", "0");
    setConfig("terminal_home_page", "3");
    env.prefs().setInt("customer_display_theme", 1);
    auto& p = start();
    const auto& s = p.settings();
    EXPECT_EQ(s.decimalPlaces, 0);
    EXPECT_EQ(s.roundingInterval, 0.01);
    EXPECT_FALSE(s.isFirstLaunch);
    EXPECT_EQ(s.posUiScale, 1.5);
    EXPECT_EQ(s.roundingRule, RoundingRule::nearest);
    EXPECT_EQ(s.terminalHomePage, TerminalHomePage::kiosk);
    EXPECT_EQ(s.customerDisplayTheme, AppTheme::dark);
}

// point_worth is read from preferences as a double, so a string there fails the load once, while
// the provider still ends up initialized.
TEST_F(ProviderTest, APreferenceOfAnotherTypeFailsTheLoad) {
    env.prefs().setString("point_worth", "2");
    auto& p = start();
    EXPECT_EQ(logCount("LOAD_DATA_FAILED"), 1);
    EXPECT_TRUE(p.isInitialized());
}

// A stored is_scales_system_enabled wins. Otherwise the value is derived from a scale_configs_v4
// list whose entry has the boolean true and a non-empty last_address. The v3 object is used only
// when there is no v4 row at all, so an empty v4 list gives false.
TEST_F(ProviderTest, TheScalesSettingFollowsTheScaleConfigurationWhenNotStored) {
    struct Case {
        const char* v4;
        const char* v3;
        const char* stored;
        bool expected;
    };
    const Case cases[] = {
        {R"([{"is_enabled": true, "last_address": "/dev/ttyUSB0"}])", nullptr, nullptr, true},
        {R"([{"is_enabled": true, "last_address": ""}])", nullptr, nullptr, false},
        {R"([{"is_enabled": "true", "last_address": "COM3"}])", nullptr, nullptr, false},
        {"[]", R"({"is_enabled": true, "last_address": "COM3"})", nullptr, false},
        {nullptr, R"({"is_enabled": true, "last_address": "COM3"})", nullptr, true},
        {"not json", nullptr, nullptr, false},
        {R"({"is_enabled": true, "last_address": "COM3"})", nullptr, nullptr, false},
        {R"([{"is_enabled": true, "last_address": "COM3"}])", nullptr, "false", false},
        {nullptr, nullptr, "true", true},
    };
    auto& p = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.v4 ? c.v4 : "-") << " / " << (c.v3 ? c.v3 : "-"));
        db().execute("DELETE FROM hardware_configs");
        db().execute("DELETE FROM system_config WHERE key = 'is_scales_system_enabled'");
        if (c.v4) db().insert("hardware_configs", Json{{"key", "scale_configs_v4"}, {"value", c.v4}});
        if (c.v3) db().insert("hardware_configs", Json{{"key", "scale_config_v3"}, {"value", c.v3}});
        if (c.stored) setConfig("is_scales_system_enabled", c.stored);
        reload();
        EXPECT_EQ(p.settings().isScalesSystemEnabled, c.expected);
        // A derived value is never written back: the key exists only when the case stored it.
        EXPECT_EQ(config("is_scales_system_enabled"), c.stored ? std::optional<QString>(c.stored) : std::nullopt);
    }
}

TEST_F(ProviderTest, SettingsAreSavedInTheirStoredFormsAndReadBack) {
    auto& p = start();
    const int before = notifications;
    // One update carries settings of both kinds, those kept in system_config and those kept in
    // preferences.
    p.updateSettings({.allowSurcharge = true,
                      .barcodeScannerType = BarcodeScannerType::camera,
                      .customerDisplayScale = 1.5,
                      .customerDisplayTheme = AppTheme::ocean,
                      .decimalPlaces = 2,
                      .maxDiscountPercentage = 10,
                      .pointWorth = 2.5,
                      .roundingInterval = 0.05,
                      .roundingRule = RoundingRule::up,
                      .selectedChimePath = "audio/bell.mp3",
                      .storeName = "Corner Shop",
                      .voiceAnnouncementSpeed = 1.25});
    // The whole update raises a single change notice.
    EXPECT_EQ(notifications - before, 1);
    EXPECT_EQ(config("allow_surcharge"), "true");
    EXPECT_EQ(config("customer_display_scale"), "1.5");
    EXPECT_EQ(config("decimal_places"), "2");
    // The maximum discount is stored as a double's text, "10.0", while decimal places is stored as
    // an integer, "2".
    EXPECT_EQ(config("max_discount_percentage"), "10.0");
    EXPECT_EQ(config("rounding_interval"), "0.05");
    // Enumerations are stored as indices: the up rule as 1, the camera scanner as 1 and the ocean
    // theme as 7.
    EXPECT_EQ(config("rounding_rule"), "1");
    EXPECT_EQ(config("selected_chime_path"), "audio/bell.mp3");
    EXPECT_EQ(config("voice_announcement_speed"), "1.25");
    EXPECT_EQ(env.prefs().getInt("barcode_scanner_type"), 1);
    EXPECT_EQ(env.prefs().getInt("customer_display_theme"), 7);
    EXPECT_EQ(env.prefs().getDouble("point_worth"), 2.5);
    // The voice speed and the chime path are written both to system_config and to preferences.
    EXPECT_EQ(env.prefs().getDouble("voice_announcement_speed"), 1.25);
    EXPECT_EQ(env.prefs().getString("selected_chime_path"), "audio/bell.mp3");
    EXPECT_EQ(env.prefs().getString("store_name"), "Corner Shop");

    // A new provider has to read every value back from storage.
    provider.reset();
    auto& again = start();
    const auto& s = again.settings();
    EXPECT_TRUE(s.allowSurcharge);
    EXPECT_EQ(s.barcodeScannerType, BarcodeScannerType::camera);
    EXPECT_EQ(s.customerDisplayScale, 1.5);
    EXPECT_EQ(s.customerDisplayTheme, AppTheme::ocean);
    EXPECT_EQ(s.decimalPlaces, 2);
    EXPECT_EQ(s.pointWorth, 2.5);
    EXPECT_EQ(s.roundingRule, RoundingRule::up);
    EXPECT_EQ(s.roundingInterval, 0.05);
    EXPECT_EQ(s.storeName, "Corner Shop");
    // With 2 places and the up rule at 0.05, 12.31 rounds up to 12.35.
    EXPECT_EQ(again.formatMoney(12.31), "12.35");
}

// Preferences that take writes until told to fail, counting them.
struct FlakyPreferences : MemoryPreferences {
    bool failing = false;
    int writes = 0;

protected:
    void persist(const Json&) override {
        if (failing) throw AppError(QStringLiteral("Cannot write preferences: disk full"));
        ++writes;
    }
};

// A failed preferences write throws to the caller and leaves every setting as it was, in memory,
// in preferences and in the database. The same update, retried, persists the preferences in
// exactly one write.
TEST_F(ProviderTest, SettingsAreWrittenAsOneWriteOrNotAtAll) {
    auto prefs = std::make_shared<FlakyPreferences>();
    Preferences::setInstance(prefs);
    auto& p = start();
    const auto before = p.settings();
    const auto storedPlaces = config("decimal_places");
    const SettingsUpdate update{.autoBackup = true,
                                .decimalPlaces = 2,
                                .pointWorth = 3.0,
                                .storeName = "Corner Shop",
                                .welcomeMessage = "Karibu"};
    prefs->failing = true;
    try {
        p.updateSettings(update);
        ADD_FAILURE() << "a failed write was not reported";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Cannot write preferences: disk full");
    }
    EXPECT_EQ(p.settings().storeName, before.storeName);
    EXPECT_EQ(p.settings().pointWorth, before.pointWorth);
    EXPECT_EQ(p.settings().autoBackup, before.autoBackup);
    EXPECT_EQ(p.settings().decimalPlaces, before.decimalPlaces);  // stored in the database: not written either
    EXPECT_EQ(config("decimal_places"), storedPlaces);
    // The failed write leaves none of the update's keys behind in preferences.
    EXPECT_FALSE(prefs->containsKey("store_name"));
    EXPECT_FALSE(prefs->containsKey("point_worth"));

    prefs->failing = false;
    const int writes = prefs->writes;
    p.updateSettings(update);
    // All four preference keys of the update go out in a single persist.
    EXPECT_EQ(prefs->writes - writes, 1);
    EXPECT_EQ(prefs->getString("store_name"), "Corner Shop");
    EXPECT_EQ(prefs->getDouble("point_worth"), 3.0);
    EXPECT_EQ(prefs->getBool("auto_backup"), true);
    EXPECT_EQ(prefs->getString("welcome_message"), "Karibu");
    EXPECT_EQ(p.settings().decimalPlaces, 2);
    EXPECT_EQ(config("decimal_places"), "2");
}

TEST_F(ProviderTest, ALinkedTerminalShowsAndStoresItsBranchName) {
    // A linked terminal takes its shop name from cloud_branch_name, which overrides the stored
    // store_name.
    env.prefs().setBool("is_cloud_linked", true);
    env.prefs().setString("cloud_branch_name", "Kisumu Road");
    env.prefs().setString("store_name", "Old Name");
    DisplayProbe display;
    auto& p = start();
    EXPECT_EQ(p.settings().storeName, "Kisumu Road");
    display.clear();
    // On a linked terminal an update of the store name is replaced by the branch name, and the
    // display gets exactly one name push carrying the branch name.
    p.updateSettings({.storeName = "Something Else"});
    EXPECT_EQ(env.prefs().getString("store_name"), "Kisumu Road");
    const auto pushed = display.withMethod("updateShopName");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]["shopName"], "Kisumu Road");
}

TEST_F(ProviderTest, TurningThePreOrderSystemOffLeavesOrderingHomePages) {
    setConfig("is_p2p_preorder_enabled", "true");
    setConfig("terminal_home_page", "3");
    auto& p = start();
    // Turning pre-orders off also turns P2P off and moves home page 3 back to the till, which is
    // stored as 0.
    p.updateSettings({.isPreOrderSystemEnabled = false});
    EXPECT_FALSE(p.settings().isP2PEnabled);
    EXPECT_EQ(config("is_p2p_preorder_enabled"), "false");
    EXPECT_EQ(config("terminal_home_page"), "0");
    EXPECT_EQ(p.settings().terminalHomePage, TerminalHomePage::pos);

    setConfig("terminal_home_page", "0");
    // With no terminal_home_page row the home page reads as the till default, so turning
    // pre-orders off has nothing to move and writes no row.
    db().execute("DELETE FROM system_config WHERE key = 'terminal_home_page'");
    reload();
    p.updateSettings({.isPreOrderSystemEnabled = false});
    EXPECT_FALSE(config("terminal_home_page"));  // a till home page is left alone
}

TEST_F(ProviderTest, WelcomeMessageIsStoredButNotPushed) {
    DisplayProbe display;
    auto& p = start();
    display.clear();
    const int before = notifications;
    // The welcome message goes to preferences with one change notice, and nothing is sent to the
    // display.
    p.updateSettings({.welcomeMessage = "KARIBU"});
    EXPECT_EQ(env.prefs().getString("welcome_message"), "KARIBU");
    EXPECT_EQ(notifications - before, 1);
    EXPECT_TRUE(display.messages().empty());
}

// ---- Adverts ----

struct AdvertTest : ProviderTest {
    // Adverts are copied into the ads_media folder under the documents directory.
    QString folder() { return QDir(AppPaths::documentsDir()).filePath("ads_media"); }
    // outside() writes a one-byte file under the pictures folder of the test environment and
    // returns its path, giving a source that lies outside the adverts folder.
    QString outside(const QString& name) {
        QDir().mkpath(env.path("pictures"));
        const QString path = env.path("pictures/" + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }
    QStringList filesInFolder() { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(AdvertTest, OutsideFilesAreCopiedUnderTheirOwnNumbersAndTheRestIsCleanedUp) {
    auto& p = start();
    QDir().mkpath(folder());
    QFile stale(QDir(folder()).filePath("stale.png"));
    stale.open(QIODevice::WriteOnly);
    stale.close();

    // Both files are named promo.png; the copies take the clock's milliseconds as their prefix,
    // and the second copy adds one to keep the names apart.
    p.updateSettings({.adImages = QStringList{outside("promo.png"), outside("promo.png")}});
    const qint64 ms = env.clock().now().msecsSinceEpoch();
    const QStringList expected{QStringLiteral("%1_promo.png").arg(ms), QStringLiteral("%1_promo.png").arg(ms + 1)};
    // The stale file, which is not on the list, has been removed.
    EXPECT_EQ(filesInFolder(), expected);
    ASSERT_EQ(p.settings().adImages.size(), 2);
    EXPECT_EQ(QFileInfo(p.settings().adImages[0]).fileName(), expected[0]);
    // The settings hold full paths, while system_config stores only the file names as a JSON
    // array.
    EXPECT_EQ(config("ad_images_list"), QStringLiteral(R"(["%1","%2"])").arg(expected[0], expected[1]));
    EXPECT_TRUE(p.isAdTimerActive());

    // A path already in the folder is kept as it is, without a copy.
    p.updateSettings({.adImages = QStringList{p.settings().adImages[1]}});
    // The advert dropped from the list has its copy deleted.
    EXPECT_EQ(filesInFolder(), QStringList{expected[1]});
}

TEST_F(AdvertTest, AnEmptyListDeletesEveryAdvertAndStopsTheRotation) {
    DisplayProbe display;
    auto& p = start();
    p.updateSettings({.adImages = QStringList{outside("a.png")}});
    display.clear();
    // An empty list deletes every copy, stops the rotation timer and pushes no advert to the
    // display.
    p.updateSettings({.adImages = QStringList{}});
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_FALSE(p.isAdTimerActive());
    EXPECT_TRUE(display.withMethod("updateAd").empty());
    EXPECT_EQ(config("ad_images_list"), "[]");
}

TEST_F(AdvertTest, AMissingFileLeavesTheListAtTheNextLoadAndTheIndexStartsOver) {
    DisplayProbe display;
    // secondMs of 10 makes one advert second last 10 ms.
    auto& p = start({.secondMs = 10});
    p.updateSettings({.adImages = QStringList{outside("a.png"), outside("b.png"), outside("c.png")}, .adInterval = 100});
    const QStringList ads = p.settings().adImages;
    // Each completed advert moves the index on by one, from 0 to 2.
    CustomerDisplayService::onAdCompleted();
    CustomerDisplayService::onAdCompleted();
    EXPECT_EQ(p.currentAdIndex(), 2);
    QFile::remove(ads[2]);
    display.clear();
    // The load drops the missing file from the list and starts the index again at 0, and the cart
    // shown on the display carries the first advert.
    reload();
    EXPECT_EQ(p.settings().adImages, ads.mid(0, 2));
    EXPECT_EQ(p.currentAdIndex(), 0);
    const auto carts = display.withMethod("showCart");
    ASSERT_FALSE(carts.empty());
    EXPECT_EQ(carts.back()["imagePath"], str(ads[0]));
}

TEST_F(AdvertTest, RotationShowsImagesForTheIntervalAndVideosUntilTheyEnd) {
    DisplayProbe display;
    // At 40 ms per second, a 5-second interval lasts 200 ms.
    auto& p = start({.secondMs = 40});
    // The video is recognised by its extension whatever the letter case, as b.MP4 shows.
    const QStringList ads{outside("a.png"), outside("b.MP4"), outside("c.jpg")};
    QElapsedTimer t;
    t.start();
    p.updateSettings({.adImages = ads, .adInterval = 5});
    display.clear();
    ASSERT_TRUE(waitFor([&] { return p.currentAdIndex() == 1; }));
    // 180 ms leaves slack under the 200 ms interval.
    EXPECT_GE(t.elapsed(), 180);  // a.png shows for 5 "seconds"
    processEvents(400);           // the video waits for its end (300 "seconds" at the latest)
    EXPECT_EQ(p.currentAdIndex(), 1);
    // Completing the video moves the rotation on at once.
    CustomerDisplayService::onAdCompleted();
    EXPECT_EQ(p.currentAdIndex(), 2);
    // After c.jpg's interval the index wraps back to 0.
    ASSERT_TRUE(waitFor([&] { return p.currentAdIndex() == 0; }));
    const auto shown = display.withMethod("updateAd");
    ASSERT_GE(shown.size(), 3u);
    // The display's advert updates arrive in rotation order, starting from the second advert.
    EXPECT_TRUE(QString::fromStdString(shown[0]["imagePath"]).endsWith("b.MP4"));
    EXPECT_TRUE(QString::fromStdString(shown[1]["imagePath"]).endsWith("c.jpg"));
    EXPECT_TRUE(QString::fromStdString(shown[2]["imagePath"]).endsWith("a.png"));
}

TEST_F(AdvertTest, TheDisplayStartsWithAnEmptyCartAndTheMostChosenItems) {
    const qint64 fruit = db().insert("categories", Json{{"name", "Fruit"}});
    // Each item's selectionCount equals its number, so Item 44 is the most chosen.
    for (int i = 0; i < 45; ++i)
        addItem(QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), 10, 150,
                Json{{"selectionCount", i}, {"categoryId", fruit}, {"imagePath", "/photos/x.png"}});
    // Foreign keys are turned off only to give one item a category id that no row has.
    db().execute("PRAGMA foreign_keys = OFF");
    db().execute("UPDATE items SET categoryId = 99, imagePath = NULL WHERE name = 'Item 44'");
    db().execute("PRAGMA foreign_keys = ON");
    DisplayProbe display;
    start();
    const auto catalogues = display.withMethod("updateCatalogue");
    ASSERT_FALSE(catalogues.empty());
    const Json& entries = catalogues.back()["items"];
    ASSERT_EQ(entries.size(), 40u);
    EXPECT_EQ(entries[0]["name"], "Item 44");
    // A category id with no matching row is shown as General, and a null image path is sent as
    // null.
    EXPECT_EQ(entries[0]["category"], "General");
    // The price is formatted with no decimals, which matches the default of 0 decimal places.
    EXPECT_EQ(entries[0]["price"], "KSh 150");
    EXPECT_TRUE(entries[0]["imagePath"].is_null());
    EXPECT_EQ(entries[1]["category"], "Fruit");
    EXPECT_EQ(entries[1]["imagePath"], "/photos/x.png");
    // Only the 40 most chosen items are sent, ordered by count from highest to lowest, so the list
    // ends at Item 05.
    EXPECT_EQ(entries[39]["name"], "Item 05");

    const auto carts = display.withMethod("showCart");
    ASSERT_FALSE(carts.empty());
    EXPECT_TRUE(carts.back()["imagePath"].is_null());
    // The cart starts empty, with a zero total, the default shop name and the light theme.
    EXPECT_EQ(carts.back()["total"], "0.00");
    EXPECT_EQ(carts.back()["shopName"], "Kalvoro POS");
    EXPECT_EQ(carts.back()["theme"], "light");
}

// A weight reading identical to the last one sent is not sent again, and a display probe made
// afterwards receives no replay of earlier readings until a new reading is sent.
TEST(DisplayWeightTest, ARepeatedReadingIsSentOnceAndALateDisplayGetsNone) {
    DisplayProbe display;
    CustomerDisplayService::showWeight("Beef", "1.250", "500.00", "625.00", true);
    CustomerDisplayService::showWeight("Beef", "1.250", "500.00", "625.00", true);
    CustomerDisplayService::showWeight("Beef", "1.300", "500.00", "650.00", true);
    const auto weights = display.withMethod("showWeight");
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_EQ(dumpJson(weights[0]),
              R"({"itemName":"Beef","weight":"1.250","price":"500.00","total":"625.00","visible":true})");
    EXPECT_EQ(weights[1]["weight"], "1.300");

    DisplayProbe late;
    EXPECT_TRUE(late.withMethod("showWeight").empty());
    CustomerDisplayService::showWeight("", "", "", "", false);
    EXPECT_EQ(late.withMethod("showWeight").size(), 1u);
}

}  // namespace
