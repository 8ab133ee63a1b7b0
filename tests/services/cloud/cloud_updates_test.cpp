// The cloud's stock levels, member balances and suppliers, and the catalogue self-audit.
#include <QElapsedTimer>

#include "cloud_fixture.h"

namespace {

// Links the terminal and counts onStockUpdated emissions. The service is the connection's context,
// so the counter lives as long as the service.
struct UpdatesTest : CloudFixture {
    int stockEvents = 0;
    UpdatesTest() {
        link();
        QObject::connect(&service, &CloudService::onStockUpdated, &service, [this] { ++stockEvents; });
    }
    double stockOf(qint64 id) { return row("SELECT stockQuantity FROM items WHERE id = ?", {id})["stockQuantity"].get<double>(); }
};

}  // namespace

// Item 5 is synced, so its quantity becomes 9.5; the text "9.5" is read as a number, and the row
// gets the clock's time and isSynced 1. Item 6 has unsynced changes, so it keeps 4 and is logged.
// The entry with id "x" is dropped without a log line, and the whole list raises one event.
TEST_F(UpdatesTest, StockLevelsSkipItemsWithLocalChanges) {
    addItem(5, "A100", 50, 7, 1);
    addItem(6, "B200", 80, 4, 0);
    ConsoleCapture console;
    runTask(service.applyStockUpdates(parseJson(QByteArray(R"([{"id":5,"qty":"9.5"},{"id":6,"qty":1},{"id":"x","qty":3}])"))));
    EXPECT_EQ(stockOf(5), 9.5);
    EXPECT_EQ(row("SELECT lastSyncedAt, isSynced FROM items WHERE id = 5"),
              (Json{{"lastSyncedAt", "2024-03-05T10:00:00.000"}, {"isSynced", 1}}));
    EXPECT_EQ(stockOf(6), 4.0);
    EXPECT_TRUE(console.has("CloudService: Skipping stock overwrite for dirty item ID 6 (Local changes pending uplink)"));
    EXPECT_EQ(console.lines().filter("Skipping stock overwrite").size(), 1);  // the "x" entry is no item at all
    EXPECT_EQ(stockEvents, 1);
}

// An event is raised for every list, even an empty one, and never for an object or null. An id
// with no row (404) gets the same skip message as an item with local changes.
TEST_F(UpdatesTest, EventsFollowListsOnly) {
    runTask(service.applyStockUpdates(Json::array()));
    EXPECT_EQ(stockEvents, 1);
    runTask(service.applyStockUpdates(Json{{"id", 5}}));
    runTask(service.applyStockUpdates(nullptr));
    EXPECT_EQ(stockEvents, 1);
    ConsoleCapture console;
    runTask(service.applyStockUpdates(Json::array({Json{{"id", 404}, {"qty", 1}}})));
    EXPECT_TRUE(console.has("CloudService: Skipping stock overwrite for dirty item ID 404 (Local changes pending uplink)"));
    EXPECT_EQ(stockEvents, 2);
}

// The three polls apply stock by id, member points and credit (the text "150.5" is read as a
// number), and suppliers by local_id. Rows with isSynced 0 keep their values, an unknown member id
// is not created, and an unknown supplier local_id (12) is inserted.
TEST_F(UpdatesTest, PollsApplyTheBranchValues) {
    addItem(5, "A100", 50, 7, 1);
    sql().insert("members", Json{{"id", 1}, {"name", "Clean"}, {"phone", "0701"}, {"points", 1.0}, {"isSynced", 1}});
    sql().insert("members", Json{{"id", 2}, {"name", "Dirty"}, {"phone", "0702"}, {"points", 1.0}, {"isSynced", 0}});
    sql().insert("suppliers", Json{{"id", 3}, {"name", "Old name"}, {"isSynced", 1}});
    sql().insert("suppliers", Json{{"id", 4}, {"name", "Renamed here"}, {"isSynced", 0}});
    cloud.stockUpdates = Json::array({Json{{"id", 5}, {"qty", 2}}});
    cloud.memberUpdates = parseJson(QByteArray(R"([{"id":1,"points":40,"credit":"150.5"},{"id":2,"points":40,"credit":0},{"id":9,"points":1}])"));
    cloud.supplierUpdates = parseJson(QByteArray(R"([{"local_id":3,"name":"Farm Fresh","phone":"0700"},{"local_id":4,"name":"Old name 4"},{"local_id":12,"name":"New Mill"}])"));

    runTask(service._fetchLatestStockLevels());
    runTask(service._fetchLatestMemberBalances());
    runTask(service._fetchLatestSuppliers());
    EXPECT_EQ(stockOf(5), 2.0);
    EXPECT_EQ(stockEvents, 1);
    EXPECT_EQ(row("SELECT points, credit FROM members WHERE id = 1"), (Json{{"points", 40.0}, {"credit", 150.5}}));
    // A member with changes not yet uploaded keeps them, like an item's stock.
    EXPECT_EQ(row("SELECT points, isSynced FROM members WHERE id = 2"), (Json{{"points", 1.0}, {"isSynced", 0}}));
    EXPECT_TRUE(row("SELECT id FROM members WHERE id = 9").is_null());
    EXPECT_EQ(row("SELECT name, phone, isSynced FROM suppliers WHERE id = 3"),
              (Json{{"name", "Farm Fresh"}, {"phone", "0700"}, {"isSynced", 1}}));
    // A supplier edited here and not yet uploaded keeps the edit, like a member.
    EXPECT_EQ(row("SELECT name, isSynced FROM suppliers WHERE id = 4"), (Json{{"name", "Renamed here"}, {"isSynced", 0}}));
    EXPECT_EQ(row("SELECT name FROM suppliers WHERE id = 12")["name"], "New Mill");
    // The stock poll is a plain GET with the branch identity in the query.
    EXPECT_EQ(cloud.http().requests()[0].target, "/api/sync.php?action=get_stock_updates&branch_id=7&android_id=term-1");
}

// A 500, a "success" given as the string "true", and a dropped connection are each absorbed with
// no event and no console output. Once unlinked, the poll makes no request at all.
TEST_F(UpdatesTest, PollsStaySilentOnFailureAndWhileUnlinked) {
    addItem(5, "A100", 50, 7, 1);
    cloud.http().enqueue(FakeHttpServer::html(500));
    cloud.http().enqueue(FakeHttpServer::json(R"({"success":"true","data":{"member_updates":[]}})"));
    cloud.http().enqueue(FakeHttpServer::dropped());
    ConsoleCapture console;
    runTask(service._fetchLatestStockLevels());
    runTask(service._fetchLatestMemberBalances());
    runTask(service._fetchLatestSuppliers());
    EXPECT_EQ(stockEvents, 0);
    EXPECT_TRUE(console.lines().isEmpty());

    env.prefs().setBool("is_cloud_linked", false);
    cloud.http().clearRequests();
    runTask(service._fetchLatestStockLevels());
    EXPECT_TRUE(cloud.http().requests().empty());
}

// An item whose local picture file exists passes the audit with no request. Three items whose
// imagePath points to a missing file make the audit log the count 3 and start a download with
// last_sync set to 2000-01-01 00:00:00, URL-encoded.
TEST_F(UpdatesTest, SelfAuditFetchesPicturesOnlyWhenSomeAreMissing) {
    const QString present = env.path("present.png");
    QFile file(present);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    addItem(5, "A100", 50, 7, 1);
    sql().execute("UPDATE items SET imagePath = ?, remoteImagePath = 'uploads/a.png' WHERE id = 5", {present});
    {
        ConsoleCapture console;
        runTask(service.performCatalogueSelfAudit());
        EXPECT_TRUE(console.has("CloudService: Catalogue Self-Audit Complete. All media verified."));
        EXPECT_TRUE(cloud.http().requests().empty());
    }
    for (int id : {6, 7, 8}) {
        addItem(id, str(QStringLiteral("P%1").arg(id)).c_str(), 1, 1, 1);
        sql().execute("UPDATE items SET imagePath = ?, remoteImagePath = 'uploads/gone.png' WHERE id = ?",
                      {env.path("gone.png"), id});
    }
    ConsoleCapture console;
    runTask(service.performCatalogueSelfAudit());
    EXPECT_TRUE(console.has("CloudService: Audit found 3 missing images. Triggering recovery sync..."));
    ASSERT_GE(cloud.http().requests().size(), 1u);
    EXPECT_TRUE(cloud.actions().contains("pull_data"));
    for (const auto& r : cloud.http().requests())
        if (actionOf(r.target) == "pull_data") { EXPECT_TRUE(r.target.endsWith("last_sync=2000-01-01%2000%3A00%3A00")); }
}

// While a full sync holds the lock, the audit logs nothing and starts nothing. Only the running
// sync's single pull_data ever happens.
TEST_F(UpdatesTest, SelfAuditWaitsWhileAFullSyncRuns) {
    addItem(6, "P6", 1, 1, 1);
    sql().execute("UPDATE items SET remoteImagePath = 'uploads/gone.png' WHERE id = 6");
    auto slow = FakeHttpServer::json(R"({"success":true,"data":{"items":[],"server_time":"t"}})");
    slow.delayMs = 300;
    cloud.http().enqueue(slow);
    std::optional<QString> first;
    auto running = [&]() -> QCoro::Task<> { first = co_await service.performFullSync(); };
    auto task = running();
    ConsoleCapture console;
    runTask(service.performCatalogueSelfAudit());
    EXPECT_TRUE(console.lines().filter("Self-Audit").isEmpty());
    QElapsedTimer t;
    t.start();
    while (!first && t.elapsed() < 5000) processEvents(10);
    EXPECT_EQ(cloud.actions().count("pull_data"), 1);
}
