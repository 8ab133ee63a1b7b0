/*
 * Checks that an item's stock_batches rows with positive quantity always add up to max(0, stock),
 * and that no batch goes negative, as stock moves through adjustments, sales and voids. Each test
 * builds items through the StoreTest helpers and changes stock through service(). After each
 * movement it calls expectMatches, which compares the open-batch sum from openBatches with the
 * item's stock. The random test runs 150 mixed movements per seed over three items and checks
 * every item after each step.
 */
#include <gtest/gtest.h>

#include <random>

#include "models/stock_adjustment.h"
#include "services/database/store_fixture.h"
#include "support/app_error.h"

namespace {

// Builds one stock adjustment whose sign gives its direction and whose reason string is passed
// through unchanged; cost stays 0 unless a purchase price is given.
StockAdjustment movement(qint64 itemId, double qty, const QString& reason, double cost = 0) {
    StockAdjustment a;
    a.itemId = itemId;
    a.itemName = QStringLiteral("Item %1").arg(itemId);
    a.quantity = qty;
    a.costPrice = cost;
    a.reason = reason;
    // The timestamp comes from the Clock singleton when the adjustment is built, not when it is
    // inserted.
    a.dateTime = Clock::instance().now();
    a.cashierId = 1;
    return a;
}

struct BatchInvariantTest : StoreTest {
    double openBatches(qint64 itemId) {
        // Only batches still holding stock are summed, and COALESCE turns "no rows" into 0 instead
        // of NULL.
        return real("SELECT COALESCE(SUM(quantity), 0) FROM stock_batches WHERE itemId = ? AND quantity > 0",
                    {itemId});
    }
    // Open batches add up to the stock when it is above zero and to nothing otherwise.
    void expectMatches(qint64 itemId, const std::string& after) {
        // With a stock of -76 the open batches must total 0, and with a stock of 23 they must
        // total 23.
        const double s = stock(itemId);
        EXPECT_NEAR(openBatches(itemId), std::max(0.0, s), 1e-6) << "after " << after << " (stock " << s << ")";
        // The -1e-9 threshold lets rounding residue from quarter quantities count as zero rather
        // than as a negative batch.
        EXPECT_EQ(value("SELECT COUNT(*) FROM stock_batches WHERE itemId = ? AND quantity < -1e-9", {itemId}), 0)
            << after;
    }
};

}  // namespace

TEST_F(BatchInvariantTest, SpoilingMoreThanTheStockThenCountingOpensABatchOfWhatIsCounted) {
    // Starts with one batch that holds the whole stock of 24, so the invariant holds before the
    // first movement.
    const qint64 item = addItem("Tomatoes", {.stock = 24, .cost = 30});
    addBatch(item, 24, 30);
    service().insertAdjustment(movement(item, -100, "Spoilage: rotten"));
    EXPECT_EQ(stock(item), -76);
    expectMatches(item, "spoilage");

    // The count: 23 on the shelf, +99 on the books.
    service().insertAdjustment(movement(item, 99, "Stocktake Discrepancy"));
    // -76 + 99 = 23, so the count brings stock back above zero.
    EXPECT_EQ(stock(item), 23);
    const auto open = service().getItemBatches(item);
    ASSERT_EQ(open.size(), 1u);
    // The reopened batch holds the 23 now in stock, not the 99 added, because the first 76 of the
    // adjustment only cover the deficit.
    EXPECT_EQ(open[0]["quantity"], 23.0);
    EXPECT_EQ(open[0]["initialQuantity"], 23.0);

    // A purchase that still leaves the stock below zero opens nothing.
    service().insertAdjustment(movement(item, -50, "Spoilage: rotten"));
    service().insertAdjustment(movement(item, 10, "Purchase", 35));
    // 23 - 50 + 10 = -17, so the purchase of 10 cannot open a batch.
    EXPECT_EQ(stock(item), -17);
    expectMatches(item, "purchase below zero");
}

TEST_F(BatchInvariantTest, AVoidAfterARestockKeepsBatchesAndStockTogether) {
    // The item is created with .understock set, and the sale of 30 against 24 in stock below takes
    // it under zero.
    const qint64 item = addItem("Bread", {.stock = 24, .cost = 40, .understock = true});
    addBatch(item, 24, 40);
    const qint64 sale = service().recordSale(makeSale({saleLine(item, "Bread", 30, 3000)}), 0);
    expectMatches(item, "sale past the stock");
    service().insertAdjustment(movement(item, 10, "Purchase", 45));
    expectMatches(item, "purchase");
    service().voidSale(sale, "Wrong item");
    // 24 - 30 + 10 = 4 before the void, and giving back the 30 sold makes 34.
    EXPECT_EQ(stock(item), 34);
    expectMatches(item, "void");
}

// Random days of trading on a few items: whatever the order of sales, voids, purchases,
// spoilage, returns and counts, every item's open batches keep matching its stock.
TEST_F(BatchInvariantTest, RandomMovementsKeepOpenBatchesEqualToStock) {
    for (unsigned seed : {1u, 7u, 42u, 2026u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Gives a value in [0, n).
        const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // below(max * 4) gives 0..4max-1, so the amount runs from 0.25 to max in steps of 0.25;
        // amount(15) can give anything from 0.25 to 15.
        const auto amount = [&](int max) { return (1 + below(max * 4)) / 4.0; };  // quarters, as a scale gives
        std::vector<qint64> items;
        for (int i = 0; i < 3; ++i) {
            const qint64 id = addItem(QStringLiteral("S%1-%2").arg(seed).arg(i),
                                      {.stock = double(below(20)), .cost = 10.0 + i, .understock = true});
            // A starting batch is added only for positive stock, so the invariant holds before
            // step 0.
            if (stock(id) > 0) addBatch(id, stock(id), 10.0 + i);
            items.push_back(id);
        }
        std::vector<qint64> sales;
        for (int step = 0; step < 150; ++step) {
            const qint64 item = items[below(int(items.size()))];
            std::string what;
            // below(7) picks sale for 0 and 1 (two chances in seven), then void, purchase,
            // spoilage and return, and a count for 6.
            switch (below(7)) {
            case 0:
            case 1: {
                const double qty = amount(15);
                sales.push_back(service().recordSale(makeSale({saleLine(item, "Line", qty, qty * 100)}), 0));
                what = "sale";
                break;
            }
            case 2:
                // With no sale to void, the step is skipped along with its check.
                if (sales.empty()) continue;
                {
                    const int at = below(int(sales.size()));
                    service().voidSale(sales[at], "Mistake");
                    // The voided sale is removed so that it is never voided twice.
                    sales.erase(sales.begin() + at);
                }
                what = "void";
                break;
            case 3:
                // Purchase costs run from 5 to 24.
                service().insertAdjustment(movement(item, amount(20), "Purchase", 5 + below(20)));
                what = "purchase";
                break;
            case 4:
                service().insertAdjustment(movement(item, -amount(25), "Spoilage: damaged"));
                what = "spoilage";
                break;
            case 5:
                service().insertAdjustment(movement(item, -amount(10), "Return to Supplier: Acme"));
                what = "return";
                break;
            default: {
                const double counted = below(30);
                // The delta brings stock exactly to the counted value; for example, stock -3.5
                // counted as 12 gives +15.5.
                const double delta = counted - stock(item);
                if (delta != 0) service().insertAdjustment(movement(item, delta, "Stocktake Discrepancy"));
                what = "count";
                break;
            }
            }
            // Every item is checked, not only the one moved, so a movement that disturbs another
            // item's batches is caught too.
            for (const qint64 id : items) expectMatches(id, what + " #" + std::to_string(step));
            // Stops at the first failing step so the report names the movement that broke the
            // invariant.
            if (HasFailure()) return;
        }
    }
}
