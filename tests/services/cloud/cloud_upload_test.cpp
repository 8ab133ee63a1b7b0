// Upload of one module's unsynced rows.
#include <functional>

#include "cloud_fixture.h"
#include "models/stock_request.h"

namespace {

// Links the terminal. `upload` runs one module's sync to the end, and `unsynced` counts rows still
// waiting in a table.
struct UploadTest : CloudFixture {
    UploadTest() { link(); }
    SyncResult upload(const char* module) { return runTask(service.syncModule(module)); }
    qint64 unsynced(const char* table) {
        return sql().queryValue(std::string("SELECT COUNT(*) FROM ") + table + " WHERE isSynced = 0").get<qint64>();
    }
};

}  // namespace

// 120 rows go up as 50, 50 and 20. Each "Sending" status shows how many rows were already sent (0,
// 50, 100). The action travels only in the query, and the body carries the branch identity.
TEST_F(UploadTest, RowsGoInBatchesOfFiftyAndAreMarkedAfterEachReply) {
    addExpenses(120);
    const SyncResult result = upload("expenses");
    EXPECT_EQ(result.message, "Synced 120 records");
    EXPECT_EQ(cloud.batchSizes("push_expenses"), (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(statuses, (QStringList{"Uplink: Preparing expenses...", "Uplink: Sending expenses (0)...",
                                     "Uplink: Sending expenses (50)...", "Uplink: Sending expenses (100)..."}));
    EXPECT_EQ(unsynced("expenses"), 0);
    EXPECT_EQ(cloud.storedCount("expenses"), 120u);
    const Json body = bodiesOf("push_expenses")[0];
    EXPECT_EQ(body["branch_id"], "7");
    EXPECT_EQ(body["android_id"], "term-1");
    EXPECT_EQ(cloud.http().requests()[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(cloud.http().requests()[0].target, "/api/sync.php?action=push_expenses");
}

// 0 rows gives "Up to date" with no request, 50 fits in one batch, and 51 needs a second batch of
// 1.
TEST_F(UploadTest, CountsAtTheEdgesOfABatch) {
    struct Case {
        int rows;
        const char* result;
        std::vector<size_t> batches;
    };
    const Case cases[] = {{0, "Up to date", {}}, {1, "Synced 1 records", {1}}, {50, "Synced 50 records", {50}},
                          {51, "Synced 51 records", {50, 1}}};
    for (const Case& c : cases) {
        // Each case starts from an empty table and an empty request log.
        sql().execute("DELETE FROM expenses");
        cloud.http().clearRequests();
        addExpenses(c.rows);
        EXPECT_EQ(upload("expenses").message, c.result) << c.rows;
        EXPECT_EQ(cloud.batchSizes("push_expenses"), c.batches) << c.rows;
    }
}

// Unlinked, the upload returns before any request and the 3 rows stay unsynced.
TEST_F(UploadTest, NothingIsReadOrSentWhileUnlinked) {
    env.prefs().setBool("is_cloud_linked", false);
    addExpenses(3);
    EXPECT_EQ(upload("expenses").message, "Device not linked");
    EXPECT_TRUE(cloud.http().requests().empty());
    EXPECT_EQ(unsynced("expenses"), 3);
}

// The first batch of 50 succeeds and the second fails, leaving 120 − 50 = 70 unsynced. Only a
// refusal from the server sets an "Error (expenses): …" status; transport and parse failures leave
// the "(50)" sending text. In every case the module is released from the in-flight set.
TEST_F(UploadTest, AFailedBatchStaysUnsyncedAndTheEarlierOnesStayMarked) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply second;
        QString result;
        QString status;  // empty: the status is left at the sending text
    };
    const Case cases[] = {
        {"refused", FakeHttpServer::json(R"({"success":false,"message":"Quota exceeded"})"), "Quota exceeded",
         "Error (expenses): Quota exceeded"},
        {"refused without a message", FakeHttpServer::json(R"({"success":false})"), "Sync failed", "Error (expenses): Sync failed"},
        {"empty body", FakeHttpServer::json(""), "Empty server response", ""},
        {"html page", FakeHttpServer::html(500), "Network Error: ", ""},
        {"success not a boolean", FakeHttpServer::json(R"({"success":"yes"})"), "Network Error: ", ""},
        {"connection dropped", FakeHttpServer::dropped(), "Network Error: ", ""},
    };
    for (const Case& c : cases) {
        sql().execute("DELETE FROM expenses");
        addExpenses(120);
        // This queued reply answers the first batch; the case's reply answers the second.
        cloud.http().enqueue(FakeHttpServer::json(R"({"success":true,"data":{}})"));
        cloud.http().enqueue(c.second);
        statuses.clear();
        const SyncResult result = upload("expenses");
        EXPECT_TRUE(result.message.startsWith(c.result)) << c.name << ": " << result.message.toStdString();
        EXPECT_EQ(unsynced("expenses"), 70) << c.name;
        EXPECT_EQ(service.syncStatus(), c.status.isEmpty() ? QStringLiteral("Uplink: Sending expenses (50)...") : c.status) << c.name;
        EXPECT_TRUE(service.modulesInFlight().isEmpty()) << c.name;
    }
}

// The cloud stores the first batch of 50 but the reply is lost, so that batch fails and all 60
// rows stay unsynced. The retry sends the same local ids again, and the cloud ends with 60 rows,
// not 110, because it keys each row by terminal and id.
TEST_F(UploadTest, ARetryAfterALostReplyStoresEachRowOnce) {
    addExpenses(60);
    cloud.dropUploadRepliesAfterStoring = 1;
    EXPECT_TRUE(upload("expenses").message.startsWith("Network Error: "));
    EXPECT_EQ(unsynced("expenses"), 60);
    EXPECT_EQ(cloud.storedCount("expenses"), 50u);  // stored, but the terminal never heard

    EXPECT_EQ(upload("expenses").message, "Synced 60 records");
    EXPECT_EQ(unsynced("expenses"), 0);
    EXPECT_EQ(cloud.storedCount("expenses"), 60u);
    // The second attempt sent the same local ids again.
    const Json first = bodiesOf("push_expenses")[0]["expenses"][0];
    const Json again = bodiesOf("push_expenses")[1]["expenses"][0];
    EXPECT_EQ(first["id"], again["id"]);
}

// Row 2 is edited while its batch is on the way. After the reply it stays unsynced instead of
// being marked, so the next upload sends only that row, with amount 999.
TEST_F(UploadTest, ARowChangedWhileItsBatchIsOnTheWayGoesAgain) {
    addExpenses(3);
    bool changed = false;
    cloud.http().onRequest = [&](const FakeHttpServer::Request&) {
        // Only the first request triggers the edit.
        if (changed) return;
        changed = true;
        sql().execute("UPDATE expenses SET amount = 999, isSynced = 0 WHERE id = 2");
    };
    EXPECT_EQ(upload("expenses").message, "Synced 3 records");
    EXPECT_EQ(unsynced("expenses"), 1);
    EXPECT_EQ(row("SELECT isSynced FROM expenses WHERE id = 2")["isSynced"], 0);

    EXPECT_EQ(upload("expenses").message, "Synced 1 records");
    EXPECT_EQ(unsynced("expenses"), 0);
    const auto& stored = cloud.stored["expenses"];
    EXPECT_EQ(stored.at({"term-1", 2})["amount"], 999.0);
}

// Lines travel inside their parent row: a parent whose lines alone changed while its batch was
// on the way was not what the cloud got, so it stays unsynced and its new lines go up.
TEST_F(UploadTest, ARowWhoseLinesAloneChangedOnTheWayGoesAgain) {
    addItem(5, "A100", 50, 0, 1);
    struct Case {
        const char* module;
        const char* action;
        const char* lines;  // the key the lines travel under
        std::function<void()> add;
        std::function<void()> changeLines;
        const char* field;  // a line field the change shows in
        Json expected;
    };
    const Case cases[] = {
        {"stock_requests", "push_stock_requests", "items",
         [&] {
             sql().insert("stock_requests", Json{{"id", 3}, {"dateTime", "2024-03-05T14:07:09.123"}, {"status", "Partial"}});
             sql().insert("stock_request_items", Json{{"id", 30}, {"requestId", 3}, {"itemId", 5}, {"itemName", "A100"},
                                                      {"orderedQty", 20.0}, {"receivedQty", 5.0}});
         },
         // A second partial receipt: only the line changes, the request stays "Partial".
         [] {
             StockRequestItem line;
             line.id = 30;
             line.itemId = 5;
             line.itemName = "A100";
             // Receiving 3 more on a line that already holds 5 gives the 8.0 this case expects.
             line.receivedQty = 3;
             DatabaseService::instance().receiveStock(3, {line});
         },
         "receivedQty", 8.0},
        {"sales", "push_sales", "payments",
         [&] {
             sql().insert("sales", Json{{"id", 9}, {"dateTime", "2024-03-05T10:00:00.000"}, {"total", 100.0}, {"paymentMode", "M-Pesa"}});
             sql().insert("sale_payments", Json{{"saleId", 9}, {"method", "M-Pesa"}, {"amount", 100.0}});
         },
         [&] { sql().execute("UPDATE sale_payments SET reference = 'QK12AB' WHERE saleId = 9"); }, "reference", "QK12AB"},
        {"conversions", "push_conversions", "outputs",
         [&] {
             sql().insert("conversions", Json{{"id", 4}, {"dateTime", "2024-03-05T10:00:00.000"}, {"cashierId", 1}, {"inputItemId", 5},
                                              {"inputQuantity", 10.0}, {"inputCost", 500.0}});
             sql().insert("conversion_outputs", Json{{"conversionId", 4}, {"itemId", 5}, {"quantity", 9.0}, {"costPrice", 55.0}});
         },
         [&] { sql().execute("UPDATE conversion_outputs SET quantity = 9.5 WHERE conversionId = 4"); }, "quantity", 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        c.add();
        bool changed = false;
        cloud.http().onRequest = [&](const FakeHttpServer::Request& request) {
            // The hook fires once, on this module's own push action, so the change lands while
            // that batch is on the way.
            if (changed || actionOf(request.target) != c.action) return;
            changed = true;
            c.changeLines();
        };
        EXPECT_EQ(upload(c.module).message, "Synced 1 records");
        EXPECT_EQ(unsynced(c.module), 1);
        // What was sent still holds the old line value.
        EXPECT_NE(bodiesOf(c.action).back()[c.module][0][c.lines][0][c.field], c.expected);

        cloud.http().onRequest = nullptr;
        EXPECT_EQ(upload(c.module).message, "Synced 1 records");
        EXPECT_EQ(unsynced(c.module), 0);
        // The retry stores the new line value, and a third call finds nothing left to send.
        EXPECT_EQ(cloud.stored[c.module].begin()->second[c.lines][0][c.field], c.expected);
        EXPECT_EQ(upload(c.module).message, "Up to date");
    }
}

// Rows are reshaped only in the request body; the stored rows stay as they were.
TEST_F(UploadTest, RowsAreShapedForTheCloudWithoutTouchingTheStore) {
    // Expenses: a missing device id goes as the terminal's identity.
    addExpenses(1);
    sql().insert("expenses", Json{{"description", "Own"}, {"amount", 1.0}, {"paymentMode", "Cash"},
                                  {"dateTime", "2024-03-05T09:00:00.000"}, {"deviceId", "other-terminal"}});
    upload("expenses");
    const Json expenses = bodiesOf("push_expenses")[0]["expenses"];
    EXPECT_EQ(expenses[0]["deviceId"], "term-1");
    EXPECT_EQ(expenses[1]["deviceId"], "other-terminal");
    // The device id filled into the body is never written back to the store.
    EXPECT_TRUE(row("SELECT deviceId FROM expenses WHERE id = 1")["deviceId"].is_null());

    // Items and cashiers go without their picture paths.
    addItem(5, "A100", 50, 7, 0);
    sql().execute("UPDATE items SET imagePath = '/home/x/a.png', remoteImagePath = 'uploads/a.png' WHERE id = 5");
    upload("items");
    const Json item = bodiesOf("push_items")[0]["items"][0];
    EXPECT_FALSE(item.contains("imagePath"));
    EXPECT_FALSE(item.contains("remoteImagePath"));
    EXPECT_EQ(item["code"], "A100");
    sql().execute("UPDATE cashiers SET imagePath = '/home/x/c.png', isSynced = 0");
    upload("cashiers");
    EXPECT_FALSE(bodiesOf("push_cashiers")[0]["cashiers"][0].contains("imagePath"));

    // Stock requests: moved keys, a short date and their lines.
    sql().insert("stock_requests", Json{{"id", 3}, {"dateTime", "2024-03-05T14:07:09.123"}, {"requestType", "Internal"},
                                        {"sourceBranchId", 8}, {"transferId", nullptr}});
    sql().insert("stock_request_items", Json{{"requestId", 3}, {"itemId", 5}, {"itemName", "A100"}, {"orderedQty", 4.0}});
    upload("stock_requests");
    const Json request = bodiesOf("push_stock_requests")[0]["stock_requests"][0];
    EXPECT_EQ(request["request_type"], "Internal");
    EXPECT_EQ(request["source_branch_id"], 8);
    EXPECT_TRUE(request.contains("transfer_id") && request["transfer_id"].is_null());
    EXPECT_FALSE(request.contains("requestType") || request.contains("sourceBranchId") || request.contains("transferId"));
    EXPECT_EQ(request["dateTime"], "2024-03-05 14:07:09");
    EXPECT_EQ(request["deviceId"], "term-1");
    ASSERT_EQ(request["items"].size(), 1u);
    EXPECT_EQ(request["items"][0]["orderedQty"], 4.0);
    EXPECT_EQ(row("SELECT dateTime FROM stock_requests WHERE id = 3")["dateTime"], "2024-03-05T14:07:09.123");

    // Sales carry their lines and payments.
    sql().insert("sales", Json{{"id", 9}, {"dateTime", "2024-03-05T10:00:00.000"}, {"total", 100.0}, {"paymentMode", "Cash"}});
    sql().insert("sale_items", Json{{"saleId", 9}, {"itemId", 5}, {"itemName", "A100"}, {"price", 50.0}, {"qty", 2.0}, {"total", 100.0}});
    sql().insert("sale_payments", Json{{"saleId", 9}, {"method", "Cash"}, {"amount", 100.0}});
    upload("sales");
    const Json sale = bodiesOf("push_sales")[0]["sales"][0];
    EXPECT_EQ(sale["items"].size(), 1u);
    EXPECT_EQ(sale["payments"][0]["method"], "Cash");

    // The adjustments' action has no "stock" in it.
    sql().insert("stock_adjustments", Json{{"itemId", 5}, {"itemName", "A100"}, {"quantity", 1.0}, {"reason", "Count"},
                                           {"dateTime", "2024-03-05T10:00:00.000"}});
    EXPECT_EQ(upload("stock_adjustments").message, "Synced 1 records");
    EXPECT_EQ(bodiesOf("push_adjustments").size(), 1u);
}

// A module name with no table gives "Up to date". A table that has an unsynced row but no upload
// for it gives "Unknown module". A second sync of a module that is already running is refused at
// once, and the first one finishes with a single batch.
TEST_F(UploadTest, ModulesOutsideTheTableAndTheSameModuleTwice) {
    EXPECT_EQ(upload("no_such_table").message, "Up to date");
    sql().insert("label_templates", Json{{"name", "Shelf"}, {"design", "{}"}, {"isSynced", 0}});
    EXPECT_EQ(upload("label_templates").message, "Unknown module");

    addExpenses(2);
    auto slow = FakeHttpServer::json(R"({"success":true,"data":{}})");
    slow.delayMs = 200;
    cloud.http().enqueue(slow);
    std::optional<SyncResult> first;
    auto running = [&]() -> QCoro::Task<> { first = co_await service.syncModule("expenses"); };
    auto task = running();
    EXPECT_EQ(upload("expenses").message, "Sync already in progress for expenses");
    while (!first) processEvents(10);
    EXPECT_EQ(first->message, "Synced 2 records");
    EXPECT_EQ(cloud.batchSizes("push_expenses").size(), 1u);
}

// Stock levels carried in an upload reply are applied as if polled: item 5 becomes 12 and one
// event is raised.
TEST_F(UploadTest, StockLevelsInAnUploadReplyAreApplied) {
    addItem(5, "A100", 50, 7, 1);
    addExpenses(1);
    cloud.stockUpdates = Json::array({Json{{"id", 5}, {"qty", 12}}});
    cloud.stockUpdatesInUploads = true;
    int events = 0;
    QObject listening;  // ends with this test, not with work still running after it
    QObject::connect(&service, &CloudService::onStockUpdated, &listening, [&] { ++events; });
    EXPECT_EQ(upload("expenses").message, "Synced 1 records");
    EXPECT_EQ(row("SELECT stockQuantity FROM items WHERE id = 5")["stockQuantity"], 12.0);
    EXPECT_EQ(events, 1);
}

// A failed cashier upload logs exactly one MODULE_SYNC_ERROR line, and no console line contains
// the cashier's PIN.
TEST_F(UploadTest, NoPinReachesTheConsoleWhenACashierUploadFails) {
    sql().insert("cashiers", Json{{"name", "Wanjiru"}, {"pin", "8642"}, {"role", 2}});
    ConsoleCapture console;
    cloud.http().enqueue(FakeHttpServer::html(500));
    EXPECT_TRUE(upload("cashiers").message.startsWith("Network Error: "));
    for (const QString& line : console.lines()) EXPECT_FALSE(line.contains("8642")) << line.toStdString();
    EXPECT_EQ(console.startingWith("MODULE_SYNC_ERROR: ").size(), 1);
}
