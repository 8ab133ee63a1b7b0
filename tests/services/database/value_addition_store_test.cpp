/*
 * Tests value addition through ValueAdditionDbHelper. Starting a run draws its inputs from stock,
 * completing it adds the output item, cancelling gives the inputs back, and unbuilding reverses
 * whatever the run's status left behind. ValueAdditionStoreTest seeds Flour (10 @60), Oil (4
 * @200), Bread (2) and cashier Ann. `run` builds a pending run for 10 bread by cashier 1, and
 * `listed` finds a run in getValueAdditions. The checks cover stock, batches, movement reasons,
 * and how input costs come from batches and set the output's unit cost.
 */
#include "models/value_addition.h"
#include "services/database/production_fixture.h"

namespace {

using Helper = ValueAdditionDbHelper;

struct ValueAdditionStoreTest : ProductionTest {
    qint64 flour = addItem("Flour", {.stock = 10, .cost = 60});
    qint64 oil = addItem("Oil", {.stock = 4, .cost = 200});
    qint64 bread = addItem("Bread", {.stock = 2});
    qint64 ann = addCashier("Ann");

    static ValueAdditionInput input(qint64 itemId, double qty, double cost) {
        ValueAdditionInput in;
        in.itemId = itemId;
        in.quantity = qty;
        in.costPrice = cost;
        return in;
    }
    // totalCost stands for the form's figure. Starting the run replaces it with what the stock
    // taken cost, e.g. 368 rather than 400.
    ValueAddition run(QList<ValueAdditionInput> inputs, double totalCost = 400) {
        ValueAddition r;
        r.dateTime = env.clock().now();
        r.cashierId = 1;
        r.outputItemId = bread;
        r.expectedOutputQuantity = 10;
        r.status = QStringLiteral("PENDING");
        r.totalCost = totalCost;
        r.notes = QStringLiteral("morning batch");
        r.inputs = std::move(inputs);
        return r;
    }
    // Searches the full list. An unknown id records a test failure and returns an empty run.
    ValueAddition listed(qint64 id) {
        for (const ValueAddition& r : Helper::getValueAdditions())
            if (r.id == id) return r;
        ADD_FAILURE() << "run " << id << " not listed";
        return {};
    }
    std::string status(qint64 id) { return value("SELECT status FROM value_additions WHERE id = ?", {id}).get<std::string>(); }
    std::vector<std::string> reasons() {
        std::vector<std::string> out;
        for (const Json& m : rows("SELECT reason FROM stock_adjustments ORDER BY id")) out.push_back(m["reason"].get<std::string>());
        return out;
    }
};

// Flour's 3 are taken from batches of 2 @55, then 1 @58, leaving 0 and 4. Oil has no batches and
// takes 1 at its cost. The total is 168 + 200 = 368.
TEST_F(ValueAdditionStoreTest, StartDrawsInputsAndCompletionPricesTheOutput) {
    const qint64 older = addBatch(flour, 2, 55, "2024-01-01T08:00:00.000");
    const qint64 newer = addBatch(flour, 5, 58, "2024-02-01T08:00:00.000");
    const qint64 id = Helper::startValueAddition(run({input(flour, 3, 60), input(oil, 1, 200)}));

    EXPECT_EQ(stock(flour), 7.0);
    EXPECT_EQ(stock(oil), 3.0);
    EXPECT_EQ(batchQty(older), 0.0);
    EXPECT_EQ(batchQty(newer), 4.0);
    // Flour at what its batches cost (2 x 55 + 1 x 58 = 168, 56 a unit), oil at its cost price.
    const Json out = rows("SELECT quantity, balanceBefore, costPrice, reason, cashierId FROM stock_adjustments ORDER BY id")[0];
    EXPECT_EQ(out, (Json{{"quantity", -3.0}, {"balanceBefore", 10.0}, {"costPrice", 56.0},
                         {"reason", "Value Addition (In) - Pending"}, {"cashierId", 1}}));
    EXPECT_EQ(count("value_addition_inputs"), 2);
    EXPECT_EQ(real("SELECT totalCost FROM value_additions WHERE id = ?", {id}), 368.0);

    // Completing with 8 bread takes stock 2 + 8 = 10 and makes a batch at 368 / 8 = 46.
    Helper::completeValueAddition(id, 8);
    EXPECT_EQ(stock(bread), 10.0);
    const Json batch = rows("SELECT initialQuantity, quantity, costPrice FROM stock_batches WHERE itemId = ?", {bread})[0];
    EXPECT_EQ(batch, (Json{{"initialQuantity", 8.0}, {"quantity", 8.0}, {"costPrice", 46.0}}));
    const Json made = rows("SELECT * FROM stock_adjustments ORDER BY id DESC LIMIT 1")[0];
    EXPECT_EQ(made["reason"], "Value Addition (Out) - Completed");
    EXPECT_EQ(made["quantity"], 8.0);
    EXPECT_EQ(made["balanceBefore"], 2.0);
    EXPECT_EQ(made["costPrice"], 46.0);
    const ValueAddition done = listed(id);
    EXPECT_EQ(done.status, "COMPLETED");
    EXPECT_EQ(done.actualOutputQuantity, 8.0);
    EXPECT_FALSE(done.isSynced);

    // Completing again, or cancelling a completed run, does nothing.
    Helper::completeValueAddition(id, 5);
    Helper::cancelValueAddition(id, ann);
    // Completing an unknown run id changes nothing either.
    Helper::completeValueAddition(9999, 5);
    EXPECT_EQ(stock(bread), 10.0);
    EXPECT_EQ(count("stock_adjustments"), 3);
    EXPECT_EQ(status(id), "COMPLETED");
}

// Cancelling returns 3 flour and 1 oil as new batches, priced at what they cost when taken rather
// than the 0 and 199 handed in. The input rows are kept.
TEST_F(ValueAdditionStoreTest, CancelOnlyWhilePendingGivesInputsBack) {
    addBatch(flour, 10, 61);
    const qint64 id = Helper::startValueAddition(run({input(flour, 3, 0), input(oil, 1, 199)}));
    Helper::cancelValueAddition(id, ann);
    EXPECT_EQ(stock(flour), 10.0);
    EXPECT_EQ(stock(oil), 4.0);
    EXPECT_EQ(status(id), "CANCELLED");
    EXPECT_EQ(count("value_addition_inputs"), 2);
    // Back at what they cost when taken: flour's batch, oil's cost price.
    const auto back = rows("SELECT itemId, quantity, costPrice FROM stock_batches WHERE id > 1 ORDER BY id");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (Json{{"itemId", flour}, {"quantity", 3.0}, {"costPrice", 61.0}}));
    EXPECT_EQ(back[1], (Json{{"itemId", oil}, {"quantity", 1.0}, {"costPrice", 200.0}}));
    // The last movement is oil's return, so balanceBefore is 4 - 1 = 3. It is recorded under Ann,
    // who cancelled.
    const Json m = rows("SELECT reason, cashierId, balanceBefore FROM stock_adjustments ORDER BY id DESC LIMIT 1")[0];
    EXPECT_EQ(m, (Json{{"reason", "Value Addition Cancelled"}, {"cashierId", ann}, {"balanceBefore", 3.0}}));

    // Neither a second cancellation nor a completion applies to a cancelled run.
    Helper::cancelValueAddition(id, ann);
    Helper::completeValueAddition(id, 8);
    EXPECT_EQ(stock(flour), 10.0);
    EXPECT_EQ(stock(bread), 2.0);
    EXPECT_EQ(count("stock_adjustments"), 4);
}

// An input costs what the stock it takes cost: its oldest batches, and the item's cost price
// for what no batch covers, whatever cost the form handed in (it saw only the item's cost
// price, 0 for cuts whose cost lives in their batches). The run's total and the output's unit
// cost follow.
TEST_F(ValueAdditionStoreTest, EachInputCostsTheStockItTakes) {
    struct Batch {
        double qty;
        double cost;
    };
    struct Case {
        const char* name;
        double itemCost;
        std::vector<Batch> batches;  // oldest first
        double quantity;
        double handedIn;
        double unitCost;
    };
    // Worked costs: 2 @55 + 1 @58 = 168 over 3 units is 56; short batches give 1.5 @10 + 0.5 @20 =
    // 25 over 2 units, 12.5 each; the empty batch is skipped, so all 4 units come at 25.
    const std::vector<Case> cases = {
        {"one batch", 0, {{55, 442.1}}, 10, 0, 442.1},
        {"two batches, oldest first", 60, {{2, 55}, {5, 58}, {4, 90}}, 3, 60, 56},
        {"batches short: the rest at the item's cost", 20, {{1.5, 10}}, 2, 0, 12.5},
        {"no batch: the item's cost", 60, {}, 3, 61, 60},
        {"batches drawn to nothing are passed over", 30, {{0, 5}, {4, 25}}, 4, 30, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Naming each new cut by the item count keeps names and codes distinct across cases.
        const qint64 cut = addItem(QStringLiteral("Cut %1").arg(count("items")), {.stock = 100, .cost = c.itemCost});
        int day = 1;
        // Days rise per batch and are padded to two digits, so the listed order is the draw order.
        for (const Batch& b : c.batches) addBatch(cut, b.qty, b.cost, QStringLiteral("2024-01-%1T08:00:00.000").arg(day++, 2, 10, QLatin1Char('0')));
        const qint64 id = Helper::startValueAddition(run({input(cut, c.quantity, c.handedIn)}, c.quantity * c.handedIn));

        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM value_addition_inputs WHERE valueAdditionId = ?", {id}), c.unitCost);
        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM stock_adjustments WHERE itemId = ?", {cut}), c.unitCost);
        EXPECT_DOUBLE_EQ(real("SELECT totalCost FROM value_additions WHERE id = ?", {id}), c.quantity * c.unitCost);
        EXPECT_DOUBLE_EQ(listed(id).inputs[0].costPrice, c.unitCost);
        Helper::completeValueAddition(id, 2);
        // Completing with 2 spreads the run's total over two units.
        EXPECT_DOUBLE_EQ(real("SELECT costPrice FROM stock_batches WHERE itemId = ? ORDER BY id DESC LIMIT 1", {bread}),
                         c.quantity * c.unitCost / 2);
    }
}

// With each input's batches at its cost price the run costs what the form computed: inputs of
// 2 x 200 and 3 x 50 make 550, and a yield of 2.5 enters stock at 220 a unit.
TEST_F(ValueAdditionStoreTest, BatchesAtTheCostPriceGiveTheFormsFigures) {
    const qint64 mince = addItem("Mince", {.stock = 20, .cost = 200});
    const qint64 spice = addItem("Spice", {.stock = 10, .cost = 50});
    addBatch(mince, 20, 200);
    addBatch(spice, 10, 50);
    const qint64 id = Helper::startValueAddition(run({input(mince, 2, 200), input(spice, 3, 50)}, 550));
    EXPECT_EQ(real("SELECT totalCost FROM value_additions WHERE id = ?", {id}), 550.0);
    Helper::completeValueAddition(id, 2.5);
    EXPECT_EQ(real("SELECT costPrice FROM stock_batches WHERE itemId = ?", {bread}), 220.0);
}

// Oil is deleted with foreign keys off. The cancel then returns only flour, making the single
// batch, and still marks the run cancelled.
TEST_F(ValueAdditionStoreTest, CancelSkipsInputsWhoseItemIsGone) {
    const qint64 id = Helper::startValueAddition(run({input(flour, 3, 60), input(oil, 1, 200)}));
    db().exec("PRAGMA foreign_keys = OFF");
    db().execute("DELETE FROM items WHERE id = ?", {oil});
    db().exec("PRAGMA foreign_keys = ON");
    Helper::cancelValueAddition(id, ann);
    EXPECT_EQ(stock(flour), 10.0);
    EXPECT_EQ(count("stock_batches"), 1);
    EXPECT_EQ(status(id), "CANCELLED");
    // The listed run leaves that input out.
    EXPECT_EQ(listed(id).inputs.size(), 1);
}

// Reversal by status: what comes back and what goes out.
TEST_F(ValueAdditionStoreTest, ReversalByStatus) {
    struct Case {
        const char* name;
        std::optional<double> completeWith;
        bool cancel;
        double flourAfter;
        double breadAfter;
        std::vector<std::string> reversalReasons;
        std::optional<double> outputCost;
    };
    // Completed with 8, the output reverses at 380 / 8 = 47.5 a unit; completed with 0, at the
    // whole 380. A cancelled run reverses nothing, since its inputs are already back.
    const std::vector<Case> cases = {
        {"pending", std::nullopt, false, 10, 2, {"Value Addition Reversal (In)", "Value Addition Reversal (In)"}, std::nullopt},
        // The run costs 3 x 60 + 1 x 200 = 380, what its inputs cost.
        {"completed", 8.0, false, 10, 2,
         {"Value Addition Reversal (Out)", "Value Addition Reversal (In)", "Value Addition Reversal (In)"}, 47.5},
        {"completed with 0", 0.0, false, 10, 2,
         {"Value Addition Reversal (Out)", "Value Addition Reversal (In)", "Value Addition Reversal (In)"}, 380.0},
        {"cancelled", std::nullopt, true, 10, 2, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stock is reset each case as runs pile up: flour 10, oil 4, everything else (bread
        // included) 2.
        db().execute("UPDATE items SET stockQuantity = CASE id WHEN ? THEN 10 WHEN ? THEN 4 ELSE 2 END", {flour, oil});
        const qint64 id = Helper::startValueAddition(run({input(flour, 3, 60), input(oil, 1, 200)}));
        if (c.completeWith) Helper::completeValueAddition(id, *c.completeWith);
        if (c.cancel) Helper::cancelValueAddition(id, ann);
        // Counted before the unbuild, so only the reversal's reasons are compared.
        const qint64 before = count("stock_adjustments");
        const ValueAddition r = listed(id);

        // Unbuilding deletes the run and its inputs. For a completed run it first takes the output
        // back out ("Out"), then returns each input ("In").
        Helper::unbuildValueAddition(r);
        EXPECT_EQ(stock(flour), c.flourAfter);
        EXPECT_EQ(stock(oil), 4.0);
        EXPECT_EQ(stock(bread), c.breadAfter);
        EXPECT_EQ(value("SELECT COUNT(*) FROM value_additions WHERE id = ?", {id}), 0);
        EXPECT_EQ(value("SELECT COUNT(*) FROM value_addition_inputs WHERE valueAdditionId = ?", {id}), 0);
        auto all = reasons();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.reversalReasons);
        if (c.outputCost) {
            EXPECT_EQ(real("SELECT costPrice FROM stock_adjustments WHERE reason = 'Value Addition Reversal (Out)' "
                           "ORDER BY id DESC LIMIT 1"),
                      *c.outputCost);
        }
        // The same record handed in again finds no run to reverse.
        Helper::unbuildValueAddition(r);
        EXPECT_EQ(count("stock_adjustments"), static_cast<qint64>(all.size()));
    }
}

// Item 9999 makes the start throw SqliteError. Flour's draw is undone, and no run or movement
// remains.
TEST_F(ValueAdditionStoreTest, FailedStartLeavesNothing) {
    ValueAddition r = run({input(flour, 3, 60), input(9999, 1, 10)});
    EXPECT_THROW(Helper::startValueAddition(r), SqliteError);
    EXPECT_EQ(stock(flour), 10.0);
    EXPECT_EQ(count("value_additions") + count("stock_adjustments"), 0);
    // A cashier unknown here is refused too.
    ValueAddition stranger = run({input(flour, 1, 60)});
    stranger.cashierId = 777;
    EXPECT_THROW(Helper::startValueAddition(stranger), SqliteError);
    EXPECT_EQ(count("value_additions"), 0);
}

TEST_F(ValueAdditionStoreTest, ListsNewestFirstWithinARange) {
    // The second run is a day later. The list is newest first, and its inputs keep their entered
    // order, with Oil first.
    const qint64 a = Helper::startValueAddition(run({input(flour, 1, 60)}));
    env.clock().advanceSecs(24 * 3600);
    const qint64 b = Helper::startValueAddition(run({input(oil, 1, 200), input(flour, 1, 60)}));
    const auto all = Helper::getValueAdditions();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, b);
    EXPECT_EQ(all[1].id, a);
    ASSERT_EQ(all[0].inputs.size(), 2);
    EXPECT_EQ(all[0].inputs[0].itemName, "Oil");
    EXPECT_EQ(all[0].notes, "morning batch");
    EXPECT_FALSE(all[0].actualOutputQuantity);

    const auto firstDay = Helper::getValueAdditions(DateTime::local(2024, 3, 5), DateTime::local(2024, 3, 5, 23, 59, 59, 999));
    ASSERT_EQ(firstDay.size(), 1);
    EXPECT_EQ(firstDay[0].id, a);
    // With only an end bound there is no filter: both runs come back, though each is dated after
    // that end.
    EXPECT_EQ(Helper::getValueAdditions(std::nullopt, DateTime::local(2024, 3, 5)).size(), 2);
}

}  // namespace
