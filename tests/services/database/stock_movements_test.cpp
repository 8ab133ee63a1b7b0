/*
 * Tests the stock-movement side of DatabaseService against a fresh store: single and bulk
 * adjustments, oldest-first batch draws, caps on returns, shrinkage totals, movement lists and
 * supplier search. Each test seeds rows through the StoreTest helpers, makes one or more service
 * calls, then reads stock, batches and movement rows back with raw SQL. The `adjustment` helper
 * stamps the shared Clock's time and cashier 1, so a test that moves env.clock() changes the
 * recorded dates. StockTest adds two readers: the newest movement row, and the remaining
 * quantities of an item's open batches.
 */
#include <gtest/gtest.h>

#include "models/stock_adjustment.h"
#include "models/supplier.h"
#include "services/database/store_fixture.h"

namespace {

// Builds one movement with the placeholder name "Item <id>" and cashier 1. A positive qty adds
// stock and a negative one removes it. A cost of 0 is how these tests say no cost was given.
StockAdjustment adjustment(qint64 itemId, double qty, const QString& reason, double cost = 0,
                           std::optional<qint64> supplierId = std::nullopt) {
    StockAdjustment a;
    a.itemId = itemId;
    a.itemName = QStringLiteral("Item %1").arg(itemId);
    a.quantity = qty;
    a.costPrice = cost;
    a.reason = reason;
    // Read from the shared clock, which these tests see at 2024-03-05T10:00:00.000 unless a test
    // moves it.
    a.dateTime = Clock::instance().now();
    a.supplierId = supplierId;
    // Cashier 1 is the seeded one; BulkFailureLeavesNothing swaps in an unknown id to make the
    // write fail.
    a.cashierId = 1;
    return a;
}

struct StockTest : StoreTest {
    // The highest id is the newest row, so this reads the movement just written; at(0) throws if
    // the table is empty.
    Json lastMovement() { return rows("SELECT * FROM stock_adjustments ORDER BY id DESC LIMIT 1").at(0); }
    // getItemBatches leaves out batches drawn to nothing, as the Rice test shows, and lists the
    // rest oldest first, e.g. {4, 1} for two purchases.
    std::vector<double> openBatches(qint64 itemId) {
        std::vector<double> out;
        for (const auto& b : service().getItemBatches(itemId)) out.push_back(b["quantity"].get<double>());
        return out;
    }
};

// Stock goes 3 + 10 = 13, the item's cost becomes 50, and its isSynced drops from the fixture's 1
// to 0. The movement keeps balanceBefore 3, the stock just before the change.
TEST_F(StockTest, PurchaseRaisesStockSetsCostAndMakesABatch) {
    const qint64 item = addItem("Flour", {.stock = 3, .cost = 40});
    const qint64 id = service().insertAdjustment(adjustment(item, 10, "Purchase", 50));
    EXPECT_GT(id, 0);
    EXPECT_EQ(stock(item), 13);
    EXPECT_EQ(real("SELECT costPrice FROM items WHERE id = ?", {item}), 50);
    EXPECT_EQ(value("SELECT isSynced FROM items WHERE id = ?", {item}), 0);
    const auto batches = service().getItemBatches(item);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["initialQuantity"], 10.0);
    EXPECT_EQ(batches[0]["quantity"], 10.0);
    EXPECT_EQ(batches[0]["costPrice"], 50.0);
    EXPECT_EQ(batches[0]["dateTime"], "2024-03-05T10:00:00.000");
    const Json row = lastMovement();
    EXPECT_EQ(row["id"], id);
    EXPECT_EQ(row["quantity"], 10.0);
    EXPECT_EQ(row["balanceBefore"], 3.0);
    EXPECT_EQ(row["costPrice"], 50.0);
    EXPECT_EQ(row["isSynced"], 0);
}

// A receipt with cost 0 keeps 0 on the movement row but gives its batch the item's cost 40.
// getAdjustments reports 40 for it, so the list fills in the missing cost.
TEST_F(StockTest, ReceiptWithoutCostUsesTheItemCostForItsBatchOnly) {
    const qint64 item = addItem("Salt", {.cost = 40});
    service().insertAdjustment(adjustment(item, 5, "Stocktake Discrepancy"));
    EXPECT_EQ(service().getItemBatches(item).at(0)["costPrice"], 40.0);
    EXPECT_EQ(lastMovement()["costPrice"], 0.0);
    EXPECT_EQ(service().getAdjustments().at(0).costPrice, 40);
    // Only "Purchase" changes the item's cost.
    service().insertAdjustment(adjustment(item, 1, "Found", 70));
    EXPECT_EQ(real("SELECT costPrice FROM items WHERE id = ?", {item}), 40);
}

// Removing 7 from batches of 3 @40 and 10 @50 takes all 3 from the older and 4 from the newer,
// leaving 0 and 6. Stock goes 13 - 7 = 6.
TEST_F(StockTest, RemovalDrawsOldestBatchesFirst) {
    const qint64 item = addItem("Rice", {.stock = 13, .cost = 45});
    const qint64 older = addBatch(item, 3, 40, "2024-01-01T08:00:00.000");
    const qint64 newer = addBatch(item, 10, 50, "2024-01-02T08:00:00.000");
    service().insertAdjustment(adjustment(item, -7, "Spoilage: mould"));
    EXPECT_EQ(batchQty(older), 0);
    EXPECT_EQ(batchQty(newer), 6);
    EXPECT_EQ(stock(item), 6);
    EXPECT_EQ(lastMovement()["costPrice"], 45.0);  // no cost given: the item's
    EXPECT_EQ(lastMovement()["balanceBefore"], 13.0);
    EXPECT_EQ(openBatches(item), std::vector<double>{6});
    // The batch report keeps the emptied batch.
    const auto report = service().getBatchReport(DateTime::local(2024, 1, 1), DateTime::local(2024, 12, 31));
    // The emptied older batch comes second, after the newer one. It still carries its item's name
    // and has a null batchRevenue.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[1]["id"], older);
    EXPECT_EQ(report[1]["quantity"], 0.0);
    EXPECT_EQ(report[1]["itemName"], "Rice");
    EXPECT_TRUE(report[1]["batchRevenue"].is_null());
}

// Removing 20 against 13 held in batches empties both, yet stock still drops by the full 20: 13 -
// 20 = -7. The given cost 12 is kept on the movement instead of the item's 10.
TEST_F(StockTest, RemovalBeyondTheBatchesEmptiesThemAndLowersStockInFull) {
    const qint64 item = addItem("Oil", {.stock = 13, .cost = 10});
    addBatch(item, 3, 10, "2024-01-01T08:00:00.000");
    addBatch(item, 10, 10, "2024-01-02T08:00:00.000");
    service().insertAdjustment(adjustment(item, -20, "Damaged", 12));
    EXPECT_TRUE(openBatches(item).empty());
    EXPECT_EQ(stock(item), -7);
    EXPECT_EQ(lastMovement()["costPrice"], 12.0);
}

// A "Return to Supplier" of 8 with 5 on hand is cut to -5 and keeps supplier 4. Stock ends at 0,
// and the single batch of 8 gives 5, keeping 3.
TEST_F(StockTest, ReturnsAreCappedAtTheStockOnHand) {
    const qint64 item = addItem("Sugar", {.stock = 5, .cost = 10});
    const qint64 batch = addBatch(item, 8, 10);
    const qint64 id = service().insertAdjustment(adjustment(item, -8, "Return to Supplier: Acme", 0, 4));
    EXPECT_GT(id, 0);
    EXPECT_EQ(lastMovement()["quantity"], -5.0);
    EXPECT_EQ(lastMovement()["supplierId"], 4);
    EXPECT_EQ(stock(item), 0);
    EXPECT_EQ(batchQty(batch), 3);

    // Nothing on hand: nothing recorded.
    const qint64 before = count("stock_adjustments");
    // With stock at 0, and then below 0, a return writes no row and returns 0 as its id.
    EXPECT_EQ(service().insertAdjustment(adjustment(item, -2, "Return to Supplier: Acme")), 0);
    db().execute("UPDATE items SET stockQuantity = -4 WHERE id = ?", {item});
    // A bare "Return" is capped too, so the match is on the start of the reason.
    EXPECT_EQ(service().insertAdjustment(adjustment(item, -2, "Return")), 0);
    EXPECT_EQ(count("stock_adjustments"), before);
    EXPECT_EQ(stock(item), -4);
    // The prefix is case-sensitive: a "return" is an ordinary removal.
    EXPECT_GT(service().insertAdjustment(adjustment(item, -2, "return")), 0);
    EXPECT_EQ(stock(item), -6);
}

// For a service item, a return of 3 is recorded as asked with balanceBefore 0. Neither the stock
// nor the batch changes.
TEST_F(StockTest, ServiceItemsAndMissingItems) {
    const qint64 item = addItem("Delivery", {.stock = 4, .service = true});
    const qint64 batch = addBatch(item, 2, 5);
    EXPECT_GT(service().insertAdjustment(adjustment(item, -3, "Return to Supplier: X")), 0);
    EXPECT_EQ(lastMovement()["quantity"], -3.0);
    EXPECT_EQ(lastMovement()["balanceBefore"], 0.0);
    EXPECT_EQ(stock(item), 4);
    EXPECT_EQ(batchQty(batch), 2);

    const qint64 rowsBefore = count("stock_adjustments");
    // An unknown item id writes no movement and returns 0, even for a purchase.
    EXPECT_EQ(service().insertAdjustment(adjustment(999, 5, "Purchase", 3)), 0);
    EXPECT_EQ(count("stock_adjustments"), rowsBefore);
}

// Zero quantity still gets a movement id, but it changes no stock and makes no batch.
TEST_F(StockTest, ZeroQuantityRecordsARowAndTouchesNothing) {
    const qint64 item = addItem("Tea", {.stock = 2, .cost = 7});
    EXPECT_GT(service().insertAdjustment(adjustment(item, 0, "Stocktake Discrepancy")), 0);
    EXPECT_EQ(lastMovement()["quantity"], 0.0);
    EXPECT_EQ(stock(item), 2);
    EXPECT_EQ(count("stock_batches"), 0);
}

// Entries apply one after another: A's stock goes 1 -> 5 -> 6, so its second movement has
// balanceBefore 5, and its cost ends at the last purchase's 9. Item 999 is skipped without a row,
// which leaves three movements.
TEST_F(StockTest, BulkPurchaseSkipsMissingItemsAndAppliesEntriesInOrder) {
    const qint64 a = addItem("A", {.stock = 1, .cost = 5});
    const qint64 b = addItem("B", {.stock = 2, .cost = 6, .service = true});
    service().insertBulkAdjustments({adjustment(a, 4, "Purchase", 8), adjustment(999, 3, "Purchase", 1),
                                     adjustment(b, 2, "Purchase"), adjustment(a, 1, "Purchase", 9)});
    EXPECT_EQ(stock(a), 6);
    EXPECT_EQ(stock(b), 4);  // the bulk path treats a service like any item
    EXPECT_EQ(real("SELECT costPrice FROM items WHERE id = ?", {a}), 9);
    const auto moves = rows("SELECT itemId, quantity, balanceBefore, costPrice FROM stock_adjustments ORDER BY id");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0]["balanceBefore"], 1.0);
    EXPECT_EQ(moves[2]["balanceBefore"], 5.0);
    // B was bought with no cost, so its batch takes the item's cost of 6.
    EXPECT_EQ(service().getItemBatches(b).at(0)["costPrice"], 6.0);
    EXPECT_EQ(openBatches(a), (std::vector<double>{4, 1}));
}

// The second entry's unknown cashier makes the write throw SqliteError. The first entry's stock
// change, movement and batch are gone as well, so the bulk write is all or nothing.
TEST_F(StockTest, BulkFailureLeavesNothing) {
    const qint64 a = addItem("A", {.stock = 1});
    auto bad = adjustment(a, 2, "Purchase", 3);
    bad.cashierId = 77;  // no such cashier
    EXPECT_THROW(service().insertBulkAdjustments({adjustment(a, 4, "Purchase", 8), bad}), SqliteError);
    EXPECT_EQ(stock(a), 1);
    EXPECT_EQ(count("stock_adjustments"), 0);
    EXPECT_EQ(count("stock_batches"), 0);
}

TEST_F(StockTest, ShrinkageCountsLossReasonsOnly) {
    const qint64 item = addItem("Milk", {.stock = 100, .cost = 10});
    auto add = [&](double qty, const QString& reason, double cost) {
        // Rows are written straight into the table so that each reason and cost is exactly as
        // listed.
        db().insert("stock_adjustments", Json{{"itemId", item},
                                              {"itemName", "Milk"},
                                              {"quantity", qty},
                                              {"costPrice", cost},
                                              {"reason", str(reason)},
                                              {"dateTime", "2024-03-05T09:00:00.000"}});
    };
    add(-2, "Spoilage: sour", 0);       // 2 x item cost 10
    add(-1, "spoilage: dropped", 4);    // 1 x 4
    add(-3, "Expired", 5);              // 15
    add(-1, "Stocktake Discrepancy", 0);  // 10
    add(-5, "Conversion Spoilage", 5);  // not a loss reason
    add(-4, "Sale", 5);                 // not a loss reason
    add(2, "Spoilage: found", 5);       // positive
    const DateTime day = DateTime::local(2024, 3, 5);
    // Only negative rows count, and only when the reason starts with "Spoilage" in any case, or is
    // "Expired" or "Stocktake Discrepancy". A cost of 0 falls back to the item's 10, giving 2x10 +
    // 1x4 + 3x5 + 1x10 = 49. The range ends 86399 s after midnight, at 23:59:59.
    EXPECT_DOUBLE_EQ(service().getTotalShrinkageCost(day, day.addSecs(86399)), 49);
    EXPECT_EQ(service().getTotalShrinkageCost(day.addDays(1), day.addDays(2)), 0.0);
}

// Five purchases at noon on 1 to 5 March; the even-numbered ones (1, 3 and 5 March) come from
// Acme. The list is newest first and names the supplier, so 5 March shows Acme and 4 March shows
// none.
TEST_F(StockTest, MovementListsPageFilterAndNameTheSupplier) {
    const qint64 item = addItem("Beans", {.cost = 30});
    const qint64 supplier = service().insertSupplier(Supplier{std::nullopt, "Acme", "0700", std::nullopt});
    for (int i = 0; i < 5; ++i) {
        env.clock().set(DateTime::local(2024, 3, 1 + i, 12));
        service().insertAdjustment(adjustment(item, 1, "Purchase", 30, i % 2 == 0 ? std::optional<qint64>(supplier) : std::nullopt));
    }
    const auto all = service().getAdjustments();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[0].dateTime, DateTime::local(2024, 3, 5, 12));
    EXPECT_EQ(all[0].supplierName, "Acme");
    EXPECT_EQ(all[1].supplierName, std::nullopt);

    // Offset 2 skips 5 and 4 March, so the page starts at 3 March.
    const auto page = service().getAdjustments({.limit = 2, .offset = 2});
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0].dateTime, DateTime::local(2024, 3, 3, 12));

    // The bounds fall exactly on the 2 and 4 March rows and both are returned. A start given
    // without an end filters nothing.
    const auto ranged = service().getAdjustments({.start = DateTime::local(2024, 3, 2, 12), .end = DateTime::local(2024, 3, 4, 12)});
    EXPECT_EQ(ranged.size(), 3);  // both ends included
    EXPECT_EQ(service().getAdjustments({.start = DateTime::local(2024, 3, 2, 12)}).size(), 5);  // one bound: no filter

    const auto day = DateTime::local(2024, 3, 3);
    // Only the 3 March row falls in that day. It is Acme's, yet this list leaves supplierName
    // empty.
    const auto history = service().getSupplierAdjustments(supplier, day, day.addSecs(86399));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].supplierName, std::nullopt);
    EXPECT_EQ(history[0].quantity, 1);
}

TEST_F(StockTest, SuppliersSearchPageAndUpdate) {
    // The names S00 to S54 are padded to two digits, so text order matches number order and the
    // second page starts at S50.
    for (int i = 0; i < 55; ++i)
        service().insertSupplier(Supplier{std::nullopt, QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')),
                                          QStringLiteral("07%1").arg(i), std::nullopt});
    EXPECT_EQ(service().getSuppliers("").size(), 50);
    const auto second = service().getSuppliers("", 50);
    ASSERT_EQ(second.size(), 5);
    EXPECT_EQ(second[0].name, "S50");
    // Search matches names ("S0" finds S00 to S09) and phones ("0712" finds only that number).
    EXPECT_EQ(service().getSuppliers("S0").size(), 10);
    EXPECT_EQ(service().getSuppliers("0712").size(), 1);  // by phone

    Supplier s = second[0];
    s.name = "Renamed";
    // Every supplier is marked synced first. The update reports 1 row and clears the flag on that
    // supplier only, which leaves 54 of 55 synced.
    db().execute("UPDATE suppliers SET isSynced = 1");
    EXPECT_EQ(service().updateSupplier(s), 1);
    EXPECT_EQ(value("SELECT name FROM suppliers WHERE id = ?", {s.id}), "Renamed");
    EXPECT_EQ(value("SELECT SUM(isSynced) FROM suppliers"), 54);
}

}  // namespace
