/*
 * Exercises the provider's storage work: same-day backups, restore behind the admin password, the
 * purge, the storage report in megabytes, media and backup cleanup, and the catalogue wipe with
 * its resync. `DownloadingCloud` takes the cloud singleton so that a full sync can run a test
 * step, return a fixed result, or run the client's real sync. `RestoreBesideSyncTest` points that
 * real client at a `FakeCloud` on loopback, to check how restore and wipe meet a download already
 * running. The fixture stores the admin password hash, and restore and purge are then called with
 * that password.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

#include "platform/app_paths.h"
#include "providers/store/provider_fixture.h"
#include "support/app_error.h"
#include "support/password_hash.h"
#include "testlib/fake_cloud.h"

namespace {

// A cloud whose full synchronisation runs a step of the test (the download, say).
class DownloadingCloud : public RecordingCloud {
public:
    // Runs where the download would be, before the recorder's own sync, and may throw to fail it.
    std::function<void()> duringSync;
    // Holds the flag of the last full sync, so a test can check that media were forced.
    std::optional<bool> forcedMedia;
    std::optional<QString> result;  // the download's result text instead of the recorder's
    bool realSync = false;           // the client's own synchronisation, with the fake cloud
    // Precedence: the real client sync first, then the test step, then a fixed result, and
    // otherwise the recorder.
    QCoro::Task<QString> performFullSync(bool forceMedia) override {
        forcedMedia = forceMedia;
        if (realSync) return CloudService::performFullSync(forceMedia);
        if (duringSync) duringSync();
        if (result) {
            const QString text = *result;
            // The text goes in as a by-value parameter, so the coroutine frame owns its own copy
            // rather than a reference to a local that is gone once this function returns.
            return [](QString t) -> QCoro::Task<QString> { co_return t; }(text);
        }
        return RecordingCloud::performFullSync(forceMedia);
    }
};

struct StorageTest : ProviderTest {
    std::shared_ptr<DownloadingCloud> downloads = std::make_shared<DownloadingCloud>();

    // The fixture's cloud and the singleton are set to the same object, so the provider and the
    // test observe the same sync calls.
    StorageTest() {
        cloud = downloads;
        CloudService::setInstance(downloads);
        setConfig("admin_password_hash", PasswordHash::make("Open-Sesame"));
    }
    QString documents(const QString& relative) { return QDir(AppPaths::documentsDir()).filePath(relative); }
    // Creates any missing parent folders and fills the file with the given number of bytes, so
    // sizes in the storage report are exact.
    QString file(const QString& path, qint64 bytes = 3) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }
    void touch(const QString& path, const QDateTime& when) {
        // ReadWrite rather than WriteOnly, so the contents are kept and only the modification time
        // changes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    Json lastAudit() { return auditRows().back(); }
    template <typename T>
    QString failure(QCoro::Task<T>&& task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception& e) {
            return errorText(e);
        }
        ADD_FAILURE() << "the operation did not fail";
        return {};
    }
};

TEST_F(StorageTest, ASecondBackupOnOneDayReplacesTheFile) {
    auto& p = start();
    p.updateSettings({.backupPath = env.path("backups")});
    // Backup names carry only the date, so a second backup an hour later overwrites the same file.
    // Both are audited, and the last backup time moves to 11:00.
    const QString first = runTask(p.backupNow());
    env.clock().advanceMSecs(3600 * 1000);
    const QString second = runTask(p.backupNow());
    EXPECT_EQ(first, second);
    EXPECT_EQ(filesIn(env.path("backups")), QStringList{"Kalvoro_Backup_20240305.db"});
    EXPECT_EQ(p.settings().lastBackupDate, "2024-03-05 11:00");
    const auto audits = auditRows();
    ASSERT_GE(audits.size(), 2u);
    for (std::size_t i = audits.size() - 2; i < audits.size(); ++i) {
        EXPECT_EQ(audits[i]["action"], "databaseBackup");
        EXPECT_EQ(audits[i]["details"], "Backup created: Kalvoro_Backup_20240305.db");
    }
}

TEST_F(StorageTest, RestoreBringsBackTheBackupAndRechecksTheCashier) {
    addMember("0711111111", "Ann");
    auto& p = start();
    p.updateSettings({.backupPath = env.path("backups")});
    const QString backup = runTask(p.backupNow());

    Member ben;
    ben.name = "Ben";
    ben.phone = "0722222222";
    runTask(p.addMember(ben));
    Cashier tom;
    tom.name = "Tom";
    tom.pin = "7777";
    tom.role = CashierRole::admin;
    runTask(p.addCashier(tom));
    ASSERT_TRUE(p.login("7777"));
    ASSERT_EQ(p.members().size(), 2);

    // The restored store holds Ann alone. Its audit log is the backup's, so Ben's registration is
    // gone, while the restore entry is written afterwards. Tom, who was logged in, no longer
    // exists, and the current cashier is cleared.
    runTask(p.restore(backup, "Open-Sesame"));
    ASSERT_EQ(p.members().size(), 1);
    EXPECT_EQ(p.members().first().name, "Ann");
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 1);
    EXPECT_FALSE(p.currentCashier());  // Tom is not in the restored store
    QStringList entries;
    for (const auto& row : auditRows()) entries << qstr(row["action"].get<std::string>() + ": " + row["details"].get<std::string>());
    EXPECT_TRUE(entries.contains("databaseRestore: Database restored from Kalvoro_Backup_20240305.db")) << entries.join("\n").toStdString();
    EXPECT_FALSE(entries.contains("memberCreated: Member registered: Ben"));
}

// Who read the store before a restore (the till's kept M-Pesa prompts) hears of it once the
// restored store is open: it then reads the prompts the live store kept, not the file's.
TEST_F(StorageTest, ARestoreIsAnnouncedOnceTheRestoredStoreIsOpen) {
    addMember("0711111111", "Ann");
    auto& p = start();
    SettingsUpdate folder;
    folder.backupPath = env.path("backups");
    p.updateSettings(folder);
    loginAdmin();
    const QString backup = runTask(p.backupNow());
    addMember("0722222222", "Ben");
    const Json prompt{{"cartId", "cart-1"},       {"amount", 150.0},  {"phone", "0712345678"},
                      {"reference", "R1"},        {"checkoutRequestId", "ws_CO_1"},
                      {"status", "waiting"},      {"mpesaReceipt", nullptr}, {"paidPhone", nullptr},
                      {"dateTime", "2024-03-05T10:00:00.000"}};
    // The prompt is kept in the live store after the backup, so the handler below proves it reads
    // what the live store kept, while members come from the file.
    const qint64 kept = DatabaseService::instance().keepMpesaPrompt(0, prompt);

    std::vector<Json> membersSeen;
    std::vector<std::vector<Json>> promptsSeen;
    QObject::connect(&p, &InventoryProvider::storeRestored, [&] {
        membersSeen.push_back(value("SELECT COUNT(*) FROM members"));
        promptsSeen.push_back(DatabaseService::instance().keptMpesaPrompts());
    });
    // Neither a file that is not a store nor a wrong password emits the restored signal.
    EXPECT_EQ(failure(p.restore(file(env.path("bogus.db"), 4096), "Open-Sesame")), "Invalid database file.");
    EXPECT_ANY_THROW(runTask(p.restore(backup, "wrong")));
    EXPECT_TRUE(membersSeen.empty());

    runTask(p.restore(backup, "Open-Sesame"));
    ASSERT_EQ(membersSeen.size(), 1u);
    EXPECT_EQ(membersSeen[0], 1);
    ASSERT_EQ(promptsSeen[0].size(), 1u);
    EXPECT_EQ(promptsSeen[0][0]["id"], kept);
    EXPECT_EQ(promptsSeen[0][0]["checkoutRequestId"], "ws_CO_1");
}

TEST_F(StorageTest, AFileThatIsNoStoreIsRefusedWithoutAnAuditEntry) {
    addMember("0711111111", "Ann");
    auto& p = start();
    loginAdmin();
    const auto audits = auditRows().size();
    const QString bogus = file(env.path("bogus.db"), 4096);
    // The 4096-byte file of 'x' is refused before any audit entry or change to the store.
    EXPECT_EQ(failure(p.restore(bogus, "Open-Sesame")), "Invalid database file.");
    EXPECT_EQ(auditRows().size(), audits);
    EXPECT_EQ(value("SELECT name FROM members"), "Ann");
}

TEST_F(StorageTest, PurgeLeavesOnlyItsOwnAuditEntry) {
    const qint64 milk = addItem("Milk", 12);
    auto& p = start();
    Expense fuel;
    fuel.description = "Fuel";
    fuel.amount = 250;
    fuel.dateTime = env.clock().now();
    runTask(p.addExpense(fuel));
    ASSERT_EQ(p.expenses().size(), 1);

    loginAdmin();
    // The purge empties expenses and zeroes stock. The audit log is emptied too, except for the
    // purge's own entry, which names the logged-in admin.
    runTask(p.clearAllTransactions("Open-Sesame"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM expenses"), 0);
    EXPECT_EQ(value("SELECT stockQuantity FROM items WHERE id = ?", {milk}), 0.0);
    const auto audits = auditRows();
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0]["action"], "dataCleared");
    EXPECT_EQ(audits[0]["details"], "All transactions cleared by Admin");
    EXPECT_TRUE(p.expenses().isEmpty());
    EXPECT_EQ(p.totalExpenses(), 0);
    EXPECT_EQ(p.items().first().stockQuantity, 0);

    db().execute("INSERT INTO hardware_logs (dateTime, deviceType, event, details) VALUES ('2024-03-05T09:00:00.000', "
                 "'printer', 'error', 'paper out')");
    // Clearing hardware logs is audited as "dataCleared" as well.
    p.clearHardwareLogs();
    EXPECT_EQ(value("SELECT COUNT(*) FROM hardware_logs"), 0);
    EXPECT_EQ(lastAudit()["details"], "Hardware logs cleared by Admin");
    EXPECT_EQ(lastAudit()["action"], "dataCleared");
}

TEST_F(StorageTest, StorageReportInMegabytes) {
    auto& p = start();
    p.updateSettings({.backupPath = env.path("backups")});
    Json report = p.getStorageUsage();
    EXPECT_EQ(report["ads"], 0.0);
    EXPECT_EQ(report["products"], 0.0);
    EXPECT_EQ(report["backups"], 0.0);
    EXPECT_GT(report["db"].get<double>(), 0.0);
    // Megabytes are bytes / 1048576, the same division the test applies to the live database file.
    EXPECT_EQ(report["db"].get<double>(),
              QFileInfo(DatabaseService::instance().database().path()).size() / 1048576.0);

    file(documents("ads_media/a.jpg"), 1048576);
    file(documents("ads_media/old/b.mp4"), 524288);  // subfolders count here
    file(documents("item_images/p.png"), 262144);
    file(env.path("backups/Kalvoro_Backup_20240301.db"), 2 * 1048576);
    file(env.path("backups/archive/Kalvoro_Backup_20230101.db"), 1048576);  // but not here
    report = p.getStorageUsage();
    // Ads count their subfolders, 1 + 0.5 = 1.5. Products: 262144 / 1048576 = 0.25. Backups count
    // only files at the top of the folder, so the 1 MB archive is left out: 2.0.
    EXPECT_EQ(report["ads"], 1.5);
    EXPECT_EQ(report["products"], 0.25);
    EXPECT_EQ(report["backups"], 2.0);
    QStringList keys;
    for (const auto& [key, v] : report.items()) keys << qstr(key);
    // The report's keys come in a fixed order: ads, products, db, backups.
    EXPECT_EQ(keys, (QStringList{"ads", "products", "db", "backups"}));
}

TEST_F(StorageTest, NewInstallationReportsNoMediaOrBackups) {
    auto& p = start();  // the backup folder is the documents folder
    const Json report = p.getStorageUsage();
    EXPECT_EQ(report["ads"], 0.0);
    EXPECT_EQ(report["products"], 0.0);
    EXPECT_EQ(report["backups"], 0.0);
}

TEST_F(StorageTest, CleanupKeepsWhatIsInUseAndTheFiveNewestBackups) {
    // The images are in use through the items in the store, not the page: Beef's image must
    // survive while only Milk is shown.
    const QString used = file(documents("item_images/used.jpg"));
    const QString onPage = file(documents("item_images/page.jpg"));
    file(documents("item_images/orphan.jpg"));
    addItem("Beef", 10, 100, Json{{"imagePath", str(used)}});
    addItem("Milk", 10, 100, Json{{"imagePath", str(onPage)}});
    auto& p = start();
    p.setSearchQuery("Milk");
    reload();  // Beef is no longer on the page, yet its photo stays
    ASSERT_EQ(p.items().size(), 1);

    // The ads are handed over from outside the ads folder. The folder must end up holding exactly
    // the files the settings name, so the stale file goes.
    p.updateSettings({.adImages = QStringList{file(env.path("in/ad1.jpg")), file(env.path("in/ad2.mp4"))},
                      .backupPath = env.path("backups")});
    ASSERT_EQ(p.settings().adImages.size(), 2);
    file(documents("ads_media/stale.jpg"));

    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    // Modification times run against the names: the oldest file has the newest name.
    for (int day = 1; day <= 8; ++day) {
        // Eight backups whose modification times run against their names: day 1 is the newest
        // (base + 8) and day 8 the oldest (base + 1). Keeping the five newest by time therefore
        // keeps 01–05.
        const QString path = file(env.path(QStringLiteral("backups/Kalvoro_Backup_202403%1.db").arg(day, 2, 10, QLatin1Char('0'))));
        touch(path, base.addDays(9 - day));
    }
    file(env.path("backups/notes.txt"));
    file(env.path("backups/Kalvoro_Backup_old.db"));
    LoggerService::instance().log("DEBUG_TEST", "before cleanup", "details");
    const QString logFile = LoggerService::instance().logFile();
    ASSERT_GT(QFileInfo(logFile).size(), 0);

    p.performStorageCleanup();

    EXPECT_EQ(filesIn(documents("item_images")), (QStringList{"page.jpg", "used.jpg"}));
    QStringList ads;
    for (const auto& path : p.settings().adImages) ads << QFileInfo(path).fileName();
    ads.sort();
    EXPECT_EQ(filesIn(documents("ads_media")), ads);
    QStringList backups = filesIn(env.path("backups"));
    // Any hardware log files in the backup folder are ignored, so the comparison only looks at
    // backups and other files.
    backups.removeIf([](const QString& name) { return name.startsWith("hardware_logs_"); });
    // The two files outside the dated series, "Kalvoro_Backup_old.db" and "notes.txt", are kept as
    // well.
    EXPECT_EQ(backups, (QStringList{"Kalvoro_Backup_20240301.db", "Kalvoro_Backup_20240302.db", "Kalvoro_Backup_20240303.db",
                                    "Kalvoro_Backup_20240304.db", "Kalvoro_Backup_20240305.db", "Kalvoro_Backup_old.db",
                                    "notes.txt"}));
    // Cleanup also empties the log file, which was checked to be non-empty beforehand.
    EXPECT_EQ(QFileInfo(logFile).size(), 0);
}

TEST_F(StorageTest, WipeShowsTheDownloadedCatalogue) {
    addItem("Old stock");
    for (int i = 0; i < 60; ++i) addMember(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("M%1").arg(i));
    // A stored downlink mark must be cleared by the wipe, so that the next download is a full one.
    env.prefs().setString("last_downlink_time", "2024-03-01T00:00:00.000");
    auto& p = start();
    bool loadingDuringSync = false;
    downloads->duringSync = [&] {
        loadingDuringSync = p.isLoading();
        runTask(p.loadData());  // runs: the wipe holds only the screens' busy flag
        p.loadMoreMembers();    // refused while the wipe runs
        EXPECT_TRUE(p.items().isEmpty());  // the emptied catalogue
        // Sixty members exist, yet the list stays at its first page of fifty because the load-more
        // call above was refused.
        EXPECT_EQ(p.members().size(), 50);
        EXPECT_EQ(value("SELECT COUNT(*) FROM items"), 0);
        addItem("Downloaded");
    };

    // The step above runs inside the wipe's sync, with the catalogue already emptied, and adds the
    // item the download would bring.
    runTask(p.wipeAndResyncCatalog());
    EXPECT_TRUE(loadingDuringSync);
    EXPECT_EQ(downloads->forcedMedia, true);
    EXPECT_FALSE(env.prefs().getString("last_downlink_time"));
    ASSERT_EQ(p.items().size(), 1);
    EXPECT_EQ(p.items().first().name, "Downloaded");
    EXPECT_FALSE(p.isLoading());
    EXPECT_EQ(lastAudit()["action"], "dataCleared");
    EXPECT_EQ(lastAudit()["details"], "Local catalog wiped and resynced from cloud");
}

TEST_F(StorageTest, AFailedWipeClearsTheBusyFlagAndReachesTheCaller) {
    auto& p = start();
    downloads->duringSync = [] { throw AppError("network down"); };
    const auto audits = auditRows().size();
    // An exception from the download reaches the caller as is. The busy flag is still cleared, and
    // no audit entry is written.
    EXPECT_EQ(failure(p.wipeAndResyncCatalog()), "network down");
    EXPECT_FALSE(p.isLoading());
    EXPECT_EQ(auditRows().size(), audits);
}

// A download that reports failure in its result is no resync: the wipe stays, the caller hears of it.
TEST_F(StorageTest, AFailedDownloadIsReportedAsAFailure) {
    // A sync that started during the wipe refuses the download: no resync either.
    for (const QString& result : {QStringLiteral("Device not linked"), QStringLiteral("Sync error: timeout"),
                                 QStringLiteral("ERROR 500"), QStringLiteral("Sync already in progress")}) {
        SCOPED_TRACE(result.toStdString());
        // Each pass starts a fresh provider over the leftover stock. The download's failing text
        // is passed on with a prefix, the catalogue stays empty, and the failure is audited.
        addItem("Old stock");
        auto& p = start();
        downloads->result = result;
        EXPECT_EQ(failure(p.wipeAndResyncCatalog()), "Catalog download failed: " + result);
        EXPECT_TRUE(p.items().isEmpty());
        EXPECT_FALSE(p.isLoading());
        EXPECT_EQ(lastAudit()["details"], ("Local catalog wiped; cloud download failed: " + result).toStdString());
    }
}

}  // namespace

namespace {

// The restore beside the cloud client's own download, served by the fake cloud on loopback.
struct RestoreBesideSyncTest : StorageTest {
    FakeCloud fake;
    RestoreBesideSyncTest() {
        // These settings link the real client to the fake server, with the branch and instance it
        // sends.
        env.prefs().setString("cloud_base_url", fake.baseUrl());
        env.prefs().setString("app_instance_id", "term-1");
        env.prefs().setBool("is_cloud_linked", true);
        env.prefs().setString("cloud_branch_id", "7");
    }
    // Returns the last_sync sent by the latest pull_data request, or an empty string if there was
    // none.
    QString lastPullSince() {
        QString since;
        for (const auto& r : fake.http().requests())
            if (actionOf(r.target) == "pull_data") since = QUrlQuery(QUrl(QString::fromUtf8(r.target))).queryItemValue("last_sync", QUrl::FullyDecoded);
        return since;
    }
    // A store of one member, backed up by the admin, who stays logged in.
    QString startAndBackUpOneMember() {
        addMember("0711111111", "Ann");
        InventoryProvider& p = start();
        p.updateSettings({.backupPath = env.path("backups")});
        loginAdmin();
        return runTask(p.backupNow());
    }
    static Json members(int count) {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i)
            list.push_back(Json{{"local_id", 100 + i}, {"name", "Member " + std::to_string(i)}, {"phone", "07" + std::to_string(20000000 + i)}});
        return list;
    }
};

}  // namespace

// After a restore the store holds what it held at the backup: what the cloud sent since then is
// fetched again by a full download. A refused file changes nothing, and sync goes on.
TEST_F(RestoreBesideSyncTest, TheCloudsChangesSinceTheBackupComeBackAfterARestore) {
    const QString backup = startAndBackUpOneMember();
    InventoryProvider& p = *provider;
    // A member joined at another till after the backup; this one fetched it at 10:00.
    fake.timedChanges = {{"2024-03-05 09:00:00", Json{{"members", members(1)}}}};
    fake.serverTime = "2024-03-05 10:00:00";
    // The download brings in the member and sets the downlink mark to the server's time.
    EXPECT_TRUE(runTask(cloud->_performDownlinkInternal()).startsWith("Successfully synchronized"));
    ASSERT_EQ(value("SELECT COUNT(*) FROM members"), 2);
    ASSERT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-05 10:00:00");

    const QString bogus = file(env.path("bogus.db"), 4096);
    EXPECT_EQ(failure(p.restore(bogus, "Open-Sesame")), "Invalid database file.");
    // A refused file leaves the mark untouched and releases the hold on cloud work.
    EXPECT_EQ(env.prefs().getString("last_downlink_time"), "2024-03-05 10:00:00");
    EXPECT_FALSE(cloud->isStoreHeld());

    runTask(p.restore(backup, "Open-Sesame"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 1);
    // The restore clears the mark, so the next pull asks from the start and fetches the member
    // again: 1 + 1 = 2.
    EXPECT_FALSE(env.prefs().getString("last_downlink_time").has_value());
    EXPECT_FALSE(cloud->isStoreHeld());
    EXPECT_TRUE(runTask(cloud->_performDownlinkInternal()).startsWith("Successfully synchronized"));
    EXPECT_EQ(lastPullSince(), "2000-01-01 00:00:00");
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 2);
}

// A download paused between the slices of its merge must not carry on into the restored store
// nor move the download mark past what it never wrote there.
TEST_F(RestoreBesideSyncTest, ARestoreStopsADownloadBetweenItsSlicesAndWaitsForIt) {
    const QString backup = startAndBackUpOneMember();
    InventoryProvider& p = *provider;
    // Twenty thousand members make the merge long enough to be caught between its slices.
    fake.pullData = Json{{"items", Json::array()}, {"members", members(20000)}};

    std::optional<QString> downloaded;
    auto downloading = [&]() -> QCoro::Task<> { downloaded = co_await cloud->_performDownlinkInternal(); };
    auto download = downloading();
    ASSERT_TRUE(waitFor([&] { return cloud->syncStatus() == "Syncing Members..."; }, 20000));
    ASSERT_FALSE(downloaded.has_value());

    bool restored = false;
    auto restoring = [&]() -> QCoro::Task<> {
        co_await p.restore(backup, "Open-Sesame");
        restored = true;
    };
    // The restore stops the running download between slices and waits for it. The download ends
    // with the pause error, keeps only the backup's one member, and leaves no mark behind.
    auto restore = restoring();
    ASSERT_TRUE(waitFor([&] { return restored && downloaded.has_value(); }, 20000));
    EXPECT_EQ(*downloaded, "Error pulling data: Sync paused while the database is restored");
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 1);
    EXPECT_FALSE(env.prefs().getString("last_downlink_time").has_value());
    EXPECT_FALSE(cloud->isStoreHeld());

    // Cloud work asked for while the store is held does not start.
    auto held = [&]() -> QCoro::Task<> { co_await cloud->holdStoreWork(); };
    // Held until the release below; meanwhile both the downlink and a module sync return the pause
    // message instead of starting.
    runTask(held());
    EXPECT_EQ(runTask(cloud->_performDownlinkInternal()), "Error: Sync paused while the database is restored");
    EXPECT_EQ(runTask(cloud->syncModule("members")).message, "Sync paused while the database is restored");
    cloud->releaseStoreWork();
    EXPECT_TRUE(runTask(cloud->_performDownlinkInternal()).startsWith("Successfully synchronized"));
    // Once released, the full download runs: 20000 downloaded members plus Ann gives 20001.
    EXPECT_EQ(value("SELECT COUNT(*) FROM members"), 20001);
}

// "Clear local catalog" while a sync runs: that sync would refuse the download after the wipe,
// so nothing is wiped and the caller gets a warning. Once the sync has ended the wipe works.
TEST_F(RestoreBesideSyncTest, AWipeMeetingARunningSyncWipesNothing) {
    // The client's own sync is used, so the wipe meets a sync that is really running.
    downloads->realSync = true;
    addItem("Beef");
    addItem("Milk");
    InventoryProvider& p = start();
    loginAdmin();
    fake.pullData = Json{{"items", Json::array({Json{{"code", "K-1"}, {"local_id", 501}, {"name", "Kales"}, {"price", 30}}})}};
    // The download's reply is held: blanks trickle in until the test lets the body go.
    auto held = std::make_shared<bool>(true);
    const auto served = fake.http().handler;
    // Only pull_data replies are changed. The body is held back and a space is sent every 5 ms
    // while the flag is set, then the body once, then an empty piece.
    fake.http().handler = [served, held](const FakeHttpServer::Request& request) -> std::optional<FakeHttpServer::Reply> {
        std::optional<FakeHttpServer::Reply> reply = served(request);
        if (!reply || actionOf(request.target) != "pull_data") return reply;
        auto sent = std::make_shared<bool>(false);
        const QByteArray body = reply->body;
        reply->body.clear();
        reply->pauseMs = 5;
        reply->piece = [held, sent, body](qint64) -> QByteArray {
            if (*held) return " ";
            if (*sent) return {};
            *sent = true;
            return body;
        };
        return reply;
    };
    std::optional<QString> running;
    auto syncing = [&]() -> QCoro::Task<> { running = co_await cloud->performFullSync(false); };
    auto sync = syncing();
    ASSERT_TRUE(waitFor([&] { return fake.actions().contains("pull_data"); }, 20000));
    ASSERT_TRUE(cloud->isSyncing());

    const auto audits = auditRows().size();
    // A running sync makes the wipe return a warning instead of throwing, with nothing wiped,
    // nothing audited and no busy flag left set.
    EXPECT_EQ(runTask(p.wipeAndResyncCatalog()), "Sync already in progress. Try again when it has finished.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM items"), 2);
    EXPECT_EQ(p.items().size(), 2);
    EXPECT_FALSE(p.isLoading());
    EXPECT_EQ(auditRows().size(), audits);

    *held = false;
    ASSERT_TRUE(waitFor([&] { return running.has_value(); }, 20000));
    EXPECT_TRUE(running->startsWith("Successfully synchronized")) << running->toStdString();
    // After the sync ends the wipe returns no message, and the downloaded Kales replace Beef and
    // Milk.
    EXPECT_EQ(runTask(p.wipeAndResyncCatalog()), std::nullopt);
    ASSERT_EQ(p.items().size(), 1);
    EXPECT_EQ(p.items().first().name, "Kales");
    EXPECT_EQ(lastAudit()["details"], "Local catalog wiped and resynced from cloud");
}
