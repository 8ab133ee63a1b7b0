// A download killed part-way through its merge (the till switched off, the process ended).
#include <QProcess>

#include "cloud_fixture.h"
#include "platform/app_paths.h"

namespace {

constexpr int kItems = 30000;

// Items 1..kItems, every tenth changed here and waiting for upload.
void addCatalogue() {
    DatabaseService::instance().transaction([](SqliteDb& db) {
        for (int i = 1; i <= kItems; ++i) {
            const bool changedHere = i % 10 == 0;
            db.insert("items", Json{{"id", i}, {"code", "CODE" + std::to_string(i)}, {"name", "Item"}, {"categoryId", 1},
                                    {"price", changedHere ? 2.0 : 1.0}, {"stockQuantity", changedHere ? 7.0 : 5.0},
                                    {"isSynced", changedHere ? 0 : 1}});
        }
    });
}

Json cloudCatalogue() {
    Json items = Json::array();
    Json stock = Json::array();
    for (int i = 1; i <= kItems; ++i) {
        items.push_back(Json{{"local_id", i}, {"code", "CODE" + std::to_string(i)}, {"name", "Cloud item"}, {"price", 99}});
        stock.push_back(Json{{"id", i}, {"total_on_hand", 500}});
    }
    return Json{{"items", items}, {"master_inventory", stock}};
}

}  // namespace

TEST_F(CloudFixture, ADownloadKilledMidMergeLeavesEveryLocalChangeWaitingForUpload) {
    link();
    addCatalogue();
    cloud.pullData = cloudCatalogue();
    DatabaseService::resetForTests();

    QProcess worker;
    worker.start(QStringLiteral(CLOUD_DOWNLOAD_WORKER), {QStringLiteral("--data-dir"), env.dataDir()});
    ASSERT_TRUE(worker.waitForStarted(5000));
    // Killed once some slices of the item merge are committed, and before the last.
    const QString store = AppPaths::storeDir() + "/kalvoro_pos_v4.db";
    qint64 merged = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && worker.state() == QProcess::Running) {
        processEvents(5);
        try {
            SqliteDb reader(store, SqliteDb::OpenMode::ReadOnly);
            merged = reader.queryValue("SELECT COUNT(*) FROM items WHERE name = 'Cloud item'").get<qint64>();
        } catch (const std::exception&) {
            merged = 0;
        }
        if (merged > 0) break;
    }
    ASSERT_GT(merged, 0) << worker.readAllStandardOutput().toStdString();
    worker.kill();  // SIGKILL: no chance to finish a transaction or write anything more
    ASSERT_TRUE(worker.waitForFinished(5000));
    ASSERT_LT(merged, kItems * 9 / 10) << "the merge ended before it could be cut";

    EXPECT_EQ(sql().queryValue("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM items WHERE id % 10 = 0 AND "
                               "(price != 2 OR stockQuantity != 7 OR isSynced != 0 OR name != 'Item')"),
              0);
    EXPECT_FALSE(FilePreferences(AppPaths::preferencesFile()).getString("last_downlink_time").has_value());

    // The next download, in this process, completes and still leaves them as they are.
    Preferences::setInstance(std::make_shared<FilePreferences>(AppPaths::preferencesFile()));
    EXPECT_TRUE(runTask(service._performDownlinkInternal()).startsWith("Successfully synchronized"));
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM items WHERE isSynced = 0 AND price = 2 AND stockQuantity = 7"), kItems / 10);
    EXPECT_EQ(sql().queryValue("SELECT COUNT(*) FROM items WHERE isSynced = 1 AND price = 99 AND stockQuantity = 500"),
              kItems - kItems / 10);
}
