/*
 * Tests the stock-request flow: saving a request with its lines, receiving stock against it in one
 * or more steps, returning goods to the supplier, and listing requests. StockRequestTest seeds a
 * supplier, cashier Ann, Beef (5 on hand at 40) and Goat (none on hand at 30) for each test.
 * `request` wraps lines with those ids. `stored` and `receiving` read the saved lines back, so
 * each receive or return call works on the rows the database holds, ids included. Checks read
 * statuses, batches and stock_adjustments rows directly.
 */
#include "models/stock_request.h"
#include "services/database/production_fixture.h"

namespace {

struct StockRequestTest : ProductionTest {
    // Members are set up after the ProductionTest base is built, in declaration order, so each
    // test starts with these rows in place.
    qint64 supplier = db().insert("suppliers", Json{{"name", "Farm Ltd"}, {"phone", "0700"}});
    qint64 cashier = addCashier("Ann");
    qint64 beef = addItem("Beef", {.stock = 5, .cost = 40});
    qint64 goat = addItem("Goat", {.stock = 0, .cost = 30});

    // dispatchedQty mirrors the ordered amount. A dispatchedCost of 0 means none was given, and
    // receiving then prices the batch at the item's own cost.
    static StockRequestItem line(qint64 itemId, const QString& name, double ordered, double dispatchedCost = 0) {
        StockRequestItem l;
        l.itemId = itemId;
        l.itemName = name;
        l.orderedQty = ordered;
        l.dispatchedQty = ordered;
        l.dispatchedCost = dispatchedCost;
        return l;
    }
    StockRequest request(QList<StockRequestItem> lines) {
        StockRequest r;
        r.supplierId = supplier;
        r.cashierId = cashier;
        r.dateTime = env.clock().now();
        r.status = QStringLiteral("Pending");
        r.items = std::move(lines);
        return r;
    }
    // The stored lines of a request, in order, with this step's quantity set by `set`.
    QList<StockRequestItem> stored(qint64 requestId) {
        QList<StockRequestItem> lines;
        for (const Json& r : rows("SELECT * FROM stock_request_items WHERE requestId = ? ORDER BY id", {requestId}))
            lines.push_back(StockRequestItem::fromMap(r));
        return lines;
    }
    // Takes one quantity per stored line, in id order, so quantities needs an entry for every
    // line. These are the amounts received in this step; the stored receivedQty adds them up
    // across steps, e.g. 6 then 4 gives 10.
    QList<StockRequestItem> receiving(qint64 requestId, std::vector<double> quantities) {
        auto lines = stored(requestId);
        for (qsizetype i = 0; i < lines.size(); ++i) lines[i].receivedQty = quantities[static_cast<size_t>(i)];
        return lines;
    }
    QString status(qint64 requestId) {
        return qstr(value("SELECT status FROM stock_requests WHERE id = ?", {requestId}).get<std::string>());
    }
    Json lastMovement() { return rows("SELECT * FROM stock_adjustments ORDER BY id DESC LIMIT 1")[0]; }
};

// Beef gets 6 of 10 at a dispatched cost of 12 and goat gets all 2, so the request turns Partial
// and unsynced, and beef goes 5 + 6 = 11. The movement carries the request's supplier and cashier
// and the clock's time.
TEST_F(StockRequestTest, ReceivingInStepsMakesBatchesMovementsAndStatus) {
    const qint64 id = service().insertStockRequest(request({line(beef, "Beef", 10, 12), line(goat, "Goat", 2)}));
    db().execute("UPDATE stock_requests SET isSynced = 1");

    service().receiveStock(id, receiving(id, {6, 2}));
    EXPECT_EQ(status(id), "Partial");
    EXPECT_EQ(value("SELECT isSynced FROM stock_requests WHERE id = ?", {id}), 0);
    EXPECT_EQ(stored(id)[0].receivedQty, 6.0);
    EXPECT_EQ(stock(beef), 11.0);
    EXPECT_EQ(stock(goat), 2.0);
    const auto batches = rows("SELECT itemId, initialQuantity, quantity, costPrice FROM stock_batches ORDER BY id");
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], (Json{{"itemId", beef}, {"initialQuantity", 6.0}, {"quantity", 6.0}, {"costPrice", 12.0}}));
    // No dispatched cost: the item's own cost price.
    EXPECT_EQ(batches[1]["costPrice"], 30.0);
    const Json m = rows("SELECT * FROM stock_adjustments WHERE itemId = ?", {beef})[0];
    EXPECT_EQ(m["quantity"], 6.0);
    EXPECT_EQ(m["balanceBefore"], 5.0);
    EXPECT_EQ(m["costPrice"], 12.0);
    EXPECT_EQ(m["reason"], QStringLiteral("Stock Received (SR#%1)").arg(id).toStdString());
    EXPECT_EQ(m["cashierId"], cashier);
    EXPECT_EQ(m["supplierId"], supplier);
    EXPECT_EQ(m["isSynced"], 0);
    EXPECT_EQ(m["dateTime"], "2024-03-05T10:00:00.000");

    // The second step brings beef to 10 of 10, so the status becomes Received. Goat's 0 makes no
    // batch, which leaves 3 batches.
    service().receiveStock(id, receiving(id, {4, 0}));
    EXPECT_EQ(status(id), "Received");
    EXPECT_EQ(stored(id)[0].receivedQty, 10.0);
    EXPECT_EQ(stock(beef), 15.0);
    EXPECT_EQ(lastMovement()["balanceBefore"], 11.0);
    EXPECT_EQ(count("stock_batches"), 3);
    // The item's own cost price is never changed by receiving.
    EXPECT_EQ(real("SELECT costPrice FROM items WHERE id = ?", {beef}), 40.0);
}

// Receiving 0 of 3 leaves the request Pending and writes no batch or movement.
TEST_F(StockRequestTest, StatusFollowsAllStoredLines) {
    const qint64 id = service().insertStockRequest(request({line(beef, "Beef", 3)}));
    service().receiveStock(id, receiving(id, {0}));
    EXPECT_EQ(status(id), "Pending");
    EXPECT_EQ(count("stock_adjustments") + count("stock_batches"), 0);

    // A request with no lines counts as fully received.
    const qint64 empty = service().insertStockRequest(request({}));
    service().receiveStock(empty, {});
    EXPECT_EQ(status(empty), "Received");

    // More than ordered is accepted as it comes.
    service().receiveStock(id, receiving(id, {5}));
    EXPECT_EQ(status(id), "Received");
    // Taking 5 against 3 ordered counts as Received, and marking an already received request
    // leaves it Received.
    service().markRequestAsReceived(id);
    EXPECT_EQ(status(id), "Received");
}

// The Ghost item is deleted with foreign keys off, so the request still points at it. receiveStock
// then throws, and the beef line's stock, received quantity, batch, movement and status are all
// left as they were.
TEST_F(StockRequestTest, ReceivingAMissingItemChangesNothing) {
    const qint64 ghost = addItem("Ghost");
    const qint64 id = service().insertStockRequest(request({line(beef, "Beef", 2, 10), line(ghost, "Ghost", 1)}));
    db().exec("PRAGMA foreign_keys = OFF");
    db().execute("DELETE FROM items WHERE id = ?", {ghost});
    db().exec("PRAGMA foreign_keys = ON");

    EXPECT_THROW(service().receiveStock(id, receiving(id, {2, 1})), SqliteError);
    EXPECT_EQ(stock(beef), 5.0);
    EXPECT_EQ(stored(id)[0].receivedQty, 0.0);
    EXPECT_EQ(count("stock_batches") + count("stock_adjustments"), 0);
    EXPECT_EQ(status(id), "Pending");
}

// Beef has 3 on hand in batches of 2 @35 and 5 @38. Asking to return 5 is cut to 3, taking 2 from
// the older batch and 1 from the newer (5 -> 4). The movement is priced at the item's cost of 40,
// not the batches'.
TEST_F(StockRequestTest, ReturnsAreCappedAtStockAndDrawOldestBatches) {
    db().execute("UPDATE items SET stockQuantity = 3 WHERE id = ?", {beef});
    const qint64 older = addBatch(beef, 2, 35, "2024-01-01T08:00:00.000");
    const qint64 newer = addBatch(beef, 5, 38, "2024-02-01T08:00:00.000");
    const qint64 lamb = addItem("Lamb", {.stock = 4, .cost = 20});
    const qint64 id =
        service().insertStockRequest(request({line(beef, "Beef", 5), line(goat, "Goat", 1), line(lamb, "Lamb", 1)}));

    auto lines = stored(id);
    lines[0].returnedQty = 5;
    lines[0].returnReason = QStringLiteral("Damaged");
    lines[1].returnedQty = 1;  // nothing on hand
    lines[2].returnedQty = 1;  // no reason given
    service().returnStock(id, lines);

    EXPECT_EQ(stock(beef), 0.0);
    EXPECT_EQ(batchQty(older), 0.0);
    EXPECT_EQ(batchQty(newer), 4.0);
    const auto back = stored(id);
    EXPECT_EQ(back[0].returnedQty, 3.0);
    EXPECT_EQ(back[0].returnReason, "Damaged");
    // Goat has nothing on hand, so its return is stored as 0 and writes no movement. Lamb's return
    // has no reason and is labelled "N/A".
    EXPECT_EQ(back[1].returnedQty, 0.0);
    EXPECT_EQ(stock(goat), 0.0);
    const auto moves = rows("SELECT itemId, quantity, balanceBefore, costPrice, reason FROM stock_adjustments ORDER BY id");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], (Json{{"itemId", beef},
                              {"quantity", -3.0},
                              {"balanceBefore", 3.0},
                              {"costPrice", 40.0},
                              {"reason", QStringLiteral("Return to Supplier (SR#%1): Damaged").arg(id).toStdString()}}));
    EXPECT_EQ(moves[1]["reason"], QStringLiteral("Return to Supplier (SR#%1): N/A").arg(id).toStdString());
    EXPECT_EQ(status(id), "Returned");

    // With nothing left on hand the request is still marked returned.
    const qint64 second = service().insertStockRequest(request({line(goat, "Goat", 1)}));
    auto none = stored(second);
    none[0].returnedQty = 2;
    service().returnStock(second, none);
    EXPECT_EQ(status(second), "Returned");
    // The second request wrote no movement, so the count is still the first request's 2.
    EXPECT_EQ(count("stock_adjustments"), 2);
}

TEST_F(StockRequestTest, StoredRequestsListNewestFirstWithNames) {
    // The first request has no deviceId of its own and is stamped with the stored app_instance_id,
    // "term-7".
    service().saveSystemConfig("app_instance_id", "term-7");
    const qint64 first = service().insertStockRequest(request({line(beef, "Beef", 1, 9)}));
    env.clock().advanceSecs(60);
    StockRequest own = request({});
    own.deviceId = QStringLiteral("term-own");
    own.supplierId.reset();
    own.cashierId = 999;  // a cashier of another terminal
    // Foreign keys are off so that a request with an unknown cashier and no supplier can be
    // stored. It lists with both names empty and keeps its own deviceId.
    db().exec("PRAGMA foreign_keys = OFF");
    const qint64 second = service().insertStockRequest(own);
    db().exec("PRAGMA foreign_keys = ON");

    const auto list = service().getStockRequests();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, second);
    EXPECT_EQ(list[0].deviceId, "term-own");
    EXPECT_FALSE(list[0].cashierName);
    EXPECT_FALSE(list[0].supplierName);
    EXPECT_TRUE(list[0].items.isEmpty());
    EXPECT_EQ(list[1].id, first);
    EXPECT_EQ(list[1].deviceId, "term-7");
    EXPECT_EQ(list[1].cashierName, "Ann");
    EXPECT_EQ(list[1].supplierName, "Farm Ltd");
    ASSERT_EQ(list[1].items.size(), 1);
    EXPECT_EQ(list[1].items[0].dispatchedCost, 9.0);
    EXPECT_EQ(list[1].items[0].requestId, first);
    EXPECT_EQ(value("SELECT isSynced FROM stock_requests WHERE id = ?", {first}), 0);

    // An offset of 1 skips the newest request, which leaves the first one.
    const auto page = service().getStockRequests(1);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].id, first);
}

// Requests made in the same second: the pages meet without repeating or skipping one, and each
// request holds its own lines in the order they were entered.
TEST_F(StockRequestTest, RequestsOfOneSecondPageThroughOnceEachWithTheirOwnLines) {
    // All 60 requests carry the same clock time, so newest-first here rests on id alone. Pages of
    // 50 must meet at offset 50, and offset 60 must return nothing.
    std::vector<qint64> made;
    for (int i = 0; i < 60; ++i)
        made.push_back(service().insertStockRequest(request({line(beef, "Beef", i + 1), line(goat, "Goat", 100 + i)})));

    QList<StockRequest> seen = service().getStockRequests();
    ASSERT_EQ(seen.size(), 50);
    seen.append(service().getStockRequests(50));
    ASSERT_EQ(seen.size(), 60);
    EXPECT_TRUE(service().getStockRequests(60).isEmpty());
    for (int i = 0; i < 60; ++i) {
        const StockRequest& r = seen[i];
        EXPECT_EQ(r.id, made[size_t(59 - i)]) << i;  // the newest first
        // n is the request's distance from the first id. The ids run one apart here, so the i-th
        // request's quantities i + 1 and 100 + i can be checked as n + 1 and 100 + n.
        const int n = int(*r.id - made.front());
        ASSERT_EQ(r.items.size(), 2) << i;
        EXPECT_EQ(r.items[0].requestId, r.id);
        EXPECT_EQ(r.items[0].itemName, "Beef");
        EXPECT_EQ(r.items[0].orderedQty, n + 1.0);
        EXPECT_EQ(r.items[1].itemName, "Goat");
        EXPECT_EQ(r.items[1].orderedQty, 100.0 + n);
    }
}

}  // namespace
